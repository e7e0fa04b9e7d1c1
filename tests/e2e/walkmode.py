"""The demo in walk mode in a real X window (Xvfb), driven with xdotool.

Two runs of `nadro --navigate walk` from the start camera:
  closed  holding W for three seconds (five here: a busy machine draws
          fewer frames, and the door stops the walk anyway) ends in front of
          the closed office door: the camera stops a capsule's radius before
          the leaf;
  opened  the same walk, then a click on the door in the middle of the
          view, a wait while it swings open, and W again: the camera ends
          inside the office, past the door.

Where the camera ended comes from the viewer's own --stats line. Exit code 0
passed, 1 failed, 77 skipped (a tool is missing).
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Viewer  # noqa: E402
from walkthrough import SKIP, WINDOW_TITLE, Failure, missing_tools, run  # noqa: E402

# The office door's leaf stands at z = 10, 6 cm thick; the walking camera's
# capsule has a quarter of its 1.7 eye height as its radius.
DOOR_FACE = 10 - 0.03
RADIUS = 1.7 / 4


class WalkViewer(Viewer):
    def ready(self):
        # In walk mode the title names the mode after the viewer's own.
        def search():
            ids = run(["xdotool", "search", "--onlyvisible", "--name", "^%s( - .*)?$" % WINDOW_TITLE], self.env,
                      check=False).split()
            return ids[0] if ids else None
        self.window = self.wait_until("the viewer's window", search, timeout=60)
        self.wait_until("the keyboard focus", lambda: subprocess.run(
            ["xdotool", "windowfocus", "--sync", self.window], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, timeout=20).returncode == 0)
        self.wait_until("a drawn frame", lambda: sum(self.shot().mean((120, 90, 520, 420))) > 60)

    def hold(self, key, seconds):
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)


def closed(viewer, log):
    viewer.ready()
    viewer.hold("w", 5.0)
    code, start, end = viewer.tap_escape_and_wait()
    if code != 0:
        raise Failure("exit code %d" % code)
    log("closed door: from z %.3f to z %.3f" % (start[2], end[2]))
    if abs(end[2] - (DOOR_FACE - RADIUS)) > 0.02 or abs(end[0] - start[0]) > 0.01 or abs(end[1] - start[1]) > 0.01:
        raise Failure("the walk ended at %s, not in front of the closed door (z %.3f)" % (end, DOOR_FACE - RADIUS))


def opened(viewer, log):
    viewer.ready()
    viewer.hold("w", 5.0)
    # The door fills the middle of the view: a click opens it.
    viewer.xdotool("mousemove", "--window", viewer.window, "--sync", "320", "240")
    viewer.xdotool("click", "1")
    time.sleep(1.5)
    viewer.hold("w", 3.0)
    code, start, end = viewer.tap_escape_and_wait()
    if code != 0:
        raise Failure("exit code %d" % code)
    log("opened door: from z %.3f to z %.3f" % (start[2], end[2]))
    if end[2] < 10.5 or abs(end[1] - start[1]) > 0.01:
        raise Failure("the walk ended at %s, not inside the office past the door" % (end,))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("check", choices=["closed", "opened"])
    args = parser.parse_args()
    if missing_tools(("Xvfb", "xdotool", "xwd")):
        return SKIP
    os.makedirs(args.work_dir, exist_ok=True)
    viewer = WalkViewer(args.viewer, args.run_dir, args.work_dir, args.check, ["--navigate", "walk"])
    try:
        {"closed": closed, "opened": opened}[args.check](viewer, lambda text: print(text, flush=True))
    except Failure as failure:
        print("FAILED: %s\n  logs in %s" % (failure, args.work_dir))
        return 1
    finally:
        viewer.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

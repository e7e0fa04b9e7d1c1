#!/usr/bin/env python3
"""The viewer as a desktop program, in a real X window (Xvfb).

  pacing      with pacing on, holding Up for one second walks 5 to 7 units
              (fixed steps per frame at 60 frames a second), and a 20 ms tap
              of Escape ends the viewer with exit code 0;
  mouselook   dragging with the right button turns the view without moving
              the camera;
  drop        a .zqs file dropped on the window (XDND, as a file manager
              drops it) loads in the same window: the camera is back at the
              start.

The walked distance comes from the viewer's own --stats line. Exit code 0
passed, 1 failed, 77 skipped (a tool is missing).
"""

import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from walkthrough import SKIP, WINDOW_TITLE, Failure, Shot, missing_tools, run, start_xvfb, stop_xvfb  # noqa: E402

STATS = re.compile(r"nadro: (\d+) frames in ([\d.]+) s, [\d.]+ frames a second; "
                   r"camera from \(([-\d.]+) ([-\d.]+) ([-\d.]+)\) to \(([-\d.]+) ([-\d.]+) ([-\d.]+)\)")


class ShortWalk(Failure):
    """The walk fell short although the run as a whole kept its frame rate:
    a pacing fault, or a dip in the machine's speed during that one second."""


class Slow(Exception):
    """The machine cannot draw the frames a check needs."""


class Viewer:
    """The viewer under a fresh Xvfb, with --stats; its output in a log."""

    def __init__(self, viewer, run_dir, work_dir, name, arguments=()):
        self.log_path = os.path.join(work_dir, name + ".log")
        self.xvfb_log = open(os.path.join(work_dir, name + "-xvfb.log"), "wb")
        self.log = open(self.log_path, "wb")
        self.xvfb, display = start_xvfb(self.xvfb_log)
        self.env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11")
        self.env.pop("NADRO_HEADLESS", None)
        # In the sanitizer build, leaks of the X11 driver's D-Bus are not
        # the viewer's and must not turn its exit code into 1.
        suppressions = "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        self.env["LSAN_OPTIONS"] = ":".join(filter(None, [self.env.get("LSAN_OPTIONS"), suppressions]))
        self.process = subprocess.Popen([os.path.abspath(viewer), "--stats"] + list(arguments), cwd=run_dir,
                                        env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = None
        self.run_dir = run_dir

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        stop_xvfb(self.xvfb)
        self.log.close()
        self.xvfb_log.close()

    def wait_until(self, what, predicate, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                self.log.flush()
                with open(self.log_path, errors="replace") as f:
                    said = f.read().strip()
                raise Failure("the viewer ended early (exit code %d) waiting for %s; it said: %s"
                              % (self.process.returncode, what, said))
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for " + what)
            time.sleep(0.05)

    def ready(self):
        def search():
            ids = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % WINDOW_TITLE], self.env,
                      check=False).split()
            return ids[0] if ids else None
        self.window = self.wait_until("the viewer's window", search, timeout=60)
        self.wait_until("the keyboard focus", lambda: subprocess.run(
            ["xdotool", "windowfocus", "--sync", self.window], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, timeout=20).returncode == 0)
        self.wait_until("a drawn frame", lambda: sum(self.shot().mean((120, 90, 520, 420))) > 60)

    def shot(self):
        data = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=20).stdout
        if len(data) < 100:
            raise Failure("xwd gave no picture")
        return Shot(data)

    def xdotool(self, *arguments):
        run(["xdotool"] + list(arguments), self.env)

    def tap_escape_and_wait(self):
        """A 20 ms tap of Escape, then the viewer's end: its exit code and stats."""
        self.xdotool("keydown", "Escape")
        time.sleep(0.02)
        self.xdotool("keyup", "Escape")
        try:
            code = self.process.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure("a 20 ms tap of Escape did not end the viewer")
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            match = STATS.search(f.read())
        if not match:
            raise Failure("no --stats line in " + self.log_path)
        values = [float(v) for v in match.groups()]
        self.frame_rate = values[0] / values[1] if values[1] > 0 else 0.0
        return code, values[2:5], values[5:8]


def pacing(viewer, log):
    viewer.ready()
    # The overlay off: the software renderer draws the frames faster.
    viewer.xdotool("key", "F1")
    time.sleep(0.5)
    viewer.xdotool("keydown", "Up")
    time.sleep(1.0)
    viewer.xdotool("keyup", "Up")
    time.sleep(0.3)
    code, start, end = viewer.tap_escape_and_wait()
    if code != 0:
        raise Failure("Escape ended the viewer with exit code %d" % code)
    walked = math.dist(start, end)
    log("pacing: one second on Up walked %.2f units at %.1f frames a second over the run; a 20 ms Escape tap "
        "ended with 0" % (walked, viewer.frame_rate))
    if walked > 7.0:
        raise Failure("one second on Up walked %.2f units, expected 5 to 7" % walked)
    if walked < 5.0:
        # Steps are per frame: a machine too busy to draw 60 frames a second
        # walks slower, and pacing cannot make up for it.
        if viewer.frame_rate < 55:
            raise Slow("the machine drew only %.1f frames a second (load %.1f): walking at 60 frames a second "
                       "cannot be judged" % (viewer.frame_rate, os.getloadavg()[0]))
        raise ShortWalk("one second on Up walked %.2f units at %.1f frames a second over the run, expected 5 to 7"
                        % (walked, viewer.frame_rate))


def mouselook(viewer, log):
    viewer.ready()
    time.sleep(0.3)
    before = viewer.shot()
    viewer.xdotool("mousemove", "--window", viewer.window, "--sync", "200", "240")
    viewer.xdotool("mousedown", "3")
    for x in range(220, 420, 20):  # 200 pixels to the right, in steps
        viewer.xdotool("mousemove", "--window", viewer.window, "--sync", str(x), "240")
        time.sleep(0.02)
    viewer.xdotool("mouseup", "3")
    box = (120, 90, 520, 420)
    turned = viewer.wait_until("the view to turn", lambda: (lambda s: s if s.difference(before, box) > 15 else None)(
        viewer.shot()), timeout=10)
    log("mouse look: the view changed by %.1f" % turned.difference(before, box))
    code, start, end = viewer.tap_escape_and_wait()
    if code != 0:
        raise Failure("exit code %d" % code)
    if math.dist(start, end) > 1e-3:
        raise Failure("mouse look moved the camera from %s to %s" % (start, end))


def drop(viewer, log):
    viewer.ready()
    viewer.xdotool("keydown", "Up")
    time.sleep(0.5)
    viewer.xdotool("keyup", "Up")
    # The demo again, from another folder, dropped as a file manager drops it.
    folder = os.path.join(os.path.dirname(viewer.log_path), "dropped")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(viewer.run_dir, "nadro"), folder)
    scene = os.path.join(folder, "nadro22h.zqs")
    window = viewer.window
    result = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "xdnd_drop.py"),
                             window, scene], env=viewer.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=30)
    said = result.stdout.decode(errors="replace").strip()
    if result.returncode == SKIP:
        raise Slow(said)
    if result.returncode != 0:
        raise Failure("the drop: " + said)
    time.sleep(1.0)
    ids = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % WINDOW_TITLE], viewer.env, check=False).split()
    if ids != [window]:
        raise Failure("after the drop the windows are %s, expected the same one %s" % (ids, window))
    code, start, end = viewer.tap_escape_and_wait()
    if code != 0:
        raise Failure("exit code %d" % code)
    if math.dist(start, end) > 1e-3:
        raise Failure("the dropped scene did not load: the camera stands at %s, not at the start %s" % (end, start))
    log("drop: the dropped scene loaded in the same window; the camera is back at the start")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("check", choices=["pacing", "mouselook", "drop"])
    args = parser.parse_args()
    if missing_tools(("Xvfb", "xdotool", "xwd")):
        return SKIP
    os.makedirs(args.work_dir, exist_ok=True)
    # A walk that falls short is measured again: on a shared machine one
    # second of the hold may have been slower than the run around it. Walking
    # too far, or any other failure, ends the check at once.
    attempts = 3 if args.check == "pacing" else 1
    for attempt in range(1, attempts + 1):
        viewer = Viewer(args.viewer, args.run_dir, args.work_dir, args.check)
        try:
            {"pacing": pacing, "mouselook": mouselook, "drop": drop}[args.check](viewer,
                                                                                 lambda text: print(text, flush=True))
        except ShortWalk as short:
            if attempt == attempts:
                print("FAILED: %s\n  logs in %s" % (short, args.work_dir))
                return 1
            print("again: %s" % short)
            continue
        except Failure as failure:
            print("FAILED: %s\n  logs in %s" % (failure, args.work_dir))
            return 1
        except Slow as slow:
            print("skipped: %s" % slow)
            return SKIP
        finally:
            viewer.close()
        print("passed")
        return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The desktop viewer's pictures before and after a click, for the page's
door check: starts the viewer in a virtual X server (as the end-to-end walk
does), waits for the start to settle, saves the picture, clicks at X Y,
waits for the picture to settle again and saves it.

  viewer_click.py --viewer NADRO --run-dir DIR --work-dir DIR X Y BEFORE.png AFTER.png

Exit code 0 done, 1 failed, 77 skipped (Xvfb, xdotool, xwd or convert missing).
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "e2e"))
from walkthrough import CENTRE, DOOR, SKIP, Failure, Session, missing_tools, run  # noqa: E402


def save(session, name, path):
    session.shot(name)
    xwd = os.path.join(session.work_dir, "%02d-%s.xwd" % (session.shots, name))
    subprocess.run(["convert", "xwd:" + xwd, path], check=True, timeout=30)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("x", type=int)
    parser.add_argument("y", type=int)
    parser.add_argument("before")
    parser.add_argument("after")
    options = parser.parse_args()
    if missing_tools(("Xvfb", "xdotool", "xwd", "convert")):
        return SKIP
    session = Session(options.viewer, options.run_dir, options.work_dir)
    try:
        session.find_window()
        session.wait_until("a drawn frame", lambda: sum(session.shot().mean(CENTRE)) > 60)
        # The start's chain (banner, fan) runs on; the door stands still.
        time.sleep(1.5)
        session.settled(DOOR, "the door to stand still")
        save(session, "before", options.before)
        run(["xdotool", "mousemove", "--window", session.window, "--sync", str(options.x), str(options.y), "click", "1"],
            session.env)
        time.sleep(1.0)
        session.settled(DOOR, "the door to stop")
        save(session, "after", options.after)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

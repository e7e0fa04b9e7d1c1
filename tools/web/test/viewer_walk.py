#!/usr/bin/env python3
"""How far the desktop viewer's walk mode goes while W is held, for the
page's walk check: starts `nadro --navigate walk` in a virtual X server (as
the end-to-end walk does), holds W for SECONDS, ends the viewer and prints
one line of JSON: {"seconds": the hold as sent, "distance": the walk along
the floor, from the viewer's --stats}.

  viewer_walk.py --viewer NADRO --run-dir DIR --work-dir DIR SECONDS

Exit code 0 done, 1 failed, 77 skipped (Xvfb, xdotool or xwd missing).
"""

import argparse
import json
import math
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "e2e"))
from walkmode import WalkViewer  # noqa: E402
from walkthrough import SKIP, Failure, missing_tools  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("seconds", type=float)
    options = parser.parse_args()
    if missing_tools(("Xvfb", "xdotool", "xwd")):
        return SKIP
    os.makedirs(options.work_dir, exist_ok=True)
    viewer = WalkViewer(options.viewer, options.run_dir, options.work_dir, "walk", ["--navigate", "walk"])
    try:
        viewer.ready()
        # The hold as the X server gets it: from the key going down to its
        # going up.
        viewer.xdotool("keydown", "w")
        down = time.monotonic()
        time.sleep(options.seconds)
        up = time.monotonic()
        viewer.xdotool("keyup", "w")
        code, start, end = viewer.tap_escape_and_wait()
        if code != 0:
            raise Failure("the viewer ended with exit code %d" % code)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        viewer.close()
    print(json.dumps({"seconds": up - down, "distance": math.hypot(end[0] - start[0], end[2] - start[2])}))
    return 0


if __name__ == "__main__":
    sys.exit(main())

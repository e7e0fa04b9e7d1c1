#!/usr/bin/env python3
"""The exported demo scene looks like the viewer's picture of it.

Exports the demo scene to .glb with zqs export, takes the viewer's first
frame headless (nadro --headless --frames 1 --screenshot) and renders the
.glb from its first camera (the scene's start camera) with f3d in a virtual
X server (Xvfb). The two pictures are lit differently (the viewer's
fixed-function lights against f3d's physically based ones), so they are
compared by their structure: each is reduced to a local-contrast map
(ImageMagick's adaptive threshold) at 64 x 48 and the maps are correlated.
The export must match the viewer's picture clearly, and clearly better than
its own mirror image does: a mirrored export, a wrong camera or misplaced
geometry fail.

Exit code 0 passed, 1 failed, 77 skipped (a tool is missing).
"""

import argparse
import math
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from walkthrough import Failure, SKIP, missing_tools, start_xvfb  # noqa: E402

WIDTH, HEIGHT = 640, 480  # the viewer's window
MAP_WIDTH, MAP_HEIGHT = 64, 48
MIN_MATCH = 0.4  # correlation of the export with the viewer's picture
MIN_LEAD = 0.3  # by how much it must beat the mirrored export


def run(args, cwd, env=None):
    result = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(args), result.returncode,
                                              result.stderr.decode(errors="replace").strip()))
    return result.stdout


def contrast_map(picture, mirrored=False):
    """The picture's local-contrast map as a list of grey values."""
    args = ["convert", picture] + (["-flop"] if mirrored else []) + [
        "-colorspace", "Gray", "-lat", "16x16-0%",
        "-resize", "%dx%d!" % (MAP_WIDTH, MAP_HEIGHT), "-depth", "8", "gray:-"]
    return list(run(args, cwd=os.path.dirname(picture)))


def correlation(a, b):
    mean_a, mean_b = sum(a) / len(a), sum(b) / len(b)
    spread_a = math.sqrt(sum((x - mean_a) ** 2 for x in a))
    spread_b = math.sqrt(sum((y - mean_b) ** 2 for y in b))
    if spread_a == 0 or spread_b == 0:
        return 0.0
    return sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b)) / (spread_a * spread_b)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zqs", required=True)
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    options = parser.parse_args()

    if missing_tools(("Xvfb", "f3d", "convert")):
        return SKIP
    work = os.path.abspath(options.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    scene = os.path.join(options.run_dir, "nadro", "nadro22h.zqs")
    exported = os.path.join(work, "demo.glb")
    viewer_picture = os.path.join(work, "viewer.png")
    export_picture = os.path.join(work, "export.png")

    try:
        run([options.zqs, "export", scene, "-o", exported], cwd=work)
        headless = dict(os.environ, SDL_VIDEODRIVER="offscreen")
        run([options.viewer, "--headless", "--frames", "1", "--screenshot", viewer_picture],
            cwd=options.run_dir, env=headless)
        with open(os.path.join(work, "xvfb.log"), "wb") as log:
            server, display = start_xvfb(log)
            try:
                run(["f3d", exported, "--camera-index=0", "--resolution", "%d,%d" % (WIDTH, HEIGHT),
                     "--output", export_picture], cwd=work, env=dict(os.environ, DISPLAY=display))
            finally:
                server.terminate()
                server.wait(timeout=10)

        viewer = contrast_map(viewer_picture)
        match = correlation(viewer, contrast_map(export_picture))
        mirror = correlation(viewer, contrast_map(export_picture, mirrored=True))
        print("export against the viewer's picture: %.3f; its mirror image: %.3f" % (match, mirror))
        if match < MIN_MATCH or match < mirror + MIN_LEAD:
            raise Failure("the exported scene does not look like the viewer's picture (pictures in %s)" % work)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""What a user sees of real models: figures of the viewer's start picture.

For each model: `zqs import`, the viewer's third frame headless, and the
scene exported to .glb and rendered by f3d from camera 0 in a virtual X
server. Prints one line per model with:

  covered  the share of the viewer's picture (below the overlay line) that
           is not black: the start view shows the model when it lies
           within 0.01..0.95;
  shape    the share of the model's interior pixels (covered, and so are
           their four neighbours) whose brightness differs from a
           neighbour's by at least 2 of 255: creases and shading;
  export   the mean brightness of f3d's picture over the pixels the model
           covers in the viewer's picture, over the viewer's own mean;
  size     the diagonal of the scene's box, from `zqs info --json`.

  bench/model_figures.py --build BUILD [--models DIR] [--sweep] [MODEL...]

MODEL is relative to the model folder (Debian's assimp-testmodels). With
--sweep, every model of the folder that imports is measured (covered only,
no export); without MODEL, the models the figures are kept for.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from walkthrough import start_xvfb  # noqa: E402

WIDTH, HEIGHT = 640, 480
OVERLAY = HEIGHT // 16
CHANGE = 2

KEPT = [
    "PLY/Wuson.ply",
    "STL/Spider_binary.stl",
    "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
    "IFC/AC14-FZK-Haus.ifc",
    "Collada/cameras.dae",
    "FBX/spider.fbx",
    "Collada/duck.dae",
    "OBJ/spider.obj",
]
NO_MODELS = (".png", ".jpg", ".jpeg", ".tga", ".bmp", ".dds", ".txt", ".bin", ".mtl", ".glsl", ".vert", ".frag",
             ".md", ".material", ".xml", ".skeleton", ".gif", ".pcx", ".license")


def run(args, cwd, env=None, timeout=180):
    return subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def pixels(picture):
    """The picture as rows of (r, g, b), WIDTH x HEIGHT."""
    raw = run(["convert", picture, "-resize", "%dx%d!" % (WIDTH, HEIGHT), "-depth", "8", "rgb:-"], cwd=".").stdout
    return [[tuple(raw[3 * (y * WIDTH + x):3 * (y * WIDTH + x) + 3]) for x in range(WIDTH)] for y in range(HEIGHT)]


def figures(viewer, exported):
    lum = [[sum(p) / 3 for p in row] for row in viewer]
    mask = [[y >= OVERLAY and sum(viewer[y][x]) > 24 for x in range(WIDTH)] for y in range(HEIGHT)]
    covered = sum(sum(row) for row in mask) / float(WIDTH * (HEIGHT - OVERLAY))
    interior = changed = 0
    for y in range(OVERLAY + 1, HEIGHT - 1):
        for x in range(1, WIDTH - 1):
            near = ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1))
            if not mask[y][x] or not all(mask[ny][nx] for nx, ny in near):
                continue
            interior += 1
            if any(abs(lum[y][x] - lum[ny][nx]) >= CHANGE for nx, ny in near):
                changed += 1
    shape = changed / float(interior) if interior else 0.0
    ratio = None
    if exported is not None:
        own = [lum[y][x] for y in range(HEIGHT) for x in range(WIDTH) if mask[y][x]]
        other = [sum(exported[y][x]) / 3 for y in range(HEIGHT) for x in range(WIDTH) if mask[y][x]]
        if own and sum(own) > 0:
            ratio = (sum(other) / len(other)) / (sum(own) / len(own))
    return covered, shape, ratio


def measure(model, options, work, display):
    name = model.replace("/", "_")
    folder = os.path.join(work, name)
    os.makedirs(folder)
    imported = run([options.zqs, "import", os.path.join(options.models, model), "-o", "scene.zqs"], cwd=folder)
    if imported.returncode != 0:
        return "not imported %s: %s" % (model, imported.stderr.decode(errors="replace").strip()[:80])
    info = json.loads(run([options.zqs, "info", "--json", "scene.zqs"], cwd=folder).stdout or b"{}")
    octree = info.get("octree") or {}
    diagonal = None
    if octree.get("boxMin") is not None and None not in octree["boxMin"] + octree.get("boxMax", [None]):
        diagonal = sum((a - b) ** 2 for a, b in zip(octree["boxMax"], octree["boxMin"])) ** 0.5
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    shot = run([options.viewer, "scene.zqs", "--headless", "--frames", "3", "--screenshot", "viewer.png"], cwd=folder,
               env=env)
    if shot.returncode != 0:
        return "no picture %s: %s" % (model, shot.stderr.decode(errors="replace").strip()[:80])
    exported = None
    if display is not None:
        if run([options.zqs, "export", "scene.zqs", "-o", "scene.glb"], cwd=folder).returncode == 0:
            run(["f3d", "scene.glb", "--camera-index=0", "--resolution", "%d,%d" % (WIDTH, HEIGHT), "--output",
                 "f3d.png"], cwd=folder, env=dict(os.environ, DISPLAY=display))
            if os.path.exists(os.path.join(folder, "f3d.png")):
                exported = pixels(os.path.join(folder, "f3d.png"))
    covered, shape, ratio = figures(pixels(os.path.join(folder, "viewer.png")), exported)
    return "covered %.3f  shape %.3f  export %s  size %-7s %s" % (
        covered, shape, "%.2f" % ratio if ratio is not None else "-",
        "%.1f" % diagonal if diagonal is not None else "-", model)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--models", default="/usr/share/assimp/models")
    parser.add_argument("--sweep", action="store_true")
    parser.add_argument("--keep", help="a folder to keep the pictures in")
    parser.add_argument("model", nargs="*")
    options = parser.parse_args()
    options.build = os.path.abspath(options.build)
    options.zqs = os.path.join(options.build, "bin", "zqs")
    options.viewer = os.path.join(options.build, "bin", "nadro")
    models = options.model
    if options.sweep:
        for folder, _, files in os.walk(options.models):
            if "ReferenceImages" in folder:
                continue
            models += sorted(os.path.relpath(os.path.join(folder, f), options.models) for f in files
                             if not f.lower().endswith(NO_MODELS) and not f.startswith("README"))
    elif not models:
        models = KEPT
    work = options.keep or tempfile.mkdtemp()
    if options.keep:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    server = display = None
    if not options.sweep and shutil.which("f3d") and shutil.which("Xvfb"):
        log = open(os.path.join(work, "xvfb.log"), "wb")
        server, display = start_xvfb(log)
    try:
        for model in models:
            try:
                print(measure(model, options, work, display), flush=True)
            except subprocess.TimeoutExpired:
                print("timed out %s" % model, flush=True)
    finally:
        if server is not None:
            server.terminate()
            server.wait(timeout=10)
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Walks through the demo scene in a real X window.

Starts a virtual X server (Xvfb), runs the real viewer on SDL's X11 driver
from the run directory (so that it opens nadro/nadro22h.zqs), drives it with
xdotool and looks at screenshots taken with xwd:

  1. the first frame appears and the start-up trigger unrolls the banner;
  2. holding Up walks the camera towards the office door;
  3. a click on the door opens it: the door's pixels change;
  4. F4 switches to the camera in the elevator cabin, H starts the cabin,
     and the camera rises with it: the view of the hall changes while the
     cabin's own frame stays where it was in the picture;
  5. Escape ends the viewer.

Every wait is for an observable state, bounded by a timeout; the frame rate
of a software renderer is not known in advance, so nothing counts on it.
Exit code 0 passed, 1 failed, 77 skipped (a tool is missing).
"""

import argparse
import os
import select
import shutil
import struct
import subprocess
import sys
import time

SKIP = 77


def missing_tools(tools, note=""):
    """True, after one "skipped: missing ..." line (with note after it), when
    any of tools is not on PATH: the check runs nothing then."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing) + note)
    return bool(missing)
WINDOW_TITLE = "OpenGL Nadro Project"
POLL = 0.04  # seconds between looks


class Failure(Exception):
    pass


# ---- Screenshots ------------------------------------------------------------

class Shot:
    """An xwd window dump as RGB pixels."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size = fields[0]
        if fields[1] != 7:
            raise Failure("xwd: unexpected file version %d" % fields[1])
        self.width, self.height = fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
        colours = fields[19]
        if bits_per_pixel != 32:
            raise Failure("xwd: %d bits per pixel, expected 32" % bits_per_pixel)
        start = header_size + 12 * colours
        self.pixels = data[start:start + bytes_per_line * self.height]
        if len(self.pixels) < bytes_per_line * self.height:
            raise Failure("xwd: short dump")
        self.stride = bytes_per_line
        order = "<" if byte_order == 0 else ">"
        self.word = struct.Struct(order + "I")
        self.shifts = [self._shift(m) for m in (red_mask, green_mask, blue_mask)]

    @staticmethod
    def _shift(mask):
        shift = 0
        while mask and not mask & 1:
            mask >>= 1
            shift += 1
        return shift

    def rgb(self, x, y):
        value = self.word.unpack_from(self.pixels, y * self.stride + 4 * x)[0]
        return tuple((value >> s) & 0xFF for s in self.shifts)

    def samples(self, box, step=3):
        x0, y0, x1, y1 = box
        for y in range(max(0, y0), min(self.height, y1), step):
            for x in range(max(0, x0), min(self.width, x1), step):
                yield self.rgb(x, y)

    def mean(self, box):
        total, count = [0, 0, 0], 0
        for p in self.samples(box):
            for k in range(3):
                total[k] += p[k]
            count += 1
        return tuple(t / max(count, 1) for t in total)

    def difference(self, other, box, step=3):
        """Mean absolute difference per channel over box, 0..255, from every
        step-th pixel of every step-th row."""
        total, count = 0, 0
        for a, b in zip(self.samples(box, step), other.samples(box, step)):
            total += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])
            count += 3
        return total / max(count, 1)


# ---- The X server and the viewer ------------------------------------------------

def run(args, env, check=True):
    result = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    if check and result.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace").strip()))
    return result.stdout.decode(errors="replace")


def start_xvfb(log):
    """Starts Xvfb on a free display; returns (process, display name).

    -noreset: without it the server resets when its last client leaves,
    and a tool connecting at that moment (the key-up after the Escape
    that ended the viewer) is refused."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_end], stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or process.poll() is not None:
            os.close(read_end)
            raise Failure("Xvfb did not start")
        ready, _, _ = select.select([read_end], [], [], remaining)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip():
        raise Failure("Xvfb did not report its display")
    return process, ":" + number.decode().strip()


def stop_xvfb(process):
    """Ends an Xvfb started by start_xvfb, killing it if it does not end."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Session:
    def __init__(self, viewer, run_dir, work_dir):
        self.work_dir = work_dir
        self.shots = 0
        os.makedirs(work_dir, exist_ok=True)
        self.xvfb_log = open(os.path.join(work_dir, "xvfb.log"), "wb")
        self.viewer_log = open(os.path.join(work_dir, "viewer.log"), "wb")
        self.xvfb, display = start_xvfb(self.xvfb_log)
        self.env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11")
        self.env.pop("NADRO_HEADLESS", None)
        try:
            self.viewer = subprocess.Popen([os.path.abspath(viewer)], cwd=run_dir, env=self.env,
                                           stdout=self.viewer_log, stderr=subprocess.STDOUT)
        except OSError:
            self.xvfb.terminate()
            self.xvfb.wait()
            raise
        self.window = None
        self.held = set()

    def close(self):
        for key in list(self.held):
            self.release(key)
        if self.viewer.poll() is None:
            self.viewer.terminate()
            try:
                self.viewer.wait(10)
            except subprocess.TimeoutExpired:
                self.viewer.kill()
                self.viewer.wait()
        stop_xvfb(self.xvfb)
        self.xvfb_log.close()
        self.viewer_log.close()

    def alive(self):
        if self.viewer.poll() is not None:
            raise Failure("the viewer ended with exit code %d (see %s)"
                          % (self.viewer.returncode, os.path.join(self.work_dir, "viewer.log")))

    def wait_until(self, what, predicate, timeout=20, viewer_may_end=False):
        deadline = time.monotonic() + timeout
        while True:
            if not viewer_may_end:
                self.alive()
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for " + what)
            time.sleep(POLL)

    def find_window(self):
        def search():
            out = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % WINDOW_TITLE], self.env,
                      check=False)
            ids = out.split()
            return ids[0] if ids else None
        self.window = self.wait_until("the viewer's window", search, timeout=60)

        # A window that has just been mapped may not take the focus yet.
        def focus():
            result = subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
            return result.returncode == 0
        self.wait_until("the viewer's window to take the keyboard focus", focus)

    def shot(self, keep=None):
        data = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=20).stdout
        if len(data) < 100:
            raise Failure("xwd gave no picture")
        if keep:
            self.shots += 1
            with open(os.path.join(self.work_dir, "%02d-%s.xwd" % (self.shots, keep)), "wb") as f:
                f.write(data)
        return Shot(data)

    def press(self, key):
        run(["xdotool", "keydown", key], self.env)
        self.held.add(key)

    def release(self, key):
        run(["xdotool", "keyup", key], self.env, check=False)
        self.held.discard(key)

    def hold_until(self, key, what, predicate, timeout=20, viewer_may_end=False):
        """Holds key down until predicate holds. Toggle keys act once when
        the key goes down and again only 31 frames later, so the key is let
        go as soon as its effect shows: predicates here look coarsely, to
        answer fast."""
        self.press(key)
        try:
            return self.wait_until(what, predicate, timeout, viewer_may_end)
        finally:
            self.release(key)

    def settled(self, box, what, timeout=20):
        """Waits until box looks the same in two looks in a row; the last look."""
        previous = [self.shot()]

        def still():
            current = self.shot()
            same = current.difference(previous[0], box) < 1.0
            previous[0] = current
            return current if same else None
        return self.wait_until(what, still, timeout)


# ---- The walk -----------------------------------------------------------------

# Regions of the 640 x 480 view, (x0, y0, x1, y1), chosen from the demo's
# start and cabin cameras: the banner on the left of the start view, the
# office door straight ahead, and the cabin's corner posts at the sides of
# the cabin camera's view.
BANNER = (40, 175, 180, 265)
DOOR = (290, 235, 350, 330)
CENTRE = (120, 90, 520, 420)
CABIN_POSTS = [(2, 100, 24, 420), (616, 100, 638, 420)]


def walk(session, log):
    session.find_window()
    session.wait_until("a drawn frame", lambda: sum(session.shot().mean(CENTRE)) > 60)
    # The start-up trigger unrolls the red banner.
    session.wait_until("the banner to unroll", lambda: redness(session.shot().mean(BANNER)) > 60)
    log("start-up: the banner unrolled")
    before = session.settled(DOOR, "the door to stand still")
    session.shot("start")

    # Walk forward until the door ahead looks different (nearer).
    session.hold_until("Up", "the door to come nearer", lambda: changed(session.shot(), before, DOOR, 6))
    near = session.settled(DOOR, "the camera to stop")
    session.shot("walked")
    log("walked: door region changed by %.1f" % near.difference(before, DOOR))

    # Click the door: it swings open and the room behind shows.
    run(["xdotool", "mousemove", "--window", session.window, "--sync", "320", "285", "click", "1"], session.env)
    opened = session.wait_until("the door to open", lambda: changed(session.shot(), near, DOOR, 20))
    log("clicked the door: door region changed by %.1f" % opened.difference(near, DOOR))
    session.settled(DOOR, "the door to stop")
    session.shot("door-open")

    # F4: the next camera stands in the elevator cabin.
    hall = session.shot()
    session.hold_until("F4", "the camera switch", lambda: changed(session.shot(), hall, CENTRE, 25, step=8))
    cabin = session.settled(CENTRE, "the cabin view to settle")
    session.shot("cabin-bottom")
    log("F4: switched camera")

    # H starts the cabin. Riding, the camera keeps its place in the cabin:
    # the hall outside moves, the cabin's posts stay in the picture.
    session.hold_until("h", "the cabin to start", lambda: changed(session.shot(), cabin, CENTRE, 3, step=8))
    top = session.settled(CENTRE, "the cabin to arrive", timeout=60)
    session.shot("cabin-top")
    moved = top.difference(cabin, CENTRE)
    if moved < 15:
        raise Failure("the view out of the cabin hardly changed (%.1f): the camera did not rise" % moved)
    for box in CABIN_POSTS:
        a, b = cabin.mean(box), top.mean(box)
        drift = max(abs(a[k] - b[k]) for k in range(3))
        if drift > 12:
            raise Failure("the cabin's post at %s changed colour by %.1f: the camera stayed behind" % (box, drift))
    log("H: the cabin rose with the camera (view changed by %.1f, posts unchanged)" % moved)

    # Escape ends the program; its exit code is whatever the last message
    # carried, so only the ending is checked.
    session.hold_until("Escape", "the viewer to end", lambda: session.viewer.poll() is not None, timeout=20,
                       viewer_may_end=True)
    log("Escape: the viewer ended")


def changed(shot, reference, box, threshold, step=3):
    return shot if shot.difference(reference, box, step) > threshold else None


def redness(colour):
    return colour[0] - (colour[1] + colour[2]) / 2


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--viewer", required=True, help="the nadro program")
    parser.add_argument("--run-dir", required=True, help="the directory holding nadro/nadro22h.zqs")
    parser.add_argument("--work-dir", required=True, help="where screenshots and logs go")
    args = parser.parse_args()

    if missing_tools(("Xvfb", "xdotool", "xwd"), " (scripts/install-deps.sh installs them)"):
        return SKIP
    if not os.path.exists(os.path.join(args.run_dir, "nadro", "nadro22h.zqs")):
        print("no demo scene in " + args.run_dir + " (the build writes it)")
        return 1

    def log(text):
        print(text, flush=True)

    session = Session(args.viewer, args.run_dir, args.work_dir)
    try:
        walk(session, log)
    except Failure as failure:
        print("FAILED: %s\n  screenshots and logs in %s" % (failure, args.work_dir))
        return 1
    finally:
        session.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Drops one file on an X window the way a file manager does (the XDND
protocol, version 5, with a text/uri-list):

  xdnd_drop.py WINDOW_ID PATH

Exit code 0 when the target took the drop and said it finished, 1 when it
did not, 77 when python3-xlib is missing.
"""

import os
import sys
import time
import urllib.parse

try:
    from Xlib import X, display
    from Xlib.protocol import event
except ImportError:
    # Debian's python3-xlib belongs to the system's python, which another
    # python3 on the path may not see.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    print("skipped: python3-xlib is missing (scripts/install-deps.sh installs it)")
    sys.exit(77)


def main():
    target_id, path = int(sys.argv[1], 0), os.path.abspath(sys.argv[2])
    d = display.Display()
    atom = lambda name: d.intern_atom(name)  # noqa: E731
    root = d.screen().root
    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    target = d.create_resource_object("window", target_id)
    uri_list = atom("text/uri-list")
    selection = atom("XdndSelection")
    source.set_selection_owner(selection, X.CurrentTime)

    def send(kind, data):
        message = event.ClientMessage(window=target, client_type=atom(kind), data=(32, data + [0] * (5 - len(data))))
        target.send_event(message)
        d.flush()

    def wait_for(predicate, what, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while d.pending_events():
                e = d.next_event()
                if e.type == X.SelectionRequest:
                    answer(e)
                elif predicate(e):
                    return e
            time.sleep(0.01)
        print("no %s from the target" % what)
        sys.exit(1)

    def answer(request):
        uri = "file://" + urllib.parse.quote(path) + "\r\n"
        request.requestor.change_property(request.property, request.target, 8, uri.encode())
        notify = event.SelectionNotify(time=request.time, requestor=request.requestor, selection=request.selection,
                                       target=request.target, property=request.property)
        request.requestor.send_event(notify)
        d.flush()

    def client_message(kind):
        return lambda e: e.type == X.ClientMessage and e.client_type == atom(kind)

    # A point inside the target, in root coordinates.
    origin = target.translate_coords(root, 0, 0)
    x, y = -origin.x + 100, -origin.y + 100
    send("XdndEnter", [source.id, 5 << 24, uri_list])
    send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, atom("XdndActionCopy")])
    status = wait_for(client_message("XdndStatus"), "XdndStatus")
    if not status.data[1][1] & 1:
        print("the target refused the drop")
        return 1
    send("XdndDrop", [source.id, 0, X.CurrentTime])
    wait_for(client_message("XdndFinished"), "XdndFinished")
    return 0


if __name__ == "__main__":
    sys.exit(main())

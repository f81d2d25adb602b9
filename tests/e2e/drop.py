"""Dropping files on the application window as a person does: a small window of the test build
(tests/drag_source) offers the files as a text/uri-list drag, and the pointer carries it across
with xdotool."""

import os
import subprocess
import time

from harness import stop


def _xdotool(h, *args, capture=False):
    r = subprocess.run(['xdotool', *map(str, args)], env=h.host.env, check=True, capture_output=capture, text=True)
    return r.stdout


def _seen(h, kinds, seconds):
    """Waits, `seconds` at most, until the page has heard of the drag one of `kinds`; a drag the
    window refuses whole tells it nothing, and goes on after the wait as before."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if any(k in (h.js('return window.__dragSeen || []') or []) for k in kinds):
            return
        time.sleep(0.05)


def drop_files(h, paths, while_over=None):
    """Drags `paths` from the drag source into the middle of the application window and drops them
    there. `while_over()` runs while the pointer holds the files over the window."""
    source = os.path.join(h.host.build_dir, 'tests', 'drag_source')
    if not os.access(source, os.X_OK):
        raise AssertionError(f'missing {source}')
    # What the window told the page of the drag, so that the button is let go once the drag is over
    # the window and the source ends once the drop is through, however slowly a loaded machine
    # passes the pointer's moves on.
    h.js_async("const done = arguments[0]; window.__dragSeen = [];"
               "window.__KESTRIMONDAL__.listen('drag-drop', (e) => window.__dragSeen.push(e.payload.type))"
               ".then(() => done())")
    drag = subprocess.Popen([source, *paths], env=h.host.env, stdout=subprocess.PIPE, text=True)
    try:
        ready = drag.stdout.readline().split()  # "ready X Y": the source's centre on the screen
        assert ready and ready[0] == 'ready', ready
        sx, sy = int(ready[1]), int(ready[2])
        window = _xdotool(h, 'search', '--onlyvisible', '--name', '^Kestrimondal$', capture=True).split()
        assert window, 'no application window'
        geometry = dict(line.split('=', 1) for line in
                        _xdotool(h, 'getwindowgeometry', '--shell', window[0], capture=True).split())
        tx = int(geometry['X']) + int(geometry['WIDTH']) * 2 // 3
        ty = int(geometry['Y']) + int(geometry['HEIGHT']) // 2
        _xdotool(h, 'mousemove', '--sync', sx, sy, 'mousedown', 1)
        steps = 20
        for i in range(1, steps + 1):
            _xdotool(h, 'mousemove', sx + (tx - sx) * i // steps, sy + (ty - sy) * i // steps)
            time.sleep(0.03)
        if while_over is not None:
            while_over()
        # A last move over the target, so that the drop lands where the drag is.
        _xdotool(h, 'mousemove', tx + 1, ty)
        time.sleep(0.2)
        _seen(h, ('enter', 'over'), 5)
        _xdotool(h, 'mouseup', 1)
        # The source stays until the drop is through.
        time.sleep(0.5)
        _seen(h, ('drop', 'leave'), 10)
    finally:
        stop(drag)

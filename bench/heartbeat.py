"""The longest task on the page's main thread over a stretch of a benchmark, read by a heartbeat:
a timer the benchmark starts in the page, which notes the longest gap between its ticks. WebKit
has no long-task observer, and a gap between two ticks of a short timer is at least as long as
the task (script, style, layout or painting) that held the thread in between.
"""

TICK_MS = 10

START = """
const tick = arguments[0];
const beat = window.__benchBeat ?? (window.__benchBeat = {});
clearTimeout(beat.timer);
beat.longest = 0;
beat.last = performance.now();
const step = () => {
  const now = performance.now();
  beat.longest = Math.max(beat.longest, now - beat.last);
  beat.last = now;
  beat.timer = setTimeout(step, tick);
};
beat.timer = setTimeout(step, tick);
"""

# The longest gap so far, counting the one still open, and the heartbeat stopped.
STOP = """
const beat = window.__benchBeat;
if (!beat) return null;
clearTimeout(beat.timer);
return Math.max(beat.longest, performance.now() - beat.last);
"""


def start(h):
    """Starts (or restarts) the heartbeat in the page of harness h."""
    h.js(START, TICK_MS)


def stop(h):
    """The longest main-thread task since start(h), in milliseconds (None without a heartbeat);
    the heartbeat ends."""
    return h.js(STOP)

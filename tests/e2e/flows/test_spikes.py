"""Spike detection in the real window: the sensitivity slider's speed, a search at two
sensitivities on a track with known spikes, one candidate left out, Remove All as one edit (also
when clicked twice) with its undo, and a search that finds nothing; each checked against the native track."""

import math
import os

from harness import Keys
from pages import SpikePanel, Sidebar, Toasts, Toolbar, TrackView
from trackfiles import START, write_points_gpx

POINTS = 40
RED, GREY = '#ef4444', '#6b7280'
# Point index -> how far east it jumps (degrees); 25 also has its predecessor's time.
JUMPS = {10: 0.01, 20: 0.02, 25: 0.005, 30: 0.004}


def track(jumps):
    """A walk north, a point every ten seconds, with the given points thrown east."""
    pts = []
    for i in range(POINTS):
        t = START + 10 * (i - 1 if i == 25 and 25 in jumps else i)
        pts.append((46.5 + i * 0.0005, 7.5 + jumps.get(i, 0.0), 500.0 + i, t))
    return pts


def distance(a, b):
    r = math.pi / 180
    dphi, dlam = (b[0] - a[0]) * r, (b[1] - a[1]) * r
    h = math.sin(dphi / 2) ** 2 + math.cos(a[0] * r) * math.cos(b[0] * r) * math.sin(dlam / 2) ** 2
    return 2 * 6371008.8 * math.asin(math.sqrt(h))


def kmh(pts, i):
    return f'{max(distance(pts[i - 1], pts[i]), distance(pts[i], pts[i + 1])) / 10 * 3.6:.0f} km/h'


def open_track(h, jumps, name):
    pts = track(jumps)
    path = write_points_gpx(os.path.join(h.home, 'walk.gpx'), pts, name=name)
    h.start(onboarding={'completed': True})
    Sidebar(h).import_file(path)
    TrackView(h).wait_painted(POINTS)
    Toolbar(h).choose('spike-detection')
    SpikePanel(h).wait_shown()
    return pts


def native(h):
    (only,) = h.invoke('list_files')
    return only, h.invoke('get_track_data', {'trackId': only['id']})


def markers(h, colour):
    return len(h.find_all(f'.leaflet-overlay-pane path[stroke="{colour}"]'))


def test_detect_at_two_sensitivities_leave_one_out_remove_all_and_undo(h):
    pts = open_track(h, JUMPS, 'Spiky Walk')
    panel, tools, toasts = SpikePanel(h), Toolbar(h), Toasts(h)
    toasts.record()
    assert panel.max_speed() == 'Max speed: 175 km/h' and panel.sensitivity() == 50
    assert panel.empty_text() == 'Click Detect Spikes to scan for GPS glitches'
    for keys, text in [((Keys.HOME,), 'Max speed: 299 km/h'), ((Keys.END,), 'Max speed: 50 km/h'),
                       ((Keys.PAGE_DOWN,), 'Max speed: 75 km/h')]:
        panel.slide(*keys)
        h.wait_until(lambda: panel.max_speed() == text, text)

    # The least sensitive search finds the far jump and the one without time between it and its
    # neighbour, whose speed cannot be told.
    panel.slide(Keys.HOME)
    panel.detect()
    panel.wait_rows([20, 25])
    assert panel.rows() == [[20, kmh(pts, 20), True], [25, '--', True]], panel.rows()

    panel.slide(Keys.HOME, *[Keys.PAGE_UP] * 5)
    h.wait_until(lambda: panel.max_speed() == 'Max speed: 175 km/h', 'the default threshold again')
    panel.detect()
    panel.wait_rows([10, 20, 25])
    assert panel.summary() == '3 spikes selected for removal'
    h.wait_until(lambda: markers(h, RED) == 3, 'three red candidates on the map')

    panel.toggle(20)
    h.wait_until(lambda: panel.summary() == '2 spikes selected for removal', 'the count without point 20')
    assert [r[2] for r in panel.rows()] == [True, False, True]
    h.wait_until(lambda: markers(h, RED) == 2 and markers(h, GREY) == 1, 'the left-out candidate in grey')
    h.wait_until(lambda: h.exists(f'[data-testid="chart-plot-elevation"] [fill="{GREY}"]'), 'a grey dot in the chart')
    h.screenshot('candidates')

    # A second click must not remove the same indices again from the points that are left.
    panel.remove_all_twice_at_once()
    assert toasts.wait_seen(1) == [['success', 'Removed 2 spikes', '']]
    TrackView(h).wait_painted(POINTS - 2)
    h.wait_gone(SpikePanel.root)
    assert tools.active() is None
    summary, data = native(h)
    assert summary['point_count'] == POINTS - 2
    lons = [round(p['lon'], 7) for p in data]
    assert round(pts[20][1], 7) in lons, 'the left-out spike was removed'
    assert [round(p['lat'], 7) for p in data] == [round(p[0], 7) for i, p in enumerate(pts) if i not in (10, 25)]

    h.wait_until(lambda: tools.undo_label() == 'Undo: Remove 2 points', 'the undo of the removal')
    tools.undo()
    TrackView(h).wait_painted(POINTS)
    summary, data = native(h)
    assert [round(p['lon'], 7) for p in data] == [round(p[1], 7) for p in pts], 'the undo did not bring every point back'
    assert not tools.undo_enabled() and tools.redo_label() == 'Redo: Remove 2 points'


def test_a_search_that_finds_nothing_says_so(h):
    open_track(h, {}, 'Calm Walk')
    panel, toasts = SpikePanel(h), Toasts(h)
    toasts.record()
    panel.slide(Keys.END)
    panel.detect()
    assert toasts.wait_seen(1) == [['info', 'No GPS spikes detected at this sensitivity level', '']]
    assert panel.empty_text() == 'Click Detect Spikes to scan for GPS glitches'
    assert panel.rows() == [] and not h.exists(SpikePanel.root + ' [data-testid="spike-summary"]')
    assert native(h)[0]['point_count'] == POINTS


def test_the_panel_header_in_german_in_the_smallest_window_keeps_label_and_speed_apart(h):
    pts = track(JUMPS)
    path = write_points_gpx(os.path.join(h.home, 'walk.gpx'), pts, name='Zackiger Gang')
    h.start(settings={'language': 'de'}, onboarding={'completed': True})
    size = h.d.window_rect()
    h.d.window_rect({'width': 800, 'height': 600})
    h.wait_until(lambda: h.js('return [innerWidth, innerHeight]') == [800, 600], 'an 800x600 window')
    Sidebar(h).import_file(path, label='Importieren')
    TrackView(h).wait_painted(POINTS)
    Toolbar(h).choose('spike-detection')
    panel = SpikePanel(h)
    panel.wait_shown()
    # The slowest threshold has the longest speed; at either end the two stay apart, each whole.
    for keys, speed in [((), '175 km/h'), ((Keys.HOME,), '299 km/h')]:
        panel.slide(*keys)
        h.wait_until(lambda: panel.max_speed() == f'Max. Geschwindigkeit: {speed}', speed)
        boxes = panel.header_boxes()
        (l1, t1, r1, b1), (l2, t2, r2, b2) = boxes['label'], boxes['value']
        assert r1 + 4 <= l2 or b1 <= t2, f'the sensitivity runs into the speed: {boxes}'
        assert boxes['lines'] == 1, f'the speed wraps: {boxes}'
        panel_box = h.js('const r = document.querySelector(arguments[0]).getBoundingClientRect();'
                         'return [r.left, r.right];', SpikePanel.root)
        assert panel_box[0] <= l1 and r2 <= panel_box[1], (boxes, panel_box)
    panel.detect('Ausreißer erkennen')
    panel.wait_rows([20, 25])
    h.screenshot('german-800x600')
    h.d.window_rect({'width': size['width'], 'height': size['height']})

"""Text and values from outside the page (track names, file paths, native messages, the points of a
file) show as text and figures: markup in them is never interpreted, and no value of a point breaks
a view, wherever the page puts it."""

import os

from harness import Dialogs
from pages import (Charts, EditBar, MainArea, MergeBar, MergeOverlays, Sidebar, SpikePanel, Toasts, Toolbar, TrackHeader,
                   TrackMap)
from trackfiles import START, ride, write_gpx

HOSTILE = '<img src=x onerror="window.__pwned=1">'
INTERPRETED = "return [window.__pwned ?? null, document.querySelectorAll('img[src=\"x\"], [onerror]').length]"


def test_markup_in_names_paths_and_messages_stays_text(h):
    d = os.path.join(h.home, '<i>rides')
    os.mkdir(d)
    ride = write_gpx(os.path.join(d, '<img src=x onerror=window.__pwned=2>.gpx'), name=HOSTILE)
    broken = os.path.join(d, '<img src=x onerror=window.__pwned=3> broken.gpx')
    with open(broken, 'w') as f:
        f.write('<gpx><trk><name><img src=x onerror=window.__pwned=4></name><trkseg><trkpt lat="1"')
    h.start(onboarding={'completed': True})
    main, sidebar, toasts = MainArea(h), Sidebar(h), Toasts(h)
    main.wait_view('empty')
    toasts.record()
    h.dialogs.answer(Dialogs.open(ride, broken))
    h.click(main.import_button())

    sidebar.wait_tracks([HOSTILE])
    main.wait_view('track')
    assert main.title() == HOSTILE, main.title()
    failure = toasts.wait_seen(1)[0]
    assert failure[:2] == ['error', 'Failed to import file'], failure
    # The reader's message quotes the broken file's markup; it shows as written.
    assert '<img>' in failure[2], failure
    h.wait_until(lambda: sidebar.recent_names() == [HOSTILE], 'the import in the recent list')
    h.hover('[data-tour="map-area"]', 0.5, 0.5)
    h.screenshot('names')
    assert h.js(INTERPRETED) == [None, 0], h.js(INTERPRETED)
    assert h.invoke('list_files')[0]['name'] == HOSTILE


def _iso(t):
    import time
    return time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime(t))


def test_points_without_a_finite_position_break_no_view(h):
    # A file whose first point's latitude reads "NaN", a middle one's lies past every double and
    # another's longitude is "-inf"; one point jumps far off, a spike to find.
    n = 40
    points = ride(n)
    bad = {0: ('NaN', None), 17: ('1e400', None), 25: (None, '-inf')}
    rows = []
    for i, (la, lo, el, t) in enumerate(points):
        lat, lon = f'{la:.7f}', f'{lo + (0.05 if i == 30 else 0):.7f}'
        lat, lon = bad.get(i, (lat, lon))[0] or lat, bad.get(i, (lat, lon))[1] or lon
        rows.append(f'<trkpt lat="{lat}" lon="{lon}"><ele>{el:.1f}</ele><time>{_iso(t)}</time></trkpt>')
    path = os.path.join(h.home, 'odd.gpx')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="flows" '
                'xmlns="http://www.topografix.com/GPX/1/1"><trk><name>Odd Points</name><trkseg>'
                + ''.join(rows) + '</trkseg></trk></gpx>\n')
    partner = write_gpx(os.path.join(h.home, 'later.gpx'), name='Later', n=20, lat0=46.53, t0=START + 3600)
    h.start(onboarding={'completed': True})
    sidebar = Sidebar(h)
    sidebar.import_file(path, partner)
    sidebar.wait_tracks(['Odd Points', 'Later'])
    sidebar.select(0)
    h.wait_until(lambda: sidebar.selected_name() == 'Odd Points', 'the odd track selected')
    MainArea(h).wait_view('track')
    m, charts = TrackMap(h), Charts(h)
    m.wait_drawn()
    charts.wait_painted()
    h.wait_until(lambda: m.zoom() is not None, 'the map to lay out its tiles')
    # The stats measure the distance over the points with a position.
    assert TrackHeader(h).stat('distance').endswith(' km'), TrackHeader(h).stat('distance')

    # The line and its ends stand on the points with a position: the start marker on point 1.
    def near(a, b):
        return a is not None and all(abs(u - v) < 2 for u, v in zip(a, b))
    assert near(charts.map_marker_centre('#16a34a'), m.client_point(points[1][0], points[1][1]))
    assert near(charts.map_marker_centre('#dc2626'), m.client_point(points[-1][0], points[-1][1]))
    assert m.line_pixel(*m.client_point(points[10][0], points[10][1]))[3] == 255

    # A hover on the line names the point's distance along the points with a position.
    x, y = m.client_point(points[10][0], points[10][1])
    m.pointer_to(x, y)
    h.wait_until(lambda: m.tooltip(), 'the hover tooltip')
    assert m.tooltip().splitlines()[0].endswith(' km'), m.tooltip()
    # A hover on the chart over a point without a position marks nothing on the map.
    charts.pointer_to_point('elevation', 0, n)
    h.wait_until(lambda: charts.tooltips().get('elevation'), 'the chart tooltip of the first point')
    h.wait_gone('.track-hover-tooltip')
    charts.pointer_away()

    # Removing the point without a position, picked in the chart, previews and applies.
    tools = Toolbar(h)
    tools.choose('remove-points')
    charts.click_point('elevation', 17, n)
    bar = EditBar(h)
    h.wait_until(lambda: bar.shown() and bar.count(), 'the removal bar')
    bar.apply()
    def odd():
        return next(f for f in h.invoke('list_files') if f['name'] == 'Odd Points')
    h.wait_until(lambda: odd()['point_count'] == n - 1, 'the point removed')
    left = h.invoke('get_track_data', {'trackId': odd()['id']})
    assert [i for i, p in enumerate(left) if p['lat'] is None or p['lon'] is None] == [0, 24], 'another point went'
    charts.wait_painted()

    # The spike search finds the jump and marks it on the map.
    tools.choose('spike-detection')
    panel = SpikePanel(h)
    panel.detect()
    h.wait_until(lambda: panel.rows(), 'the spikes found')
    h.screenshot('spikes')

    # A merge with a later ride previews both on the map.
    tools.choose('merge')
    merge = MergeBar(h)
    merge.wait_prompt()
    sidebar.select(1)
    assert merge.wait_previewed() == 'Sequential'
    overlays = MergeOverlays(h)
    overlays.wait_shown()
    h.wait_until(lambda: (overlays.hues() or {}).get('merged'), 'the merged line on the map')
    merge.cancel()
    assert MainArea(h).view() == 'track' and odd()['point_count'] == n - 1


def test_a_name_of_a_megabyte_is_shown_cut_and_kept_whole(h):
    size = 1_000_000
    name = ('Morning ride along the lake ' * (size // 28 + 1))[:size]
    path = write_gpx(os.path.join(h.home, 'long.gpx'), name=name, n=30)
    h.start(onboarding={'completed': True})
    Sidebar(h).import_file(path)
    TrackMap(h).wait_drawn(timeout=60)
    h.click('[data-testid="metadata-button"]')
    h.wait('[data-testid="metadata-name"]')
    # Each view holds the name's start and an ellipsis, never the whole megabyte, and no text or
    # attribute of the page (the drawings aside) holds much more; the track keeps its whole name.
    shown = h.js("""
        const texts = {};
        for (const css of ['[data-testid="sidebar-file-name"]', '[data-testid="track-title"]',
                           '[data-testid="metadata-name"]', '[data-testid="recent-file"]']) {
          const e = document.querySelector(css);
          texts[css] = e ? [e.textContent.length, e.textContent.slice(0, 27), e.textContent.trim().slice(-1)] : null;
        }
        let widest = [0, ''];
        for (const e of document.querySelectorAll('body *')) {
          if (e.closest('svg') || e.tagName === 'SCRIPT' || e.tagName === 'STYLE') continue;
          for (const a of e.attributes) if (a.value.length > widest[0]) widest = [a.value.length, `${e.tagName} ${a.name}`];
          if (e.childNodes.length === 1 && e.firstChild.nodeType === 3 && e.firstChild.length > widest[0])
            widest = [e.firstChild.length, `${e.tagName} text`];
        }
        return { texts, widest };""")
    for css, text in shown['texts'].items():
        assert text is not None, f'no {css}'
        length, start, end = text
        assert length <= 420 and start == 'Morning ride along the lake' and end == '…', (css, text)
    assert shown['widest'][0] < 1000, shown['widest']
    assert h.invoke('list_files')[0]['name'] == name.strip()
    h.screenshot('cut')


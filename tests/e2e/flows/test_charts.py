"""The charts under the map in the real window: the pointer over one chart moves the map's marker
and every other chart's cursor to the same point, a click picks the point for the active tool,
the map's channel bar scrolls the charts, and a long ride stays whole and quick."""

import math
import os

from pages import Charts, Sidebar, Toolbar, value_axis_meetings
from trackfiles import write_points_gpx

START = 1717228800  # 2024-06-01T08:00:00Z
STEP = 0.0002       # degrees of latitude between points, about 22 m
CHART_KEYS = ['elevation', 'heartRate', 'power', 'cadence', 'speed', 'temperature']


def ride_point(i):
    """Point i of a ride due north with every channel, rounded as the file writes it:
    (lat, lon, elevation, heart rate, power, cadence, speed, temperature)."""
    return (46.5 + i * STEP, 7.5,
            round(400 + 150 * math.sin(i / 7000) + 40 * math.sin(i / 900) + 5 * math.sin(i / 40), 1),
            int(130 + 25 * math.sin(i / 3000) + (i * 7919) % 11),
            int(200 + 80 * math.sin(i / 500) + (i * 104729) % 40),
            int(85 + 8 * math.sin(i / 700) + i % 5),
            round(8 + 3 * math.sin(i / 4000) + (i % 10) / 20, 2),
            round(15 + 4 * math.sin(i / 20000) + (i % 3) / 10, 1))


def write_ride(path, n, spike=None):
    """A GPX ride of n points; `spike` = (index, heart rate) sets one point's heart rate."""
    rows = []
    for i in range(n):
        la, lo, el, hr, pw, cad, sp, tp = ride_point(i)
        if spike and spike[0] == i:
            hr = spike[1]
        stamp = _iso(START + i)
        rows.append(f'<trkpt lat="{la:.7f}" lon="{lo:.7f}"><ele>{el}</ele><time>{stamp}</time><extensions>'
                    f'<gpxtpx:TrackPointExtension><gpxtpx:atemp>{tp}</gpxtpx:atemp><gpxtpx:hr>{hr}</gpxtpx:hr>'
                    f'<gpxtpx:cad>{cad}</gpxtpx:cad><gpxtpx:speed>{sp}</gpxtpx:speed>'
                    f'</gpxtpx:TrackPointExtension><power>{pw}</power></extensions></trkpt>\n')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="flows" '
                'xmlns="http://www.topografix.com/GPX/1/1" '
                'xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v2">'
                '<trk><name>Chart Ride</name><trkseg>\n')
        f.writelines(rows)
        f.write('</trkseg></trk></gpx>\n')
    return path


def _iso(t):
    import time
    return time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime(t))


def metres_at(i):
    """The page's distance of point i: haversine on a 6371 km sphere, every step due north."""
    step = 6371e3 * math.radians(STEP)
    return i * step


def km1(metres):
    """Kilometres with one decimal, halves up, as the charts write them."""
    return f'{math.floor(metres / 100 + 0.5) / 10:.1f}'


def whole(v):
    return str(math.floor(v + 0.5))


def open_ride(h, n, **kw):
    path = write_ride(os.path.join(h.home, 'ride.gpx'), n, **kw)
    h.start(onboarding={'completed': True})
    Sidebar(h).import_file(path)
    charts = Charts(h)
    charts.wait_painted()
    return charts


def test_hover_on_a_chart_moves_the_map_marker_and_every_chart(h):
    n = 400
    charts = open_ride(h, n)
    assert charts.keys() == CHART_KEYS, charts.keys()
    i = 123
    charts.pointer_to_point('power', i, n)

    # The map marks the point with its figures, read from the full points.
    h.wait_until(lambda: h.exists('.track-hover-tooltip'), 'the map marker')
    la, lo, el, hr, pw, cad, sp, tp = ride_point(i)
    tip = h.text('.track-hover-tooltip')
    assert tip.splitlines()[0] == f'{metres_at(i) / 1000:.2f} km', tip
    assert f'HR: {hr} bpm' in tip and f'Elev: {whole(el)} m' in tip, tip

    # Every chart's cursor stands over the same point, its tooltip that point's own value.
    h.wait_until(lambda: len(charts.cursors()) == len(CHART_KEYS), 'a cursor in every chart')
    x = charts.point_x('power', i, n)
    for key, cursor_x in charts.cursors().items():
        assert abs(cursor_x - x) < 3, (key, cursor_x, x)
    expected = {'elevation': f'{whole(el)} m', 'heartRate': f'{hr} bpm', 'power': f'{pw} W',
                'cadence': f'{cad} rpm', 'speed': f'{math.floor(sp * 36 + 0.5) / 10:.1f} km/h',
                'temperature': f'{whole(tp)} °C'}
    h.wait_until(lambda: len(charts.tooltips()) == len(CHART_KEYS), 'a tooltip in every chart')
    for key, text in charts.tooltips().items():
        assert text == [f'{km1(metres_at(i))} km', expected[key]], (key, text)
    # The hover from a chart is shown by the cursors, not by the marks of a map hover.
    assert not h.exists('.chart-map-hover-line')
    h.screenshot('hover')

    charts.pointer_away()
    h.wait_gone('.track-hover-tooltip')
    h.wait_until(lambda: not charts.cursors(), 'the cursors to go')


def test_hover_on_the_map_shows_in_every_chart(h):
    n = 400
    charts = open_ride(h, n)
    h.wait_until(lambda: h.exists('.track-line-canvas'), 'the map line')
    # The ride runs due north, straight from the start marker to the end marker.
    start, end = (charts.map_marker_centre(colour) for colour in ('#16a34a', '#dc2626'))
    f = 0.6
    charts.pointer_to_window(round(start[0]), round(start[1] + (end[1] - start[1]) * f))
    h.wait_until(lambda: h.exists('.track-hover-tooltip'), 'the map marker')
    km = float(h.text('.track-hover-tooltip').splitlines()[0].split()[0])
    i = round(km * 1000 / metres_at(1))
    assert abs(i - f * (n - 1)) < 4, (i, km)
    h.wait_until(lambda: len(charts.map_hover_lines()) == len(CHART_KEYS), 'the dashed line in every chart')
    for key, x in charts.map_hover_lines().items():
        assert abs(x - charts.point_x(key, i, n)) < 1.5, (key, x, charts.point_x(key, i, n))
    # Every point has every channel here, so each chart marks the value too; no cursor shows.
    assert len(h.find_all('.chart-map-hover-dot')) == len(CHART_KEYS)
    assert not charts.cursors()

    charts.pointer_away()
    h.wait_until(lambda: not charts.map_hover_lines(), 'the charts to drop the map hover')


def test_click_on_a_chart_picks_the_point_for_the_active_tool(h):
    n = 400
    charts = open_ride(h, n)
    # Without a tool a click picks nothing.
    charts.click_point('cadence', 80, n)
    assert not h.exists('.recharts-reference-area')

    Toolbar(h).choose('trim-start')
    i = 80
    charts.click_point('cadence', i, n)
    h.wait_until(lambda: len(charts.bands()) == len(CHART_KEYS), 'the trimmed stretch in every chart')
    for key, (left, right) in charts.bands().items():
        assert abs(left - charts.point_x(key, 0, n)) < 2, (key, left)
        assert abs(right - charts.point_x(key, i, n)) < 2, (key, right)
    # The map marks the boundary too.
    h.wait('.leaflet-overlay-pane path[stroke="#ef4444"]', visible=False)

    # Another chart moves the boundary, as the map would.
    charts.click_point('elevation', 300, n)
    h.wait_until(lambda: abs(charts.bands()['temperature'][1] - charts.point_x('temperature', 300, n)) < 2,
                 'the stretch to follow the second click')
    # Applied, the trim removes exactly the points before the picked one.
    h.click(h.by_text('Apply'))
    track = h.invoke('list_files')[0]['id']
    h.wait_until(lambda: len(h.invoke('get_track_data', {'trackId': track})) == n - 300, 'the trim')
    first = h.invoke('get_track_data', {'trackId': track})[0]
    assert round(first['lat'], 7) == round(ride_point(300)[0], 7), first


def test_channel_bar_scrolls_the_charts_to_the_chosen_channel(h):
    charts = open_ride(h, 200)
    assert charts.scroll_top() == 0
    charts.choose_map_channel('Power')
    h.wait_until(lambda: abs(charts.card_offset('power')) < 2, 'the power chart at the top')
    # The last chart goes as high as the area scrolls.
    charts.choose_map_channel('Temp')
    h.wait_until(lambda: charts.scroll_top() >= charts.scroll_room() - 1, 'the charts scrolled to the end')
    assert 0 < charts.card_offset('temperature') < charts.card_offset('power') + 1000
    charts.choose_map_channel('Elev')
    h.wait_until(lambda: abs(charts.card_offset('elevation')) < 2, 'the elevation chart back at the top')


def test_long_ride_draws_every_chart_with_its_extremes(h):
    n = 100_000
    spike = (54_321, 205)
    charts = open_ride(h, n, spike=spike)
    assert charts.keys() == CHART_KEYS
    h.wait_until(lambda: h.exists('.track-line-canvas'), 'the map line')
    # The header reads the full points: the one spike is the maximum.
    assert charts.stats('heartRate').endswith('Max: 205 bpm'), charts.stats('heartRate')
    # The curve is thinned to the plot's pixel columns, and the spike is still drawn.
    for key in CHART_KEYS:
        curve = charts.curve(key)
        assert 0 < curve['pieces'] <= 2 * curve['width'], (key, curve)
    peak = charts.curve('heartRate')['topX']
    assert abs(peak - charts.point_x('heartRate', spike[0], n)) < 0.6, (peak, charts.point_x('heartRate', spike[0], n))
    charts.pointer_to_point('heartRate', spike[0], n)
    h.wait_until(lambda: 'heartRate' in charts.tooltips(), 'the tooltip')
    charts.pointer_away()
    h.wait_gone('.track-hover-tooltip')
    # A window tall enough for the map and all six charts at once, the map fitted to it again.
    size = h.d.window_rect()
    h.d.window_rect({'width': 1200, 'height': 3900})
    h.wait_until(lambda: charts.scroll_room() <= 0, 'the charts laid out in the tall window')
    h.js("performance.clearMarks('map-line-drawn')")
    h.click('[aria-label="Reset view"]')
    h.wait_until(lambda: any(m['name'] == 'map-line-drawn' for m in h.marks()), 'the line drawn again')
    h.screenshot('ride-100k')
    h.d.window_rect({'width': size['width'], 'height': size['height']})


def test_axis_labels_stand_apart_and_no_distance_is_written_twice(h):
    # A climb to 2,000 m, whose middle tick label (1100) stands beside the unit, its points in
    # bunches of eight 2 m apart, one bunch every 100 m.
    points, lat = [], 46.5
    for i in range(160):
        lat += 0.0009 if i % 8 == 0 else 0.000018
        points.append((lat, 7.5, 900 + i * 7, START + i))
    path = write_points_gpx(os.path.join(h.home, 'climb.gpx'), points, name='Climb')
    h.start(onboarding={'completed': True})
    Sidebar(h).import_file(path)
    charts = Charts(h)
    charts.wait_painted()
    boxes = h.js("""
        const card = document.querySelector(arguments[0]);
        const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
        return {
          unit: box([...card.querySelectorAll('.recharts-label')].find((e) => e.textContent === 'm')),
          values: [...card.querySelectorAll('.recharts-yAxis-tick-labels .recharts-cartesian-axis-tick-value')]
            .map((e) => [e.textContent, box(e)]),
          distances: [...card.querySelectorAll('.recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value')]
            .map((e) => e.textContent),
        };""", charts.card('elevation'))
    assert any(len(text) >= 4 for text, _ in boxes['values']), boxes['values']
    ux0, uy0, ux1, uy1 = boxes['unit']
    for text, (x0, y0, x1, y1) in boxes['values']:
        assert x1 <= ux0 or x0 >= ux1 or y1 <= uy0 or y0 >= uy1, f'the unit {boxes["unit"]} meets {text!r} {[x0, y0, x1, y1]}'
    distances = boxes['distances']
    assert len(distances) > 3 and len(set(distances)) == len(distances), distances
    h.screenshot('climb')


def test_the_value_axis_unit_meets_no_tick_label_below_sea_level_or_in_tenths(h):
    # Elevations as a bike computer writes them in tenths of a metre: along a dyke below sea
    # level, and from there up to over a thousand metres.
    cases = {
        'Polder': [round(-0.4 - 17.1 * abs(math.sin(i / 25)), 1) for i in range(120)],
        'Dyke': [round(-17.5 - 1.7 * abs(math.sin(i / 25)), 1) for i in range(120)],
        'Pass': [round(-12.5 + i * 9.7, 1) for i in range(120)],
        'Shallows': [round(0.2 + 2.9 * abs(math.sin(i / 30)), 1) for i in range(120)],
    }
    paths = []
    for name, elevations in cases.items():
        points = [(46.5 + i * 0.0003, 7.5, el, START + i) for i, el in enumerate(elevations)]
        paths.append(write_points_gpx(os.path.join(h.home, f'{name}.gpx'), points, name=name))
    h.start(onboarding={'completed': True})
    sidebar = Sidebar(h)
    sidebar.import_file(*paths)
    sidebar.wait_tracks(list(cases))
    charts = Charts(h)
    for index, name in enumerate(cases):
        h.js("performance.clearMarks('charts-painted')")
        sidebar.select(index)
        h.wait_until(lambda: sidebar.selected_name() == name, f'{name} to be selected')
        charts.wait_painted()
        labels, meetings = value_axis_meetings(h, charts.card('elevation'))
        assert len(labels) >= 3, (name, labels)
        assert not meetings, f'{name}: the unit meets the labels {meetings}'
        h.screenshot(name.lower())


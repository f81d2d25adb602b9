"""The track map in the real window: the line painted along the track in the chosen channel's
colours, hover and click on the line, the base layers and the reset button; all without tiles,
which the test build refuses."""

import math
import os

from pages import Sidebar, Toolbar, TrackMap
from trackfiles import ride, write_gpx

POINTS = 60
TERRAIN_HOSTS = {'a.tile.opentopomap.org', 'b.tile.opentopomap.org', 'c.tile.opentopomap.org'}


def open_ride(h, n=POINTS):
    path = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Map Ride', n=n)
    h.start(onboarding={'completed': True})
    Sidebar(h).import_file(path)
    m = TrackMap(h)
    m.wait_drawn()
    h.wait_until(lambda: m.zoom() is not None, 'the map to lay out its tiles')
    return m, ride(n)


def distance_km(points, i):
    """Metres along the track as the page counts them (haversine on a 6371 km sphere), in km."""
    total = 0.0
    for (la1, lo1, *_), (la2, lo2, *_) in zip(points[:i], points[1:i + 1]):
        p1, p2 = math.radians(la1), math.radians(la2)
        a = (math.sin((p2 - p1) / 2) ** 2 +
             math.cos(p1) * math.cos(p2) * math.sin(math.radians(lo2 - lo1) / 2) ** 2)
        total += 6371e3 * 2 * math.atan2(math.sqrt(a), math.sqrt(1 - a))
    return total / 1000


def hue(rgba):
    """'blue', 'green' or 'warm' for an opaque pixel of the line, None for a clear one."""
    r, g, b, a = rgba
    if a < 200:
        return None
    if b > r and b > g:
        return 'blue'
    if g > r and g > b:
        return 'green'
    return 'warm'


def test_line_is_painted_along_the_track_and_recoloured_by_the_channel(h):
    m, points = open_ride(h)
    assert m.channels() == ['Elev', 'HR'], m.channels()
    spots = [m.client_point(la, lo) for la, lo, *_ in points[::3]]
    painted = [m.line_pixel(x, y) for x, y in spots]
    assert all(p[3] == 255 for p in painted), painted
    # 25 pixels beside the line the canvas is clear.
    assert m.line_pixel(spots[5][0] + 25, spots[5][1])[3] == 0
    # Elevation: low at both ends in the palette's blue, the summit in its red.
    by_elevation = [hue(p) for p in painted]
    assert by_elevation[0] == 'blue' and by_elevation[-1] == 'blue', by_elevation
    assert by_elevation[len(by_elevation) // 2] == 'warm', by_elevation
    assert 'green' not in by_elevation, by_elevation
    h.screenshot('elevation')

    m.choose_channel('HR')
    h.wait_until(lambda: hue(m.line_pixel(*spots[0])) != 'blue', 'the line to take the heart rate colours')
    by_heart_rate = [hue(m.line_pixel(x, y)) for x, y in spots]
    assert 'blue' not in by_heart_rate and 'green' in by_heart_rate, by_heart_rate
    assert h.attr(h.by_text('HR', '[data-testid="gradient-channel-bar"] button'), 'aria-pressed') == 'true'


def test_hover_on_the_line_shows_the_point_on_the_map_and_in_the_charts(h):
    m, points = open_ride(h)
    i = 41
    x, y = m.client_point(points[i][0], points[i][1])
    m.pointer_to(x, y)
    h.wait_until(lambda: m.tooltip(), 'the hover tooltip')
    text = m.tooltip()
    assert text.splitlines()[0] == f'{distance_km(points, i):.2f} km', text
    assert f'Elev: {round(points[i][2])} m' in text, text
    h.wait('.chart-map-hover-line', visible=False)

    # Off the band along the line the hover ends, on the map and in the charts.
    m.pointer_to(x + 30, y)
    h.wait_gone('.track-hover-tooltip')
    h.wait_until(lambda: not h.exists('.chart-map-hover-line'), 'the charts to drop the hovered point')


def test_the_hover_tooltip_stays_inside_the_map_at_its_top_edge(h):
    # The last point is the northernmost, at the top of the fitted view.
    m, points = open_ride(h)
    for i in (POINTS - 1, POINTS // 2):
        x, y = m.client_point(points[i][0], points[i][1])
        m.pointer_to(x, y)
        h.wait_until(lambda: m.tooltip() and m.tooltip().startswith(f'{distance_km(points, i):.2f} km'), 'the hover tooltip')
        tip, frame = h.js('const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };'
                          'return [box(document.querySelector(".track-hover-tooltip")),'
                          ' box(document.querySelector(".leaflet-container"))];')
        assert (tip[0] >= frame[0] and tip[1] >= frame[1] and tip[2] <= frame[2] and tip[3] <= frame[3]), \
            f'point {i}: the tooltip {tip} is not inside the map {frame}'
        if i == POINTS - 1:
            h.screenshot('tooltip-at-the-top')


def test_the_hover_tooltip_stays_whole_beside_the_point_in_a_short_map(h):
    # Six lines of figures at 800x600 in German: above a point in the upper half and below it
    # there is too little room, and the apply bar shortens the map further.
    path = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Kurze Karte', n=POINTS, every_channel=True)
    h.start(settings={'language': 'de'}, onboarding={'completed': True})
    size = h.d.window_rect()
    h.d.window_rect({'width': 800, 'height': 600})
    h.wait_until(lambda: h.js('return [innerWidth, innerHeight]') == [800, 600], 'an 800x600 window')
    Sidebar(h).import_file(path, label='Importieren')
    m = TrackMap(h)
    m.wait_drawn()
    h.wait_until(lambda: m.zoom() is not None, 'the map to lay out its tiles')
    points = ride(POINTS)

    def hover_each_height(when):
        """Hovers the points at the top, in the upper half, the middle and at the bottom of the map
        as it now lies; each tooltip lies whole inside the map and off the point."""
        frame = h.js('const r = document.querySelector(".leaflet-container").getBoundingClientRect();'
                     'return [r.left, r.top, r.right, r.bottom];')
        # The credits lie over the map's foot, where the pointer reaches no point.
        bottom = h.js('return document.querySelector(".leaflet-control-attribution").getBoundingClientRect().top')
        seen = [(i, m.client_point(la, lo)) for i, (la, lo, *_) in enumerate(points)]
        seen = [(i, (x, y)) for i, (x, y) in seen if frame[0] + 5 < x < frame[2] - 5 and frame[1] + 5 < y < bottom - 5]
        assert len(seen) > 10, (when, frame, len(seen))
        heights = (0.02, 0.3, 0.5, 0.98)
        picks = {min(seen, key=lambda s: abs(s[1][1] - (frame[1] + f * (bottom - frame[1]))))[0] for f in heights}
        # From the south to the north: the last hover is the point nearest the map's top.
        for i in sorted(picks):
            x, y = m.client_point(points[i][0], points[i][1])
            m.pointer_to(x, y)
            km = f'{distance_km(points, i):.2f} km'
            h.wait_until(lambda: m.tooltip() and m.tooltip().startswith(km), f'the hover tooltip of point {i}')
            assert len(m.tooltip().splitlines()) == 6, m.tooltip()
            tip, marker = h.js('const r = document.querySelector(".track-hover-tooltip").getBoundingClientRect();'
                               'const c = document.querySelector(".leaflet-overlay-pane path[fill=\'#3b82f6\']")'
                               '.getBoundingClientRect();'
                               'return [[r.left, r.top, r.right, r.bottom], [c.left, c.top, c.right, c.bottom]];')
            assert (tip[0] >= frame[0] and tip[1] >= frame[1] and tip[2] <= frame[2] and tip[3] <= bottom), \
                f'{when}, point {i} at {y - frame[1]:.0f} px of {frame[3] - frame[1]:.0f}: the tooltip {tip} leaves the map {frame} ' \
                f'or runs under its credits from {bottom}'
            assert tip[2] <= marker[0] or tip[0] >= marker[2] or tip[3] <= marker[1] or tip[1] >= marker[3], \
                f'{when}, point {i}: the tooltip {tip} covers the point {marker}'
        return frame

    hover_each_height('the whole map')
    Toolbar(h).choose('remove-points')
    x, y = m.client_point(points[5][0], points[5][1])
    m.click_at(x + 1, y)
    h.by_text('Anwenden')
    h.wait_until(lambda: h.js('return document.querySelector(".leaflet-container").getBoundingClientRect().height') < 200,
                 'the map shortened by the apply bar')
    m.wait_drawn()
    frame = hover_each_height('under the apply bar')
    h.screenshot('tooltip-at-the-top-of-a-short-map')
    assert frame[3] - frame[1] < 200, frame
    h.d.window_rect({'width': size['width'], 'height': size['height']})


def test_click_on_the_line_picks_the_nearest_point_for_the_active_tool(h):
    m, points = open_ride(h)
    i = 17
    x, y = m.client_point(points[i][0], points[i][1])
    # With no tool a click changes nothing.
    m.click_at(x + 1, y)
    assert not h.exists('.leaflet-overlay-pane path[stroke="#ef4444"]')

    Toolbar(h).choose('remove-points')
    x, y = m.client_point(points[i][0], points[i][1])
    m.click_at(x + 1, y)
    marked = '.leaflet-overlay-pane path[stroke="#ef4444"]'
    h.wait(marked)
    # The apply bar comes in above the map and moves it: both are found again where they now lie.
    h.by_text('Apply')

    def on_the_picked_point():
        here, circle = m.client_point(points[i][0], points[i][1]), m.marker_centre(marked)
        return circle and all(abs(a - b) < 2 for a, b in zip(circle, here))
    h.wait_until(on_the_picked_point, 'the marked point on the picked one')
    h.click(h.by_text('Apply'))
    track = h.invoke('list_files')[0]['id']
    h.wait_until(lambda: len(h.invoke('get_track_data', {'trackId': track})) == POINTS - 1, 'the point to be removed')
    left = h.invoke('get_track_data', {'trackId': track})
    assert round(left[i]['lat'], 7) == round(points[i + 1][0], 7), 'another point than the picked one went'


def test_base_layers_and_reset_view(h):
    m, points = open_ride(h)
    start = m.client_point(points[0][0], points[0][1])
    fitted = m.zoom()
    assert m.tile_hosts() and set(m.tile_hosts()) <= TERRAIN_HOSTS, m.tile_hosts()
    assert 'OpenTopoMap' in m.attribution() and 'SRTM' in m.attribution()

    m.choose_base_layer('Street')
    h.wait_until(lambda: set(m.tile_hosts()) == {'tile.openstreetmap.org'}, 'the street tiles')
    h.wait_until(lambda: 'OpenTopoMap' not in m.attribution(), 'the street credits')
    assert 'OpenStreetMap contributors' in m.attribution()
    # The street map goes two levels deeper than the terrain map, which the switch offers again
    # once the view is back within its levels.
    deepest = '.leaflet-control-zoom-in.leaflet-disabled'
    while not h.exists(deepest):
        before = h.wait_until(m.zoom, 'the zoom to settle')
        m.zoom_in()
        h.wait_until(lambda: m.zoom() not in (None, before), 'the tiles of the new zoom')
    h.wait_until(lambda: m.zoom() == 19, 'the deepest street zoom')
    for level in (18, 17):
        h.click('.leaflet-control-zoom-out')
        h.wait_until(lambda: m.zoom() == level, f'zoom {level}')
    m.choose_base_layer('Terrain')
    h.wait_until(lambda: m.tile_hosts() and set(m.tile_hosts()) <= TERRAIN_HOSTS, 'the terrain tiles')
    h.wait(deepest, visible=False)

    m.reset_view()
    h.wait_until(lambda: m.zoom() == fitted, 'the fitted zoom')
    h.wait_until(lambda: all(abs(a - b) < 1.5 for a, b in zip(m.client_point(points[0][0], points[0][1]), start)),
                 'the track back in its place')
    assert m.line_pixel(*start)[3] == 255
    assert h.host.sink.hosts(), 'no tile was asked for'

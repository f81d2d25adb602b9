"""The editing tools in the real window: points picked in the charts and crop handles dragged on
the map, the card that tells what Apply will do, the highlights of the pending edit, Apply with its toast, and
Undo and Redo by button and by Ctrl+Z / Ctrl+Shift+Z, each checked against the native state."""

import os

from harness import Keys
from pages import Charts, EditBar, Sidebar, Toasts, Toolbar, TrackView
from trackfiles import ride, write_gpx

POINTS = 60
RED = '#ef4444'
YELLOW = '#eab308'


def open_ride(h, n=POINTS, name='Edit Ride'):
    path = write_gpx(os.path.join(h.home, 'ride.gpx'), name=name, n=n)
    h.start(onboarding={'completed': True})
    Sidebar(h).import_file(path)
    view = TrackView(h)
    view.wait_painted(n)
    view.settle()
    return ride(n)


def only_track(h):
    files = h.invoke('list_files')
    assert len(files) == 1, files
    return files[0]


def point_count(h):
    return only_track(h)['point_count']


def wait_count(h, n):
    """The native track holds n points and the map and charts show them."""
    TrackView(h).wait_painted(n)
    assert point_count(h) == n


def pick(h, i, n):
    """A click on the elevation chart over point i of a track of n points."""
    Charts(h).click_point('elevation', i, n)


def drag_handle(h, which, towards, fraction, steps=10):
    """Drags a crop handle the given fraction of the way towards the other handle."""
    def centre(css):
        # With whether the handle is what a press there would land on.
        return h.js('const e = document.querySelector(arguments[0]); const r = e.getBoundingClientRect();'
                    'const x = Math.round(r.x + r.width / 2), y = Math.round(r.y + r.height / 2);'
                    'const top = document.elementFromPoint(x, y);'
                    'return [x, y, !!top && e.contains(top)];', css)
    # Taken once both handles have stood still a while: a handle found while the map still moves
    # is grabbed where it no longer stands, and the drag pans the map instead.
    seen = []

    def still():
        seen.append((centre(f'.crop-handle-{which}'), centre(f'.crop-handle-{towards}')))
        return len(seen) >= 4 and len(set(map(str, seen[-4:]))) == 1 and seen[-1][0][2]
    h.wait_until(still, 'the crop handles to stand still, the dragged one uncovered')
    (x0, y0, _), (x1, y1, _) = seen[-1]
    x1, y1 = x0 + (x1 - x0) * fraction, y0 + (y1 - y0) * fraction
    # At a person's pace: the map moves a dragged marker on its next frame, and a drop that comes
    # before any frame has shown the marker's new place drops it where it was.
    move = lambda x, y: {'type': 'pointerMove', 'origin': 'viewport', 'x': int(round(x)), 'y': int(round(y)), 'duration': 20}
    h.d.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                 'actions': [move(x0, y0), {'type': 'pointerDown', 'button': 0}] +
                            [move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps) for i in range(1, steps + 1)] +
                            [{'type': 'pause', 'duration': 150}, {'type': 'pointerUp', 'button': 0}]})


def chart_has(h, attr, colour):
    return h.exists(f'[data-testid="chart-plot-elevation"] [{attr}="{colour}"]')


def map_has(h, attr, colour):
    return h.exists(f'.leaflet-overlay-pane path[{attr}="{colour}"]')


def test_trim_from_start_and_end_with_undo_and_redo_by_button_and_keys(h):
    points = open_ride(h)
    tools, bar, toasts = Toolbar(h), EditBar(h), Toasts(h)
    assert tools.undo_label() == 'Undo' and not tools.undo_enabled()

    tools.choose('trim-start')
    pick(h, 10, POINTS)
    bar.wait_shown()
    assert bar.count() == '10 pts' and bar.description() == 'Remove first 10 points', bar.summary()
    assert map_has(h, 'stroke', RED) and chart_has(h, 'fill', RED), 'the trimmed stretch is not marked'
    bar.apply()
    assert toasts.wait('Trimmed from start') == 'success'
    wait_count(h, POINTS - 10)
    assert not bar.shown() and tools.active() is None
    h.wait_until(lambda: tools.undo_label() == 'Undo: Trim start (10 points)', 'the undo label')
    assert tools.tooltip(tools.undo_button) == 'Undo: Trim start (10 points)'
    first = h.invoke('get_track_data', {'trackId': only_track(h)['id']})[0]
    assert round(first['lat'], 7) == round(points[10][0], 7), 'the picked point is not the new first'

    tools.choose('trim-end')
    pick(h, 35, 50)
    bar.wait_shown()
    assert bar.count() == '14 pts' and bar.description() == 'Remove last 14 points', bar.summary()
    bar.apply()
    toasts.wait('Trimmed from end')
    wait_count(h, 36)
    h.wait_until(lambda: tools.undo_label() == 'Undo: Trim end (14 points)', 'the undo tooltip')

    h.keys((Keys.CONTROL, 'z'))
    wait_count(h, 50)
    h.wait_until(lambda: tools.redo_label() == 'Redo: Trim end (14 points)', 'the redo tooltip')
    assert tools.undo_label() == 'Undo: Trim start (10 points)'
    tools.undo()
    wait_count(h, POINTS)
    assert not tools.undo_enabled() and tools.redo_label() == 'Redo: Trim start (10 points)'
    h.keys((Keys.CONTROL, Keys.SHIFT, 'z'))
    wait_count(h, 50)
    tools.redo()
    wait_count(h, 36)
    assert not tools.redo_enabled() and tools.undo_label() == 'Undo: Trim end (14 points)'
    h.screenshot('trimmed')


def test_crop_by_clicks_and_by_dragged_handles_then_undo_and_redo(h):
    points = open_ride(h)
    tools, bar, toasts = Toolbar(h), EditBar(h), Toasts(h)
    tools.choose('crop')
    pick(h, 40, POINTS)
    pick(h, 20, POINTS)   # the ends may come in either order
    bar.wait_shown()
    assert bar.count() == '21 pts' and bar.description() == 'Remove 21 points from middle', bar.summary()
    assert h.visible('.crop-handle-start') and h.visible('.crop-handle-end'), 'no crop handles on the map'
    assert chart_has(h, 'fill', RED), 'the cropped stretch is not marked in the charts'

    # Each handle dragged halfway towards the other: the card follows each drop. The card took
    # room from the map, which keeps its centre once it has seen its new size: the handles are
    # found where they stand after that.
    TrackView(h).settle()
    drag_handle(h, 'end', 'start', 0.5)
    h.wait_until(lambda: 5 <= bar.points() <= 16, 'the card to follow the end handle')
    after_end = bar.points()
    drag_handle(h, 'start', 'end', 0.5)
    h.wait_until(lambda: 2 <= bar.points() < after_end, 'the card to follow the start handle')
    removed = bar.points()
    bar.apply()
    toasts.wait('Cropped section removed')
    wait_count(h, POINTS - removed)
    h.wait_until(lambda: tools.undo_label() == f'Undo: Crop ({removed} points)', 'the undo tooltip')
    kept = {round(p['lat'], 7) for p in h.invoke('get_track_data', {'trackId': only_track(h)['id']})}
    gone = [i for i, p in enumerate(points) if round(p[0], 7) not in kept]
    assert gone == list(range(gone[0], gone[0] + removed)) and 20 < gone[0] and gone[-1] < 40, gone

    h.keys((Keys.CONTROL, 'z'))
    wait_count(h, POINTS)
    assert tools.redo_label() == f'Redo: Crop ({removed} points)'
    h.keys((Keys.CONTROL, Keys.SHIFT, 'Z'))
    wait_count(h, POINTS - removed)


def test_split_and_its_undo_which_restores_one_track(h):
    points = open_ride(h, name='Split Ride')
    original = only_track(h)
    tools, bar, toasts = Toolbar(h), EditBar(h), Toasts(h)
    tools.choose('split')
    pick(h, 24, POINTS)
    bar.wait_shown()
    assert bar.count() == '60 pts' and bar.description() == 'Part 1: 25 pts | Part 2: 35 pts', bar.summary()
    assert map_has(h, 'stroke', YELLOW) and chart_has(h, 'stroke', YELLOW), 'the split point is not marked'
    bar.apply()
    toasts.wait('Track split into 2 parts')
    h.wait_until(lambda: len(h.invoke('list_files')) == 2, 'two tracks')
    parts = sorted(h.invoke('list_files'), key=lambda f: f['name'])
    assert [(p['name'], p['point_count']) for p in parts] == [('Split Ride (Part 1)', 25), ('Split Ride (Part 2)', 35)]
    Sidebar(h).wait_tracks(['Split Ride (Part 1)', 'Split Ride (Part 2)'])
    h.wait_until(lambda: tools.undo_label() == 'Undo: Split', 'the split undo on part 1')

    Sidebar(h).select(1)
    TrackView(h).wait_painted(35)
    h.wait_until(lambda: tools.undo_label() == 'Undo: Split', 'the split undo on part 2')
    h.keys((Keys.CONTROL, 'z'))
    h.wait_until(lambda: len(h.invoke('list_files')) == 1, 'one track again')
    back = only_track(h)
    assert (back['id'], back['name'], back['point_count']) == (original['id'], 'Split Ride', POINTS), back
    Sidebar(h).wait_tracks(['Split Ride'])
    TrackView(h).wait_painted(POINTS)
    assert not tools.undo_enabled()


def test_split_at_the_last_point_fails_and_keeps_the_tool(h):
    points = open_ride(h)
    tools, bar, toasts = Toolbar(h), EditBar(h), Toasts(h)
    tools.choose('split')
    pick(h, POINTS - 1, POINTS)
    bar.wait_shown()
    assert bar.description() == f'Part 1: {POINTS} pts | Part 2: 0 pts'
    bar.apply()
    assert toasts.wait('Split failed') == 'error'
    assert bar.shown() and tools.active() == 'split'
    assert point_count(h) == POINTS


def test_remove_points_once_even_when_apply_is_hit_twice(h):
    points = open_ride(h)
    tools, bar, toasts = Toolbar(h), EditBar(h), Toasts(h)
    tools.choose('remove-points')
    for i in (30, 12, 47):
        pick(h, i, POINTS)
    bar.wait_shown()
    assert bar.count() == '3 pts' and bar.description() == '3 points selected for removal', bar.summary()
    h.wait_until(lambda: len(h.find_all(f'.leaflet-overlay-pane path[stroke="{RED}"]')) == 3, 'three red marks')
    # Two clicks before the first answer: the second must not remove three other points.
    bar.apply_twice_at_once()
    toasts.wait('Removed 3 points')
    wait_count(h, POINTS - 3)
    h.wait_until(lambda: tools.undo_label() == 'Undo: Remove 3 points', 'the undo tooltip')
    left = [round(p['lat'], 7) for p in h.invoke('get_track_data', {'trackId': only_track(h)['id']})]
    gone = [i for i, p in enumerate(points) if round(p[0], 7) not in left]
    assert gone == [12, 30, 47], gone
    assert point_count(h) == POINTS - 3, 'the second click removed more points'

    tools.undo()
    wait_count(h, POINTS)
    tools.redo()
    wait_count(h, POINTS - 3)


def test_a_tool_clicked_again_goes_with_its_preview_and_the_help_badge_shows_on_hover(h):
    points = open_ride(h)
    tools, bar = Toolbar(h), EditBar(h)
    tools.choose('trim-end')
    pick(h, 50, POINTS)
    bar.wait_shown()
    tools.choose('trim-end')
    h.wait_gone(bar.root)
    assert tools.active() is None and not map_has(h, 'stroke', RED)
    opacity = "return getComputedStyle(arguments[0]).opacity;"
    badge = tools.help_badge('crop')
    assert h.js(opacity, badge) == '0'
    h.hover('[data-tour-tool="crop"] button')
    h.wait_until(lambda: h.js(opacity, badge) == '1', 'the help badge over the hovered tool')
    assert h.attr(badge, 'title') == 'Help: Crop section'
    h.click(badge)
    assert tools.active() is None, 'the badge switched the tool'


def test_picks_stay_with_their_track_when_another_is_selected(h):
    # Picks near the end of a long track, then a short track selected: under the same numbers
    # the short track has no points, and none of them may be taken for the picked ones.
    long_n, short_n = 300, 21
    long_path = write_gpx(os.path.join(h.home, 'long.gpx'), name='Long Ride', n=long_n)
    short_path = write_gpx(os.path.join(h.home, 'short.gpx'), name='Short Ride', n=short_n, lat0=47.0)
    h.start(onboarding={'completed': True})
    sidebar, tools, bar, view = Sidebar(h), Toolbar(h), EditBar(h), TrackView(h)
    sidebar.import_file(long_path, short_path)
    sidebar.wait_tracks(['Long Ride', 'Short Ride'])
    counts = lambda: sorted(f['point_count'] for f in h.invoke('list_files'))

    def on_long_then_short(tool, picks):
        sidebar.select(0)
        h.wait_until(lambda: sidebar.selected_name() == 'Long Ride', 'the long track selected')
        view.wait_painted(long_n)
        if tools.active() != tool:
            tools.choose(tool)
        for i in picks:
            pick(h, i, long_n)
        bar.wait_shown()
        sidebar.select(1)
        h.wait_until(lambda: sidebar.selected_name() == 'Short Ride', 'the short track selected')
        view.wait_painted(short_n)

    for tool, picks in (('trim-start', [250]), ('trim-end', [10]), ('crop', [200, 280]), ('remove-points', [30, 290])):
        on_long_then_short(tool, picks)
        # The tool waits for picks on this track; nothing of the long track's picks is shown.
        assert tools.active() == tool, tool
        assert not bar.shown(), f'{tool}: the card offers {bar.summary()!r} on the short track'
        assert not map_has(h, 'stroke', RED) and not chart_has(h, 'fill', RED), f'{tool}: picks drawn on the short track'
        assert counts() == [short_n, long_n], counts()

    # Picked again on the short track, the edit is the short track's own.
    tools.choose('trim-end')
    pick(h, 15, short_n)
    bar.wait_shown()
    assert bar.count() == '5 pts' and bar.description() == 'Remove last 5 points', bar.summary()
    h.screenshot('picks-on-the-short-track')
    bar.apply()
    Toasts(h).wait('Trimmed from end')
    view.wait_painted(16)
    assert counts() == [16, long_n], counts()

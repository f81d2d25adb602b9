"""Merging two tracks in the real window: the partner picked in the sidebar, the preview with the
type the native side detected, the type toggle, the preview's lines on the map and the comparison
charts, Merge and Undo merge, and the refusals that end a pair; each checked against the native
state."""

import os

from pages import (ComparisonCharts, MergeBar, MergeOverlays, Sidebar, Toasts, Toolbar, TrackMap, TrackView,
                   value_axis_meetings)
from trackfiles import START, ride, write_fit, write_gpx, write_points_gpx

BLUE, ORANGE = '#3b82f6', '#f97316'


def open_pair(h, second, first_points=40, **kw):
    """Opens a GPX ride and `second` (a writer taking a path), selects the ride and picks the merge
    tool; answers the two open tracks by name."""
    ride = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Morning Ride', n=first_points)
    other = second(os.path.join(h.home, 'partner.' + kw.pop('ext', 'gpx')))
    h.start(onboarding={'completed': True})
    sidebar = Sidebar(h)
    sidebar.import_file(ride, other)
    sidebar.wait_tracks(['Morning Ride', 'partner'])
    sidebar.select(0)
    h.wait_until(lambda: sidebar.selected_name() == 'Morning Ride', 'the ride to be selected')
    TrackView(h).wait_painted(first_points)
    Toolbar(h).choose('merge')
    MergeBar(h).wait_prompt()
    return {f['name']: f for f in h.invoke('list_files')}


def test_overlay_preview_toggle_overlays_charts_merge_and_undo(h):
    # The watch recorded the same 40 seconds with power besides heart rate and elevation.
    tracks = open_pair(h, lambda p: write_fit(p, n=40), ext='fit')
    ride, watch = tracks['Morning Ride'], tracks['partner']
    sidebar, bar, toasts, tools = Sidebar(h), MergeBar(h), Toasts(h), Toolbar(h)
    assert bar.prompt_text() == 'Click a track in the sidebar to pair it for merging'

    # The selected track is no partner.
    sidebar.select(0)
    assert bar.prompt_text() is not None and not bar.shown()

    sidebar.select(1)
    assert bar.wait_previewed() == 'Overlay'
    assert sidebar.selected_name() == 'Morning Ride', 'pairing changed the selection'
    preview = h.invoke('preview_merge', {'primaryId': ride['id'], 'secondaryId': watch['id']})
    assert bar.names() == ['Morning Ride', 'partner'], bar.names()
    assert bar.summary() == [f"{len(preview['merged_points'])} pts", 'Primary: HR, Elev', 'Secondary: HR, Pwr, Elev'], \
        bar.summary()

    overlays = MergeOverlays(h)
    overlays.wait_shown()
    h.wait_until(lambda: (overlays.hues() or {}).get('merged'), 'the merged line on the map')
    overlays.switch('Merged')
    h.wait_until(lambda: overlays.hues()['merged'] == 0, 'the merged line to go')
    assert not overlays.line_on('Merged') and overlays.line_on('Primary')
    assert overlays.hues()['primary'] > 0 or overlays.hues()['secondary'] > 0
    overlays.switch('Secondary')
    h.wait_until(lambda: overlays.hues()['secondary'] == 0 and overlays.hues()['primary'] > 0,
                 'the primary line alone')
    overlays.switch('Merged')
    h.wait_until(lambda: overlays.hues()['merged'] > 0, 'the merged line back')

    charts = ComparisonCharts(h)
    charts.wait_shown()
    assert not h.exists('[data-chart-channel]'), 'the track charts stayed beside the comparison'
    h.wait_until(lambda: charts.keys() == ['elevation', 'heart_rate', 'power'], 'a chart for each channel')
    assert charts.headings() == ['Elevation (m)', 'Heart Rate (bpm)', 'Power (W)'], charts.headings()
    assert charts.legend('elevation') == ['Primary', 'Secondary']
    elevation = charts.lines('elevation')
    assert [(s, d) for s, d, *_ in elevation] == [(BLUE, None), (ORANGE, '5 5')], elevation
    assert [s for s, *_ in charts.lines('power')] == [ORANGE], 'a line drawn for the ride, which has no power'
    # Both 2.2 km rides climb 2 m a point to their middle and come down again: half way across the
    # chart (its value axis takes the first 45 pixels) the tooltip reads both near the top.
    heading, first, second = charts.hover('elevation', 0.5)
    km = float(heading.removesuffix(' km'))
    assert 0.9 < km < 1.1 and first == second and first.endswith(' m'), (heading, first, second)
    assert 520 <= float(first.split()[0]) <= 540, first
    assert charts.hover('power', 0.5)[1:] == ['-', '200.0 W']
    h.screenshot('overlay-preview')

    # The toggle decides what Merge sends; the preview stays the detected one.
    bar.toggle()
    h.wait_until(lambda: bar.merge_type() == 'Sequential', 'the toggled type')
    assert bar.summary()[0] == f"{len(preview['merged_points'])} pts"
    toasts.record()
    bar.merge()
    assert toasts.wait('Tracks merged successfully') == 'success'
    sidebar.wait_tracks([h.invoke('list_files')[0]['name']])
    files = h.invoke('list_files')
    assert len(files) == 1 and files[0]['id'] not in (ride['id'], watch['id']), files
    # End to end: both rides' points, and bridge points between them when there are any.
    assert files[0]['point_count'] >= ride['point_count'] + watch['point_count'], files
    TrackView(h).wait_painted(files[0]['point_count'])
    assert tools.active() is None and not bar.shown() and not charts.shown() and not overlays.shown()
    assert h.exists('[data-chart-channel="elevation"]'), 'the track charts did not come back'
    h.wait_until(lambda: tools.undo_label() == 'Undo: Merge', 'Undo: Merge')

    tools.undo()
    sidebar.wait_tracks(['Morning Ride', 'partner'])
    restored = {f['id']: f['point_count'] for f in h.invoke('list_files')}
    assert restored == {ride['id']: ride['point_count'], watch['id']: watch['point_count']}, restored
    h.wait_until(lambda: sidebar.selected_name() == 'Morning Ride', 'the primary selected again')
    TrackView(h).wait_painted(ride['point_count'])
    h.wait_until(lambda: tools.undo_label() == 'Undo', 'the restored ride has no edits to undo')


def test_sequential_preview_self_pairing_and_cancel(h):
    # An hour later, further north: two rides one after the other.
    tracks = open_pair(h, lambda p: write_gpx(p, name=None, n=20, lat0=46.53, t0=START + 3600))
    sidebar, bar = Sidebar(h), MergeBar(h)
    sidebar.select(1)
    assert bar.wait_previewed() == 'Sequential'
    charts = ComparisonCharts(h)
    h.wait_until(lambda: charts.keys() == ['elevation', 'heart_rate'], 'a chart for each channel')
    # Each line over its own distance from 0 km: the 40-point ride reaches further right.
    (_, _, ride_left, ride_right), (_, _, partner_left, partner_right) = charts.lines('elevation')
    assert abs(ride_left - partner_left) < 2 and partner_right < ride_right - 20, charts.lines('elevation')

    # With a partner paired, a click selects; selecting the partner undoes the pair without a merge.
    sidebar.select(1)
    h.wait_until(lambda: sidebar.selected_name() == 'partner', 'the partner selected')
    bar.wait_prompt()
    assert not bar.shown() and not charts.shown()
    # The pair can be made again the other way round.
    sidebar.select(0)
    assert bar.wait_previewed() == 'Sequential'
    assert bar.names() == ['partner', 'Morning Ride'], bar.names()

    bar.cancel()
    h.wait_until(lambda: Toolbar(h).active() is None, 'the tool to end')
    assert not bar.shown() and not h.exists(bar.prompt)
    assert sorted(f['id'] for f in h.invoke('list_files')) == sorted(f['id'] for f in tracks.values())


def test_the_comparison_charts_keep_the_value_axis_unit_off_its_labels(h):
    # Two rides an hour apart: up a pass to over a thousand metres, and along a dyke below sea
    # level in tenths of a metre as a bike computer writes them.
    cases = {
        'pass': ([900 + i * 7.5 for i in range(40)], [1200 + i * 2.5 for i in range(40)]),
        'dyke': ([round(-17.5 - 1.6 * (i % 9) / 8, 1) for i in range(40)], [round(-17.9 - 0.03 * i, 1) for i in range(40)]),
    }
    for case, elevations in cases.items():
        paths = []
        for k, (name, values) in enumerate(zip(('first', 'second'), elevations)):
            points = [(46.5 + k * 0.02 + i * 0.0003, 7.5, el, START + k * 3600 + i) for i, el in enumerate(values)]
            paths.append(write_points_gpx(os.path.join(h.home, f'{case}-{name}.gpx'), points, name=f'{case} {name}'))
        h.start(onboarding={'completed': True})
        sidebar, bar, charts = Sidebar(h), MergeBar(h), ComparisonCharts(h)
        sidebar.import_file(*paths)
        sidebar.wait_tracks([f'{case} first', f'{case} second'])
        sidebar.select(0)
        h.wait_until(lambda: sidebar.selected_name() == f'{case} first', 'the first ride selected')
        TrackView(h).wait_painted(40)
        Toolbar(h).choose('merge')
        bar.wait_prompt()
        sidebar.select(1)
        assert bar.wait_previewed() == 'Sequential'
        h.wait_until(lambda: charts.keys() == ['elevation'], 'the elevation chart')
        card = '[data-comparison-channel="elevation"]'
        h.wait(card + ' .recharts-yAxis-tick-labels .recharts-cartesian-axis-tick-value')
        labels, meetings = value_axis_meetings(h, card)
        assert len(labels) >= 3, (case, labels)
        assert not meetings, f'{case}: the unit meets the labels {meetings}'
        h.screenshot(case)
        h.end_app()


def test_partner_without_timestamps_unpairs_with_the_native_message(h):
    tracks = open_pair(h, lambda p: write_gpx(p, name=None, n=20, timed=False))
    sidebar, bar, toasts = Sidebar(h), MergeBar(h), Toasts(h)
    toasts.record()
    sidebar.select(1)
    assert toasts.wait('Track B has no timestamps -- cannot analyze overlap') == 'error'
    bar.wait_prompt()
    assert not bar.shown() and Toolbar(h).active() == 'merge'
    assert sidebar.selected_name() == 'Morning Ride'
    assert {f['id']: f['point_count'] for f in h.invoke('list_files')} == \
        {f['id']: f['point_count'] for f in tracks.values()}


def test_a_pair_ends_when_another_track_is_selected_and_merge_takes_only_the_shown_pair(h):
    # The ride, the watch that recorded it, and an evening ride an hour later further north.
    ride = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Morning Ride', n=40)
    watch = write_fit(os.path.join(h.home, 'watch.fit'), n=40)
    evening = write_gpx(os.path.join(h.home, 'evening.gpx'), name='Evening Ride', n=20, lat0=46.53, t0=START + 3600)
    h.start(onboarding={'completed': True})
    sidebar, bar, tools, toasts = Sidebar(h), MergeBar(h), Toolbar(h), Toasts(h)
    overlays, charts = MergeOverlays(h), ComparisonCharts(h)
    sidebar.import_file(ride, watch, evening)
    sidebar.wait_tracks(['Morning Ride', 'watch', 'Evening Ride'])
    before = {f['name']: f for f in h.invoke('list_files')}
    sidebar.select(0)
    h.wait_until(lambda: sidebar.selected_name() == 'Morning Ride', 'the ride to be selected')
    TrackView(h).wait_painted(40)
    tools.choose('merge')
    sidebar.select(1)
    assert bar.wait_previewed() == 'Overlay'
    overlays.wait_shown()
    charts.wait_shown()

    # Another track selected: the pair and its preview end, the tool waits for a partner of it.
    sidebar.select(2)
    h.wait_until(lambda: sidebar.selected_name() == 'Evening Ride', 'the evening ride to be selected')
    assert bar.wait_prompt() == 'Click a track in the sidebar to pair it for merging'
    TrackView(h).wait_painted(20)
    assert tools.active() == 'merge'
    assert not bar.shown() and not overlays.shown() and not charts.shown()
    assert not h.exists(MergeOverlays.canvas), 'the lines of the ended preview stayed on the map'
    h.wait('[data-chart-channel="elevation"]')
    h.screenshot('pair-ended')

    # Pairing the watch with the evening ride previews that pair, and Merge merges exactly it.
    sidebar.select(1)
    assert bar.wait_previewed() == 'Sequential'
    assert bar.names() == ['Evening Ride', 'watch'], bar.names()
    shown = h.invoke('preview_merge', {'primaryId': before['Evening Ride']['id'], 'secondaryId': before['watch']['id']})
    assert bar.summary()[0] == f"{len(shown['merged_points'])} pts", bar.summary()
    toasts.record()
    bar.merge()
    assert toasts.wait('Tracks merged successfully') == 'success'
    files = h.invoke('list_files')
    merged = [f for f in files if f['id'] not in {t['id'] for t in before.values()}]
    assert len(files) == 2 and len(merged) == 1, files
    morning = [f for f in files if f['id'] == before['Morning Ride']['id']]
    assert morning and morning[0]['point_count'] == before['Morning Ride']['point_count'], files
    assert merged[0]['point_count'] >= before['Evening Ride']['point_count'] + before['watch']['point_count'], merged
    sidebar.wait_tracks(['Morning Ride', merged[0]['name']])


def test_cancel_fits_the_map_to_the_track_again_after_a_far_partner(h):
    # The partner lies 30 degrees further south: the preview fits both, far zoomed out.
    open_pair(h, lambda p: write_gpx(p, name=None, n=20, lat0=16.5, t0=START + 3600))
    sidebar, bar, m = Sidebar(h), MergeBar(h), TrackMap(h)
    m.wait_drawn()
    h.wait_until(lambda: m.zoom() is not None, 'the map to lay out its tiles')
    TrackView(h).settle()
    fitted = m.zoom()
    sidebar.select(1)
    bar.wait_previewed()
    h.wait_until(lambda: (m.zoom() or fitted) < fitted - 5, 'the map to fit both tracks')

    bar.cancel()
    h.wait_until(lambda: Toolbar(h).active() is None, 'the tool to end')
    h.wait_until(lambda: m.zoom() == fitted, 'the map to fit the track again')
    TrackView(h).settle()
    # The track fills the map again, well inside its box.
    box = h.js('const r = document.querySelector(arguments[0]).getBoundingClientRect();'
               'return [r.left, r.top, r.right, r.bottom];', '.leaflet-container')
    ends = [m.client_point(la, lo) for la, lo, *_ in (ride(40)[0], ride(40)[-1])]
    for x, y in ends:
        assert box[0] + 10 <= x <= box[2] - 10 and box[1] + 10 <= y <= box[3] - 10, (ends, box)
    assert abs(ends[0][1] - ends[1][1]) > (box[3] - box[1]) / 3, ('the track is a speck', ends, box)
    h.screenshot('cancel-refit')

"""The track header in the real window: name, type, start time and description edited in the
information popover and the timestamps shifted there, each one step of the track's history that
Undo takes back; and editors left without a change, which must leave the track as it was. Each
step is checked against what the header, the sidebar and the stats bar show and against the
native track: its summary, its history, its points and the file it saves to."""

import os
import time
import xml.etree.ElementTree as ET

from harness import Keys
from pages import Sidebar, Toasts, Toolbar, TrackHeader, TrackView
from trackfiles import gpx_schema_errors, write_gpx

POINTS = 20
FIRST = 1717228842      # the first point, 2024-06-01T08:00:42Z: 10:00 in Berlin, seconds unseen
FILE_TIME = 1717228170  # the file's own time, 2024-06-01T07:49:30Z: 09:49 in Berlin, the start the header shows
DESC = 'Lakeside loop'
# A zone ahead of UTC, so that the minute the editor shows and the instant sent differ; the
# C locale keeps the window's language, and so the date editor's layout, at en-US.
ZONE = {'TZ': 'Europe/Berlin', 'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8'}
GPX = {'g': 'http://www.topografix.com/GPX/1/1'}
NO_HISTORY = {'can_undo': False, 'can_redo': False, 'undo_description': None, 'redo_description': None}


def iso(t):
    return time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime(t))


def open_ride(h, **gpx):
    path = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Lake Ride', n=POINTS,
                     **{'t0': FIRST, 'desc': DESC, 'time_of_file': FILE_TIME, **gpx})
    h.start(onboarding={'completed': True}, env=ZONE)
    Sidebar(h).import_file(path)
    TrackView(h).wait_painted(POINTS)
    zone = h.js('return Intl.DateTimeFormat().resolvedOptions().timeZone')
    assert zone == ZONE['TZ'], f'the window runs in {zone!r}: is the time zone database installed?'
    return TrackHeader(h), Toolbar(h), Toasts(h)


def track(h):
    files = h.invoke('list_files')
    assert len(files) == 1, files
    return files[0]


def history(h):
    return h.invoke('get_undo_redo_state', {'trackId': track(h)['id']})


def saved(h):
    """The track as the native side saves it: what the summary does not carry (the description,
    the file's own time) and the time of every point."""
    path = os.path.join(h.home, f'saved-{time.monotonic_ns()}.gpx')
    h.invoke('export_file', {'trackId': track(h)['id'], 'outputPath': path})
    assert gpx_schema_errors(path) == ''
    root = ET.parse(path).getroot()

    def text(where):
        found = root.find(where, GPX)
        return None if found is None else found.text
    return {'name': text('g:trk/g:name'), 'type': text('g:trk/g:type'), 'desc': text('g:trk/g:desc'),
            'time': text('g:metadata/g:time'), 'points': [e.text for e in root.findall('.//g:trkpt/g:time', GPX)]}


def wait_native(h, read, value, what):
    h.wait_until(lambda: read() == value, what)


def repainted(h):
    """Every edit makes the page fetch the points again, and the toolbar goes with the track view
    while they load: the next click on it waits for the view to be painted again."""
    TrackView(h).wait_painted(POINTS)


def test_rename_and_type_each_one_undoable_step(h):
    header, tools, _ = open_ride(h, activity='Ride')
    sidebar = Sidebar(h)
    assert (header.title(), header.stat('activity')) == ('Lake Ride', 'Ride')
    header.open()
    assert [header.row(r) for r in header.rows] == ['Lake Ride', 'Ride', 'Jun 1, 2024, 09:49 AM', 'Add description']

    header.rename('  Evening Loop')
    header.wait_row('name', 'Evening Loop')
    assert track(h)['name'] == '  Evening Loop', 'the name was not sent as typed'
    h.wait_until(lambda: header.title() == 'Evening Loop', 'the title')
    sidebar.wait_tracks(['Evening Loop'])
    h.wait_until(lambda: tools.undo_label() == 'Undo: Edit name', 'the undo label')

    header.open_type_list()
    assert [label for label, picked in header.type_choices() if picked] == ['Ride']
    assert [label for label, _ in header.type_choices()] == [
        'Ride', 'Run', 'Hike', 'Walk', 'Virtual Ride', 'E-Bike Ride', 'Swim', 'Ski', 'Other']
    header.choose_type('Hike')
    header.wait_row('type', 'Hike')
    h.wait_until(lambda: header.stat('activity') == 'Hike', 'the stats bar to show the new type')
    assert track(h)['activity_type'] == 'Hike'
    h.wait_until(lambda: tools.undo_label() == 'Undo: Edit activity type', 'the undo label')

    # An emptied name removes it.
    header.rename('')
    header.wait_row('name', 'Untitled Activity')
    assert track(h)['name'] is None and saved(h)['name'] is None
    h.wait_until(lambda: header.title() == 'Untitled Activity', 'the title')

    header.close()
    repainted(h)
    tools.undo()
    wait_native(h, lambda: track(h)['name'], '  Evening Loop', 'the name back')
    h.wait_until(lambda: header.title() == 'Evening Loop', 'the title back')
    repainted(h)
    tools.undo()
    wait_native(h, lambda: track(h)['activity_type'], 'Ride', 'the type back')
    h.wait_until(lambda: header.stat('activity') == 'Ride', 'the stats bar to show the old type')
    repainted(h)
    h.keys((Keys.CONTROL, 'z'))
    wait_native(h, lambda: track(h)['name'], 'Lake Ride', 'the first name back')
    sidebar.wait_tracks(['Lake Ride'])
    h.wait_until(lambda: not tools.undo_enabled(), 'nothing left to undo')
    assert tools.redo_label() == 'Redo: Edit name'
    header.open()
    assert [header.row(r) for r in ('name', 'type')] == ['Lake Ride', 'Ride']


def test_start_time_refuses_an_incomplete_entry_and_sends_a_changed_one(h):
    header, tools, toasts = open_ride(h)
    toasts.record()
    header.start_editing('date')
    assert header.date_editor_value() == '2024-06-01T09:49'
    header.erase_date_part()
    h.wait_until(lambda: header.date_editor_value() == '', 'the entry to be incomplete')
    header.commit()
    assert toasts.wait('Enter a valid date and time.') == 'error'
    assert header.editing('date'), 'the editor closed on an invalid entry'
    header.leave_editor()
    toasts.wait_seen(2)
    assert header.row('date') is None, 'the editor closed when left with an invalid entry'
    header.refocus('date')
    header.cancel()
    header.wait_row('date', 'Jun 1, 2024, 09:49 AM')
    assert history(h) == NO_HISTORY and saved(h)['time'] == iso(FILE_TIME)

    # Committed by Enter: one day, one month and five minutes on, local time, sent as UTC. The
    # row shows the start the track now states; its points keep their times.
    header.start_editing('date')
    header.step_date(day=1, month=1, minute=5)
    h.wait_until(lambda: header.date_editor_value() == '2024-07-02T09:54', 'the stepped entry')
    header.commit()
    header.wait_closed('date')
    wait_native(h, lambda: saved(h)['time'], '2024-07-02T07:54:00Z', 'the new start time')
    h.wait_until(lambda: tools.undo_label() == 'Undo: Edit start time', 'the undo label')
    header.wait_row('date', 'Jul 2, 2024, 09:54 AM')
    sidebar = Sidebar(h)
    assert sidebar.texts(sidebar.row(0, '[data-testid="sidebar-file-details"]')) == ['Jul 2, 2024 - 1.1 km']
    assert (track(h)['own_start_time'], track(h)['start_time']) == \
        ('2024-07-02T07:54:00+00:00', '2024-06-01T08:00:42+00:00'), track(h)
    assert saved(h)['points'] == [iso(FIRST + i) for i in range(POINTS)]
    h.screenshot('date-edited')

    # Committed by leaving the editor, which opens at the start just set.
    header.start_editing('date')
    assert header.date_editor_value() == '2024-07-02T09:54'
    header.step_date(hour=-1)
    h.wait_until(lambda: header.date_editor_value() == '2024-07-02T08:54', 'the stepped entry')
    header.leave_editor()
    header.wait_closed('date')
    wait_native(h, lambda: saved(h)['time'], '2024-07-02T06:54:00Z', 'the second start time')
    header.wait_row('date', 'Jul 2, 2024, 08:54 AM')

    header.close()
    repainted(h)
    tools.undo()
    wait_native(h, lambda: saved(h)['time'], '2024-07-02T07:54:00Z', 'the first change back')
    header.open()
    header.wait_row('date', 'Jul 2, 2024, 09:54 AM')
    header.close()
    repainted(h)
    h.keys((Keys.CONTROL, 'z'))
    wait_native(h, lambda: saved(h)['time'], iso(FILE_TIME), 'the file time back to the second')
    h.wait_until(lambda: not tools.undo_enabled(), 'nothing left to undo')
    assert tools.redo_label() == 'Redo: Edit start time'
    assert toasts.seen() == [['error', 'Enter a valid date and time.', '']] * 2


def test_description_and_time_shift_each_one_undoable_step(h):
    header, tools, toasts = open_ride(h)
    header.describe('Windy on the ridge')
    assert header.row('description') == 'Add description', 'the popover showed a description'
    wait_native(h, lambda: saved(h)['desc'], 'Windy on the ridge', 'the description')
    h.wait_until(lambda: tools.undo_label() == 'Undo: Edit description', 'the undo label')

    header.open()
    assert not header.can_shift()
    header.type_shift('0')
    assert not header.can_shift()
    header.apply_shift(by_enter=True)
    assert history(h)['undo_description'] == 'Edit description', 'a shift of 0 was sent'
    header.type_shift('-3600')
    h.wait_until(header.can_shift, 'Apply to be enabled')
    header.apply_shift()
    assert toasts.wait('Shifted timestamps by -3600 seconds') == 'success'
    h.wait_until(lambda: header.shift_text() == '', 'the shift field to be cleared')
    header.wait_row('date', 'Jun 1, 2024, 08:49 AM')
    assert track(h)['start_time'] == '2024-06-01T07:00:42+00:00'
    file = saved(h)
    assert file['points'] == [iso(FIRST - 3600 + i) for i in range(POINTS)]
    assert (file['time'], file['desc']) == (iso(FILE_TIME - 3600), 'Windy on the ridge')
    h.wait_until(lambda: tools.undo_label() == 'Undo: Shift timestamps (-3600s)', 'the undo label')

    # By Enter, and only the whole seconds at the start of the text.
    header.type_shift('90.7')
    header.apply_shift(by_enter=True)
    assert toasts.wait('Shifted timestamps by 90 seconds') == 'success'
    wait_native(h, lambda: track(h)['start_time'], '2024-06-01T07:02:12+00:00', 'the second shift')
    h.wait_until(lambda: tools.undo_label() == 'Undo: Shift timestamps (90s)', 'the undo label')

    header.close()
    repainted(h)
    tools.undo()
    wait_native(h, lambda: track(h)['start_time'], '2024-06-01T07:00:42+00:00', 'the second shift undone')
    repainted(h)
    tools.undo()
    wait_native(h, lambda: track(h)['start_time'], '2024-06-01T08:00:42+00:00', 'the first shift undone')
    file = saved(h)
    assert file['points'] == [iso(FIRST + i) for i in range(POINTS)] and file['time'] == iso(FILE_TIME)
    points = h.invoke('get_track_data', {'trackId': track(h)['id']})
    assert points[0]['timestamp'] == '2024-06-01T08:00:42+00:00'
    repainted(h)
    h.keys((Keys.CONTROL, 'z'))
    wait_native(h, lambda: saved(h)['desc'], DESC, 'the description back')
    h.wait_until(lambda: not tools.undo_enabled(), 'nothing left to undo')
    header.open()
    header.wait_row('date', 'Jun 1, 2024, 09:49 AM')


def test_editors_left_without_a_change_leave_the_track_alone(h):
    # The description editor always opens empty and the date editor shows only the minute:
    # either, committed untouched, would remove the description or cut the seconds off.
    header, tools, toasts = open_ride(h)
    toasts.record()
    before = saved(h)
    assert (before['desc'], before['time']) == (DESC, iso(FILE_TIME))
    for row in ('description', 'date', 'name'):
        for leave in (header.leave_editor, header.commit):
            header.start_editing(row)
            leave()
            header.wait_closed(row)
    # A track without a type: its list opens at Other, and picking Other sends nothing either.
    header.open_type_list()
    assert [label for label, picked in header.type_choices() if picked] == ['Other']
    header.cancel()
    header.wait_closed('type')
    header.choose_type('Other')
    assert header.row('type') == 'Unknown' and header.stat('activity') == 'Unknown'

    after = saved(h)
    assert after == before, f'the track changed: {before} became {after}'
    assert history(h) == NO_HISTORY, history(h)
    assert track(h)['activity_type'] is None
    assert toasts.seen() == []
    header.close()
    assert not tools.undo_enabled() and tools.undo_label() == 'Undo'


def test_the_description_is_removed_by_its_button_and_a_fit_export_then_keeps_quiet(h):
    header, tools, toasts = open_ride(h)
    toasts.record()
    fit = os.path.join(h.home, 'ride.fit')
    lost = 'FIT export does not preserve the track description. Use GPX to keep it.'
    fit_warnings = lambda: h.invoke('export_file', {'trackId': track(h)['id'], 'outputPath': fit})['strava_warnings']
    assert lost in fit_warnings()

    header.remove_description()
    assert toasts.wait('Description removed') == 'success'
    wait_native(h, lambda: saved(h)['desc'], None, 'the description gone')
    assert lost not in fit_warnings()
    h.wait_until(lambda: tools.undo_label() == 'Undo: Edit description', 'the undo label')
    assert header.row('description') == 'Add description'
    h.screenshot('description-removed')

    header.close()
    repainted(h)
    tools.undo()
    wait_native(h, lambda: saved(h)['desc'], DESC, 'the description back')
    assert toasts.seen() == [['success', 'Description removed', '']]


def test_a_begun_date_on_a_track_without_a_start_time_is_refused(h):
    header, tools, toasts = open_ride(h, timed=False, time_of_file=None)
    toasts.record()
    assert track(h)['start_time'] is None
    header.open()
    assert header.row('date') == '--'
    header.start_editing('date')
    header.step_date(month=1)
    header.leave_editor()
    assert toasts.wait('Enter a valid date and time.') == 'error'
    assert header.row('date') is None, 'the editor closed on a begun date'
    header.refocus('date')
    header.cancel()
    header.wait_row('date', '--')
    # Left untouched, it closes without a word.
    header.start_editing('date')
    header.leave_editor()
    header.wait_closed('date')
    assert history(h) == NO_HISTORY and track(h)['start_time'] is None
    assert toasts.seen() == [['error', 'Enter a valid date and time.', '']]


def test_the_start_date_is_shown_whole_in_every_language(h):
    # A long month and a late hour: the longest date each language writes.
    path = write_gpx(os.path.join(h.home, 'ride.gpx'), name='Lake Ride', n=POINTS, t0=1505172720)  # 2017-09-11T23:32Z
    for language, import_label in (('en', 'Import'), ('de', 'Importieren'), ('es', 'Importar'), ('fr', 'Importer')):
        h.start(settings={'language': language}, onboarding={'completed': True}, env=ZONE)
        Sidebar(h).import_file(path, label=import_label)
        TrackView(h).wait_painted(POINTS)
        header = TrackHeader(h)
        header.open()
        assert header.row('date').startswith(('Sep', '12', 'Sept')), header.row('date')
        assert not header.row_cut_off('date'), f'{language}: the date reads {header.row("date")!r}, cut off'
        h.screenshot(f'date-{language}')
        h.end_app()

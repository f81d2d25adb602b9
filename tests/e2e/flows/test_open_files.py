"""Opening track files: the open dialog, dropped files, recent files, and the main area's views."""

import os
import tempfile

from drop import drop_files
from harness import Dialogs
from pages import MainArea, Sidebar, Toasts
from trackfiles import write_fit, write_gpx

STARTED = {'completed': True}
UNREADABLE = 'The file is unavailable or access has expired. Use Import to select it again.'
SKIPPED = 'Imported GPS points; skipped 3 FIT records without valid coordinates.'


def folder():
    return tempfile.mkdtemp(prefix='rides ')


def recent_paths(h):
    return [e['path'] for e in h.store('recent-files.json').get('recent', [])]


def test_dialog_batch_goes_on_past_failures(h):
    d = folder()
    morning = write_gpx(os.path.join(d, 'morning.gpx'), name='Morning Ride')
    broken = os.path.join(d, 'broken.gpx')
    with open(broken, 'w') as f:
        f.write('<gpx><trk><trkseg><trkpt lat="1"')
    missing = os.path.join(d, 'gone.gpx')
    watch = write_fit(os.path.join(d, 'watch.FIT'), skipped=3)
    h.start(onboarding=STARTED)
    main, sidebar, toasts = MainArea(h), Sidebar(h), Toasts(h)
    main.wait_view('empty')
    h.dialogs.answer(Dialogs.open(morning, broken, missing, watch))
    toasts.record()
    h.click(main.import_button())

    sidebar.wait_tracks(['Morning Ride', 'watch'])
    shown = toasts.wait_seen(3)
    failures = [t for t in shown if t[0] == 'error']
    assert [t[1] for t in failures] == ['Failed to import file'] * 2, shown
    assert failures[1][2] == UNREADABLE, failures
    assert failures[0][2] and failures[0][2] != UNREADABLE, failures
    assert ['warning', SKIPPED, ''] in shown, shown
    # The last file that came through is the one shown.
    assert sidebar.selected_name() == 'watch', sidebar.selected_name()
    main.wait_view('track')
    assert main.title() == 'watch', main.title()

    opened = h.dialogs.calls('open')
    assert len(opened) == 1 and opened[0]['filters'] == [{'name': 'GPX and FIT files', 'extensions': ['gpx', 'fit']}], opened
    native = {s['name']: s for s in h.invoke('list_files')}
    assert set(native) == {'Morning Ride', 'watch'}, native
    km = native['Morning Ride']['distance_meters'] / 1000
    assert sidebar.texts(sidebar.row(0, '[data-testid="sidebar-file-details"]')) == [f'Jun 1, 2024 - {km:.1f} km']
    assert native['watch']['skipped_fit_records'] == 3 and native['watch']['source_path'] == watch, native
    h.wait_until(lambda: recent_paths(h) == [watch, morning], 'the two imports in the recent list')
    h.screenshot('batch')


def test_dropped_files_only_gpx_and_fit(h):
    d = folder()
    upper = write_gpx(os.path.join(d, 'Pass Crossing.GPX'), name='Pass Crossing')
    fit = write_fit(os.path.join(d, 'intervals.Fit'), lat0=47.0)
    notes = os.path.join(d, 'notes.txt')
    backup = os.path.join(d, 'track.gpx.bak')
    for path in (notes, backup):
        with open(path, 'w') as f:
            f.write('not a track')
    # A folder named like a track file, with a track file in it: neither is dropped as a file.
    rides = os.path.join(d, 'rides.gpx')
    os.makedirs(rides)
    write_gpx(os.path.join(rides, 'inside.gpx'), name='Inside')
    h.start(onboarding=STARTED)
    main, sidebar, toasts = MainArea(h), Sidebar(h), Toasts(h)
    main.wait_view('empty')

    lit = []
    drop_files(h, [notes, upper, d, rides, fit, backup],
               while_over=lambda: lit.append(h.attr('[data-testid="empty-state"]', 'data-dragging')))
    assert lit == ['true'], lit
    sidebar.wait_tracks(['Pass Crossing', 'intervals'])
    assert sorted(s['source_path'] for s in h.invoke('list_files')) == sorted([upper, fit])
    assert toasts.all() == [], toasts.all()
    main.wait_view('track')

    # Nothing that could be a track: nothing happens at all.
    h.js_async("const done = arguments[0]; window.__drops = [];"
               "window.__KESTRIMONDAL__.listen('drag-drop', (e) => {"
               "  window.__drops.push(e.payload.type);"
               "  if (e.payload.type === 'drop') window.__dropped = e.payload.paths;"
               "}).then(() => done())")
    drop_files(h, [notes, backup, d, rides])
    # The page has had the drop: an import it started would reach the native side before this.
    h.wait_until(lambda: 'drop' in h.js('return window.__drops'), 'the drop to reach the page')
    assert h.js('return window.__dropped') == [notes, backup], 'folders reached the page'
    assert sidebar.track_names() == ['Pass Crossing', 'intervals']
    assert len(h.invoke('list_files')) == 2
    assert toasts.all() == [], toasts.all()
    assert recent_paths(h) == [fit, upper]


def test_a_dropped_file_whose_name_is_not_utf8_is_named_in_an_error_and_the_rest_import(h):
    d = folder()
    ok = write_gpx(os.path.join(d, 'ok.gpx'), name='Plain Name')
    # A Latin-1 name, as an older system wrote it: no UTF-8 text holds its bytes.
    latin1 = write_gpx(os.fsdecode(os.path.join(os.fsencode(d), b'caf\xe9.gpx')), name='Latin Name')
    h.start(onboarding=STARTED)
    main, sidebar, toasts = MainArea(h), Sidebar(h), Toasts(h)
    main.wait_view('empty')
    toasts.record()
    drop_files(h, [latin1, ok])
    sidebar.wait_tracks(['Plain Name'])
    shown = toasts.wait_seen(1)
    assert shown == [['error', 'Failed to import file', 'caf\ufffd.gpx cannot be imported: its file name is not valid '
                                                         'UTF-8. Rename the file and drop it again.']], shown
    assert [s['source_path'] for s in h.invoke('list_files')] == [ok]
    h.screenshot('refused-name')


def test_recent_files_deduplicated_capped_and_reopened(h):
    d = folder()
    older = [{'path': os.path.join(d, f'old-{i}.gpx'), 'name': f'Old {i}', 'lastOpened': '2024-01-01T00:00:00.000Z'}
             for i in range(9)]
    ride = write_gpx(os.path.join(d, 'ride.gpx'), name='Lake Loop')
    other = write_gpx(os.path.join(d, 'other.gpx'), name='Hill Repeats', lat0=45.0)
    # A malformed entry is dropped on reading and gone from the file after the next write.
    h.start(onboarding=STARTED, recent={'recent': [{'path': '/x.gpx', 'name': 'No date'}] + older})
    main, sidebar = MainArea(h), Sidebar(h)
    h.wait_until(lambda: sidebar.recent_names() == [e['name'] for e in older], 'the stored recent list')

    sidebar.import_file(ride)
    sidebar.wait_tracks(['Lake Loop'])
    sidebar.import_file(other)
    sidebar.wait_tracks(['Lake Loop', 'Hill Repeats'])
    # The same path again: a second track, one recent entry moved to the top.
    sidebar.import_file(ride)
    sidebar.wait_tracks(['Lake Loop', 'Hill Repeats', 'Lake Loop'])
    ids = [s['id'] for s in h.invoke('list_files')]
    assert len(set(ids)) == 3, ids
    expected = [ride, other] + [e['path'] for e in older[:8]]
    h.wait_until(lambda: recent_paths(h) == expected, 'the deduplicated list of ten')
    entries = h.store('recent-files.json')['recent']
    assert entries[0]['name'] == 'Lake Loop' and entries[0]['lastOpened'].endswith('Z'), entries[0]
    shown = ['Lake Loop', 'Hill Repeats'] + [e['name'] for e in older[:8]]
    # The file is saved a moment before the list is shown.
    h.wait_until(lambda: sidebar.recent_names() == shown, 'the shown recent list')

    # After a restart the list is read back, and an entry opens only through the dialog again.
    h.restart_app()
    sidebar.wait_shown()
    h.wait_until(lambda: sidebar.recent_names()[:2] == ['Lake Loop', 'Hill Repeats'], 'the recent list after a restart')
    assert sidebar.track_names() == [], sidebar.track_names()
    before = len(h.dialogs.calls('open'))
    sidebar.reopen('Hill Repeats')
    h.wait_until(lambda: len(h.dialogs.calls('open')) == before + 1, 'the dialog to open')
    call = h.dialogs.calls('open')[-1]
    assert call['defaultPath'] == other and call['title'] == 'Select the file again to open it', call
    assert call['multiple'] is False, call
    assert sidebar.track_names() == [], sidebar.track_names()
    assert recent_paths(h) == expected, recent_paths(h)

    sidebar.reopen('Hill Repeats', other)
    sidebar.wait_tracks(['Hill Repeats'])
    main.wait_view('track')
    h.wait_until(lambda: recent_paths(h)[:2] == [other, ride], 'the reopened file on top')
    assert len(recent_paths(h)) == 10


def test_select_close_and_the_three_views(h):
    d = folder()
    first = write_gpx(os.path.join(d, 'first.gpx'), name='First <b>Ride</b>')
    second = write_gpx(os.path.join(d, 'second.gpx'), name='Second Ride', lat0=45.2)
    h.start(onboarding=STARTED)
    main, sidebar = MainArea(h), Sidebar(h)
    main.wait_view('empty')
    h.wait_text('Drop GPX or FIT files here', main.root)
    h.screenshot('empty')

    sidebar.import_file(first, second)
    sidebar.wait_tracks(['First <b>Ride</b>', 'Second Ride'])
    main.wait_view('track')
    assert main.title() == 'Second Ride', main.title()
    h.wait('[data-testid="track-map"]')

    sidebar.select(0)
    h.wait_until(lambda: main.title() == 'First <b>Ride</b>', 'the first track shown')
    main.wait_view('track')
    assert sidebar.selected_name() == 'First <b>Ride</b>', sidebar.selected_name()
    h.screenshot('track')

    # Closing a track that is not selected keeps the selection.
    sidebar.close(1)
    sidebar.wait_tracks(['First <b>Ride</b>'])
    assert main.title() == 'First <b>Ride</b>', main.title()
    sidebar.import_file(second)
    sidebar.wait_tracks(['First <b>Ride</b>', 'Second Ride'])
    sidebar.close(1)
    sidebar.wait_tracks(['First <b>Ride</b>'])
    main.wait_view('prompt')
    h.wait_text('Select a file from the sidebar', main.root)
    sidebar.close(0)
    main.wait_view('empty')
    h.wait_text('No files imported', sidebar.root)
    assert h.invoke('list_files') == []
    assert len(recent_paths(h)) == 2

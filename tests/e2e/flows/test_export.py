"""Export in the real window through the scripted save dialog: the proposed name and folder, the
success toast and its reveal, the warnings of a FIT export that loses the description, the
bounded toast of a long track's thousands of warnings, and failing exports that leave the file
already there as it was; each exported file is read back."""

import hashlib
import os
import xml.etree.ElementTree as ET

from harness import Dialogs
from pages import ExportMenu, Sidebar, Toasts, Toolbar, TrackView
from trackfiles import gpx_schema_errors, ride, write_gpx, write_points_gpx

GPX_NS = {'g': 'http://www.topografix.com/GPX/1/1'}
DESCRIPTION_LOST = 'FIT export does not preserve the track description. Use GPX to keep it.'


def folder(h, name):
    path = os.path.join(h.home, name)
    os.makedirs(path, exist_ok=True)
    return path


def open_file(h, path, points):
    Sidebar(h).import_file(path)
    TrackView(h).wait_painted(points)


def saved(h, n):
    h.wait_until(lambda: len(h.dialogs.calls('save')) == n, f'save dialog {n}')
    return h.dialogs.calls('save')[-1]


def toast(toasts, n):
    """The n-th toast shown since the flow began recording them (from 1): [kind, title, description]."""
    return toasts.wait_seen(n)[n - 1]


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def test_gpx_export_beside_the_source_then_reveal(h):
    source = write_gpx(os.path.join(folder(h, 'rides'), 'evening.gpx'), name='Evening Ride', n=30,
                       activity='cycling', desc='Along the lake', every_channel=True)
    out = os.path.join(folder(h, 'out'), 'evening-copy.gpx')
    h.start(onboarding={'completed': True})
    open_file(h, source, 30)
    menu, toasts = ExportMenu(h), Toasts(h)
    toasts.record()
    before = h.invoke('list_files')

    menu.export('GPX (.gpx)', Dialogs.cancel('save'))
    call = saved(h, 1)
    assert call['defaultPath'] == os.path.join(h.home, 'rides', 'Evening Ride_kestrimondal.gpx'), call
    assert call['filters'] == [{'name': 'GPX', 'extensions': ['gpx']}], call
    assert menu.button_text() == 'Export' and not os.path.exists(out)

    menu.export('GPX (.gpx)', Dialogs.save(out))
    # The first toast of the flow: the cancelled dialog showed none.
    assert toast(toasts, 1) == ['success', 'File exported successfully', '']
    menu.reveal_from_toast()
    h.wait_until(lambda: h.dialogs.reveals() == [out], 'the exported file revealed')

    trk = ET.parse(out).getroot().find('g:trk', GPX_NS)
    assert trk.find('g:name', GPX_NS).text == 'Evening Ride'
    lats = [round(float(p.get('lat')), 7) for p in trk.iter('{%s}trkpt' % GPX_NS['g'])]
    assert lats == [round(p[0], 7) for p in ride(30)]
    assert gpx_schema_errors(out) == ''
    assert h.invoke('list_files') == before, 'the export changed the open track'
    assert menu.button_text() == 'Export'


def test_fit_export_warns_of_the_lost_description_and_failures_keep_the_old_file(h):
    rides, out = folder(h, 'rides'), folder(h, 'out')
    described = write_points_gpx(os.path.join(rides, 'described.gpx'), ride(20), name='Lake Loop',
                                 desc='Windy but dry')
    untimed = [p if i != 3 else p[:3] + (None,) for i, p in enumerate(ride(20))]
    gap = write_points_gpx(os.path.join(rides, 'gap.gpx'), untimed, name='Gap Ride')
    fit = os.path.join(out, 'loop.fit')
    h.start(onboarding={'completed': True})
    menu, toasts = ExportMenu(h), Toasts(h)
    toasts.record()

    open_file(h, described, 20)
    menu.export('FIT (.fit)', Dialogs.save(fit))
    assert toast(toasts, 1) == ['warning', 'File exported with warnings', DESCRIPTION_LOST]
    assert not h.exists('[data-sonner-toast] button[data-button]'), 'the warnings toast offers an action'
    assert saved(h, 1)['defaultPath'] == os.path.join(rides, 'Lake Loop_kestrimondal.fit')
    with open(fit, 'rb') as f:
        assert f.read(12)[8:12] == b'.FIT'
    back = h.invoke('import_file', {'path': fit})
    assert back['point_count'] == 20, back
    h.invoke('close_file', {'trackId': back['id']})
    kept = digest(fit)

    # A point without a time cannot go into a FIT activity: the file there stays as it was.
    open_file(h, gap, 20)
    menu.export('FIT (.fit)', Dialogs.save(fit))
    assert toast(toasts, 2) == ['error', 'Export failed',
                                'FIT activity export requires a timestamp on every point. Export as GPX instead.']
    assert digest(fit) == kept
    h.wait_until(lambda: menu.button_text() == 'Export', 'the button back')

    # Nor does a name the writers do not know replace anything.
    menu.export('GPX (.gpx)', Dialogs.save(os.path.join(out, 'loop.txt')))
    assert toast(toasts, 3) == ['error', 'Export failed', 'Choose a .gpx or .fit filename']
    assert not os.path.exists(os.path.join(out, 'loop.txt')) and digest(fit) == kept

    # As GPX it goes, telling the point without a time.
    gpx = os.path.join(out, 'gap.gpx')
    menu.export('GPX (.gpx)', Dialogs.save(gpx))
    assert toast(toasts, 4) == ['warning', 'File exported with warnings',
                                'Segment 1, point 4: missing timestamp (Strava requires timestamps)']
    points = list(ET.parse(gpx).getroot().iter('{%s}trkpt' % GPX_NS['g']))
    assert len(points) == 20 and points[3].find('g:time', GPX_NS) is None
    assert gpx_schema_errors(gpx) == ''
    assert sorted(f['name'] for f in h.invoke('list_files')) == ['Gap Ride', 'Lake Loop']


def test_the_warnings_of_a_long_track_without_times_fit_a_bounded_toast_and_every_one_is_reachable(h):
    n = 2809
    source = write_gpx(os.path.join(folder(h, 'rides'), 'untimed.gpx'), name='Untimed Ride', n=n, timed=False)
    out = os.path.join(folder(h, 'out'), 'untimed.gpx')
    h.start(onboarding={'completed': True})
    open_file(h, source, n)
    menu, toasts = ExportMenu(h), Toasts(h)
    toasts.record()
    menu.export('GPX (.gpx)', Dialogs.save(out))
    assert toasts.wait('File exported with warnings') == 'warning'
    toasts.wait_settled('File exported with warnings')
    h.hover('[data-sonner-toast]')   # the pointer over the toasts holds them
    toast = h.js('const r = document.querySelector("[data-sonner-toast]").getBoundingClientRect();'
                 'return [r.top, r.bottom, innerHeight];')
    assert 0 <= toast[0] and toast[1] <= toast[2] and toast[1] - toast[0] <= toast[2] / 2, toast
    h.screenshot('warnings')
    # Export and Undo stay out from under it.
    for css in (menu.within('button'), Toolbar.undo_button):
        assert h.js('const b = document.querySelector(arguments[0]).getBoundingClientRect();'
                    'const t = document.querySelector("[data-sonner-toast]").getBoundingClientRect();'
                    'return b.bottom <= t.top || t.bottom <= b.top || b.right <= t.left || t.right <= b.left;',
                    css), f'{css} lies under the toast'

    lines = lambda: h.js('return [...document.querySelectorAll(\'[data-testid="export-warnings"] li\')]'  # noqa: E731
                         '.map((li) => li.textContent)')
    assert len(lines()) < n
    while h.exists('[data-testid="export-warnings"] button'):
        h.click('[data-testid="export-warnings"] button')
    assert lines() == [f'Segment 1, point {i}: missing timestamp (Strava requires timestamps)'
                       for i in range(1, n + 1)]
    # The last one is reached by scrolling the list, the toast keeping its size.
    h.js('const list = document.querySelector(\'[data-testid="export-warnings"]\'); list.scrollTop = list.scrollHeight;')
    assert h.js('const list = document.querySelector(\'[data-testid="export-warnings"]\');'
                'const last = list.querySelector("li:last-child").getBoundingClientRect(), r = list.getBoundingClientRect();'
                'return r.top <= last.top && last.bottom <= r.bottom + 1;')
    assert h.js('return document.querySelector("[data-sonner-toast]").getBoundingClientRect().top') == toast[0]

    points = list(ET.parse(out).getroot().iter('{%s}trkpt' % GPX_NS['g']))
    assert len(points) == n and all(p.find('g:time', GPX_NS) is None for p in points)
    assert gpx_schema_errors(out) == ''


def test_a_name_with_a_slash_proposes_a_file_in_the_source_folder_that_can_be_written(h):
    rides = folder(h, 'rides')
    source = write_gpx(os.path.join(rides, 'anna.gpx'), name='Morning ride w/ Anna', n=20)
    proposed = os.path.join(rides, 'Morning ride w_ Anna_kestrimondal.fit')
    h.start(onboarding={'completed': True})
    open_file(h, source, 20)
    menu, toasts = ExportMenu(h), Toasts(h)
    toasts.record()
    # The user takes the name the dialog proposes.
    menu.export('FIT (.fit)', Dialogs.save(proposed))
    assert saved(h, 1)['defaultPath'] == proposed, saved(h, 1)
    assert toast(toasts, 1) == ['success', 'File exported successfully', '']
    assert sorted(os.listdir(rides)) == ['Morning ride w_ Anna_kestrimondal.fit', 'anna.gpx']
    with open(proposed, 'rb') as f:
        assert f.read(12)[8:12] == b'.FIT'
    back = h.invoke('import_file', {'path': proposed})
    assert back['point_count'] == 20, back

"""The view when its web process dies: the window loads the page again, which lists and draws
the open tracks as they were, with the same one selected, says in a toast that the view was
restarted, and edits on with the native undo history that outlived the page."""

import os
import signal

from pages import MainArea, Sidebar, Toasts, Toolbar, TrackHeader, TrackView
from trackfiles import write_gpx

POINTS = 60
RESTARTED = 'The view stopped unexpectedly and was restarted. Your open tracks are kept.'


def kill_web_process(h):
    pids = h.web_processes()
    assert len(pids) == 1, f'web processes: {pids}'
    os.kill(pids[0], signal.SIGKILL)
    return pids[0]


def test_a_dead_web_process_comes_back_with_the_tracks_and_their_history(h):
    morning = write_gpx(os.path.join(h.home, 'morning.gpx'), name='Morning Ride', n=POINTS)
    evening = write_gpx(os.path.join(h.home, 'evening.gpx'), name='Evening Ride', n=POINTS)
    h.start(onboarding={'completed': True})
    sidebar, header, tools = Sidebar(h), TrackHeader(h), Toolbar(h)
    sidebar.import_file(morning, evening)
    sidebar.wait_tracks(['Morning Ride', 'Evening Ride'])
    # The first is the one shown: the page would pick the last import or the first in the
    # native order on its own.
    sidebar.select(0)
    h.wait_until(lambda: header.title() == 'Morning Ride', 'the first track shown')
    TrackView(h).wait_painted(POINTS)
    header.open()
    header.rename('Lake Loop')
    header.wait_row('name', 'Lake Loop')
    header.close()
    sidebar.wait_tracks(['Lake Loop', 'Evening Ride'])
    TrackView(h).wait_painted(POINTS)
    h.wait_until(lambda: tools.undo_label() == 'Undo: Edit name', 'the undo label')
    before = {s['id']: s['name'] for s in h.invoke('list_files')}

    dead = kill_web_process(h)
    h.wait_until(lambda: dead not in h.web_processes() and h.web_processes(), 'a new web process')
    h.reattach()
    h.wait_until(lambda: 'view-restarted' in h.js('return location.search'), 'the page loaded again')
    Toasts(h).wait(RESTARTED)
    sidebar.wait_tracks(['Lake Loop', 'Evening Ride'])
    assert sidebar.selected_name() == 'Lake Loop', sidebar.selected_name()
    MainArea(h).wait_view('track')
    TrackView(h).wait_painted(POINTS)
    assert h.exists('.leaflet-overlay-pane path'), 'no track line on the map'
    assert {s['id']: s['name'] for s in h.invoke('list_files')} == before
    h.screenshot('restarted')

    h.wait_until(lambda: tools.undo_label() == 'Undo: Edit name', 'the undo label after the restart')
    tools.undo()
    sidebar.wait_tracks(['Morning Ride', 'Evening Ride'])
    h.wait_until(lambda: header.title() == 'Morning Ride', 'the first name back')
    assert sorted(s['name'] for s in h.invoke('list_files')) == ['Evening Ride', 'Morning Ride']

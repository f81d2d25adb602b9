"""The window opens on the embedded page, the bridge answers, and nothing leaves the machine."""

import os

from harness import SOURCE_DIR, Dialogs, Keys, NativeError
from pages import AppFrame, HelpPanel


def test_page_answers_through_the_bridge(h):
    h.start(settings={'language': 'de'}, onboarding={'completed': True})
    frame = AppFrame(h)
    frame.wait_painted()
    assert h.invoke('list_files') == []
    try:
        h.invoke('get_track_data', {'trackId': 'track_404'})
        raise AssertionError('an unknown track was found')
    except NativeError as e:
        assert e.error == {'TrackNotFound': 'track_404'}, e.error
    rid = h.invoke('plugin:store|load', {'path': 'settings.json'})
    assert h.invoke('plugin:store|get', {'rid': rid, 'key': 'language'}) == ['de', True]
    help_panel = HelpPanel(h)
    h.keys(Keys.F1)
    help_panel.wait_shown()
    h.keys(Keys.F1)
    help_panel.wait_closed()
    h.keys((Keys.CONTROL, 'z'))
    h.hover(frame.root, 0.1, 0.5)
    assert h.page_errors() == [], h.page_errors()
    h.screenshot('frame')
    assert os.path.getsize(h.shots[-1]) > 1000


def test_dialogs_reveal_and_restart_follow_the_script(h):
    folder = os.path.join(SOURCE_DIR, 'resources')
    h.start(resources=folder)
    demo = h.invoke('plugin:path|resolve_directory', {'directory': 'Resource', 'path': 'resources/demo-track.gpx'})
    assert demo == os.path.join(folder, 'resources', 'demo-track.gpx'), demo
    gpx = os.path.join(SOURCE_DIR, 'resources', 'demo-track.gpx')
    h.dialogs.answer(Dialogs.open(gpx, '/tmp/b.fit'), Dialogs.save('/tmp/out.gpx'), Dialogs.cancel('open'))
    assert h.invoke('plugin:dialog|open', {'multiple': True, 'title': 'Import'}) == [gpx, '/tmp/b.fit']
    assert h.invoke('plugin:dialog|save', {'defaultPath': 'Ride.gpx'}) == '/tmp/out.gpx'
    assert h.invoke('plugin:dialog|open', {}) is None
    h.dialogs.answer(Dialogs.open(gpx))
    summary = h.invoke('import_file', {'path': h.invoke('plugin:dialog|open', {})})
    assert summary['name'] == 'Aare Valley Evening Ride', summary
    assert [c['answer'] for c in h.dialogs.calls()] == [[gpx, '/tmp/b.fit'], '/tmp/out.gpx', None, [gpx]]
    assert h.dialogs.calls('save')[0]['defaultPath'] == 'Ride.gpx'

    assert h.invoke('plugin:opener|reveal_item_in_dir', {'path': gpx}) is None
    assert h.invoke('plugin:process|restart') is None
    h.wait_until(lambda: h.dialogs.restarts() == 1, 'the restart to be recorded')
    assert h.dialogs.reveals() == [gpx]
    assert len(h.app_pids()) == 1, 'the restart started another instance'


def test_nothing_reaches_another_machine(h):
    h.start()
    before = len(h.host.sink.requests)
    outcome = h.js_async("""
        const done = arguments[0];
        const img = new Image();
        img.onload = () => done('loaded');
        img.onerror = () => done('refused');
        img.src = 'https://a.tile.opentopomap.org/3/4/2.png';
    """)
    assert outcome == 'refused', outcome
    fetched = h.js_async("const done = arguments[0]; fetch('http://tile.openstreetmap.org/1/0/0.png')"
                         ".then((r) => done(r.status), (e) => done(String(e)));")
    assert fetched == 403 or 'Error' in str(fetched), fetched
    h.wait_until(lambda: len(h.host.sink.requests) >= before + 2, 'the sink to see both requests')
    assert {'a.tile.opentopomap.org', 'tile.openstreetmap.org'} <= set(h.host.sink.hosts()), h.host.sink.hosts()


def test_os_locale_reaches_the_page(h):
    h.start(locale='de_DE.UTF-8')
    assert h.invoke('plugin:os|locale') == 'de-DE'

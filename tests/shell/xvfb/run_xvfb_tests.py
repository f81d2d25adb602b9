#!/usr/bin/env python3
"""The application under Xvfb, driven through WebKitWebDriver.

Usage: run_xvfb_tests.py BUILD_DIR

Starts its own Xvfb, WebKitWebDriver and loopback HTTP server, runs every check against the
test-only build BUILD_DIR/tests/kestrimondal_automation, and ends every process it started by
its id. A screenshot of the window is kept as BUILD_DIR/xvfb-screenshot.png. Exit code 0 when
every check passed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.abspath(os.path.join(HERE, '..', '..', '..'))
sys.path.insert(0, os.path.join(SOURCE_DIR, 'tests', 'e2e'))

from harness import INVOKE, Harness, Host, LoopbackServer, QuietHandler, stop, wait_for  # noqa: E402
from updates import UpdateServer  # noqa: E402

# The entry page has rendered into its root element.
RENDERED = "return document.getElementById('root') !== null && document.getElementById('root').childElementCount > 0"


class UserAgentServer(LoopbackServer):
    """A loopback HTTP server that records the User-Agent header of each request."""

    def __init__(self):
        agents = self.agents = []
        paths = self.paths = []

        class Handler(QuietHandler):
            def do_GET(self):  # noqa: N802 (the server's own name)
                agents.append(self.headers.get('User-Agent', ''))
                paths.append(self.path)
                body = b'ok'
                self.send_response(200)
                self.send_header('Access-Control-Allow-Origin', '*')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.serve(Handler)


class Checks:
    def __init__(self, h, ua_server, updates):
        self.h = h
        self.d = h.d
        self.build_dir = h.host.build_dir
        self.ua = ua_server
        self.updates = updates
        self.env = h.host.env
        self.failures = []
        self.passed = 0

    def check(self, name, fn):
        try:
            fn()
            self.passed += 1
            print(f'  ok    {name}')
        except Exception as e:  # noqa: BLE001 (every failure is reported, then the next check runs)
            self.failures.append(name)
            print(f'  FAIL  {name}: {e}')
            traceback.print_exc(limit=2)

    def invoke(self, cmd, args=None):
        return self.d.execute_async(INVOKE, cmd, args if args is not None else {})

    def page_loads_from_app_scheme(self):
        wait_for(lambda: self.d.url().startswith('app://localhost/'), what='app:// page')
        wait_for(lambda: self.d.execute(RENDERED), what='the page rendered')
        assert self.d.execute('return Object.isFrozen(window.__KESTRIMONDAL__)') is True
        # The web process extension's send function is the bridge's alone.
        assert self.d.execute("return Object.getOwnPropertyNames(window).filter((n) => n.startsWith('__KESTRIMONDAL'))") \
            == ['__KESTRIMONDAL__']
        assert self.d.execute('return window.__KESTRIMONDAL__.platform') == 'linux'
        status, policy, kind = self.d.execute_async(
            "const done = arguments[0]; fetch('/index.html').then((r) => done([r.status,"
            " r.headers.get('content-security-policy'), r.headers.get('content-type')]), (e) => done([String(e)]));")
        assert (status, policy) == (200, None) and kind.startswith('text/html'), (status, policy, kind)

    def client_route_falls_back_to_entry_page(self):
        self.d.go('app://localhost/tracks/42/edit')
        wait_for(lambda: self.d.execute(RENDERED), what='the entry page on a client route')
        assert self.d.execute('return location.pathname') == '/tracks/42/edit'
        assert self.d.execute('return document.title') == 'Kestrimondal'
        self.d.go('app://localhost/')
        wait_for(lambda: self.d.execute(RENDERED), what='entry page again')

    def import_through_invoke_gives_summary(self):
        fixture = os.path.join(SOURCE_DIR, 'resources', 'demo-track.gpx')
        r = self.invoke('import_file', {'path': fixture})
        assert r['ok'], r
        summary = r['value']
        assert summary['id'].startswith('track_'), summary
        assert summary['name'] == 'Aare Valley Evening Ride', summary
        listed = self.invoke('list_files')
        assert listed['ok'] and any(s['id'] == summary['id'] for s in listed['value']), listed

    def large_replies_arrive_whole(self):
        # Above the inline limit a reply travels as shared memory, and a large array in parts that
        # the page joins; a long track's points are streamed while they are being written: every
        # point, in order, and a non-ASCII name must arrive intact.
        folder = tempfile.mkdtemp(prefix='km-large-')
        try:
            fetch = """
                const [id, done] = arguments;
                window.__KESTRIMONDAL__.invoke('get_track_data', { trackId: id }).then(
                  (points) => done({ n: points.length, ordered: points.every((p, i) =>
                                       Math.abs(p.lat - (46 + i * 1e-5)) < 1e-9 && p.elevation === 500 + i % 7) }),
                  (e) => done({ error: String(e) }));
            """
            for n in (12000, 40000):
                path = os.path.join(folder, f'large-{n}.gpx')
                with open(path, 'w', encoding='utf-8') as f:
                    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="t" '
                            'xmlns="http://www.topografix.com/GPX/1/1"><trk><name>Fahrt \u00fcber den Pass \u2713</name>'
                            '<trkseg>')
                    for i in range(n):
                        f.write(f'<trkpt lat="{46 + i * 1e-5:.7f}" lon="7.1000000"><ele>{500 + i % 7}.0</ele>'
                                f'<time>2024-06-14T{8 + i // 3600:02d}:{i // 60 % 60:02d}:{i % 60:02d}Z</time></trkpt>')
                    f.write('</trkseg></trk></gpx>\n')
                summary = self.invoke('import_file', {'path': path})
                assert summary['ok'], summary
                track = summary['value']['id']
                r = self.d.execute_async(fetch, track)
                assert r == {'n': n, 'ordered': True}, (n, r)
            # A smaller reply after it comes through the same page buffer: only its own bytes.
            listed = self.invoke('list_files')
            assert listed['ok'], listed
            names = [s['name'] for s in listed['value'] if s['id'] == track]
            assert names == ['Fahrt \u00fcber den Pass \u2713'], names
            # A reloaded page has a heap of its own: the buffer kept for the old one is not used.
            self.d.request('POST', self.d.s('/refresh'), {})
            wait_for(lambda: self.d.execute(RENDERED), what='the page rendered again')
            r = self.d.execute_async(fetch, track)
            assert r == {'n': 40000, 'ordered': True}, r
            assert self.invoke('close_file', {'trackId': track}) == {'ok': True, 'value': None}
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def errors_reach_the_page_as_raw_values(self):
        r = self.invoke('get_track_data', {'trackId': 'track_999'})
        assert r == {'ok': False, 'error': {'TrackNotFound': 'track_999'}, 'isError': False}, r
        r = self.invoke('import_file', {})
        assert not r['ok'] and not r['isError'] and isinstance(r['error'], str) and 'path' in r['error'], r
        r = self.invoke('no_such_command')
        assert r == {'ok': False, 'error': 'Command no_such_command not found', 'isError': False}, r

    def ungranted_plugin_calls_are_refused(self):
        for key in ('plugin:process|exit', 'plugin:os|hostname', 'plugin:opener|open_path'):
            r = self.invoke(key)
            assert r == {'ok': False, 'error': f'Command {key} not allowed by ACL', 'isError': False}, r
        r = self.invoke('plugin:nothing|here')
        assert r['error'] == 'Command plugin:nothing|here not found', r
        r = self.invoke('plugin:opener|open_url', {'url': 'file:///etc/passwd'})
        assert not r['ok'] and 'Not allowed' in r['error'], r

    def granted_plugins_answer(self):
        r = self.invoke('plugin:os|locale')
        assert r['ok'] and r['value'] == 'en-US', r
        r = self.invoke('plugin:path|resolve_directory', {'directory': 'Resource', 'path': 'resources/demo-track.gpx'})
        assert r['ok'] and os.path.isfile(r['value']), r
        rid = self.invoke('plugin:store|load', {'path': 'settings.json'})
        assert rid['ok'], rid
        rid = rid['value']
        assert self.invoke('plugin:store|set', {'rid': rid, 'key': 'language', 'value': 'de'})['ok']
        assert self.invoke('plugin:store|save', {'rid': rid})['ok']
        r = self.invoke('plugin:store|get', {'rid': rid, 'key': 'language'})
        assert r == {'ok': True, 'value': ['de', True]}, r
        assert self.h.store('settings.json') == {'language': 'de'}

    def loopback_server_sees_user_agent(self):
        before = len(self.ua.agents)
        self.d.execute_async(
            'const [url, done] = arguments; fetch(url).then(() => done(true), (e) => done(String(e)));',
            f'http://127.0.0.1:{self.ua.port}/tile.png')
        wait_for(lambda: len(self.ua.agents) > before, what='request at the loopback server')
        agent = self.ua.agents[-1]
        assert agent.startswith('Kestrimondal/1.1.1 (+') and agent.endswith(')'), agent

    def foreign_documents_never_load(self):
        # Neither a frame nor the window may show another origin's document: such a document
        # could reach the message handler.
        self.d.execute(f"const f = document.createElement('iframe'); f.src = 'http://127.0.0.1:{self.ua.port}/frame';"
                       " document.body.appendChild(f);")
        self.d.execute(f"window.location.href = 'http://127.0.0.1:{self.ua.port}/away';")
        time.sleep(1.5)
        assert '/frame' not in self.ua.paths and '/away' not in self.ua.paths, self.ua.paths
        assert self.d.url().startswith('app://localhost/'), self.d.url()

    def window_has_its_size_and_minimum(self):
        rect = self.d.window_rect()
        assert self.d.execute('return window.innerWidth') == 1200, rect
        assert self.d.execute('return window.innerHeight') == 800, rect
        self.d.window_rect({'width': 300, 'height': 200})
        time.sleep(0.5)
        w, h = self.d.execute('return [window.innerWidth, window.innerHeight]')
        assert w >= 800 and h >= 600, (w, h)
        self.d.window_rect({'width': 1200, 'height': 800})

    def files_dragged_onto_window_reach_page(self):
        source = os.path.join(self.build_dir, 'tests', 'drag_source')
        if not os.path.exists(source):
            raise AssertionError('drag_source was not built')
        folder = tempfile.mkdtemp(prefix='km drop ')
        paths = [os.path.join(folder, 'Fahrt über den Pass.gpx'), os.path.join(folder, 'b.fit')]
        for p in paths:
            open(p, 'w').close()
        self.d.execute_async("""
            const done = arguments[0];
            window.__drops = [];
            window.__KESTRIMONDAL__.listen('drag-drop', (e) => window.__drops.push(e.payload)).then(() => done(true));
        """)
        drag = subprocess.Popen([source] + paths, env=self.env, stdout=subprocess.PIPE, text=True)
        try:
            ready = drag.stdout.readline().split()  # "ready X Y": the source's centre on screen
            assert ready and ready[0] == 'ready', ready
            sx, sy = int(ready[1]), int(ready[2])
            app_window = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^Kestrimondal$'],
                                        env=self.env, capture_output=True, text=True).stdout.split()
            assert app_window, 'no application window'
            geo = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', app_window[0]], env=self.env,
                                 capture_output=True, text=True).stdout
            g = dict(line.split('=', 1) for line in geo.split())
            tx, ty = int(g['X']) + 400, int(g['Y']) + 300
            xdo = ['xdotool', 'mousemove', '--sync', str(sx), str(sy), 'mousedown', '1']
            subprocess.run(xdo, env=self.env, check=True)
            for i in range(1, 21):
                x = sx + (tx - sx) * i // 20
                y = sy + (ty - sy) * i // 20
                subprocess.run(['xdotool', 'mousemove', str(x), str(y)], env=self.env, check=True)
                time.sleep(0.05)
            time.sleep(0.3)
            subprocess.run(['xdotool', 'mouseup', '1'], env=self.env, check=True)
            drops = wait_for(lambda: [p for p in self.d.execute('return window.__drops') if p['type'] == 'drop'],
                             what='drop event')
            events = self.d.execute('return window.__drops')
            assert events[0]['type'] == 'enter' and events[0]['paths'] == paths, events
            assert drops[0]['paths'] == paths, drops
            assert 'x' in drops[0]['position'] and 'y' in drops[0]['position'], drops
        finally:
            stop(drag)
            shutil.rmtree(folder, ignore_errors=True)

    UPDATE = """
        const [channel, done] = arguments;
        const api = window.__KESTRIMONDAL__;
        const events = [];
        api.listen(channel, (e) => events.push(e.payload.event)).then(async (unlisten) => {
          const outcome = await api.invoke('plugin:updater|download_and_install', { onEvent: channel }).then(
            (value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
          await new Promise((r) => setTimeout(r, 300));
          unlisten();
          done({ outcome, events });
        });
    """

    def updater_installs_only_verified_packages(self):
        u = self.updates
        u.mode = 'genuine'
        offer = self.invoke('plugin:updater|check')
        assert offer['ok'] and offer['value']['version'] == '1.2.0', offer
        assert offer['value']['current_version'] == '1.1.1', offer
        r = self.d.execute_async(self.UPDATE, 'update-progress-1')
        assert r['outcome'] == {'ok': True, 'value': None}, r
        ev = r['events']
        assert ev[0] == 'Started' and ev[-1] == 'Finished' and 'Progress' in ev, ev
        with open(u.installed, 'rb') as f:
            assert f.read() == u.package, 'the installer got other bytes than the signed package'
        os.remove(u.installed)

        u.mode = 'tampered'
        assert self.invoke('plugin:updater|check')['ok']
        r = self.d.execute_async(self.UPDATE, 'update-progress-2')
        assert not r['outcome']['ok'], r
        assert r['outcome']['error'] == 'the update was not installed: the signature does not match the package', r
        assert not os.path.exists(u.installed), 'a tampered package reached the installer'

    def screenshot(self):
        path = os.path.join(self.build_dir, 'xvfb-screenshot.png')
        self.d.screenshot(path)
        with open(path, 'rb') as f:
            assert f.read(8) == b'\x89PNG\r\n\x1a\n'

    PENDING = """
        const [cmd, args] = arguments;
        window.__answer = undefined;
        window.__KESTRIMONDAL__.invoke(cmd, args).then((v) => { window.__answer = { value: v }; },
                                                       (e) => { window.__answer = { error: String(e) }; });
    """

    def dismiss(self, title):
        """Closes the dialog titled `title` with Escape (Xvfb has no window manager to focus it)."""
        found = wait_for(lambda: subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', title], env=self.env,
                                                capture_output=True, text=True).stdout.split(), what=f'dialog {title}')
        subprocess.run(['xdotool', 'windowfocus', '--sync', found[-1]], env=self.env, check=True)
        time.sleep(0.3)
        subprocess.run(['xdotool', 'key', 'Escape'], env=self.env, check=True)

    def native_dialogs_answer_on_the_main_thread(self):
        self.d.execute(self.PENDING, 'plugin:dialog|open',
                       {'multiple': True, 'title': 'Pick a track',
                        'filters': [{'name': 'GPX and FIT files', 'extensions': ['gpx', 'fit']}]})
        self.dismiss('Pick a track')
        answer = wait_for(lambda: self.d.execute('return window.__answer'), what='dialog answer')
        assert answer == {'value': None}, answer
        self.d.execute(self.PENDING, 'plugin:dialog|save',
                       {'title': 'Save the track', 'defaultPath': '/tmp/ride.gpx',
                        'filters': [{'name': 'GPX files', 'extensions': ['gpx']}]})
        self.dismiss('Save the track')
        answer = wait_for(lambda: self.d.execute('return window.__answer'), what='save dialog answer')
        assert answer == {'value': None}, answer
        self.d.execute(self.PENDING, 'plugin:dialog|confirm', {'message': 'Discard the edits?', 'title': 'Confirm it'})
        self.dismiss('Confirm it')
        answer = wait_for(lambda: self.d.execute('return window.__answer'), what='confirm answer')
        assert answer == {'value': False}, answer

    def local_storage_survives_restart(self):
        self.d.execute("localStorage.setItem('km-check', 'kept')")
        self.h.restart_app()
        assert self.d.execute("return localStorage.getItem('km-check')") == 'kept'


def main():
    build_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE_DIR, 'build'))
    host = h = updates = None
    ua = UserAgentServer()
    try:
        host = Host(build_dir)
        h = Harness(host, 'xvfb')
        updates_dir = os.path.join(h.home, 'updates')
        os.makedirs(updates_dir)
        updates = UpdateServer(updates_dir)
        h.start(env=updates.env())
        checks = Checks(h, ua, updates)
        checks.check('the page loads from app://', checks.page_loads_from_app_scheme)
        checks.check('a client route falls back to the entry page', checks.client_route_falls_back_to_entry_page)
        checks.check('an import through invoke gives the summary', checks.import_through_invoke_gives_summary)
        checks.check('large replies arrive whole', checks.large_replies_arrive_whole)
        checks.check('an AppError and refusals reach the page as raw values', checks.errors_reach_the_page_as_raw_values)
        checks.check('ungranted plug-in calls are refused', checks.ungranted_plugin_calls_are_refused)
        checks.check('granted plug-ins answer', checks.granted_plugins_answer)
        checks.check('a loopback server sees the user agent', checks.loopback_server_sees_user_agent)
        checks.check('foreign documents never load', checks.foreign_documents_never_load)
        checks.check('the window opens at 1200x800 and stays at least 800x600', checks.window_has_its_size_and_minimum)
        checks.check('files dragged onto the window reach the page as paths', checks.files_dragged_onto_window_reach_page)
        checks.check('native dialogs answer the page', checks.native_dialogs_answer_on_the_main_thread)
        checks.check('the updater installs only verified packages', checks.updater_installs_only_verified_packages)
        checks.check('a screenshot is kept', checks.screenshot)
        checks.check('local storage survives a restart', checks.local_storage_survives_restart)
        print(f'{checks.passed} passed, {len(checks.failures)} failed')
        return 0 if not checks.failures else 1
    finally:
        if h is not None:
            h.close()
        if host is not None:
            host.close()
        ua.close()
        if updates is not None:
            updates.close()


if __name__ == '__main__':
    sys.exit(main())

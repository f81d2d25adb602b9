"""Product analytics in the test build that has a project key (kestrimondal_automation_analytics):
nothing before consent, then only the allowed events with only their allowed properties, sent to
the configured service, which here is the flow's own collector on the loopback."""

import base64
import gzip
import http.server
import json
import os
import tempfile
import threading
import urllib.parse

from harness import QuietHandler
from pages import AppFrame, SettingsDialog, Sidebar
from trackfiles import write_gpx

BINARY = 'kestrimondal_automation_analytics'
# The analytics service's address in that build (src/shell/CMakeLists.txt).
PORT = 29517
KEY = 'phc_kestrimondalAnalyticsFlowsProjectKey0000000'
EXTRA = {'token', 'distinct_id', '$process_person_profile', 'surface', '$geoip_disable'}


class Collector:
    """The analytics service of that build: answers the page's requests (their CORS preflight
    included) and records each."""

    def __init__(self):
        self.requests = []
        lock = self.lock = threading.Lock()
        collector = self

        class Handler(QuietHandler):
            def answer(self, code, body=b''):
                self.send_response(code)
                self.send_header('Access-Control-Allow-Origin', self.headers.get('Origin') or '*')
                self.send_header('Access-Control-Allow-Headers', self.headers.get('Access-Control-Request-Headers') or '*')
                self.send_header('Access-Control-Allow-Methods', 'GET, POST, OPTIONS')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_OPTIONS(self):  # noqa: N802
                self.answer(204)

            def do_GET(self):  # noqa: N802
                self.record(b'')

            def do_POST(self):  # noqa: N802
                self.record(self.rfile.read(int(self.headers.get('Content-Length') or 0)))

            def record(self, body):
                target = urllib.parse.urlsplit(self.path)
                with lock:
                    collector.requests.append({'method': self.command, 'path': target.path, 'query': target.query,
                                               'type': self.headers.get('Content-Type', ''), 'body': body})
                self.answer(200, b'{"status":1}')

        try:
            self.server = http.server.ThreadingHTTPServer(('127.0.0.1', PORT), Handler)
        except OSError as e:
            raise AssertionError(f'the analytics port {PORT} is taken: {e}') from e
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def events(self):
        """Every event received, in order: the JSON of each request's payload, unpacked."""
        with self.lock:
            requests = list(self.requests)
        out = []
        for r in requests:
            payload = decode(r['body'], r['type'])
            if payload is None:
                continue
            if isinstance(payload, dict) and 'batch' in payload:
                payload = payload['batch']
            out.extend(payload if isinstance(payload, list) else [payload])
        return [e for e in out if isinstance(e, dict) and 'event' in e]

    def names(self):
        return [e['event'] for e in self.events()]

    def everything(self):
        """All that reached the service, payloads unpacked, as one text."""
        with self.lock:
            requests = list(self.requests)
        return '\n'.join(r['path'] + '?' + r['query'] + ' ' + json.dumps(decode(r['body'], r['type'])) for r in requests)


def decode(body, content_type):
    if not body:
        return None
    if 'x-www-form-urlencoded' in content_type:
        data = urllib.parse.parse_qs(body.decode()).get('data', [''])[0]
        body = base64.b64decode(data + '=' * (-len(data) % 4))
    if body[:2] == b'\x1f\x8b':
        body = gzip.decompress(body)
    try:
        return json.loads(body)
    except ValueError:
        return None


def client_loaded(h):
    names = h.js("return performance.getEntriesByType('resource').map((e) => e.name)")
    return any('no-external' in n for n in names)


def analytics_storage(h):
    return h.js("""return [localStorage, sessionStorage].flatMap((s) => Object.keys(s))
                   .filter((k) => k.startsWith('ph_') || k.startsWith('kestrimondal_desktop'))""")


def test_events_go_out_only_after_consent_and_carry_only_allowed_properties(h):
    d = tempfile.mkdtemp(prefix='secret rides ')
    first = write_gpx(os.path.join(d, 'first secret.gpx'), name='Secret Morning')
    second = write_gpx(os.path.join(d, 'second secret.gpx'), name='Secret Evening')
    third = write_gpx(os.path.join(d, 'third secret.gpx'), name='Secret Night')
    collector = Collector()
    try:
        h.start(onboarding={'completed': True}, binary=BINARY, env={'KM_TEST_HIDE_WEBDRIVER': '1'})
        AppFrame(h).wait_painted()
        sidebar, settings = Sidebar(h), SettingsDialog(h)
        sidebar.import_file(first)
        sidebar.wait_tracks(['Secret Morning'])
        assert collector.requests == [] and not client_loaded(h), 'something was sent or loaded before consent'

        settings.open()
        assert settings.set_analytics(True)
        settings.close()
        h.wait_until(lambda: collector.names() == ['desktop_analytics_consent_granted'], 'the consent event')
        sidebar.import_file(second)
        sidebar.wait_tracks(['Secret Morning', 'Secret Evening'])
        h.wait_until(lambda: len(collector.names()) == 3, 'the two import events')
        assert collector.names() == ['desktop_analytics_consent_granted', 'desktop_import_started',
                                     'desktop_import_completed'], collector.names()
        # The recent list is written after the track shows; the restart must not come before it.
        h.wait_until(lambda: len(h.store('recent-files.json').get('recent', [])) == 2, 'the second import to be remembered')
        # A new start sends its launch event once; a reload of the page in the same process does not.
        h.restart_app()
        AppFrame(h).wait_painted()
        h.wait_until(lambda: len(collector.names()) == 4, 'the launch event')
        h.js('location.reload()')
        AppFrame(h).wait_painted()
        sidebar.import_file(third)
        sidebar.wait_tracks(['Secret Night'])
        h.wait_until(lambda: len(collector.names()) == 6, 'the third import')

        events = collector.events()
        assert [e['event'] for e in events] == ['desktop_analytics_consent_granted', 'desktop_import_started',
                                                'desktop_import_completed', 'desktop_app_opened',
                                                'desktop_import_started', 'desktop_import_completed'], events
        schema = [{}, {'source': 'dialog', 'format': 'unknown'}, {'source': 'dialog', 'format': 'gpx'},
                  {'app_version': '1.1.1', 'platform': 'linux'}, {'source': 'dialog', 'format': 'unknown'},
                  {'source': 'dialog', 'format': 'gpx'}]
        for event, own in zip(events, schema):
            props = event['properties']
            assert set(props) == set(own) | EXTRA, props
            assert {k: props[k] for k in own} == own, props
            assert (props['surface'], props['$geoip_disable'], props['$process_person_profile'], props['token']) == \
                ('desktop', True, False, KEY), props
        assert len({e['properties']['distinct_id'] for e in events}) == 1
        assert all(r['method'] == 'POST' for r in collector.requests if r['body']), collector.requests
        assert 'secret' not in collector.everything().lower(), 'a path or name left the machine'

        # Off: the client goes, with its storage, and nothing more is sent.
        settings.open()
        assert settings.set_analytics(False)
        settings.close()
        assert analytics_storage(h) == [], analytics_storage(h)
        sent = len(collector.requests)
        sidebar.import_file(first)
        sidebar.wait_tracks(['Secret Night', 'Secret Morning'])
        h.wait_until(lambda: len(h.store('recent-files.json').get('recent', [])) == 3, 'the import to end')
        assert len(collector.requests) == sent, collector.names()
        assert h.store('settings.json') == {'analyticsConsent': 'denied'}
    finally:
        collector.close()

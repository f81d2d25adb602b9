"""The application in its real window under Xvfb, driven through WebKitWebDriver.

How to write a flow
===================
A flow is a plain function named ``test_*`` in ``tests/e2e/flows/test_<topic>.py``. It takes one
argument, the harness ``h``, which holds a fresh home folder (data, config and cache folders of
its own) and no running application. ``tests/e2e/run_e2e.py BUILD_DIR [-k TEXT] [-j WINDOWS]`` runs
every flow against a fresh application instance; Xvfb and WebKitWebDriver are started once per
window, and where the machine has the processors two windows run flows side by side: a flow
keeps to its home folder and its window, and a fixed port or file it needs is one no other flow
uses. A flow should take seconds: wait for what the user sees (``h.wait``,
``h.wait_text``), never sleep.

    from harness import Keys

    def test_language_from_settings(h):
        h.start(settings={'language': 'de'}, onboarding={'completed': True})
        h.wait_text('Willkommen')
        h.keys(Keys.F1)
        h.wait('[data-help-open="true"]')
        assert h.store('settings.json')['language'] == 'de'
        h.screenshot('frame')

Starting the application
    h.start(settings=None, onboarding=None, recent=None, locale=None, env=None, resources=None, binary=None)
        seeds the store files (dicts written as settings.json, onboarding.json, recent-files.json
        into the application data folder), sets the OS locale (LANG/LC_ALL, e.g. 'de_DE.UTF-8';
        compiled on first use into BUILD_DIR/e2e-locales), extra environment variables, and the
        resource folder; then opens the window and waits for the page on app://localhost/.
    h.restart_app()   closes the window (the application ends by itself) and starts it again on
                      the same home; h.end_app() only closes it.
    h.web_processes() the ids of the application's web content processes
    h.reattach()      after the web process died (WebKitWebDriver then drops the session): drives
                      the same application on through a driver of the flow's own, to its end.
Finding and waiting (CSS selectors; an element is a WebDriver element reference)
    h.find(css), h.find_all(css), h.exists(css), h.text(css), h.attr(css, name)
    h.wait(css, visible=True, timeout=15) -> element; h.wait_gone(css); h.wait_text(text, css='body')
    h.by_text(text, css='button') -> the visible element with that text, waited for
    h.wait_until(fn, what)  polls fn() until it returns something true
Acting as the user
    h.click(css_or_element), h.type(css_or_element, text), h.clear(css_or_element)
    h.keys(*keys)     key presses on the focused element: h.keys(Keys.F1), h.keys((Keys.CONTROL, 'z'))
                      (a tuple is a chord: the last key hit while the others are held)
    h.hover(css_or_element, fx=0.5, fy=0.5)   the pointer over a fractional position of the element
    h.drag(css_or_element, (fx0, fy0), (fx1, fy1))   press, move, release inside one element
Reading the page and the native side
    h.js(script, *args), h.js_async(script, *args)   (the async script calls arguments[last])
    h.invoke(cmd, args) -> value, raising NativeError(error) when the command fails; through the
        page's bridge (window.__KESTRIMONDAL__), e.g. h.invoke('list_files')
    h.marks(), h.measures()   performance.getEntriesByType('mark' / 'measure') as dicts
    h.mark_time(name)  when the page set that mark, in seconds since the epoch, or None: comparable
                      with h.launched_at(), the time the application's process was started
    h.page_log()      errors, unhandled rejections, console errors and warnings since the page's
                      first script (recorded by the test build); h.page_errors() without warnings.
                      Every flow fails when the page logged an error, unless it called
                      h.allow_page_errors().
    h.store(name)     a store file on disk as a dict ({} when absent); h.data_dir its folder
    h.screenshot(name)  BUILD_DIR/e2e-screenshots/<flow>-<name>.png (kept after the run)
Native dialogs, reveal and restart (the test build's scripted answers)
    h.dialogs.answer(*answers) queues answers for the next dialogs in order, replacing what was
        left; each is dialogs.open(*paths), dialogs.save(path), dialogs.folder(path),
        dialogs.message(yes) or dialogs.cancel(kind) with kind 'open', 'save', 'folder', 'message'.
        Without queued answers the real GTK dialog opens, as for a person.
    h.dialogs.calls(kind=None)  every dialog the application showed, as recorded: {'call':
        'open_dialog'|'save_dialog'|'folder_dialog'|'message_dialog', 'title', 'defaultPath',
        'filters', 'answer', 'scripted', ...}; h.dialogs.reveals() the revealed paths;
        h.dialogs.restarts() how often a restart was asked for. Reveal and restart only record.
        A flow fails when a queued answer met another kind of dialog.
Page objects (tests/e2e/pages.py) wrap one view each: pages.AppFrame(h), pages.Sidebar(h), ...;
    add one per view as the flows need it, in the style sidebar.import_file(path).
Network: the test build routes every request to a host other than the loopback one to the run's
    sink (h.host.sink), which refuses it and records the host; h.host.sink.hosts() lists them.

The test build (tests/shell/xvfb/automation_main.cpp) reads these variables; h.start sets the
first four, and a flow passes the others through env=:
    KM_TEST_DIALOG_ANSWERS   the file of queued dialog answers (h.dialogs.answer)
    KM_TEST_RECORD           the file of recorded dialogs, reveals and restarts (h.dialogs.calls);
                             env={"KM_TEST_RECORD": ""} lets reveal and restart act for real
    KM_TEST_PROXY            the network sink; unset, a dead loopback port
    KM_TEST_RESOURCE_DIR     the resource folder (start(resources=...)); unset, beside the binary
    KM_TEST_START_URI        the first document instead of the application's page, e.g.
                             "about:blank" (with start(wait=False))
    KM_TEST_HIDE_WEBDRIVER   "1": navigator.webdriver reads false (the analytics flows)
    KM_TEST_UPDATE_ENDPOINT, KM_TEST_UPDATE_CA, KM_TEST_UPDATE_PUBKEY, KM_TEST_UPDATE_INSTALLER
                             a loopback release server (see UpdateServer in
                             tests/shell/xvfb/run_xvfb_tests.py), its authority, key and installer
The application's own output goes to BUILD_DIR/e2e-app.log (of a second window: e2e-app-2.log).
"""

import base64
import fcntl
import http.server
import json
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.abspath(os.path.join(HERE, '..', '..'))
APP_IDENTIFIER = 'com.kestrimondal.desktop'
STORE_FILES = {'settings': 'settings.json', 'onboarding': 'onboarding.json', 'recent': 'recent-files.json'}


# ---- processes

def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def stop(proc, grace=3.0):
    """Ends one process we started, by its id: TERM, then KILL after the grace period."""
    if proc is None or proc.poll() is not None:
        return
    try:
        os.kill(proc.pid, signal.SIGTERM)
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait(timeout=grace)
    except ProcessLookupError:
        pass


def children_of(pid):
    """Process ids whose parent is `pid` (the application WebKitWebDriver launched)."""
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            if int(fields[1]) == pid:
                found.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return found


def descendants(pid):
    """Every process below `pid`, children before their own children."""
    found, queue = [], [pid]
    while queue:
        kids = children_of(queue.pop(0))
        found += kids
        queue += kids
    return found


def stop_tree(proc):
    """Ends `proc` and every process it started (by their ids), the started ones first."""
    if proc is None:
        return
    for p in reversed(descendants(proc.pid)):
        if alive(p):
            try:
                os.kill(p, signal.SIGKILL)
            except ProcessLookupError:
                pass
    stop(proc)


def is_zombie(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            return f.read().rsplit(')', 1)[1].split()[0] == 'Z'
    except OSError:
        return True


def alive(pid):
    return os.path.exists(f'/proc/{pid}') and not is_zombie(pid)


def wait_for(predicate, seconds=15, what='condition'):
    deadline = time.time() + seconds
    last = None
    while True:
        try:
            last = predicate()
            if last:
                return last
        except (RuntimeError, NoSuchElement) as e:
            last = e
        if time.time() >= deadline:
            raise AssertionError(f'timed out after {seconds} s waiting for {what} (last: {last!r})')
        time.sleep(0.1)


# ---- loopback servers

class QuietHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass


class LoopbackServer:
    """A server on 127.0.0.1 at a free port, serving on a thread of its own until close()."""

    def serve(self, handler, tls_context=None):
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        if tls_context:
            self.server.socket = tls_context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class NetworkSink(LoopbackServer):
    """The proxy of the test build: refuses every request (map tiles, analytics, updates) with 403
    and records its target, so that nothing of a test run leaves the machine."""

    def __init__(self):
        requests = self.requests = []
        lock = self.lock = threading.Lock()

        class Handler(QuietHandler):
            def refuse(self):
                with lock:
                    requests.append((self.command, self.path))
                self.send_response(403)
                self.send_header('Content-Length', '0')
                self.send_header('Connection', 'close')
                self.end_headers()

            do_CONNECT = do_GET = do_POST = do_HEAD = do_PUT = do_OPTIONS = do_DELETE = refuse  # noqa: N815

        self.serve(Handler)

    @property
    def proxy(self):
        return f'http://127.0.0.1:{self.port}'

    def hosts(self, since=0):
        """The host names asked for, in order, each once; from the since-th request on (a flow
        takes len(sink.requests) at its start to see only its own)."""
        seen = []
        with self.lock:
            targets = self.requests[since:]
        for method, target in targets:
            host = target.split(':')[0] if method == 'CONNECT' else re.sub(r'^\w+://([^/:]+).*$', r'\1', target)
            if host not in seen:
                seen.append(host)
        return seen


# ---- WebDriver

class NoSuchElement(Exception):
    pass


class Keys:
    """WebDriver key codes, for Harness.keys."""
    NULL = '\ue000'
    BACKSPACE = '\ue003'
    TAB = '\ue004'
    ENTER = '\ue007'
    SHIFT = '\ue008'
    CONTROL = '\ue009'
    ALT = '\ue00a'
    ESCAPE = '\ue00c'
    SPACE = '\ue00d'
    PAGE_UP = '\ue00e'
    PAGE_DOWN = '\ue00f'
    END = '\ue010'
    HOME = '\ue011'
    LEFT = '\ue012'
    UP = '\ue013'
    RIGHT = '\ue014'
    DOWN = '\ue015'
    DELETE = '\ue017'
    F1 = '\ue031'
    F2 = '\ue032'
    META = '\ue03d'


ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf'


# The driver is on the loopback interface: never through a proxy of the caller's environment.
DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class WebDriver:
    """A small client of the W3C WebDriver protocol, as WebKitWebDriver speaks it."""

    def __init__(self, port):
        self.base = f'http://127.0.0.1:{port}'
        self.session = None

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={'Content-Type': 'application/json'})
        try:
            with DIRECT.open(req, timeout=timeout) as r:
                return json.loads(r.read().decode() or 'null').get('value')
        except urllib.error.HTTPError as e:
            text = e.read().decode(errors='replace')
            if e.code == 404 and 'no such element' in text:
                raise NoSuchElement(text) from None
            raise RuntimeError(f'{method} {path}: {e.code} {text}') from None

    def wait_ready(self, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                self.request('GET', '/status', timeout=2)
                return
            except (OSError, RuntimeError):
                time.sleep(0.1)
        raise RuntimeError('WebKitWebDriver did not start')

    def start(self, binary, args=()):
        caps = {'capabilities': {'alwaysMatch': {'webkitgtk:browserOptions': {'binary': binary, 'args': list(args)}}}}
        self.session = self.request('POST', '/session', caps)['sessionId']

    def end(self):
        if self.session:
            try:
                self.request('DELETE', f'/session/{self.session}', timeout=20)
            finally:
                self.session = None

    def s(self, path):
        return f'/session/{self.session}{path}'

    def url(self):
        return self.request('GET', self.s('/url'))

    def go(self, url):
        return self.request('POST', self.s('/url'), {'url': url})

    def execute(self, script, *args):
        return self.request('POST', self.s('/execute/sync'), {'script': script, 'args': list(args)})

    def execute_async(self, script, *args):
        return self.request('POST', self.s('/execute/async'), {'script': script, 'args': list(args)})

    def find(self, css):
        return self.request('POST', self.s('/element'), {'using': 'css selector', 'value': css})

    def find_all(self, css):
        return self.request('POST', self.s('/elements'), {'using': 'css selector', 'value': css})

    def element(self, eid, what, method='GET', body=None):
        return self.request(method, self.s(f'/element/{eid[ELEMENT_KEY]}/{what}'), body)

    def text_of(self, css):
        return self.element(self.find(css), 'text')

    def actions(self, *sources):
        self.request('POST', self.s('/actions'), {'actions': list(sources)})
        self.request('DELETE', self.s('/actions'))

    def window_rect(self, rect=None):
        if rect is None:
            return self.request('GET', self.s('/window/rect'))
        return self.request('POST', self.s('/window/rect'), rect)

    def screenshot(self, path):
        png = base64.b64decode(self.request('GET', self.s('/screenshot')))
        with open(path, 'wb') as f:
            f.write(png)


# Starts (true) or ends (false) a paint on every frame, for at most ten seconds.
SHOT_FLICKER = """
const [on] = arguments;
const old = document.getElementById('km-shot-flicker');
if (old) old.remove();
if (!on) return;
const el = document.createElement('div');
el.id = 'km-shot-flicker';
el.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
document.documentElement.appendChild(el);
const until = performance.now() + 10000;
let n = 0;
const step = () => {
  if (!el.isConnected || performance.now() > until) return el.remove();
  el.style.background = ++n % 2 ? 'rgba(0,0,0,0.004)' : 'rgba(0,0,0,0)';
  requestAnimationFrame(step);
};
requestAnimationFrame(step);
"""

# A page-side call of the bridge: resolves {ok, value} or {ok:false, error, isError}.
INVOKE = """
const [cmd, args, done] = arguments;
window.__KESTRIMONDAL__.invoke(cmd, args).then(
  (value) => done({ ok: true, value }),
  (error) => done({ ok: false, error: error instanceof Error ? String(error) : error, isError: error instanceof Error }));
"""


class NativeError(Exception):
    """A command or plug-in call that failed; `error` is the raw value the page received."""

    def __init__(self, cmd, error):
        super().__init__(f'{cmd}: {error!r}')
        self.error = error


# ---- the display and the driver, once per window of a run

class Host:
    """Xvfb (a screen of `screen` pixels), WebKitWebDriver and the network sink, started once for a
    window of a run; close() ends each by its id. The driver's output and the application's go to
    BUILD_DIR/`log_name`."""

    def __init__(self, build_dir, screen='1600x1000', log_name='e2e-app.log'):
        self.build_dir = os.path.abspath(build_dir)
        self.log_name = log_name
        self.screen = screen
        self.binary = os.path.join(self.build_dir, 'tests', 'kestrimondal_automation')
        if not os.access(self.binary, os.X_OK):
            raise RuntimeError(f'missing {self.binary}')
        self.screenshots = os.path.join(self.build_dir, 'e2e-screenshots')
        self.locales = os.path.join(self.build_dir, 'e2e-locales')
        self.xvfb = self.driver = self.sink = self.bus = None
        self.display_fd = None
        self.run_dir = tempfile.mkdtemp(prefix='km-e2e-')
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        self.sink = NetworkSink()
        # Xvfb writes its display number and the line end in two writes; the pipe stays open
        # until the end, as a write to a closed pipe ends the server.
        self.display_fd, write_fd = os.pipe()
        try:
            # -noreset: the server stays as it is when its last client leaves.
            self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_fd), '-screen', '0', f'{self.screen}x24',
                                          '-nolisten', 'tcp', '-noreset'], pass_fds=(write_fd,),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_fd)
        display = b''
        while not display.endswith(b'\n'):
            chunk = os.read(self.display_fd, 16)
            if not chunk:
                break
            display += chunk
        display = display.decode().strip()
        if not display:
            raise RuntimeError('Xvfb did not start')
        # The driver's own environment: the application's comes from its launcher (App.start).
        # A session bus of the run's own, so that nothing is started on demand that outlives it
        # (the accessibility bus among others).
        runtime = os.path.join(self.run_dir, 'runtime')
        os.makedirs(runtime, mode=0o700)
        self.env = {k: v for k, v in os.environ.items() if k not in ('WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS')}
        self.env.update({'DISPLAY': ':' + display, 'NO_AT_BRIDGE': '1', 'GSETTINGS_BACKEND': 'memory',
                         'LC_ALL': 'C', 'LANG': 'C', 'HOME': self.run_dir, 'XDG_RUNTIME_DIR': runtime,
                         'http_proxy': self.sink.proxy, 'https_proxy': self.sink.proxy,
                         'no_proxy': 'localhost,127.0.0.1,::1'})
        self.bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'], env=self.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        if not address:
            raise RuntimeError('the session bus did not start')
        self.env['DBUS_SESSION_BUS_ADDRESS'] = address
        self.port = free_port()
        # The driver's output holds the application's too.
        self.log_path = os.path.join(self.build_dir, self.log_name)
        with open(self.log_path, 'w') as log:
            self.driver = subprocess.Popen(['WebKitWebDriver', f'--port={self.port}'], env=self.env,
                                           stdout=log, stderr=subprocess.STDOUT)
        WebDriver(self.port).wait_ready()

    def compiled_locale(self, name):
        """LOCPATH for `name` (e.g. 'de_DE.UTF-8'), compiled from the system's locale sources once;
        None when the C library knows it already."""
        if name.split('.')[0] in ('C', 'POSIX'):
            return None
        have = subprocess.run(['locale', '-a'], capture_output=True, text=True).stdout.split()
        norm = lambda n: n.lower().replace('utf-8', 'utf8')  # noqa: E731
        if norm(name) in map(norm, have):
            return None
        target = os.path.join(self.locales, name)
        os.makedirs(self.locales, exist_ok=True)
        # Hosts of one run side by side share the folder: one compiles, the other waits for it.
        with open(os.path.join(self.locales, '.lock'), 'w') as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.isdir(target):
                base, _, charmap = name.partition('.')
                base = base.split('@')[0]
                r = subprocess.run(['localedef', '-i', base, '-f', charmap or 'UTF-8', target],
                                   capture_output=True, text=True)
                if not os.path.isdir(target):
                    raise RuntimeError(f'cannot compile the locale {name}: {r.stderr.strip()}')
        return self.locales

    def close(self):
        if self.driver is not None:
            for p in children_of(self.driver.pid):
                if alive(p):
                    os.kill(p, signal.SIGKILL)
        stop(self.driver)
        stop_tree(self.bus)
        stop(self.xvfb)
        if self.display_fd is not None:
            os.close(self.display_fd)
        if self.sink is not None:
            self.sink.close()
        shutil.rmtree(self.run_dir, ignore_errors=True)


# ---- one application instance and the flow's view of it

class Dialogs:
    """The scripted answers of the test build and its record of dialogs, reveals and restarts."""

    def __init__(self, answers_file, record_file):
        self.answers_file = answers_file
        self.record_file = record_file

    @staticmethod
    def open(*paths):
        return {'dialog': 'open', 'paths': list(paths)}

    @staticmethod
    def save(path):
        return {'dialog': 'save', 'path': path}

    @staticmethod
    def folder(path):
        return {'dialog': 'folder', 'path': path}

    @staticmethod
    def message(yes):
        return {'dialog': 'message', 'answer': bool(yes)}

    @staticmethod
    def cancel(kind):
        return {'dialog': kind, 'cancel': True}

    def answer(self, *answers):
        """The answers of the next dialogs, in order; replaces answers that were not used."""
        temp = self.answers_file + '.new'
        with open(temp, 'w') as f:
            json.dump(list(answers), f)
        os.replace(temp, self.answers_file)

    def pending(self):
        try:
            with open(self.answers_file) as f:
                return json.load(f)
        except FileNotFoundError:
            return []

    def records(self):
        try:
            with open(self.record_file) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def calls(self, kind=None):
        calls = [r for r in self.records() if r['call'].endswith('_dialog')]
        return [r for r in calls if kind is None or r['call'] == f'{kind}_dialog']

    def reveals(self):
        return [r['path'] for r in self.records() if r['call'] == 'reveal_item']

    def restarts(self):
        return sum(1 for r in self.records() if r['call'] == 'restart')

    def mismatches(self):
        return [r['error'] for r in self.records() if 'error' in r]


class Harness:
    """One flow's home folder and, once started, its application window."""

    def __init__(self, host, name):
        self.host = host
        self.name = name
        self.home = tempfile.mkdtemp(prefix='home-', dir=host.run_dir)
        self.data_dir = os.path.join(self.home, 'data', APP_IDENTIFIER)
        self.dialogs = Dialogs(os.path.join(self.home, 'dialog-answers.json'), os.path.join(self.home, 'record.jsonl'))
        self.launched_file = os.path.join(self.home, 'launched-at')
        self.d = WebDriver(host.port)
        self.attached = None  # a driver of the flow's own (reattach), and the host's one it stands for
        self.app_env = {}
        self.page_errors_allowed = False
        self.shots = []

    # -- starting and ending

    def start(self, settings=None, onboarding=None, recent=None, locale=None, env=None, resources=None,
              wait=True, binary=None):
        """Seeds the store files and opens the application window; see the module's summary.
        `binary` names another test build in BUILD_DIR/tests (kestrimondal_automation_analytics)."""
        self.binary = os.path.join(self.host.build_dir, 'tests', binary) if binary else self.host.binary
        os.makedirs(self.data_dir, exist_ok=True)
        for key, value in (('settings', settings), ('onboarding', onboarding), ('recent', recent)):
            if value is not None:
                with open(os.path.join(self.data_dir, STORE_FILES[key]), 'w') as f:
                    json.dump(value, f)
        app_env = {'HOME': self.home, 'XDG_DATA_HOME': os.path.join(self.home, 'data'),
                   'XDG_CONFIG_HOME': os.path.join(self.home, 'config'),
                   'XDG_CACHE_HOME': os.path.join(self.home, 'cache'),
                   'KM_TEST_DIALOG_ANSWERS': self.dialogs.answers_file, 'KM_TEST_RECORD': self.dialogs.record_file,
                   'KM_TEST_PROXY': self.host.sink.proxy}
        if locale:
            app_env.update({'LANG': locale, 'LC_ALL': locale})
            locpath = self.host.compiled_locale(locale)
            if locpath:
                app_env['LOCPATH'] = locpath
        if resources:
            app_env['KM_TEST_RESOURCE_DIR'] = os.path.abspath(resources)
        app_env.update(env or {})
        self.app_env = app_env
        self._launch(wait)

    def _launch(self, wait):
        # WebKitWebDriver starts the application with its own environment; a launcher gives each
        # instance its own.
        launcher = os.path.join(self.home, 'launch')
        with open(launcher, 'w') as f:
            f.write('#!/bin/sh\n')
            for k, v in self.app_env.items():
                f.write(f'export {k}={shlex.quote(v)}\n')
            # The moment of the exec, for the start benchmark (the epoch in nanoseconds).
            f.write(f'date +%s%N >{shlex.quote(self.launched_file)}\n')
            f.write(f'exec {shlex.quote(self.binary)} "$@"\n')
        os.chmod(launcher, 0o755)
        self.d.start(launcher)
        if wait:
            wait_for(lambda: (self.d.url() or '').startswith('app://localhost/'), what='the page on app://localhost/')
            wait_for(lambda: self.d.execute('return document.readyState') == 'complete', what='the page loaded')

    def launched_at(self):
        """When the application's process of the last start was started, in seconds since the epoch."""
        with open(self.launched_file) as f:
            return int(f.read()) / 1e9

    def app_pids(self):
        return [p for p in children_of(self.host.driver.pid) if alive(p)]

    def web_processes(self):
        """The process ids of the application's web content processes."""
        found = []
        for pid in (p for app in self.app_pids() for p in descendants(app)):
            try:
                with open(f'/proc/{pid}/comm') as f:
                    if f.read().startswith('WebKitWebProces'):
                        found.append(pid)
            except OSError:
                pass
        return found

    def end_app(self):
        """Closes the window; True when the application then ended by itself (it is killed by its
        id otherwise)."""
        apps = self.app_pids()
        try:
            self.d.end()
        finally:
            deadline = time.time() + 10
            while time.time() < deadline and any(alive(p) for p in apps):
                time.sleep(0.05)
            by_itself = True
            for p in apps:
                if alive(p):
                    by_itself = False
                    os.kill(p, signal.SIGKILL)
        return by_itself

    def restart_app(self, wait=True):
        ended = self.end_app()
        assert ended, 'closing the window did not end the application'
        self._launch(wait)

    def reattach(self):
        """Goes on driving the running application after its web process died: WebKitWebDriver
        ends the session then ("page crash or hang") though the application lives on. A driver of
        the flow's own attaches to it through the inspector server the host's driver gave it."""
        assert self.attached is None, 'attached already'
        apps = self.app_pids()
        assert len(apps) == 1, apps
        with open(f'/proc/{apps[0]}/environ') as f:
            found = [e.split('=', 1)[1] for e in f.read().split('\0') if e.startswith('WEBKIT_INSPECTOR_SERVER=')]
        assert found, 'the application has no inspector server'
        port = free_port()
        driver = subprocess.Popen(['WebKitWebDriver', f'--port={port}', f'--target={found[0]}'], env=self.host.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.attached = (driver, self.d)
        self.d = WebDriver(port)
        self.d.wait_ready()
        self.d.session = self.d.request('POST', '/session', {'capabilities': {'alwaysMatch': {}}})['sessionId']

    def _detach(self):
        if self.attached is None:
            return
        driver, self.d = self.attached
        self.attached = None
        stop(driver)

    def close(self):
        if self.attached is not None:
            # The host's driver counts the session it dropped until it is deleted; the application
            # is ended by its id.
            self._detach()
            apps = self.app_pids()
            for p in apps:
                os.kill(p, signal.SIGKILL)
            wait_for(lambda: not any(alive(p) for p in apps), 10, 'the application to end')
            try:
                self.d.end()
            except (OSError, RuntimeError):
                pass
        if self.d.session:
            try:
                self.end_app()
            except (OSError, RuntimeError):
                for p in self.app_pids():
                    os.kill(p, signal.SIGKILL)
        shutil.rmtree(self.home, ignore_errors=True)

    # -- finding and waiting

    def _el(self, target):
        return self.d.find(target) if isinstance(target, str) else target

    def find(self, css):
        return self.d.find(css)

    def find_all(self, css):
        return self.d.find_all(css)

    def exists(self, css):
        return bool(self.d.find_all(css))

    def text(self, target):
        return self.d.element(self._el(target), 'text')

    def attr(self, target, name):
        return self.d.element(self._el(target), f'attribute/{name}')

    def visible(self, target):
        return bool(self.d.element(self._el(target), 'displayed'))

    def wait_until(self, predicate, what='condition', timeout=15):
        return wait_for(predicate, timeout, what)

    def wait(self, css, visible=True, timeout=15):
        def found():
            for el in self.d.find_all(css):
                if not visible or self.visible(el):
                    return el
            return None
        return wait_for(found, timeout, f'{css}' + (' to be visible' if visible else ''))

    def wait_gone(self, css, timeout=15):
        wait_for(lambda: not any(self.visible(e) for e in self.d.find_all(css)), timeout, f'{css} to go')

    def by_text(self, text, css='button', timeout=15):
        """The first visible element matching `css` whose text is `text` (spaces trimmed), waited
        for: h.click(h.by_text('Import'))."""
        def found():
            for el in self.d.find_all(css):
                if (self.text(el) or '').strip() == text and self.visible(el):
                    return el
            return None
        return wait_for(found, timeout, f'{css} with the text {text!r}')

    def wait_text(self, text, css='body', timeout=15):
        return wait_for(lambda: any(text in (self.text(e) or '') for e in self.d.find_all(css)), timeout,
                        f'the text {text!r} in {css}')

    # -- acting

    def click(self, target):
        """Clicks as a person does once the control takes the pointer: a control that a closing
        menu or an animation keeps from the pointer for a moment is clicked when it is free, one
        that stays unreachable fails after a few seconds."""
        deadline = time.monotonic() + 5
        while True:
            try:
                self.d.element(self._el(target), 'click', 'POST', {})
                return
            except RuntimeError as e:
                if 'element not interactable' not in str(e) or time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def type(self, target, text):
        self.d.element(self._el(target), 'value', 'POST', {'text': text})

    def clear(self, target):
        self.d.element(self._el(target), 'clear', 'POST', {})

    def keys(self, *keys):
        """Hits keys on the focused element, in turn: a text hits each of its characters (the Keys
        codes are one character each), a tuple is a chord whose last key is hit while the others
        are held: h.keys(Keys.F1), h.keys((Keys.CONTROL, 'z')), h.keys('12', Keys.ENTER)."""
        actions = []
        for key in keys:
            if isinstance(key, tuple):
                *held, last = key
                actions += [{'type': 'keyDown', 'value': k} for k in held]
                actions += [{'type': 'keyDown', 'value': last}, {'type': 'keyUp', 'value': last}]
                actions += [{'type': 'keyUp', 'value': k} for k in reversed(held)]
            else:
                for c in key:
                    actions += [{'type': 'keyDown', 'value': c}, {'type': 'keyUp', 'value': c}]
        self.d.actions({'type': 'key', 'id': 'keyboard', 'actions': actions})

    def _offset(self, el, fx, fy):
        rect = self.d.element(el, 'rect')
        # WebDriver offsets count from the element's centre.
        return {'type': 'pointerMove', 'origin': el, 'x': int(round((fx - 0.5) * rect['width'])),
                'y': int(round((fy - 0.5) * rect['height'])), 'duration': 0}

    def hover(self, target, fx=0.5, fy=0.5):
        el = self._el(target)
        self.d.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                        'actions': [self._offset(el, fx, fy)]})

    def drag(self, target, start, end, steps=8):
        el = self._el(target)
        moves = [self._offset(el, start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
                 for i in range(1, steps + 1)]
        self.d.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                        'actions': [self._offset(el, *start), {'type': 'pointerDown', 'button': 0}] + moves +
                                   [{'type': 'pointerUp', 'button': 0}]})

    # -- reading

    def js(self, script, *args):
        return self.d.execute(script, *args)

    def js_async(self, script, *args):
        return self.d.execute_async(script, *args)

    def invoke_raw(self, cmd, args=None):
        return self.d.execute_async(INVOKE, cmd, args if args is not None else {})

    def invoke(self, cmd, args=None):
        r = self.invoke_raw(cmd, args)
        if not r['ok']:
            raise NativeError(cmd, r['error'])
        return r['value']

    def marks(self):
        return self.js("return performance.getEntriesByType('mark').map((e) => e.toJSON())")

    def measures(self):
        return self.js("return performance.getEntriesByType('measure').map((e) => e.toJSON())")

    def mark_time(self, name):
        at = self.js('const m = performance.getEntriesByName(arguments[0], "mark")[0];'
                     'return m ? performance.timeOrigin + m.startTime : null', name)
        return None if at is None else at / 1000

    def page_log(self):
        return self.js('return window.__KM_TEST_PAGE_LOG__ || null') or []

    def page_errors(self):
        return [e for e in self.page_log() if e['kind'] != 'console.warn']

    def allow_page_errors(self):
        self.page_errors_allowed = True

    def store(self, name):
        try:
            with open(os.path.join(self.data_dir, name)) as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def screenshot(self, name):
        os.makedirs(self.host.screenshots, exist_ok=True)
        path = os.path.join(self.host.screenshots, f'{self.name}-{name}.png')
        # What the page has just laid out reaches the window only with a later frame.
        self.d.execute_async('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));')
        # Drawn without compositing, the window sends the driver its picture only with its next
        # paint, which an idle page never makes: a pixel in a corner flickers by one level of
        # one colour until the picture has been taken.
        self.d.execute(SHOT_FLICKER, True)
        try:
            self.d.screenshot(path)
        finally:
            self.d.execute(SHOT_FLICKER, False)
        self.shots.append(path)
        return path

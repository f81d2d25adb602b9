#!/usr/bin/env python3
"""The window as a person sees it: what reaches the screen, timed by its pixels under Xvfb, beside
GpsPrune and Viking launched with the same files on the same screen in the same run.

Usage: screen_bench.py BUILD_DIR [--sizes 10000,100000,1000000] [--runs 3] [--modes composited,direct]
                        [--peers GpsPrune,Viking] [--hover-sizes 100000] [--hover-moves 30]

Every program gets a window of 1200 x 800 pixels at the screen's corner, on a 1200 x 800 Xvfb
with no window manager, and bench/screen_probe (BUILD_DIR/bench) reads the whole screen over and
over until the programs are at rest: the screen unchanged for QUIET seconds and their processes
(every one they started) using less than a fifth of a core over that time, none of their threads
waiting for a processor (a starved program is not at rest). A state is on the
screen at the first read that shows its final pixels: of the pixels where the final read differs
from the base, all but SHARE_MISSING of them.
- ours, start: from the process start (the test build under WebKitWebDriver, tests/e2e) to the
  first read that shows the finished application frame (base: the empty screen);
- ours, import: from the click on Import (the open dialog answered by the test build) to the
  first read that shows the track: map line, charts and the rest (base: the window before the
  click); the map's rectangle alone is timed too;
- GpsPrune and Viking: launched without a file (start, as ours), then with the file, from the
  launch to the first read that shows what the file adds to the empty window (base: the final
  read of the empty launch); WebKitGTK's own MiniBrowser showing a blank page, launched as they
  are, is the floor of our start: the engine's start here;
- ours, chart hover at 100k: pointer moves by the X server over the elevation chart, from each
  motion to the first read that shows all the move changed (every cursor, the map marker);
- processor time of every process of the program from the import (the launch) to at rest;
- the longest task on our page's main thread from the click on Import to at rest, and over the
  hover moves (bench/heartbeat.py);
- memory: the proportional set sizes (PSS: each shared page divided among the processes that map
  it, what the system pays) of every process of the program added up, at rest, empty and with
  each file; beside them the resident sizes added up, which count the shared libraries once per
  process, and the pages of the program's processes each counted once and shared with nobody
  (read from the page tables: needs root): what the program costs where nothing else maps its
  libraries. PSS divides a library's pages among every process that maps them, so it falls while
  other programs of the same engine run and is steady only on an otherwise idle machine.
Medians of --runs runs, each program in turn, a new process and home folder every run. The page's
own marks of the same runs are shown beside ours: they come before the pixels do. --modes names
the rendering modes of our window to time (MODES below): by default both forced modes where the
build reads FORCE_MODE, else the build's own choice alone. The last final read of each case is
kept as a PNG in BUILD_DIR/bench-results/screen/, to see what was timed; the figures go to
BUILD_DIR/bench-results/screen_bench.json; KM_SCREEN_DEBUG=1 prints every case's reads on stderr.
"""

import argparse
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))

from harness import Harness, Host, descendants  # noqa: E402
from pages import Charts, Dialogs, Sidebar  # noqa: E402

import heartbeat  # noqa: E402
from edit_bench import input_file  # noqa: E402
from page_bench import stat_ticks  # noqa: E402

WIDTH, HEIGHT = 1200, 800
SHARE_MISSING = 0.01
QUIET = 2.0
IDLE_CORES = 0.2
MAP = '.leaflet-container'
# Where the pointer rests while nothing is hovered: the page's background, over no control.
ASIDE = (WIDTH - 3, HEIGHT - 3)
HOVER_SIZES = '100000'
HOVER_MOVES = 30
HOVER_BURST = 0.3  # a move's changes have ended when the screen is this long still after them
# Our window's rendering modes: the environment each is started with. The build's own choice is
# one of the two forced ones, by the machine's OpenGL.
FORCE_MODE = 'KM_COMPOSITING'
MODES = {'default': {}, 'composited': {FORCE_MODE: 'on'}, 'direct': {FORCE_MODE: 'off'}}
TARGETS = {  # seconds, MiB of PSS; (measure, size)
    ('import', 10000): 0.5, ('import', 100000): 1.0, ('import', 1000000): 3.0,
    ('memory', None): 200, ('memory', 1000000): 1024,
}
START_TARGET = 1.1  # our start over the blank page's
LONG_TASK_TARGET_MS = 200
HOVER_TARGET = 0.033
PEERS = {
    'GpsPrune': lambda path: ['gpsprune'] + ([path] if path else []),
    'Viking': lambda path: ['viking'] + ([path] if path else []),
}
BLANK = 'MiniBrowser'
MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'
LAUNCHES = dict(PEERS, **{BLANK: lambda path: [MINIBROWSER, 'about:blank']})


# ---- the processes of a program

def tree(pids):
    found = []
    for pid in pids:
        found += [pid] + descendants(pid)
    return found


def cpu_seconds(pids):
    """Processor time used so far by every thread of the processes."""
    return sum(stat_ticks(f'/proc/{pid}/stat') for pid in pids) / os.sysconf('SC_CLK_TCK')


def runnable(pids):
    """Whether a thread of the processes is running or waiting for a processor: on a loaded
    machine a starved program uses little time without being at rest."""
    for pid in pids:
        try:
            tasks = os.listdir(f'/proc/{pid}/task')
        except OSError:
            continue
        for tid in tasks:
            try:
                with open(f'/proc/{pid}/task/{tid}/stat') as f:
                    if f.read().rsplit(')', 1)[1].split()[0] == 'R':
                        return True
            except (OSError, IndexError):
                pass
    return False


def rss_by_process(pids):
    """{process name: resident MiB}, the processes of one name added up."""
    found = {}
    for pid in pids:
        try:
            with open(f'/proc/{pid}/status') as f:
                fields = dict(line.split(':', 1) for line in f if ':' in line)
        except OSError:
            continue
        name = fields.get('Name', '?').strip()
        found[name] = found.get(name, 0) + int(fields.get('VmRSS', '0 kB').split()[0]) / 1024
    return found


def rss_mib(pids):
    return sum(rss_by_process(pids).values())


def pss_by_process(pids):
    """{process name: proportional MiB}, the processes of one name added up."""
    found = {}
    for pid in pids:
        try:
            with open(f'/proc/{pid}/comm') as f:
                name = f.read().strip()
            with open(f'/proc/{pid}/smaps_rollup') as f:
                pss = next(int(line.split()[1]) for line in f if line.startswith('Pss:'))
        except (OSError, StopIteration, ValueError):
            continue
        found[name] = found.get(name, 0) + pss / 1024
    return found


def pss_mib(pids):
    return sum(pss_by_process(pids).values())


PAGE = os.sysconf('SC_PAGE_SIZE')
PRESENT = 1 << 63
FRAME = (1 << 55) - 1
PAGEMAP_CHUNK = 1 << 20  # entries read at a time


def frames_of(pid):
    """The physical frames of the process's pages in memory, or None where the system hides them
    (it shows frame numbers to a privileged reader only, zero to others)."""
    ranges = []
    with open(f'/proc/{pid}/smaps') as f:
        for line in f:
            head = line.split(None, 1)[0]
            if '-' in head and not head.endswith(':'):
                ranges.append([int(x, 16) // PAGE for x in head.split('-')] + [False])
            elif head == 'Rss:' and ranges:
                ranges[-1][2] = line.split()[1] != '0'
    found = set()
    with open(f'/proc/{pid}/pagemap', 'rb') as pagemap:
        for begin, end, resident in ranges:
            for at in range(begin, end if resident else begin, PAGEMAP_CHUNK):
                pagemap.seek(at * 8)
                chunk = pagemap.read(min(PAGEMAP_CHUNK, end - at) * 8)
                if chunk.strip(b'\0'):
                    found.update(e & FRAME for e in memoryview(chunk).cast('Q') if e & PRESENT)
    found.discard(0)
    return found if found or not any(r[2] for r in ranges) else None


def once_mib(pids):
    """MiB of memory the processes hold, each page counted once however many of them map it, and
    not divided with other programs: the program's cost alone, which PSS is not where other
    programs load the same libraries (PSS shares each library page among all who map it). NaN
    where the frames are hidden."""
    frames = set()
    for pid in pids:
        try:
            found = frames_of(pid)
        except PermissionError:
            return float('nan')
        except OSError:  # the process has ended
            continue
        if found is None:
            return float('nan')
        frames |= found
    return len(frames) * PAGE / 2**20


# ---- the screen

def png(ppm, out):
    with open(ppm, 'rb') as f:
        _, size, _, pixels = f.read().split(b'\n', 3)
    w, h = map(int, size.split())
    rows = b''.join(b'\x00' + pixels[y * w * 3:(y + 1) * w * 3] for y in range(h))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    with open(out, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(rows, 6)) + chunk(b'IEND', b''))


class Probe:
    """bench/screen_probe on the run's display, read on a thread of its own."""

    def __init__(self, exe, env, base=None, final=None):
        args = [exe] + (['--base', base] if base else []) + (['--final', final] if final else [])
        self.p = subprocess.Popen(args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.p.stdout.readline().split()
        if not ready or ready[0] != 'ready':
            raise RuntimeError('the screen probe did not start')
        self.changes, self.frames = [], []
        self.moved = threading.Event()
        self.ended = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            kind, *rest = line.split()
            if kind == 'change':
                self.changes.append(int(rest[0]) / 1e9)
            elif kind == 'moved':
                self.moved_at = int(rest[0]) / 1e9
                self.moved.set()
            elif kind == 'frame':
                self.frames.append((int(rest[0]) / 1e9, [float(x) for x in rest[1:]]))
            elif kind == 'end':
                break
        self.ended.set()

    def move(self, x, y):
        """Puts the pointer at (x, y) on the screen; when the motion was sent."""
        self.moved.clear()
        self.p.stdin.write(f'move {int(x)} {int(y)}\n')
        self.p.stdin.flush()
        if not self.moved.wait(10):
            raise RuntimeError('the screen probe did not move the pointer')
        return self.moved_at

    def last_change(self):
        return self.changes[-1] if self.changes else None

    def finish(self, rects=()):
        """The reads held against the final one: [(at, [share, share in each rect...])]."""
        self.p.stdin.write('stop' + ''.join(f' {x},{y},{w},{h}' for x, y, w, h in rects) + '\n')
        self.p.stdin.flush()
        self.ended.wait(120)
        self.p.wait(10)
        return self.frames


def first_shown(frames, since, which=0):
    """Seconds from `since` to the first read that shows the final state, NaN without one."""
    at = next((at for at, shares in frames if shares[which] >= 1 - SHARE_MISSING), None)
    return float('nan') if at is None else at - since


def at_rest(probe, pids, since, cpu_then, patience, timeout=300):
    """Waits until the screen and the processes are at rest, or the screen has been still for
    `patience` seconds; returns (when, the processes' CPU seconds from `since` (when they had used
    `cpu_then`) to the moment their use fell below IDLE_CORES for good, at rest?)."""
    samples = [(since, cpu_then)]
    running = []
    while True:
        time.sleep(0.25)
        now = time.time()
        current = pids()
        samples.append((now, cpu_seconds(current)))
        running = (running + [runnable(current)])[-4:]
        last = probe.last_change()
        if last is None:
            if now - since > timeout:
                return now, samples[-1][1] - samples[0][1], False
            continue
        back = next((s for s in reversed(samples) if now - s[0] >= QUIET), samples[0])
        idle = (samples[-1][1] - back[1]) / max(now - back[0], 1e-3) < IDLE_CORES and not any(running)
        if now - last >= QUIET and (idle or now - last >= patience):
            break
        if now - since > timeout:
            break
    # The CPU used until the last stretch of at least one second busier than IDLE_CORES ended.
    busy_until = samples[0]
    for a, b in zip(samples, samples[4:]):
        if (b[1] - a[1]) / max(b[0] - a[0], 1e-3) >= IDLE_CORES:
            busy_until = b
    return now, busy_until[1] - samples[0][1], idle


def resize_windows(env, stop):
    """Gives each top-level window of a peer our window's size and place, once it is mapped."""
    done = set()
    while not stop.is_set():
        out = subprocess.run(['xwininfo', '-root', '-children'], env=env, capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if not parts or not parts[0].startswith('0x'):
                continue
            geometry = next((p for p in parts if 'x' in p and '+' in p and p[0].isdigit()), None)
            if not geometry:
                continue
            w, h = map(int, geometry.split('+')[0].split('x'))
            if parts[0] not in done and w >= 200 and h >= 100 and (w, h) != (WIDTH, HEIGHT):
                subprocess.run(['xdotool', 'windowsize', parts[0], str(WIDTH), str(HEIGHT), 'windowmove', parts[0], '0',
                                '0'], env=env, capture_output=True)
                done.add(parts[0])
        stop.wait(0.05)


# ---- the cases

def hover(h, probe_exe, env, moves):
    """Pointer moves over the elevation chart, each to another point, by the X server. Each move
    is its own case: from the motion to the first read that shows the move's final state (every
    chart's cursor, the map marker, once the screen has been still for HOVER_BURST), and to the
    first change it brought. [(shown, first change)] in seconds."""
    charts = Charts(h)
    r = charts._plot_rect('elevation', reveal=True)
    left, width = r['left'] + r['plot_left'], r['width'] - r['plot_left'] - charts.PLOT_RIGHT
    # The pointer comes onto the chart once, untimed: leaving the control it rested on (the
    # Import button, its colour fading over 150 ms) is no chart move's work.
    probe = Probe(probe_exe, env)
    entered = probe.move(left + 1, r['top'] + 60)
    while time.time() < entered + 5:
        time.sleep(0.02)
        after = [c for c in probe.changes if c > entered]
        if after and time.time() - after[-1] >= HOVER_BURST:
            break
    probe.finish()
    times = []
    for k in range(moves):
        probe = Probe(probe_exe, env)
        moved = probe.move(left + (k + 0.5) / moves * width, r['top'] + 60)
        deadline = moved + 10
        while True:
            time.sleep(0.02)
            after = [c for c in probe.changes if c > moved]
            if (after and time.time() - after[-1] >= HOVER_BURST) or time.time() > deadline:
                break
        frames = probe.finish()
        times.append((first_shown(frames, moved), after[0] - moved if after else float('nan')))
        if os.environ.get('KM_SCREEN_DEBUG'):
            print('hover', [(round(a - moved, 3), sh) for a, sh in frames], file=sys.stderr)
    probe = Probe(probe_exe, env)
    probe.move(*ASIDE)
    probe.finish()
    return times


def ours(host, probe_exe, shots, path, n, k, env, hover_moves):
    """One start and one import of our window: the figures of both."""
    r = {}
    h = Harness(host, f'screen-{n}-{k}')
    try:
        final = os.path.join(shots, 'ours-empty.ppm')
        probe = Probe(probe_exe, host.env, final=final)
        probe.move(*ASIDE)
        h.start(onboarding={'completed': True}, env=env)
        launched = h.launched_at()
        pids = lambda: tree(h.app_pids())  # noqa: E731
        # Past the page's own mark, the rest is the web process's and the compositor's.
        painted = h.wait_until(lambda: h.mark_time('km:frame-painted'), 'the frame painted', timeout=120)
        _, r['start_cpu_s'], _ = at_rest(probe, pids, launched, 0.0, patience=10)
        r['start_s'] = first_shown(probe.finish(), launched)
        r['start_marks_s'] = painted - launched
        r['empty_by_process'] = pss_by_process(pids())
        r['empty_mib'] = sum(r['empty_by_process'].values())
        r['empty_rss_mib'] = rss_mib(pids())
        r['empty_once_mib'] = once_mib(pids())

        final = os.path.join(shots, f'ours-{n}.ppm')
        probe = Probe(probe_exe, host.env, final=final)
        sidebar = Sidebar(h)
        h.dialogs.answer(Dialogs.open(path))
        button = h.by_text('Import', sidebar.within('button'))
        cpu_then = cpu_seconds(pids())
        heartbeat.start(h)
        requested = time.time()
        h.click(button)
        marks = ('charts-painted', 'map-line-drawn-painted')
        painted = h.wait_until(lambda: all(p := [h.mark_time(m) for m in marks]) and p, 'the track painted',
                               timeout=900)
        _, r['import_cpu_s'], r['import_rested'] = at_rest(probe, pids, requested, cpu_then, patience=10)
        r['import_longest_ms'] = heartbeat.stop(h)
        rect = h.js('const r = document.querySelector(arguments[0]).getBoundingClientRect();'
                    'return [r.left, r.top, r.width, r.height].map(Math.round)', MAP)
        frames = probe.finish([rect])
        if os.environ.get('KM_SCREEN_DEBUG'):
            print('changes', [round(c - requested, 2) for c in probe.changes], 'marks', round(max(painted) - requested, 2),
                  'frames', [(round(a - requested, 2), sh) for a, sh in frames], file=sys.stderr)
        r['import_s'] = first_shown(frames, requested)
        r['import_map_s'] = first_shown(frames, requested, 1)
        r['import_marks_s'] = max(painted) - requested
        r['loaded_by_process'] = pss_by_process(pids())
        r['loaded_mib'] = sum(r['loaded_by_process'].values())
        r['loaded_rss_mib'] = rss_mib(pids())
        r['loaded_once_mib'] = once_mib(pids())
        if hover_moves:
            heartbeat.start(h)
            r['hover_s'] = hover(h, probe_exe, host.env, hover_moves)
            r['hover_longest_ms'] = heartbeat.stop(h)
        return r
    finally:
        h.close()


def peer(host, probe_exe, shots, name, path, n, k):
    """One launch of a peer, without a file (n is None) or with one."""
    home = tempfile.mkdtemp(prefix=f'{name}-', dir=host.run_dir)
    os.makedirs(os.path.join(home, '.viking'))  # no first-run questions
    env = dict(host.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, 'config'),
               XDG_DATA_HOME=os.path.join(home, 'data'), XDG_CACHE_HOME=os.path.join(home, 'cache'))
    empty = os.path.join(shots, f'{name}-empty.ppm')
    final = os.path.join(shots, f'{name}-{n}.ppm' if n else f'{name}-empty.ppm')
    probe = Probe(probe_exe, env, base=empty if n else None, final=final)
    stop = threading.Event()
    sizer = threading.Thread(target=resize_windows, args=(env, stop), daemon=True)
    sizer.start()
    launched = time.time()
    app = subprocess.Popen(LAUNCHES[name](path if n else None), env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        pids = lambda: tree([app.pid])  # noqa: E731
        _, cpu, rested = at_rest(probe, pids, launched, 0.0, patience=120)
        return {'s': first_shown(probe.finish(), launched), 'cpu_s': cpu, 'mib': pss_mib(pids()),
                'rss_mib': rss_mib(pids()), 'rested': rested}
    finally:
        stop.set()
        sizer.join()
        for pid in reversed(tree([app.pid])):
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        app.wait()
        shutil.rmtree(home, ignore_errors=True)


def default_modes(build):
    with open(os.path.join(build, 'tests', 'kestrimondal_automation'), 'rb') as f:
        forced = FORCE_MODE.encode() in f.read()
    return 'composited,direct' if forced else 'default'


def med(values):
    values = [v for v in values if v == v]
    return statistics.median(values) if values else float('nan')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build_dir')
    parser.add_argument('--sizes', default='10000,100000,1000000')
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--modes')
    parser.add_argument('--peers', default=','.join(PEERS), help='the peers to run beside ours; "" for none')
    parser.add_argument('--hover-sizes', default=HOVER_SIZES, help='the sizes whose import the hover moves follow')
    parser.add_argument('--hover-moves', type=int, default=HOVER_MOVES)
    options = parser.parse_args()
    build = os.path.abspath(options.build_dir)
    probe_exe = os.path.join(build, 'bench', 'screen_probe')
    if not os.access(probe_exe, os.X_OK):
        print(f'missing {probe_exe} (X11 development files at build time): skipped')
        return 0
    sizes = [int(s) for s in options.sizes.split(',')]
    modes = [m for m in (options.modes or default_modes(build)).split(',') if m in MODES]
    peers = [p for p in options.peers.split(',') if p in PEERS and shutil.which(PEERS[p](None)[0])]
    hover_sizes = {int(s) for s in options.hover_sizes.split(',') if s}
    # The blank page runs beside ours in every run, peers or not: our start is judged against it.
    starts = [BLANK] if os.access(MINIBROWSER, os.X_OK) else []
    shots = os.path.join(build, 'bench-results', 'screen')
    os.makedirs(shots, exist_ok=True)
    paths = {n: input_file(build, n) for n in sizes}
    load_before = os.getloadavg()[0]
    results = {'ours': {m: {n: [] for n in sizes} for m in modes},
               'peers': dict({p: {n: [] for n in [None] + sizes} for p in peers}, **{b: {None: []} for b in starts})}
    host = Host(build, screen=f'{WIDTH}x{HEIGHT}')
    try:
        for k in range(options.runs):
            for p in starts + peers:
                results['peers'][p][None].append(peer(host, probe_exe, shots, p, None, None, k))
            for n in sizes:
                for m in modes:
                    moves = options.hover_moves if n in hover_sizes else 0
                    results['ours'][m][n].append(ours(host, probe_exe, shots, paths[n], n, k, MODES[m], moves))
                for p in peers:
                    results['peers'][p][n].append(peer(host, probe_exe, shots, p, paths[n], n, k))
    finally:
        host.close()
    for ppm in os.listdir(shots):
        if ppm.endswith('.ppm'):
            png(os.path.join(shots, ppm), os.path.join(shots, ppm[:-4] + '.png'))
            os.remove(os.path.join(shots, ppm))
    report(results, sizes, modes, peers, starts, options.runs, load_before)
    with open(os.path.join(build, 'bench-results', 'screen_bench.json'), 'w') as f:
        json.dump({'ours': {m: {str(n): v for n, v in by.items()} for m, by in results['ours'].items()},
                   'peers': {p: {str(n): v for n, v in by.items()} for p, by in results['peers'].items()}}, f, indent=2)
    return 0


def report(results, sizes, modes, peers, starts, runs, load_before):
    print(f'medians of {runs} runs on a {WIDTH}x{HEIGHT} Xvfb; load average {load_before:.1f} before, '
          f'{os.getloadavg()[0]:.1f} after, on {os.cpu_count()} cores')

    def fmt(v, unit):
        if v is None or v != v:
            return '-'
        return {'s': f'{v:.2f} s', 'cpu': f'{v:.1f} CPU-s', 'mib': f'{v:.0f} MiB', 'ms': f'{v:.0f} ms',
                'x': f'{v:.2f}x'}[unit]

    header = f'{"measure":<46} {"ours":>12} ' + ''.join(f'{p:>12} {"ratio":>7} ' for p in peers) + f'{"target":>10}'
    print(header)

    def row(label, ours_value, peer_values, unit, target):
        cells = f'{label:<46} {fmt(ours_value, unit):>12} '
        for v in peer_values:
            ratio = ours_value / v if v == v and v and ours_value == ours_value else float('nan')
            cells += f'{fmt(v, unit):>12} {("-" if ratio != ratio else f"{ratio:.2f}"):>7} '
        if target is None or ours_value != ours_value:
            verdict = ''
        else:
            verdict = f'{"<= " + fmt(target, unit):>10} {"met" if ours_value <= target else "MISSED"}'
        print(cells + verdict)

    def longest(label, values):
        row(f'  {label}: longest main-thread task', med(values), [], 'ms', LONG_TASK_TARGET_MS)

    peer_cases = results['peers']
    for m in modes:
        ours_runs = results['ours'][m]
        every = [r for n in sizes for r in ours_runs[n]]
        if len(modes) > 1:
            forced = ' '.join(f'{k}={v}' for k, v in MODES[m].items()) or "the build's own choice"
            print(f'-- our window in the rendering mode "{m}" ({forced})')
        start = med([r['start_s'] for r in every])
        row('start -> first frame on screen', start, [med([r['s'] for r in peer_cases[p][None]]) for p in peers], 's',
            None)
        for b in starts:
            blank = med([r['s'] for r in peer_cases[b][None]])
            row(f'  {b} showing a blank page, launched alike', blank, [], 's', None)
            row(f'  start over {b}\'s', start / blank if blank else float('nan'), [], 'x', START_TARGET)
        row("  (the page's own mark: frame painted)", med([r['start_marks_s'] for r in every]), [], 's', None)
        for n in sizes:
            label = f'{n // 1000}k' if n >= 1000 else str(n)
            rs = ours_runs[n]
            row(f'{label}: import -> on screen (peers: launch)', med([r['import_s'] for r in rs]),
                [med([r['s'] for r in peer_cases[p][n]]) for p in peers], 's', TARGETS.get(('import', n)))
            row(f'  {label}: the map alone on screen', med([r['import_map_s'] for r in rs]), [], 's', None)
            row(f"  {label}: the page's own marks (map, charts)", med([r['import_marks_s'] for r in rs]), [], 's', None)
            longest(f'{label}: import -> at rest', [r['import_longest_ms'] for r in rs])
            rested = sum(1 for r in rs if r['import_rested'])
            row(f'  {label}: CPU, import -> at rest ({rested}/{len(rs)} at rest)',
                med([r['import_cpu_s'] for r in rs]), [med([r['cpu_s'] for r in peer_cases[p][n]]) for p in peers],
                'cpu', None)
        for n in sizes:
            moves = sorted(shown for r in ours_runs[n] for shown, _ in r.get('hover_s', []) if shown == shown)
            firsts = [first for r in ours_runs[n] for _, first in r.get('hover_s', []) if first == first]
            if moves:
                label = f'{n // 1000}k' if n >= 1000 else str(n)
                p95 = moves[min(len(moves) - 1, int(0.95 * len(moves)))]
                row(f'{label}: chart hover -> on screen, p95 of {len(moves)} moves', p95, [], 's',
                    HOVER_TARGET if n == 100000 else None)
                print(f'  {label}: median {statistics.median(moves) * 1000:.0f} ms, slowest {moves[-1] * 1000:.0f} ms, '
                      f'{sum(1 for t in moves if t > HOVER_TARGET)} of {len(moves)} moves over {HOVER_TARGET * 1000:.0f} ms; '
                      f'the first change a move brings: median {med(firsts) * 1000:.0f} ms')
                longest(f'{label}: chart hover', [r['hover_longest_ms'] for r in ours_runs[n] if 'hover_longest_ms' in r])
        row('memory (PSS), empty window', med([r['empty_mib'] for r in every]),
            [med([r['mib'] for r in peer_cases[p][None]]) for p in peers], 'mib', TARGETS[('memory', None)])
        row('  resident sizes added up', med([r['empty_rss_mib'] for r in every]),
            [med([r['rss_mib'] for r in peer_cases[p][None]]) for p in peers], 'mib', None)
        row('  each page counted once, shared with nobody', med([r['empty_once_mib'] for r in every]), [], 'mib', None)
        for n in sizes:
            label = f'{n // 1000}k' if n >= 1000 else str(n)
            row(f'memory (PSS), {label} track', med([r['loaded_mib'] for r in ours_runs[n]]),
                [med([r['mib'] for r in peer_cases[p][n]]) for p in peers], 'mib', TARGETS.get(('memory', n)))
            row('  resident sizes added up', med([r['loaded_rss_mib'] for r in ours_runs[n]]),
                [med([r['rss_mib'] for r in peer_cases[p][n]]) for p in peers], 'mib', None)
            row('  each page counted once, shared with nobody', med([r['loaded_once_mib'] for r in ours_runs[n]]), [],
                'mib', None)
        for label, key, n in [('empty window', 'empty_by_process', None)] + [
                (f'{n // 1000}k track' if n >= 1000 else f'{n} track', 'loaded_by_process', n) for n in sizes]:
            runs_of = every if n is None else ours_runs[n]
            names = sorted({name for r in runs_of for name in r[key]})
            parts = [f'{name} {med([r[key].get(name, 0) for r in runs_of]):.0f}' for name in names]
            print(f'  ours by process (PSS), {label}: ' + ', '.join(parts) + ' MiB')
    print('ratio: ours / the peer (below 1: ours is faster or smaller). Peers are timed from the launch with the '
          'file, ours from the click on Import in a started window; CPU and memory count every process of a program.')


if __name__ == '__main__':
    sys.exit(main())

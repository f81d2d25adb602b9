#!/usr/bin/env python3
"""The page's figures on long tracks, in the real application window under Xvfb, read from the
page's own performance marks.

Usage: page_bench.py BUILD_DIR [--sizes 10000,100000,1000000] [--runs 5]

Rides of every size, with every channel, are written once into BUILD_DIR/bench-data by
gen_fit.py from KM_BENCH_TOOLS (default ../shared/bench beside the source tree). Each size gets a
fresh application instance that imports the ride twice; selecting one copy and then the other
fetches and draws the track anew, which is one open. Reported as medians:
- open: from the get_track_data answer accepted by the page ("track-data-received", after the
  bridge's own parse of the reply) to the map line and every chart painted; beside it the
  JSON.parse of the same reply text in the same page, the floor of what the reply costs, and the
  processor time of the web content process;
- chart hover: from a pointer move over a chart (the event's own time) to every chart's cursor
  and the map marker painted;
- memory: the web content process's resident size after opening, beside the reply's size.
Figures go to stdout and BUILD_DIR/bench-results/page_bench.json.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))

from harness import Harness, Host, descendants  # noqa: E402
from pages import Charts, Sidebar  # noqa: E402

RECEIVED = 'track-data-received'
CHARTS_PAINTED = 'charts-painted'
CHARTS_HOVER_PAINTED = 'charts-hover-painted'
# The map's marks: the line drawn (and painted, where the page marks that), the marker painted.
LINE_MARKS = ('map-line-drawn-painted', 'map-line-drawn')
MAP_HOVER_MARKS = ('map-hover-painted', 'map-hover-drawn')
HOVER_MOVES = 15


def ride(build, tools, n):
    folder = os.path.join(build, 'bench-data')
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f'ride-{n}.fit')
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(tools, 'gen_fit.py'), '--points', str(n), '--seed', '1',
                        '--out', path], check=True, stderr=subprocess.DEVNULL)
    return path


def mark_times(h):
    try:
        return {m['name']: m['startTime'] for m in h.marks()}
    except TimeoutError:
        # The page is still busy past the driver's request timeout; ask again.
        return {}


def first_of(names, times):
    return next((times[n] for n in names if n in times), None)


def files(h):
    try:
        return h.invoke('list_files')
    except TimeoutError:
        return []


def clear_marks(h):
    h.js('performance.clearMarks(); performance.clearMeasures();')


def web_processes(h):
    found = []
    for app in h.app_pids():
        for pid in descendants(app):
            try:
                with open(f'/proc/{pid}/comm') as f:
                    if f.read().startswith('WebKitWebProces'):
                        found.append(pid)
            except OSError:
                pass
    return found


def rss_kib(pid):
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ms(pids):
    total = 0
    for pid in pids:
        try:
            with open(f'/proc/{pid}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total * 1000 / os.sysconf('SC_CLK_TCK')


def open_track(h, row):
    """Selects a sidebar row and waits for the map line and the charts: the open's figures."""
    clear_marks(h)
    pids = web_processes(h)
    cpu = cpu_ms(pids)
    h.click(row)

    def done():
        t = mark_times(h)
        return RECEIVED in t and CHARTS_PAINTED in t and first_of(LINE_MARKS, t) is not None
    h.wait_until(done, 'the track drawn', timeout=600)
    t = mark_times(h)
    line = first_of(LINE_MARKS, t)
    return {'open_ms': max(line, t[CHARTS_PAINTED]) - t[RECEIVED], 'map_ms': line - t[RECEIVED],
            'charts_ms': t[CHARTS_PAINTED] - t[RECEIVED], 'cpu_ms': cpu_ms(pids) - cpu}


PARSE = """
const [id, done] = arguments;
window.__KESTRIMONDAL__.invoke('get_track_data', { trackId: id }).then((points) => {
  const text = JSON.stringify(points);
  const times = [];
  for (let i = 0; i < 3; i++) {
    const t0 = performance.now();
    JSON.parse(text);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  done({ parse_ms: times[1], reply_bytes: text.length });
}, (e) => done({ error: String(e) }));
"""

# The pointer's own time, taken when the move reaches the page, before any handler.
ARM_MOVE = """
window.__benchMove = null;
window.addEventListener('mousemove', (e) => { window.__benchMove = e.timeStamp; }, { capture: true, once: true });
"""


def chart_hover(h, n):
    """Pointer moves over the elevation chart, each to another point, until every chart's cursor
    and the map marker are painted."""
    charts = Charts(h)
    times = []
    for k in range(HOVER_MOVES):
        clear_marks(h)
        h.js(ARM_MOVE)
        charts.pointer_to_point('elevation', int((k + 0.5) / HOVER_MOVES * (n - 1)), n)

        def painted():
            t = mark_times(h)
            return CHARTS_HOVER_PAINTED in t and first_of(MAP_HOVER_MARKS, t) is not None
        h.wait_until(painted, 'the cursors and the map marker painted', timeout=60)
        t = mark_times(h)
        moved = h.js('return window.__benchMove')
        times.append(max(t[CHARTS_HOVER_PAINTED], first_of(MAP_HOVER_MARKS, t)) - moved)
    charts.pointer_away()
    return times


def bench_size(host, build, tools, n, runs):
    path = ride(build, tools, n)
    h = Harness(host, f'page-bench-{n}')
    try:
        h.start(onboarding={'completed': True})
        sidebar = Sidebar(h)
        for copies in (1, 2):
            sidebar.import_file(path)
            h.wait_until(lambda: len(files(h)) == copies, 'the import', timeout=900)
        rows = h.find_all(sidebar.within('[data-slot="sidebar-menu-button"]'))
        track = h.invoke('list_files')[0]['id']
        # The first open warms the page up; the runs after it are counted.
        opens = [open_track(h, rows[k % 2]) for k in range(runs + 1)][1:]
        rss = sum(rss_kib(p) for p in web_processes(h))
        parse = h.js_async(PARSE, track)
        hovers = chart_hover(h, n)
        return {
            'points': n,
            'open_ms': statistics.median(o['open_ms'] for o in opens),
            'open_map_ms': statistics.median(o['map_ms'] for o in opens),
            'open_charts_ms': statistics.median(o['charts_ms'] for o in opens),
            'open_cpu_ms': statistics.median(o['cpu_ms'] for o in opens),
            'json_parse_ms': parse.get('parse_ms'),
            'reply_bytes': parse.get('reply_bytes'),
            'chart_hover_ms': statistics.median(hovers),
            'chart_hover_max_ms': max(hovers),
            'web_process_rss_mib': rss / 1024,
        }
    finally:
        h.close()


def report(r):
    print(f'{r["points"]:>8} points'
          f'  open {r["open_ms"]:6.0f} ms to map and charts painted (map {r["open_map_ms"]:.0f}, charts '
          f'{r["open_charts_ms"]:.0f}; processor {r["open_cpu_ms"]:.0f} ms); JSON.parse of the '
          f'{r["reply_bytes"] / 1e6:.1f} MB reply {r["json_parse_ms"]:.0f} ms'
          f'  chart hover {r["chart_hover_ms"]:5.1f} ms (max {r["chart_hover_max_ms"]:.0f})'
          f'  web process {r["web_process_rss_mib"]:.0f} MiB', flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build_dir')
    parser.add_argument('--sizes', default='10000,100000,1000000')
    parser.add_argument('--runs', type=int, default=5)
    options = parser.parse_args()
    build = os.path.abspath(options.build_dir)
    tools = os.path.abspath(os.environ.get('KM_BENCH_TOOLS', os.path.join(HERE, '..', '..', 'shared', 'bench')))
    host = Host(build)
    results = []
    try:
        for n in (int(s) for s in options.sizes.split(',')):
            r = bench_size(host, build, tools, n, options.runs)
            results.append(r)
            report(r)
    finally:
        host.close()
    out = os.path.join(build, 'bench-results')
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'page_bench.json'), 'w') as f:
        json.dump(results, f, indent=2)
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""The page's figures on long tracks, in the real application window under Xvfb, read from the
page's own performance marks.

Usage: page_bench.py BUILD_DIR [--sizes 10000,100000,1000000] [--runs 5]

Rides of every size, with every channel, are written once into BUILD_DIR/bench-data by
bench/gen_fit.py. Each size gets a
fresh application instance that imports the ride twice; selecting one copy and then the other
fetches and draws the track anew, which is one open. Reported as medians:
- open: from the get_track_data answer accepted by the page ("track-data-received", after the
  bridge's own parse of the reply) to the map line and every chart painted; beside it the
  JSON.parse of the same reply text in the same page, the floor of what the reply costs, and the
  processor time of the web content process;
  of it the map's own work (indexing the points, drawing the line);
- chart hover: from a pointer move over a chart (the event's own time) to every chart's cursor
  and the map marker painted;
- map hover: from a pointer move over the map line to the map marker and the charts' marks
  painted, with the map's own band and nearest-point search;
- pan: the frame times of the map dragged by the pointer, at the fitted zoom and three levels
  in, to the line drawn again after the drag, with the main thread's processor time a frame;
- memory: the web content process's resident size after opening, beside the reply's size.
Processor times are the web content process's main thread (script, style, layout, painting):
under Xvfb the compositor's threads composite in software and stay busy even on an idle page,
and on a loaded machine the wall-clock figures stretch with the load, which the load average
beside them shows.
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

from harness import Harness, Host  # noqa: E402
from pages import Charts, Sidebar, TrackMap  # noqa: E402

RECEIVED = 'track-data-received'
CHARTS_PAINTED = 'charts-painted'
CHARTS_HOVER_PAINTED = 'charts-hover-painted'
# The map's marks: the line drawn (and painted, where the page marks that), the marker painted.
LINE_MARKS = ('map-line-drawn-painted', 'map-line-drawn')
MAP_HOVER_MARKS = ('map-hover-painted', 'map-hover-drawn')
LINE_PAINTED = 'map-line-drawn-painted'
LINE_DRAWN = 'map-line-drawn'
GEOMETRY = 'map-geometry'
HOVER_HIT = 'map-hover-hit'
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


def measure(h, name):
    """The latest duration of one of the page's performance measures, or None."""
    found = [m['duration'] for m in h.measures() if m['name'] == name]
    return found[-1] if found else None


def clear_marks(h):
    h.js('performance.clearMarks(); performance.clearMeasures();')


def web_processes(h):
    return h.web_processes()


def rss_kib(pid):
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def stat_ticks(path):
    """The user and system time of a /proc stat file (a process's or a thread's), in clock ticks;
    0 once it is gone."""
    try:
        with open(path) as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (OSError, IndexError):
        return 0


def cpu_ms(pids):
    """Processor time used so far by the main threads of the processes, in milliseconds."""
    return sum(stat_ticks(f'/proc/{pid}/task/{pid}/stat') for pid in pids) * 1000 / os.sysconf('SC_CLK_TCK')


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
            'charts_ms': t[CHARTS_PAINTED] - t[RECEIVED], 'cpu_ms': cpu_ms(pids) - cpu,
            'geometry_ms': measure(h, GEOMETRY), 'draw_ms': measure(h, LINE_DRAWN)}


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


SPOTS = """
const [id, count, done] = arguments;
window.__KESTRIMONDAL__.invoke('get_track_data', { trackId: id }).then((points) => {
  const out = [];
  for (let k = 0; k < count; k++) {
    const p = points[Math.floor(((k + 0.5) / count) * points.length)];
    out.push([p.lat, p.lon]);
  }
  done(out);
});
"""


def map_hover(h, m, spots):
    """Pointer moves onto the map line, each to another point, until the map marker (and the charts'
    marks, painted in the same frame) are painted."""
    times = []
    pids = web_processes(h)
    cpu = 0.0
    hits = []
    for lat, lon in spots:
        x, y = m.client_point(lat, lon)
        clear_marks(h)
        h.js(ARM_MOVE)
        before = cpu_ms(pids)
        m.pointer_to(x, y)
        h.wait_until(lambda: first_of(MAP_HOVER_MARKS, mark_times(h)) is not None, 'the hover marker painted',
                     timeout=60)
        cpu += cpu_ms(pids) - before
        hits.append(measure(h, HOVER_HIT))
        t = mark_times(h)
        moved = h.js('return window.__benchMove')
        times.append(max(first_of(MAP_HOVER_MARKS, t), t.get(CHARTS_HOVER_PAINTED, 0)) - moved)
    m.pointer_to(5, 5)
    return times, cpu / len(spots), statistics.median(hits)


# Drags the map by synthetic pointer moves, one per frame, holds still for five frames (so the map
# does not glide on), lets go, and records every frame's time until the line has been drawn again
# and painted.
PAN = """
const [frames, done] = arguments;
const map = document.querySelector('.leaflet-container');
const r = map.getBoundingClientRect();
let x = r.left + r.width / 2, y = r.top + r.height / 2;
const fire = (type, target) => target.dispatchEvent(new MouseEvent(type, { clientX: x, clientY: y, button: 0,
  buttons: type === 'mouseup' ? 0 : 1, bubbles: true, cancelable: true, view: window }));
performance.clearMarks('map-line-drawn-painted');
performance.clearMeasures('map-line-drawn');
const stamps = [];
let n = 0;
fire('mousedown', map);
const step = (t) => {
  stamps.push(t);
  n += 1;
  if (n <= frames) {
    x += n <= frames / 2 ? 6 : -5;
    y += n <= frames / 2 ? 3 : -2;
    fire('mousemove', map);
  } else if (n === frames + 6) {
    fire('mouseup', map);
  }
  const redrawn = n > frames + 6 && performance.getEntriesByName('map-line-drawn-painted').length > 0;
  if (!redrawn && n < frames + 200) requestAnimationFrame(step);
  else done(stamps.slice(1).map((s, i) => s - stamps[i]));
};
requestAnimationFrame(step);
"""


def pan(h, frames=60):
    pids = web_processes(h)
    before = cpu_ms(pids)
    gaps = h.js_async(PAN, frames)
    cpu = (cpu_ms(pids) - before) / len(gaps)
    gaps.sort()
    return {'median_ms': statistics.median(gaps), 'p95_ms': gaps[int(0.95 * (len(gaps) - 1))], 'max_ms': gaps[-1],
            'cpu_per_frame_ms': cpu, 'redraw_ms': measure(h, LINE_DRAWN) or 0}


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
        m = TrackMap(h)
        h.wait_until(lambda: m.zoom() is not None, 'the map tiles laid out')
        map_hovers, map_hover_cpu, map_hover_hit = map_hover(h, m, h.js_async(SPOTS, track, HOVER_MOVES))
        pans = {'fitted': pan(h)}
        for _ in range(3):
            m.zoom_in()
        h.wait_until(lambda: LINE_PAINTED in mark_times(h), 'the line at the deeper zoom', timeout=60)
        pans['zoomed_in_3'] = pan(h)
        return {
            'points': n,
            'open_ms': statistics.median(o['open_ms'] for o in opens),
            'open_map_ms': statistics.median(o['map_ms'] for o in opens),
            'open_charts_ms': statistics.median(o['charts_ms'] for o in opens),
            'open_cpu_ms': statistics.median(o['cpu_ms'] for o in opens),
            'map_geometry_ms': statistics.median(o['geometry_ms'] for o in opens),
            'map_line_draw_ms': statistics.median(o['draw_ms'] for o in opens),
            'json_parse_ms': parse.get('parse_ms'),
            'reply_bytes': parse.get('reply_bytes'),
            'chart_hover_ms': statistics.median(hovers),
            'chart_hover_max_ms': max(hovers),
            'map_hover_ms': statistics.median(map_hovers),
            'map_hover_max_ms': max(map_hovers),
            'map_hover_cpu_ms': map_hover_cpu,
            'map_hover_hit_ms': map_hover_hit,
            'pan': pans,
            'load_average': os.getloadavg()[0],
            'web_process_rss_mib': rss / 1024,
        }
    finally:
        h.close()


def report(r):
    frames = '; '.join(f'{name} {f["median_ms"]:.0f}/{f["p95_ms"]:.0f}/{f["max_ms"]:.0f} ms, processor '
                       f'{f["cpu_per_frame_ms"]:.1f} ms a frame, line drawn again in {f["redraw_ms"]:.0f} ms'
                       for name, f in r['pan'].items())
    print(f'{r["points"]:>8} points (load average {r["load_average"]:.1f} on {os.cpu_count()} cores)\n'
          f'  open         {r["open_ms"]:6.0f} ms to map and charts painted (map {r["open_map_ms"]:.0f}, charts '
          f'{r["open_charts_ms"]:.0f}; processor {r["open_cpu_ms"]:.0f} ms); JSON.parse of the '
          f'{r["reply_bytes"] / 1e6:.1f} MB reply {r["json_parse_ms"]:.0f} ms; the map indexing the points '
          f'{r["map_geometry_ms"]:.0f} ms and drawing the line {r["map_line_draw_ms"]:.0f} ms\n'
          f'  chart hover  {r["chart_hover_ms"]:6.1f} ms (max {r["chart_hover_max_ms"]:.0f})\n'
          f'  map hover    {r["map_hover_ms"]:6.1f} ms (max {r["map_hover_max_ms"]:.0f}; processor '
          f'{r["map_hover_cpu_ms"]:.1f} ms a move, the band and nearest point {r["map_hover_hit_ms"]:.1f} ms)\n'
          f'  pan          frame median/p95/max: {frames}\n'
          f'  memory       web content process {r["web_process_rss_mib"]:.0f} MiB resident', flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build_dir')
    parser.add_argument('--sizes', default='10000,100000,1000000')
    parser.add_argument('--runs', type=int, default=5)
    options = parser.parse_args()
    build = os.path.abspath(options.build_dir)
    tools = HERE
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

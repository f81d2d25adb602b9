#!/usr/bin/env python3
"""An edit of a long track in the real window: from the click on Apply of a crop, and from
Ctrl+Z, until the map line and every chart have been painted again with the new points.

Usage: edit_bench.py BUILD_DIR [--points 100000,1000000] [--repeats N]

For each size a ride of that many points (bench/gen_gpx.py, cached in BUILD_DIR/bench-inputs) is
imported through the sidebar; then, N times, a crop of about one point in a hundred is picked on
the elevation chart and applied, and undone with Ctrl+Z. The page's own marks time each step:
the command is sent in the click's or the key's handler, and the charts and the map line each
mark their paint. Printed per size and step, as medians: the whole, the command's round trip
(the native edit and its small answer), the fetch of the points that follows (get_track_data
timed alone, in the same window), what is left for the page to draw, the processor time of
the web process's main thread over the whole step, and the longest task on the page's main
thread from the click (the key) to a second after the paint (bench/heartbeat.py).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))

import heartbeat  # noqa: E402
from harness import Harness, Host, Keys  # noqa: E402
from page_bench import cpu_ms, web_processes  # noqa: E402
from pages import Charts, EditBar, Sidebar, Toolbar, TrackView  # noqa: E402

TARGETS_MS = {100000: 400, 1000000: 1500}  # the whole step, by size
LONG_TASK_TARGET_MS = 200
# After the paint, a stretch in which the page's work that follows it still counts to the step.
SETTLE_S = 1.0

FETCH = """
    const [trackId, done] = arguments;
    const t0 = performance.now();
    window.__KESTRIMONDAL__.invoke('get_track_data', { trackId }).then(
        (points) => done({ ms: performance.now() - t0, n: points.length }), (e) => done({ error: String(e) }));
"""


def input_file(build, n):
    folder = os.path.join(build, 'bench-inputs')
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f'ride-{n}.gpx')
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, 'gen_gpx.py'), '--points', str(n), '--seed', '1',
                        '--out', path + '.part'], check=True, stderr=subprocess.DEVNULL)
        os.replace(path + '.part', path)
    return path


def step(times, fetch_ms, cpu, longest):
    whole = times['painted'] - times['sent']
    command = times['answered'] - times['sent']
    return {'whole': whole, 'command': command, 'fetch': fetch_ms, 'draw': whole - command - fetch_ms, 'cpu': cpu,
            'longest': longest}


def settled(h):
    """The longest main-thread task of a step, once the page has had SETTLE_S after the paint."""
    time.sleep(SETTLE_S)
    return heartbeat.stop(h)


def measure(host, build, n, repeats):
    h = Harness(host, f'edit-bench-{n}')
    timeout = 60 + n / 5000
    try:
        h.start(onboarding={'completed': True})
        Sidebar(h).import_file(input_file(build, n))
        view, tools, bar, charts = TrackView(h), Toolbar(h), EditBar(h), Charts(h)
        view.wait_painted(n, timeout)
        track = h.invoke('list_files')[0]['id']
        crops, undos = [], []
        for _ in range(repeats):
            tools.choose('crop')
            charts.click_point('elevation', int(n * 0.40), n)
            charts.click_point('elevation', int(n * 0.41), n)
            bar.wait_shown()
            removed = bar.points()
            pids = web_processes(h)
            cpu = cpu_ms(pids)
            heartbeat.start(h)
            bar.apply()
            crop = view.wait_painted(n - removed, timeout)
            cpu = cpu_ms(pids) - cpu
            longest = settled(h)
            fetch = h.js_async(FETCH, track)
            crops.append(step(crop, fetch['ms'], cpu, longest))
            cpu = cpu_ms(pids)
            heartbeat.start(h)
            h.keys((Keys.CONTROL, 'z'))
            undo = view.wait_painted(n, timeout)
            cpu = cpu_ms(pids) - cpu
            longest = settled(h)
            fetch = h.js_async(FETCH, track)
            undos.append(step(undo, fetch['ms'], cpu, longest))
            assert h.invoke('list_files')[0]['point_count'] == n
        return {'crop': crops, 'undo': undos}
    finally:
        h.close()


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build_dir')
    parser.add_argument('--points', default='100000,1000000')
    parser.add_argument('--repeats', type=int, default=5)
    options = parser.parse_args()
    build = os.path.abspath(options.build_dir)
    host = Host(build)
    results = {}
    try:
        for n in (int(p) for p in options.points.split(',')):
            results[n] = measure(host, build, n, options.repeats if n <= 100000 else max(3, options.repeats // 2))
    finally:
        host.close()

    print(f'{"points":>9} {"step":<9} {"whole ms":>9} {"command":>9} {"fetch":>9} {"draw":>9} {"page cpu":>9}  '
          f'{"target":<18} {"longest task":>12}  target')
    for n, steps in results.items():
        for name, runs in steps.items():
            whole = median(runs, 'whole')
            target = TARGETS_MS.get(n)
            verdict = f'<= {target} ms: {"met" if whole <= target else "MISSED"}' if target else 'reported'
            longest = max(r['longest'] for r in runs)
            task = f'<= {LONG_TASK_TARGET_MS} ms: {"met" if longest <= LONG_TASK_TARGET_MS else "MISSED"}'
            print(f'{n:>9} {name:<9} {whole:>9.0f} {median(runs, "command"):>9.1f} {median(runs, "fetch"):>9.0f} '
                  f'{median(runs, "draw"):>9.0f} {median(runs, "cpu"):>9.0f}  {verdict:<18} {longest:>12.0f}  {task}')
    print(f'(page cpu: processor time of the web process\'s main thread over the step, which a loaded machine '
          f'stretches less than the wall clock; longest task: the slowest of the runs; load average '
          f'{os.getloadavg()[0]:.1f})')
    out = os.path.join(build, 'bench-results')
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'edit_bench.json'), 'w') as f:
        json.dump({str(n): s for n, s in results.items()}, f, indent=1)
    return 0


if __name__ == '__main__':
    sys.exit(main())

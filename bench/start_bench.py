#!/usr/bin/env python3
"""The start of the application in its real window under Xvfb: from the process start to the
application frame on the screen, beside the time the same build's web view takes to its first
load of an empty document, each the median of cold starts taken in turn (every start a new
process with a fresh home folder). A web view's first paint costs time of its own that an empty
document never pays, so the first paint of a change made in the empty document is shown too.
Then the sizes of the page's start chunk and its on-demand chunks, from the embedded build of
the front end.

Usage: start_bench.py BUILD_DIR [--runs N]
"""

import argparse
import gzip
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))

from harness import Harness, Host, wait_for  # noqa: E402

FRAME_TARGET_MS = 600  # the frame within this much of the empty document's load
MARKS = ('km:start-script', 'km:start-language', 'km:frame-mounted', 'km:frame-painted')

# What marks each on-demand module inside a chunk (the chunks' names are the bundler's).
ON_DEMAND = {
    'posthog-js (analytics client)': re.compile(rb'\$pageview|posthog-js'),
    'updater module': re.compile(rb'plugin:updater\|'),
    'process module': re.compile(rb'plugin:process\|'),
    'driver.js (guided tour)': re.compile(rb'driver-popover-navigation-btns'),
    'leaflet (map)': re.compile(rb'leaflet-zoom-anim'),
    'recharts (charts)': re.compile(rb'recharts-wrapper'),
}

LOAD_END = """
const nav = performance.getEntriesByType('navigation')[0];
const end = nav && nav.loadEventEnd > 0 ? performance.timeOrigin + nav.loadEventEnd
          : performance.timing.loadEventEnd || null;
const begin = nav ? performance.timeOrigin + nav.fetchStart : null;
return {url: location.href, begin, end};
"""

FIRST_PAINT = """
const done = arguments[0];
const began = performance.now();
document.body.textContent = 'Kestrimondal';
requestAnimationFrame(() => setTimeout(() => done(performance.now() - began), 0));
"""


def empty_document(host, n):
    h = Harness(host, f'bench-empty-{n}')
    try:
        h.start(env={'KM_TEST_START_URI': 'about:blank'}, wait=False)
        loaded = wait_for(lambda: (r := h.js(LOAD_END))['url'] == 'about:blank' and r['end'] and r, 20,
                          'the empty document to load')
        return (loaded['end'] / 1000 - h.launched_at()) * 1000, h.js_async(FIRST_PAINT)
    finally:
        h.close()


def application(host, n):
    h = Harness(host, f'bench-frame-{n}')
    try:
        h.start()
        painted = wait_for(lambda: h.mark_time('km:frame-painted'), 20, 'the frame to be painted')
        launched = h.launched_at()
        marks = {m: (h.mark_time(m) - launched) * 1000 for m in MARKS[:-1]}
        marks['km:frame-painted'] = (painted - launched) * 1000
        page = h.js(LOAD_END)
        for key, at in (('page request', page['begin']), ('page load', page['end'])):
            marks[key] = at - launched * 1000 if at else float('nan')
        return marks
    finally:
        h.close()


def chunk_report(dist):
    index = open(os.path.join(dist, 'index.html'), encoding='utf-8').read()
    start = set(re.findall(r'<script[^>]+src="/(assets/[^"]+\.js)"', index))
    start |= set(re.findall(r'<link[^>]+rel="modulepreload"[^>]+href="/(assets/[^"]+\.js)"', index))
    styles = re.findall(r'<link[^>]+rel="stylesheet"[^>]+href="/(assets/[^"]+\.css)"', index)
    rows, problems = [], []
    names = sorted(os.listdir(os.path.join(dist, 'assets')))
    for name in names:
        rel = f'assets/{name}'
        data = open(os.path.join(dist, rel), 'rb').read()
        held = [what for what, marker in ON_DEMAND.items() if marker.search(data)]
        if rel in start or rel in styles:
            kind = 'start' if rel in start else 'start style sheet'
            problems += [f'{what} is in the start chunk {name}' for what in held]
        else:
            kind = 'on demand'
        rows.append((kind, name, len(data), len(gzip.compress(data, 9)), ', '.join(held)))
    found = {what for *_, held in rows for what in held.split(', ') if held}
    missing = [what for what in ON_DEMAND if what not in found]
    return rows, problems, missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build_dir')
    parser.add_argument('--runs', type=int, default=5)
    options = parser.parse_args()
    host = Host(options.build_dir)
    empties, paints, frames = [], [], []
    load_before = os.getloadavg()[0]
    try:
        application(host, 0)  # the first start after a build fills the system's caches
        for n in range(options.runs):
            loaded, painted = empty_document(host, n)
            empties.append(loaded)
            paints.append(painted)
            frames.append(application(host, n))
    finally:
        host.close()

    load_after = os.getloadavg()[0]

    def row(label, values):
        print(f'  {label:<34} median {statistics.median(values):6.0f} ms   ({", ".join(f"{v:.0f}" for v in values)})')

    empty = statistics.median(empties)
    print(f'cold starts: {options.runs} of each, every one a new process with a fresh home folder; '
          f'load average {load_before:.1f} before, {load_after:.1f} after on {os.cpu_count()} cores')
    print('  from the process start:')
    row('empty document loaded', empties)
    labels = {'page request': "page requested", 'page load': 'page loaded', 'km:start-script': 'start routine runs',
              'km:start-language': 'start language set', 'km:frame-mounted': 'frame rendered',
              'km:frame-painted': 'FRAME PAINTED'}
    for mark in ('page request',) + MARKS[:1] + ('page load',) + MARKS[1:]:
        row(labels[mark], [f[mark] for f in frames])
    print('  within the empty document:')
    row("the web view's first paint", paints)
    frame = statistics.median(f['km:frame-painted'] for f in frames)
    beyond = frame - empty
    verdict = 'met' if beyond <= FRAME_TARGET_MS else 'MISSED'
    print(f'  frame painted after the empty document loaded: {beyond:.0f} ms (target at most {FRAME_TARGET_MS} ms: '
          f'{verdict}), of which the web view\'s first paint about {statistics.median(paints):.0f} ms')

    dist = os.path.join(options.build_dir, 'frontend', 'dist')
    rows, problems, missing = chunk_report(dist)
    print(f'\npage chunks in {dist}:')
    for kind, name, size, packed, held in rows:
        print(f'  {kind:<17} {name:<40} {size / 1024:8.1f} KiB  gzip {packed / 1024:7.1f} KiB  {held}')
    for what in missing:
        print(f'  {what}: not imported by the page (no chunk)')
    for problem in problems:
        print(f'  PROBLEM: {problem}')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())

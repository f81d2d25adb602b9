#!/usr/bin/env python3
"""Command replies in the real window: invoke-to-resolved against the page's own JSON.parse.

Usage: page_replies.py BUILD_DIR DATA_DIR GENERATORS_DIR [--smoke]

Runs the application's window (the test-only build BUILD_DIR/tests/kestrimondal_automation)
under its own Xvfb and WebKitWebDriver (the real-window test host of tests/e2e), imports a 100,000- and a 1,000,000-point FIT activity
(generated once into DATA_DIR with GENERATORS_DIR/gen_fit.py), and measures in the page:
  - list_files: the median time per call from invoke() to the resolved value;
  - get_track_data of each track: the median invoke-to-resolved time, beside the median
    JSON.parse time of the same reply text (the resolved value written back with
    JSON.stringify) measured in the same page, right after each call; every point must arrive.
Each figure is printed beside its target. Every process it starts is ended by its id. --smoke
takes one run of each on a 2,000-point activity, to show that the benchmark still runs.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))
from harness import Harness, Host  # noqa: E402

# Runs per case (the first call of each case is a warm-up and is not counted).
RUNS = {'list_files': 15, 100_000: 9, 1_000_000: 5}
SMOKE_SIZES = (2_000,)
LIST_BATCH = 50  # list_files calls per timed batch: one call is below the timer's resolution
LIST_TARGET_MS = 1.0
RATIO_TARGET = 2.0

MEASURE = """
const [cmd, args, runs, batch, done] = arguments;
const api = window.__KESTRIMONDAL__;
const median = (xs) => { const s = xs.slice().sort((a, b) => a - b); const m = s.length >> 1;
                         return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
(async () => {
  const invoke = [], parse = [];
  let bytes = 0, length = 0;
  for (let i = 0; i <= runs; i++) {
    const t0 = performance.now();
    let value;
    for (let j = 0; j < batch; j++) value = await api.invoke(cmd, args);
    const t1 = performance.now();
    const text = JSON.stringify(value);
    bytes = text.length;
    length = Array.isArray(value) ? value.length : -1;
    const t2 = performance.now();
    JSON.parse(text);
    const t3 = performance.now();
    if (i > 0) { invoke.push((t1 - t0) / batch); parse.push(t3 - t2); }
    value = undefined;
    await new Promise((r) => setTimeout(r, 50));
  }
  done({ invoke: median(invoke), parse: median(parse), bytes, length });
})().catch((e) => done({ error: String(e) }));
"""

# The page's own event-loop turn (a MessageChannel round trip), the floor under any reply: a page
# that is busy rendering delays every resolved value by about this much.
TURN = """
const [runs, done] = arguments;
const channel = new MessageChannel();
let left = runs;
const start = performance.now();
// The timer is coarse: the mean of many turns.
channel.port1.onmessage = () => {
  if (--left > 0) channel.port2.postMessage(0);
  else done((performance.now() - start) / runs);
};
channel.port2.postMessage(0);
"""

INVOKE = """
const [cmd, args, done] = arguments;
window.__KESTRIMONDAL__.invoke(cmd, args).then((v) => done({ value: v }), (e) => done({ error: String(e) }));
"""


def verdict(ok):
    return 'ok' if ok else 'MISSED'


def fixture(data_dir, generators, points):
    path = os.path.join(data_dir, f'a{points // 1000}k.fit')
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(generators, 'gen_fit.py'), '--points', str(points), '--seed', '1',
                        '--spikes', '5', '--out', path], check=True, stderr=subprocess.DEVNULL)
    return path


def main():
    build_dir, data_dir, generators = (os.path.abspath(a) for a in sys.argv[1:4])
    smoke = '--smoke' in sys.argv[4:]
    sizes = SMOKE_SIZES if smoke else (100_000, 1_000_000)
    runs = {key: 1 for key in ('list_files',) + sizes} if smoke else RUNS
    if not os.access(os.path.join(build_dir, 'tests', 'kestrimondal_automation'), os.X_OK):
        print('the test-only build of the window is missing: page reply figures skipped')
        return 0
    os.makedirs(data_dir, exist_ok=True)
    fixtures = {n: fixture(data_dir, generators, n) for n in sizes}

    host = h = None
    try:
        host = Host(build_dir)
        h = Harness(host, 'bench')
        h.start()
        d = h.d
        d.request('POST', d.s('/timeouts'), {'script': 900_000})

        def measure(cmd, args, runs, batch=1):
            r = d.request('POST', d.s('/execute/async'), {'script': MEASURE, 'args': [cmd, args, runs, batch]},
                          timeout=900)
            if 'error' in r:
                raise RuntimeError(f'{cmd}: {r["error"]}')
            return r

        ids = {}
        for n, path in fixtures.items():
            r = d.request('POST', d.s('/execute/async'), {'script': INVOKE, 'args': ['import_file', {'path': path}]},
                          timeout=900)
            if 'error' in r:
                raise RuntimeError(f'import of {path}: {r["error"]}')
            ids[n] = r['value']['id']

        turn = d.request('POST', d.s('/execute/async'), {'script': TURN, 'args': [500]}, timeout=120)
        print(f'{"page event-loop turn (for reference)":<58} {turn:8.3f} ms')
        r = measure('list_files', {}, runs['list_files'], LIST_BATCH)
        print(f'{"list_files (2 tracks), invoke to resolved":<58} {r["invoke"]:8.3f} ms  target <= {LIST_TARGET_MS} ms  '
              f'{verdict(r["invoke"] <= LIST_TARGET_MS)}')
        for n in sizes:
            r = measure('get_track_data', {'trackId': ids[n]}, runs[n])
            if r['length'] != n:  # a reply of this size arrives in parts that the page joins
                raise RuntimeError(f'get_track_data gave {r["length"]} points of {n}')
            label = f'get_track_data {n:,} points ({r["bytes"] / 1e6:.1f} MB)'
            # The page's clock is coarse: a small reply may parse within one of its ticks.
            if r['parse'] <= 0:
                print(f'{label:<58} invoke {r["invoke"]:8.1f} ms, JSON.parse below the clock\'s resolution: no ratio')
                continue
            ratio = r['invoke'] / r['parse']
            print(f'{label:<58} invoke {r["invoke"]:8.1f} ms, '
                  f'JSON.parse {r["parse"]:7.1f} ms: {ratio:5.2f}x  target <= {RATIO_TARGET}x  '
                  f'{verdict(ratio <= RATIO_TARGET)}')
        return 0
    finally:
        if h is not None:
            h.close()
        if host is not None:
            host.close()


if __name__ == '__main__':
    sys.exit(main())

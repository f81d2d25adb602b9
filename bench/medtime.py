#!/usr/bin/env python3
"""Times one whole command: the median wall time of its runs and its peak memory.

usage: medtime.py [-n RUNS] [--warmup W] [--input FILE] [--points N] [--label TEXT] -- CMD ...

Runs the command W times uncounted (default 1: the page cache and the loader warm), then RUNS
times (default 5). Prints one tab-separated line:
"label median_s min_s max_s runs peak_MiB MB/s points/s", the rates from the median and the
input's size (FILE) or point count (N), "-" where not given. Wall time and peak RSS as in_turn.py
takes them.
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from in_turn import run_once  # noqa: E402


def main():
    args = sys.argv[1:]
    ap = argparse.ArgumentParser(usage=__doc__.splitlines()[2][7:])
    ap.add_argument('-n', type=int, default=5)
    ap.add_argument('--warmup', type=int, default=1)
    ap.add_argument('--input')
    ap.add_argument('--points', type=int)
    ap.add_argument('--label')
    if '--' not in args:
        ap.error('no command')
    split = args.index('--')
    a = ap.parse_args(args[:split])
    cmd = args[split + 1:]
    if not cmd:
        ap.error('no command')
    for _ in range(a.warmup):
        run_once(cmd)
    runs = [run_once(cmd) for _ in range(max(1, a.n))]
    walls = [w for w, _ in runs]
    median = statistics.median(walls)
    rate = lambda amount: f'{amount / median:.1f}' if amount and median > 0 else '-'  # noqa: E731
    size = os.path.getsize(a.input) / 1e6 if a.input else None
    print('\t'.join([a.label or os.path.basename(cmd[0]), f'{median:.3f}', f'{min(walls):.3f}', f'{max(walls):.3f}',
                     str(len(runs)), f'{max(p for _, p in runs):.0f}', rate(size), rate(a.points)]))


if __name__ == '__main__':
    main()

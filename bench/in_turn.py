#!/usr/bin/env python3
"""Times two whole commands run in turn (first, second, first, ...), so that neither finds the
other's memory or caches warm more often than the other does.

usage: in_turn.py [-n RUNS] -- FIRST ... -- SECOND ...

Runs the pair once uncounted, then RUNS times (default 5). Prints one line:
"first_median_s first_peak_MiB second_median_s second_peak_MiB", wall time on a monotonic clock
around start and reap, peak RSS as the kernel accounts the reaped child. Output is discarded.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def run_once(cmd):
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.monotonic() - t0
    if os.waitstatus_to_exitcode(status):
        sys.exit(f"command failed: {' '.join(cmd)}")
    return wall, ru.ru_maxrss / 1024.0


def main():
    args = sys.argv[1:]
    ap = argparse.ArgumentParser(usage=__doc__.splitlines()[3][7:])
    ap.add_argument("-n", type=int, default=5)
    if "--" not in args:
        ap.error("no commands")
    split = args.index("--")
    a = ap.parse_args(args[:split])
    rest = args[split + 1:]
    if "--" not in rest:
        ap.error("two commands are needed")
    second_at = rest.index("--")
    first, second = rest[:second_at], rest[second_at + 1:]
    if not first or not second:
        ap.error("two commands are needed")
    run_once(first)
    run_once(second)
    times = ([], [])
    for _ in range(a.n):
        for i, cmd in enumerate((first, second)):
            times[i].append(run_once(cmd))
    out = []
    for runs in times:
        out.append(f"{statistics.median(r[0] for r in runs):.3f}")
        out.append(f"{max(r[1] for r in runs):.0f}")
    print(" ".join(out))


if __name__ == "__main__":
    main()

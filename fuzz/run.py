#!/usr/bin/env python3
"""Fuzzes every target of a fuzz build, each from its seed corpus, until its corpus stops growing.

Usage: run.py BUILD_DIR [MAX_SECONDS]

A target runs at most MAX_SECONDS (default 60) and at least a third of that in processor time;
beyond it, it stops once the code its corpus reaches grew by less than one part in a thousand over
the last tenth of MAX_SECONDS of processor time (which a machine shared with other work does not
cut short as it does the clock): a fresh corpus keeps its target running, a grown one (kept in
BUILD_DIR/fuzz-corpus from the runs before) spares the time that would find little. Targets run
side by side, one per processor this process may run on, at most two. Each target's last lines of
output are printed when it ends; the exit code is 0 when no target found a fault.
"""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# "#4096 NEW cov: 1735 ft: 6237 corp: 513/317Kb ..." and the pulse lines alike.
PROGRESS = re.compile(rb'^#\d+\s+\w+\s+cov: (\d+) ft: \d+ corp: (\d+)/')
GROWTH = 0.001
INTERRUPTED = 72  # libFuzzer's -interrupted_exitcode
TICKS = os.sysconf('SC_CLK_TCK')


def seed(build, name):
    corpus = os.path.join(build, 'fuzz-corpus', name)
    os.makedirs(corpus, exist_ok=True)
    # Seeds of every target of the same format (gpx_*, fit_*) serve as starting points.
    for folder in sorted(glob.glob(os.path.join(HERE, 'seeds', name.split('_')[0] + '_*'))):
        for entry in sorted(os.listdir(folder)):
            target = os.path.join(corpus, entry)
            if not os.path.exists(target):
                shutil.copyfile(os.path.join(folder, entry), target)
    return corpus


def fuzz(target, corpus, max_seconds):
    """Runs one target; returns (exit code, seconds run, processor seconds, edges reached, corpus
    size, output)."""
    least, window = max_seconds / 3, max_seconds / 10
    proc = subprocess.Popen([target, f'-max_total_time={max_seconds}', '-rss_limit_mb=2048',
                             '-malloc_limit_mb=1024', '-max_len=65536', '-print_final_stats=1', corpus],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    began = time.monotonic()

    def busy():
        """The processor seconds the target has taken so far."""
        try:
            with open(f'/proc/{proc.pid}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / TICKS
        except (OSError, IndexError, ValueError):
            return progress[-1][0]

    progress = [(0.0, 0, 0)]  # (processor seconds, edges, corpus size) at each progress line
    output = []

    def read():
        for line in proc.stderr:
            output.append(line.decode(errors='replace').rstrip())
            m = PROGRESS.match(line)
            if m:
                progress.append((busy(), int(m.group(1)), int(m.group(2))))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    stopped = False
    now = 0.0
    # A plateau prints nothing, so the growth is judged by the time taken, not by the output.
    while proc.poll() is None:
        time.sleep(0.5)
        now = max(now, busy())
        if stopped or now < least:
            continue
        edges = progress[-1][1]
        before = [e for t, e, _ in progress if t <= now - window]
        if before and before[-1] and edges - before[-1] < GROWTH * before[-1]:
            stopped = True
            proc.send_signal(signal.SIGINT)
    taken = now
    reader.join()
    code = proc.wait()
    # An interrupted run ends with its final statistics and libFuzzer's exit code for it.
    if stopped and code == INTERRUPTED:
        code = 0
    return code, time.monotonic() - began, taken, progress[-1][1], progress[-1][2], output


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build-fuzz'
    max_seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    targets = sorted(glob.glob(os.path.join(build, 'fuzz', '*_fuzz')))
    if not targets:
        print(f'no fuzz targets in {build}/fuzz')
        return 1
    side_by_side = max(1, min(2, len(os.sched_getaffinity(0))))
    print(f'fuzzing {len(targets)} targets, {side_by_side} at a time, each until its coverage stops growing '
          f'(at least {max_seconds // 3} s of processor time, at most {max_seconds} s)', flush=True)
    lock = threading.Lock()
    pending = list(reversed(targets))
    failed = []

    def worker():
        while True:
            with lock:
                if not pending:
                    return
                target = pending.pop()
            name = os.path.basename(target)
            code, seconds, taken, edges, units, output = fuzz(target, seed(build, name), max_seconds)
            with lock:
                print(f'{name}: {seconds:.0f} s ({taken:.0f} s of processor time), {edges} edges, corpus of {units}'
                      + ('' if code == 0 else ' FAILED'))
                # A fault's report is printed whole, the statistics of a clean run only.
                print('\n'.join('    ' + line for line in output[-12 if code == 0 else -200:]), flush=True)
                if code != 0:
                    failed.append(name)

    threads = [threading.Thread(target=worker) for _ in range(side_by_side)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failed:
        print('failed: ' + ', '.join(failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

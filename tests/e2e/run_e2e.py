#!/usr/bin/env python3
"""Runs the real-window flows: every test_* function of tests/e2e/flows/test_*.py, each against a
fresh application instance of BUILD_DIR/tests/kestrimondal_automation.

Usage: run_e2e.py BUILD_DIR [-k TEXT] [-j WINDOWS]
  -k: only the flows whose name contains TEXT
  -j: how many windows run flows side by side, each on an Xvfb and WebKitWebDriver of its own
      (default: two where this process may run on two processors or more; KM_E2E_WINDOWS too)

Each window's Xvfb and WebKitWebDriver start once; every process started is ended by its id. A
flow runs alone in its window, and flows take the next free window in their order. Screenshots
are kept in BUILD_DIR/e2e-screenshots (a failing flow leaves one named <flow>-failure.png); the
application's output of the first window goes to BUILD_DIR/e2e-app.log, of the others to
e2e-app-2.log and so on. Exit code 0 when every flow passed.
"""

import argparse
import glob
import importlib.util
import inspect
import os
import sys
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from harness import Harness, Host  # noqa: E402


def discover(pattern):
    flows = []
    for path in sorted(glob.glob(os.path.join(HERE, 'flows', 'test_*.py'))):
        name = os.path.splitext(os.path.basename(path))[0]
        spec = importlib.util.spec_from_file_location(f'flows.{name}', path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        functions = [f for n, f in vars(module).items()
                     if n.startswith('test_') and inspect.isfunction(f) and f.__module__ == module.__name__]
        functions.sort(key=lambda f: f.__code__.co_firstlineno)
        for f in functions:
            full = f'{name[len("test_"):]}.{f.__name__[len("test_"):]}'
            if not pattern or pattern in full:
                flows.append((full, f))
    return flows


def after_flow(h):
    """What every flow must also leave true."""
    problems = []
    if h.d.session:
        errors = [] if h.page_errors_allowed else h.page_errors()
        if errors:
            problems.append(f'the page logged errors: {errors}')
    mismatched = h.dialogs.mismatches()
    if mismatched:
        problems.append(f'scripted dialog answers did not fit: {mismatched}')
    if problems:
        raise AssertionError('; '.join(problems))


def default_windows():
    # A flow spends much of its time waiting for its page, so a second window keeps a second
    # processor busy; one processor would only take turns between them.
    try:
        processors = len(os.sched_getaffinity(0))
    except AttributeError:
        processors = os.cpu_count() or 1
    return max(1, min(2, processors))


def run_flow(host, name, flow, report):
    """Runs one flow in a fresh application instance of `host`; True when it passed."""
    h = Harness(host, name)
    began = time.monotonic()
    try:
        flow(h)
        after_flow(h)
        report(f'  ok    {name} ({time.monotonic() - began:.1f} s)')
        return True
    except Exception as e:  # noqa: BLE001 (every failure is reported, then the next flow runs)
        lines = [f'  FAIL  {name} ({time.monotonic() - began:.1f} s): {e}',
                 traceback.format_exc(limit=3).rstrip()]
        if h.d.session:
            try:
                lines.append(f'        screenshot: {h.screenshot("failure")}')
            except (OSError, RuntimeError):
                pass
        report('\n'.join(lines))
        return False
    finally:
        h.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build_dir')
    parser.add_argument('-k', dest='pattern', default='')
    parser.add_argument('-j', dest='windows', type=int,
                        default=int(os.environ.get('KM_E2E_WINDOWS') or default_windows()))
    options = parser.parse_args()
    flows = discover(options.pattern)
    if not flows:
        print('no flows found')
        return 1
    windows = max(1, min(options.windows, len(flows)))
    lock = threading.Lock()
    pending = list(reversed(flows))
    failed = []
    hosts = []
    errors = []

    def report(text):
        with lock:
            print(text, flush=True)

    def window(index):
        try:
            host = Host(options.build_dir, log_name='e2e-app.log' if index == 0 else f'e2e-app-{index + 1}.log')
        except BaseException as e:  # noqa: BLE001 (the other windows take its flows)
            with lock:
                errors.append(f'window {index + 1} did not start: {e}')
            return
        with lock:
            hosts.append(host)
        while True:
            with lock:
                if not pending:
                    return
                name, flow = pending.pop()
            if not run_flow(host, name, flow, report):
                with lock:
                    failed.append(name)

    if windows > 1:
        print(f'{len(flows)} flows in {windows} windows', flush=True)
    try:
        threads = [threading.Thread(target=window, args=(i,), daemon=True) for i in range(windows)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for e in errors:
            print(e)
        if not hosts:
            return 1
        off_machine = [host for h in hosts for host in h.sink.hosts()]
        off_machine = list(dict.fromkeys(off_machine))
        not_run = len(pending)
        print(f'{len(flows) - len(failed) - not_run} passed, {len(failed)} failed'
              + (f', {not_run} not run' if not_run else '') + '; requests refused by the network sink: '
              f'{", ".join(off_machine) if off_machine else "none"}')
    finally:
        for host in hosts:
            host.close()
    return 1 if failed or pending else 0


if __name__ == '__main__':
    sys.exit(main())

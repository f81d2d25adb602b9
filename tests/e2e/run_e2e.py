#!/usr/bin/env python3
"""Runs the real-window flows: every test_* function of tests/e2e/flows/test_*.py, each against a
fresh application instance of BUILD_DIR/tests/kestrimondal_automation.

Usage: run_e2e.py BUILD_DIR [-k TEXT]   (-k: only the flows whose name contains TEXT)

Xvfb and WebKitWebDriver start once; every process started is ended by its id. Screenshots are
kept in BUILD_DIR/e2e-screenshots (a failing flow leaves one named <flow>-failure.png). Exit code
0 when every flow passed.
"""

import argparse
import glob
import importlib.util
import inspect
import os
import sys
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build_dir')
    parser.add_argument('-k', dest='pattern', default='')
    options = parser.parse_args()
    flows = discover(options.pattern)
    if not flows:
        print('no flows found')
        return 1
    host = Host(options.build_dir)
    failed = []
    try:
        for name, flow in flows:
            h = Harness(host, name)
            began = time.monotonic()
            try:
                flow(h)
                after_flow(h)
                print(f'  ok    {name} ({time.monotonic() - began:.1f} s)', flush=True)
            except Exception as e:  # noqa: BLE001 (every failure is reported, then the next flow runs)
                failed.append(name)
                print(f'  FAIL  {name} ({time.monotonic() - began:.1f} s): {e}', flush=True)
                traceback.print_exc(limit=3)
                if h.d.session:
                    try:
                        print(f'        screenshot: {h.screenshot("failure")}')
                    except (OSError, RuntimeError):
                        pass
            finally:
                h.close()
        off_machine = host.sink.hosts()
        print(f'{len(flows) - len(failed)} passed, {len(failed)} failed; requests refused by the network sink: '
              f'{", ".join(off_machine) if off_machine else "none"}')
    finally:
        host.close()
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

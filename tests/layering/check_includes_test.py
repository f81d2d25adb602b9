#!/usr/bin/env python3
"""Runs check_includes.py over small trees laid out in the real layers and checks its verdicts.

Usage: check_includes_test.py CHECK_INCLUDES LAYER...
"""

import pathlib
import subprocess
import sys
import tempfile

# (folder of the including file, included header, whether the checker lets it through)
CASES = [
    ("model", "prefault/background_prefault.h", True),
    ("parser/fit", "prefault/memory_advice.h", True),
    ("storage", "prefault/helper_threads.h", True),
    ("prefault", "prefault/memory_advice.h", True),
    ("prefault", "model/track.h", False),
    ("prefault", "json/json_writer.h", False),
    ("prefault", "parser/sink/stretch_sink.h", False),
    ("prefault", "commands/record_schema.h", False),
    ("parser/sink", "parser/track_format.h", False),
    ("parser/fit", "parser/sink/stretch_sink.h", True),
    ("parser/gpx", "parser/xml/xml_writer.h", True),
    ("parser/gpx", "parser/fit/fit_reader.h", False),
    ("parser/xml", "parser/gpx/gpx_values.h", False),
    ("parser", "parser/gpx/gpx_reader.h", True),
]


def verdict(checker, layers, folder, header):
    """Whether the checker passes a tree whose one source, in `folder`, includes `header`."""
    with tempfile.TemporaryDirectory() as root:
        tree = pathlib.Path(root)
        (tree / "config").mkdir()
        source = tree / "src" / folder / "probe.cpp"
        source.parent.mkdir(parents=True)
        source.write_text(f'#include "{header}"\n', encoding="utf-8")
        run = subprocess.run([sys.executable, checker, root, *layers], capture_output=True, text=True)
        return run.returncode == 0, run.stdout


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    checker, layers = argv[1], argv[2:]
    failures = 0
    for folder, header, allowed in CASES:
        passed, output = verdict(checker, layers, folder, header)
        if passed != allowed:
            failures += 1
            expected = "let through" if allowed else "refused"
            print(f'{folder} including "{header}" should be {expected}:\n{output}')
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

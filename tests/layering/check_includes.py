#!/usr/bin/env python3
"""Fails when a source file includes a header of its own layer's neighbours or of a layer above.

Usage: check_includes.py REPO_ROOT LAYER...

Each LAYER lists the folders of one layer, separated by spaces, lowest layer first (CMake's
KM_LAYERS). A folder is a path under src/ ("model", "parser/fit", "shell/core"), or "config" for
the configuration folder at the top of the repository. A file belongs to the deepest folder that
holds it; it may include headers of its own folder and of folders in lower layers only. A quoted
include must name a header of a known folder by its full path ("model/track.h").
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    rank = {}
    for index, layer in enumerate(argv[2:]):
        for folder in layer.split():
            rank[folder] = index

    def folder_of(path):
        """The deepest known folder of an include path, or None."""
        parts = pathlib.PurePosixPath(path).parts[:-1]
        for depth in range(len(parts), 0, -1):
            candidate = "/".join(parts[:depth])
            if candidate in rank:
                return candidate
        return None

    sources = [(p, p.relative_to(root / "src").as_posix()) for p in (root / "src").rglob("*")]
    sources += [(p, p.relative_to(root).as_posix()) for p in (root / "config").rglob("*")]
    faults = []
    checked = 0
    for path, name in sorted(sources):
        if path.suffix not in (".h", ".cpp"):
            continue
        own = folder_of(name)
        if own is None:
            faults.append(f"{path}: in no folder of the layers")
            continue
        checked += 1
        text = path.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            target = folder_of(header)
            where = f"{path.relative_to(root)}:{line}"
            if target is None:
                faults.append(f'{where}: "{header}" names no folder of the layers')
            elif target != own and rank[target] >= rank[own]:
                relation = "its own layer" if rank[target] == rank[own] else "a higher layer"
                faults.append(f'{where}: {own} includes "{header}" of {relation} ({target})')
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layer order")
        return 1
    print(f"{checked} files, every include runs down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env bash
# Command replies in the real window under Xvfb: list_files, and get_track_data of a 100,000-
# and a 1,000,000-point activity, from invoke to the resolved value beside the page's own
# JSON.parse of the same reply (bench/page_replies.py), each figure beside its target.
# usage: bench/compare_page_replies.sh [BUILD]
# The inputs are generated once into BUILD/bench-data with bench/gen_fit.py.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/page_replies.py" "$build" "$build/bench-data" "$here"

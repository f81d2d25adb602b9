#!/usr/bin/env bash
# Runs every benchmark of a build and the whole-process peer comparisons, then prints each
# measured ratio beside its target. Usage: bench/run.sh [BUILD]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out="$build/bench-results"
mkdir -p "$out"

# The peers and decoders compared against, as the tests' dependencies are installed for them.
bash "$here/install-peers.sh"

shopt -s nullglob
for exe in "$build"/bench/*_bench; do
  name=$(basename "$exe")
  echo "==== $name"
  "$exe" --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json \
    --benchmark_format=console 2>/dev/null | grep -v '^\*\*\*WARNING'
done

echo
echo "==== ratios (measured in this run)"
python3 "$here/ratios.py" "$out"

echo
echo "==== edit_bench (the application window under Xvfb)"
python3 "$here/edit_bench.py" "$build"

for script in "$here"/compare_*.sh; do
  echo
  echo "==== $(basename "$script")"
  bash "$script" "$build"
done

echo
echo "==== screen_bench.py (what reaches the screen: our window beside GpsPrune and Viking, Xvfb)"
python3 "$here/screen_bench.py" "$build"

echo
echo "==== start of the application in its window (Xvfb, WebKitWebDriver)"
python3 "$here/start_bench.py" "$build"

echo
echo "==== page_bench.py (the real window: open, chart and map hover, pan, memory)"
python3 "$here/page_bench.py" "$build"

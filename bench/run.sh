#!/usr/bin/env bash
# Runs every benchmark of a build and the whole-process peer comparisons, then prints each
# measured ratio beside its target. Usage: bench/run.sh [BUILD] [--smoke]
# --smoke runs every benchmark once on small inputs, without the peers, and fails where a
# benchmark does: the figures are printed but mean nothing at these sizes, so none is judged.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
smoke=false
[ "${2:-}" = --smoke ] && smoke=true
once=()
here=$(cd "$(dirname "$0")" && pwd)
out="$build/bench-results"
mkdir -p "$out"

if $smoke; then
  export KM_BENCH_SMOKE=1
  once=(--benchmark_min_time=0.01)
  out="$build/bench-results/smoke"
  mkdir -p "$out"
else
  # The peers and decoders compared against, as the tests' dependencies are installed for them.
  bash "$here/install-peers.sh"
fi

shopt -s nullglob
for exe in "$build"/bench/*_bench; do
  name=$(basename "$exe")
  echo "==== $name"
  "$exe" ${once[@]+"${once[@]}"} --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json \
    --benchmark_format=console 2>/dev/null | grep -v '^\*\*\*WARNING'
done

echo
echo "==== ratios (measured in this run)"
python3 "$here/ratios.py" "$out"

if $smoke; then
  # A benchmark that skipped with an error has broken.
  python3 - "$out" <<'PY'
import json, pathlib, sys
failed = [f'{p.stem}: {b["name"]}: {b.get("error_message", "")}' for p in sorted(pathlib.Path(sys.argv[1]).glob('*.json'))
          for b in json.loads(p.read_text())['benchmarks'] if b.get('error_occurred')]
for line in failed:
    print('FAILED', line)
sys.exit(1 if failed else 0)
PY
  echo
  echo "==== edit_bench (smoke)"
  python3 "$here/edit_bench.py" "$build" --points 2000 --repeats 1
  echo
  echo "==== screen_bench.py (smoke: our window alone)"
  python3 "$here/screen_bench.py" "$build" --sizes 2000 --runs 1 --modes default --peers '' --hover-sizes 2000 \
    --hover-moves 3
  echo
  echo "==== start_bench.py (smoke)"
  python3 "$here/start_bench.py" "$build" --runs 1
  echo
  echo "==== page_bench.py (smoke)"
  python3 "$here/page_bench.py" "$build" --sizes 2000 --runs 1
  echo
  echo "==== page_replies.py (smoke)"
  python3 "$here/page_replies.py" "$build" "$build/bench-data" "$here" --smoke
  exit 0
fi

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

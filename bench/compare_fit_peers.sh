#!/usr/bin/env bash
# FIT import against its peers on one 1M-record activity, side by side in one run, each figure
# printed beside its target:
#   - whole process: `trackfile summary FILE` against `gpsbabel -i garmin_fit -f FILE`;
#   - decoding in process: read_fit (fit_reader_bench) against the JavaScript FIT decoders
#     (@garmin/fitsdk, fit-file-parser; bench/node/fit_decode.mjs), file read excluded on both sides;
#   - peak memory of the import, and its growth on a hostile file of wide messages.
# usage: bench/compare_fit_peers.sh [BUILD]
# The input is generated once into BUILD/bench-data with bench/gen_fit.py; gpsbabel and the npm
# decoders (bench/node, pinned by its package-lock) are installed by bench/install-peers.sh.
# Missing peers are reported and skipped. RUNS (default 5) runs per figure.
set -euo pipefail
source "$(dirname "$0")/fit_bench_lib.sh" "${1:-build}"

# In-process figures of read_fit, one process per benchmark so that each peak is its own.
# The median of $runs repetitions (the machine is shared: the median resists outliers).
# Peak growth is measured once per process: a repetition would start above the peak of the last.
bench_json() {
  KM_FIT_BENCH_FILE="$fit" "$build/bench/fit_reader_bench" --benchmark_filter="$1" --benchmark_format=json \
    --benchmark_repetitions="${2:-$runs}" 2>/dev/null
}
field() {
  python3 -c "
import json, sys
bs = json.load(sys.stdin)['benchmarks']
b = [x for x in bs if x.get('aggregate_name') == 'median'] or bs
print(f'{float(b[0][sys.argv[1]]):.3f}')" "$1"
}

read_json=$(bench_json 'BM_ReadFit1M')
read_ms=$(echo "$read_json" | field real_time)
read_s=$(python3 -c "import sys; print(f'{float(sys.argv[1]) / 1000:.3f}')" "$read_ms")
read_peak=$(echo "$read_json" | field peak_MiB)
hostile_json=$(bench_json 'BM_ReadFitHostile/32/' 1)
hostile_growth=$(echo "$hostile_json" | field read_peak_growth_MiB)
hostile_input=$(echo "$hostile_json" | field input_MiB)
tiny_growth=$(bench_json 'BM_ReadFitHostile/-32/' 1 | field read_peak_growth_MiB)

read -r ours_s ours_peak < <(whole "$build/trackfile" summary "$fit")
echo "input: $fit ($(stat -c %s "$fit") bytes, 1000000 records)"
echo "read_fit in process: ${read_s} s, peak ${read_peak} MiB; trackfile summary: ${ours_s} s, peak ${ours_peak} MiB"

if command -v gpsbabel >/dev/null; then
  read -r babel_s babel_peak < <(whole gpsbabel -i garmin_fit -f "$fit")
  echo "gpsbabel read: ${babel_s} s, peak ${babel_peak} MiB"
  row "speed-up over gpsbabel read (whole process)" "$(ratio "$babel_s" "$ours_s")" x 3 ge
else
  echo "gpsbabel not installed: skipped"
fi

if command -v node >/dev/null && [ -d "$here/node/node_modules/fit-file-parser" ]; then
  for decoder in garmin ffp; do
    line=$(node "$here/node/fit_decode.mjs" "$decoder" "$fit" "$runs")
    decode_s=$(echo "$line" | sed -n 's/.*decode_s=\([0-9.]*\).*/\1/p')
    echo "node $decoder: ${decode_s} s decode"
    row "speed-up over node $decoder decode (in process)" "$(ratio "$decode_s" "$read_s")" x 10 ge
  done
else
  echo "node or the npm decoders not installed (bench/install-peers.sh): skipped"
fi

row "FIT import peak memory, 1M records (trackfile)" "$ours_peak" MiB 350 le
row "FIT import peak memory, 1M records (in process)" "$read_peak" MiB 350 le
row "peak growth reading ${hostile_input} MiB of wide messages" "$hostile_growth" MiB 16 le
row "peak growth reading ${hostile_input} MiB of one-byte records" "$tiny_growth" MiB 16 le

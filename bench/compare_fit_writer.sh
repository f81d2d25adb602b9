#!/usr/bin/env bash
# FIT export against GPSBabel on one 1M-record activity, side by side in one run, each figure
# printed beside its target:
#   - whole process: `trackfile convert a.fit b.fit` against
#     `gpsbabel -i garmin_fit -f a.fit -o garmin_fit -F b.fit`, the two run in turn (ours, theirs,
#     ours, ...) so that neither finds the other's memory warm; at 1M records (target: at least
#     10 times faster) and at 100k records (at least 8 times);
#   - in process, for reference: write_fit on 1M generated points (fit_writer_bench) beside the
#     CRC and copy floors of the same output, and the reading share of the conversion;
#   - that GPSBabel reads our output with the same number of points.
# usage: bench/compare_fit_writer.sh [BUILD]
# The inputs are generated once into BUILD/bench-data with bench/gen_fit.py. A missing gpsbabel is
# reported and its rows skipped.
# RUNS (default 5) runs per whole-process figure.
set -euo pipefail
source "$(dirname "$0")/fit_bench_lib.sh" "${1:-build}"
out="$data/out"
mkdir -p "$out"

bench_ms() {  # benchmark name -> real time in ms
  "$build/bench/fit_writer_bench" --benchmark_filter="^$1\$" --benchmark_format=json 2>/dev/null |
    python3 -c "import json,sys; print(f\"{json.load(sys.stdin)['benchmarks'][0]['real_time']:.1f}\")"
}

trkpts() { grep -o '<trkpt ' "$1" | wc -l; }

echo "input: $fit ($(stat -c %s "$fit") bytes, 1000000 records)"
read -r ours_s ours_peak < <(whole "$build/trackfile" convert "$fit" "$out/ours.fit")
read -r read_s read_peak < <(whole "$build/trackfile" summary "$fit")
echo "trackfile convert fit>fit: ${ours_s} s, peak ${ours_peak} MiB (of which reading, as trackfile summary: ${read_s} s)"

if [ -x "$build/bench/fit_writer_bench" ]; then
  write_ms=$(bench_ms 'BM_WriteFit/1000000')
  crc_ms=$(bench_ms 'BM_FitCrcFloor')
  copy_ms=$(bench_ms 'BM_FitCopyFloor')
  echo "write_fit in process, 1M points: ${write_ms} ms (floors of its 30 MB output: CRC ${crc_ms} ms," \
    "copy ${copy_ms} ms)"
else
  echo "fit_writer_bench not built: in-process figures skipped"
fi

if command -v gpsbabel >/dev/null; then
  for size in 1000k 100k; do
    input="$data/a$size.fit"
    [ -f "$input" ] || python3 "$here/gen_fit.py" --points "${size%k}000" --seed 1 --spikes 5 --out "$input" 2>/dev/null
    read -r mine_s _ babel_s babel_peak < <(python3 "$here/in_turn.py" -n "$runs" -- \
      "$build/trackfile" convert "$input" "$out/ours.fit" -- gpsbabel -i garmin_fit -f "$input" -o garmin_fit -F "$out/babel.fit")
    echo "in turn, $size records: trackfile convert ${mine_s} s, gpsbabel fit>fit ${babel_s} s, peak ${babel_peak} MiB"
    row "speed-up over gpsbabel fit>fit, $size (whole process)" "$(ratio "$babel_s" "$mine_s")" x \
      "$([ "$size" = 1000k ] && echo 10 || echo 8)" ge
  done
  "$build/trackfile" convert "$fit" "$out/ours.fit"
  gpsbabel -i garmin_fit -f "$out/ours.fit" -o gpx -F "$out/ours.gpx"
  row "points gpsbabel reads back from our output" "$(trkpts "$out/ours.gpx")" "" 1000000 ge
else
  echo "gpsbabel not installed: peer rows skipped"
fi

#!/usr/bin/env bash
# Whole-process comparison of the GPX import (file read + read_gpx) with Debian's gpsbabel
# reading the same indented file (`gpsbabel -i gpx -f FILE`, no output), plus the import's peak
# memory, model size and linearity; each figure is printed beside its target.
# Usage: bench/compare_gpx_peers.sh [BUILD]
# Needs BUILD/bench/gpx_reader_bench, gpsbabel and python3. Inputs are made at run time by
# bench/gen_gpx.py into BUILD/bench-data, as for the other comparisons.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/gpx_reader_bench"
data="$build/bench-data"
[ -x "$bench" ] || { echo "missing $bench: build with -DKM_BENCH=ON"; exit 1; }
command -v gpsbabel >/dev/null || { echo "gpsbabel is not installed (bench/install-peers.sh)"; exit 1; }

mkdir -p "$data"
small="$data/p100k.gpx"
large="$data/p1000k.gpx"
[ -s "$small" ] || python3 "$here/gen_gpx.py" --points 100000 --seed 1 --spikes 5 --out "$small" 2>/dev/null
[ -s "$large" ] || python3 "$here/gen_gpx.py" --points 1000000 --seed 1 --spikes 5 --out "$large" 2>/dev/null

timer() { python3 "$here/medtime.py" "$@"; }
ours_small=$(timer -n 5 --input "$small" --points 100000 --label "import 100k" -- "$bench" --import "$small")
ours_large=$(timer -n 3 --input "$large" --points 1000000 --label "import 1M" -- "$bench" --import "$large")
peer_large=$(timer -n 3 --warmup 0 --input "$large" --points 1000000 --label "gpsbabel 1M" -- gpsbabel -i gpx -f "$large")
figures=$("$bench" --import "$large")

printf '%s\n%s\n%s\n' "$ours_small" "$ours_large" "$peer_large" | cut -f1-3,6-8 |
  awk -F'\t' 'BEGIN { printf "%-14s %9s %9s %9s %9s %11s\n", "run", "median_s", "min_s", "peak_MiB", "MB/s", "points/s" }
              { printf "%-14s %9s %9s %9s %9s %11s\n", $1, $2, $3, $4, $5, $6 }'

python3 - "$ours_small" "$ours_large" "$peer_large" "$figures" <<'EOF'
import sys

small, large, peer = (float(row.split("\t")[1]) for row in sys.argv[1:4])
f = dict(item.split("=") for item in sys.argv[4].split())
points, file_bytes, model = int(f["points"]), int(f["file_bytes"]), int(f["model_bytes"])
peak = int(f["peak_rss_bytes"])
mib = 1 << 20
allowed = file_bytes + 1.2 * model

def row(label, figure, target, ok):
    print(f"{label:52s} {figure:>24s}   target {target:14s} {'ok' if ok else 'OVER'}")

row("GPX import 1M vs gpsbabel read, whole process", f"{peer / large:.1f}x ({large:.2f} s vs {peer:.2f} s)",
    ">= 4x", peer / large >= 4)
row("peak memory of the 1M import", f"{peak / mib:.0f} MiB", f"<= {allowed / mib:.0f} MiB", peak <= allowed)
row("  (file size + 1.2 x model)", f"{file_bytes / mib:.0f} + 1.2 x {model / mib:.0f} MiB", "", True)
row("model per point (1M)", f"{model / points:.1f} B", "<= 128 B", model / points <= 128)
row("linearity: import time 1M / 100k", f"{large / small:.1f}", "<= 12", large / small <= 12)
EOF

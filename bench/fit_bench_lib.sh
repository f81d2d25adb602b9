# Shared set-up and helpers of the FIT comparison scripts; sourced with the build folder as $1.
# Sets build, here, runs, data and fit (the 1M-record activity, generated once).
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=${RUNS:-5}
data="$build/bench-data"
fit="$data/a1000k.fit"
mkdir -p "$data"
[ -f "$fit" ] || python3 "$here/gen_fit.py" --points 1000000 --seed 1 --spikes 5 --out "$fit" 2>/dev/null

# "median_seconds peak_MiB" of a whole command over $runs runs (after one warm-up run).
whole() {
  python3 "$here/medtime.py" -n "$runs" -- "$@" | awk -F'\t' '{print $2, $6}'
}

verdict() {  # measured target direction(ge|le)
  python3 -c "import sys; m,t=float(sys.argv[1]),float(sys.argv[2]); ok = m>=t if sys.argv[3]=='ge' else m<=t; print('ok' if ok else 'MISSED')" "$1" "$2" "$3"
}

row() {  # label measured unit target direction
  printf '%-58s %9s%-4s target %s %s%-4s %s\n' "$1" "$2" "$3" "$([ "$5" = ge ] && echo '>=' || echo '<=')" "$4" "$3" \
    "$(verdict "$2" "$4" "$5")"
}

ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }

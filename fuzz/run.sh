#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build from its seed corpus, for at most SECONDS each (default
# 60) and less once its corpus's coverage stops growing (fuzz/run.py).
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
exec python3 "$(cd "$(dirname "$0")" && pwd)/run.py" "$build" "$seconds"

#!/usr/bin/env bash
# Builds the front end into OUT_DIR (default frontend/dist). Installs the locked packages first
# when node_modules is missing.
set -euo pipefail
cd "$(dirname "$0")"
out=${1:-dist}
if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
npx --no-install vite build --logLevel warn --outDir "$out" --emptyOutDir

#!/usr/bin/env bash
# Builds the front end into OUT_DIR (default frontend/dist). Installs the locked packages first
# when node_modules is missing or was installed from another lock file.
set -euo pipefail
cd "$(dirname "$0")"
out=${1:-dist}
bash ./install.sh
npx --no-install vite build --logLevel warn --outDir "$out" --emptyOutDir

#!/usr/bin/env bash
# Starts the application from a build folder.
set -euo pipefail
build=${1:-build}
if [ -x "$build/kestrimondal" ]; then
  exec "$build/kestrimondal"
fi
echo "There is no application window yet: the desktop shell is not built in this version."
echo "The file-format driver is ready: $build/trackfile summary FILE | $build/trackfile convert IN OUT"

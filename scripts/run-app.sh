#!/usr/bin/env bash
# Starts the application from a build folder.
set -euo pipefail
build=${1:-build}
if [ -x "$build/kestrimondal" ]; then
  exec "$build/kestrimondal"
fi
echo "The application was not built: GTK 3 and WebKitGTK 4.1 were not found (scripts/install-deps.sh installs them)." >&2
exit 1

#!/usr/bin/env bash
# Installs what the benchmarks compare against and read the screen with, on Debian 12: the
# desktop peers (GpsPrune, Viking), GPSBabel, the X tools, and the JavaScript FIT decoders into
# bench/node as its package-lock pins them. Idempotent: apt is not touched when every package is
# there, npm not when the installed decoders match the lock.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(gpsprune viking gpsbabel xvfb x11-utils xdotool nodejs npm)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # node may come from elsewhere than Debian's package; what counts is that it runs
    case "$p" in nodejs) command -v node >/dev/null 2>&1 && continue ;; npm) command -v npm >/dev/null 2>&1 && continue ;; esac
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo_cmd=(); else sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The lock as last installed is kept beside the modules: the same lock means the same install.
node_dir="$here/node"
stamp="$node_dir/node_modules/.installed-package-lock.json"
if ! cmp -s "$node_dir/package-lock.json" "$stamp"; then
  (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$node_dir/package-lock.json" "$stamp"
fi

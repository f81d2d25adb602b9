#!/usr/bin/env bash
# Installs every package the build, the application and the tests need on Debian 12.
# Idempotent: packages already present are left alone and apt is not touched at all then.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3 ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  rapidjson-dev
  gpsbabel libxml2-utils
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libbrotli-dev libcurl4-openssl-dev libsodium-dev minisign
  xvfb xauth xdotool dbus-x11 dbus-daemon openssl
  libx11-dev libxext-dev
  locales tzdata
  ca-certificates
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo_cmd=(); else sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Builds the front end into OUT_DIR (default frontend/dist). Installs the locked packages first
# when node_modules is missing or was installed from another lock file.
#
# Every build folder embeds the page, so a build is kept in node_modules/.cache/kestrimondal-page
# under a key of everything it is made from (the sources, the configuration, the locked packages
# and the VITE_ variables) and copied from there while that key stays the same. KM_PAGE_CACHE=0
# always builds.
set -euo pipefail
cd "$(dirname "$0")"
out=${1:-dist}
bash ./install.sh

cache_root=node_modules/.cache/kestrimondal-page
# The inputs, as listed for the build's dependencies in src/shell/CMakeLists.txt, and any .env
# file Vite would read.
key=$({
  find src public index.html package.json package-lock.json vite.config.ts tsconfig.json build.sh install.sh \
    -maxdepth 0 -type f -print0 2>/dev/null || true
  find src public -type f -print0 2>/dev/null || true
  find . -maxdepth 1 -name '.env*' -type f -print0
} | LC_ALL=C sort -z | xargs -0 -r sha256sum | { cat; env | LC_ALL=C grep '^VITE_' | LC_ALL=C sort || true; } |
  sha256sum | cut -d' ' -f1)
cached=$cache_root/$key

if [ "${KM_PAGE_CACHE:-1}" != 0 ] && [ -f "$cached/.complete" ]; then
  rm -rf "$out"
  mkdir -p "$out"
  cp -R "$cached"/. "$out"/
  rm -f "$out/.complete"
  touch "$cached"
  echo "the page as built before (${key:0:12})"
  exit 0
fi

npx --no-install vite build --logLevel warn --outDir "$out" --emptyOutDir

# Kept whole or not at all: a copy in a folder of its own, renamed into place once complete.
# Only the few most recently used builds are kept.
mkdir -p "$cache_root"
partial=$(mktemp -d "$cache_root/.partial-XXXXXX")
cp -R "$out"/. "$partial"/
touch "$partial/.complete"
rm -rf "$cached"
mv -T "$partial" "$cached" 2>/dev/null || rm -rf "$partial"
ls -1t "$cache_root" | tail -n +5 | while IFS= read -r old; do rm -rf "${cache_root:?}/$old"; done

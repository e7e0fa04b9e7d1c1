#!/usr/bin/env bash
# Installs the Debian packages the viewer, its tools and its tests need, only
# those that are missing. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0 libegl-dev
  libglm-dev libjpeg62-turbo-dev libpng-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libassimp-dev assimp-utils assimp-testmodels libstb-dev
  xvfb xdotool x11-apps x11-utils imagemagick python3
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl man-db python3-xlib
  help2man appstream bubblewrap
  libtinygltf-dev nodejs f3d chromium
  clang libclang-rt-14-dev
)
# Debian's nodejs comes without npm; some other builds of nodejs bring it.
command -v npm >/dev/null 2>&1 || packages+=(npm)

# The glTF validator the export tests run, from npm at the version the lock
# file pins; installed beside its package file.
install_validator() {
  local dir="$root/tools/gltf-validator"
  [ -f "$dir/node_modules/gltf-validator/package.json" ] && return 0
  (cd "$dir" && run_root npm ci --no-audit --no-fund --loglevel=error)
}

# The web page's packages (three.js, esbuild, and puppeteer-core for its
# browser tests, which drives Debian's chromium), as the lock file pins them.
install_web() {
  local dir="$root/tools/web"
  [ -f "$dir/node_modules/.package-lock.json" ] && cmp -s "$dir/package-lock.json" "$dir/node_modules/.nadro-lock" && return 0
  (cd "$dir" && run_root npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.nadro-lock)
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

run_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  run_root apt-get update -q
  run_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
install_validator
install_web

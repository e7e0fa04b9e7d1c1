#!/usr/bin/env bash
# Installs the missing Debian packages, then configures and builds the viewer,
# its tools and its tests.
#   scripts/build.sh [BUILD_DIR] [CMAKE_OPTION...]
# BUILD_DIR defaults to build (inside the checkout); further arguments go to
# CMake as they are (for example -DNADRO_WERROR=ON).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-build}
[ $# -gt 0 ] && shift
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac

bash "$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S "$root" -B "$build_dir" "$@"
cmake --build "$build_dir" -j "$jobs"

#!/usr/bin/env bash
# Builds everything (installing missing Debian packages first) and runs the
# whole test suite. The tests need no display: they run on SDL's offscreen
# video driver with Mesa's software GL.
#   scripts/run-tests.sh [BUILD_DIR] [CMAKE_OPTION...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-build}
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac

bash "$root/scripts/build.sh" "$@"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cd "$build_dir"
# Under AddressSanitizer, LeakSanitizer's own scan of thread-local storage
# crashes (a read near address zero inside the scan, after the test has
# passed) in programs that have loaded and unloaded the GL driver, which every
# program with a window does; the sanitizer build's tests therefore run
# without the leak check. The fuzz runs keep it for the loaders.
if grep -q '^NADRO_SANITIZE:BOOL=ON' CMakeCache.txt 2>/dev/null; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
fi
ctest --output-on-failure -j "$jobs"

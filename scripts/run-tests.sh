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
# Under AddressSanitizer, LeakSanitizer's thread tracer can crash at a GL
# program's exit while it walks the worker threads Mesa's software renderer
# leaves (a null read inside the tracer; nothing leaked). Without those
# threads the pictures are the same and the leak check runs for every test.
if grep -q '^NADRO_SANITIZE:BOOL=ON' CMakeCache.txt 2>/dev/null; then
  export LP_NUM_THREADS=0
fi
ctest --output-on-failure -j "$jobs"

#!/usr/bin/env bash
# Frame time of the web page (zqs web) in headless chromium with software
# WebGL against the desktop viewer's headless frame time, on the demo scene,
# taking turns ROUNDS times; prints each one's median and the ratio.
#   bench/web-frame-vs-viewer.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
# Where chromium cannot start the script says so and skips (77), which is
# no failure here.
status=0
node "$root/tools/web/test/frame-bench.mjs" --zqs "$build/bin/zqs" --viewer "$build/bin/nadro" \
  --run-dir "$build/run" --rounds "$rounds" || status=$?
[ "$status" -eq 77 ] && status=0
exit "$status"

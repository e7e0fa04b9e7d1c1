#!/usr/bin/env bash
# Frame time of the web page (zqs web) in headless chromium with software
# WebGL against the desktop viewer's headless frame time, on the demo scene,
# taking turns ROUNDS times; prints each one's median and the ratio. First
# with SwiftShader (what headless chromium gives without a GPU), then with
# the system's GL through ANGLE (Mesa's llvmpipe on a machine without one,
# the viewer's own rasteriser).
#   bench/web-frame-vs-viewer.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
# Where chromium cannot start (or cannot draw with that GL) the script says
# so and skips (77), which is no failure here.
for gl in swiftshader mesa; do
  status=0
  node "$root/tools/web/test/frame-bench.mjs" --zqs "$build/bin/zqs" --viewer "$build/bin/nadro" \
    --run-dir "$build/run" --rounds "$rounds" --gl "$gl" || status=$?
  [ "$status" -eq 77 ] && status=0
  [ "$status" -eq 0 ] || exit "$status"
done

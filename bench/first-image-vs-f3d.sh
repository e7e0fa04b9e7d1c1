#!/usr/bin/env bash
# Time to first image, side by side: the viewer on the demo scene (headless,
# one frame, a PNG) and f3d on the same scene exported to glTF (a PNG of
# 640 x 480), taking turns on one Xvfb display, ROUNDS times each. Prints
# each program's median and the ratio.
#   bench/first-image-vs-f3d.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-7}
command -v f3d >/dev/null || { echo "f3d is not installed" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/zqs" demo "$work" >/dev/null
"$build/bin/zqs" export "$work/nadro/nadro22h.zqs" -o "$work/demo.glb" >/dev/null

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -e
  cd "$1"
  time_of() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
  for i in $(seq "$3"); do
    echo "nadro $(time_of env SDL_VIDEODRIVER=offscreen "$2/bin/nadro" --headless --frames 1 --screenshot "$1/n.png")"
    echo "f3d $(time_of f3d --output "$1/f.png" --resolution 640,480 "$1/demo.glb")"
  done' _ "$work" "$build" "$rounds" > "$work/times"

median() { grep "^$1 " "$work/times" | cut -d" " -f2 | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
nadro=$(median nadro)
f3d=$(median f3d)
echo "time to first image, median of $rounds: nadro ${nadro} s, f3d ${f3d} s, ratio $(echo "scale=3; $nadro / $f3d" | bc)"

#!/usr/bin/env bash
# Times the old and the new scene target at the same moment, for a host
# whose speed changes within seconds: each turn runs the old speed driver
# once and, side by side on another core (swapped every turn), the new one
# again and again until the old one ends, each run as measure.sh runs it
# (a new process, 3 rounds, 5 timings); it prints the old median, the
# median of the new runs and their ratio, then the median of the turns'
# ratios.
# With COPIES above 1 it runs instead COPIES copies of the old driver at
# once, then COPIES copies of the new one (as that many fuzz workers would
# run), and prints the median of each side's copies:
#   fuzz/speed/together.sh [TURNS [COPIES [FOLDER]]]
# Run fuzz/speed/measure.sh first: it builds both drivers.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
turns=${1:-8}
copies=${2:-1}
inputs=$(cd "${3:-$root/fuzz/speed/scene}" && pwd)
old="$root/build-fuzz-old/build/fuzz/load_scene_fuzz_speed"
new="$root/build-fuzz/fuzz/scene_fuzz_speed"
for bin in "$old" "$new"; do
  [ -x "$bin" ] || { echo "$bin is missing: run fuzz/speed/measure.sh first" >&2; exit 2; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
timed() { taskset -c "$1" "${@:2}" | awk '/^median/ {print $2}'; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$copies" -gt 1 ]; then
  for side in old new; do
    bin=$old
    [ $side = new ] && bin=$new
    for c in $(seq 0 $((copies - 1))); do
      timed $((c % $(nproc))) "$bin" "$inputs" 3 5 > "$out/$side.$c" &
    done
    wait
    echo "$side: $(cat "$out"/$side.* | sort -n | tr '\n' ' ')-> median $(cat "$out"/$side.* | median) us"
  done
  exit 0
fi
for turn in $(seq "$turns"); do
  a=2
  b=4
  [ $((turn % 2)) = 0 ] && { a=4; b=2; }
  timed $a "$old" "$inputs" 1 3 > "$out/old" &
  oldRun=$!
  : > "$out/new"
  while kill -0 $oldRun 2> /dev/null; do timed $b "$new" "$inputs" 3 5 >> "$out/new"; done
  wait
  awk -v o="$(cat "$out/old")" -v n="$(median < "$out/new")" \
    'BEGIN { printf "old %d us, new %d us an input: %.1fx\n", o, n, o / n }' | tee -a "$out/turns"
done
echo "median ratio: $(sed 's/.*: \([0-9.]*\)x/\1/' "$out/turns" | median)x"

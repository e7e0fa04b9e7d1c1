#!/usr/bin/env bash
# Measures the scene fuzz target's speed against the target as it was at
# commit 6166678 (before the one-input functions: a temporary file an input,
# the scene stores set up by hand), on the same inputs, both built with the
# fuzz flags (Clang, coverage, ASan, UBSan) and timed by SpeedDriver.cpp
# in one process without libFuzzer's mutations:
#   fuzz/speed/measure.sh [ROUNDS [REPEATS [FOLDER [WARMUP]]]]
# FOLDER defaults to fuzz/speed/scene: 330 inputs of a corpus grown by a
# libFuzzer campaign of the scene target. The new target is built in
# build-fuzz (as fuzz/run.sh builds it), the old one in build-fuzz-old from
# `git archive` of the commit. Prints each target's timings, their medians
# and the ratio of the medians. WARMUP (inputs, default one round) is run
# by each target before its timings: with 60000 both are timed in
# the state of a running campaign, on memory the sanitizer's quarantine
# recycles, instead of on the fresh pages of a new process.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rounds=${1:-3}
repeats=${2:-5}
inputs=$(cd "${3:-$root/fuzz/speed/scene}" && pwd)
export NADRO_SPEED_WARMUP=${4:-0}
old_commit=6166678
new="$root/build-fuzz"
old="$root/build-fuzz-old"

CC=clang CXX=clang++ cmake -S "$root" -B "$new" -DNADRO_FUZZ=ON -DNADRO_BUILD_TESTS=OFF -DNADRO_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$new" -j 4 --target scene_fuzz_speed > /dev/null

if [ ! -f "$old/build/CMakeCache.txt" ]; then
  rm -rf "$old/source"
  mkdir -p "$old/source"
  git -C "$root" archive "$old_commit" | tar -x -C "$old/source"
  # The old target's source with the driver's main instead of libFuzzer's.
  cat >> "$old/source/fuzz/CMakeLists.txt" <<CMAKE
add_executable(load_scene_fuzz_speed load_scene_fuzz.cpp "$root/fuzz/speed/SpeedDriver.cpp")
target_link_libraries(load_scene_fuzz_speed PRIVATE nadro_lib)
CMAKE
  CC=clang CXX=clang++ cmake -S "$old/source" -B "$old/build" -DNADRO_FUZZ=ON -DNADRO_BUILD_TESTS=OFF \
    -DNADRO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
# Again each time: the driver is this tree's.
cmake --build "$old/build" -j 4 --target load_scene_fuzz_speed > /dev/null

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), warm-up: $NADRO_SPEED_WARMUP inputs"
# Leaks are looked for once at the end, as libFuzzer does by default.
echo "old target ($old_commit):"
old_line=$("$old/build/fuzz/load_scene_fuzz_speed" "$inputs" "$rounds" "$repeats" | tee /dev/stderr | tail -1)
echo "new target ($(git -C "$root" rev-parse --short HEAD)):"
new_line=$("$new/fuzz/scene_fuzz_speed" "$inputs" "$rounds" "$repeats" | tee /dev/stderr | tail -1)
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
old_us=$(echo "$old_line" | awk '{print $2}')
new_us=$(echo "$new_line" | awk '{print $2}')
awk -v o="$old_us" -v n="$new_us" 'BEGIN { printf "median: old %d us, new %d us an input: %.1fx\n", o, n, o / n }'

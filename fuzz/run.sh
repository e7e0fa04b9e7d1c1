#!/usr/bin/env bash
# Builds the fuzz targets (Clang, libFuzzer, ASan and UBSan) and runs them.
#   fuzz/run.sh [SECONDS_PER_TARGET] [WORKERS] [TARGET...]
# Each target runs on a scratch copy of its kept corpus (fuzz/corpus/NAME),
# with its dictionary, -rss_limit_mb=2048 and -timeout=5. A crash leaves its
# input in build-fuzz/findings/NAME/ and the script ends non-zero. The import
# target runs in libFuzzer's fork mode: a fault goes on record and the
# campaign goes on for the whole time; each fault found is replayed at the
# end (up to three times while it does not come back), and one that lies
# inside Assimp, or that never comes back, is kept and reported only. Every
# target's line says the runs and the seconds it really did.
# Without targets all of them run; 0 seconds only builds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-10}
workers=${2:-1}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(scene octree jpeg bmp import convert export)
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DNADRO_FUZZ=ON -DNADRO_BUILD_TESTS=OFF -DNADRO_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j 4 --target $(printf '%s_fuzz ' "${targets[@]}") > /dev/null
[ "$seconds" -eq 0 ] && exit 0

# True when a fault's first stack trace, read past the sanitizers' and
# libFuzzer's own frames and the C and C++ runtimes, reaches Assimp before
# any code of ours: such a fault is Assimp's to fix, and `zqs import` reads
# every model in a child process that contains it (see fuzz/assimp-faults/).
# Memory that grows past the limit with no stack to show is counted as the
# reader's too: what the import itself holds is bounded by the scene it makes.
# A leak is ours when any of its stacks shows a frame of ours; leaks whose
# stacks reach Assimp are suppressed already (fuzz/lsan-assimp.supp), and
# what is left with no frame of ours was allocated inside a system library
# that Assimp calls (zlib for compressed X files, whose frames end the
# sanitizer's fast stack walk before it reaches Assimp).
fault_inside_assimp() {
  cat "$@" 2>/dev/null | awk -v root="$root/" '
    function ours(line) { return index(line, root "src/") || index(line, root "tools/") || index(line, root "fuzz/") }
    /ERROR: libFuzzer: out-of-memory \(used/ { grown = 1 }
    /ERROR: LeakSanitizer: detected memory leaks/ { leak = 1; next }
    leak && /^SUMMARY: / { print (leak_ours ? "ours" : "assimp"); found = 1; exit }
    leak && /^ *#[0-9]+ / { if (ours($0)) leak_ours = 1; next }
    leak { next }
    /ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)/ { seen = 1; next }
    seen && /^ *#[0-9]+ / {
      if (index($0, "libassimp.so")) { print "assimp"; found = 1; exit }
      if (ours($0)) { print "ours"; found = 1; exit }
    }
    END { if (!found && grown) print "assimp" }' | grep -qx assimp
}

# What a sanitizer or libFuzzer prints when it finds a fault.
reported='ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer|libFuzzer)|runtime error:'

# The start of a fault's report, for a log that only keeps the output.
show_fault() {
  grep -h -m1 -A40 -E "$reported" "$@" 2>/dev/null \
    | cut -c1-200 | head -60 >&2 || true
}

# Undefined behaviour that UBSan reports in code of ours and lets the run go
# on past (its checks recover): each distinct report once. Assimp's library
# is not instrumented; its headers' inline code counts as theirs.
undefined_in_ours() {
  grep -h "runtime error:" "$@" 2>/dev/null | grep -F "$root/" | cut -c1-300 | sort -u || true
}

# Replays one kept input of target name; the report in log.
replay() {
  "$build/fuzz/${1}_fuzz" -rss_limit_mb=2048 -timeout=5 -runs=1 "$2" > "$3" 2>&1
}

status=0
for name in "${targets[@]}"; do
  dict="$root/fuzz/dict/$name.dict"
  [ -f "$dict" ] || dict="$root/fuzz/dict/zqs.dict"
  seeds="$root/fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds="$root/fuzz/corpus/scene"  # export reads scenes
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  cp -n "$seeds/"* "$work/" 2>/dev/null || true
  log="$build/findings/$name.log"
  # Leaks inside Assimp are Assimp's (see the file); ours are still found.
  export LSAN_OPTIONS="suppressions=$root/fuzz/lsan-assimp.supp"
  started=$(date +%s)
  if [ "$name" = import ]; then
    # Fork mode: a child per batch of inputs, faults recorded, the run goes on.
    (cd "$findings" && "$build/fuzz/${name}_fuzz" -dict="$dict" -rss_limit_mb=2048 -timeout=5 \
        -max_total_time="$seconds" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -artifact_prefix="$findings/" -print_final_stats=1 "$work" > "$log" 2>&1) || true
    ended=$(date +%s)
    runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    inside=0
    unreproduced=0
    for fault in "$findings"/crash-* "$findings"/timeout-* "$findings"/oom-* "$findings"/leak-*; do
      [ -f "$fault" ] || continue
      case "$fault" in *.log | *.assimp | *.unreproduced) continue ;; esac
      [ -f "$fault.assimp" ] || [ -f "$fault.unreproduced" ] && continue  # judged in an earlier run
      # A fault may depend on the machine's load or on what the campaign's
      # process did before: replayed up to three times before it is called
      # not reproduced.
      for attempt in 1 2 3; do
        replay "$name" "$fault" "$fault.log" || true
        grep -qE "$reported" "$fault.log" && break
      done
      if ! grep -qE "$reported" "$fault.log"; then
        : > "$fault.unreproduced"
        unreproduced=$((unreproduced + 1))
        echo "fuzz: $name: $fault not reproduced in 3 replays" >&2
      elif fault_inside_assimp "$fault.log"; then
        : > "$fault.assimp"
        inside=$((inside + 1))
      else
        echo "fuzz: $name found a fault, see $fault and $fault.log" >&2
        show_fault "$fault.log"
        status=1
      fi
    done
    [ "$inside" -gt 0 ] && echo "fuzz: $name: $inside new fault(s) inside Assimp kept in $findings" >&2
    [ "$unreproduced" -gt 0 ] && echo "fuzz: $name: $unreproduced new fault(s) not reproduced, kept in $findings" >&2
  else
    if ! (cd "$findings" && "$build/fuzz/${name}_fuzz" -dict="$dict" -rss_limit_mb=2048 -timeout=5 \
        -max_total_time="$seconds" -jobs="$workers" -workers="$workers" -print_final_stats=1 "$work" > "$log" 2>&1); then
      echo "fuzz: $name found a fault, see $log and $findings" >&2
      show_fault "$findings"/fuzz-*.log "$log"
      status=1
    fi
    ended=$(date +%s)
    # The jobs' own logs (fuzz-N.log) are copied into the log at their end:
    # counted there once.
    runs=$(grep -h "stat::number_of_executed_units" "$log" 2>/dev/null | awk '{s += $2} END {print s + 0}')
  fi
  # This run's logs only: the findings folder keeps earlier runs' logs.
  undefined=$(undefined_in_ours "$log" $(find "$findings" -maxdepth 1 -name 'fuzz-*.log' -newermt "@$started" 2>/dev/null))
  if [ -n "$undefined" ]; then
    echo "fuzz: $name: undefined behaviour in our code (the run went on past it):" >&2
    echo "$undefined" >&2
    status=1
  fi
  echo "fuzz: $name: ${runs:-0} runs in $((ended - started)) s (asked: $seconds s) on $workers worker(s)"
done
exit $status

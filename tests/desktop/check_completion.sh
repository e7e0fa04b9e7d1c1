#!/usr/bin/env bash
# The bash completions of nadro and zqs, as bash runs them on TAB:
#   check_completion.sh COMPLETION_DIR
set -uo pipefail

dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir scenes
touch a.zqs B.ZQS duck.dae walk.txt shot.png scenes/c.zqs

# shellcheck source=/dev/null
source "$dir/nadro" && source "$dir/zqs" || { echo "FAILED: the completions do not load"; exit 1; }

failures=0
# WORDS... = EXPECTED: the words typed (the last one the one completed).
check() {
  local expected=${*##*= } line=${*% = *}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "_${COMP_WORDS[0]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "FAILED: '$line' completes to '$got', not '$expected'"
    failures=$((failures + 1))
  fi
}

check "zqs im = import"
check "zqs i = import info"
check "zqs help ex = export"
check "zqs info --j = --json"
check "zqs info  = B.ZQS a.zqs scenes/"
check "zqs import  = B.ZQS a.zqs duck.dae scenes/ shot.png walk.txt"
check "zqs import duck.dae -o  = B.ZQS a.zqs scenes/"
check "zqs import duck.dae --up  = y z"
check "zqs import duck.dae --up y --sc = --scale"
check "zqs demo  = scenes/"
check "nadro --time = --timedemo"
check "nadro --thu = --thumbnail"
check "nadro  = B.ZQS a.zqs scenes/"
check "nadro sc = scenes/"
check "nadro --screenshot  = scenes/ shot.png"
check "nadro --record  = scenes/ walk.txt"
check "nadro --timedemo  = demo scenes/ walk.txt"
check "nadro --timedemo d = demo"
check "nadro --frames  = "
check "nadro --thumbnail 256  = B.ZQS a.zqs scenes/"
check "nadro --thumbnail 256 a.zqs  = scenes/ shot.png"

[ $failures -eq 0 ] || exit 1
echo "passed"

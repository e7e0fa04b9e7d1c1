#!/usr/bin/env bash
# Fails when the manual page leaves out an option or a command that the
# program's own help lists:
#   check_manual.sh nadro|zqs PROGRAM MANUAL.1 [WORD]
# Every word of the help that starts with "-" (options, in tables and in
# prose), and for zqs every command of `zqs help` ("zqs import") and the
# options of its own help, must show in the page as man renders it. WORD,
# when given, is first taken out of a copy of the page (the test that this
# check sees a missing option). Read apart from the page's generator, so
# that the two cannot share a mistake.
set -uo pipefail

kind=$1
program=$2
manual=$3
without=${4:-}

export SDL_VIDEODRIVER=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$manual" "$work/page.1"
[ -n "$without" ] && sed -i "/$(sed 's/-/\\\\-/g' <<<"$without")/d" "$work/page.1"
# Wide and without hyphenation, so that no name is broken over two lines.
page=$(MANWIDTH=1000 man --no-hyphenation --no-justification -P cat -l "$work/page.1" 2>&1)

options_of() {  # HELP TEXT: every word starting with - or --
  grep -oE -- '(^|[][ ,(|])--?[a-z][a-z0-9-]*' <<<"$1" | sed -E 's/^[][ ,(|]//' | sort -u
}

wanted=()
if [ "$kind" = nadro ]; then
  mapfile -t wanted < <(options_of "$("$program" --help)")
else
  mapfile -t commands < <("$program" help | sed -nE 's/^  zqs ([a-z][a-z0-9-]*) .*/\1/p' | grep -vx help)
  [ ${#commands[@]} -gt 0 ] || { echo "FAILED: zqs help lists no command"; exit 1; }
  for command in "${commands[@]}"; do
    wanted+=("zqs $command")
    mapfile -t -O ${#wanted[@]} wanted < <(options_of "$("$program" help "$command")")
  done
  mapfile -t -O ${#wanted[@]} wanted < <(options_of "$("$program" help)")
fi
[ ${#wanted[@]} -gt 3 ] || { echo "FAILED: the help of $program lists almost nothing"; exit 1; }

missing=0
for word in "${wanted[@]}"; do
  if ! grep -qE -- "(^|[^a-z0-9-])$(sed 's/[.]/\\./g' <<<"$word")([^a-z0-9-]|$)" <<<"$page"; then
    echo "FAILED: $word is in the help of $kind but not in its manual"
    missing=$((missing + 1))
  fi
done
[ $missing -eq 0 ] || exit 1
echo "passed: ${#wanted[@]} names"

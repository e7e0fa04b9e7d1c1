#!/usr/bin/env bash
# Builds the viewer (installing missing Debian packages first) and runs it
# from the build's run directory, where its start scene nadro/nadro22h.zqs
# is looked for. Arguments go to the viewer (nadro --help lists them); a
# scene or screenshot named relative to where you are is found there.
# Without a display the viewer runs headless. The build is quiet: one line
# when something was built, the compiler's messages when it fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! bash "$root/scripts/build.sh" build >"$log" 2>&1; then
  # What the compiler and the tools said, without the build's progress lines.
  grep -vE '^\[ *[0-9]+%\] |^-- |^make(\[[0-9]+\])?: (Entering|Leaving)|^Consolidate compiler|^Scanning dependencies' \
    "$log" >&2 || true
  echo "run-viewer: the build failed" >&2
  exit 1
fi
built=$(grep -cE '^\[ *[0-9]+%\] (Building|Linking)' "$log" || true)
[ "$built" -gt 0 ] && echo "run-viewer: built ($built steps)" >&2

args=()
# The values still to come of the option before: p a path (made absolute,
# since the viewer runs in build/run), v another value.
pending=""
for arg in "$@"; do
  kind=${pending:0:1}
  pending=${pending:1}
  if [ "$kind" = p ] && [ "$arg" != demo ] || { [ -z "$kind" ] && [ "${arg#-}" = "$arg" ] && [ -e "$arg" ]; }; then
    arg=$(realpath -m -- "$arg")
  fi
  if [ -z "$kind" ]; then
    case "$arg" in
      --screenshot | --record | --timedemo | --log) pending=p ;;
      --thumbnail) pending=vpp ;;
      --thumbnail=*) pending=pp ;;
      --screenshot=* | --record=* | --timedemo=* | --log=*)
        value=${arg#*=}
        [ "$value" = demo ] || arg="${arg%%=*}=$(realpath -m -- "$value")" ;;
    esac
  fi
  args+=("$arg")
done
headless=0
for arg in "${args[@]}"; do
  case "$arg" in --headless | --thumbnail | --thumbnail=*) headless=1 ;; esac  # a thumbnail is always drawn headless
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ $headless -eq 0 ]; then
  echo "run-viewer: no display, running headless (add --frames N to end after N frames)" >&2
  args+=(--headless)
fi

cd "$root/build/run"
exec "$root/build/bin/nadro" "${args[@]}"

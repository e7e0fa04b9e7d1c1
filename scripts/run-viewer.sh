#!/usr/bin/env bash
# Builds the viewer (installing missing Debian packages first) and runs it
# from the build's run directory, where its start scene nadro/nadro22h.zqs
# is looked for. Arguments go to the viewer (nadro --help lists them); a
# scene or screenshot named relative to where you are is found there.
# Without a display the viewer runs headless.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/build.sh" build

args=()
expect_path=0
for arg in "$@"; do
  if [ $expect_path -eq 1 ] || { [ "${arg#-}" = "$arg" ] && [ -e "$arg" ]; }; then
    arg=$(realpath -m -- "$arg")
  fi
  expect_path=0
  [ "$arg" = "--screenshot" ] && expect_path=1
  case "$arg" in --screenshot=*) arg="--screenshot=$(realpath -m -- "${arg#--screenshot=}")" ;; esac
  args+=("$arg")
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-viewer: no display, running headless (add --frames N to end after N frames)" >&2
  args+=(--headless)
fi

cd "$root/build/run"
exec "$root/build/bin/nadro" "${args[@]}"

#!/usr/bin/env bash
# Imports models with two zqs programs (an older build and a newer one) and
# compares what each wrote: exit code, summary (the reader limits aside),
# error text, and every byte of the scene and its textures. Prints one line
# per model: "same", or DIFF with what differs (the folders are kept and
# named). Ends with a count. Every model of Debian's assimp-testmodels
# unless models are given.
#   scripts/import-compare.sh OLD_ZQS NEW_ZQS [MODEL...]
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_ZQS NEW_ZQS [MODEL...]" >&2
  exit 2
fi
old=$(realpath "$1") new=$(realpath "$2")
shift 2
work=$(mktemp -d)

compare_one() {
  local old=$1 new=$2 work=$3 model=$4
  local dir
  dir=$(mktemp -d "$work/m.XXXXXX")
  mkdir -p "$dir/old" "$dir/new"
  for side in old new; do
    local zqs=$old
    [ "$side" = new ] && zqs=$new
    (cd "$dir/$side" && timeout 600 "$zqs" import "$model" -o scene.zqs >summary 2>errors; echo $? >code)
    grep -v "reader limits" "$dir/$side/summary" >"$dir/$side/summary.kept"
  done
  local what=""
  cmp -s "$dir/old/code" "$dir/new/code" || what="exit code"
  [ -z "$what" ] && ! cmp -s "$dir/old/summary.kept" "$dir/new/summary.kept" && what="summary"
  [ -z "$what" ] && ! cmp -s "$dir/old/errors" "$dir/new/errors" && what="errors"
  [ -z "$what" ] && ! diff -rq -x summary -x summary.kept -x errors -x code "$dir/old" "$dir/new" >/dev/null && what="files"
  if [ -z "$what" ]; then
    echo "same $model"
    rm -rf "$dir"
  else
    echo "DIFF $model: $what (kept in $dir)"
  fi
}
export -f compare_one

if [ $# -gt 0 ]; then
  for model in "$@"; do compare_one "$old" "$new" "$work" "$(realpath "$model")"; done
else
  # The same files as the import sweep: no pictures, shaders or notes.
  find /usr/share/assimp/models -type f \
    ! -iname '*.png' ! -iname '*.jpg' ! -iname '*.jpeg' ! -iname '*.tga' ! -iname '*.bmp' ! -iname '*.dds' \
    ! -iname '*.txt' ! -iname '*.bin' ! -iname '*.mtl' ! -iname '*.glsl' ! -iname '*.vert' ! -iname '*.frag' \
    ! -iname '*.md' ! -iname '*.material' ! -iname '*.xml' ! -iname '*.skeleton' ! -iname '*.gif' ! -iname '*.pcx' \
    ! -iname 'README*' ! -iname '*.license' ! -path '*/ReferenceImages/*' -print0 | sort -z |
    xargs -0 -P 4 -I{} bash -c 'compare_one "$0" "$1" "$2" "$3"' "$old" "$new" "$work" {}
fi | tee "$work/results"
echo "same $(grep -c '^same ' "$work/results"), different $(grep -c '^DIFF ' "$work/results")"
grep -q '^DIFF ' "$work/results" || rm -rf "$work"

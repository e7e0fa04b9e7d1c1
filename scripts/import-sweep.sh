#!/usr/bin/env bash
# Imports every model of Debian's assimp-testmodels with zqs import and loads
# each scene written with zqs info, as the viewer loads it. Prints one line
# per model: ok (imported, loads with no message), refused (the model reader
# refused the model: Assimp itself cannot read it), CONTAINED (the reader
# crashed or ran away and was stopped), or FAIL (a scene that does not load
# cleanly, or an import that failed for another reason). Ends with a count.
#   scripts/import-sweep.sh [BUILD_DIR] [MODELS_DIR]
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
models=${2:-/usr/share/assimp/models}
zqs=$build/bin/zqs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sweep_one() {
  local zqs=$1 work=$2 model=$3
  local dir
  dir=$(mktemp -d "$work/m.XXXXXX")
  local out
  out=$(cd "$dir" && timeout 120 "$zqs" import "$model" -o scene.zqs 2>&1 >/dev/null)
  local rc=$?
  if [ $rc -ne 0 ]; then
    case "$out" in
      *"crashed"*|*"took longer"*|*"ran out of memory"*|*"ended without"*) echo "CONTAINED $model: $out" ;;
      *"No meshes remaining"*|*"no triangles"*|*"contains no faces"*) echo "empty $model: $out" ;;
      *"cannot read the model"*|*"unsupported"*) echo "refused $model: $out" ;;
      *) echo "FAIL $model: $out" ;;
    esac
  else
    local info
    info=$(cd "$dir" && timeout 120 "$zqs" info scene.zqs 2>&1)
    local irc=$?
    if [ $irc -eq 0 ] && grep -q "^messages: 0" <<<"$info"; then
      echo "ok $model"
    else
      echo "FAIL $model: zqs info exit $irc: $(grep -v '^ ' <<<"$info" | tail -3 | tr '\n' ' ')"
    fi
  fi
  rm -rf "$dir"
}
export -f sweep_one

# Files that are no models: pictures, shaders, buffers, notes, materials.
find "$models" -type f \
  ! -iname '*.png' ! -iname '*.jpg' ! -iname '*.jpeg' ! -iname '*.tga' ! -iname '*.bmp' ! -iname '*.dds' \
  ! -iname '*.txt' ! -iname '*.bin' ! -iname '*.mtl' ! -iname '*.glsl' ! -iname '*.vert' ! -iname '*.frag' \
  ! -iname '*.md' ! -iname '*.material' ! -iname '*.xml' ! -iname '*.skeleton' ! -iname '*.gif' ! -iname '*.pcx' \
  ! -iname 'README*' ! -iname '*.license' ! -path '*/ReferenceImages/*' -print0 | sort -z |
  xargs -0 -P 4 -I{} bash -c 'sweep_one "$0" "$1" "$2"' "$zqs" "$work" {} | sort -k2 > "$work/results"
cat "$work/results"
echo "ok $(grep -c "^ok " "$work/results"), empty $(grep -c "^empty " "$work/results"), refused $(grep -c '^refused ' "$work/results"), contained $(grep -c '^CONTAINED ' "$work/results"), failed $(grep -c '^FAIL ' "$work/results")"

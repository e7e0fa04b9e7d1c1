#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what the desktop sees
# (the desktop entry, the file type, the manuals, the completions, the
# software centre's description, the thumbnailer):
#   check_install.sh BUILD_DIR WORK_DIR CONFIGURED_DATA_DIR
# Exit code 0 passed, 1 failed, 77 skipped (a desktop tool is missing).
set -uo pipefail

build=$1
work=$2
configured_data=$3

for tool in desktop-file-validate update-mime-database xdg-mime mimetype man appstreamcli identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: missing $tool (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAILED: cmake --install"
  exit 1
fi

for file in bin/nadro bin/zqs share/nadro/nadro/nadro22h.zqs share/nadro/nadro/textures/bricks.jpg \
    share/applications/nadro.desktop share/mime/packages/nadro.xml \
    share/icons/hicolor/scalable/apps/nadro.svg share/man/man1/nadro.1 share/man/man1/zqs.1 \
    share/nadro/nadro/demo-walk.txt share/thumbnailers/nadro.thumbnailer \
    share/metainfo/org.nadro.nadro.metainfo.xml share/bash-completion/completions/nadro \
    share/bash-completion/completions/zqs; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done

# The desktop entry and the software centre's description.
desktop-file-validate "$prefix/share/applications/nadro.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.nadro.nadro.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"

# The installed completions complete as bash runs them.
bash "$(dirname "$0")/../desktop/check_completion.sh" "$prefix/share/bash-completion/completions" ||
  fail "the installed bash completions"

# The file type, in a private XDG data directory of its own; the entry
# opens files of that type.
export HOME=$work/home
export XDG_DATA_HOME=$work/xdg-home
export XDG_DATA_DIRS=/usr/share
export XDG_CONFIG_HOME=$work/xdg-config
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/mime/packages" "$XDG_DATA_HOME/applications"
cp "$prefix/share/mime/packages/nadro.xml" "$XDG_DATA_HOME/mime/packages/"
update-mime-database "$XDG_DATA_HOME/mime" || fail "update-mime-database"
cp "$prefix/share/nadro/nadro/nadro22h.zqs" "$work/Some Scene.ZQS.zqs"
type=$(xdg-mime query filetype "$work/Some Scene.ZQS.zqs")
[ "$type" = "application/x-zqs-scene" ] || fail "xdg-mime query filetype gave '$type'"
cp "$prefix/share/applications/nadro.desktop" "$XDG_DATA_HOME/applications/"
xdg-mime default nadro.desktop application/x-zqs-scene
default=$(xdg-mime query default application/x-zqs-scene)
[ "$default" = "nadro.desktop" ] || fail "xdg-mime query default gave '$default'"

# The manual pages, as man finds them under the prefix, without warnings.
for page in nadro zqs; do
  text=$(MANPATH=$prefix/share/man MANWIDTH=80 man -P cat "$page" 2>"$work/man-$page.err")
  grep -q "EXIT STATUS" <<<"$text" || fail "man $page shows no page"
  [ -s "$work/man-$page.err" ] && fail "man $page: $(cat "$work/man-$page.err")"
  man --warnings -l "$prefix/share/man/man1/$page.1" >/dev/null 2>"$work/warn-$page.err"
  [ -s "$work/warn-$page.err" ] && fail "man --warnings $page: $(cat "$work/warn-$page.err")"
done

# Started in an empty folder, the installed viewer shows the installed demo.
mkdir -p "$work/empty"
run_viewer() {  # PROGRAM: runs it headless in the empty folder; stderr in $work/viewer.err
  (cd "$work/empty" && "$1" --headless --frames 3 --stats) >/dev/null 2>"$work/viewer.err"
}
run_viewer "$prefix/bin/nadro"
code=$?
[ $code -eq 0 ] || fail "installed nadro in an empty folder: exit code $code: $(cat "$work/viewer.err")"
grep -q "File not found" "$work/viewer.err" && fail "installed nadro did not find its scene"

# A viewer away from its installed tree finds the scene in the XDG data
# directories (unless the configured data directory holds one already).
if [ ! -e "$configured_data/nadro/nadro22h.zqs" ]; then
  mkdir -p "$work/lonely" "$work/xdg-dirs/nadro"
  cp "$prefix/bin/nadro" "$work/lonely/nadro"
  run_viewer "$work/lonely/nadro"
  code=$?
  [ $code -eq 1 ] || fail "nadro without any data directory: exit code $code, expected 1"
  grep -q "File not found! nadro/nadro22h.zqs" "$work/viewer.err" || fail "no 'File not found' without a scene"
  cp -r "$prefix/share/nadro/nadro" "$work/xdg-dirs/nadro/"
  XDG_DATA_DIRS=/nonexistent:$work/xdg-dirs run_viewer "$work/lonely/nadro"
  code=$?
  [ $code -eq 0 ] || fail "nadro with the scene in XDG_DATA_DIRS: exit code $code: $(cat "$work/viewer.err")"
fi

# The thumbnailer, run as a file manager runs it: the entry's Exec line with
# its fields filled, nothing in the environment but PATH (no display, no
# home folder), and where bubblewrap can make one, in a sandbox as file
# managers make it: only /usr (with the library links and the font
# settings), the installed tree and the scene's folder, all read-only; no
# writable folder but the output's and an empty /tmp; no network.
entry=$prefix/share/thumbnailers/nadro.thumbnailer
grep -qx '\[Thumbnailer Entry\]' "$entry" || fail "thumbnailer: no [Thumbnailer Entry]"
grep -qx 'MimeType=application/x-zqs-scene;' "$entry" || fail "thumbnailer: not for application/x-zqs-scene"
try_exec=$(sed -n 's/^TryExec=//p' "$entry")
exec_line=$(sed -n 's/^Exec=//p' "$entry")
PATH="$prefix/bin:$PATH" command -v "$try_exec" >/dev/null || fail "thumbnailer: TryExec $try_exec not found"
sandbox=()
if command -v bwrap >/dev/null && bwrap --ro-bind / / --unshare-all true 2>/dev/null; then
  sandbox=(bwrap --ro-bind /usr /usr --symlink usr/lib /lib --symlink usr/lib64 /lib64 --symlink usr/bin /bin
    --symlink usr/sbin /sbin --ro-bind /etc/ld.so.cache /etc/ld.so.cache --ro-bind-try /etc/fonts /etc/fonts
    --proc /proc --dev /dev --tmpfs /tmp --ro-bind "$prefix" "$prefix" --unshare-all --die-with-parent --chdir /)
else
  echo "note: no bubblewrap sandbox here; the thumbnailer runs with only PATH set"
fi
thumbnail() {  # SIZE SCENE OUT: runs the Exec line; its exit code
  local scene_dir out_dir words=() word
  scene_dir=$(dirname "$2")
  out_dir=$(dirname "$3")
  read -r -a words <<<"$exec_line"
  local filled=()
  for word in "${words[@]}"; do
    case $word in
      %s) filled+=("$1") ;;
      %i) filled+=("$2") ;;
      %u) filled+=("file://$2") ;;
      %o) filled+=("$3") ;;
      *) filled+=("$word") ;;
    esac
  done
  local binds=()
  [ ${#sandbox[@]} -gt 0 ] && binds=(--ro-bind "$scene_dir" "$scene_dir" --bind "$out_dir" "$out_dir")
  timeout 30 "${sandbox[@]}" "${binds[@]}" env -i PATH="$prefix/bin:/usr/bin:/bin" "${filled[@]}" \
    >"$work/thumbnail.out" 2>"$work/thumbnail.err"
}
mkdir -p "$work/thumbnails" "$work/model"
model=/usr/share/assimp/models/OBJ/spider.obj
if [ -f "$model" ]; then
  PATH="$prefix/bin:$PATH" zqs import "$model" -o "$work/model/spider.zqs" >/dev/null 2>"$work/import.err" ||
    fail "zqs import $model: $(cat "$work/import.err")"
else
  echo "note: no $model (assimp-testmodels); the imported model is left out"
fi
for scene in "$prefix/share/nadro/nadro/nadro22h.zqs" "$work/model/spider.zqs"; do
  [ -f "$scene" ] || continue
  for size in 128 256 512; do
    out=$work/thumbnails/$(basename "$scene" .zqs)-$size.png
    start=$(date +%s%N)
    thumbnail "$size" "$scene" "$out"
    code=$?
    # Shown, not judged: speed is the benchmarks' business.
    echo "thumbnail $(basename "$scene") $size: exit code $code, $((($(date +%s%N) - start) / 1000000)) ms"
    [ $code -eq 0 ] || { fail "thumbnail of $scene at $size: exit code $code: $(cat "$work/thumbnail.err")"; continue; }
    [ -s "$work/thumbnail.err" ] && fail "thumbnail of $scene at $size said: $(cat "$work/thumbnail.err")"
    read -r width height colours < <(identify -format '%w %h %k\n' "$out" 2>/dev/null)
    [ "$width" = "$size" ] && [ "$height" = $((size * 3 / 4)) ] ||
      fail "thumbnail of $scene at $size is ${width}x${height}"
    [ "${colours:-0}" -gt 16 ] || fail "thumbnail of $scene at $size is blank (${colours:-0} colours)"
  done
done
# A damaged scene: exit code 1 and no picture.
head -c 20000 "$prefix/share/nadro/nadro/nadro22h.zqs" >"$work/model/damaged.zqs"
thumbnail 256 "$work/model/damaged.zqs" "$work/thumbnails/damaged.png"
code=$?
[ $code -eq 1 ] || fail "thumbnail of a damaged scene: exit code $code, expected 1"
[ -e "$work/thumbnails/damaged.png" ] && fail "thumbnail of a damaged scene left a picture"

# The installed demo's walk replays from anywhere.
(cd "$work/empty" && "$prefix/bin/nadro" --headless --frames 3 --timedemo demo) >"$work/timedemo.out" 2>&1 ||
  fail "nadro --timedemo demo in an empty folder: $(cat "$work/timedemo.out")"
grep -q "^timedemo: 3 frames" "$work/timedemo.out" || fail "nadro --timedemo demo: $(cat "$work/timedemo.out")"

if [ $failures -ne 0 ]; then
  echo "$failures checks failed; files in $work"
  exit 1
fi
echo "passed"

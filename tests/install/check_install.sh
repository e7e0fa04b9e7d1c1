#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what the desktop sees:
#   check_install.sh BUILD_DIR WORK_DIR CONFIGURED_DATA_DIR
# Exit code 0 passed, 1 failed, 77 skipped (a desktop tool is missing).
set -uo pipefail

build=$1
work=$2
configured_data=$3

for tool in desktop-file-validate update-mime-database xdg-mime mimetype man; do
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
    share/icons/hicolor/scalable/apps/nadro.svg share/man/man1/nadro.1 share/man/man1/zqs.1; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done

# The desktop entry.
desktop-file-validate "$prefix/share/applications/nadro.desktop" || fail "desktop-file-validate"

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

if [ $failures -ne 0 ]; then
  echo "$failures checks failed; files in $work"
  exit 1
fi
echo "passed"

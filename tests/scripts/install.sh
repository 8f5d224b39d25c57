#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs to
# list and start Kestal: the program, its resource modules beside it in the
# data directory, a valid menu entry whose Exec and Icon name what was
# installed, and the icon in the hicolor theme.
# usage: install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install.sh BUILD_DIR}
prefix=$(mktemp -d /tmp/kestal-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

failed=0
for f in bin/kestal share/kestal/english.rcc share/kestal/kestalrc.rcc share/kestal/english.hlp \
         share/applications/kestal.desktop \
         share/icons/hicolor/scalable/apps/kestal.svg share/icons/hicolor/32x32/apps/kestal.png; do
  [ -s "$prefix/$f" ] || { echo "FAIL: $f not installed" >&2; failed=1; }
done
[ "$failed" -eq 0 ] || exit 1

entry="$prefix/share/applications/kestal.desktop"
# desktop-file-validate reports warnings with exit status 0; any report fails.
report=$(desktop-file-validate "$entry" 2>&1) || { echo "$report" >&2; exit 1; }
[ -z "$report" ] || { echo "$report" >&2; exit 1; }

exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$prefix/bin/$exec_name" ] || { echo "FAIL: Exec=$exec_name is not the installed program" >&2; exit 1; }
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ] \
  || { echo "FAIL: Icon=$icon_name has no installed icon" >&2; exit 1; }
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" \
  || { echo "FAIL: the scalable icon is no SVG" >&2; exit 1; }
echo "install layout and menu entry ok"

#!/usr/bin/env bash
# Starts the real program on a virtual X display, presses the left button on
# a directory of the left panel and moves it down across the files below, as
# a user starting a drag of a directory does, then chooses File > Delete
# selected. A drag of directories carries nothing; the move must not sweep a
# selection over the files it passes, so Delete selected (without its
# question, as the settings ask) finds nothing to delete.
# Argument: the directory holding kestal and its resource modules.
# Needs xvfb-run and xdotool.
set -euo pipefail

bin="${1:?usage: dragdirs.sh BIN_DIR}"
bin="$(cd "$bin" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command -v xdotool >/dev/null || { echo "FAIL: xdotool is missing (scripts/install-deps)" >&2; exit 1; }

# Directories fill the upper part of the left panel, files the rest.
mkdir "$work/left" "$work/right"
for i in $(seq -w 1 16); do mkdir "$work/left/dir$i"; done
for i in $(seq -w 1 40); do printf 'file %s\n' "$i" > "$work/left/file$i.txt"; done
printf '%s\n' \
  '[Kestal]' \
  "default left dir=$work/left" \
  "default right dir=$work/right" \
  'confirm Exit=2' \
  'confirm file delete=0' \
  'uudecode confirm file-order=1' \
  'uudecode overwrite Files=0' \
  'uudecode delete source=0' \
  'output file-name=1' \
  'uuencode overwrite files=0' \
  'enable multi-part output=0' \
  'max part-size=32' \
  'language=english' > "$work/kestal.ini"

cat > "$work/run.sh" <<'RUN'
set -u
source "$3/startkestal.sh"
start_kestal "$1" "$2" || exit $?
# A sixth of the window down lies among the directories (below the menu and
# the drive box); four fifths down among the files.
x=$((X + WIDTH / 4)); fromY=$((Y + HEIGHT / 6)); toY=$((Y + HEIGHT * 4 / 5))
timeout 10 xdotool mousemove --sync "$x" "$fromY"
sleep 0.3
timeout 10 xdotool mousedown 1
sleep 0.3
for step in $(seq 1 20); do
    timeout 10 xdotool mousemove "$x" "$((fromY + (toY - fromY) * step / 20))"
    sleep 0.05
done
sleep 0.3
timeout 10 xdotool mouseup 1
sleep 0.3
# File > Delete selected, from the keyboard.
timeout 10 xdotool key alt+f
sleep 0.3
timeout 10 xdotool key d
sleep 1
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
RUN

status=0
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    bash "$work/run.sh" "$work" "$bin" "$(cd "$(dirname "$0")" && pwd)" || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: the run ended with status $status" >&2
    cat "$work/kestal.err" >&2 || true
    exit 1
fi
left=$(ls "$work/left" | wc -l)
if [ "$left" -ne 56 ]; then
    echo "FAIL: a press on a directory and a move selected files: $((56 - left)) were deleted" >&2
    exit 1
fi
echo "dragdirs: a press on a directory and a move down the panel selected nothing more; Delete selected deleted nothing"

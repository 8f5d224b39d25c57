#!/usr/bin/env bash
# Starts the real program on a virtual X display with a settings file of its
# own, drags a uuencoded file with the real mouse from the left panel onto the
# right one and checks that its decoded file appears in the right panel's
# directory, then closes the window the way a window manager does
# (WM_DELETE_WINDOW) and checks that the program ended by itself and wrote
# its settings file back: every key kept, unknown content kept in place.
# Argument: the directory holding kestal and its resource modules.
# Needs xvfb-run and xdotool.
set -euo pipefail

bin="${1:?usage: smoke.sh BIN_DIR}"
bin="$(cd "$bin" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command -v xdotool >/dev/null || { echo "FAIL: xdotool is missing (scripts/install-deps)" >&2; exit 1; }

mkdir "$work/left" "$work/right"
# Enough uuencoded files to fill the left panel, so a press anywhere in its
# middle lands on one of them; each decodes to a file of its own.
python3 - "$work/left" <<'EOF'
import binascii
import os
import sys

for i in range(40):
    name = "out%02d.txt" % i
    data = ("content %02d " % i * 60).encode()
    lines = [b"begin 644 " + name.encode() + b"\n"]
    lines += [binascii.b2a_uu(data[at:at + 45]) for at in range(0, len(data), 45)]
    lines += [b"`\n", b"end\n"]
    with open(os.path.join(sys.argv[1], "part%02d.uue" % i), "wb") as part:
        part.write(b"".join(lines))
EOF
# No trailing newline, an unknown key among ours and an unknown section: the
# written file must end its last line and keep both unknowns where they were.
printf '%s\n' \
  '[Kestal]' \
  "default left dir=$work/left" \
  "default right dir=$work/right" \
  'confirm Exit=2' \
  'window colour=teal' \
  'confirm file delete=1' \
  'uudecode confirm file-order=1' \
  'uudecode overwrite Files=0' \
  'uudecode delete source=0' \
  'output file-name=1' \
  'uuencode overwrite files=0' \
  'enable multi-part output=1' \
  'max part-size=32' \
  'language=english' \
  '[Other]' > "$work/kestal.ini"
printf 'keep=this' >> "$work/kestal.ini"

cat > "$work/close-window.py" <<'EOF'
# Finds the top-level window named "Kestal" and asks it to close, as a window
# manager does, through libX11 (which Qt's X11 support always brings along).
import ctypes
import sys
import time

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
Window = ctypes.c_ulong
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no X display")


def find(window, name):
    title = ctypes.c_char_p()
    if x11.XFetchName(display, window, ctypes.byref(title)) and title.value is not None:
        found = title.value == name
        x11.XFree(title)
        if found:
            return window
    root, parent = Window(), Window()
    children = ctypes.POINTER(Window)()
    count = ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
        return None
    try:
        for i in range(count.value):
            hit = find(children[i], name)
            if hit:
                return hit
    finally:
        if children:
            x11.XFree(children)
    return None


deadline = time.time() + float(sys.argv[1])
window = None
while window is None and time.time() < deadline:
    window = find(x11.XDefaultRootWindow(display), b"Kestal")
    if window is None:
        time.sleep(0.1)
if window is None:
    sys.exit("the main window did not appear")
print("main window: 0x%x" % window)
time.sleep(0.5)  # let it finish its first paint

event = XEvent()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.xclient.data[1] = 0  # CurrentTime
x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x11.XSync(display, 0)
EOF

cat > "$work/run.sh" <<'EOF'
set -u
source "$3/startkestal.sh"
start_kestal "$1" "$2" || exit $?

# Drag from the middle of the left panel to the middle of the right one in
# small steps, so that Qt sees the press, a drag start and the moves.
fromX=$((X + WIDTH / 4)); toX=$((X + WIDTH * 3 / 4)); y=$((Y + HEIGHT / 2))
timeout 10 xdotool mousemove --sync "$fromX" "$y"
sleep 0.3
timeout 10 xdotool mousedown 1
sleep 0.3
for step in $(seq 1 20); do
    timeout 10 xdotool mousemove "$((fromX + (toX - fromX) * step / 20))" "$y"
    sleep 0.05
done
sleep 0.5
timeout 10 xdotool mouseup 1

# The decode job writes its file (660 bytes) into the right panel's
# directory; the window closes only once it is whole.
for _ in $(seq 1 300); do
    for output in "$1/right"/*; do
        [ -f "$output" ] && [ "$(stat -c %s "$output")" -ge 660 ] && break 2
    done
    sleep 0.1
done
if ! python3 "$1/close-window.py" 30; then
    kill "$pid" 2>/dev/null
    exit 10
fi
# The program must end by itself once its window has closed.
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "kestal is still running after its window was closed" >&2
    kill "$pid"
    exit 11
fi
wait "$pid"
EOF

status=0
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    bash "$work/run.sh" "$work" "$bin" "$(cd "$(dirname "$0")" && pwd)" || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: the run ended with status $status" >&2
    cat "$work/kestal.err" >&2 || true
    exit 1
fi

ini="$work/kestal.ini"
fail=0
check() {
    if ! grep -qxF -- "$1" "$ini"; then
        echo "FAIL: the written settings file lacks the line: $1" >&2
        fail=1
    fi
}
check "default left dir=$work/left"
check "default right dir=$work/right"
check 'confirm Exit=2'
check 'confirm file delete=1'
check 'uudecode confirm file-order=1'
check 'uudecode overwrite Files=0'
check 'uudecode delete source=0'
check 'output file-name=1'
check 'uuencode overwrite files=0'
check 'enable multi-part output=1'
check 'max part-size=32'
check 'language=english'
# The unknown key stays between the keys it stood between.
if ! grep -A1 -xF 'confirm Exit=2' "$ini" | grep -qxF 'window colour=teal'; then
    echo "FAIL: the unknown key did not keep its place" >&2
    fail=1
fi
# The written file ends its last line: proof that it was written at all.
if [ "$(tail -c 1 "$ini" | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "FAIL: the settings file was not written back" >&2
    fail=1
fi
if [ "$(tail -n 2 "$ini")" != "$(printf '[Other]\nkeep=this')" ]; then
    echo "FAIL: the unknown section did not survive" >&2
    fail=1
fi
if [ "$fail" -ne 0 ]; then
    echo "--- written settings file:" >&2
    cat "$ini" >&2
    exit 1
fi
# The dragged file was decoded, once, into the right panel's directory; the
# left panel's files stay where they were.
outputs=("$work/right"/*)
if [ "${#outputs[@]}" -ne 1 ] || [ ! -f "${outputs[0]}" ]; then
    echo "FAIL: a drag onto the right panel should decode one file there; found: ${outputs[*]}" >&2
    exit 1
fi
name="$(basename "${outputs[0]}")"
number="${name#out}"; number="${number%.txt}"
if ! [[ "$name" =~ ^out[0-9][0-9]\.txt$ ]] \
    || ! cmp -s "${outputs[0]}" <(python3 -c "import sys; sys.stdout.write('content $number ' * 60)"); then
    echo "FAIL: the decoded file $name does not hold what its part encoded" >&2
    exit 1
fi
if [ "$(ls "$work/left" | wc -l)" -ne 40 ]; then
    echo "FAIL: the dragged file left its directory" >&2
    exit 1
fi
echo "smoke: the window came up, a drag decoded $name into the other panel's directory, the window closed, and the settings were written back"

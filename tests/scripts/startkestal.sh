# Sourced by the scripts that drive the real program on a virtual display.
# start_kestal WORK BIN: starts BIN/kestal in WORK (its errors in
# WORK/kestal.err), waits for its main window and sets pid, wid and the
# window's X, Y, WIDTH and HEIGHT; returns 12 (the program stopped) when no
# window came.
start_kestal() {
    cd "$1"
    "$2/kestal" 2> "$1/kestal.err" &
    pid=$!
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kestal$' | head -n 1)
    if [ -z "$wid" ]; then
        echo "the main window did not appear" >&2
        kill "$pid" 2>/dev/null
        return 12
    fi
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$wid")"
    sleep 1  # let it finish its first paint
}

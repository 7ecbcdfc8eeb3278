# Helpers for driving the real program on a private X display (sourced by bash scripts).

now_ms() { date +%s%3N; }

# wait_for SECONDS COMMAND...: retries the command until it succeeds; fails when time is up.
wait_for() {
    local deadline=$(( $(now_ms) + $1 * 1000 ))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}

# Starts Xvfb on a free display and exports DISPLAY; stop_xvfb ends it.
start_xvfb() {
    XVFB_DIR=$(mktemp -d)
    # Its output goes to a file: a server holding the caller's pipe would keep a test runner waiting.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$XVFB_DIR/display" >"$XVFB_DIR/log" 2>&1 &
    XVFB_PID=$!
    if ! wait_for 15 test -s "$XVFB_DIR/display"; then
        echo "Xvfb did not start:" >&2
        cat "$XVFB_DIR/log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n 1 "$XVFB_DIR/display")"
    export QT_QPA_PLATFORM=xcb
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "${XVFB_DIR:-}"
}

# Visible windows whose name is exactly NAME, of the size WxH, a pattern such as 418x* (any
# size when omitted).
windows_named() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        # shellcheck disable=SC2053 # the size is a pattern
        if [ -z "${2:-}" ] || [[ "$(window_size "$id")" == $2 ]]; then echo "$id"; fi
    done
}

window_size() {
    local WIDTH=0 HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
    echo "${WIDTH}x${HEIGHT}"
}

# Succeeds when some/no such window is visible.
has_window() { [ -n "$(windows_named "$@")" ]; }
no_window() { [ -z "$(windows_named "$@")" ]; }

clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }

# open_main_window BINARY FOLDER: starts the program in FOLDER, clicks the splash's frame and
# waits for the main window; sets app (the process) and main (the window).
open_main_window() {
    local splash_size=351x197 splash
    (cd "$2" && exec "$1") &
    app=$!
    wait_for 10 has_window Tintwright "$splash_size" || { echo "no splash" >&2; return 1; }
    splash=$(windows_named Tintwright "$splash_size")
    eval "$(xdotool getwindowgeometry --shell "$splash")"
    # A bare spot of the frame, below the credit line.
    xdotool mousemove $(( X + 338 )) $(( Y + 185 )) click 1
    wait_for 5 has_window Tintwright '418x*' || { echo "no main window" >&2; return 1; }
    main=$(windows_named Tintwright '418x*')
    xdotool windowfocus --sync "$main"
}

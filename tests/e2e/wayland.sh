#!/usr/bin/env bash
# The program as a native Wayland client on a private headless Weston: after the splash, the
# main window (418 pixels wide, fixed size) is created, configured by the compositor and shown
# on its output. The client's own protocol log (WAYLAND_DEBUG) tells what happened.
# Skips (status 77) when Weston or Qt's Wayland plugin is missing.
set -euo pipefail
bin=$1
. "$(dirname "$0")/lib.sh"

fail() { echo "FAIL: $*" >&2; [ -f "${dir:-}/client.log" ] && tail -n 20 "$dir/client.log" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
command -v weston >/dev/null || skip "weston is not installed"

dir=$(mktemp -d)
chmod 700 "$dir"
cleanup() {
    for pid in ${app:-} ${compositor:-}; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$dir"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$dir
socket=tintwright-test
weston --no-config --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$dir/weston.log" 2>&1 &
compositor=$!
wait_for 15 test -S "$dir/$socket" || { cat "$dir/weston.log" >&2; fail "weston did not start"; }

env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client \
    "$bin" >/dev/null 2>"$dir/client.log" &
app=$!

# The main window's toplevel, its xdg surface and its wl_surface, from the lines that made them.
main_toplevel() { sed -n 's/.*-> xdg_toplevel@\([0-9]*\)\.set_max_size(418, .*/\1/p' "$dir/client.log" | tail -n 1; }
shown_on_output() {
    grep -q 'Could not load the Qt platform plugin "wayland"\|could not find or load the Qt platform plugin "wayland"' \
        "$dir/client.log" && skip "Qt's Wayland plugin (qt6-wayland) is not installed"
    kill -0 "$app" 2>/dev/null || fail "the program ended"
    local toplevel xdg surface
    toplevel=$(main_toplevel)
    [ -n "$toplevel" ] || return 1
    xdg=$(sed -n "s/.*-> xdg_surface@\([0-9]*\)\.get_toplevel(new id xdg_toplevel@$toplevel).*/\1/p" "$dir/client.log" | tail -n 1)
    surface=$(sed -n "s/.*get_xdg_surface(new id xdg_surface@$xdg, wl_surface@\([0-9]*\)).*/\1/p" "$dir/client.log" | tail -n 1)
    # Everything after the toplevel was made: configured, a picture attached, and on an output.
    sed -n "/-> xdg_toplevel@$toplevel\.set_max_size(418, /,\$p" "$dir/client.log" >"$dir/after.log"
    grep -q "^\[[0-9. ]*\] xdg_toplevel@$toplevel\.configure(" "$dir/after.log" &&
        grep -q -- "-> wl_surface@$surface\.attach(wl_buffer@" "$dir/after.log" &&
        grep -q "^\[[0-9. ]*\] wl_surface@$surface\.enter(wl_output@" "$dir/after.log"
}
wait_for 30 shown_on_output || fail "the main window was not shown on the Wayland output"
grep -q 'set_app_id("org.example.tintwright")' "$dir/client.log" || fail "the window does not carry the desktop entry's id"
echo "main window shown on Weston as a native Wayland window"
echo "1 passed, 0 failed"

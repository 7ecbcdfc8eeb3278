#!/usr/bin/env bash
# The real program on its own X display: the splash, the main window about two seconds later,
# Ctrl+C putting the default tag on the clipboard, and Exit ending the program.
set -euo pipefail
binary=$(realpath "$1")
. "$(dirname "$0")/lib.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() { if [ -n "${app:-}" ]; then kill "$app" 2>/dev/null || true; fi; stop_xvfb; }
trap cleanup EXIT

start_xvfb
splash_size=351x197
tag='<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >'

"$binary" &
app=$!
wait_for 10 has_window Tintwright "$splash_size" || fail "no splash"
splash_at=$(now_ms)
echo "splash shown"

main_window() {
    local id
    for id in $(windows_named Tintwright); do
        [ "$(window_size "$id")" != "$splash_size" ] && echo "$id"
    done
    return 0
}
has_main_window() { [ -n "$(main_window)" ]; }

wait_for 10 has_main_window || fail "no main window"
main_at=$(now_ms)
delay=$(( main_at - splash_at ))
echo "main window after ${delay} ms"
[ "$delay" -ge 1700 ] && [ "$delay" -le 4000 ] || fail "main window came after ${delay} ms, not about 2000"
wait_for 5 no_window Tintwright "$splash_size" || fail "splash still shown"

main=$(main_window | head -n 1)
echo "main window $(window_size "$main")"
xdotool windowfocus --sync "$main"
xdotool key ctrl+c
wait_for 5 clipboard_is "$tag" || fail "clipboard holds '$(xclip -o -selection clipboard 2>/dev/null)'"
[ "$(xclip -o -selection clipboard | wc -c)" -eq 87 ] || fail "tag is not 87 characters"
echo "Ctrl+C copied the tag"

xdotool key alt+f x
wait_for 10 eval '! kill -0 "$app" 2>/dev/null' || fail "Exit did not end the program"
wait "$app" || fail "program exited with status $?"
app=
echo "1 passed, 0 failed"

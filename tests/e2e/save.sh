#!/usr/bin/env bash
# The real program on its own X display: a click on the splash frame opens the main window at
# once; Ctrl+S on a fresh start asks for a name in the real save dialog, writes the 12-line
# page there, and names it in the caption.
set -euo pipefail
binary=$(realpath "$1")
. "$(dirname "$0")/lib.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
cleanup() { if [ -n "${app:-}" ]; then kill "$app" 2>/dev/null || true; fi; stop_xvfb; rm -rf "$work"; }
trap cleanup EXIT
start_xvfb

splash_size=351x197
(cd "$work" && exec "$binary") &
app=$!
wait_for 10 has_window Tintwright "$splash_size" || fail "no splash"
splash=$(windows_named Tintwright "$splash_size")
eval "$(xdotool getwindowgeometry --shell "$splash")"
# A bare spot of the frame, below the credit line.
xdotool mousemove $(( X + 338 )) $(( Y + 185 )) click 1
clicked_at=$(now_ms)
wait_for 5 has_window Tintwright '418x*' || fail "no main window after the frame click"
echo "main window $(( $(now_ms) - clicked_at )) ms after the frame click"
wait_for 5 no_window Tintwright "$splash_size" || fail "splash still shown"

main=$(windows_named Tintwright '418x*')
xdotool windowfocus --sync "$main"
xdotool key ctrl+s
wait_for 10 has_window 'Save HTML Header File As\.\.' || fail "no save dialog"
dialog=$(windows_named 'Save HTML Header File As\.\.')
xdotool windowfocus --sync "$dialog"
page="$work/page.html"
xdotool type --delay 20 "$page"
xdotool key Return
wait_for 10 test -s "$page" || fail "no page written"
wait_for 10 has_window "Tintwright - ${page//./\\.}" || fail "caption does not name the page"

expected=$(printf '%s\r\n' '<HTML>' '<HEAD>' \
    '<META http-equiv="Content-Type"; content="text/html; charset=iso-8859-1">' \
    '<meta name="GENERATOR" content="Tintwright 2.0">' '<TITLE>Enter your title here</TITLE>' '</HEAD>' \
    '<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >' \
    '' '<!-- Put your code here -->' '' '</BODY>' '</HTML>' | od -c)
[ "$(od -c < "$page")" = "$expected" ] || fail "page differs: $(od -c < "$page" | head)"
echo "Ctrl+S wrote the 12-line page and named it in the caption"

xdotool windowfocus --sync "$(windows_named "Tintwright - ${page//./\\.}")"
xdotool key alt+f x
wait_for 10 eval '! kill -0 "$app" 2>/dev/null' || fail "Exit did not end the program"
app=
echo "1 passed, 0 failed"

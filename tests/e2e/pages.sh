#!/usr/bin/env bash
# The real program on its own X display: Ctrl+Shift+C puts the colours on the clipboard as style
# rules; File > Export HTML5 Page.. writes the page through the real save dialog, adding ".html"
# to a bare name, asking before replacing and leaving the caption alone; Ctrl+O reads an old page's colours through the
# real open dialog, and Ctrl+C then copies the tag made of them.
set -euo pipefail
binary=$(realpath "$1")
. "$(dirname "$0")/lib.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
cleanup() { if [ -n "${app:-}" ]; then kill "$app" 2>/dev/null || true; fi; stop_xvfb; rm -rf "$work"; }
trap cleanup EXIT
start_xvfb

open_main_window "$binary" "$work" || fail "the program did not start"

css=$(printf '%s\n' 'body { color: #000000; background-color: #FFFFFF; }' 'a:link { color: #FF00FF; }' \
    'a:visited { color: #0000FF; }' 'a:active { color: #FF0000; }')
xdotool key ctrl+shift+c
wait_for 5 clipboard_is "$css" || fail "clipboard holds: $(xclip -o -selection clipboard 2>/dev/null)"
echo "Ctrl+Shift+C copied the rules"

xdotool key alt+f e
wait_for 10 has_window 'Export HTML5 Page' || fail "no export dialog"
xdotool windowfocus --sync "$(windows_named 'Export HTML5 Page')"
xdotool type --delay 20 "$work/modern"
xdotool key Return
wait_for 10 test -s "$work/modern.html" || fail "no page written: $(ls "$work")"
grep -q '^<!DOCTYPE html>$' "$work/modern.html" || fail "not the page: $(head -c 200 "$work/modern.html")"
wait_for 5 has_window Tintwright '418x*' || fail "the caption changed"
echo "Export wrote modern.html and left the caption alone"

# Exporting to it again asks first; declining leaves the file as it is.
echo mine > "$work/modern.html"
xdotool windowfocus --sync "$main"
xdotool key alt+f e
wait_for 10 has_window 'Export HTML5 Page' || fail "no export dialog"
xdotool windowfocus --sync "$(windows_named 'Export HTML5 Page')"
xdotool type --delay 20 "$work/modern"
xdotool key Return
two_windows() { [ "$(windows_named 'Export HTML5 Page' | wc -l)" -ge 2 ]; }
wait_for 10 two_windows || fail "no question before replacing"
xdotool key Escape
wait_for 10 eval '! two_windows' || fail "question still shown"
xdotool windowfocus --sync "$(windows_named 'Export HTML5 Page')"
xdotool key Escape
wait_for 10 no_window 'Export HTML5 Page' || fail "export dialog still shown"
[ "$(cat "$work/modern.html")" = mine ] || fail "the file was replaced"
echo "Export asked before replacing"

printf '<html>\r\n<body bgcolor="chucknorris" text="Navy" background="bg&amp;1.gif">\r\n</html>\r\n' > "$work/old.html"
xdotool windowfocus --sync "$main"
xdotool key ctrl+o
wait_for 10 has_window 'Read Colours From' || fail "no open dialog"
xdotool windowfocus --sync "$(windows_named 'Read Colours From')"
xdotool type --delay 20 "$work/old.html"
xdotool key Return
wait_for 10 no_window 'Read Colours From' || fail "open dialog still shown"
xdotool windowfocus --sync "$main"
xdotool key ctrl+c
tag='<BODY BACKGROUND="bg&amp;1.gif" BGCOLOR="#C00000" TEXT="#000080" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >'
wait_for 5 clipboard_is "$tag" || fail "tag after reading: $(xclip -o -selection clipboard 2>/dev/null)"
has_window Tintwright '418x*' || fail "the caption changed"
echo "Ctrl+O read the old page's colours"

xdotool key alt+f x
wait_for 10 eval '! kill -0 "$app" 2>/dev/null' || fail "Exit did not end the program"
app=
echo "4 passed, 0 failed"

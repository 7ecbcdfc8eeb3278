#!/usr/bin/env bash
# The real program on its own X display: started with a page, as a file manager's Open With
# does it, it shows that page's colours and makes the page its document, leaving it as it was.
set -euo pipefail
binary=$(realpath "$1")
. "$(dirname "$0")/lib.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
first=""
cleanup() {
    for p in "$first" "${app:-}"; do if [ -n "$p" ]; then kill "$p" 2>/dev/null || true; fi; done
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
start_xvfb

printf '<html><body bgcolor="#FFFFF0" text="#202020" link="#E00000">\r\n<p>x</p></body></html>\r\n' >"$work/page.html"

# Opened as a file manager does it: the page's name after the program's.
(cd "$work" && exec "$binary" page.html) &
first=$!
wait_for 10 has_window Tintwright 351x197 || fail "no splash"
splash=$(windows_named Tintwright 351x197)
eval "$(xdotool getwindowgeometry --shell "$splash")"
xdotool mousemove $(( X + 338 )) $(( Y + 185 )) click 1
wait_for 10 has_window "Tintwright - $work/page.html" || fail "the page is not the document"
one=$(windows_named "Tintwright - $work/page.html")
xdotool windowfocus --sync "$one"
xdotool key ctrl+c
tag='<BODY BGCOLOR="#FFFFF0" TEXT="#202020" LINK="#E00000" ALINK="#FF0000" VLINK="#0000FF" >'
wait_for 5 clipboard_is "$tag" || fail "clipboard holds: $(xclip -o -selection clipboard 2>/dev/null)"
echo "tintwright page.html read the page's colours"

# The page itself is untouched by opening it.
cmp -s "$work/page.html" <(printf '<html><body bgcolor="#FFFFF0" text="#202020" link="#E00000">\r\n<p>x</p></body></html>\r\n') || fail "the page changed"

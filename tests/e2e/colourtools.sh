#!/usr/bin/env bash
# The real program on its own X display: started with a page, as a file manager's Open With
# does it, it shows that page's colours and makes the page its document, leaving it as it was.
# Then colours dragged between two running copies and to and from a GTK program, and a page
# dragged from GTK as a file manager drags it.
set -euo pipefail
binary=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/lib.sh"

for tool in Xvfb xdotool xclip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }
# Debian's own Python has GTK's bindings; another python3 first on the path may not.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
work=$(mktemp -d)
first=""
gtk_pids=()
cleanup() {
    for p in "$first" "${app:-}" "${gtk_pids[@]}"; do if [ -n "$p" ]; then kill "$p" 2>/dev/null || true; fi; done
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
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

# Colours dragged between programs. A drop made before the target has answered the drag is
# given up by the dragging program (any toolkit's), so each step waits until the pointer shows
# the answer: the refused cursor over a bare spot of the screen, another over the target.
pointer() { "$py" "$here/pointer.py"; }
nudge=0
# shows_other_than X Y CURSOR...: moves the pointer to X,Y (a pixel off every other time, as a
# drag changes its cursor only on a move) and succeeds when it shows none of the cursors.
shows_other_than() {
    local x=$1 y=$2 now c
    shift 2
    nudge=$(( 1 - nudge ))
    xdotool mousemove --sync $(( x + nudge )) "$y"
    now=$(pointer)
    for c in "$@"; do [ "$now" != "$c" ] || return 1; done
}
bare_x=640 bare_y=980
# drag FROM_X FROM_Y TO_X TO_Y
drag() {
    local arrow refused
    xdotool mousemove --sync "$1" "$2"
    arrow=$(pointer)
    xdotool mousedown 1
    xdotool mousemove --sync $bare_x $bare_y
    if ! wait_for 5 shows_other_than $bare_x $bare_y "$arrow"; then xdotool mouseup 1; return 1; fi
    refused=$(pointer)
    if ! wait_for 5 shows_other_than "$3" "$4" "$arrow" "$refused"; then xdotool mouseup 1; return 1; fi
    xdotool mouseup 1
}
tag_is() {
    xdotool windowfocus --sync "$1"
    xdotool key ctrl+c
    clipboard_is "$2"
}
tag_has() {
    xdotool windowfocus --sync "$1"
    xdotool key ctrl+c
    [[ "$(xclip -o -selection clipboard 2>/dev/null)" == *"$2"* ]]
}
origin() {
    local X Y
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y)=')"
    echo "$X $Y"
}

# A second copy, with its own settings and cache, beside the first.
mkdir -p "$work/second"
XDG_CONFIG_HOME="$work/second/config" XDG_CACHE_HOME="$work/second/cache" open_main_window "$binary" "$work/second" || fail "no second copy"
two=$main
xdotool windowmove --sync "$two" 600 0
read -r ax ay < <(origin "$one")
read -r bx by < <(origin "$two")
# The samples of the colour box: the text and the link, and the box's bare ground.
text_x=175 text_y=210 link_x=175 link_y=226 ground_x=380 ground_y=262

# The first copy's link colour onto the second's text.
drag $(( ax + link_x )) $(( ay + link_y )) $(( bx + text_x )) $(( by + text_y )) || fail "the second copy did not answer the drag"
wait_for 5 tag_is "$two" '<BODY BGCOLOR="#FFFFFF" TEXT="#E00000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >' \
    || fail "the colour was not taken between copies; clipboard: $(xclip -o -selection clipboard 2>/dev/null)"
echo "a colour dragged from one copy to another was taken"

"$py" -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null || fail "GTK's Python bindings are missing (python3-gi, gir1.2-gtk-3.0)"
"$py" "$here/gtkcolour.py" source 1060 100 1212 3434 5656 >"$work/gtk-source.log" 2>&1 &
gtk_pids+=($!)
"$py" "$here/gtkcolour.py" target 1060 400 >"$work/gtk-target.log" 2>&1 &
gtk_pids+=($!)
wait_for 10 has_window "GTK colour source" || fail "no GTK source"
wait_for 10 has_window "GTK colour target" || fail "no GTK target"

# GTK's colour (four 16-bit numbers) onto the ground of the second copy's colour box.
drag 1140 180 $(( bx + ground_x )) $(( by + ground_y )) || fail "the second copy did not answer GTK's drag"
wait_for 5 tag_is "$two" '<BODY BGCOLOR="#123456" TEXT="#E00000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >' \
    || fail "GTK's colour was not taken; clipboard: $(xclip -o -selection clipboard 2>/dev/null)"
echo "a colour dragged from GTK was taken"

# The first copy's background onto GTK, which takes application/x-color alone.
drag $(( ax + ground_x )) $(( ay + ground_y )) 1140 480 || fail "GTK did not answer the drag"
wait_for 5 grep -q 'application/x-color format 16: ffff ffff f0f0 ffff' "$work/gtk-target.log" \
    || fail "GTK got: $(cat "$work/gtk-target.log")"
echo "a colour dragged to GTK was taken"

# A page dragged from GTK as a file manager drags it: its colours are read.
printf '<html><body bgcolor="#102030" text="navy">x</body></html>' >"$work/dropped page.html"
"$py" "$here/gtkcolour.py" file 1060 700 "$work/dropped page.html" >"$work/gtk-file.log" 2>&1 &
gtk_pids+=($!)
wait_for 10 has_window "GTK colour file" || fail "no GTK file source"
drag 1140 780 $(( bx + ground_x )) $(( by + ground_y )) || fail "the second copy did not answer the page's drag"
wait_for 5 tag_has "$two" 'BGCOLOR="#102030" TEXT="#000080"' \
    || fail "the dropped page was not read; clipboard: $(xclip -o -selection clipboard 2>/dev/null)"
echo "a page dragged from GTK was read"

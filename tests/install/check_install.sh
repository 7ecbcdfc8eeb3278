#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree: the files in their
# places, the desktop entry and AppStream metadata valid, and the installed program starting
# on a private X display with the window class its desktop entry names.
set -euo pipefail
build=$1
. "$(dirname "$0")/../e2e/lib.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$(mktemp -d)
cleanup() { if [ -n "${app:-}" ]; then kill "$app" 2>/dev/null || true; fi; stop_xvfb; rm -rf "$prefix"; }
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.example.tintwright
for file in bin/tintwright libexec/tintwright/tintwright-window share/bash-completion/completions/tintwright \
            share/zsh/vendor-completions/_tintwright share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/16x16/apps/$id.png share/icons/hicolor/32x32/apps/$id.png \
            share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/128x128/apps/$id.png \
            share/icons/hicolor/scalable/apps/$id.svg share/man/man1/tintwright.1.gz; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/tintwright" ] || fail "the program is not executable"
[ -x "$prefix/libexec/tintwright/tintwright-window" ] || fail "the window's program is not executable"
# The command line needs Qt Core alone: no window library is loaded for a command.
if ldd "$prefix/bin/tintwright" | grep -Eq 'libQt6(Gui|Widgets|DBus|Svg)'; then fail "tintwright links window libraries"; fi
[ "$("$prefix/bin/tintwright" --version)" = "tintwright 2.0.1" ] || fail "the installed program's version"
echo "installed tree complete"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry not valid"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo not valid"

start_xvfb
(cd "$prefix" && exec "$prefix/bin/tintwright") &
app=$!
wait_for 15 has_window Tintwright '418x*' || fail "the installed program shows no main window"
main=$(windows_named Tintwright '418x*')
wm_class=$(xprop -id "$main" WM_CLASS)
wanted=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/$id.desktop")
case "$wm_class" in
    *"\"$wanted\""*) ;;
    *) fail "window class $wm_class does not match StartupWMClass=$wanted" ;;
esac
echo "installed program runs; $wm_class"
echo "1 passed, 0 failed"

#!/bin/sh
# Renders the program icon's drawing to the PNGs that are installed for desktops that want
# fixed sizes (needs rsvg-convert, Debian package librsvg2-bin). Run after changing the drawing;
# the PNGs are committed. The program itself draws every picture from resources/svg at run time.
set -eu
cd "$(dirname "$0")/../resources"
for size in 16 32 48 128; do
    rsvg-convert -w "$size" -h "$size" svg/icon.svg -o "icon$size.png"
done

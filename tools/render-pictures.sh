#!/bin/sh
# Renders the SVG drawings in resources/svg to the PNGs the program ships (needs rsvg-convert,
# Debian package librsvg2-bin). Run after changing a drawing; the PNGs are committed.
set -eu
cd "$(dirname "$0")/../resources"
for size in 16 32 48 128; do
    rsvg-convert -w "$size" -h "$size" svg/icon.svg -o "icon$size.png"
done
for svg in svg/[0-9]-*.svg; do
    name=$(basename "$svg" .svg)
    rsvg-convert -w 32 -h 32 "$svg" -o "toolbar/$name.png"
done

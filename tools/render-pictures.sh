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
# The about box's two pictures: the same cup, two pencils with their colours swapped.
red='#d02020'
yellow='#f0c800'
sed -e "s/UPRIGHT/$red/" -e "s/LEANING/$yellow/" svg/about-pencils.svg | rsvg-convert -w 48 -h 48 -o about0.png
sed -e "s/UPRIGHT/$yellow/" -e "s/LEANING/$red/" svg/about-pencils.svg | rsvg-convert -w 48 -h 48 -o about1.png

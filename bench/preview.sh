#!/usr/bin/env bash
# Previewing big pictures as the chooser does: a 12000 x 9000 JPEG and a 4000 x 4000 GIF,
# beside an 8 x 8 GIF as the baseline (the process's own start and memory).
# usage: bench/preview.sh [build/bench/bench_preview]
set -euo pipefail
bench=${1:-build/bench/bench_preview}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" make "$work"
for picture in tiny.gif big.jpg big.gif; do
    echo "$picture: $("$bench" show "$work/$picture")"
done

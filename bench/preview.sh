#!/usr/bin/env bash
# Previewing big pictures as the chooser does (A), beside Qt's reader decoding them whole with
# its allocation limit lifted (B), in alternating runs A B A B ...: the ratio of the times per
# round, its median and range, and each side's peak resident memory (the whole process).
# Then the chooser itself arrowing through twenty 8000 x 8000 GIFs: the longest stall of its
# event loop, beside the same loop idle, and the processor time its thread spent between ticks.
# usage: bench/preview.sh [build/bench/bench_preview] [rounds, default 5]
set -euo pipefail
bench=${1:-build/bench/bench_preview}
rounds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" make "$work"

field() { sed -E "s/.*$1 ([0-9]+).*/\1/"; }
stats() { sort -g | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "median %.3f, min %.3f, max %.3f", m, a[1], a[NR] }'; }

for picture in big.gif big.jpg; do
    ratios=() ; a_ms=() ; b_ms=() ; a_kib=0 ; b_kib=0
    for round in $(seq "$rounds"); do
        a=$("$bench" show "$work/$picture")
        b=$("$bench" full "$work/$picture")
        ams=$(echo "$a" | sed -E 's/^([0-9]+) ms.*/\1/'); bms=$(echo "$b" | sed -E 's/^([0-9]+) ms.*/\1/')
        a_ms+=("$ams"); b_ms+=("$bms")
        ratios+=("$(awk -v a="$ams" -v b="$bms" 'BEGIN { printf "%.4f", (a < 1 ? 1 : a) / b }')")
        a_kib=$(( $(echo "$a" | field RSS) > a_kib ? $(echo "$a" | field RSS) : a_kib ))
        b_kib=$(( $(echo "$b" | field RSS) > b_kib ? $(echo "$b" | field RSS) : b_kib ))
    done
    echo "$picture: $(echo "$a" | sed -E 's/^[0-9]+ ms, ([^,]*),.*/\1/')"
    echo "  preview ms: ${a_ms[*]}; whole decode ms: ${b_ms[*]}"
    echo "  time ratio preview / whole: $(printf '%s\n' "${ratios[@]}" | stats)"
    echo "  peak RSS: preview $(( a_kib / 1024 )) MiB, whole decode $(( b_kib / 1024 )) MiB"
done
echo "tiny.gif (the process alone): $("$bench" show "$work/tiny.gif")"
"$bench" arrow "$work/arrow"

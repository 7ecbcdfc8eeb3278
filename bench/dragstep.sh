#!/usr/bin/env bash
# One drag step of a colour bar beside the floor, pooled over several processes: within one
# process the sides alternate round by round (floor, main window, floor, main window with the
# Readability window), but the floor itself moves from process to process on a shared machine
# (it is mostly the style's scroll bar handing its painting to Qt's thread pool), so one
# process's ratio is not enough. Prints the median and min-max of every round's ratio, and
# each process's median.
# usage: bench/dragstep.sh [build/bench/bench_dragstep] [processes, default 5] [rounds, default 12]
set -euo pipefail
bench=${1:-build/bench/bench_dragstep}
processes=${2:-5}
rounds=${3:-12}
raw=$(mktemp)
trap 'rm -f "$raw"' EXIT

stats() { sort -g | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.2f (%.2f-%.2f)", m, a[1], a[NR] }'; }

for p in $(seq "$processes"); do
    "$bench" "$rounds" raw 2>/dev/null | grep '^round' | sed "s/^/process $p /" >>"$raw"
done

# Fields: process P round R wall F1 A F2 W processor F1 A F2 W
echo "drag step, painting included: $processes processes of $rounds rounds of 400 steps"
for kind in wall processor; do
    if [ "$kind" = wall ]; then base=6; else base=11; fi
    echo "$kind time:"
    echo "  floor, us:                           $(awk -v b=$base '{ print ($b + $(b + 2)) / 2 }' "$raw" | stats)"
    echo "  main window / floor:                 $(awk -v b=$base '{ print $(b + 1) / $b }' "$raw" | stats)"
    echo "  main window + Readability / floor:   $(awk -v b=$base '{ print $(b + 3) / $(b + 2) }' "$raw" | stats)"
    printf "  per process, main window + Readability / floor:"
    for p in $(seq "$processes"); do
        printf " %s" "$(awk -v b=$base -v p="$p" '$2 == p { print $(b + 3) / $(b + 2) }' "$raw" | stats | cut -d' ' -f1)"
    done
    echo
done

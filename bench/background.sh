#!/usr/bin/env bash
# Reading and measuring a 12000 x 9000 JPEG background (what the Readability window's worker and
# the command line's check do) beside libjpeg's own djpeg decoding the same file at 1/8, each a
# fresh process, alternating for several rounds. Prints wall and processor time and peak
# memory of each side, and the median and min-max of the per-round ratios.
# usage: bench/background.sh [build/bench/bench_background] [rounds, default 7] [progressive]
set -euo pipefail
bench=${1:-build/bench/bench_background}
rounds=${2:-7}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
picture=$dir/big.jpg
"$bench" make "$picture"
if [ "${3:-}" = progressive ]; then
    jpegtran -progressive -outfile "$dir/p.jpg" "$picture" && mv "$dir/p.jpg" "$picture"
fi
echo "picture: 12000 x 9000, $(( $(stat -c %s "$picture") / 1024 )) KiB${3:+, $3}"

stats() { sort -g | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.3f (%.3f-%.3f)", m, a[1], a[NR] }'; }
raw=$dir/raw
for r in $(seq "$rounds"); do
    # Fields: wall s, user s, system s, peak KiB.
    ours=$( { /usr/bin/time -f '%e %U %S %M' "$bench" read "$picture" >/dev/null; } 2>&1 | tail -n 1)
    theirs=$( { /usr/bin/time -f '%e %U %S %M' djpeg -scale 1/8 -outfile /dev/null "$picture"; } 2>&1 | tail -n 1)
    echo "$ours $theirs" >>"$raw"
done
echo "$rounds rounds, median (min-max)"
echo "  ours:  wall s $(awk '{ print $1 }' "$raw" | stats)  cpu s $(awk '{ print $2 + $3 }' "$raw" | stats)  peak MiB $(awk '{ print $4 / 1024 }' "$raw" | stats)"
echo "  djpeg: wall s $(awk '{ print $5 }' "$raw" | stats)  cpu s $(awk '{ print $6 + $7 }' "$raw" | stats)  peak MiB $(awk '{ print $8 / 1024 }' "$raw" | stats)"
echo "  ratio ours / djpeg: wall $(awk '{ print $1 / $5 }' "$raw" | stats)  cpu $(awk '{ print ($2 + $3) / ($6 + $7) }' "$raw" | stats)"

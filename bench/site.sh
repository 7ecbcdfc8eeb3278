#!/usr/bin/env bash
# Applying the tag to a whole site, beside sed doing the same first-match substitution:
#   a generated site of PAGES pages (default 10,000) of 20 KiB in 100 folders;
#   A: tintwright apply over the folder (every page on the disk when it returns);
#   B: sed -i with a first-match substitution on every page, then one sync;
#   then tintwright read and check over the folder, each beside cat of the same pages.
# The two alternate for ROUNDS rounds (default 3); each round gives new colours, so both
# sides really rewrite every page. Prints each pair, then the median and min-max of A/B and
# the peak memory of tintwright.
# APPLY_OPTIONS adds options to apply (APPLY_OPTIONS=--no-undo: without the undo record).
# usage: bench/site.sh [build/tintwright] [folder for the site, default a temporary one]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
program=${1:-build/tintwright}
work=${2:-$(mktemp -d)}
pages=${PAGES:-10000}
rounds=${ROUNDS:-3}
mkdir -p "$work"
site="$work/site"
trap 'rm -rf "$site"' EXIT

make_site "$site" "$pages"
sync

ratios=()
peak=0
for ((round = 1; round <= rounds; ++round)); do
    colour=$(printf '#%02X%02X%02X' $((round * 40)) $((round * 20)) $((round * 10)))
    tag="<BODY BGCOLOR=\"$colour\" TEXT=\"#000000\" LINK=\"#FF00FF\" ALINK=\"#FF0000\" VLINK=\"#0000FF\" >"

    start=$(ms)
    /usr/bin/time -f '%M' -o "$work/memory" "$program" apply -q ${APPLY_OPTIONS:-} --bgcolor "$colour" "$site" > /dev/null
    a=$(( $(ms) - start ))
    memory=$(cat "$work/memory")
    (( memory > peak )) && peak=$memory

    start=$(ms)
    find "$site" -name '*.html' -exec sed -i "0,/<[Bb][Oo][Dd][Yy][^>]*>/s//${tag//\//\\/}/" {} +
    sync
    b=$(( $(ms) - start ))

    ratios+=("$(ratio "$a" "$b")")
    echo "round $round: tintwright apply --bgcolor $a ms, sed -i + sync $b ms, ratio ${ratios[-1]}, peak memory $((memory / 1024)) MiB"
done
echo "$pages pages of 20 KiB: tintwright apply (one colour) / (sed -i + sync): $(median_min_max "${ratios[@]}");" \
     "peak memory $((peak / 1024)) MiB"

# Reading every page in one call, beside cat reading the same pages (from the page cache both).
for command in read check; do
    ratios=()
    for ((round = 1; round <= rounds; ++round)); do
        start=$(ms)
        "$program" "$command" "$site" > /dev/null || [ "$command" = check ]
        a=$(( $(ms) - start ))
        start=$(ms)
        find "$site" -name '*.html' -exec cat {} + > /dev/null
        b=$(( $(ms) - start ))
        ratios+=("$(ratio "$a" "$b")")
        echo "round $round: tintwright $command $a ms, cat $b ms, ratio ${ratios[-1]}"
    done
    echo "$pages pages of 20 KiB: tintwright $command / cat: $(median_min_max "${ratios[@]}")"
done

#!/usr/bin/env bash
# Paired figures for writing pages safely, with the real command line:
#   busy:   one 20 KiB page applied while another program has DIRTY_MIB MiB not yet written on
#           the same disk (A), against the same apply on an idle disk (B);
#   site:   10,000 pages of 20 KiB given a tag of another length (written beside, renamed),
#           against `sed -i` + `sync` of the same pages;
#   repage: re-applying a tag of the same length to a BIG_MIB MiB page, against `cp` + `sync`;
#   resite: re-applying a tag of the same length to the 10,000 pages, against `sed -i` + `sync`.
# The sides alternate (A B A B ...) for ROUNDS rounds; the ratio A/B is given as its median and
# range. Undo records go to a private cache folder, as every apply keeps one.
# usage: bench/journal.sh [build/tintwright] [rounds, default 5] [pages, default 10000] [big MiB, default 1024] [dirty MiB, default 1536]
# ONLY="busy repage" runs only the parts named (busy, site, repage; site gives resite too).
set -euo pipefail
program=$(realpath "${1:-build/tintwright}")
rounds=${2:-5}
pages=${3:-10000}
big_mib=${4:-1024}
dirty_mib=${5:-1536}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/twbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
mkdir -p "$work/cache"

now_ns() { date +%s%N; }
page() { # FILE SIZE_KIB
    {
        printf '<html>\r\n<head><title>page</title></head>\r\n<body bgcolor=red>\r\n'
        yes $'<p>Some paragraph text of an ordinary page, with a <a href="x.html">link</a>.</p>\r' \
            | head -c $(( $2 * 1024 )) || true
        printf '</body></html>\r\n'
    } > "$1"
}
report() { # NAME RATIOS...
    local name=$1; shift
    printf '%s\n' "$@" | sort -g | awk -v name="$name" '{ r[NR] = $1 } END {
        m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
        printf "%-7s ratio median %.3f  min %.3f  max %.3f  (%d rounds)\n", name, m, r[1], r[NR], NR }'
}
ms() { echo $(( ($2 - $1) / 1000000 )); }
wanted() { [[ -z ${ONLY:-} || " $ONLY " == *" $1 "* ]]; }

# busy
if wanted busy; then
page "$work/one.html" 20
ratios=()
for round in $(seq 1 "$rounds"); do
    sync
    head -c $(( dirty_mib * 1024 * 1024 )) /dev/zero > "$work/dirty" # left unwritten in the page cache
    t0=$(now_ns); "$program" apply --bgcolor "#00008$(( round % 10 ))" "$work/one.html" > /dev/null; t1=$(now_ns)
    rm -f "$work/dirty"; sync
    t2=$(now_ns); "$program" apply --bgcolor "#00009$(( round % 10 ))" "$work/one.html" > /dev/null; t3=$(now_ns)
    ratios+=("$(awk -v a=$(( t1 - t0 )) -v b=$(( t3 - t2 )) 'BEGIN { print a / b }')")
    echo "busy round $round: $(ms "$t0" "$t1") ms with dirty data, $(ms "$t2" "$t3") ms idle" >&2
done
report busy "${ratios[@]}"
fi

# site and resite
if wanted site; then
mkdir -p "$work/site"
page "$work/template.html" 20
python3 - "$work/template.html" "$work/site" "$pages" <<'PY'
import shutil, sys
for i in range(1, int(sys.argv[3]) + 1):
    shutil.copyfile(sys.argv[1], f"{sys.argv[2]}/p{i}.html")
PY
sync
ratios=(); reratios=()
for round in $(seq 1 "$rounds"); do
    # A tag of another length each time: every page is written beside and renamed.
    if (( round % 2 )); then extra=(--background "tile$round.gif"); else extra=(--background "t$round.gif"); fi
    rm -rf "$work/cache"/*; sync
    t0=$(now_ns); "$program" apply --bgcolor "#0000${round}0" "${extra[@]}" "$work/site" > /dev/null; t1=$(now_ns)
    t2=$(now_ns); find "$work/site" -name '*.html' -exec sed -i 's/<p>Some/<p>some/' {} +; sync; t3=$(now_ns)
    ratios+=("$(awk -v a=$(( t1 - t0 )) -v b=$(( t3 - t2 )) 'BEGIN { print a / b }')")
    echo "site round $round: apply $(ms "$t0" "$t1") ms, sed -i + sync $(ms "$t2" "$t3") ms" >&2
    # The same length again: only the tag's bytes change.
    rm -rf "$work/cache"/*; sync
    t0=$(now_ns); "$program" apply --bgcolor "#0000${round}1" "${extra[@]}" "$work/site" > /dev/null; t1=$(now_ns)
    t2=$(now_ns); find "$work/site" -name '*.html' -exec sed -i 's/<p>some/<p>Some/' {} +; sync; t3=$(now_ns)
    reratios+=("$(awk -v a=$(( t1 - t0 )) -v b=$(( t3 - t2 )) 'BEGIN { print a / b }')")
    echo "resite round $round: apply $(ms "$t0" "$t1") ms, sed -i + sync $(ms "$t2" "$t3") ms" >&2
done
report site "${ratios[@]}"
report resite "${reratios[@]}"
rm -rf "$work/site" "$work/cache"/*
fi

# repage
if wanted repage; then
page "$work/big.html" $(( big_mib * 1024 ))
"$program" apply --bgcolor "#000000" "$work/big.html" > /dev/null
sync
ratios=()
for round in $(seq 1 "$rounds"); do
    t0=$(now_ns); "$program" apply --bgcolor "#0000$(( round % 10 ))0" "$work/big.html" > /dev/null; t1=$(now_ns)
    t2=$(now_ns); cp "$work/big.html" "$work/copy.html"; sync; t3=$(now_ns)
    rm -f "$work/copy.html"; sync
    ratios+=("$(awk -v a=$(( t1 - t0 )) -v b=$(( t3 - t2 )) 'BEGIN { print a / b }')")
    echo "repage round $round: apply $(ms "$t0" "$t1") ms, cp + sync $(ms "$t2" "$t3") ms" >&2
done
report repage "${ratios[@]}"
fi

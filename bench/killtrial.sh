#!/usr/bin/env bash
# Kill-and-restart trial: kill -9 a real `tintwright apply` at random moments, start the
# program again (which puts right what the killed run left), and check that every page is
# byte for byte one of the pages an apply can make (the original, or the page with one of the
# tags applied), that no temporary file of ours is left beside the pages, and that the cache
# folder holds no safety copy or journal of a dead run.
# The site: PAGES pages of 20 KiB (every tenth one hard-linked to a second name, so written in
# place behind a safety copy) and one big page of BIG_MIB MiB. The runs alternate tags of two
# lengths, so some rewrite pages beside and some patch the same bytes in place.
# With UNDO=1, each killed run is then undone: `tintwright undo` must put every page back as it
# was before that run (the record of a killed run is kept for it).
# usage: bench/killtrial.sh [build/tintwright] [trials, default 60] [pages, default 200] [big MiB, default 256]
set -euo pipefail
program=$(realpath "${1:-build/tintwright}")
trials=${2:-60}
pages=${3:-200}
big_mib=${4:-256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
site=$work/site

make_page() { # FILE SIZE_KIB
    {
        printf '<html>\r\n<head><title>page</title></head>\r\n<body bgcolor=red>\r\n'
        yes $'<p>Some paragraph text of an ordinary page, with a <a href="x.html">link</a>.</p>\r' \
            | head -c $(( $2 * 1024 )) || true
        printf '</body></html>\r\n'
    } > "$1"
}

mkdir -p "$site/sub" "$work/cache"
for i in $(seq 1 "$pages"); do
    make_page "$site/sub/p$i.html" 20
    if (( i % 10 == 0 )); then ln "$site/sub/p$i.html" "$site/sub/p$i.twin"; fi
done
make_page "$site/big.html" $(( big_mib * 1024 ))

variants=(
    "--bgcolor #000080 --all"
    "--bgcolor #800000 --background tile.gif --all"
    "--bgcolor #008000 --all"
    "--bgcolor #808000 --background stone.gif --all"
)

# Every content a page may have: the original, and the page after each variant.
echo "making the reference pages..." >&2
declare -A allowed
add_allowed() { # FOLDER
    while read -r sum name; do allowed["${name#$1/}:$sum"]=1; done < <(find "$1" -name '*.html' -type f -exec sha256sum {} + | sed 's/  / /')
}
add_allowed "$site"
for v in "${variants[@]}"; do
    rm -rf "$work/ref"
    cp -a "$site" "$work/ref"
    # shellcheck disable=SC2086
    "$program" apply $v "$work/ref" > /dev/null
    add_allowed "$work/ref"
done
rm -rf "$work/ref" "$work/cache"/*
mkdir -p "$work/cache"

# How long a whole run takes, to spread the kills over it.
start=$(date +%s%N)
# shellcheck disable=SC2086
"$program" apply ${variants[0]} "$site" > /dev/null
full_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "a whole run takes ${full_ms} ms" >&2

bad=0; debris=0; finished=0; killed=0; recovered=0; undone=0
sums() { find "$site" -name '*.html' -type f -exec sha256sum {} + | sort; }
for trial in $(seq 1 "$trials"); do
    v=${variants[$(( trial % ${#variants[@]} ))]}
    if [[ ${UNDO:-} == 1 ]]; then
        before=$(sums)
        rm -rf "$work/cache/tintwright/undo" # only this run's record can be undone
    fi
    # shellcheck disable=SC2086
    "$program" apply $v "$site" > /dev/null 2>&1 &
    pid=$!
    sleep "$(awk -v r="$RANDOM" -v t="$full_ms" 'BEGIN { printf "%.3f", r / 32768 * t / 1000 }')"
    kill -9 "$pid" 2> /dev/null || true
    if wait "$pid" 2> /dev/null; then finished=$(( finished + 1 )); else killed=$(( killed + 1 )); fi
    # The next start: a dry run writes nothing but puts right what the killed run left.
    said=$("$program" apply --dry-run --all "$site" 2>&1 > /dev/null | grep -c 'tintwright: ' || true)
    recovered=$(( recovered + said ))
    while read -r sum name; do
        if [[ -z ${allowed["${name#$site/}:$sum"]+x} ]]; then
            echo "trial $trial: $name is neither old nor new" >&2
            bad=$(( bad + 1 ))
        fi
    done < <(find "$site" -name '*.html' -type f -exec sha256sum {} + | sed 's/  / /')
    left=$(find "$site" -name '.tw-*' | wc -l)
    left=$(( left + $(find "$work/cache/tintwright/safety" "$work/cache/tintwright/journal" -type f 2> /dev/null | wc -l) ))
    if (( left > 0 )); then
        echo "trial $trial: $left files left behind" >&2
        { find "$site" -name '.tw-*'; find "$work/cache/tintwright/safety" "$work/cache/tintwright/journal" -type f 2> /dev/null; } >&2
        debris=$(( debris + left ))
    fi
    if [[ ${UNDO:-} == 1 ]]; then
        "$program" undo > /dev/null 2>&1 || true
        if [[ $(sums) != "$before" ]]; then
            echo "trial $trial: undo did not put every page back as it was before the run" >&2
            diff <(echo "$before") <(sums) | head -5 >&2 || true
            bad=$(( bad + 1 ))
        else
            undone=$(( undone + 1 ))
        fi
    fi
    for i in $(seq 10 10 "$pages"); do
        if ! cmp -s "$site/sub/p$i.html" "$site/sub/p$i.twin"; then
            echo "trial $trial: the two names of p$i differ" >&2
            bad=$(( bad + 1 ))
        fi
    done
done
echo "trials: $trials  killed mid-run: $killed  finished before the kill: $finished  facts put right at the next start: $recovered"
echo "pages neither old nor new (or not undone): $bad  files left behind: $debris${UNDO:+  runs undone whole: $undone}"
(( bad == 0 && debris == 0 ))

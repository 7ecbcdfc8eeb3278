#!/usr/bin/env bash
# Paired benchmark of the tag replacement against copying the same file, on
#   - a 1 GiB page of CR LF lines whose tag is on line 10;
#   - a 256 MiB page that is one single line (a minified page).
# apply:   Apply To (new file beside the page, fsync, rename) against `cp` + `sync` of the page;
# preview: the preview page written from the page in one pass against a plain `cp`.
# A is timed by the program around the call (it is running already when the user asks), B is
# the wall time of the commands. The two sides alternate (A B A B ...) for ROUNDS rounds; the
# ratio A/B is given as its median and range, with the peak resident memory of the program.
# Apply changes the page's shape (the text after the tag gets a line of its own), so each round
# applies to a fresh copy of it, made and flushed before the clock starts. The time to remove
# the copy is shown for reference: replacing a page frees the old one's blocks, which a copy
# never does.
# usage: bench/apply.sh [build/bench/bench_apply] [folder for the files] [rounds, default 7]
set -euo pipefail
bench=${1:-build/bench/bench_apply}
work=${2:-$(mktemp -d)}
rounds=${3:-7}
trap 'rm -f "$work"/original.html "$work"/big.html "$work"/copy.html "$work"/preview.html' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

make_lines() { # FILE SIZE_MIB
    {
        printf '<HTML>\r\n<HEAD>\r\n'
        for i in 3 4 5 6 7 8; do printf '<META name="x%d" content="y">\r\n' "$i"; done
        printf '</HEAD>\r\n<body bgcolor="white" onload="if (a > b) go()">\r\n'
        yes $'<p>Some paragraph text of an ordinary page, with a <a href="x.html">link</a> in it.</p>\r' \
            | head -c $(( $2 * 1024 * 1024 )) || true # yes ends on a broken pipe
        printf '</BODY></HTML>\r\n'
    } > "$1"
}

make_one_line() { # FILE SIZE_MIB
    {
        printf '<html><head><title>min</title></head><body class="a">'
        head -c $(( $2 * 1024 * 1024 )) /dev/zero | tr '\0' 'x'
        printf '</body></html>'
    } > "$1"
}

# summary LABEL RATIOS... : median and range
summary() {
    local label=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v label="$label" -v peak="$peak" -v a="$a_sum" -v b="$b_sum" -v rm="$rm_sum" -v n="$rounds" '
        { r[NR] = $1 }
        END { printf "%-40s ratio median %.2f (min %.2f, max %.2f) over %d rounds; A %.0f ms, B %.0f ms, rm of the copy %.0f ms on average; peak RSS %d MiB\n",
                     label, r[int((NR + 1) / 2)], r[1], r[NR], NR, a / n, b / n, rm / n, peak / 1024 }'
}

# pair LABEL MODE : MODE apply (A: Apply To, B: cp + sync) or preview (A: preview page, B: cp)
pair() {
    local label=$1 mode=$2 ratios=() start a b rss
    peak=0 a_sum=0 b_sum=0 rm_sum=0
    sync
    for (( i = 0; i < rounds; i++ )); do
        cp "$work/original.html" "$work/big.html"
        sync
        if [ "$mode" = apply ]; then
            read -r a rss < <("$bench" apply "$work/big.html")
        else
            read -r a rss < <("$bench" preview "$work/big.html" "$work/preview.html")
        fi
        (( rss > peak )) && peak=$rss
        rm -f "$work/preview.html"
        sync # neither side waits for the other's writing
        start=$(now_ms)
        cp "$work/original.html" "$work/copy.html"
        [ "$mode" = apply ] && sync "$work/copy.html"
        b=$(( $(now_ms) - start ))
        start=$(now_ms)
        rm -f "$work/copy.html"
        rm_sum=$(( rm_sum + $(now_ms) - start ))
        a_sum=$(( a_sum + a )) b_sum=$(( b_sum + b ))
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / (b > 0 ? b : 1) }')")
    done
    summary "$label" "${ratios[@]}"
}

make_lines "$work/original.html" 1024
pair "1 GiB, tag on line 10: Apply vs cp+sync" apply
pair "1 GiB, tag on line 10: Preview vs cp" preview
make_one_line "$work/original.html" 256
pair "256 MiB one line: Apply vs cp+sync" apply
pair "256 MiB one line: Preview vs cp" preview

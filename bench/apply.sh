#!/usr/bin/env bash
# Applying the tag to big pages, beside copying the same file and flushing the copy to disk
# (the rewrite flushes too):
#   - a 1 GiB page of CR LF lines whose tag is on line 10;
#   - a 256 MiB page that is one single line (a minified page).
# usage: bench/apply.sh [build/bench/bench_apply] [folder for the files, default a temporary one]
set -euo pipefail
bench=${1:-build/bench/bench_apply}
work=${2:-$(mktemp -d)}
trap 'rm -f "$work"/big.html "$work"/copy.html "$work"/line.html' EXIT

ms() { date +%s%3N; }

make_page() { # make_page FILE SIZE_MIB LINE_END
    {
        printf '<HTML>%s<HEAD>%s' "$3" "$3"
        for i in 3 4 5 6 7 8; do printf '<META name="x%d" content="y">%s' "$i" "$3"; done
        printf '</HEAD>%s<body bgcolor="white" onload="if (a > b) go()">%s' "$3" "$3"
        yes "<p>Some paragraph text of an ordinary page, with a <a href=\"x.html\">link</a> in it.</p>$3" \
            | head -c $(( $2 * 1024 * 1024 )) || true # yes ends on a broken pipe
        printf '</BODY></HTML>%s' "$3"
    } > "$1"
}

run() { # run LABEL SIZE_MIB LINE_END
    make_page "$work/big.html" "$2" "$3"
    sync "$work/big.html"
    local start copy_ms apply_line
    start=$(ms)
    cp "$work/big.html" "$work/copy.html" && sync "$work/copy.html"
    copy_ms=$(( $(ms) - start ))
    rm -f "$work/copy.html"
    apply_line=$("$bench" "$work/big.html")
    local apply_ms=${apply_line%% ms*}
    echo "$1: apply $apply_line; cp + sync $copy_ms ms; ratio $(awk -v a="$apply_ms" -v c="$copy_ms" 'BEGIN { printf "%.2f", a / c }')"
}

run "1 GiB, tag on line 10" 1024 $'\r\n'
# One line: no line ends at all after the header.
{
    printf '<html><head><title>min</title></head><body class="a">'
    head -c $(( 256 * 1024 * 1024 )) /dev/zero | tr '\0' 'x'
    printf '</body></html>'
} > "$work/big.html"
sync "$work/big.html"
echo "256 MiB single line: apply $("$bench" "$work/big.html")"

#!/usr/bin/env bash
# One call on one page, as a script calling the program once per page (find -exec) does:
#   A: tintwright apply --bgcolor on one 20 KiB page (on the disk when it returns);
#   B: sed -i with a first-match substitution on the same page, then sync.
# The two alternate for ROUNDS rounds (default 30), each with a new colour; prints the median
# and min-max of A/B, and the same for tintwright --version beside /bin/true (start-up alone).
# usage: bench/onepage.sh [build/tintwright]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
program=${1:-build/tintwright}
rounds=${ROUNDS:-30}
work=$(mktemp -d)
export XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_CACHE_HOME"
trap 'rm -rf "$work"' EXIT
page=$work/page.html
{
    printf '<HTML>\r\n<HEAD>\r\n<TITLE>A page</TITLE>\r\n</HEAD>\r\n<body bgcolor="#FFFFFF" text="#000000">\r\n'
    yes $'<p>Some paragraph text of an ordinary page, with a <a href="x.html">link</a> in it.</p>\r' \
        | head -c $((20 * 1024 - 200)) || true
    printf '\r\n</BODY>\r\n</HTML>\r\n'
} > "$page"
sync

apply=() start=() tw=() sedsync=()
for ((round = 1; round <= rounds; ++round)); do
    colour=$(printf '#%02X%02X%02X' $((round * 7 % 256)) $((round * 3 % 256)) $((round % 256)))
    tag="<BODY BGCOLOR=\"$colour\" TEXT=\"#000000\" LINK=\"#FF00FF\" ALINK=\"#FF0000\" VLINK=\"#0000FF\" >"
    t=$(us); "$program" apply -q --bgcolor "$colour" "$page"; a=$(( $(us) - t ))
    t=$(us); sed -i "0,/<[Bb][Oo][Dd][Yy][^>]*>/s//${tag//\//\\/}/" "$page"; sync; b=$(( $(us) - t ))
    apply+=("$(ratio "$a" "$b")"); tw+=("$a"); sedsync+=("$b")
    t=$(us); "$program" --version > /dev/null; v=$(( $(us) - t ))
    t=$(us); /bin/true; u=$(( $(us) - t ))
    start+=("$(ratio "$v" "$u")")
done
echo "one 20 KiB page: tintwright apply / (sed -i + sync): $(median_min_max "${apply[@]}")" \
     "(tintwright $(median_min_max "${tw[@]}") us; sed + sync $(median_min_max "${sedsync[@]}") us)"
echo "tintwright --version / /bin/true: $(median_min_max "${start[@]}")"

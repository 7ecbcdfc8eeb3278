# Shared by the benches: the generated site and the paired figures' arithmetic.

# make_site FOLDER PAGES: PAGES pages of 20 KiB in 100 folders, their tag on line 6, CR LF line
# ends like many hand-written pages. One folder is made page by page, the other 99 copied from it.
make_site() {
    local site=$1 pages=$2 template
    template=$(mktemp)
    {
        printf '<HTML>\r\n<HEAD>\r\n<TITLE>A page</TITLE>\r\n<META name="generator" content="by hand">\r\n</HEAD>\r\n'
        printf '<body bgcolor="#FFFFFF" text="#000000">\r\n'
        yes $'<p>Some paragraph text of an ordinary page, with a <a href="x.html">link</a> in it.</p>\r' \
            | head -c $((20 * 1024 - 200)) || true
        printf '\r\n</BODY>\r\n</HTML>\r\n'
    } > "$template"
    mkdir -p "$site/f0"
    local page folder
    for ((page = 0; page < pages / 100; ++page)); do
        cp "$template" "$site/f0/page$page.html"
    done
    for ((folder = 1; folder < 100; ++folder)); do
        cp -r "$site/f0" "$site/f$folder"
    done
    rm -f "$template"
}

ms() { date +%s%3N; }
us() { date +%s%6N; }
# median_min_max RATIO...: "median M, min A, max B"
median_min_max() {
    local sorted=($(printf '%s\n' "$@" | sort -n))
    local n=${#sorted[@]}
    echo "median ${sorted[$((n / 2))]}, min ${sorted[0]}, max ${sorted[$((n - 1))]}"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

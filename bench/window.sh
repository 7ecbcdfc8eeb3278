#!/usr/bin/env bash
# The window's folder Apply and Undo Apply, beside their baselines, on the same generated site
# as bench/site.sh (PAGES pages, default 10,000, of 20 KiB in 100 folders):
#   apply: the window's Apply To Folder (bench_window: finding and reading the pages, review,
#          writing on the worker, summary) / tintwright apply --all of the same colours;
#   undo:  the window's Undo Apply of those pages / cp of the same pages back + sync, and
#          beside tintwright undo of the command line's apply (the same restoring underneath);
#   stall: the longest wait of the window's event loop during each (a 10 ms timer's ticks), and the
#          most processor time its thread took between two ticks (a wait with little of it is
#          a wait for a processor on a busy machine, not work of ours), beside the longest wait
#          of the same timer in the same program left idle while cp + sync runs.
# Each round (ROUNDS, default 3) gives new colours; the window and its baseline alternate.
# Undo records go to a cache folder on the site's file system, for both sides.
# WATCH=1 has bench_window say where the window's thread was whenever it missed its ticks.
# usage: bench/window.sh [build] [folder for the site, default a temporary one]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:-build}
work=${2:-$(mktemp -d)}
pages=${PAGES:-10000}
rounds=${ROUNDS:-3}
mkdir -p "$work"
work=$(cd "$work" && pwd)
site="$work/site"
pristine="$work/pristine"
export XDG_CACHE_HOME="$work/cache"
trap 'rm -rf "$site" "$pristine" "$XDG_CACHE_HOME" "$work/idle"' EXIT

make_site "$pristine" "$pages"
cp -r "$pristine" "$site"
sync

# The tag line of the first page, to check that both sides wrote the same.
tagline() { sed -n 6p "$site/f0/page0.html"; }

# Once, as a warm-up too: both sides write the same tag.
"$build/bench/bench_window" "$site" '#102030' apply > /dev/null 2>&1
windowTag=$(tagline)
cp -r "$pristine/." "$site/"
"$build/tintwright" apply -q --all --bgcolor '#102030' "$site" > /dev/null
[ "$(tagline)" = "$windowTag" ] || { echo "the window and the command line write different tags" >&2; exit 1; }
cp -r "$pristine/." "$site/"
sync

applyRatios=()
undoRatios=()
cliUndoRatios=()
cliCopyRatios=()
stalls=()
busy=()
idleStalls=()
for ((round = 1; round <= rounds; ++round)); do
    colour=$(printf '#%02X%02X%02X' $((round * 40)) $((round * 20)) $((round * 10)))

    # A: the window applies, then undoes (its undo level lives as long as the window).
    read -r _ windowApply _ applyStall _ applyBusy _ reviewAt _ windowUndo _ undoStall _ undoBusy < \
        <("$build/bench/bench_window" "$site" "$colour" both 2>/dev/null | paste -sd' ')
    [ "$(tagline)" = "$(sed -n 6p "$pristine/f0/page0.html")" ] || { echo "window undo left the pages changed" >&2; exit 1; }

    # B: the command line applies the same colours; cp puts the pages back.
    start=$(ms)
    "$build/tintwright" apply -q --all --bgcolor "$colour" "$site" > /dev/null
    cliApply=$(( $(ms) - start ))
    start=$(ms)
    "$build/tintwright" undo -q > /dev/null
    cliUndo=$(( $(ms) - start ))
    # The idle window's timer runs beside the copy.
    "$build/bench/bench_window" "$site" "$colour" idle 4000 2>/dev/null > "$work/idle" &
    idler=$!
    sleep 0.5
    start=$(ms)
    cp -r "$pristine/." "$site/"
    sync
    copyBack=$(( $(ms) - start ))
    wait "$idler"
    read -r _ _ idleStall _ idleBusy < "$work/idle"
    idleStalls+=("$idleStall")

    applyRatios+=("$(ratio "$windowApply" "$cliApply")")
    undoRatios+=("$(ratio "$windowUndo" "$copyBack")")
    cliUndoRatios+=("$(ratio "$windowUndo" "$cliUndo")")
    cliCopyRatios+=("$(ratio "$cliUndo" "$copyBack")")
    stalls+=("$applyStall" "$undoStall")
    busy+=("$applyBusy" "$undoBusy")
    echo "round $round: window apply $windowApply ms (review shown at $reviewAt ms), tintwright apply $cliApply ms," \
         "ratio ${applyRatios[-1]}; window undo $windowUndo ms, cp + sync $copyBack ms, ratio ${undoRatios[-1]}" \
         "(tintwright undo $cliUndo ms);" \
         "longest wait of the event loop: apply $applyStall ms, undo $undoStall ms" \
         "(longest busy between two ticks: $applyBusy ms, $undoBusy ms); idle beside cp + sync: $idleStall ms"
done
echo "$pages pages of 20 KiB: window Apply To Folder / tintwright apply --all: $(median_min_max "${applyRatios[@]}")"
echo "$pages pages of 20 KiB: window Undo Apply / (cp + sync): $(median_min_max "${undoRatios[@]}")"
echo "$pages pages of 20 KiB: window Undo Apply / tintwright undo: $(median_min_max "${cliUndoRatios[@]}")"
echo "$pages pages of 20 KiB: tintwright undo / (cp + sync): $(median_min_max "${cliCopyRatios[@]}")"
echo "longest wait of the window's event loop: $(printf '%s\n' "${stalls[@]}" | sort -n | tail -1) ms;" \
     "longest the window's thread was busy between two ticks: $(printf '%s\n' "${busy[@]}" | sort -n | tail -1) ms"
echo "longest wait of the idle window's event loop beside cp + sync: $(printf '%s\n' "${idleStalls[@]}" | sort -n | tail -1) ms"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

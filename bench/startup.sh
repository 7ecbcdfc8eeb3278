#!/usr/bin/env bash
# Start-up figures on a private Xvfb display, median of 5 runs:
#   - milliseconds from starting the binary to the splash window being mapped;
#   - resident memory (VmRSS) of the idle main window, one second after it appeared.
# Baseline from the same run: the same figures for xmessage, a bare X client.
# usage: bench/startup.sh [path/to/tintwright]
set -euo pipefail
binary=${1:-build/tintwright}
. "$(dirname "$0")/../tests/e2e/lib.sh"
trap stop_xvfb EXIT
start_xvfb

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
main_window() { windows_named Tintwright | while read -r id; do [ "$(window_size "$id")" != 351x197 ] && echo "$id"; done; return 0; }
has_main_window() { [ -n "$(main_window)" ]; }

splash_ms=()
rss_kib=()
base_ms=()
base_kib=()
for run in 1 2 3 4 5; do
    start=$(now_ms)
    xmessage -title baseline "baseline" 2>/dev/null &
    base=$!
    wait_for 10 has_window baseline
    base_ms+=($(( $(now_ms) - start )))
    base_kib+=($(awk '/^VmRSS:/ { print $2 }' "/proc/$base/status"))
    kill "$base"
    wait "$base" 2>/dev/null || true

    start=$(now_ms)
    "$binary" 2>/dev/null &
    app=$!
    wait_for 10 has_window Tintwright 351x197
    splash_ms+=($(( $(now_ms) - start )))
    wait_for 10 has_main_window
    sleep 1
    rss_kib+=($(awk '/^VmRSS:/ { print $2 }' "/proc/$app/status"))
    kill "$app"
    wait "$app" 2>/dev/null || true
done

echo "splash mapped after start (ms), runs: ${splash_ms[*]}; median $(printf '%s\n' "${splash_ms[@]}" | median)"
echo "idle main window VmRSS (KiB), runs: ${rss_kib[*]}; median $(printf '%s\n' "${rss_kib[@]}" | median)"
echo "baseline xmessage mapped (ms), runs: ${base_ms[*]}; median $(printf '%s\n' "${base_ms[@]}" | median)"
echo "baseline xmessage VmRSS (KiB), runs: ${base_kib[*]}; median $(printf '%s\n' "${base_kib[@]}" | median)"

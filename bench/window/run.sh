#!/usr/bin/env bash
# The window with a 100,000-entry playlist on Qt's offscreen platform: filling and painting
# against ReadPlaylist in one process; then whole processes: the peak memory of the window
# with the playlist open against the empty window's, and the time from Open to the rows shown
# against the time of `listhauler-cli list --tsv` over the same playlist (alternating,
# medians). $1: the Release build folder. BENCH_RUNS: runs per side (default 5).
set -euo pipefail
build=$(cd "${1:?Release build folder}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/lib.sh"
bench="$build/bench/window/bench_window"
cli="$build/cli/listhauler-cli"
runs=${BENCH_RUNS:-5}
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
"$bench" "$work" 2>/dev/null || status=1 # also writes $work/bench.m3u and its files

empty=$(peak_kib "$bench" --empty)
full=$(peak_kib "$bench" --open "$work/bench.m3u")
printf 'window peak memory: empty %.1f MiB, with 100,000 rows %.1f MiB\n' \
  "$(echo "$empty / 1024" | bc -l)" "$(echo "$full / 1024" | bc -l)"
verdict "window with 100,000 rows: peak memory above the empty window's, MiB" \
  "$(echo "($full - $empty) / 1024" | bc -l)" '<=' 24 || status=1

open_t=() list_t=()
for ((r = 0; r < runs; r++)); do
  open_t+=("$(echo "$("$bench" --open "$work/bench.m3u" 2>/dev/null) / 1000" | bc -l)")
  list_t+=("$(elapsed "$cli" list --tsv "$work/bench.m3u")")
done
o=$(printf '%s\n' "${open_t[@]}" | median)
l=$(printf '%s\n' "${list_t[@]}" | median)
printf 'open to rows shown %.3f s, list --tsv %.3f s (medians of %d)\n' "$o" "$l" "$runs"
verdict "window: open to rows shown / list --tsv" "$(echo "$o / $l" | bc -l)" '<=' 1.2 || status=1
exit $status

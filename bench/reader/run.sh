#!/usr/bin/env bash
# The reader against a serial loop of stat() calls over the same paths, whole processes,
# alternating: 100,000 entries on the local disk (time and peak memory of `listhauler-cli list
# --tsv`), and 10,000 entries on a slow file system that answers each lookup and attribute
# request after 1 ms. $1: the Release build folder. BENCH_RUNS: runs per side (default 5).
set -euo pipefail
build=$(cd "${1:?Release build folder}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/lib.sh"
source "$here/slowfs/mount.sh"
cli="$build/cli/listhauler-cli"
loop="$build/bench/statloop/stat_loop"
runs=${BENCH_RUNS:-5}
slow_runs=${BENCH_SLOW_RUNS:-3}

work=$(mktemp -d)
trap 'slowfs_unmount "$work/mnt"; rm -rf "$work"' EXIT
mkdir "$work/files"

status=0
# Generates the 100,000 files and their playlist, and compares in-process on a warm cache.
"$build/bench/reader/bench_reader" "$work/files" || status=1
grep -av '^#' "$work/files/bench.m3u" | tr -d '\r' >"$work/paths.txt"

lines=$("$cli" list --tsv "$work/files/bench.m3u" | wc -l)
[ "$lines" -eq 100000 ] || { echo "list --tsv printed $lines lines, not 100000" >&2; status=1; }
[ "$("$loop" "$work/paths.txt")" -eq 100000 ] || { echo "stat_loop found too few" >&2; status=1; }
list_t=() loop_t=()
for ((r = 0; r < runs; r++)); do
  loop_t+=("$(elapsed "$loop" "$work/paths.txt")")
  list_t+=("$(elapsed "$cli" list --tsv "$work/files/bench.m3u")")
done
l=$(printf '%s\n' "${list_t[@]}" | median)
b=$(printf '%s\n' "${loop_t[@]}" | median)
printf '100,000 local entries: list --tsv %.3f s, stat loop %.3f s (medians of %d)\n' "$l" "$b" "$runs"
verdict "100,000 local entries: list --tsv / stat loop" "$(echo "$l / $b" | bc -l)" '<=' 1.0 || status=1
peak=$(peak_kib "$cli" list --tsv "$work/files/bench.m3u")
verdict "100,000 local entries: list --tsv peak memory, MiB" "$(echo "$peak / 1024" | bc -l)" '<=' 24 ||
  status=1

# 10,000 entries on the slow file system; the playlist lives there too.
mkdir "$work/slow" "$work/mnt"
{
  echo '#EXTM3U'
  for ((i = 0; i < 10000; i++)); do
    printf '#EXTINF:200,Artist %d - Title %05d\n%s/%05d - Title.mp3\n' $((i % 97)) $i "$work/mnt" $i
  done
} >"$work/slow/slow.m3u"
(cd "$work/slow" && seq -f '%05g - Title.mp3' 0 9999 | xargs -d '\n' touch)
grep -av '^#' "$work/slow/slow.m3u" >"$work/slowpaths.txt"
if slowfs_mount "$build" "$work/slow" "$work/mnt" 1000; then
  [ "$("$cli" list --tsv "$work/mnt/slow.m3u" | grep -c '^1')" -eq 10000 ] ||
    { echo "list --tsv on the slow mount found too few" >&2; status=1; }
  list_t=() loop_t=()
  for ((r = 0; r < slow_runs; r++)); do
    loop_t+=("$(elapsed "$loop" "$work/slowpaths.txt")")
    list_t+=("$(elapsed "$cli" list --tsv "$work/mnt/slow.m3u")")
  done
  l=$(printf '%s\n' "${list_t[@]}" | median)
  b=$(printf '%s\n' "${loop_t[@]}" | median)
  printf '10,000 entries, 1 ms a call: list --tsv %.3f s, stat loop %.3f s (medians of %d)\n' \
    "$l" "$b" "$slow_runs"
  verdict "10,000 entries, 1 ms a call: stat loop / list --tsv (times faster)" \
    "$(echo "$b / $l" | bc -l)" '>=' 8 || status=1
fi
exit $status

#!/usr/bin/env bash
# A plain `listhauler-cli copy` (it keeps its record and journal, as every copy does) against
# `cp` followed by `sync -f` of the destination's file system, over the same files into fresh
# folders on the same file system: 2,000 files of 64 KiB, and 8 files of 32 MiB. The two sides
# run alternately, several times, and their medians are compared. $1: the Release build folder.
# BENCH_COPY_DIR picks where the files go (default: a temporary folder); BENCH_COPY_RUNS the
# runs of each side (default 9; the machine may be shared, so more runs, steadier medians).
set -euo pipefail
build=$(cd "${1:?Release build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib.sh
. "$here/../lib.sh"
cli="$build/cli/listhauler-cli"
runs=${BENCH_COPY_RUNS:-9}
target=1.05

work=$(mktemp -d "${BENCH_COPY_DIR:-${TMPDIR:-/tmp}}/lh-bench-copy.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Sources and a playlist of them.
mkdir "$work/large" "$work/small"
for i in 1 2 3 4 5 6 7 8; do
  head -c $((32 << 20)) /dev/urandom >"$work/large/track$i.flac"
done
head -c $((2000 * 65536)) /dev/urandom | (cd "$work/small" && split -b 65536 -a 4 -d --additional-suffix=.mp3 - song)
for set in large small; do
  {
    echo '#EXTM3U'
    for f in "$work/$set"/*; do
      echo "#EXTINF:1,$(basename "$f")"
      echo "$f"
    done
  } >"$work/$set.m3u"
done
sync

# A fresh, empty destination whose removal is on the device before the clock starts.
fresh_out() { rm -rf "$work/out" && mkdir "$work/out" && sync -f "$work"; }

# One timed run into a fresh folder; prints seconds.
run_cli() {
  fresh_out
  local t0 t1
  t0=$(now)
  "$cli" copy "$work/$1.m3u" "$work/out" >/dev/null 2>"$work/cli.err" || { cat "$work/cli.err" >&2; exit 1; }
  t1=$(now)
  [ "$(ls "$work/out" | wc -l)" -eq "$(ls "$work/$1" | wc -l)" ] || { echo "listhauler-cli copied too few files" >&2; exit 1; }
  echo "$t1 - $t0" | bc -l
}
run_cp() {
  fresh_out
  local t0 t1
  t0=$(now)
  cp "$work/$1"/* "$work/out/"
  sync -f "$work/out"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

status=0
summary=""
for set in small large; do
  cli_times=() cp_times=()
  # One of each first, not timed: the sources in the page cache for both sides alike.
  run_cli $set >/dev/null
  run_cp $set >/dev/null
  for ((r = 0; r < runs; r++)); do
    # Alternating which side goes first, so neither always follows the other's writeback.
    if ((r % 2)); then
      cp_times+=("$(run_cp $set)")
      cli_times+=("$(run_cli $set)")
    else
      cli_times+=("$(run_cli $set)")
      cp_times+=("$(run_cp $set)")
    fi
  done
  c=$(printf '%s\n' "${cli_times[@]}" | median)
  b=$(printf '%s\n' "${cp_times[@]}" | median)
  ratio=$(echo "$c / $b" | bc -l)
  label=$([ $set = large ] && echo "8 files of 32 MiB" || echo "2,000 files of 64 KiB")
  printf '%s: listhauler-cli copy %.3f s, cp + sync -f %.3f s (medians of %d)\n' "$label" "$c" "$b" "$runs"
  verdict "$label, ratio" "$ratio" "<=" "$target" || status=1
  summary+=$(printf '%s %.2f; ' "$set" "$ratio")
done
rm -rf "$work/out"
echo "copy ratio to cp + sync -f: ${summary%; } (target <= $target)"
exit $status

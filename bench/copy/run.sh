#!/usr/bin/env bash
# `listhauler-cli copy` against `cp` followed by `sync`, over the same files into fresh folders
# on the same file system: 1 GiB in 8 files, and 5,000 files of 64 KiB. Each side runs several
# times, alternating, and the medians are compared. $1: the Release build folder.
# BENCH_COPY_DIR picks where the files go (default: a temporary folder); BENCH_COPY_RUNS the runs.
set -euo pipefail
build=$(cd "${1:?Release build folder}" && pwd)
cli="$build/cli/listhauler-cli"
runs=${BENCH_COPY_RUNS:-5}
target=1.15

work=$(mktemp -d "${BENCH_COPY_DIR:-${TMPDIR:-/tmp}}/lh-bench-copy.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Sources and a playlist of them.
mkdir "$work/large" "$work/small"
for i in 1 2 3 4 5 6 7 8; do
  head -c $((128 << 20)) /dev/urandom >"$work/large/track$i.flac"
done
head -c $((5000 * 65536)) /dev/urandom | (cd "$work/small" && split -b 65536 -a 4 -d --additional-suffix=.mp3 - song)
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

now() { date +%s.%N; }

# One timed run into a fresh folder; prints seconds.
run_cli() {
  rm -rf "$work/out" && mkdir "$work/out" && sync
  local t0 t1
  t0=$(now)
  "$cli" copy "$work/$1.m3u" "$work/out" >/dev/null 2>"$work/cli.err" || { cat "$work/cli.err" >&2; exit 1; }
  t1=$(now)
  [ "$(ls "$work/out" | wc -l)" -eq "$(ls "$work/$1" | wc -l)" ] || { echo "listhauler-cli copied too few files" >&2; exit 1; }
  echo "$t1 - $t0" | bc -l
}
run_cp() {
  rm -rf "$work/out" && mkdir "$work/out" && sync
  local t0 t1
  t0=$(now)
  cp "$work/$1"/* "$work/out/"
  sync
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

status=0
summary=""
for set in large small; do
  cli_times=() cp_times=()
  for ((r = 0; r < runs; r++)); do
    cli_times+=("$(run_cli $set)")
    cp_times+=("$(run_cp $set)")
  done
  c=$(printf '%s\n' "${cli_times[@]}" | median)
  b=$(printf '%s\n' "${cp_times[@]}" | median)
  ratio=$(echo "$c / $b" | bc -l)
  label=$([ $set = large ] && echo "1 GiB in 8 files" || echo "5,000 files of 64 KiB")
  printf '%s: listhauler-cli copy %.3f s, cp + sync %.3f s, ratio %.2f (median of %d; target <= %s)\n' \
    "$label" "$c" "$b" "$ratio" "$runs" "$target"
  summary+=$(printf '%s %.2f; ' "$set" "$ratio")
  if (($(echo "$ratio > $target" | bc -l))); then status=1; fi
done
rm -rf "$work/out"
echo "copy ratio to cp + sync: ${summary%; }"
exit $status

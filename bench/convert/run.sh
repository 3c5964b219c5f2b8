#!/usr/bin/env bash
# Converting 16 FLAC files of 30 s to MP3: the copy engine with the converter pool (one
# conversion per core, ahead of the one writer) against ffmpeg converting them one after the
# other with the same LAME setting. Each side runs several times, alternating, and the medians
# are compared. $1: the Release build folder. BENCH_CONVERT_RUNS picks the runs (default 3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?Release build folder}" && pwd)
bench="$build/bench/convert/bench_convert"
runs=${BENCH_CONVERT_RUNS:-3}
target=0.65
source "$here/../lib.sh"
[ -x "$bench" ] || { echo "no $bench (the build has no conversion library)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lh-bench-convert.XXXXXX")
trap 'rm -rf "$work"' EXIT
bash "$here/make_fixtures.sh" "$work/flac" >/dev/null

run_pool() {
  rm -rf "$work/out" && mkdir "$work/out"
  local t0 t1
  t0=$(now)
  "$bench" "$work/out" "$work"/flac/*.flac >/dev/null
  t1=$(now)
  [ "$(ls "$work/out" | wc -l)" -eq 16 ] || { echo "bench_convert made too few files" >&2; exit 1; }
  echo "$t1 - $t0" | bc -l
}
run_ffmpeg() {
  rm -rf "$work/out" && mkdir "$work/out"
  elapsed bash "$here/ffmpeg_loop.sh" "$work/flac" "$work/out"
}

pool_times=() ffmpeg_times=()
for ((r = 0; r < runs; r++)); do
  pool_times+=("$(run_pool)")
  ffmpeg_times+=("$(run_ffmpeg)")
done
p=$(printf '%s\n' "${pool_times[@]}" | median)
b=$(printf '%s\n' "${ffmpeg_times[@]}" | median)
ratio=$(echo "$p / $b" | bc -l)
printf '16 FLAC files of 30 s to MP3 V2 on %d cores: engine with the pool %.2f s, ffmpeg in turn %.2f s (median of %d)\n' \
  "$(nproc)" "$p" "$b" "$runs"
printf 'conversion ratio to the ffmpeg loop: %.2f (target <= %s on 2 cores)\n' "$ratio" "$target"
(($(echo "$ratio <= $target" | bc -l)))

#!/usr/bin/env bash
# Leveling: the 16 FLAC files of the conversion benchmark converted with --level=track against
# the same conversion without it (each side several times, alternating, medians compared), then
# the leveled copy run again with the same settings, which must measure nothing (0 frames
# decoded for loudness) and write nothing. $1: the Release build folder. BENCH_LEVEL_RUNS picks
# the runs (default 3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?Release build folder}" && pwd)
bench="$build/bench/level/bench_level"
runs=${BENCH_LEVEL_RUNS:-3}
target=1.25
source "$here/../lib.sh"
[ -x "$bench" ] || { echo "no $bench (the build has no conversion library)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lh-bench-level.XXXXXX")
trap 'rm -rf "$work"' EXIT
bash "$here/../convert/make_fixtures.sh" "$work/flac" >/dev/null

# run LEVEL: the seconds of one copy into a fresh folder, and the processor seconds it took
# (the fairer figure on a machine that others share).
run() {
  rm -rf "$work/out" && mkdir "$work/out"
  local line cpu
  cpu=$(mktemp)
  line=$(/usr/bin/time -f '%U %S' -o "$cpu" "$bench" "$work/out" "$1" "$work"/flac/*.flac)
  [ "$(ls "$work/out" | wc -l)" -eq 16 ] || { echo "bench_level made too few files" >&2; exit 1; }
  echo "${line%% *} $(awk '{ print $1 + $2 }' "$cpu")"
  rm -f "$cpu"
}

off_times=() track_times=() off_cpu=() track_cpu=()
for ((r = 0; r < runs; r++)); do
  read -r t c < <(run off)
  off_times+=("$t") off_cpu+=("$c")
  read -r t c < <(run track)
  track_times+=("$t") track_cpu+=("$c")
done
off=$(printf '%s\n' "${off_times[@]}" | median)
track=$(printf '%s\n' "${track_times[@]}" | median)
cpu_ratio=$(echo "$(printf '%s\n' "${track_cpu[@]}" | median) / $(printf '%s\n' "${off_cpu[@]}" | median)" | bc -l)
# The last leveled copy is in $work/out: the same again keeps every file.
read -r again frames written < <("$bench" "$work/out" track "$work"/flac/*.flac)
ratio=$(echo "$track / $off" | bc -l)
printf '16 FLAC files of 30 s to MP3 V2 on %d cores: --level=track %.2f s, without %.2f s (median of %d)\n' \
  "$(nproc)" "$track" "$off" "$runs"
printf 're-run with the same settings: %.2f s, %d frames measured, %d files written\n' \
  "$again" "$frames" "$written"
printf 'processor time with leveling to without: %.2f\n' "$cpu_ratio"
status=0
verdict 'frames measured by the re-run' "$frames" '<=' 0 || status=1
verdict 'leveling ratio to the same conversion without it' "$ratio" '<=' "$target" || status=1
exit $status

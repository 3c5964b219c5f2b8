#!/usr/bin/env bash
# The progress and the cancel of a converting copy. (1) Six FLAC files of 20 minutes of
# music-like sound converted at 320 kbit/s, one conversion per core: where the bar passes 25, 50
# and 75 %, the time left it showed against the time that really was left (ratio 1 is exact;
# target within ±30 % at 50 %). (2) 1, 2 and 8 conversions of 10-minute files at once, cancelled
# once all have begun: the time from the cancel to the copy's end (target <= 0.3 s).
# $1: the Release build folder. BENCH_PROGRESS_MINUTES shortens the files of (1) (default 20).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?Release build folder}" && pwd)
bench="$build/bench/progress/bench_progress"
minutes=${BENCH_PROGRESS_MINUTES:-20}
source "$here/../lib.sh"
[ -x "$bench" ] || { echo "no $bench (the build has no conversion library)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lh-bench-progress.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/set" "$work/long" "$work/out"
seconds=$((minutes * 60))
for i in 1 2 3 4 5 6; do
  f=$((110 * (1 + i % 7)))
  sox -n -r 44100 -c 2 -b 16 "$work/set/track$i.flac" synth $seconds pinknoise synth $seconds sine mix $f \
    tremolo $((2 + i % 5)) 40 gain -6
done
sox -n -r 44100 -c 2 -b 16 "$work/long/1.flac" synth 600 pinknoise gain -6
for i in 2 3 4 5 6 7 8; do cp "$work/long/1.flac" "$work/long/$i.flac"; done

status=0
echo "six files of $minutes min to MP3 320 on $(nproc) cores: time left shown / true"
while read -r percent shown truth; do
  ratio=$(echo "$shown / $truth" | bc -l)
  printf '  at %s %%: shown %.1f s, true %.1f s, ratio %.2f\n' "$percent" "$shown" "$truth" "$ratio"
  if [ "$percent" = 50 ]; then
    verdict "time left at 50 %, shown / true" "$ratio" '>=' 0.7 || status=1
    verdict "time left at 50 %, shown / true" "$ratio" '<=' 1.3 || status=1
  fi
done < <("$bench" estimate "$work/out" "$work"/set/*.flac)

for n in 1 2 8; do
  rm -rf "$work/out" && mkdir "$work/out"
  sources=()
  for ((i = 1; i <= n; i++)); do sources+=("$work/long/$i.flac"); done
  times=()
  for r in 1 2 3; do times+=("$("$bench" cancel "$work/out" "$n" "${sources[@]}")"); done
  ms=$(printf '%s\n' "${times[@]}" | median)
  verdict "cancel to end, $n conversions at once (s, median of 3)" "$(echo "$ms / 1000" | bc -l)" '<=' 0.3 || status=1
done
exit $status

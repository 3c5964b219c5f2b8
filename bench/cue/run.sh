#!/usr/bin/env bash
# Tracks of an album image: `listhauler-cli copy` of a sheet (each track converted to MP3 on
# its own, from its own seek point, as many at once as there are cores) against `shnsplit`
# (Debian's shntool) followed by one encode after another, and against ffmpeg run per track
# all at once. The image: BENCH_CUE_MINUTES minutes (default 20) of FLAC in 12 tracks, one tone
# each. $1: the Release build folder. The last line: our seconds and the ratios to both.
set -euo pipefail
build=$(cd "${1:?Release build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib.sh
. "$here/../lib.sh"
cli="$build/cli/listhauler-cli"
minutes=${BENCH_CUE_MINUTES:-20}
tracks=12
for tool in shnsplit ffmpeg sox flac; do
  command -v "$tool" >/dev/null || { echo "bench/cue: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lh-bench-cue.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The image and its sheet: tracks of equal length, each its own tone.
frames=$((minutes * 60 * 75 / tracks))
parts=()
for k in $(seq 1 $tracks); do
  sox -r 44100 -c 2 -n -b 16 "$work/p$k.wav" synth $((frames * 588))s sine $((200 + 50 * k)) gain -6
  parts+=("$work/p$k.wav")
done
sox "${parts[@]}" "$work/image.wav"
rm -f "${parts[@]}"
flac -s -o "$work/image.flac" "$work/image.wav"
rm -f "$work/image.wav"
{
  echo 'PERFORMER "Bench"'
  echo 'FILE "image.flac" WAVE'
  for k in $(seq 1 $tracks); do
    f=$(((k - 1) * frames))
    printf '  TRACK %02d AUDIO\n    TITLE "Track %02d"\n    INDEX 01 %02d:%02d:%02d\n' \
      "$k" "$k" $((f / 75 / 60)) $((f / 75 % 60)) $((f % 75))
  done
} >"$work/album.cue"

ours() {
  rm -rf "$work/out" && mkdir "$work/out"
  "$cli" copy "$work/album.cue" "$work/out" >/dev/null 2>&1
  [ "$(ls "$work/out" | wc -l)" -eq $tracks ] || { echo "listhauler-cli made too few tracks" >&2; exit 1; }
}
split_then_encode() {
  rm -rf "$work/split" && mkdir "$work/split"
  shnsplit -q -f "$work/album.cue" -o wav -d "$work/split" "$work/image.flac" >/dev/null 2>&1
  for w in "$work/split"/*.wav; do
    ffmpeg -nostdin -v error -y -i "$w" -c:a libmp3lame -q:a 2 "${w%.wav}.mp3"
  done
}
ffmpeg_all_at_once() {
  rm -rf "$work/ff" && mkdir "$work/ff"
  local pids=()
  for k in $(seq 1 $tracks); do
    local from to
    from=$(echo "($k - 1) * $frames / 75" | bc -l)
    to=$(echo "$k * $frames / 75" | bc -l)
    ffmpeg -nostdin -v error -y -ss "$from" -to "$to" -i "$work/image.flac" \
      -c:a libmp3lame -q:a 2 "$work/ff/$k.mp3" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
}

runs=${BENCH_CUE_RUNS:-3}
a=() b=() c=()
for _ in $(seq 1 "$runs"); do
  a+=("$(elapsed ours)")
  b+=("$(elapsed split_then_encode)")
  c+=("$(elapsed ffmpeg_all_at_once)")
done
ta=$(printf '%s\n' "${a[@]}" | median)
tb=$(printf '%s\n' "${b[@]}" | median)
tc=$(printf '%s\n' "${c[@]}" | median)
echo "cores: $(nproc), image: $minutes min in $tracks tracks"
echo "shnsplit + sequential encode: $tb s; ffmpeg per track at once: $tc s"
printf 'listhauler-cli: %.2f s; %.2f of shnsplit + encode, %.2f of ffmpeg per track at once\n' \
  "$ta" "$(echo "$ta / $tb" | bc -l)" "$(echo "$ta / $tc" | bc -l)"

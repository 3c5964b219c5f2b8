#!/usr/bin/env bash
# ffmpeg_loop.sh DIR OUT: the baseline of the conversion benchmark, each FLAC file in DIR
# converted in turn by the ffmpeg program with the same LAME setting (-V2) and an ID3v2.3 tag.
set -euo pipefail
src=${1:?usage: ffmpeg_loop.sh DIR OUT}
out=${2:?usage: ffmpeg_loop.sh DIR OUT}
mkdir -p "$out"
for f in "$src"/*.flac; do
  ffmpeg -nostdin -v error -y -i "$f" -map 0:a -c:a libmp3lame -q:a 2 -id3v2_version 3 \
    "$out/$(basename "${f%.*}").mp3"
done

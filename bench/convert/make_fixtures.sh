#!/usr/bin/env bash
# make_fixtures.sh DIR: 16 FLAC files of 30 s of music-like sound (pink noise with a tremolo
# and a few tones, different in each file) for the conversion benchmark.
set -euo pipefail
dir=${1:?usage: make_fixtures.sh DIR}
mkdir -p "$dir"
for i in $(seq -w 1 16); do
  out=$dir/track$i.flac
  [ -s "$out" ] && continue
  f=$((110 * (1 + 10#$i % 7)))
  sox -n -r 44100 -c 2 -b 16 "$out" synth 30 pinknoise synth 30 sine mix $f synth 30 sine mix $((f * 3 / 2)) \
    tremolo $((2 + 10#$i % 5)) 40 gain -3
done
echo "$dir: $(ls "$dir"/*.flac | wc -l) files"

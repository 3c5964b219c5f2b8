#!/usr/bin/env bash
# converting_copies.sh CLI_EXE WINDOW_CHILD_EXE: the conversion under Wine as a Windows user
# meets it (run by ctest inside scripts/windows/run-tests.sh, whose environment names the Wine
# prefix). Eight sources (FLAC, a 96 kHz FLAC, M4A, WAV) titled in Greek and Chinese, so that
# their ID3v1 tags go through ICU, on a drive letter of their own as a music disk or a stick
# has. `copy --convert=all --playlist` of them runs LISTHAULER_CONVERT_RUNS times (default 20):
# every run must end by itself with code 0, no fault, all eight MP3s, the playlist and a record
# that knows every file's size. Then the window's copy path converts them once
# (window_copy_child) and its process must end by itself, with the same files.
set -euo pipefail
cli=${1:?listhauler-cli.exe} child=${2:?window_copy_child.exe}
runs=${LISTHAULER_CONVERT_RUNS:-20}
: "${WINEPREFIX:?run under scripts/windows/run-tests.sh}"
fail() {
  echo "converting_copies: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/lh-converting.XXXXXX")
letter=
cleanup() {
  [ -z "$letter" ] || rm -f "$WINEPREFIX/dosdevices/$letter:"
  rm -rf "$work"
}
trap cleanup EXIT
music=$work/music
mkdir -p "$music/Альбом"
tone() { # seconds frequency title out [ffmpeg options...]
  local seconds=$1 f=$2 title=$3 out=$4
  shift 4
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=$f:duration=$seconds" \
    -f lavfi -i "anoisesrc=a=0.05:d=$seconds" -filter_complex amix=inputs=2 -ac 2 \
    -metadata title="$title" -metadata artist="Ωμέγα 中" "$@" "$out"
}
tone 3 440 "Ωμέγα 中 Ёлка 1" "$music/Альбом/01.flac"
tone 3 550 "Ωμέγα 中 Ёлка 2" "$music/Альбом/02.m4a" -c:a aac -b:a 128k
tone 3 660 "Ωμέγα 中 Ёлка 3" "$music/Альбом/03.flac" -ar 96000 -sample_fmt s32
tone 3 330 "Ωμέγα 中 Ёлка 4" "$music/Альбом/04.flac"
tone 2 770 "東京 中 5" "$music/Альбом/05.flac"
tone 2 220 "Ἀθῆναι 6" "$music/Альбом/06.wav"
tone 2 880 "Ωμέγα 中 Ёлка 7" "$music/Альбом/07.flac" -ar 48000
tone 2 495 "北京 8" "$music/Альбом/08.m4a" -c:a aac -b:a 96k
printf '#EXTM3U\r\n' >"$music/Список.m3u8"
for f in 01.flac 02.m4a 03.flac 04.flac 05.flac 06.wav 07.flac 08.m4a; do
  printf 'Альбом\\%s\r\n' "$f" >>"$music/Список.m3u8"
done

# The first drive letter from M that the prefix does not have yet.
for l in m n o p q r s t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$l:" ] && [ ! -L "$WINEPREFIX/dosdevices/$l:" ]; then
    letter=$l
    break
  fi
done
[ -n "$letter" ] || fail "no free drive letter in $WINEPREFIX"
ln -s "$music" "$WINEPREFIX/dosdevices/$letter:"
drive=${letter^^}:
list="$drive\\Список.m3u8"

# The folder as a whole copy leaves it: eight MP3s, the playlist naming them, and a record
# whose every file has its size (-1 is a write not known to have finished).
check_folder() { # folder what
  local mp3s
  mp3s=$(find "$1" -maxdepth 1 -name '*.mp3' | wc -l)
  [ "$mp3s" -eq 8 ] || fail "$2: $mp3s MP3s instead of 8: $(ls -A "$1")"
  [ -f "$1/Список.m3u8" ] || fail "$2: no playlist: $(ls -A "$1")"
  [ "$(grep -c '\.mp3' "$1/Список.m3u8")" -eq 8 ] || fail "$2: the playlist: $(cat "$1/Список.m3u8")"
  [ -f "$1/.listhauler" ] || fail "$2: no record: $(ls -A "$1")"
  awk -F'\t' '$1 == "file" && $3 >= 0 { n++ } END { exit n == 8 ? 0 : 1 }' "$1/.listhauler" ||
    fail "$2: the record does not know every file: $(cat "$1/.listhauler")"
}

for ((run = 1; run <= runs; run++)); do
  out=$work/out-$run
  mkdir -p "$out"
  status=0
  wine "$cli" copy --yes --convert=all --playlist "$list" "Z:$out" >"$work/run.log" 2>&1 ||
    status=$?
  [ $status -eq 0 ] || fail "run $run of $runs ended with $status: $(cat "$work/run.log")"
  if grep -q -e 'Аварийное' -e 'Unhandled' "$work/run.log"; then
    fail "run $run of $runs faulted: $(cat "$work/run.log")"
  fi
  check_folder "$out" "run $run of $runs"
  rm -rf "$out"
done
echo "converting_copies: $runs converting copies of 8 files from $drive ended whole"
# The console's part alone (the third argument): the window's part is a test of its own.
[ "${3:-}" = console ] && exit 0

# The window's copy path: its process ends by itself once the copy is done (`wine` returns
# when the process has ended, so this waits for exactly that).
out=$work/window
mkdir -p "$out"
status=0
# A net, not a measure: a process that never ends fails here instead of at ctest's timeout.
timeout 600 wine "$child" -platform offscreen "$list" "Z:$out" >"$work/window.log" 2>&1 || status=$?
[ $status -ne 124 ] || fail "the window's process did not end: $(cat "$work/window.log")"
[ $status -eq 0 ] || fail "the window's copy ended with $status: $(cat "$work/window.log")"
grep -q 'скопировано: 8' "$work/window.log" || fail "the window's copy: $(cat "$work/window.log")"
check_folder "$out" "the window's copy"
echo "converting_copies: the window's converting copy ended, and its process with it"

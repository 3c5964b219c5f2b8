#!/usr/bin/env bash
# The end-to-end check of the Windows build under Wine: the setup program installs silently;
# listhauler-cli.exe lists a playlist with Cyrillic names and copies it (--number --playlist)
# into a folder with a Cyrillic name, with the same files and bytes as the Linux build; an
# update after the list was saved again in UTF-8 and after a change of case only removes
# nothing; --convert=unsupported turns a FLAC into an MP3 that ffprobe reads;
# listhauler.exe starts under Xvfb with a playlist on its command line, and a screenshot of it
# goes to docs/window-windows.png; the uninstaller leaves nothing behind.
#   scripts/windows/e2e.sh BUILD_DIR     (after test.sh's build and package stages)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
version=$(sed -n 's/^project(Listhauler VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
linux_cli=$build/host/cli/listhauler-cli
fail() {
  echo "e2e: $*" >&2
  exit 1
}

work=$build/e2e
rm -rf "$work"
music="$work/Музыка"
mkdir -p "$music/Альбом" "$work/linux/Флешка" "$work/windows/Флешка"
printf 'ID3 первая' >"$music/Альбом/Первая песня.mp3"
head -c 300000 /dev/urandom >"$music/Альбом/Вторая.mp3"
printf 'ID3 третья' >"$music/Третья — финал.mp3"
printf '#EXTM3U\r\n#EXTINF:10,Группа — Первая\r\nАльбом\\Первая песня.mp3\r\n#EXTINF:20,Вторая\r\nАльбом/Вторая.mp3\r\n#EXTINF:5,Нет такой\r\nнет.mp3\r\nТретья — финал.mp3\r\n' \
  >"$music/Любимое.m3u8"

echo "-- install"
wine "$build/listhauler-$version-setup.exe" /S
wineserver -w
prog="$WINEPREFIX/drive_c/Program Files/Listhauler"
[ -f "$prog/listhauler.exe" ] && [ -f "$prog/listhauler-cli.exe" ] || fail "not installed in $prog"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Listhauler.lnk"
[ -f "$start_menu" ] || fail "no Start menu entry"
for key in 'HKLM\Software\Classes\Applications\listhauler.exe\SupportedTypes' \
  'HKLM\Software\Classes\.m3u8\OpenWithProgids' \
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Listhauler'; do
  wine reg query "$key" >/dev/null 2>&1 || fail "no registry key $key"
done

echo "-- list: Windows against Linux"
wine "$prog/listhauler-cli.exe" list --tsv "Z:$music/Любимое.m3u8" >"$work/list-windows.tsv" || true
(cd "$work" && "$linux_cli" list --tsv "$music/Любимое.m3u8" >"$work/list-linux.tsv") || true
# The same entries, titles and states; the locations differ only in how each system writes
# the folder of the playlist: Windows shows its backslashes (escaped as \\ in --tsv).
normalise() { sed -e 's|\\\\|/|g; s|\\|/|g' -e "s|Z:$music|@|g; s|$music|@|g" "$1"; }
diff <(normalise "$work/list-linux.tsv") <(normalise "$work/list-windows.tsv") ||
  fail "list differs"

echo "-- copy --number --playlist: Windows against Linux"
wine "$prog/listhauler-cli.exe" copy --yes --number --playlist "Z:$music/Любимое.m3u8" \
  "Z:$work/windows/Флешка" >"$work/copy-windows.log" 2>&1 || true
"$linux_cli" copy --yes --number --playlist "$music/Любимое.m3u8" "$work/linux/Флешка" \
  >"$work/copy-linux.log" 2>&1 || true
# The folder's record (.listhauler) names the sources as each system writes them, with each
# system's time resolution; the copies and the playlist are the same bytes under the same names.
diff -r -x .listhauler "$work/linux/Флешка" "$work/windows/Флешка" || fail "copies differ"
[ -f "$work/windows/Флешка/.listhauler" ] || fail "no record of the copy"
[ "$(ls "$work/windows/Флешка" | wc -l)" -ge 4 ] || fail "too few files copied"
ls "$work/windows/Флешка"

cli() { wine "$prog/listhauler-cli.exe" "$@"; }
# The MP3s a folder holds, by name without case (as Windows tells names apart) and bytes.
lower() { python3 -c 'import sys; print(sys.stdin.read().lower(), end="")'; }
contents() { (cd "$1" && find . -type f -iname '*.mp3' -print0 | sort -z | xargs -0 sha1sum) | lower; }
# Fails unless every file that the playlist PLAYLIST lists is in its folder.
all_listed_there() {
  python3 - "$1" <<'PY'
import os, sys
folder = os.path.dirname(sys.argv[1])
there = {name.lower() for name in os.listdir(folder)}
names = [l for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if l and not l.startswith("#")]
missing = [n for n in names if n.lower() not in there]
sys.exit(f"listed but not there: {missing}" if missing or not names else 0)
PY
}

echo "-- update after the list was saved again in UTF-8, then after a change of case only"
road="$work/windows/Дорога"
mkdir -p "$road"
lines='#EXTM3U\r\n#EXTINF:10,Группа — Первая\r\nАльбом\\Первая песня.mp3\r\nАльбом\\Вторая.mp3\r\n'
printf "$lines" | iconv -f UTF-8 -t CP1251 >"$music/Дорога.m3u"
cli copy --yes --number --playlist "Z:$music/Дорога.m3u" "Z:$road" >"$work/road-1.log" 2>&1 ||
  fail "copy of the Windows-1251 list: $(cat "$work/road-1.log")"
before=$(contents "$road")
printf "$lines" >"$music/Дорога.m3u"
cli copy --yes --number --playlist --update "Z:$music/Дорога.m3u" "Z:$road" \
  >"$work/road-2.log" 2>&1 || fail "update after UTF-8: $(cat "$work/road-2.log")"
printf "$(echo "$lines" | sed 's/Альбом\\\\Первая песня.mp3/альбом\/ПЕРВАЯ ПЕСНЯ.MP3/')" \
  >"$music/Дорога.m3u"
grep -q 'ПЕРВАЯ' "$music/Дорога.m3u" || fail "the case-only change was not made"
cli copy --yes --number --playlist --update "Z:$music/Дорога.m3u" "Z:$road" \
  >"$work/road-3.log" 2>&1 || fail "update after a change of case: $(cat "$work/road-3.log")"
for log in road-2 road-3; do
  if grep -q 'Удалён' "$work/$log.log"; then fail "$log removed a listed file: $(cat "$work/$log.log")"; fi
done
# Every copy stays with its bytes (its name may take the list's new case), and the playlist
# lists them all.
[ "$(contents "$road")" = "$before" ] || fail "the copies changed: $(ls "$road")"
[ "$(find "$road" -iname '*.mp3' | wc -l)" -eq 2 ] || fail "not two copies: $(ls "$road")"
all_listed_there "$road/Дорога.m3u8" || fail "the playlist after the updates: $(cat "$road/Дорога.m3u8")"

echo "-- --convert=unsupported: a FLAC becomes an MP3"
tone() { ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=3" -ac 2 "$@"; }
tone -metadata title="Группа крови" -metadata artist="Кино" "$music/Группа крови.flac"
tone -c:a libmp3lame -q:a 4 "$music/Альбом/Звезда.mp3"
printf '#EXTM3U\r\nГруппа крови.flac\r\nАльбом\\Звезда.mp3\r\n' >"$music/Кино.m3u8"
converted="$work/windows/Магнитола"
mkdir -p "$converted"
cli copy --yes --number --playlist --convert=unsupported "Z:$music/Кино.m3u8" "Z:$converted" \
  >"$work/convert.log" 2>&1 || fail "conversion: $(cat "$work/convert.log")"
mp3="$converted/01 - Группа крови.mp3"
[ -f "$mp3" ] || fail "no MP3: $(ls "$converted")"
[ "$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$mp3")" = mp3 ] ||
  fail "$mp3 is not an MP3"
ffprobe -v error -show_entries format_tags=title -of csv=p=0 "$mp3" | grep -q 'Группа крови' ||
  fail "$mp3 lost its title"
cmp -s "$music/Альбом/Звезда.mp3" "$converted/02 - Звезда.mp3" || fail "the MP3 was not copied as it is"
grep -q '01 - Группа крови.mp3' "$converted/Кино.m3u8" || fail "the playlist does not list the MP3"
# The Linux build writes the same playlist (names and lengths); the MP3s are LAME's of each
# build, whose floating point differs in a few bytes.
mkdir -p "$work/linux/Магнитола"
"$linux_cli" copy --yes --number --playlist --convert=unsupported "$music/Кино.m3u8" \
  "$work/linux/Магнитола" >"$work/convert-linux.log" 2>&1 || fail "the Linux build's conversion"
cmp "$work/linux/Магнитола/Кино.m3u8" "$converted/Кино.m3u8" || fail "the playlists differ"
ls "$converted"

echo "-- the window, with the playlist given on its command line"
shot=$src/docs/window-windows.png
# A Wine server left from the console runs has no display: the window needs one started here.
wineserver -k 2>/dev/null || true
wineserver -w
xvfb-run -a -s "-screen 0 1024x720x24" bash -c '
  wine "$1" "Z:$2" &
  # Until the window is drawn (Wine starts slowly the first time): the screen is black before.
  for _ in $(seq 24); do
    sleep 5
    import -window root "$3"
    [ "$(convert "$3" -format "%[fx:mean>0.05]" info:)" = 1 ] && break
  done
  wineserver -k || true
' _ "$prog/listhauler.exe" "$music/Любимое.m3u8" "$shot"
convert "$shot" -trim +repage "$shot" # the window alone, without the empty screen
[ -s "$shot" ] || fail "no screenshot"
wineserver -w || true

echo "-- uninstall"
wine "$prog/uninstall.exe" /S
wineserver -w
sleep 2
wineserver -w
[ ! -e "$prog" ] || fail "left in Program Files: $(ls -A "$prog")"
[ ! -e "$start_menu" ] || fail "Start menu entry left"
for key in 'HKLM\Software\Classes\Applications\listhauler.exe' 'HKLM\Software\Classes\Listhauler.Playlist' \
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Listhauler'; do
  if wine reg query "$key" >/dev/null 2>&1; then fail "registry key left: $key"; fi
done
if wine reg query 'HKLM\Software\Classes\.m3u8\OpenWithProgids' /v Listhauler.Playlist >/dev/null 2>&1; then
  fail "OpenWithProgids value left"
fi
echo "e2e: passed"

#!/usr/bin/env bash
# The end-to-end check of the Windows build under Wine: the setup program installs silently;
# listhauler-cli.exe lists a playlist with Cyrillic names and copies it (--number --playlist)
# into a folder with a Cyrillic name, with the same files and bytes as the Linux build;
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

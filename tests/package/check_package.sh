#!/usr/bin/env bash
# Builds the Debian package as `make package` does (in a scratch folder of the build tree) and
# checks it as a user's machine would see it: lintian, the file list, that apt can install it,
# that the unpacked programs run, that the desktop entry, the metainfo and the manual pages
# are valid, and that no path of the build machine is inside.
#   check_package.sh SOURCE_DIR SCRATCH_DIR VERSION [CMAKE_ARGS...]
set -euo pipefail
src=${1:?source folder}
scratch=${2:?scratch folder}
version=${3:?version}
shift 3
id=org.listhauler.Listhauler
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

deb=$(bash "$src/scripts/package.sh" "$scratch/build" "$scratch/out" "$@" | tail -n 1)
[ "$(basename "$deb")" = "listhauler_${version}_amd64.deb" ] || fail "package named $deb"
[ -f "$deb" ] || { echo "FAIL: no package"; exit 1; }

echo "== lintian"
# Every tag is shown, down to the pedantic ones; an error or a warning fails the check.
lintian --pedantic --display-experimental --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  fail "lintian: errors or warnings"
grep -v 'running with root privileges' "$scratch/lintian.log" || true

echo "== control"
dpkg-deb -f "$deb" Package Version Architecture Section Depends
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 qt6-translations-l10n libc6; do
  grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p"
done
# The conversion to MP3: FFmpeg's libraries (Debian's libavcodec has LAME inside), TagLib and
# libebur128 (the loudness of leveling).
for p in 'libavcodec[0-9]+' 'libavformat[0-9]+' 'libswresample[0-9]+' 'libtag1v5' 'libebur128-1'; do
  grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p"
done

echo "== files"
expected=(
  ./usr/bin/listhauler
  ./usr/bin/listhauler-cli
  ./usr/share/applications/$id.desktop
  ./usr/share/metainfo/$id.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/$id.svg
  ./usr/share/man/man1/listhauler.1.gz
  ./usr/share/man/man1/listhauler-cli.1.gz
  ./usr/share/man/ru/man1/listhauler.1.gz
  ./usr/share/man/ru/man1/listhauler-cli.1.gz
  ./usr/share/doc/listhauler/copyright
  ./usr/share/doc/listhauler/changelog.gz
  ./usr/lib/x86_64-linux-gnu/listhauler/listhauler-convert.so
)
for size in 16 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
missing=$(comm -13 <(echo "$listed") <(printf '%s\n' "${expected[@]}" | sort))
extra=$(comm -23 <(echo "$listed") <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$missing" ] || fail "not in the package: $missing"
[ -z "$extra" ] || fail "unexpected in the package: $extra"
echo "$listed"

echo "== apt-get install --simulate"
apt-get install --simulate "$deb" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt-get"; }
grep -q "^Inst listhauler ($version" "$scratch/apt.log" || { cat "$scratch/apt.log"; fail "apt-get plan"; }

echo "== unpacked"
root=$scratch/root
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
# Qt and everything else come from the system: no library path of our own.
out=$(env -u LD_LIBRARY_PATH "$root/usr/bin/listhauler-cli" --version)
[ "$out" = "listhauler-cli $version" ] || fail "listhauler-cli --version: $out"
out=$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  "$root/usr/bin/listhauler" --version)
[ "$out" = "listhauler $version" ] || fail "listhauler --version: $out"
music=$scratch/music
rm -rf "$music"
mkdir -p "$music"
echo audio >"$music/01 Кино.mp3"
printf '#EXTM3U\n#EXTINF:215,Кино — Группа крови\n01 Кино.mp3\nmissing.mp3\n' >"$music/list.m3u"
out=$("$root/usr/bin/listhauler-cli" list --tsv "$music/list.m3u") || fail "list: exit $?"
want=$(printf '1\tКино — Группа крови\t01 Кино.mp3\t%s\n0\tmissing.mp3\tmissing.mp3\t%s' \
  "$music/01 Кино.mp3" "$music/missing.mp3")
[ "$out" = "$want" ] || fail "list printed: $out"

for program in "$root"/usr/bin/*; do
  if readelf -d "$program" | grep -Eq 'RPATH|RUNPATH'; then fail "$program has a run path"; fi
done
# No path of this machine: neither the sources nor the build folder, in any file.
for dir in "$src" "$scratch"; do
  found=$(grep -rlaF "$dir" "$root" || true)
  for gz in $(find "$root" -name '*.gz'); do
    if zcat "$gz" | grep -qaF "$dir"; then found+=" $gz"; fi
  done
  [ -z "$found" ] || fail "the path $dir is in: $found"
done

echo "== desktop entry, metainfo, icons, manual pages"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli"
grep -qx 'Exec=listhauler %f' "$root/usr/share/applications/$id.desktop" || fail "Exec line"
# «Открыть с помощью» offers the program for each format: the type that the desktop gives a
# file of that format is one the entry claims.
samples=$scratch/samples
rm -rf "$samples"
mkdir -p "$samples"
printf '#EXTM3U\n#EXTINF:1,a\na.mp3\n' >"$samples/a.m3u"
cp "$samples/a.m3u" "$samples/a.m3u8"
printf '[playlist]\nFile1=a.mp3\nNumberOfEntries=1\n' >"$samples/a.pls"
printf '<?xml version="1.0"?>\n<playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList/></playlist>\n' >"$samples/a.xspf"
printf '<?wpl version="1.0"?>\n<smil><body><seq><media src="a.mp3"/></seq></body></smil>\n' >"$samples/a.wpl"
printf '<asx version="3.0"><entry><ref href="a.mp3"/></entry></asx>\n' >"$samples/a.asx"
claimed=$(sed -n 's/^MimeType=//p' "$root/usr/share/applications/$id.desktop")
for f in "$samples"/*; do
  type=$(gio info -a standard::content-type "$f" | sed -n 's/.*standard::content-type: //p')
  [[ ";$claimed" == *";$type;"* ]] || fail "the desktop entry does not claim $type ($(basename "$f"))"
done
for size in 16 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [ "$got" = "${size}x${size}" ] || fail "icon ${size}: $got"
done
for page in $(find "$root/usr/share/man" -name '*.1.gz'); do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  lexgrog "$page" >/dev/null || fail "$page: no whatis entry"
done
# A Russian locale finds the Russian pages, any other the English ones.
for page in listhauler listhauler-cli; do
  [ "$(MANPATH=$root/usr/share/man man -L ru_RU.UTF-8 -w $page)" = \
    "$root/usr/share/man/ru/man1/$page.1.gz" ] || fail "man -L ru: $page"
  [ "$(MANPATH=$root/usr/share/man man -L C -w $page)" = \
    "$root/usr/share/man/man1/$page.1.gz" ] || fail "man -L C: $page"
done

[ $status -eq 0 ] && echo "package checked: $deb"
exit $status

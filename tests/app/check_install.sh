#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the program, its desktop entry, its
# AppStream metainfo and its icons land where desktops look for them, and that the desktop
# entry and the metainfo pass their validators.
set -euo pipefail
build=${1:?build folder}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
id=org.listhauler.Listhauler

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
for f in bin/listhauler \
         share/applications/$id.desktop \
         share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$id.svg \
         share/icons/hicolor/16x16/apps/$id.png \
         share/icons/hicolor/32x32/apps/$id.png \
         share/icons/hicolor/48x48/apps/$id.png; do
  if [ ! -f "$prefix/$f" ]; then echo "FAIL: not installed: $f"; status=1; fi
done
for size in 16 32 48; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [ "$got" = "${size}x${size}" ] || { echo "FAIL: icon ${size}: $got"; status=1; }
done

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || { echo "FAIL: desktop-file-validate"; status=1; }
appstreamcli validate --no-net "$metainfo" || { echo "FAIL: appstreamcli validate"; status=1; }

grep -qx 'Name=Listhauler' "$desktop" || { echo "FAIL: desktop entry name"; status=1; }
grep -qx "Icon=$id" "$desktop" || { echo "FAIL: desktop entry icon"; status=1; }
grep -q '<release version="1.0.0.0"' "$metainfo" || { echo "FAIL: metainfo version"; status=1; }
for type in audio/x-mpegurl audio/mpegurl audio/x-scpls; do
  grep -q "MimeType=.*$type;" "$desktop" || { echo "FAIL: desktop entry lacks $type"; status=1; }
  grep -q "<mediatype>$type</mediatype>" "$metainfo" || { echo "FAIL: metainfo lacks $type"; status=1; }
done
[ $status -eq 0 ] && echo "installed and valid: $id"
exit $status

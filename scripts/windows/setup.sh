#!/usr/bin/env bash
# Installs what the Windows build needs on Debian 12: the MinGW-w64 cross compiler with POSIX
# threads (std::thread, std::mutex), Wine to run the tests (with its Tahoma, so that Latin and
# Cyrillic come out in one font), NSIS for the setup program, NASM, zlib for MinGW and
# UTF8-CPP for FFmpeg and TagLib (build-media.sh), and what Qt's own build needs. Adds
# Debian's source entries so that `apt-get source qt6-base` works.
# Does nothing when everything is already there; uses sudo only when not root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(
  cmake make ninja-build perl python3 pkg-config
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 fonts-wine xvfb xauth
  nsis zip unzip
  nasm libutfcpp-dev libz-mingw-w64-dev
  dpkg-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n qt6-l10n-tools
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
need_update=0

sources=/etc/apt/sources.list.d/listhauler-src.sources
if ! cmp -s "$here/listhauler-src.sources" "$sources"; then
  "${sudo[@]}" install -m 644 "$here/listhauler-src.sources" "$sources"
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  "${sudo[@]}" apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

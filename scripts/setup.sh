#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need on Debian 12.
# Does nothing when everything is already there; uses sudo only when not root.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n qt6-l10n-tools
  libgl-dev libvulkan-dev
  desktop-file-utils appstream
  clang libclang-rt-14-dev
  dosfstools fusefat fuse3 libfuse3-dev util-linux exfat-fuse exfatprogs
  xvfb xauth x11-apps imagemagick
  time rsync bc stress-ng
  dpkg-dev file lintian man-db libglib2.0-bin shared-mime-info
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libswscale-dev
  libtag1-dev libicu-dev libebur128-dev ffmpeg sox
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

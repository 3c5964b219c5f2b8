#!/usr/bin/env bash
# Builds Qt 6.4.2 for 64-bit Windows from Debian's qt6-base source, once, into a cache folder
# outside the work tree, and prints that folder. Only what the programs and the tests use:
# Core, Gui, Widgets and Test, the windows and offscreen platforms and the Vista style, with
# bundled zlib, PCRE2, libpng, HarfBuzz and FreeType. The folder's name carries a hash of the
# options below, so a change of options builds anew beside the old one; the stamp file marks a
# complete install, and a folder with a stamp is reused as it is.
#   scripts/windows/build-qt.sh            (LISTHAULER_CACHE, default ~/.cache/listhauler)
#   scripts/windows/build-qt.sh --cached   prints the folder when it is complete, else fails
#                                          without building
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
version=6.4.2
cache=${LISTHAULER_CACHE:-$HOME/.cache/listhauler}
jobs=${LISTHAULER_QT_JOBS:-$(nproc)}

options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  # Modules the programs do not use.
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  # No OpenGL: the widgets paint in software. Without dynamicgl the windows plugin compiles.
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
  # Debian's +dfsg tarball has no src/3rdparty/wintab.
  -DFEATURE_tabletevent=OFF
  # Bundled third-party code; nothing of the build machine's own libraries.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_png=ON
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
  -DFEATURE_openssl=OFF -DFEATURE_fontconfig=OFF -DFEATURE_direct2d=OFF
  -DFEATURE_sessionmanager=OFF -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF
)

# A fix to Qt's source, applied after Debian's patches. Without the Direct2D paint engine Qt's
# Gui has no DirectWrite font database, but the windows platform plugin still names it when
# DirectWrite 3 is there, and qwindows.dll does not link: the plugin asks for both.
fix_source() {
  local file=$1/src/plugins/platforms/windows/qwindowsintegration.cpp
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' "$file"
  [ "$(grep -c '^#if QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)$' "$file")" -eq 2 ]
}

key=$( (printf '%s\n' "$version" "${options[@]}"; cat "$here/mingw64.cmake"; declare -f fix_source) |
  sha256sum | cut -c1-10)
prefix=$cache/qt-$version-mingw64-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
if [ "${1:-}" = "--cached" ]; then
  exit 1
fi

work=$cache/qt-$version-mingw64-$key.build
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
echo "Building Qt $version for Windows into $prefix (log in $work/*.log)" >&2

# Debian's source with Debian's patches applied; apt-get needs the deb-src entries of setup.sh.
(cd "$work" && apt-get source -q "qt6-base" >source.log 2>&1) || {
  cat "$work/source.log" >&2
  exit 1
}
src=$(find "$work" -maxdepth 1 -type d -name "qt6-base-$version*" | head -1)
[ -n "$src" ] || { echo "no qt6-base-$version source in $work" >&2; exit 1; }
# The Debian version of that source, which the Windows folder names beside Qt's licence.
dsc=$(find "$work" -maxdepth 1 -name "qt6-base_$version*.dsc" | head -1)
source_version=$(sed -n 's/^Version: //p' "$dsc")
fix_source "$src" || { echo "the fix to $src did not apply" >&2; exit 1; }

# The toolchain file goes with the install: Qt's own qt.toolchain.cmake names it by path.
cp "$here/mingw64.cmake" "$prefix/mingw64.cmake"
cmake -S "$src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${options[@]}" >"$work/configure.log" 2>&1 || {
  tail -40 "$work/configure.log" >&2
  exit 1
}
nice -n 10 cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || {
  grep -m5 -B2 -A10 'error' "$work/build.log" >&2 || tail -40 "$work/build.log" >&2
  exit 1
}
cmake --install "$work/build" >"$work/install.log" 2>&1
echo "$source_version" >"$prefix/source-version"
date -u +%FT%TZ >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"

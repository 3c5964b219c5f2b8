#!/usr/bin/env bash
# Cross-builds listhauler.exe and listhauler-cli.exe for 64-bit Windows, and with --tests the
# test suite too. Qt for Windows comes from build-qt.sh, the conversion's libraries from
# build-media.sh and build-media-extras.sh (each built once, then cached); the pictures are
# rendered to PNG by lh_render_icon built for this machine.
#   scripts/windows/build.sh [--tests] [BUILD_DIR]      (default build/windows)
# LISTHAULER_WINDOWS_MEDIA=cached takes the conversion's libraries only when they are already
# in the cache (and says so when they are not: the build then converts nothing); =off never.
# Prints the cross build's folder on its last line.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
tests=OFF
if [ "${1:-}" = "--tests" ]; then
  tests=ON
  shift
fi
build=$(realpath -m "${1:-$src/build/windows}")
mkdir -p "$build"
jobs=$(nproc)

bash "$src/scripts/setup.sh" >&2
bash "$src/scripts/windows/setup.sh" >&2
qt=$(bash "$src/scripts/windows/build-qt.sh")
# Qt's Russian texts where the tests' Qt looks for them (the programs ship their own copy).
install -D -m 644 /usr/share/qt6/translations/qtbase_ru.qm "$qt/translations/qtbase_ru.qm"

# The conversion: FFmpeg, LAME and TagLib in one cached piece, libebur128 and ICU in another.
media_mode=${LISTHAULER_WINDOWS_MEDIA:-build}
media=OFF
pkg_config_libdir=
if [ "$media_mode" != off ]; then
  flag=()
  [ "$media_mode" = cached ] && flag=(--cached)
  if ffmpeg=$(bash "$src/scripts/windows/build-media.sh" "${flag[@]}") &&
    extras=$(bash "$src/scripts/windows/build-media-extras.sh" "${flag[@]}"); then
    media=ON
    pkg_config_libdir=$ffmpeg/lib/pkgconfig:$extras/lib/pkgconfig
  elif [ "$media_mode" = cached ]; then
    echo "NOTE: the conversion's libraries for Windows are not in the cache; this build converts" >&2
    echo "  nothing. \`make windows\` builds them once (about 15 minutes on 8 cores)." >&2
  else
    exit 1
  fi
fi

# The renderer of the pictures, for this machine.
cmake -S "$src" -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTHAULER_TESTS=OFF \
  >"$build/host-configure.log" 2>&1 || { cat "$build/host-configure.log" >&2; exit 1; }
# listhauler-cli for Linux too: the end-to-end check compares the two programs' results.
cmake --build "$build/host" --target lh_render_icon listhauler-cli -j "$jobs" >&2

# pkg-config finds the cross-built libraries only, never this machine's. CMake keeps what it
# found: when the libraries' folders change (a new build of them), it looks again.
export PKG_CONFIG_LIBDIR=$pkg_config_libdir PKG_CONFIG_PATH=
if [ "$(cat "$build/cross/media-libdir" 2>/dev/null)" != "$media $pkg_config_libdir" ]; then
  rm -f "$build/cross/CMakeCache.txt"
fi
cmake -S "$src" -B "$build/cross" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLISTHAULER_TESTS=$tests -DLISTHAULER_MEDIA=$media \
  -DLISTHAULER_RENDER_ICON="$build/host/resources/lh_render_icon" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  >"$build/cross-configure.log" 2>&1 || { cat "$build/cross-configure.log" >&2; exit 1; }
echo "$media $pkg_config_libdir" >"$build/cross/media-libdir"
cmake --build "$build/cross" -j "$jobs" >&2
echo "$build/cross"

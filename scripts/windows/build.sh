#!/usr/bin/env bash
# Cross-builds listhauler.exe and listhauler-cli.exe for 64-bit Windows, and with --tests the
# test suite too. Qt for Windows comes from build-qt.sh (built once, then cached); the
# pictures are rendered to PNG by lh_render_icon built for this machine.
#   scripts/windows/build.sh [--tests] [BUILD_DIR]      (default build/windows)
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

# The renderer of the pictures, for this machine.
cmake -S "$src" -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTHAULER_TESTS=OFF \
  >"$build/host-configure.log" 2>&1 || { cat "$build/host-configure.log" >&2; exit 1; }
# listhauler-cli for Linux too: the end-to-end check compares the two programs' results.
cmake --build "$build/host" --target lh_render_icon listhauler-cli -j "$jobs" >&2

cmake -S "$src" -B "$build/cross" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLISTHAULER_TESTS=$tests \
  -DLISTHAULER_RENDER_ICON="$build/host/resources/lh_render_icon" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  >"$build/cross-configure.log" 2>&1 || { cat "$build/cross-configure.log" >&2; exit 1; }
cmake --build "$build/cross" -j "$jobs" >&2
echo "$build/cross"

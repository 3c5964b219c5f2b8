#!/usr/bin/env bash
# Builds in fresh folders and runs every test twice: once with warnings as errors, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then, when Qt for Windows is cached, the
# Windows build's tests under Wine. Any failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Qt's own libraries are not built with the sanitizers; their leaks at exit are not ours.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0

run() {
  local dir=$1
  shift
  rm -rf "$dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DLISTHAULER_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== build with -Wall -Wextra -Werror, run tests"
run build/test
echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer, run tests"
run build/test-asan -DLISTHAULER_SANITIZE=ON

# The Windows build's suite under Wine, when Qt for Windows is already in its cache: building
# that Qt is left to `make windows-test`, once, since it alone takes longer than CI allows.
# The conversion's libraries likewise: with them the media and leveling tests run too.
echo "== the Windows build's tests under Wine"
if bash scripts/windows/build-qt.sh --cached >/dev/null; then
  start=$SECONDS
  rm -rf build/test-windows
  LISTHAULER_WINDOWS_MEDIA=cached bash scripts/windows/build.sh --tests build/test-windows >/dev/null
  if [ -f build/test-windows/cross/cli/listhauler-convert.dll ]; then
    echo "with the conversion (FFmpeg, LAME, TagLib, libebur128, ICU from the cache)"
  fi
  bash scripts/windows/run-tests.sh build/test-windows
  echo "the Windows suite took $((SECONDS - start)) s (build and Wine)"
else
  echo "SKIPPED: Qt for Windows is not in ${LISTHAULER_CACHE:-$HOME/.cache/listhauler}."
  echo "  \`make windows-test\` builds it once (about 20 minutes on 8 cores, 70 on 2) and runs the"
  echo "  Windows suite; \`make test\` runs that suite from then on."
fi

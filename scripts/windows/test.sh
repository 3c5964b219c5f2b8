#!/usr/bin/env bash
# `make windows-test`: cross-builds the programs and the test suite for Windows, runs the tests
# under Wine (a prefix of its own inside the build tree), builds the setup program and the zip,
# and runs the end-to-end check (e2e.sh): install, list and copy against the Linux build, the
# window under Xvfb with a screenshot, uninstall. Prints how long each stage took.
#   scripts/windows/test.sh [BUILD_DIR]      (default build/windows)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$src/build/windows}")
mkdir -p "$build"
timings=()
# Each stage's time, and how it ended; the table is printed however the run ends.
stage() { # name, command...
  local name=$1 start=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  timings+=("$(printf '%-28s %4d s  %s' "$name" $((SECONDS - start)) \
    "$([ $status -eq 0 ] && echo ok || echo "failed ($status)")")")
  return $status
}
print_stages() {
  echo "== stages"
  [ ${#timings[@]} -eq 0 ] || printf '%s\n' "${timings[@]}"
}
trap print_stages EXIT

stage "packages" bash -c "bash '$src/scripts/setup.sh' && bash '$src/scripts/windows/setup.sh'"
stage "Qt for Windows" bash "$src/scripts/windows/build-qt.sh"
stage "cross build with tests" bash "$src/scripts/windows/build.sh" --tests "$build"
cross=$build/cross

export WINEPREFIX=$build/wine WINEDEBUG=-all WINEARCH=win64
# Variables that start with QT_ do not reach a program under Wine; this one makes Qt write its
# messages (QtTest's failures among them) to stderr, where ctest's log has them.
export WINEQT_FORCE_STDERR_LOGGING=1
# The tests find Qt's DLLs and the MinGW runtime where they were built.
qt=$(bash "$src/scripts/windows/build-qt.sh")
export WINEPATH="$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
# No Mono or Gecko installer: nothing here needs them, and there is no network to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
  wineserver -w
}
stage "Wine prefix" wine_prefix

run_tests() {
  # A display for Wine's own window driver; the tests themselves use Qt's offscreen platform.
  (cd "$cross" && xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --timeout 600 -j 2)
}
stage "tests under Wine" run_tests
stage "setup and zip" bash "$src/scripts/windows/package.sh" "$cross" "$build"
stage "end to end" bash "$src/scripts/windows/e2e.sh" "$build"


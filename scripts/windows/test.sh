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
stage "FFmpeg, LAME, TagLib" bash "$src/scripts/windows/build-media.sh"
stage "libebur128, ICU" bash "$src/scripts/windows/build-media-extras.sh"
stage "cross build with tests" bash "$src/scripts/windows/build.sh" --tests "$build"
cross=$build/cross

stage "tests under Wine" bash "$src/scripts/windows/run-tests.sh" "$build"
stage "setup and zip" bash "$src/scripts/windows/package.sh" "$cross" "$build"
stage "end to end" bash "$src/scripts/windows/e2e.sh" "$build"


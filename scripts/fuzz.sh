#!/usr/bin/env bash
# Builds the playlist reader's fuzz target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz and runs it for a bounded time: FUZZ_SECONDS,
# 120 by default. An input that makes it fail is kept under tests/data/fuzz/, where
# tst_playlist reads it back, and the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-120}
build=build/fuzz

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLISTHAULER_FUZZ=ON -DLISTHAULER_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_playlist

corpus=$build/corpus
artifacts=$build/artifacts
rm -rf "$artifacts" "$build/tmp"
mkdir -p "$corpus" "$artifacts" "$build/tmp"
export TMPDIR=$PWD/$build/tmp
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0

status=0
# New inputs go to the first folder; tests/data/fuzz seeds it.
"$build/fuzz/fuzz_playlist" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=40000 -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$corpus" tests/data/fuzz || status=$?
rm -rf "$build/tmp"

for input in "$artifacts"/*; do
  [ -f "$input" ] || continue
  kept=tests/data/fuzz/$(basename "$input")
  cp "$input" "$kept"
  echo "fuzz: kept $kept for the regression test"
  status=1
done
if [ "$status" -eq 0 ]; then
  echo "fuzz: no failure in ${seconds} s"
fi
exit $status

#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz and runs each for a bounded time: FUZZ_SECONDS, 120 by default. An input that makes
# the playlist reader fail is kept under tests/data/fuzz/, where tst_playlist reads it back; one
# that makes the conversion fail under tests/data/fuzz/convert/, where tst_media_probe does.
# The run fails then.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-120}
build=build/fuzz

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLISTHAULER_FUZZ=ON -DLISTHAULER_SANITIZE=ON >/dev/null
targets=(fuzz_playlist fuzz_cue)
if [ -n "$(sed -n 's/^LISTHAULER_MEDIA:BOOL=//p' "$build/CMakeCache.txt" | grep -x ON)" ]; then
  targets+=(fuzz_convert)
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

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
  "$corpus" tests/data/fuzz tests/data/fuzz/cue || status=$?

keep() { # keep FOLDER: the failing inputs of the last run, for the regression test
  for input in "$artifacts"/*; do
    [ -f "$input" ] || continue
    kept=$1/$(basename "$input")
    cp "$input" "$kept"
    rm -f "$input"
    echo "fuzz: kept $kept for the regression test"
    status=1
  done
}
keep tests/data/fuzz

mkdir -p "$corpus-cue"
"$build/fuzz/fuzz_cue" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=20000 -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$corpus-cue" tests/data/fuzz/cue || status=$?
keep tests/data/fuzz/cue

if [[ " ${targets[*]} " == *" fuzz_convert "* ]]; then
  mkdir -p "$corpus-convert"
  # Seeds are tiny audio files; each input gets at most about a second of work.
  "$build/fuzz/fuzz_convert" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus-convert" tests/data/fuzz/convert || status=$?
  keep tests/data/fuzz/convert
fi
rm -rf "$build/tmp"
if [ "$status" -eq 0 ]; then
  echo "fuzz: no failure in ${seconds} s"
fi
exit $status

#!/usr/bin/env bash
# Runs each window test program many times in a row on a busy machine: stress-ng keeps two
# workers a core busy on the cores given, and the tests run pinned to the same cores. With
# --suite, the whole suite of the build runs once (ctest) in the same way instead. Prints a line
# for each program (runs, failures); the output of every failed run is kept under
# BUILD_DIR/stress-gui/.
#   scripts/stress-gui.sh [-n RUNS] [-c CORES] [-t SECONDS] [-p] BUILD_DIR [TEST...]
#   scripts/stress-gui.sh [-c CORES] [-t SECONDS] --suite BUILD_DIR [CTEST_ARGS...]
#     RUNS     runs of each program (50)
#     CORES    a taskset list: 0,1 or 0-7 (every core)
#     SECONDS  start no run after this long, and say how far each program got; with --suite,
#              ctest's --stop-time that far ahead (no bound)
#     -p       the programs' loops at once, each program still one run after the other
#     TEST     ctest names (the window tests: tst_commands, tst_options, ...)
set -euo pipefail
runs=50
cores=0-$(($(nproc --all) - 1))
limit=0
suite=0
parallel=0
while [ $# -gt 0 ]; do
  case $1 in
  -n) runs=$2 && shift 2 ;;
  -c) cores=$2 && shift 2 ;;
  -t) limit=$2 && shift 2 ;;
  --suite) suite=1 && shift ;;
  -p) parallel=1 && shift ;;
  *) break ;;
  esac
done
build=$(realpath "${1:?build folder}")
shift
tests=("$@")
[ ${#tests[@]} -gt 0 ] || [ $suite -eq 1 ] || tests=(tst_commands tst_copy_with_shell tst_open_async tst_open_formats
  tst_options tst_startup tst_window tst_shell_dialogs tst_widgets)
command -v stress-ng >/dev/null || { echo "stress-ng is missing (scripts/setup.sh)" >&2; exit 1; }

count=$(taskset -c "$cores" nproc)
logs=$build/stress-gui
mkdir -p "$logs"
taskset -c "$cores" stress-ng --cpu $((2 * count)) --quiet &
stress=$!
trap 'kill $stress 2>/dev/null || true; wait $stress 2>/dev/null || true' EXIT
trap 'exit 143' TERM INT
echo "stress-ng --cpu $((2 * count)) and the tests on cores $cores"

start=$SECONDS
if [ $suite -eq 1 ]; then
  status=0
  bound=()
  [ "$limit" -gt 0 ] && bound=(--stop-time "$(date -d "+$limit seconds" +%H:%M:%S)")
  (cd "$build" && taskset -c "$cores" ctest --output-on-failure "${bound[@]}" "${tests[@]}") \
    >"$logs/suite.log" 2>&1 ||
    status=$?
  tail -n 25 "$logs/suite.log"
  echo "suite on cores $cores: exit $status, $((SECONDS - start)) s (log: $logs/suite.log)"
  exit $status
fi

# One program's runs in a row: prints "TEST RUNS FAILED".
loop() {
  local test=$1 failed=0 made=0 i log
  for ((i = 1; i <= runs; i++)); do
    if [ "$limit" -gt 0 ] && [ $((SECONDS - start)) -ge "$limit" ]; then
      break
    fi
    log=$logs/$test-$i.log
    if (cd "$build" && taskset -c "$cores" ctest -R "^$test\$" --output-on-failure) >"$log" 2>&1 &&
      grep -q '100% tests passed' "$log"; then
      rm -f "$log"
    else
      failed=$((failed + 1))
      echo "  $test run $i failed: $log" >&2
    fi
    made=$i
  done
  echo "$test $made $failed"
}

# Every program's loop at once (-p), or one program after the other.
results=$logs/results.txt
: >"$results"
if [ $parallel -eq 1 ]; then
  loops=()
  for test in "${tests[@]}"; do
    loop "$test" >>"$results" &
    loops+=($!)
  done
  wait "${loops[@]}"
else
  for test in "${tests[@]}"; do
    loop "$test" >>"$results"
  done
fi
total_failed=0
while read -r test made failed; do
  echo "$test: $made runs in a row, $failed failed"
  total_failed=$((total_failed + failed))
done <"$results"
echo "$((SECONDS - start)) s"
[ $total_failed -eq 0 ]

#!/usr/bin/env bash
# Copy planning of 10,000 sources on the slow file system (1 ms a lookup or attribute call):
# the sources' checks on the pool against one at a time, as planning did before. $1: the
# Release build folder. BENCH_SLOW_RUNS: runs per side (default 3).
set -euo pipefail
build=$(cd "${1:?Release build folder}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/slowfs/mount.sh"
work=$(mktemp -d)
trap 'slowfs_unmount "$work/mnt"; rm -rf "$work"' EXIT
mkdir "$work/src" "$work/mnt"
(cd "$work/src" && seq -f 'track %05g.mp3' 0 9999 | xargs -d '\n' touch)
slowfs_mount "$build" "$work/src" "$work/mnt" 1000 || exit 0
"$build/bench/copyplan/bench_plan" "$work/mnt" "$work/out" "${BENCH_SLOW_RUNS:-3}"

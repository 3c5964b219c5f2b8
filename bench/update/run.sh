#!/usr/bin/env bash
# The update of a folder of 5,000 numbered files: an unchanged list against `rsync -rt` of the
# same sources into the same folder (both find nothing to do), on every processor, on one and on
# two (`taskset`), and beside `stress-ng --cpu` of every processor, with the processor time
# (user + system, every thread and child) of each side; and the same list with one entry
# inserted at the top (5,000 renames) against the unchanged update. No file's data may be
# copied again: every kept file keeps its inode. $1: the Release build folder.
# BENCH_UPDATE_DIR picks where the files go (default: a temporary folder); BENCH_UPDATE_RUNS the
# runs per side and setting (default 9, alternating).
set -euo pipefail
build=$(cd "${1:?Release build folder}" && pwd)
cli="$build/cli/listhauler-cli"
runs=${BENCH_UPDATE_RUNS:-9}
command -v rsync >/dev/null || { echo "rsync is not installed: update benchmark skipped"; exit 0; }

work=$(mktemp -d "${BENCH_UPDATE_DIR:-${TMPDIR:-/tmp}}/lh-bench-update.XXXXXX")
stress=
trap '[ -z "$stress" ] || kill "$stress" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/music" "$work/stick" "$work/mirror"
head -c $((5000 * 4096)) /dev/urandom | (cd "$work/music" && split -b 4096 -a 4 -d --additional-suffix=.mp3 - song)
head -c 4096 /dev/urandom >"$work/new.mp3"
list() { # $1: a file to put first, or nothing
  echo '#EXTM3U'
  if [ -n "${1:-}" ]; then echo "#EXTINF:1,new"; echo "$1"; fi
  for f in "$work/music"/*; do echo "#EXTINF:1,${f##*/}"; echo "$f"; done
}
# One playlist (the record knows it by its file name), in two versions.
list >"$work/plain.txt"
list "$work/new.mp3" >"$work/inserted.txt"

now() { date +%s.%N; }
timed() { local t0 t1; t0=$(now); "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }; t1=$(now); echo "$t1 - $t0" | bc -l; }
# cpu_timed COMMAND...: "wall processor" seconds of one run; processor time is user + system of
# the process, its threads and the children it waited for.
cpu_timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The list is put in place before the clock starts: only the update is timed, as rsync is.
use() { cp "$work/$1.txt" "$work/list.m3u"; }
update() { "$cli" copy --update --yes --number "$work/list.m3u" "$work/stick"; }
inodes() { (cd "$work/stick" && ls -i | grep -v ' 0001 - new' | awk '{ print $1 }' | sort); }

use plain && update >/dev/null
rsync -rt "$work/music/" "$work/mirror/"
cores=$(nproc)
status=0
# compare LABEL [PREFIX...]: the unchanged update against rsync, alternating, under PREFIX
# (taskset); prints both medians, the ratio of the walls and of the processor times.
compare() {
  local label=$1 u s uc sc wr cr n a b
  shift
  local uw=() sw=() ucpu=() scpu=()
  for ((n = 0; n < runs; n++)); do
    read -r a b < <(cpu_timed "$@" "$cli" copy --update --yes --number "$work/list.m3u" "$work/stick")
    uw+=("$a") ucpu+=("$b")
    read -r a b < <(cpu_timed "$@" rsync -rt "$work/music/" "$work/mirror/")
    sw+=("$a") scpu+=("$b")
  done
  u=$(printf '%s\n' "${uw[@]}" | median) s=$(printf '%s\n' "${sw[@]}" | median)
  uc=$(printf '%s\n' "${ucpu[@]}" | median) sc=$(printf '%s\n' "${scpu[@]}" | median)
  wr=$(echo "$u / $s" | bc -l) cr=$(echo "$uc / $sc" | bc -l)
  printf 'unchanged 5,000 files, %s: update %.3f s (processor %.3f s), rsync -rt %.3f s (processor %.3f s), ratio %.2f, processor %.2f (targets <= 1.0)\n' \
    "$label" "$u" "$uc" "$s" "$sc" "$wr" "$cr"
  ratios+=("$label $(printf '%.2f' "$wr")")
  if (($(echo "$wr > 1.0" | bc -l))) || (($(echo "$cr > 1.0" | bc -l))); then status=1; fi
  [ "$label" = "all $cores processors" ] && unchanged_wall=$u
  return 0
}
ratios=()
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
compare "all $cores processors"
compare "1 processor" taskset -c 0
compare "2 processors" taskset -c 0,1
if command -v stress-ng >/dev/null; then
  stress-ng --cpu "$cores" --quiet &
  stress=$!
  compare "beside stress-ng --cpu $cores"
  kill "$stress" && wait "$stress" 2>/dev/null || true
  stress=
else
  echo "stress-ng is not installed: the run beside it is skipped"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
u=$unchanged_wall
inserted=()
before=$(inodes)
for ((r = 0; r < runs; r++)); do
  # Insert, then take it out again (not timed), so that each timed run renames 5,000 files.
  use inserted && inserted+=("$(timed update)")
  use plain && update >/dev/null
done
after=$(inodes)
[ "$before" = "$after" ] || { echo "a kept file was copied again (its inode changed)"; status=1; }
i=$(printf '%s\n' "${inserted[@]}" | median)
r2=$(echo "$i / $u" | bc -l)
printf 'one inserted at the top (5,000 renames): %.3f s, ratio to the unchanged update %.2f (target <= 1.5)\n' "$i" "$r2"
if (($(echo "$r2 > 1.5" | bc -l))); then status=1; fi
# Each file is looked at once for the plan: the reader's check serves the plan, and the
# record's files are looked at once (strace, when it is there, counts the calls).
if command -v strace >/dev/null; then
  cp "$work/plain.txt" "$work/list.m3u"
  stats=$(strace -f -c -e trace=stat,statx,newfstatat,lstat -o "$work/strace" \
    "$cli" copy --update --yes --number "$work/list.m3u" "$work/stick" >/dev/null 2>&1 &&
    awk '$NF ~ /stat/ { n += $4 } END { print n + 0 }' "$work/strace")
  echo "unchanged 5,000 files: $stats stat calls (the sources once, the folder's files once)"
fi
# What the insert's 5,000 renames cost by themselves on this file system, made one after
# another by one process (the same renames, the same order): the part of the insert that no
# plan can save.
if command -v perl >/dev/null; then
  mkdir "$work/renames"
  (cd "$work/stick" && ls | grep -v '^0001 - new' | grep '^[0-9]') >"$work/names"
  (cd "$work/renames" && xargs -d '\n' touch <"$work/names")
  floor=$(timed perl -e 'chdir $ARGV[0] or die; my @n = <STDIN>; chomp @n;
    for my $f (reverse @n) { (my $t = $f) =~ s/^(\d+)/sprintf("%04d", $1 + 1)/e;
      rename $f, $t or die "$f: $!" }' "$work/renames" <"$work/names")
  printf '5,000 renames by themselves: %.3f s (%.2f of the unchanged update); the insert beyond them: %.2f of the unchanged update\n' \
    "$floor" "$(echo "$floor / $u" | bc -l)" "$(echo "($i - $floor) / $u" | bc -l)"
fi
echo "update ratios: unchanged/rsync $(IFS=,; echo "${ratios[*]}" | sed 's/,/, /g'), inserted/unchanged $(printf '%.2f' "$r2")"
exit $status

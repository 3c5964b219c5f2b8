#!/usr/bin/env bash
# The XSPF reader against the M3U reader over the same 100,000 entries, and the peak memory
# of `listhauler-cli list --tsv` over that XSPF. $1: the Release build folder.
set -euo pipefail
build=$(cd "${1:?Release build folder}" && pwd)
limit_kib=$((96 * 1024))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"

status=0
"$build/bench/xml/bench_xml" "$work/files" || status=1

/usr/bin/time -v "$build/cli/listhauler-cli" list --tsv "$work/files/bench.xspf" \
  >"$work/list.tsv" 2>"$work/time.txt" || { cat "$work/time.txt" >&2; exit 1; }
lines=$(wc -l <"$work/list.tsv")
peak_kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")
[ "$lines" -eq 100000 ] || { echo "list --tsv printed $lines lines, not 100000" >&2; status=1; }
[ "$peak_kib" -lt "$limit_kib" ] || status=1
awk -v kib="$peak_kib" -v lim="$limit_kib" 'BEGIN {
  printf "list --tsv of the XSPF, peak memory: %.1f MiB (limit %.0f MiB, ratio to limit %.2f)\n", kib / 1024, lim / 1024, kib / lim }'
exit $status

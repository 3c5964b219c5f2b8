# Sourced by the benchmark scripts: timing whole processes and taking medians.
now() { date +%s.%N; }
# elapsed COMMAND...: runs it with its output to /dev/null and prints the seconds it took.
elapsed() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null || { echo "failed: $*" >&2; return 1; }
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# peak_kib COMMAND...: the peak resident memory of one run, from /usr/bin/time.
peak_kib() {
  local out
  out=$(mktemp)
  /usr/bin/time -v "$@" >/dev/null 2>"$out" || { cat "$out" >&2; rm -f "$out"; return 1; }
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$out"
  rm -f "$out"
}
# verdict LABEL VALUE OP TARGET: prints the figure against its target; false when missed.
verdict() {
  local ok
  ok=$(echo "$2 $3 $4" | bc -l)
  printf '%s: %.2f (target %s %s) %s\n' "$1" "$2" "$3" "$4" "$([ "$ok" = 1 ] && echo ok || echo MISSED)"
  [ "$ok" = 1 ]
}

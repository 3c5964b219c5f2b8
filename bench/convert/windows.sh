#!/usr/bin/env bash
# The Windows build's conversion against the Linux build's: `listhauler-cli copy --convert=all`
# of the same FLAC files (4 of BENCH_WINDOWS_SECONDS, default 120 s, music-like sound) by the
# Linux program and by the Windows program under Wine, several times each, alternating
# (BENCH_WINDOWS_RUNS, default 3). Prints each one's processor time (user + system, of the
# program's process, the median) and their ratio, then how far the MP3s' bytes agree.
#   bench/convert/windows.sh BUILD_DIR     (a folder of scripts/windows/build.sh, with media)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:?the folder of scripts/windows/build.sh}" && pwd)
runs=${BENCH_WINDOWS_RUNS:-3}
seconds=${BENCH_WINDOWS_SECONDS:-120}
target=1.2
source "$here/../lib.sh"
linux_cli=$build/host/cli/listhauler-cli
windows_cli=$build/cross/cli/listhauler-cli.exe
for program in "$linux_cli" "$windows_cli" "$build/cross/cli/listhauler-convert.dll"; do
  [ -f "$program" ] || { echo "no $program (a build with the conversion's libraries?)" >&2; exit 1; }
done

# Wine as the tests run it (run-tests.sh), in a prefix of the build's own, its server and
# services started before anything is measured.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
qt=$(bash "$src/scripts/windows/build-qt.sh" --cached)
WINEPATH="$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
for piece in build-media.sh build-media-extras.sh; do
  WINEPATH+=";$(bash "$src/scripts/windows/$piece" --cached)/bin"
done
export WINEPATH
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
work=$(mktemp -d "${TMPDIR:-/tmp}/lh-bench-windows.XXXXXX")
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wineserver -p

mkdir -p "$work/music"
for i in 1 2 3 4; do
  f=$((110 * (1 + i % 7)))
  sox -n -r 44100 -c 2 -b 16 "$work/music/track$i.flac" synth "$seconds" pinknoise \
    synth "$seconds" sine mix $f synth "$seconds" sine mix $((f * 3 / 2)) tremolo $((2 + i)) 40 gain -3
done
printf 'track1.flac\ntrack2.flac\ntrack3.flac\ntrack4.flac\n' >"$work/music/list.m3u8"
wine "$windows_cli" --version >/dev/null # the first start of a prefix costs more than a run

# cpu_seconds COMMAND...: runs it and prints the processor time (user + system) its process
# and the processes it waited for took. A program under Wine is the process `wine` becomes.
cpu_seconds() {
  python3 - "$@" <<'PY'
import os, resource, subprocess, sys
before = resource.getrusage(resource.RUSAGE_CHILDREN)
done = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                      stderr=subprocess.PIPE)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
if done.returncode != 0:
    sys.exit(f"failed ({done.returncode}): {' '.join(sys.argv[1:])}\n{done.stderr.decode(errors='replace')}")
print(f"{after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime:.3f}")
PY
}
run_linux() {
  rm -rf "$work/linux" && mkdir "$work/linux"
  cpu_seconds "$linux_cli" copy --yes --convert=all "$work/music/list.m3u8" "$work/linux"
}
run_windows() {
  rm -rf "$work/windows" && mkdir "$work/windows"
  cpu_seconds wine "$windows_cli" copy --yes --convert=all "Z:$work/music/list.m3u8" "Z:$work/windows"
}

linux_times=() windows_times=()
for ((r = 0; r < runs; r++)); do
  linux_times+=("$(run_linux)")
  windows_times+=("$(run_windows)")
done
l=$(printf '%s\n' "${linux_times[@]}" | median)
w=$(printf '%s\n' "${windows_times[@]}" | median)
printf '4 FLAC files of %d s to MP3 V2: processor time Linux %.2f s, Windows under Wine %.2f s (median of %d)\n' \
  "$seconds" "$l" "$w" "$runs"
printf '  each run: Linux %s; Windows %s\n' "${linux_times[*]}" "${windows_times[*]}"

# The MP3s of the two builds, byte for byte.
differ=0 total=0
for i in 1 2 3 4; do
  a=$work/linux/track$i.mp3 b=$work/windows/track$i.mp3
  [ -f "$a" ] && [ -f "$b" ] || { echo "no MP3 of track$i" >&2; exit 1; }
  size=$(stat -c %s "$a")
  total=$((total + size))
  [ "$(stat -c %s "$b")" = "$size" ] || echo "  track$i.mp3: $size bytes on Linux, $(stat -c %s "$b") on Windows"
  # cmp exits 1 where the files differ, which is the point here, not a failure.
  differ=$((differ + $({ cmp -l "$a" "$b" 2>/dev/null || true; } | wc -l)))
done
printf 'MP3 bytes that differ from the Linux build'"'"'s: %d of %d\n' "$differ" "$total"
verdict "processor time of the Windows build to the Linux build's" "$(echo "$w / $l" | bc -l)" "<=" "$target"

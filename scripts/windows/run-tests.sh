#!/usr/bin/env bash
# Runs the cross-built test suite under Wine, in a Wine prefix of its own inside the build
# folder, on Qt's offscreen platform with a virtual display for Wine's own window driver.
#   scripts/windows/run-tests.sh BUILD_DIR [CTEST_ARGS...]   (after build.sh --tests BUILD_DIR)
# e.g. `run-tests.sh build/windows -R media` for the media tests alone.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
shift
cross=$build/cross

export WINEPREFIX=$build/wine WINEDEBUG=-all WINEARCH=win64
# Variables that start with QT_ do not reach a program under Wine; this one makes Qt write its
# messages (QtTest's failures among them) to stderr, where ctest's log has them.
export WINEQT_FORCE_STDERR_LOGGING=1
# The tests find Qt's DLLs and the MinGW runtime where they were built.
qt=$(bash "$src/scripts/windows/build-qt.sh" --cached)
export WINEPATH="$qt/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
# And the conversion's, when the build has it.
for piece in build-media.sh build-media-extras.sh; do
  if dir=$(bash "$src/scripts/windows/$piece" --cached); then WINEPATH+=";$dir/bin"; fi
done
# No Mono or Gecko installer: nothing here needs them, and there is no network to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
wineserver -w
# The conversion tests make and read their audio with this machine's ffmpeg, ffprobe and sox,
# which a Windows program cannot wait for: the bridge runs them on its behalf.
bridge=$build/tool-bridge
rm -rf "$bridge"
mkdir -p "$bridge"
python3 "$src/scripts/windows/tool-bridge.py" "$bridge" "$WINEPREFIX" &
bridge_pid=$!
trap 'kill $bridge_pid 2>/dev/null || true' EXIT
export LISTHAULER_TOOL_BRIDGE="Z:$bridge"
echo "Linux only, not built for Windows: tests/reliability and tst_convert_kill (tmpfs and FUSE"
echo "  mounts, signals, address-space limits), tst_convert (the same mounts, POSIX descriptors),"
echo "  tests/package (the Debian package), tst_playlist and tst_xml_playlists (fork, files made"
echo "  unreadable by their mode; Windows paths are tested by tst_windows), tst_cli_options (the"
echo "  arguments through /bin/sh byte for byte), tst_cli_terminal (a pseudo-terminal, forkpty),"
echo "  desktop_integration (Linux's desktop entry and metainfo)."
# Two at a time: GUI tests that share one Wine server and one display stall when more run.
status=0
# Wine's desktop process, started for the first window a test opens on Windows' own platform,
# would keep that test's output open and ctest waiting for it: it is started here, apart.
(cd "$cross" && xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  wine explorer.exe /desktop >/dev/null 2>&1 </dev/null &
  ctest "$@"' _ --output-on-failure --timeout 600 -j 2 "$@") || status=$?
wineserver -k 2>/dev/null || true
exit $status

#!/usr/bin/env bash
# Builds the Debian package listhauler_<version>_amd64.deb: a Release build of its own, without
# the tests, then CPack's DEB generator over the install rules.
#   scripts/package.sh [BUILD_DIR [OUT_DIR [CMAKE_ARGS...]]]   (build/package and build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build/package}")
out=$(realpath -m "${2:-$src/build}")
shift $(($# < 2 ? $# : 2))

# Debian's hardening flags, without debug information (the programs are stripped), and the
# source and build folders mapped away, so that no path of this machine is in the programs
# (the last map that matches wins: the build folder may lie inside the sources).
flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
flags=$(sed -E 's/(^| )-g( |$)/ /; s/-ffile-prefix-map=[^ ]*//' <<<"$flags")
flags+=" -ffile-prefix-map=$src/= -ffile-prefix-map=$build/="

ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow dpkg-buildflags --get LDFLAGS)

# Optimised as Debian builds its packages (-O2 from dpkg-buildflags), without asserts.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLISTHAULER_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p "$out"
for deb in "$build"/*.deb; do
  mv -f "$deb" "$out/"
  echo "$out/$(basename "$deb")"
done

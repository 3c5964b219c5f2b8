#!/usr/bin/env bash
# Builds the rest of the conversion's libraries for 64-bit Windows from Debian's own sources,
# once, into the cache beside Qt and the FFmpeg of build-media.sh, and prints that folder:
# libebur128 (the loudness measure) and ICU (the Latin spelling of an ID3v1 tag's foreign
# scripts), as DLLs with import libraries and pkg-config files. A piece of its own, so that a
# change here never builds FFmpeg again. ICU's data is cut down to what a transliteration reads
# (its rules and the compatibility normalisation): 1.2 MB instead of 31. The folder's name
# carries a hash of the source versions and of this script; the stamp file marks a complete
# install.
#   scripts/windows/build-media-extras.sh            (LISTHAULER_CACHE, default ~/.cache/listhauler)
#   scripts/windows/build-media-extras.sh --cached   prints the folder when complete, else fails
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${LISTHAULER_CACHE:-$HOME/.cache/listhauler}
jobs=${LISTHAULER_MEDIA_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
packages=(libebur128 icu)

versions=$(for p in "${packages[@]}"; do apt-cache showsrc "$p" 2>/dev/null |
  sed -n 's/^Version: //p' | head -1; done)
key=$( (echo "$versions"; cat "$0" "$here/mingw64.cmake") | sha256sum | cut -c1-10)
prefix=$cache/media-extras-mingw64-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
[ "${1:-}" = "--cached" ] && exit 1

work=$prefix.build
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
echo "Building libebur128 and ICU for Windows into $prefix (logs in $work)" >&2
fail() {
  echo "build-media-extras: $1 failed; the end of $2:" >&2
  tail -30 "$2" >&2
  exit 1
}
# libebur128's Debian part (its packaging only) is not always on the mirror: its upstream
# tarball is the whole source.
(cd "$work" && apt-get source -q --tar-only libebur128 >source.log 2>&1 &&
  tar xzf libebur128_*.orig.tar.gz && apt-get source -q icu >>source.log 2>&1) ||
  fail "apt-get source" "$work/source.log"
source_of() { find "$work" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1; }

ebur128=$(source_of libebur128)
(cmake -S "$ebur128" -B "$work/ebur128" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
  -DBUILD_STATIC_LIBS=OFF -DENABLE_TESTS=OFF >"$work/ebur128.log" 2>&1 &&
  cmake --build "$work/ebur128" -j "$jobs" >>"$work/ebur128.log" 2>&1 &&
  cmake --install "$work/ebur128" >>"$work/ebur128.log" 2>&1) || fail libebur128 "$work/ebur128.log"

# ICU cross-builds against a build of itself for this machine, whose tools package the data.
icu=$(source_of icu)/source
mkdir -p "$work/icu-host" "$work/icu-cross"
(cd "$work/icu-host" && "$icu/configure" --disable-tests --disable-samples --disable-extras \
  --disable-icuio --disable-layoutex >"$work/icu-host.log" 2>&1 &&
  make -j "$jobs" >>"$work/icu-host.log" 2>&1) || fail "ICU for this machine" "$work/icu-host.log"

# What "Any-Latin; Latin-ASCII" reads: the transliterators and their index, the property names
# of their rules' sets, the normalisations. Everything else (locales, collation, converters,
# break rules, time zones) is removed from the archive the cross build packages.
icupkg() { LD_LIBRARY_PATH="$work/icu-host/lib" "$work/icu-host/bin/icupkg" "$@"; }
dat=$(ls "$icu"/data/in/icudt*l.dat)
icupkg -l "$dat" >"$work/icu-items.txt"
grep -v -E '^(translit/|pnames\.icu$|nfkc\.nrm$|nfc\.nrm$|nfkc_cf\.nrm$|uprops\.icu$|ucase\.icu$|ubidi\.icu$|res_index\.res$|pool\.res$)' \
  "$work/icu-items.txt" >"$work/icu-remove.txt"
# The archive's items carry its name: the cut one is written under the same name.
mkdir -p "$work/icu-data"
icupkg -r "$work/icu-remove.txt" "$dat" "$work/icu-data/$(basename "$dat")" \
  >>"$work/icu-host.log" 2>&1 || fail "cutting ICU's data" "$work/icu-host.log"
cp "$work/icu-data/$(basename "$dat")" "$dat"

(cd "$work/icu-cross" && "$icu/configure" --host=$triple --with-cross-build="$work/icu-host" \
  --prefix="$prefix" --enable-shared --disable-static --disable-tests --disable-samples \
  --disable-extras --disable-icuio --disable-layoutex --disable-tools \
  --with-data-packaging=library CC=$triple-gcc-posix CXX=$triple-g++-posix \
  >"$work/icu-cross.log" 2>&1 &&
  make -j "$jobs" >>"$work/icu-cross.log" 2>&1 && make install >>"$work/icu-cross.log" 2>&1) ||
  fail "ICU for Windows" "$work/icu-cross.log"

echo "$versions" >"$prefix/versions"
date -u +%FT%TZ >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"

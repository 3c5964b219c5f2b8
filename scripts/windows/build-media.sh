#!/usr/bin/env bash
# Builds the conversion's libraries for 64-bit Windows from Debian's own sources, once, into the
# cache beside Qt, and prints that folder: LAME, FFmpeg (only the demuxers of the probe's list,
# the audio decoders they carry, the cover's picture codecs, swresample, swscale and the MP3
# muxer, with libmp3lame and zlib) and TagLib, as DLLs with import libraries and pkg-config files,
# with the speed of Debian's own builds: FFmpeg's x86 assembly (NASM), LAME's SSE code and its
# optimisation as Debian's build has it (so that an MP3 comes out as on Linux). No folder of this
# machine is written into the libraries (their source files' names, FFmpeg's configuration
# string). The
# folder's name carries a hash of the source versions and of this script, so a change of either
# builds anew beside the old one; the stamp file marks a complete install.
#   scripts/windows/build-media.sh            (LISTHAULER_CACHE, default ~/.cache/listhauler)
#   scripts/windows/build-media.sh --cached   prints the folder when it is complete, else fails
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${LISTHAULER_CACHE:-$HOME/.cache/listhauler}
jobs=${LISTHAULER_MEDIA_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
packages=(lame ffmpeg taglib)

versions=$(for p in "${packages[@]}"; do apt-cache showsrc "$p" 2>/dev/null |
  sed -n 's/^Version: //p' | head -1; done)
key=$( (echo "$versions"; cat "$0" "$here/mingw64.cmake") | sha256sum | cut -c1-10)
prefix=$cache/media-mingw64-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
[ "${1:-}" = "--cached" ] && exit 1

work=$prefix.build
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
echo "Building LAME, FFmpeg and TagLib for Windows into $prefix (logs in $work)" >&2
fail() {
  echo "build-media: $1 failed; the end of $2:" >&2
  tail -30 "$2" >&2
  exit 1
}
(cd "$work" && apt-get source -q "${packages[@]}" >source.log 2>&1) || fail "apt-get source" "$work/source.log"
source_of() { find "$work" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1; }
# The names of source files the libraries keep (assertions, __FILE__) are written relative to
# their source folder, not to this machine's.
unmap="-ffile-prefix-map=$work/= -ffile-prefix-map=$prefix/="

# LAME: the library alone, no frontend. Its export list names lame_init_old, which 3.100 no
# longer defines; a DLL cannot export what is not there. Its configure puts its own -O3 before
# CFLAGS, so -O2 (autoconf's and Debian's default) is what the code is compiled with on both
# systems; on x86-64 its SSE code is built when the compiler has the intrinsics, which is checked.
lame=$(source_of lame)
sed -i '/^lame_init_old$/d' "$lame/include/libmp3lame.sym"
(cd "$lame" && ./configure --host=$triple --prefix="$prefix" --enable-shared --disable-static \
  --disable-frontend CC=$triple-gcc-posix CFLAGS="-O2 $unmap" >"$work/lame.log" 2>&1 &&
  grep -q '^#define HAVE_XMMINTRIN_H 1' config.h &&
  make -j "$jobs" >>"$work/lame.log" 2>&1 && make install >>"$work/lame.log" 2>&1) ||
  fail "LAME (with SSE)" "$work/lame.log"

# FFmpeg: what the probe and the converter use, nothing else (no programs, no network, no
# devices, no filters). zlib (Debian's MinGW build, zlib1.dll) for PNG covers and compressed
# Matroska and MP4 headers. The x86 assembly (NASM) is required, and checked, not only hoped
# for: without it decoding and resampling take several times the processor time.
ffmpeg=$(source_of ffmpeg)
demuxers=mp3,flac,ogg,mov,asf,wav,w64,aiff,aac,loas,matroska,ape,wv,mpc,mpc8,tta,ac3,eac3,dts
demuxers+=,dtshd,truehd,mlp,amr,au,caf,dsf,tak,shn,xwma,avi,rm,voc
decoders='mp1*,mp2*,mp3*,flac,vorbis,opus,aac*,alac,wma*,pcm_*,adpcm_*,ape,wavpack,mpc7,mpc8'
decoders+=',tta,ac3*,eac3*,dca,truehd,mlp,amrnb,amrwb,dsd_*,tak,shorten,cook,ra_144,ra_288'
decoders+=',atrac3*,sipr,gsm*,mjpeg,png,bmp'
parsers=mpegaudio,flac,vorbis,opus,aac,aac_latm,ac3,dca,mlp,tak,mjpeg,png
(cd "$ffmpeg" && ./configure --prefix="$prefix" --target-os=mingw32 --arch=x86_64 \
  --cross-prefix=$triple- --cc=$triple-gcc-posix --cxx=$triple-g++-posix \
  --pkg-config=pkg-config --enable-cross-compile --enable-shared --disable-static \
  --enable-x86asm --x86asmexe=nasm --enable-inline-asm \
  --disable-programs --disable-doc --disable-network --disable-autodetect --disable-everything \
  --disable-avdevice --disable-avfilter --disable-postproc \
  --enable-swresample --enable-swscale --enable-libmp3lame --enable-zlib \
  --enable-demuxer=$demuxers --enable-decoder="$decoders" --enable-parser=$parsers \
  --enable-encoder=libmp3lame,mjpeg --enable-muxer=mp3 --enable-protocol=file \
  --extra-cflags="-I$prefix/include $unmap" --extra-ldflags="-L$prefix/lib" \
  >"$work/ffmpeg.log" 2>&1 &&
  grep -qx 'HAVE_X86ASM=yes' ffbuild/config.mak && grep -qx 'HAVE_INLINE_ASM=yes' ffbuild/config.mak &&
  sed -i -e "/^#define FFMPEG_CONFIGURATION /s|$work/||g" -e "/^#define FFMPEG_CONFIGURATION /s|$prefix|PREFIX|g" config.h &&
  make -j "$jobs" >>"$work/ffmpeg.log" 2>&1 && make install >>"$work/ffmpeg.log" 2>&1) ||
  fail "FFmpeg (with its x86 assembly)" "$work/ffmpeg.log"

# TagLib, with the toolchain file of Qt's build. Debian's source leaves out the bundled UTF-8
# headers for its libutfcpp-dev (header-only), which the cross build is pointed at.
taglib=$(source_of taglib)
(cmake -S "$taglib" -B "$work/taglib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw64.cmake" \
  -DCMAKE_CXX_FLAGS="-I/usr/include/utf8cpp $unmap" -DCMAKE_C_FLAGS="$unmap" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
  -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF -DWITH_ZLIB=OFF \
  >"$work/taglib.log" 2>&1 && cmake --build "$work/taglib" -j "$jobs" >>"$work/taglib.log" 2>&1 &&
  cmake --install "$work/taglib" >>"$work/taglib.log" 2>&1) || fail TagLib "$work/taglib.log"

echo "$versions" >"$prefix/versions"
date -u +%FT%TZ >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"

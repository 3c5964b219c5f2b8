#!/usr/bin/env bash
# Writes into the Windows folder the licence of every library shipped beside the programs and
# where its source comes from: STAGE/licenses/<Library>.txt is Debian's copyright file of the
# source package the library is built from, STAGE/licenses/common-licenses/ holds the common
# licences those files point to, and STAGE/licenses/SOURCES.txt names each library's files,
# its Debian source package and version. Fails, naming the file, when a DLL or program of the
# folder belongs to no library listed here, so that nothing is shipped without its licence.
#   scripts/windows/licenses.sh STAGE QT_PREFIX [MEDIA_PREFIX EXTRAS_PREFIX]
# A library built here (Qt, FFmpeg, LAME, TagLib, libebur128, ICU) has the version its build
# fetched with `apt-get source`, and the copyright file of a binary package of the same source
# that setup.sh installed for the Linux build (Debian installs the source's debian/copyright
# with each). A DLL shipped as Debian built it (zlib, the MinGW runtime) has the package that
# installed it, that package's source and version, and its copyright file.
set -euo pipefail
stage=$(realpath "$1")
qt=$(realpath "$2")
media=$(realpath -m "${3:-/nonexistent}")
extras=$(realpath -m "${4:-/nonexistent}")
triple=x86_64-w64-mingw32
out=$stage/licenses
fail() {
  echo "licenses.sh: $*" >&2
  exit 1
}

# The copyright file of an installed binary package built from the source package $1.
copyright_of_source() {
  local pkg
  for pkg in $(dpkg-query -W -f='${source:Package} ${Package} ${db:Status-Status}\n' 2>/dev/null |
    awk -v s="$1" '$1 == s && $3 == "installed" { print $2 }' | sort -u); do
    if [ -f "/usr/share/doc/$pkg/copyright" ]; then
      echo "/usr/share/doc/$pkg/copyright"
      return
    fi
  done
  fail "no installed package of Debian's $1 source has a copyright file (scripts/setup.sh installs one)"
}

# Line N of a build's record of its sources' versions (one a line, in its packages' order).
recorded_version() {
  [ -f "$1/versions" ] || fail "$1/versions: the build's record of its sources is missing"
  sed -n "${2}p" "$1/versions"
}

# Qt's build records the version it fetched; a cache from before that record is the newest
# qt6-base of its Qt version among Debian's sources, which is what `apt-get source` took.
qt_version() {
  if [ -s "$qt/source-version" ]; then
    cat "$qt/source-version"
  else
    local base
    base=$(basename "$qt" | sed -n 's/^qt-\([0-9.]*\)-.*/\1/p')
    apt-cache showsrc qt6-base 2>/dev/null | sed -n 's/^Version: //p' | grep "^$base" |
      sort -V | tail -1
  fi
}

# Where a DLL shipped as Debian built it lies on this machine (package.sh copies it from there).
system_file() {
  case $1 in
  zlib1.dll | libwinpthread-1.dll) echo "/usr/$triple/lib/$1" ;;
  libgcc_s_seh-1.dll | libstdc++-6.dll) echo "/usr/lib/gcc/$triple/12-posix/$1" ;;
  esac
}

# The library a file of the folder belongs to, or nothing.
library_of() {
  case $1 in
  listhauler.exe | listhauler-cli.exe | listhauler-convert.dll) echo Listhauler ;;
  Qt6*.dll | platforms/*.dll | styles/*.dll) echo Qt ;;
  av*.dll | sw*.dll) echo FFmpeg ;;
  *mp3lame*.dll) echo LAME ;;
  *tag*.dll) echo TagLib ;;
  *ebur128*.dll) echo libebur128 ;;
  icu*.dll | libicu*.dll) echo ICU ;;
  zlib1.dll) echo zlib ;;
  libgcc_s_seh-1.dll | libstdc++-6.dll | libwinpthread-1.dll) echo "MinGW-w64 runtime" ;;
  esac
}

rm -rf "$out"
mkdir -p "$out/common-licenses"
declare -A files source version how copyright
cd "$stage"
while read -r f; do
  lib=$(library_of "$f")
  [ -n "$lib" ] || fail "$f: no licence is known for it; add its library to licenses.sh"
  [ "$lib" = Listhauler ] && continue
  case $lib in
  Qt)
    s=qt6-base v=$(qt_version)
    h="built by scripts/windows/build-qt.sh, which changes one line of it (fix_source)"
    ;;
  LAME)
    s=lame v=$(recorded_version "$media" 1)
    h="built by scripts/windows/build-media.sh, which drops lame_init_old from its export list"
    ;;
  FFmpeg)
    s=ffmpeg v=$(recorded_version "$media" 2)
    h="built by scripts/windows/build-media.sh (its LGPL parts only, with LAME and zlib)"
    ;;
  TagLib) s=taglib v=$(recorded_version "$media" 3) h="built by scripts/windows/build-media.sh" ;;
  libebur128) s=libebur128 v=$(recorded_version "$extras" 1) h="built by scripts/windows/build-media-extras.sh" ;;
  ICU) s=icu v=$(recorded_version "$extras" 2) h="built by scripts/windows/build-media-extras.sh" ;;
  *)
    path=$(system_file "$(basename "$f")")
    owner=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1) || true
    [ -n "$owner" ] || fail "$f: no Debian package installed $path"
    s=$(dpkg-query -W -f='${source:Package}' "$owner")
    v=$(dpkg-query -W -f='${source:Version}' "$owner")
    h="as Debian built it, in the package $owner"
    [ -f "/usr/share/doc/$owner/copyright" ] || fail "$owner has no copyright file"
    copyright["$lib/$s"]=/usr/share/doc/$owner/copyright
    ;;
  esac
  [ -n "$v" ] || fail "$f: the version of its source $s is unknown"
  key="$lib/$s"
  [ -n "${copyright[$key]:-}" ] || copyright[$key]=$(copyright_of_source "$s")
  files[$key]+="${files[$key]:+, }${f//\//\\}"
  source[$key]=$s version[$key]=$v how[$key]=$h
done < <(find . -type f \( -iname '*.dll' -o -iname '*.exe' \) | sed 's|^\./||' | sort)

{
  printf 'Listhauler is free software under the GNU General Public License, version 3 or later\r\n'
  printf '(COPYING.txt beside the programs). The libraries shipped with it are listed here with\r\n'
  printf 'the Debian source package each comes from: on Debian, `apt-get source PACKAGE=VERSION`\r\n'
  printf 'fetches that very source (https://sources.debian.org/src/PACKAGE/ shows it too).\r\n'
  printf "Each library's licence is in licenses\\\\<library>.txt (Debian's copyright file of that\r\n"
  printf 'source); the common licences those files point to are in licenses\\common-licenses.\r\n'
  keys=$(printf '%s\n' "${!files[@]}" | sort)
  while read -r key; do
    lib=${key%/*}
    name=${lib// /-}
    # A library of two sources (the MinGW runtime: GCC's and MinGW-w64's) has a file for each.
    [ "$(grep -c "^$lib/" <<<"$keys")" -gt 1 ] && name+="-${source[$key]}"
    install -m 644 "${copyright[$key]}" "$out/$name.txt"
    printf '\r\n%s: %s\r\n' "$lib" "${files[$key]}"
    printf '  source: %s %s, %s\r\n' "${source[$key]}" "${version[$key]}" "${how[$key]}"
    printf '  licence: licenses\\%s.txt\r\n' "$name"
    # ICU installs its own licence with its data's; Debian's file sums it up.
    if [ "$lib" = ICU ] && icu_license=$(ls "$extras"/share/icu/*/LICENSE 2>/dev/null | head -1); then
      install -m 644 "$icu_license" "$out/ICU-LICENSE.txt"
      printf '  and licenses\\ICU-LICENSE.txt, the licence ICU ships with its source\r\n'
    fi
  done <<<"$keys"
} >"$out/SOURCES.txt"

# The common licences the copyright files point to, as Debian keeps them.
for name in $(cat "$out"/*.txt | grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' |
  sed 's|.*/||' | sort -u); do
  [ -f "/usr/share/common-licenses/$name" ] || fail "the common licence $name is not on this machine"
  install -m 644 "/usr/share/common-licenses/$name" "$out/common-licenses/$name.txt"
done

#!/usr/bin/env bash
# Gathers the Windows programs with every DLL, plugin and translation they load into one
# folder, with the program's licence and those of the libraries shipped (licenses.sh), checks
# the import tables (check-imports.py) and that no folder of the build is named in them
# (build-paths.py), and builds from it the setup program
# listhauler-<version>-setup.exe (NSIS) and the portable listhauler-<version>-win64.zip.
#   scripts/windows/package.sh CROSS_BUILD_DIR OUT_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
cross=$(realpath "$1")
out=$(realpath -m "$2")
qt=$(bash "$src/scripts/windows/build-qt.sh")
version=$(sed -n 's/^project(Listhauler VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
triple=x86_64-w64-mingw32

stage=$out/stage/Listhauler
rm -rf "$out/stage"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
install -m 644 "$cross/app/listhauler.exe" "$cross/cli/listhauler-cli.exe" "$stage/"
install -m 644 "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "$stage/"
install -m 644 "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
install -m 644 "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The conversion, where the build has it: its module and the DLLs of FFmpeg, LAME, TagLib,
# libebur128 and ICU (the caches the build took them from), and Debian's MinGW zlib.
media= extras=
if [ -f "$cross/cli/listhauler-convert.dll" ]; then
  media=$(bash "$src/scripts/windows/build-media.sh" --cached)
  extras=$(bash "$src/scripts/windows/build-media-extras.sh" --cached)
  install -m 644 "$cross/cli/listhauler-convert.dll" "/usr/$triple/lib/zlib1.dll" "$stage/"
  install -m 644 "$media"/bin/*.dll "$extras"/bin/*.dll "$stage/"
fi
# The MinGW runtime, from Debian's MinGW packages.
install -m 644 "/usr/lib/gcc/$triple/12-posix/libgcc_s_seh-1.dll" \
  "/usr/lib/gcc/$triple/12-posix/libstdc++-6.dll" "/usr/$triple/lib/libwinpthread-1.dll" "$stage/"
# Qt's own texts in Russian (the file dialogs, the buttons of message boxes).
install -m 644 /usr/share/qt6/translations/qtbase_ru.qm "$stage/translations/"
# Qt looks for its plugins and translations where this says, relative to the program, so the
# folder runs from wherever it is unpacked.
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$stage/qt.conf"
install -m 644 "$src/packaging/copyright" "$stage/copyright.txt"
# The program's licence, and those of every library beside it with where their sources are.
install -m 644 "$src/COPYING" "$stage/COPYING.txt"
bash "$src/scripts/windows/licenses.sh" "$stage" "$qt" "$media" "$extras"
# What --help names on Windows: the user's guide, beside the programs, as Notepad reads it
# everywhere (a UTF-8 byte-order mark, CR LF lines).
{
  printf '\xef\xbb\xbf'
  sed 's/$/\r/' "$src/packaging/windows/README.txt"
} >"$stage/README.txt"
chmod 644 "$stage/README.txt"
"$triple-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
# No folder of this machine in what is shipped: the source names a library keeps are made
# relative to its source, and any other mention of the build's folders fails here.
python3 "$src/scripts/windows/build-paths.py" "$stage" "$src" "$cross" "$(dirname "$qt")" \
  ${media:+"$(dirname "$media")"} ${extras:+"$(dirname "$extras")"}

python3 "$src/scripts/windows/check-imports.py" "$stage"

# The setup program: files.nsh installs the stage folder's files, unfiles.nsh removes exactly
# those again.
nsis=$out/nsis
rm -rf "$nsis"
mkdir -p "$nsis"
cp "$src/packaging/windows/listhauler.nsi" "$nsis/"
(
  cd "$stage"
  find . -type d ! -name . | sed 's|^\./||' | sort | while read -r d; do
    printf 'CreateDirectory "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
  find . -type f | sed 's|^\./||' | sort | while read -r f; do
    dir=$(dirname "$f")
    [ "$dir" = . ] && target='$INSTDIR' || target="\$INSTDIR\\${dir//\//\\}"
    printf 'SetOutPath "%s"\nFile "%s"\n' "$target" "$stage/$f"
  done
  printf 'SetOutPath "$INSTDIR"\n'
) >"$nsis/files.nsh"
(
  cd "$stage"
  find . -type f | sed 's|^\./||' | sort | while read -r f; do
    printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done
  find . -type d ! -name . | sed 's|^\./||' | sort -r | while read -r d; do
    printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done
) >"$nsis/unfiles.nsh"
size_kb=$(du -sk "$stage" | cut -f1)
setup=$out/listhauler-$version-setup.exe
makensis -V2 -DVERSION="$version" -DOUTFILE="$setup" -DICON="$src/resources/icons/listhauler.ico" \
  -DLICENSE="$stage/COPYING.txt" -DSIZE_KB="$size_kb" "$nsis/listhauler.nsi" >&2

zip=$out/listhauler-$version-win64.zip
rm -f "$zip"
(cd "$out/stage" && zip -qr -X "$zip" Listhauler)
echo "$setup"
echo "$zip"

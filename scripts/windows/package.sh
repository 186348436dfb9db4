#!/usr/bin/env bash
# Makes the portable folder and Tramsel-VERSION-win64.zip from a Windows build
# (scripts/windows/build.sh): the programs, the Qt and MinGW-w64 run-time
# DLLs, the Windows platform plugin, the supplied database with the Windows
# API library, the help and the licence texts; and Tramsel-VERSION-setup.exe,
# which installs that folder (NSIS, setup.nsi).
#   scripts/windows/package.sh [WINDOWS-BUILD] [LINUX-BUILD]
# The database is made by the Linux build's tramsel-mkdb (LINUX-BUILD,
# default build-test/), which the normal build makes.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(realpath -m "${1:-$root/build-win}")
linux=$(realpath -m "${2:-$root/build-test}")
mkdb="$linux/tools/tramsel-mkdb"
[ -x "$mkdb" ] || {
    echo "package.sh: no $mkdb; build the Linux tree first (scripts/build.sh $linux)" >&2
    exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/tramsel/CMakeCache.txt")
name="Tramsel-$version-win64"
folder="$build/$name"

rm -rf "$folder" "$build/$name.zip"
mkdir -p "$folder/licences"
bin="$build/tramsel/bin"
cp "$bin/tramsel.exe" "$bin/tramsel-cli.exe" "$bin/tramsel-help.html" "$folder/"
x86_64-w64-mingw32-strip "$folder"/*.exe
"$mkdb" "$folder/api.mdb"
rm -f "$folder/api.mdb.lock"
deployDlls "$build" "$folder"
[ -f "$folder/platforms/qwindows.dll" ] # without it the program waits on an error box
find "$folder" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
python3 "$root/scripts/windows/check-dlls.py" $(find "$folder" -name '*.dll' -o -name '*.exe')

# Qt is linked as DLLs under the LGPL 3 (or the GPL); the MinGW-w64 run-time
# (libstdc++, libgcc, winpthreads) under its own terms; SQLite is in the
# public domain.
cp /usr/share/common-licenses/LGPL-3 "$folder/licences/Qt-LGPL-3.0.txt"
cp /usr/share/common-licenses/GPL-3 "$folder/licences/Qt-GPL-3.0.txt"
cp /usr/share/common-licenses/GPL-2 "$folder/licences/Qt-GPL-2.0.txt"
cp /usr/share/doc/libqt6core6/copyright "$folder/licences/Qt-copyright.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$folder/licences/MinGW-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$folder/licences/GCC-runtime-libraries.txt"
cp "$build/sqlite/amalgamation/LICENSE.md" "$folder/licences/SQLite-public-domain.txt"
cp "$root/README.md" "$folder/README.txt"
# Windows' own tools read the text files best with CR LF.
sed -i 's/$/\r/' "$folder/README.txt" "$folder"/licences/*.txt

(cd "$build" && zip -q -r -9 "$name.zip" "$name")
echo "$build/$name.zip: $(stat -c %s "$build/$name.zip") bytes"

# The setup: what it installs and removes is the folder's list of files, so
# the uninstaller removes exactly what was installed.
setup="$build/Tramsel-$version-setup.exe"
nsis="$build/setup"
rm -rf "$nsis" "$setup"
mkdir -p "$nsis"
cp "$root/scripts/windows/setup.nsi" "$nsis/"
windowsPath() { echo "$1" | sed 's|^\./||; s|^\.$||; s|/|\\|g'; }
(
    cd "$folder"
    find . -type d | sort | while read -r dir; do
        sub=$(windowsPath "$dir")
        echo "SetOutPath \"\$INSTDIR${sub:+\\$sub}\""
        find "$dir" -maxdepth 1 -type f | sort | while read -r file; do
            echo "File \"$folder/${file#./}\""
        done
    done
    echo 'SetOutPath "$INSTDIR"'
) >"$nsis/files.nsh"
(
    cd "$folder"
    find . -type f | sort | while read -r file; do
        echo "Delete \"\$INSTDIR\\$(windowsPath "$file")\""
    done
    find . -mindepth 1 -type d | sort -r | while read -r dir; do
        echo "RMDir \"\$INSTDIR\\$(windowsPath "$dir")\""
    done
) >"$nsis/unfiles.nsh"
version4=$(echo "$version.0.0.0" | cut -d. -f1-4)
makensis -V2 -NOCD -DVERSION="$version" -DVERSION4="$version4" \
    -DICON="$build/tramsel/src/windows/tramsel.ico" -DOUTFILE="$setup" \
    -X"!addincludedir $nsis" "$nsis/setup.nsi" >"$nsis/makensis.log" ||
    { cat "$nsis/makensis.log"; exit 1; }
echo "$setup: $(stat -c %s "$setup") bytes"

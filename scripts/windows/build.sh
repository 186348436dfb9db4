#!/usr/bin/env bash
# Cross-builds Tramsel for Windows x86_64 into the given folder (default
# build-win/): Qt from the prebuilt SDK (or one built by build-qt-sdk.sh when
# TRAMSEL_BUILD_QT_SDK=1), SQLite compiled in from the amalgamation made from
# Debian's sqlite3 source package. Extra arguments go to CMake.
# Exits 3 without building when there is no Qt SDK to use.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(realpath -m "${1:-$root/build-win}")
shift || true
mkdir -p "$build"
sdk=$(findQtSdk)
if [ -z "$sdk" ] && [ "${TRAMSEL_BUILD_QT_SDK:-}" != 1 ]; then
    echo "Windows part skipped: no Qt SDK for Windows found (TRAMSEL_QT_MINGW_SDK, ../shared/qt-mingw, /work/shared/qt-mingw), and TRAMSEL_BUILD_QT_SDK is not 1"
    exit 3
fi
bash "$root/scripts/windows/install-deps.sh"

# Qt for Windows: the SDK tarball when it is found and sound, else one built
# here from Debian's source when asked for.
why="no Qt SDK for Windows found (TRAMSEL_QT_MINGW_SDK, ../shared/qt-mingw, /work/shared/qt-mingw)"
if [ -n "$sdk" ]; then
    stamp="$build/qt/.from"
    if [ "$(cat "$stamp" 2>/dev/null)" != "$sdk $(stat -c %s "$sdk")" ]; then
        rm -rf "$build/qt"
        mkdir -p "$build/qt"
        tar -xJf "$sdk" -C "$build/qt"
        echo "$sdk $(stat -c %s "$sdk")" >"$stamp"
    fi
    if ! damaged=$(python3 "$root/scripts/windows/check-dlls.py" "$build/qt/$QT_SDK_NAME"/bin/*.dll \
        "$build/qt/$QT_SDK_NAME"/plugins/*/*.dll); then
        echo "$damaged" >"$build/sdk-damage.log"
        why="the Qt SDK $sdk is damaged: $(echo "$damaged" | sed 's|.*/||; s|: damaged.*||' | paste -sd, -)"
        rm -rf "$build/qt"
        sdk=""
    fi
fi
if [ -z "$sdk" ]; then
    if [ "${TRAMSEL_BUILD_QT_SDK:-}" = 1 ]; then
        if [ ! -f "$build/qt-sdk/prefix/bin/Qt6Widgets.dll" ]; then
            echo "$why: building Qt for Windows from Debian's source (long on few cores)"
            # A build that cannot be done here (no network for the sources,
            # say) skips the Windows part instead of failing the Linux one.
            if ! QTW_ROOT="$build/qt-sdk" bash "$root/scripts/windows/build-qt-sdk.sh"; then
                echo "Windows part skipped: building Qt for Windows failed (logs in $build/qt-sdk)"
                exit 3
            fi
        fi
    else
        echo "Windows part skipped: $why, and TRAMSEL_BUILD_QT_SDK is not 1"
        exit 3
    fi
fi
qt=$(qtPrefix "$build")

# SQLite's amalgamation from Debian's source package.
sqlite="$build/sqlite"
if [ ! -f "$sqlite/amalgamation/sqlite3.c" ]; then
    rm -rf "$sqlite"
    mkdir -p "$sqlite/amalgamation"
    if ! (cd "$sqlite" && apt-get source -q sqlite3 >apt-source.log 2>&1); then
        echo "Windows part skipped: Debian's sqlite3 source could not be fetched (see $sqlite/apt-source.log)"
        exit 3
    fi
    src=$(find "$sqlite" -maxdepth 1 -type d -name 'sqlite3-*' | head -1)
    (cd "$sqlite/amalgamation" && "$src/configure" --disable-tcl >configure.log 2>&1 &&
        make sqlite3.c >make.log 2>&1)
    cp "$src/LICENSE.md" "$sqlite/amalgamation/" 2>/dev/null || true
fi

cmake -S "$root" -B "$build/tramsel" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$WINE" \
    -DCMAKE_BUILD_TYPE=Release -DTRAMSEL_WERROR=ON -DTRAMSEL_BENCH=OFF \
    -DTRAMSEL_SQLITE_AMALGAMATION="$sqlite/amalgamation" "$@" >"$build/configure.log"
cmake --build "$build/tramsel" --parallel "${TRAMSEL_JOBS:-$(nproc)}"

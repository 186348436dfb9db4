# Shared by the Windows scripts: where things are and how Wine runs.
# shellcheck shell=bash
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WINE=/usr/lib/wine/wine64 # Debian's 64-bit loader; there is no wine64 on PATH
QT_SDK_NAME=qt-6.4.2-mingw-w64-x86_64
MINGW_DLL_DIRS="/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib"

# The prebuilt Qt SDK tarball: $TRAMSEL_QT_MINGW_SDK (the file or its
# folder), then ../shared/qt-mingw beside the repository, then
# /work/shared/qt-mingw. Prints its path, or nothing.
findQtSdk() {
    local candidate
    for candidate in "${TRAMSEL_QT_MINGW_SDK:-}" "$root/../shared/qt-mingw" /work/shared/qt-mingw; do
        [ -n "$candidate" ] || continue
        [ -d "$candidate" ] && candidate="$candidate/$QT_SDK_NAME.tar.xz"
        if [ -f "$candidate" ]; then
            echo "$candidate"
            return 0
        fi
    done
    return 0
}

# The unpacked (or built) Qt for Windows of a build folder.
qtPrefix() {
    local build=$1
    if [ -d "$build/qt/$QT_SDK_NAME" ]; then
        echo "$build/qt/$QT_SDK_NAME"
    else
        echo "$build/qt-sdk/prefix"
    fi
}

# The folders Wine looks in for the DLLs of a build's programs.
winePath() {
    local build=$1 path dir
    path="$(qtPrefix "$build")/bin"
    for dir in $MINGW_DLL_DIRS; do path="$path;$dir"; done
    echo "$path"
}

# An X display (Xvfb with openbox) and a Wine prefix of the build's own, for
# the programs under Wine; stopWine ends them. The display comes first: a
# prefix booted without one never shows windows.
startWine() {
    local build=$1
    mkdir -p "$build/wine"
    rm -f "$build/wine/display"
    Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$build/wine/display" \
        >"$build/wine/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 100); do
        [ -s "$build/wine/display" ] && break
        sleep 0.1
    done
    kill -0 "$XVFB_PID"
    export DISPLAY=":$(head -1 "$build/wine/display")"
    openbox >"$build/wine/openbox.log" 2>&1 &
    OPENBOX_PID=$!
    # No debugger: a program that crashes ends, where Wine's debugger would
    # wait for good with nobody to answer it.
    export WINEPREFIX="$build/wine/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    export WINELOADER=$WINE WINEPATH
    WINEPATH=$(winePath "$build")
    export QT_PLUGIN_PATH
    QT_PLUGIN_PATH="$(qtPrefix "$build")/plugins"
    # One server for every program of the run, started first: without it
    # each test program would start one (a second or more each). It may run
    # already.
    mkdir -p "$WINEPREFIX"
    /usr/lib/wine/wineserver -p || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$WINE" wineboot --init >"$build/wine/wineboot.log" 2>&1
    fi
}

stopWine() {
    [ -n "${WINEPREFIX:-}" ] && /usr/lib/wine/wineserver -k 2>/dev/null || true
    [ -n "${OPENBOX_PID:-}" ] && kill "$OPENBOX_PID" 2>/dev/null || true
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
}

# The DLLs a Windows program or DLL imports by name.
importedDlls() {
    x86_64-w64-mingw32-objdump -p "$1" 2>/dev/null | sed -n 's/^\s*DLL Name: //p'
}

# Puts beside the programs in folder every DLL they need that Windows does
# not have: Qt's (with the platform and style plugins) and MinGW's run-time,
# found by following the import tables.
deployDlls() {
    local build=$1 folder=$2 qt dir todo next f dll
    qt=$(qtPrefix "$build")
    mkdir -p "$folder/platforms" "$folder/styles"
    cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
    [ -f "$qt/plugins/styles/qwindowsvistastyle.dll" ] && cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
    todo=$(find "$folder" -name '*.exe' -o -name '*.dll')
    while [ -n "$todo" ]; do
        next=""
        for f in $todo; do
            for dll in $(importedDlls "$f"); do
                [ -e "$folder/$dll" ] && continue
                for dir in "$qt/bin" $MINGW_DLL_DIRS; do
                    if [ -e "$dir/$dll" ]; then
                        cp "$dir/$dll" "$folder/"
                        next="$next $folder/$dll"
                        break
                    fi
                done # found nowhere: one of Windows' own (KERNEL32, USER32, ...)
            done
        done
        todo=$next
    done
}

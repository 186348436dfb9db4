#!/usr/bin/env bash
# Runs the Windows build under Wine, headless (Xvfb with openbox, a Wine
# prefix of the build's own): the platform, service and command-line test
# programs through ctest; the window's test programs (label window), one
# test at a time under a timeout, but for those skipped below; tramsel-cli of
# the portable folder against the Linux build's on one database; a smoke
# test of the window (start, import a corpus file, search, copy, quit) with
# a screenshot; and the setup in a fresh prefix: installed silently, its
# Start menu entry and registration found, the program started from the
# entry and searched, uninstalled silently, nothing of it left.
#   scripts/windows/test.sh [WINDOWS-BUILD] [LINUX-BUILD]
# Run package.sh first: the command line and the window run from the folder,
# the setup from the setup program.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(realpath -m "${1:-$root/build-win}")
linux=$(realpath -m "${2:-$root/build-test}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/tramsel/CMakeCache.txt")
folder="$build/Tramsel-$version-win64"
[ -f "$folder/tramsel.exe" ] || {
    echo "test.sh: no $folder; run scripts/windows/package.sh first" >&2
    exit 1
}
work=$(mktemp -d)
trap 'stopWine; rm -rf "$work"' EXIT
startWine "$build"
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Window tests that cannot run under Wine, each followed by the reason found;
# none today.
windowSkips=()
skipped=""
for ((i = 0; i < ${#windowSkips[@]}; i += 2)); do
    skipped="$skipped${skipped:+|}${windowSkips[i]//./\\.}"
done

if [ -z "${TRAMSEL_WINDOW_ONLY:-}" ]; then
    # ctest reads each program's list of tests by running it first. Under
    # Wine one such run now and then does not end (seen with
    # test_platform.exe, silent or halfway through its list): read the
    # lists again, which runs only the programs whose list is missing.
    for attempt in 1 2 3; do
        if ctest --test-dir "$build/tramsel" -N >"$work/lists.log" 2>&1 &&
            ! grep -q 'Error running test executable' "$work/lists.log"; then
            break
        fi
        echo "reading the lists of tests: $(grep -o "test_[a-z_]*\.exe" "$work/lists.log" | sort -u | paste -sd, -) did not end (attempt $attempt)"
    done
    echo "== the test programs under Wine"
    ctest --test-dir "$build/tramsel" --output-on-failure --parallel "${TRAMSEL_JOBS:-$(nproc)}" \
        --timeout 300 -LE window || fail "the test programs under Wine"

    # Each test is a program run of its own, ended after 60 s; the window's
    # tests share the registry, so they run one after another. A test that
    # fails runs once more: Wine's window system now and then loses a
    # window's activation or a paint under load.
    echo "== the window's test programs under Wine ($((${#windowSkips[@]} / 2)) skipped)"
    for ((i = 0; i < ${#windowSkips[@]}; i += 2)); do
        echo "skipped: ${windowSkips[i]}: ${windowSkips[i + 1]}"
    done
    windowStarted=$(date +%s)
    ctest --test-dir "$build/tramsel" --output-on-failure --timeout 60 -L window \
        --repeat until-pass:2 ${skipped:+-E "^($skipped)\$"} >"$work/window-tests.log" 2>&1 || fail "the window's tests under Wine"
    grep -E '^[0-9]+% tests passed|\*\*\*|Failed|Timeout' "$work/window-tests.log" | grep -v '^ *[0-9]*/[0-9]* Test .* Passed' || true
    echo "window tests under Wine: $(grep -E '^[0-9]+% tests passed' "$work/window-tests.log"), $(($(date +%s) - windowStarted)) s"
    cp "$work/window-tests.log" "$build/window-tests.log"
fi

# The portable folder's own DLLs only, as on a machine without Qt.
unset WINEPATH QT_PLUGIN_PATH

echo "== tramsel-cli.exe prints what the Linux build prints"
cp "$folder/api.mdb" "$work/api.mdb"
(cd "$work" && "$linux/bin/tramsel-cli" --database api.mdb search SendMessage --format json >linux.json)
(cd "$work" && timeout 60 "$WINE" "$folder/tramsel-cli.exe" --database api.mdb search SendMessage \
    --format json >windows.json)
if [ -s "$work/linux.json" ] && cmp "$work/linux.json" "$work/windows.json"; then
    echo "same $(stat -c %s "$work/windows.json") bytes"
else
    fail "tramsel-cli.exe search SendMessage --format json differs from the Linux build's"
fi

echo "== the window: start, import, search, copy, quit"
app="$work/Tramsel"
cp -r "$folder" "$app"
corpus="$root/tests/corpus/09-basapi-small.txt"
cp "$corpus" "$work/basapi.txt"
# Waits for a top-level window of this title (xdotool's search is a regex).
waitFor() {
    local i
    for i in $(seq 200); do
        xdotool search --name "^$1\$" 2>/dev/null | head -1 | grep . && return 0
        sleep 0.1
    done
    return 1
}
started=$(date +%s.%N)
(cd "$app" && timeout 120 "$WINE" ./tramsel.exe "$work/basapi.txt" >"$work/window.log" 2>&1) &
window_pid=$!
click() {
    xdotool mousemove --window "$main" "$1" "$2" click 1
}
smoke() {
    local prompt
    prompt=$(waitFor "Tramsel - File Import") || { echo "no name prompt"; return 1; }
    echo "name prompt after $(echo "$(date +%s.%N) - $started" | bc) s"
    xdotool windowactivate --sync "$prompt" 2>/dev/null || true
    sleep 0.3
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "Smoke"
    xdotool key Return
    main=$(waitFor "Tramsel") || { echo "no main window"; return 1; }
    sleep 1.5 # the import of 185 lines
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    # Keys for the text and the type box; clicks for the buttons (places in
    # the window as the form lays them out).
    xdotool key --clearmodifiers ctrl+f
    xdotool type --delay 20 "GetParent"
    xdotool key shift+Tab shift+Tab Home Down # API Type (the DLL box is off): Declares
    sleep 0.3
    click 805 116 # Search
    sleep 1
    click 805 232 # Add All
    sleep 0.5
    xdotool key --clearmodifiers alt+o # Copy
    sleep 1
    import -window root "$build/window-under-wine.png"
    xclip -o -selection clipboard >"$work/clipboard.txt" 2>/dev/null || true
    xdotool key alt+F4
}
if ! smoke; then
    fail "the window smoke test"
    import -window root "$build/window-under-wine.png" || true
fi
if ! wait "$window_pid"; then
    fail "tramsel.exe did not end by itself after Alt+F4"
    cat "$work/window.log"
fi
grep -q -E 'Declare (PtrSafe )?Function GetParent Lib "user32"' "$work/clipboard.txt" ||
    fail "the clipboard holds no GetParent declaration: $(head -c 300 "$work/clipboard.txt")"
"$linux/bin/tramsel-cli" --database "$app/api.mdb" libraries | grep -q "$(printf '\tSmoke\t')" ||
    fail "the import of the corpus file is not in the database"
echo "screenshot: $build/window-under-wine.png"

echo "== the setup: installed into a fresh prefix, started, uninstalled"
setup="$build/Tramsel-$version-setup.exe"
echo "$(basename "$setup"): $(stat -c %s "$setup") bytes"
# Milliseconds since the given start, as seconds.
since() { awk -v ns="$(($(date +%s%N) - $1))" 'BEGIN { printf "%.1f", ns / 1e9 }'; }
# Whether a registry key (or one of its values) is there.
inRegistry() { "$WINE" reg query "$1" ${2:+/v "$2"} >/dev/null 2>&1; }
regValue() { "$WINE" reg query "$1" /ve 2>/dev/null | sed -n 's/^ *(Default) *REG_SZ *//p' | tr -d '\r'; }
testsPrefix=$WINEPREFIX
export WINEPREFIX="$work/setup-prefix"
setupWine() {
    mkdir -p "$WINEPREFIX"
    /usr/lib/wine/wineserver -p || true
    "$WINE" wineboot --init >"$work/setup-wineboot.log" 2>&1
}
setupWine
profile="$WINEPREFIX/drive_c/users/$(id -un)"
profileWin="C:\\users\\$(id -un)"
installed="$profile/AppData/Local/Programs/Tramsel"
installedWin="$profileWin\\AppData\\Local\\Programs\\Tramsel"
entry="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tramsel.lnk"
own="$profile/AppData/Roaming/Tramsel/api.mdb"
classes='HKCU\Software\Classes'
uninstallKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tramsel'
# Every key and value the setup writes, for the check that none is left.
registered=("$classes\\Tramsel.bas" "$classes\\Applications\\tramsel.exe" "$uninstallKey"
    'HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\tramsel.exe')
install() {
    local started
    started=$(date +%s%N)
    timeout 120 "$WINE" "$setup" /S || { fail "the setup /S ended with status $?"; return 1; }
    echo "installed in $(since "$started") s"
}
# The uninstaller runs from a copy of itself in the temporary folder and
# returns at once: it is over when the program folder is gone.
uninstall() {
    local started i
    started=$(date +%s%N)
    timeout 60 "$WINE" "$installed/uninstall.exe" /S "$@" || fail "the uninstaller ended with status $?"
    for i in $(seq 600); do
        [ -e "$installed" ] || break
        sleep 0.1
    done
    [ ! -e "$installed" ] || { fail "the uninstaller left $(find "$installed" | head -5)"; return 1; }
    echo "uninstalled in $(since "$started") s"
}
setupChecks() {
    install || return 1
    [ -f "$installed/tramsel.exe" ] || { fail "no tramsel.exe in $installed"; return 1; }
    # Read-only: the program keeps the user's own copy instead.
    [ $((0$(stat -c %a "$installed/api.mdb") & 0222)) -eq 0 ] || fail "the supplied api.mdb is writable"
    [ -f "$entry" ] || fail "no Start menu entry"
    local command="\"$installedWin\\tramsel.exe\" \"%1\""
    [ "$(regValue "$classes\\Tramsel.bas\\shell\\open\\command")" = "$command" ] ||
        fail "Open with for .bas: $(regValue "$classes\\Tramsel.bas\\shell\\open\\command")"
    inRegistry "$classes\\.bas\\OpenWithProgids" Tramsel.bas || fail "Tramsel is not in .bas's Open with"
    [ "$(regValue "$classes\\Applications\\tramsel.exe\\shell\\open\\command")" = "$command" ] ||
        fail "no Open with command for tramsel.exe"
    inRegistry "$uninstallKey" UninstallString || fail "no entry in Apps & features"
    find "$installed" | sort >"$work/installed.txt"

    # Started from the Start menu entry, as a user would.
    local started window
    started=$(date +%s%N)
    timeout 120 "$WINE" start /wait "$profileWin\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tramsel.lnk" \
        >"$work/installed-window.log" 2>&1 &
    local pid=$!
    if window=$(waitFor "Tramsel"); then
        echo "the installed program's window after $(since "$started") s"
        sleep 1
        xdotool windowactivate --sync "$window" 2>/dev/null || true
        # Windows API, Constants: the library and type a fresh database
        # starts with; Enter searches at once.
        xdotool key --clearmodifiers ctrl+f
        xdotool type --delay 20 "WM_SETTEXT"
        xdotool key Return
        sleep 1
        import -window root "$build/installed-under-wine.png"
        main=$window
        click 805 232 # Add All
        sleep 0.5
        xdotool key --clearmodifiers alt+o # Copy
        sleep 1
        xclip -o -selection clipboard >"$work/installed-clipboard.txt" 2>/dev/null || true
        grep -q 'Const WM_SETTEXT ' "$work/installed-clipboard.txt" ||
            fail "the installed program's search: the clipboard holds $(head -c 200 "$work/installed-clipboard.txt")"
        xdotool windowactivate --sync "$window" 2>/dev/null || true
        xdotool key --clearmodifiers alt+F4
    else
        fail "the installed program shows no window"
        import -window root "$build/installed-under-wine.png" || true
    fi
    wait "$pid" || fail "the installed program did not end (status $?)"
    echo "screenshot: $build/installed-under-wine.png"
    [ -f "$own" ] || fail "the installed program made no database of the user's own ($own)"
    find "$installed" | sort | diff "$work/installed.txt" - >&2 || fail "the installed program wrote its own folder"

    uninstall || return 1
    [ ! -e "$entry" ] || fail "the uninstaller left the Start menu entry"
    local key
    for key in "${registered[@]}"; do
        inRegistry "$key" && fail "the uninstaller left $key"
    done
    inRegistry "$classes\\.bas\\OpenWithProgids" Tramsel.bas && fail "the uninstaller left .bas's Open with"
    [ -f "$own" ] || fail "the uninstaller removed the user's database"
    inRegistry 'HKCU\Software\Tramsel' || fail "the uninstaller removed the user's settings"
    # Asked to, it removes them too.
    install || return 1
    uninstall /PURGE || return 1
    [ ! -e "$profile/AppData/Roaming/Tramsel" ] || fail "/PURGE left the user's database"
    inRegistry 'HKCU\Software\Tramsel' && fail "/PURGE left the user's settings"
    local left
    left=$(find "$WINEPREFIX/drive_c" -iname '*tramsel*')
    [ -z "$left" ] || fail "left after the uninstall: $left"
}
setupChecks || true
/usr/lib/wine/wineserver -k 2>/dev/null || true
export WINEPREFIX=$testsPrefix

[ "$failures" -eq 0 ] || {
    echo "$failures Windows check(s) failed"
    exit 1
}
echo "all Windows checks passed"

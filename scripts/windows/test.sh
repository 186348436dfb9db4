#!/usr/bin/env bash
# Runs the Windows build under Wine, headless (Xvfb with openbox, a Wine
# prefix of the build's own): the platform, service and command-line test
# programs through ctest; tramsel-cli of the portable folder against the
# Linux build's on one database; a smoke test of the window (start, import a
# corpus file, search, copy, quit) with a screenshot.
#   scripts/windows/test.sh [WINDOWS-BUILD] [LINUX-BUILD]
# Run package.sh first: the command line and the window run from the folder.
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

echo "== the test programs under Wine"
[ -n "${TRAMSEL_WINDOW_ONLY:-}" ] || ctest --test-dir "$build/tramsel" --output-on-failure --parallel "${TRAMSEL_JOBS:-$(nproc)}" \
    --timeout 300 || fail "the test programs under Wine"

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
    click 805 445 # Copy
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
grep -q 'Declare Function GetParent Lib "user32"' "$work/clipboard.txt" ||
    fail "the clipboard holds no GetParent declaration: $(head -c 300 "$work/clipboard.txt")"
"$linux/bin/tramsel-cli" --database "$app/api.mdb" libraries | grep -q "$(printf '\tSmoke\t')" ||
    fail "the import of the corpus file is not in the database"
echo "screenshot: $build/window-under-wine.png"

[ "$failures" -eq 0 ] || {
    echo "$failures Windows check(s) failed"
    exit 1
}
echo "all Windows checks passed"

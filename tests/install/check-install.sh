#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# the files in their places, a valid desktop file and metainfo, and a program
# that starts from there.
#   check-install.sh <cmake> <build folder> <application id>
set -euo pipefail
cmake=$1
build=$2
app_id=$3

prefix=$(mktemp -d)
started=
cleanup() {
    [ -z "$started" ] || kill "$started" 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
DESTDIR= "$cmake" --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

executables=(bin/tramsel bin/tramsel-cli)
files=(share/tramsel/api.mdb
       share/tramsel/tramsel-help.html
       "share/applications/$app_id.desktop"
       "share/metainfo/$app_id.metainfo.xml"
       "share/icons/hicolor/scalable/apps/$app_id.svg")
for size in 16 32 48 64 128 256; do
    files+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done

for f in "${executables[@]}"; do
    [ -x "$prefix/$f" ] || fail "$f is missing or not executable"
done
for f in "${files[@]}"; do
    [ -s "$prefix/$f" ] || fail "$f is missing or empty"
done

desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $app_id.desktop"
    # The launcher must name the installed icon and program.
    grep -qx "Icon=$app_id" "$desktop" || fail "the desktop file does not name the icon $app_id"
    exec_line=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$prefix/bin/$exec_line" ] || fail "the desktop file starts '$exec_line', which is not installed"
fi
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $app_id.metainfo.xml"
    grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $app_id.desktop"
fi

# The installed program starts, headless and in a home of its own: it
# answers on the terminal, names the database it cannot find, and a first
# start makes the user's copy of the supplied database.
program="$prefix/bin/tramsel"
if [ -x "$program" ]; then
    export QT_QPA_PLATFORM=offscreen HOME="$prefix/home"
    export XDG_DATA_HOME="$HOME/data" XDG_CONFIG_HOME="$HOME/config"
    export XDG_RUNTIME_DIR="$HOME/run"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"

    version=$("$program" --version 2>/dev/null) || fail "tramsel --version failed"
    case "$version" in
    "Tramsel "[0-9]*) ;;
    *) fail "tramsel --version printed '$version'" ;;
    esac

    missing="$HOME/nowhere/api.mdb"
    if said=$(timeout 30 "$program" --database "$missing" 2>&1); then
        fail "tramsel started on the missing database $missing"
    fi
    grep -qF "$missing" <<<"$said" || fail "the failed start does not name $missing: $said"

    copy="$XDG_DATA_HOME/Tramsel/api.mdb"
    "$program" >"$HOME/start.log" 2>&1 &
    started=$!
    for _ in $(seq 300); do
        [ -s "$copy" ] && break
        kill -0 "$started" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$copy" ] || fail "a first start made no copy of the supplied database: $(cat "$HOME/start.log")"
    kill "$started" 2>/dev/null || fail "tramsel did not keep running: $(cat "$HOME/start.log")"
    wait "$started" 2>/dev/null || true
    started=
fi

exit $failed

#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# the files in their places, a valid desktop file and metainfo, and a program
# that starts from there.
#   check-install.sh <cmake> <build folder> <application id>
set -euo pipefail
cmake=$1
build=$2
app_id=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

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
       "share/icons/hicolor/scalable/apps/$app_id.svg"
       "share/mime/packages/$app_id.xml"
       share/man/man1/tramsel.1
       share/man/man1/tramsel-cli.1
       share/bash-completion/completions/tramsel
       share/bash-completion/completions/tramsel-cli)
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
    # "Open with" hands over files, of the type the package installs, and the
    # window is known by its class.
    grep -qx 'Exec=tramsel %F' "$desktop" || fail "the desktop file does not pass the files (%F)"
    mime=$(sed -n 's/^MimeType=\([^;]*\);.*/\1/p' "$desktop")
    grep -q "type=\"$mime\"" "$prefix/share/mime/packages/$app_id.xml" 2>/dev/null ||
        fail "the desktop file's MimeType '$mime' is not installed"
    grep -qx 'StartupWMClass=Tramsel' "$desktop" || fail "the desktop file has no StartupWMClass=Tramsel"
fi
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $app_id.metainfo.xml"
    grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $app_id.desktop"
    for tag in '<release version=' '<url type="homepage">' '<project_license>' '<developer' \
               '<screenshot type="default">'; do
        grep -qF "$tag" "$metainfo" || fail "the metainfo has no $tag"
    done
    # The screenshot is kept in the sources, under the path its address names.
    shot=$(sed -n 's|.*<image>.*/main/\(data/[^<]*\)</image>.*|\1|p' "$metainfo")
    [ -n "$shot" ] && [ -s "$source_dir/$shot" ] || fail "the metainfo's screenshot '$shot' is not in the sources"
fi

# The man pages open, without a warning from the formatter.
for page in tramsel tramsel-cli; do
    file="$prefix/share/man/man1/$page.1"
    [ -f "$file" ] || continue
    if ! command -v man >/dev/null; then
        echo "man is not installed: the man pages are not opened" >&2
        break
    fi
    shown=$(MANWIDTH=80 man --warnings -l "$file" 2>"$prefix/man.err") || fail "man -l $page.1 failed"
    [ -s "$prefix/man.err" ] && fail "man -l $page.1 warns: $(cat "$prefix/man.err")"
    grep -q "^SYNOPSIS" <<<"$shown" || fail "the man page $page.1 has no synopsis: $shown"
    grep -q -- "--database" <<<"$shown" || fail "the man page $page.1 does not show --database"
done
grep -q -- '\\-\\-limit' "$prefix/share/man/man1/tramsel-cli.1" ||
    fail "the man page of tramsel-cli does not show the commands' options"

# The completion offers the commands and a command's options, where the
# bash-completion package is there to load it.
completion_lib=/usr/share/bash-completion/bash_completion
if [ -f "$completion_lib" ]; then
    offered=$(PATH="$prefix/bin:$PATH" bash -c '
        source "$1"; source "$2"
        complete_words() {
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            COMPREPLY=(); _tramsel_cli tramsel-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
            echo "${COMPREPLY[*]}"
        }
        complete_words tramsel-cli se
        complete_words tramsel-cli search --l
        complete_words tramsel-cli search --type C' _ "$completion_lib" \
        "$prefix/share/bash-completion/completions/tramsel-cli" 2>&1)
    [ "$offered" = $'search\n--library --limit\nconstants' ] ||
        fail "the completion of tramsel-cli offers: $offered"
else
    echo "bash-completion is not installed: the completion is not tried" >&2
fi

# libclang and LLVM are mapped only when a header is read: not by a start,
# and the installed header reader still reads one.
for f in "${executables[@]}"; do
    [ -x "$prefix/$f" ] || continue
    ldd "$prefix/$f" | grep -i -E 'libclang|libLLVM' && fail "$f links libclang or LLVM at start"
done
cli="$prefix/bin/tramsel-cli"
if [ -x "$cli" ]; then
    loaded=$(LD_DEBUG=files "$cli" --version 2>&1 >/dev/null)
    grep -q -i -E 'libclang|libLLVM' <<<"$loaded" && fail "tramsel-cli --version loads libclang or LLVM"
    mkdir -p "$prefix/header"
    printf 'int __stdcall ReadDial(int channel);\n' >"$prefix/header/dial.h"
    cp "$prefix/share/tramsel/api.mdb" "$prefix/header/api.mdb"
    "$cli" --database "$prefix/header/api.mdb" import-header "$prefix/header/dial.h" --dll dial.dll \
        >"$prefix/header/import.log" 2>&1 ||
        fail "the installed tramsel-cli does not import a header: $(cat "$prefix/header/import.log")"
    "$cli" --database "$prefix/header/api.mdb" search ReadDial --library dial | grep -q ReadDial ||
        fail "the header's function is not found after its import"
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

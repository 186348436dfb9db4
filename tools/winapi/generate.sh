#!/usr/bin/env bash
# Regenerates data/winapi/ from the MinGW-w64 headers and import libraries.
#   tools/winapi/generate.sh           writes data/winapi/
#   tools/winapi/generate.sh --check   fails when data/winapi/ differs from a fresh generation
set -euo pipefail
cd "$(dirname "$0")/../.."

check=0
case "${1:-}" in
    --check) check=1 ;;
    "") ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

packages=(cmake ninja-build g++ libclang-dev mingw-w64-x86-64-dev mingw-w64-i686-dev
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=build-winapi
cmake -S tools/winapi -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --parallel 4 > /dev/null

# clang's own headers (stddef.h, stdarg.h, the intrinsics) of the newest libclang.
clang_include=$(ls -d /usr/lib/llvm-*/lib/clang/*/include | sort -V | tail -n 1)
version() { dpkg-query -W -f='${Version}' "$1"; }
source_line="Debian packages mingw-w64-x86-64-dev $(version mingw-w64-x86-64-dev), mingw-w64-i686-dev $(version mingw-w64-i686-dev) (headers and import libraries)"

out=data/winapi
if [ $check -eq 1 ]; then
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
"$build/tramsel-winapi" \
    --headers /usr/share/mingw-w64/include \
    --clang-include "$clang_include" \
    --lib64 /usr/x86_64-w64-mingw32/lib \
    --lib32 /usr/i686-w64-mingw32/lib \
    --copyright /usr/share/doc/mingw-w64-common/copyright \
    --prelude tools/winapi/prelude.h \
    --source "$source_line" \
    --out "$out"

if [ $check -eq 1 ]; then
    status=0
    for f in windows-api.txt reference.tsv report.txt; do
        if ! cmp -s "$out/$f" "data/winapi/$f"; then
            echo "data/winapi/$f differs from a fresh generation (run tools/winapi/generate.sh):" >&2
            diff -u "data/winapi/$f" "$out/$f" | head -n 30 >&2 || true
            status=1
        fi
    done
    exit $status
fi

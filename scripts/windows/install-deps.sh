#!/usr/bin/env bash
# Installs the Debian packages the Windows build and its tests under Wine
# need, when missing, and a deb-src entry for SQLite's source package.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
          qt6-base-dev-tools cmake ninja-build googletest wine64 xvfb openbox xdotool
          x11-utils imagemagick dpkg-dev tcl zip xz-utils python3 xclip
          nsis icoutils)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
need_update=""
[ ${#missing[@]} -gt 0 ] && need_update=1

# apt-get source needs deb-src entries: the machine's own Debian entries,
# those signed with Debian's archive key, as source entries.
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk 'BEGIN { RS = ""; ORS = "\n\n" } /debian-archive-keyring/ { sub(/Types: deb/, "Types: deb-src"); print }' |
        $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    [ -s /etc/apt/sources.list.d/debian-src.sources ] || $sudo rm -f /etc/apt/sources.list.d/debian-src.sources
    need_update=1
fi
[ -z "$need_update" ] && exit 0
$sudo apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

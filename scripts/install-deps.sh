#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# The MinGW-w64 cross compilers check the Windows API library's layouts
# (WinApiLayout, skipped without them).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsqlite3-dev
          libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core clang-format clang-tidy
          desktop-file-utils appstream man-db bash-completion
          libclang-dev mingw-w64-x86-64-dev mingw-w64-i686-dev
          gcc-mingw-w64-x86-64 gcc-mingw-w64-i686)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

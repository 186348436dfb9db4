#!/usr/bin/env bash
# The Windows part of CI, after the Linux tests: cross-build, package, and
# test under Wine. Without a sound Qt SDK (and without TRAMSEL_BUILD_QT_SDK=1,
# which .ci/run sets), or when Qt cannot be built here, it says in one line
# why it was skipped and succeeds.
#   scripts/windows/ci.sh [LINUX-BUILD]   (default build-test/, made by test.sh)
set -euo pipefail
source "$(dirname "$0")/common.sh"
linux=$(realpath -m "${1:-$root/build-test}")
build="$root/build-win"
started=$(date +%s)
status=0
bash "$root/scripts/windows/build.sh" "$build" || status=$?
[ "$status" -eq 3 ] && exit 0
[ "$status" -eq 0 ] || exit "$status"
bash "$root/scripts/windows/package.sh" "$build" "$linux"
bash "$root/scripts/windows/test.sh" "$build" "$linux"
echo "Windows part: $(($(date +%s) - started)) s"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests.
#   ./test.sh             plain build in build-test/
#   ./test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
if [ "${1:-}" = "--sanitize" ]; then
    build="$root/build-asan"
    "$root/scripts/build.sh" "$build" -DTRAMSEL_SANITIZE=ON -DTRAMSEL_BENCH=OFF
else
    build="$root/build-test"
    "$root/scripts/build.sh" "$build"
fi
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600

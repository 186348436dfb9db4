#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tramsel.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DTRAMSEL_TESTS=OFF -DTRAMSEL_BENCH=OFF
exec "$root/build/bin/tramsel"

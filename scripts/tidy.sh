#!/usr/bin/env bash
# The checks of .clang-tidy over the tree's own sources (their headers come
# along through HeaderFilterRegex); fails on any finding.
# Usage: scripts/tidy.sh [build folder]   (TIDY_JOBS, default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tidy}
jobs=${TIDY_JOBS:-2}

# clang cannot read GCC's precompiled headers: a build folder of its own,
# configured only, for its compile_commands.json.
cmake -S . -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DTRAMSEL_TESTS=ON -DTRAMSEL_BENCH=ON >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'tools/*.cpp' ':!tools/winapi/*' |
    xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet >"$out" 2>/dev/null || true

findings=$(grep -E '(warning|error): ' "$out" | sort -u || true)
if [ -n "$findings" ]; then
    echo "$findings"
    echo "tidy: $(echo "$findings" | wc -l) finding(s)" >&2
    exit 1
fi
echo "tidy: no findings"

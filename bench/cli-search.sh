#!/usr/bin/env bash
# The command line's searches of many hits on a million items, in each output
# format, beside LC_ALL=C grep -i over the same declarations as lines of name
# and statement (what the search reads).
#   taskset -c 0,1 bench/cli-search.sh DATABASE [PROGRAM-FOLDER] [RUNS]
# DATABASE: a file of bench_search --million --keep FOLDER (api1000000-1.mdb
# holds the corpus-style names in no order).
set -euo pipefail
db=$1
bin=${2:-build-bench/bin}
runs=${3:-7}
for tool in sqlite3 /usr/bin/time; do
    command -v $tool >/dev/null || { echo "needs $tool (apt-get install sqlite3 time)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sqlite3 "$db" "SELECT DisplayName || char(9) || Statement FROM APIStatements WHERE APITypeID = 1" \
    >"$work/declarations.txt"
python3 - "$runs" "$bin/tramsel-cli" "$db" "$work" <<'PY'
import statistics, subprocess, sys, time
runs, cli, db, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
peak_file = work + "/peak"

def measure(cmd, env=None):
    times, peaks = [], []
    for _ in range(runs):
        t = time.perf_counter()
        with open(work + "/out", "wb") as out:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file] + cmd, stdout=out,
                           stderr=subprocess.DEVNULL, check=False, env=env)
        times.append((time.perf_counter() - t) * 1000)
        peaks.append(int(open(peak_file).read().split()[-1]) / 1024)
    lines = sum(1 for _ in open(work + "/out", "rb"))
    return min(times), statistics.median(times), max(peaks), lines

def show(what, figures):
    low, median, peak, lines = figures
    print(f"{what:44} {lines:8} lines  min {low:7.1f} ms  median {median:7.1f} ms  peak {peak:6.1f} MB")

grep_env = {"LC_ALL": "C", "PATH": "/usr/bin:/bin"}
for text, fixed in (("w", "w"), ("so", "so"), ("*str*", "str")):
    show(f"search {text}", measure([cli, "--database", db, "search", text]))
    show(f"  anchor: grep -i {fixed}", measure(["grep", "-i", "-F", fixed, work + "/declarations.txt"], grep_env))
for fmt in ("tsv", "json"):
    show(f"search w --format {fmt}", measure([cli, "--database", db, "search", "w", "--format", fmt]))
show("search --start Query", measure([cli, "--database", db, "search", "--start", "Query"]))
show("  anchor: grep -i ^Query", measure(["grep", "-i", "^Query", work + "/declarations.txt"], grep_env))
PY

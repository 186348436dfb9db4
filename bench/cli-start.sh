#!/usr/bin/env bash
# The command line's start and a search on the shipped database, beside the
# sqlite3 shell opening the same file and scanning the same table (each
# command under /usr/bin/time, for its peak memory).
#   taskset -c 0,1 bench/cli-start.sh [PROGRAM-FOLDER] [RUNS]
set -euo pipefail
bin=${1:-build-bench/bin}
runs=${2:-40}
for tool in sqlite3 /usr/bin/time; do
    command -v $tool >/dev/null || { echo "needs $tool (apt-get install sqlite3 time)" >&2; exit 1; }
done
db=$(mktemp -d)/api.mdb
cp "$bin/api.mdb" "$db"
python3 - "$runs" "$bin/tramsel-cli" "$db" <<'PY'
import statistics, subprocess, sys, time
runs, cli, db = int(sys.argv[1]), sys.argv[2], sys.argv[3]

peak_file = db + ".peak"


def measure(what, cmd):
    times, peaks = [], []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - t) * 1000)
        peaks.append(int(open(peak_file).read().split()[-1]) / 1024)
    print(f"{what:58} min {min(times):5.1f} ms  median {statistics.median(times):5.1f} ms  "
          f"peak {max(peaks):4.1f} MB")

measure("tramsel-cli --version", [cli, "--version"])
measure("sqlite3: open the file, count the tables (anchor)",
        ["sqlite3", db, "select count(*) from sqlite_master"])
measure("tramsel-cli search GetWindowText --type declares",
        [cli, "--database", db, "search", "GetWindowText", "--type", "declares"])
measure("sqlite3: the same names by a scan of the table (anchor)",
        ["sqlite3", db, "select Statement from APIStatements where DisplayName like '%GetWindowText%'"])
PY

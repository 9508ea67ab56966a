#!/usr/bin/env bash
# A commit by a second thread while a cursor still has most of its rows left
# (PLENTH_BENCH_END_ROWS, default 1,000,000: an int, its md5 and 100 bytes of
# text), in the default fetch mode, single-row mode and declare/fetch, on this
# driver behind one start-up gateway in front of one throwaway PostgreSQL 15.
# Each case runs in a process of its own (the peak resident size is the
# process's), PLENTH_BENCH_PASSES times (default 3), interleaved; the table
# gives each mode's best pass: its peak resident size, the commit's time and
# the query's execution (in the default mode the whole result's transfer),
# the time to read the rows on, and each mode's peak against the default
# mode's, which holds the whole result.
#
#   bench/odbc/end_beside_cursor.sh [BUILD_DIR]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                                  default build/bench, configured and built when missing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" endbeside end_beside_cursor_bench
bench_start_gateway
bench_odbc_setup "$build"

program=$build/bench/odbc/end_beside_cursor_bench
"$program" --benchmark_list_tests >"$work/cases"
passes=${PLENTH_BENCH_PASSES:-3}
n=0
for pass in $(seq 1 "$passes"); do
  while read -r name; do
    n=$((n + 1))
    "$program" --benchmark_filter="^${name}\$" --benchmark_format=json >"$work/case$n.json" ||
      echo "$name: the program failed (pass $pass)" >&2
  done <"$work/cases"
done

python3 - "$work" "$n" <<'PY'
import json, sys
work, n = sys.argv[1], int(sys.argv[2])
modes = {0: "default", 1: "SingleRowMode", 2: "UseDeclareFetch"}
runs = {}
for i in range(1, n + 1):
    try:
        cases = json.load(open(f"{work}/case{i}.json"))["benchmarks"]
    except (OSError, ValueError, KeyError):
        continue
    for b in cases:
        if b.get("error_occurred"):
            print(f"{b['name']}: {b.get('error_message')}")
            continue
        runs.setdefault(b["name"], []).append(b)
best = {}
for name, bs in runs.items():
    mode = int(name.split("mode:")[1].split("/")[0])
    best[mode] = {"peak_MiB": min(b["peak_MiB"] for b in bs), "before_MiB": min(b["before_MiB"] for b in bs),
                  "commit_ms": [b["commit_ms"] for b in bs], "fetch_ms": min(b["fetch_ms"] for b in bs),
                  "execute_ms": min(b["execute_ms"] for b in bs),
                  "rows": bs[0]["rows"]}
if not best:
    sys.exit("no case ran")
rows = int(next(iter(best.values()))["rows"])
print(f"commit beside a cursor with {rows:,} rows left")
print(f"{'mode':<18}{'before MiB':>12}{'peak MiB':>10}{'execute ms':>12}{'commit ms (each pass)':>26}"
      f"{'fetch ms':>10}{'peak / default':>16}")
for mode, b in sorted(best.items()):
    commits = ", ".join(f"{c:.0f}" for c in b["commit_ms"])
    ratio = f"{b['peak_MiB'] / best[0]['peak_MiB']:.2f}" if 0 in best else "-"
    print(f"{modes[mode]:<18}{b['before_MiB']:>12.1f}{b['peak_MiB']:>10.1f}{b['execute_ms']:>12.0f}{commits:>26}"
          f"{b['fetch_ms']:>10.0f}{ratio:>16}")
PY

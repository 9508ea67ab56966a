#!/usr/bin/env bash
# The memory a 64 MiB bytea and a 64 MiB text parameter cost while they are
# sent (directly, to a prepared INSERT, written into a declare/fetch cursor's
# text), on this driver and on Debian's psqlODBC (psqlodbca), both behind one
# start-up gateway in front of one throwaway PostgreSQL 15. Each case runs in
# a process of its own (the peak resident size is the process's); the table
# gives each driver's cost (peak less the resident size just before
# SQLExecute), the cost per byte of the value, and this driver's cost against
# psqlODBC's.
#
#   bench/odbc/param_memory.sh [BUILD_DIR]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                             default build/bench, configured and built when missing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" parammemory param_memory_bench
bench_start_gateway
bench_odbc_setup "$build"

program=$build/bench/odbc/param_memory_bench
"$program" --benchmark_list_tests >"$work/cases"
n=0
while read -r name; do
  n=$((n + 1))
  "$program" --benchmark_filter="^${name}\$" --benchmark_format=json >"$work/case$n.json" ||
    echo "$name: the program failed" >&2
done <"$work/cases"

python3 - "$work" "$n" <<'PY'
import json, sys
work, n = sys.argv[1], int(sys.argv[2])
runs = {}
for i in range(1, n + 1):
    try:
        for b in json.load(open(f"{work}/case{i}.json"))["benchmarks"]:
            runs[b["name"]] = b
    except (OSError, ValueError, KeyError):
        pass
def case(theirs, text, road):
    return runs.get(f"LargeParameter/psqlodbc:{theirs}/text:{text}/road:{road}/"
                    "iterations:1/real_time")
roads = {0: "select length(?)", 1: "prepared INSERT", 2: "declare/fetch select"}
print(f"{'value (64 MiB)':<34}{'this driver MiB':>16}{'per byte':>10}{'psqlODBC MiB':>14}{'per byte':>10}{'ratio':>8}")
for text in (0, 1):
    for road in (0, 1, 2):
        label = ("text, " if text else "bytea, ") + roads[road]
        cells = [case(0, text, road), case(1, text, road)]
        cells = [None if not b or b.get("error_occurred") else b for b in cells]
        line = f"{label:<34}"
        line += (f"{cells[0]['cost_MiB']:>16.1f}{cells[0]['cost_per_value']:>10.2f}" if cells[0]
                 else f"{'error':>16}{'':>10}")
        line += (f"{cells[1]['cost_MiB']:>14.1f}{cells[1]['cost_per_value']:>10.2f}" if cells[1]
                 else f"{'error':>14}{'':>10}")
        if cells[0] and cells[1] and cells[1]["cost_MiB"] > 0:
            line += f"{cells[0]['cost_MiB'] / cells[1]['cost_MiB']:>8.2f}"
        print(line)
for b in runs.values():
    if b.get("error_occurred"):
        print(f"{b['name']}: {b.get('error_message')}")
PY

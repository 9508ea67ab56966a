#!/usr/bin/env bash
# Statements through unixODBC on this driver and on Debian's psqlODBC (psqlodbca
# for the plain exports, psqlodbcw for the wide ones), both behind one start-up
# gateway in front of one throwaway PostgreSQL 15. First libpq measures the
# gateway itself (the same fetch straight to the server and through it). Each
# case runs in a process of its own, so that its peak memory is its own; the
# cases run PLENTH_BENCH_PASSES times (default 3), interleaved (every case
# once, then every case again), and the best pass of each counts. The table
# ends with psqlODBC's time divided by this driver's for each case (above 1:
# this driver is faster), and the bound fetches' rate against libpq's
# single-row receive through the same gateway.
#
#   bench/odbc/run.sh [BUILD_DIR] [FILTER]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                             default build/bench, configured and built when
#                                             missing; FILTER a regular expression of cases)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
filter=${2:-.}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" odbcbench odbc_bench wire_fetch_libpq_bench
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
as_pg psql -X -q -h "$PGPEER_SOCKDIR" -p "$PGPEER_PORT" -U postgres -d postgres -v ON_ERROR_STOP=1 \
  <"$root/bench/bench_rows.sql"
bench_start_gateway
bench_odbc_setup "$build"

libpq=$build/bench/wire/wire_fetch_libpq_bench
for via in direct gateway; do
  port=$PGPEER_PORT
  [ "$via" = gateway ] && port=$gw_port
  PLENTH_BENCH_CONNINFO="host=127.0.0.1 port=$port dbname=postgres user=trust_user sslmode=disable" \
    "$libpq" --benchmark_filter=BM_LibpqWholeResult --benchmark_format=json >"$work/libpq_$via.json"
done

program=$build/bench/odbc/odbc_bench
"$program" --benchmark_list_tests | grep -E -- "$filter" >"$work/cases" || true
passes=${PLENTH_BENCH_PASSES:-3}
n=0
for pass in $(seq 1 "$passes"); do
  PLENTH_BENCH_CONNINFO="host=127.0.0.1 port=$gw_port dbname=postgres user=trust_user sslmode=disable" \
    "$libpq" --benchmark_filter=BM_LibpqSingleRow --benchmark_format=json >"$work/libpq_single$pass.json"
  while read -r name; do
    n=$((n + 1))
    "$program" --benchmark_filter="^${name}\$" --benchmark_format=json >"$work/case$n.json" ||
      echo "$name: the program failed (pass $pass)" >&2
  done <"$work/cases"
done

python3 - "$work" "$n" "$passes" <<'PY'
import json, sys
work, n, passes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def load(path):
    try:
        return json.load(open(path))["benchmarks"]
    except (OSError, ValueError, KeyError):
        return []
def rate(b):
    return b.get("rows_per_s", 0)
libpq = {v: load(f"{work}/libpq_{v}.json") for v in ("direct", "gateway")}
if libpq["direct"] and libpq["gateway"]:
    d, g = rate(libpq["direct"][0]), rate(libpq["gateway"][0])
    print(f"gateway check, libpq whole result: direct {d:,.0f} rows/s, through the gateway {g:,.0f} rows/s"
          f" (gateway / direct {g / d:.2f})\n")
# The best pass of each case; a pass in error counts only when all are.
runs = {}
for i in range(1, n + 1):
    for b in load(f"{work}/case{i}.json"):
        old = runs.get(b["name"])
        if (old is None or (old.get("error_occurred") and not b.get("error_occurred")) or
                (not b.get("error_occurred") and b["real_time"] < old["real_time"])):
            runs[b["name"]] = b
single = [b for p in range(1, passes + 1) for b in load(f"{work}/libpq_single{p}.json")
          if not b.get("error_occurred")]
libpq_single = max((rate(b) for b in single), default=0)
print(f"{'case':<44}{'time':>12}{'rows/s':>14}{'peak MiB':>10}")
for name, b in runs.items():
    if b.get("error_occurred"):
        print(f"{name:<44}  error: {b.get('error_message')}")
        continue
    print(f"{name:<44}{b['real_time']:>10.2f}{b['time_unit']:>2}{rate(b):>14,.0f}{b['peak_MiB']:>10.1f}")
print()
for name, b in runs.items():
    if "psqlodbc:0" not in name or b.get("error_occurred"):
        continue
    theirs = name.replace("psqlodbc:0", "psqlodbc:1")
    if "FetchModes" in name:
        # Single-row mode against declare/fetch; copied rows against the default.
        theirs = (theirs.replace("declare:0", "declare:1") if "declare:0" in theirs
                  else theirs.replace("declare:2", "declare:0"))
    t = runs.get(theirs)
    if not t or t.get("error_occurred") or t["time_unit"] != b["time_unit"]:
        continue
    print(f"{name:<44} speed x psqlODBC: {t['real_time'] / b['real_time']:6.2f}"
          f"   peak memory / psqlODBC: {b['peak_MiB'] / t['peak_MiB']:.2f}")
split = [(n, b) for n, b in runs.items() if "execute_ms" in b and not b.get("error_occurred")]
if split:
    # SQLExecDirect returns once the whole result is in: the rest is fetching and cells.
    print()
    for name, b in split:
        total = b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1000
        print(f"{name:<44} execute {b['execute_ms']:8.1f} ms, fetch and cells {total - b['execute_ms']:8.1f} ms")
if libpq_single:
    print(f"\nlibpq single-row receive through the gateway: {libpq_single:,.0f} rows/s")
    for name, b in runs.items():
        if name.startswith("FetchBound/psqlodbc:0") and not b.get("error_occurred"):
            print(f"{name:<44} speed x libpq single-row: {rate(b) / libpq_single:6.2f}")
PY

#!/usr/bin/env bash
# A statement's allocation and free on one connection, alone and beside 8
# threads fetching (SQLFetch + SQLGetData) on 8 connections of their own,
# through each driver's own entries and through unixODBC (Threading 1), on
# this driver and on Debian's psqlODBC (psqlodbcw) in the same run, both
# behind one start-up gateway in front of one throwaway PostgreSQL 15; then
# SQLDisconnect beside a thread calling SQLNumResultCols on one of its
# statements back to back, round after round, on this driver's own entries
# (psqlODBC's statement would be freed under the calling thread, and unixODBC
# unloads the driver as the disconnect returns, under a caller that goes on). The table gives frees
# a second alone and beside, their ratio, the frees' p99.9 and longest time,
# the fetching threads' calls a second and this driver's against psqlODBC's,
# this driver's frees beside as many threads that only compute (what the
# machine alone takes), the ratio of frees per second of the freeing thread's
# own processor time (what waiting for a core on a busy machine leaves out),
# and the disconnect's median and longest time.
#
#   bench/odbc/free_beside.sh [BUILD_DIR]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                            default build/bench, configured and built when
#                                            missing)
# PLENTH_BENCH_FREE_SECONDS (default 3) per phase, PLENTH_BENCH_FETCHERS (default 8),
# PLENTH_BENCH_DISCONNECT_ROUNDS (default 30).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
seconds=${PLENTH_BENCH_FREE_SECONDS:-3}
fetchers=${PLENTH_BENCH_FETCHERS:-8}
rounds=${PLENTH_BENCH_DISCONNECT_ROUNDS:-30}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" freebeside free_beside orvaneplenthodbc
bench_start_gateway
bench_odbc_setup "$build"
# unixODBC's default serialises every call of the environment: Threading 1
# locks per statement, as a threaded application runs.
sed -i '/^Driver=/a Threading=1' "$work/odbcinst.ini"

program=$(find "$build/bench" -name free_beside -type f -perm -u+x | head -n 1)
ours=$(find "$build/Drivers" -name 'liborvaneplenthodbc.so' | head -n 1)
theirs=/usr/lib/$(gcc -print-multiarch)/odbc/psqlodbcw.so
for road in direct dm; do
  for driver in ours theirs; do
    lib=dm
    connection=$PLENTH_BENCH_OURS
    [ "$driver" = theirs ] && connection=$PLENTH_BENCH_THEIRS_WIDE
    if [ "$road" = direct ]; then
      lib=$ours
      [ "$driver" = theirs ] && lib=$theirs
    fi
    "$program" "$lib" "$connection" free "$seconds" "$fetchers" >"$work/free.$road.$driver" ||
      { echo "free on $driver ($road) failed" >&2; exit 1; }
  done
  # The machine's own share: this driver's frees beside as many threads
  # that make no call.
  lib=dm
  [ "$road" = direct ] && lib=$ours
  "$program" "$lib" "$PLENTH_BENCH_OURS" compute "$seconds" "$fetchers" >"$work/compute.$road" ||
    { echo "frees beside computing threads ($road) failed" >&2; exit 1; }
done
"$program" "$ours" "$PLENTH_BENCH_OURS" disconnect "$rounds" >"$work/disconnect.direct" ||
  { echo "disconnect failed" >&2; exit 1; }

python3 - "$work" "$fetchers" <<'PY'
import sys
work, fetchers = sys.argv[1], sys.argv[2]
def read(path):
    return {k: float(v) for k, v in (p.split("=") for p in open(path).read().split())}
roads = {"direct": "driver's own entries", "dm": "unixODBC (Threading 1)"}
print(f"One thread's SQLAllocHandle + SQLFreeHandle, alone and beside {fetchers} fetching connections")
print(f"{'road':24} {'driver':9} {'frees/s alone':>14} {'beside':>10} {'ratio':>6} {'p99.9 us':>9} "
      f"{'max us':>9} {'fetch calls/s':>14} {'cpu ratio':>9}")
def cpu(v):
    return f"{v['cpu_frees_beside'] / v['cpu_frees_alone']:9.2f}"

for road, name in roads.items():
    r = {d: read(f"{work}/free.{road}.{d}") for d in ("ours", "theirs")}
    for d, label in (("ours", "this"), ("theirs", "psqlODBC")):
        v = r[d]
        print(f"{name:24} {label:9} {v['frees_alone']:14,.0f} {v['frees_beside']:10,.0f} "
              f"{v['frees_beside'] / v['frees_alone']:6.2f} {v['p999_beside_us']:9.1f} {v['max_beside_us']:9.1f} "
              f"{v['fetch_calls_per_s']:14,.0f} {cpu(v)}")
    c = read(f"{work}/compute.{road}")
    print(f"{'':24} {'no calls':9} {c['frees_alone']:14,.0f} {c['frees_beside']:10,.0f} "
          f"{c['frees_beside'] / c['frees_alone']:6.2f} {c['p999_beside_us']:9.1f} {c['max_beside_us']:9.1f} "
          f"{'-':>14} {cpu(c)}  (this driver beside {fetchers} computing threads: the machine's own share)")
    print(f"{'':24} this driver's fetching calls/s / psqlODBC's: "
          f"{r['ours']['fetch_calls_per_s'] / r['theirs']['fetch_calls_per_s']:.2f}; "
          f"frees/s beside / psqlODBC's: {r['ours']['frees_beside'] / r['theirs']['frees_beside']:.2f}")
print()
print("SQLDisconnect beside a thread calling SQLNumResultCols back to back (this driver)")
for road, name in (("direct", roads["direct"]),):
    v = read(f"{work}/disconnect.{road}")
    print(f"{name:24} {int(v['rounds'])} rounds: median {v['disconnect_median_ms']:.2f} ms, "
          f"longest {v['disconnect_max_ms']:.2f} ms")
PY

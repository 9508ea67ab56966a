#!/usr/bin/env bash
# Fetch benchmark: one million rows of eight mixed columns from a throwaway PostgreSQL 15,
# through this client and, in the same run, through the system's PostgreSQL client library.
#
#   bench/wire/run.sh [BUILD_DIR]     (BUILD_DIR: a release build with -DPLENTH_BUILD_BENCH=ON;
#                                      default build/bench, configured and built when missing)
# Prints rows per second and peak memory of both programs for each mode and their ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" wirebench wire_fetch_bench wire_fetch_libpq_bench
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
as_pg psql -X -q -h "$PGPEER_SOCKDIR" -p "$PGPEER_PORT" -U postgres -d postgres -v ON_ERROR_STOP=1 \
  <"$root/bench/bench_rows.sql"
export PLENTH_BENCH_CONNINFO="host=$PGPEER_HOST port=$PGPEER_PORT dbname=postgres user=trust_user sslmode=disable"

run() {  # program filter -> json file
  "$build/bench/wire/$1" --benchmark_filter="$2" --benchmark_format=json >"$work/$3.json"
}
run wire_fetch_bench BM_WireWholeResult wire_whole
run wire_fetch_libpq_bench BM_LibpqWholeResult libpq_whole
run wire_fetch_bench BM_WireSingleRow wire_single
run wire_fetch_libpq_bench BM_LibpqSingleRow libpq_single

python3 - "$work" <<'PY'
import json, sys
d = sys.argv[1]
def get(name):
    b = json.load(open(f"{d}/{name}.json"))["benchmarks"][0]
    if b.get("error_occurred"):
        sys.exit(f"{name}: {b.get('error_message')}")
    return b["rows_per_s"], b["peak_MiB"]
print(f"{'mode':<14}{'client':<8}{'rows/s':>14}{'peak MiB':>11}")
for mode in ("whole", "single"):
    w, l = get(f"wire_{mode}"), get(f"libpq_{mode}")
    print(f"{mode:<14}{'wire':<8}{w[0]:>14,.0f}{w[1]:>11.1f}")
    print(f"{'':<14}{'libpq':<8}{l[0]:>14,.0f}{l[1]:>11.1f}")
    print(f"{'':<14}{'ratio':<8}{w[0] / l[0]:>14.2f}{w[1] / l[1]:>11.2f}   (wire / libpq)")
PY

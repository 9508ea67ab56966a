#!/usr/bin/env bash
# Insert benchmark: 100,000 prepared INSERTs of eight text parameters into a
# throwaway PostgreSQL 15 behind the start-up gateway, through the driver's
# server session and, in the same run, through the system's PostgreSQL client
# library (both through the same gateway).
#
#   bench/client/run.sh [BUILD_DIR]   (BUILD_DIR: a release build with -DPLENTH_BUILD_BENCH=ON;
#                                      default build/bench, configured and built when missing)
# Prints rows per second of both programs and their ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" clientbench client_insert_bench client_insert_libpq_bench
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
as_pg psql -X -q -h "$PGPEER_SOCKDIR" -p "$PGPEER_PORT" -U postgres -d postgres -v ON_ERROR_STOP=1 <<'SQL'
create unlogged table bench_insert (id int4, big int8, amount numeric(12,4), label text,
                                    ts timestamp, flag bool, ratio float8, day date);
grant insert on bench_insert to scram_user;
SQL

gw_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$root/tests/peers/startup_gateway.py" --port "$gw_port" --upstream-port "$PGPEER_PORT" &
gw_pid=$!
trap 'kill "$gw_pid" 2>/dev/null || true; "$root/tests/peers/pgserver.sh" stop "$work/srv" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $gw_port)).close()" 2>/dev/null && break
  sleep 0.1
done
export PLENTH_BENCH_HOST=127.0.0.1 PLENTH_BENCH_PORT=$gw_port

"$build/bench/client/client_insert_bench" --benchmark_format=json >"$work/client.json"
"$build/bench/client/client_insert_libpq_bench" --benchmark_format=json >"$work/libpq.json"

python3 - "$work" <<'PY'
import json, sys
d = sys.argv[1]
def get(name):
    b = json.load(open(f"{d}/{name}.json"))["benchmarks"][0]
    if b.get("error_occurred"):
        sys.exit(f"{name}: {b.get('error_message')}")
    return b["rows_per_s"]
c, l = get("client"), get("libpq")
print(f"{'client':<8}{'rows/s':>14}")
print(f"{'PGOClient':<10}{c:>12,.0f}")
print(f"{'libpq':<10}{l:>12,.0f}")
print(f"{'ratio':<10}{c / l:>12.2f}   (PGOClient / libpq)")
PY

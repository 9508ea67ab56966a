#!/usr/bin/env bash
# Connect latency (SCRAM in the clear, SCRAM over TLS, trust) against a throwaway
# PostgreSQL 15, through this client and, in the same run, the system's client library.
#
#   bench/wireconnect/run.sh [BUILD_DIR]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                           default build/bench, configured and built when missing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" wireconnbench wire_connect_bench wire_connect_libpq_bench
export PLENTH_BENCH_CONNINFO="host=$PGPEER_HOST port=$PGPEER_PORT dbname=postgres"

"$build/bench/wireconnect/wire_connect_bench" --benchmark_format=json >"$work/wire.json"
"$build/bench/wireconnect/wire_connect_libpq_bench" --benchmark_format=json >"$work/libpq.json"

python3 - "$work" <<'PY'
import json, sys
d = sys.argv[1]
def load(name):
    out = {}
    for b in json.load(open(f"{d}/{name}.json"))["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        out[b["name"].split("/")[1]] = b["real_time"]
    return out
w, l = load("wire"), load("libpq")
print(f"{'case':<14}{'wire ms':>10}{'libpq ms':>10}{'ratio':>8}")
for case in ("scram_plain", "scram_tls", "trust_plain"):
    print(f"{case:<14}{w[case]:>10.2f}{l[case]:>10.2f}{w[case] / l[case]:>8.2f}")
PY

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

need_pkg() { dpkg -s "$1" >/dev/null 2>&1 || apt-get install -y "$1" >/dev/null; }
need_pkg libpq-dev
need_pkg libbenchmark-dev
need_pkg postgresql

if [ ! -x "$build/bench/wireconnect/wire_connect_bench" ] || [ ! -x "$build/bench/wireconnect/wire_connect_libpq_bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLENTH_BUILD_BENCH=ON \
        -DPLENTH_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j4 --target wire_connect_bench wire_connect_libpq_bench >/dev/null
fi

work=$(mktemp -d /tmp/wireconnbench.XXXXXX)
chmod 755 "$work"
cleanup() { "$root/tests/peers/pgserver.sh" stop "$work/srv" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
"$root/tests/peers/pgserver.sh" start "$work/srv" >/dev/null
# shellcheck disable=SC1091
. "$work/srv/env"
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

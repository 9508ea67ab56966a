#!/usr/bin/env bash
# Doubles through unixODBC, this driver against Debian's psqlODBC, both behind
# one start-up gateway in front of one throwaway PostgreSQL 15: 200,000
# float8 values of 17 significant digits, and 200,000 random values below
# 10^6, each read by SQLGetData as SQL_C_DOUBLE and as SQL_C_CHAR; then eight
# threads, each on its own connection, against one (the 17-digit table).
# The ratios are printed by the same run.
#
#   bench/numbervalues/run.sh [BUILD_DIR] [DRIVER.so]
#     BUILD_DIR: a release build with -DPLENTH_BUILD_BENCH=ON (default
#     build/bench, configured and built when missing); DRIVER.so: another
#     build of this driver to measure in its place (an older one, say).
#     PLENTH_BENCH_PASSES: passes per case (default 5; the best counts).
#     PLENTH_BENCH_RUNS: interleaved runs of the two drivers' SQL_C_DOUBLE
#     passes per table (default 7), each run's ratio printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
other=${2:-}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" numbervalues numbervalues_bench
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
python3 - >"$work/values.sql" <<'PY'
import random, struct
rng = random.Random(20270102)
def digits(x):
    return len(repr(x).split('e')[0].replace('-', '').replace('.', '').lstrip('0').rstrip('0'))
def rows(name, make):
    print(f"create table {name} (i int primary key, v float8);")
    print(f"copy {name} from stdin;")
    i = 0
    while i < 200000:
        x = make()
        if x is None:
            continue
        i += 1
        print(f"{i}\t{x!r}")
    print("\\.")
    print(f"analyze {name};")
def seventeen():
    b = rng.getrandbits(63)
    if (b >> 52) in (0, 0x7FF):
        return None
    x = struct.unpack('<d', struct.pack('<Q', b))[0]
    return x if digits(x) == 17 else None
rows("d17", seventeen)
rows("below_million", lambda: rng.uniform(0, 1e6))
PY
as_pg psql -X -q -h "$PGPEER_SOCKDIR" -p "$PGPEER_PORT" -U postgres -d postgres -v ON_ERROR_STOP=1 \
  -f "$work/values.sql" >/dev/null
as_pg psql -X -q -h "$PGPEER_SOCKDIR" -p "$PGPEER_PORT" -U postgres -d postgres -v ON_ERROR_STOP=1 \
  -c "grant select on all tables in schema public to public" >/dev/null
bench_start_gateway
bench_odbc_setup "$build"
if [ -n "$other" ]; then
  sed -i "0,/^Driver=.*/s||Driver=$other|" "$work/odbcinst.ini"
  echo "this driver: $other"
fi
"$build/bench/numbervalues/numbervalues_bench" "d17:17-digit float8" "below_million:below 1e6"

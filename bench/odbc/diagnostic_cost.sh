#!/usr/bin/env bash
# What a value's diagnostic costs, through unixODBC, on this driver and on
# Debian's psqlODBC (psqlodbcw), both behind one start-up gateway in front of
# one throwaway PostgreSQL 15: "select 1e300::float8 from
# generate_series(1, 200000)" read row by row as SQL_C_DOUBLE (every value
# converted), as SQL_C_CHAR into 4 bytes (every value 01004, the record read)
# and as SQL_C_FLOAT (every value 22003, the record read), on one thread and
# on eight at once, each thread on its own connection; psqlODBC's 01004 road
# beside them. It prints each road's times and 8 / 1 ratio, the one-thread
# 01004 time against psqlODBC's, the 22003 time against the converted road's,
# and each diagnostic road's 8 / 1 over the converted road's.
#
#   bench/odbc/diagnostic_cost.sh [BUILD_DIR]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                                default build/bench, configured and built
#                                                when missing)
# PLENTH_BENCH_PASSES (default 3; the best counts), PLENTH_BENCH_THREADS (default 8).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" diagnosticcost diagnostic_cost_bench orvaneplenthodbc
bench_start_gateway
bench_odbc_setup "$build"

program=$(find "$build/bench" -name diagnostic_cost_bench -type f -perm -u+x | head -n 1)
"$program"

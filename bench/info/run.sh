#!/usr/bin/env bash
# SQLGetInfo and SQLGetConnectAttr (plain and wide) through unixODBC on this
# driver and on Debian's psqlODBC, both behind the start-up gateway, against
# one throwaway PostgreSQL 15, in one run: calls per second and the time ratio
# of each pair.
#
#   bench/info/run.sh [BUILD_DIR]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                    default build/bench, configured and built when missing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" infobench info_bench
bench_start_gateway
bench_odbc_setup "$build"
export PLENTH_BENCH_THEIRS=$PLENTH_BENCH_THEIRS_WIDE
"$build/bench/info/info_bench" "${@:2}"

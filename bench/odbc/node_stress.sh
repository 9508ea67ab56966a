#!/usr/bin/env bash
# node's odbc package (npm odbc 2.4.9, built against unixODBC in a scratch folder) runs
# node_stress.js on one connection, PLENTH_NODE_RUNS times (default 10) of
# PLENTH_NODE_SECONDS (default 30) each, on this driver and on psqlODBC, both behind
# one start-up gateway in front of one throwaway PostgreSQL 15, with a pool of
# UV_THREADPOOL_SIZE threads (default 16). Prints each run's line and, per driver, how
# many runs finished, stalled or crashed (a crash inside node's package is its own).
#   bench/odbc/node_stress.sh [BUILD_DIR] [CONNECTION OPTIONS]   (default build/bench;
#                                                                 options: UseDeclareFetch=1)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/bench}" 2>/dev/null && pwd || echo "${1:-$root/build/bench}")
options=${2:-UseDeclareFetch=1}
runs=${PLENTH_NODE_RUNS:-10}
seconds=${PLENTH_NODE_SECONDS:-30}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" nodestress orvaneplenthodbc
bench_start_gateway
bench_node_odbc_setup
bench_odbc_setup "$build"
export UV_THREADPOOL_SIZE=${UV_THREADPOOL_SIZE:-16}

for driver in OURS THEIRS_WIDE; do
  var=PLENTH_BENCH_$driver
  done_=0 stalled=0 crashed=0
  for r in $(seq 1 "$runs"); do
    rc=0
    (cd "$work" && NODE_PATH=$work/node_modules exec timeout $((seconds + 60)) \
      node "$here/node_stress.js" "${!var};$options" "$seconds") >"$work/run.log" 2>&1 || rc=$?
    line=$(grep -E '^(DONE|STALL|FATAL)' "$work/run.log" | tail -n 1 || true)
    case "$line" in
      DONE*) done_=$((done_ + 1)) ;;
      STALL*) stalled=$((stalled + 1)) ;;
      *) crashed=$((crashed + 1)); line="ended with status $rc: $(tail -n 1 "$work/run.log")" ;;
    esac
    echo "$driver run $r: ${line:-no output}"
  done
  echo "$driver: $done_ of $runs finished, $stalled stalled, $crashed ended otherwise"
done

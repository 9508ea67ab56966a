#!/usr/bin/env bash
# SQLCancel from a second thread 300 ms into the close of a streaming cursor
# (SingleRowMode, autocommit off, 10 of about 5 s of rows read), through
# unixODBC (Threading 1) and through the driver's own entries, against one
# throwaway PostgreSQL 15 behind the start-up gateway: when SQLCancel returns,
# what the close answers and how long it lasts, and what the next statement
# and the commit answer (bench/odbc/CloseCancel.c); then the statement's query
# timeout of 1 s ending the close's read, and the default mode's close.
#
#   bench/odbc/close_cancel.sh [BUILD_DIR] [RUNS]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                                   default build/bench, configured and built
#                                                   when missing; RUNS per case, default 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-5}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" closecancel close_cancel orvaneplenthodbc
bench_start_gateway
bench_odbc_setup "$build"
# SQLCancel reaches the driver while another thread's close runs.
sed -i '0,/^Driver=/s//Threading=1\nDriver=/' "$work/odbcinst.ini"

program=$(find "$build/bench" -name close_cancel -type f -perm -u+x | head -n 1)
so=$(find "$build/Drivers" -name 'liborvaneplenthodbc.so' | head -n 1)
manager=$(ldconfig -p | awk '/libodbc\.so\.2 /{print $NF; exit}')
for entries in "$manager" "$so"; do
  case $entries in
    "$so") echo "== the driver's own entries" ;;
    *) echo "== unixODBC" ;;
  esac
  for c in "singlerow closecursor" "singlerow freestmt" "singlerow timeout" "default closecursor"; do
    # shellcheck disable=SC2086
    "$program" "$entries" "$PLENTH_BENCH_OURS" $c "$runs"
  done
done

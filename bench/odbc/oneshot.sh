#!/usr/bin/env bash
# A one-shot process through unixODBC (load the driver, connect, "select 1",
# fetch, disconnect, exit: what a cron job or a shell script's client call pays
# at every run) on this driver and on Debian's psqlODBC (psqlodbcw), both behind
# one start-up gateway in front of one throwaway PostgreSQL 15. The runs
# alternate, this driver then psqlODBC, PAIRS times (default 15), each in a
# fresh process (bench/odbc/OneShot.c), and the table gives the median and the
# best of wall time, CPU time (user and system) and peak resident memory, with
# this driver's figure divided by psqlODBC's (below 1: this driver is cheaper).
#
#   bench/odbc/oneshot.sh [BUILD_DIR] [PAIRS]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                               default build/bench, configured and built
#                                               when missing)
# PLENTH_ONESHOT_CPU=N runs every process on CPU N alone (taskset), which steadies the
# figures on a quiet machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
pairs=${2:-15}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" oneshot oneshot orvaneplenthodbc
bench_start_gateway
bench_odbc_setup "$build"

program=$(find "$build/bench" -name oneshot -type f -perm -u+x | head -n 1)
pin=()
[ -n "${PLENTH_ONESHOT_CPU:-}" ] && pin=(taskset -c "$PLENTH_ONESHOT_CPU")
# One run of each first, unmeasured: the files of both drivers come into the page cache.
"${pin[@]}" "$program" compare 1 "$PLENTH_BENCH_OURS" "$PLENTH_BENCH_THEIRS_WIDE" >/dev/null
"${pin[@]}" "$program" compare "$pairs" "$PLENTH_BENCH_OURS" "$PLENTH_BENCH_THEIRS_WIDE" >"$work/runs"

python3 - "$work/runs" <<'PY'
import statistics, sys
runs = {"A": [], "B": []}
for line in open(sys.argv[1]):
    label, wall, cpu, peak = line.split()
    runs[label].append((int(wall) / 1000, int(cpu) / 1000, int(peak) / 1024))
print(f"one-shot process, {len(runs['A'])} alternating pairs "
      "(load, connect, select 1, disconnect, exit)")
print(f"{'measure':<22}{'this driver':>12}{'psqlODBC':>12}{'ratio':>8}")
for i, (what, unit) in enumerate((("wall", "ms"), ("CPU", "ms"), ("peak memory", "MiB"))):
    ours = [r[i] for r in runs["A"]]
    theirs = [r[i] for r in runs["B"]]
    for how, f in (("median", statistics.median), ("best", min)):
        o, t = f(ours), f(theirs)
        print(f"{what + ' ' + how + ' (' + unit + ')':<22}{o:>12.2f}{t:>12.2f}{o / t:>8.2f}")
PY

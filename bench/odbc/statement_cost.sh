#!/usr/bin/env bash
# The work of one small statement through unixODBC, on this driver and on
# Debian's psqlODBC (psqlodbcw), both behind one start-up gateway in front of
# one throwaway PostgreSQL 15, counted by valgrind's callgrind: instructions,
# calls of pthread_mutex_lock, and heap allocations (calls of malloc, calloc
# and realloc; operator new allocates through malloc, so it is counted there).
# Each case runs 1,200 statements and 200 statements on one handle; the
# difference divided by 1,000 is the cost of one statement, connecting and
# loading cancelled out. The counts include the driver manager's own work and
# do not depend on the machine's load. Cases (bench/odbc/StatementCost.c):
#   direct    SQLExecDirect("select 1"), SQLFetch, SQLGetData, SQLCloseCursor
#   prepared  "select ?::int" prepared once, SQLExecute, fetch, SQLGetData, close
#   insert    SQLExecDirect of a one-row insert with three bound parameters
#   rowset    a prepared select of 10 rows into two bound columns, one rowset
#
#   bench/odbc/statement_cost.sh [BUILD_DIR] [CASES]   (a release build with
#                         -DPLENTH_BUILD_BENCH=ON; default build/bench, configured and
#                         built when missing; CASES default "direct prepared insert rowset")
# valgrind comes from Debian's valgrind package, installed when missing.
# PLENTH_COST_KEEP=FOLDER keeps the callgrind files there (callgrind_annotate reads them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
cases=${2:-direct prepared insert rowset}
small=${PLENTH_COST_SMALL:-200}
large=${PLENTH_COST_LARGE:-1200}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_need_pkg valgrind
bench_start_peer "$build" statementcost statement_cost orvaneplenthodbc
bench_start_gateway
bench_odbc_setup "$build"

program=$(find "$build/bench" -name statement_cost -type f -perm -u+x | head -n 1)
for c in $cases; do
  for driver in ours theirs; do
    connection=$PLENTH_BENCH_OURS
    [ "$driver" = theirs ] && connection=$PLENTH_BENCH_THEIRS_WIDE
    for count in "$small" "$large"; do
      valgrind --tool=callgrind --callgrind-out-file="$work/$c.$driver.$count.out" \
        "$program" "$connection" "$c" "$count" >"$work/$c.$driver.$count.log" 2>&1 ||
        { echo "$c on $driver ($count statements) failed:" >&2; tail -n 5 "$work/$c.$driver.$count.log" >&2; exit 1; }
    done
  done
done

if [ -n "${PLENTH_COST_KEEP:-}" ]; then
  mkdir -p "$PLENTH_COST_KEEP"
  cp "$work"/*.out "$PLENTH_COST_KEEP"/
fi

python3 - "$work" "$small" "$large" $cases <<'PY'
import re, sys
work, small, large, cases = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
LOCK = re.compile(r"^_*pthread_mutex_lock$")
ALLOC = re.compile(r"^(malloc|calloc|realloc)$")

def counts(path):
    """Instructions in all, and calls of the lock and allocation functions."""
    names, total, locks, allocs, callee = {}, 0, 0, 0, None
    for line in open(path, errors="replace"):
        if line.startswith(("cfn=", "cfi=", "cfl=")):
            if line.startswith("cfn="):
                m = re.match(r"cfn=\((\d+)\)(?: (.*))?", line.rstrip("\n"))
                if m.group(2) is not None:
                    names[m.group(1)] = m.group(2)
                callee = names.get(m.group(1), "")
            continue
        if line.startswith("fn="):
            m = re.match(r"fn=\((\d+)\)(?: (.*))?", line.rstrip("\n"))
            if m and m.group(2) is not None:
                names[m.group(1)] = m.group(2)
        elif line.startswith("calls="):
            name = re.sub(r"'\d+$", "", (callee or "").split("@")[0])
            n = int(line.split()[0][6:])
            if LOCK.match(name):
                locks += n
            elif ALLOC.match(name):
                allocs += n
        elif line.startswith(("summary:", "totals:")):
            total = max(total, int(line.split()[1]))
    return total, locks, allocs

def per_statement(case, driver):
    a = counts(f"{work}/{case}.{driver}.{small}.out")
    b = counts(f"{work}/{case}.{driver}.{large}.out")
    return [(y - x) / (large - small) for x, y in zip(a, b)]

print(f"per statement ({large:,} statements less {small:,}, divided by {large - small:,}), "
      "unixODBC's work included")
print(f"{'case':<10}{'measure':<20}{'this driver':>14}{'psqlODBC':>12}{'ratio':>8}")
for case in cases:
    ours, theirs = per_statement(case, "ours"), per_statement(case, "theirs")
    for what, o, t in zip(("instructions", "mutex locks", "heap allocations"), ours, theirs):
        ratio = f"{o / t:.2f}" if t else "-"
        print(f"{case:<10}{what:<20}{o:>14,.1f}{t:>12,.1f}{ratio:>8}")
PY

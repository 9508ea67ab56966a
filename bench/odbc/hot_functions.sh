#!/usr/bin/env bash
# Writes the driver's hot-function list (Drivers/PostgreSQLODBC/hot-functions.txt):
# the functions of the driver's library that the small-statement loops of
# bench/odbc/StatementCost.c run at every statement (direct, prepared, insert),
# hottest first, as their symbols name them; then the other functions that a
# one-shot process (bench/odbc/OneShot.c: load, connect, "select 1",
# disconnect) runs, hottest first. A release build links the library with its
# functions in this order, so that the code of a small statement lies on a few
# pages and shares few cache lines with code it does not run, and a short
# process faults in the pages of the code it runs rather than most of the
# object; names the code no longer has are ignored, so a stale list costs only
# layout.
#
#   bench/odbc/hot_functions.sh [BUILD_DIR] [OUTPUT]   (a release build with
#                         -DPLENTH_BUILD_BENCH=ON; default build/bench, configured and built when
#                         missing; OUTPUT default Drivers/PostgreSQLODBC/hot-functions.txt)
# valgrind comes from Debian's valgrind package, installed when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
output=${2:-$root/Drivers/PostgreSQLODBC/hot-functions.txt}
small=200
large=400

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_need_pkg valgrind
bench_start_peer "$build" hotfunctions statement_cost oneshot orvaneplenthodbc
bench_start_gateway
bench_odbc_setup "$build"

program=$(find "$build/bench" -name statement_cost -type f -perm -u+x | head -n 1)
for c in direct prepared insert; do
  for count in "$small" "$large"; do
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/$c.$count.out" \
      "$program" "$PLENTH_BENCH_OURS" "$c" "$count" >"$work/$c.$count.log" 2>&1 ||
      { echo "$c ($count statements) failed:" >&2; tail -n 5 "$work/$c.$count.log" >&2; exit 1; }
  done
done

oneshot=$(find "$build/bench" -name oneshot -type f -perm -u+x | head -n 1)
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/oneshot.out" \
  "$oneshot" run "$PLENTH_BENCH_OURS" >"$work/oneshot.log" 2>&1 ||
  { echo "the one-shot process failed:" >&2; tail -n 5 "$work/oneshot.log" >&2; exit 1; }

python3 - "$work" "$small" "$large" "$output" <<'PY'
import collections, re, sys
work, small, large, output = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
LIBRARY = "liborvaneplenthodbc.so"

def self_costs(path):
    """Instructions of each function of the driver's library, its own only."""
    obs, fns, cost = {}, {}, collections.Counter()
    ob = fn = None
    after_call = False
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        m = re.match(r"(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                obs[m.group(2)] = m.group(3)
            if m.group(1) == "ob":
                ob = obs.get(m.group(2), "")
            continue
        m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                fns[m.group(2)] = m.group(3)
            if m.group(1) == "fn":
                fn = fns.get(m.group(2))
            continue
        if line.startswith("calls="):
            after_call = True  # the next cost line is the call's, not the caller's own
            continue
        if line[:1] in "0123456789+-*":
            if after_call:
                after_call = False
                continue
            parts = line.split()
            if len(parts) > 1 and fn and ob and ob.endswith(LIBRARY):
                cost[re.sub(r"'\d+$", "", fn)] += int(parts[-1])
    return cost

hot = collections.Counter()
for case in ("direct", "prepared", "insert"):
    a = self_costs(f"{work}/{case}.{small}.out")
    b = self_costs(f"{work}/{case}.{large}.out")
    for name, value in b.items():
        grown = value - a.get(name, 0)
        if grown > 0 and not name.startswith("0x"):
            hot[name] += grown
once = self_costs(f"{work}/oneshot.out")
start = [name for name, value in once.most_common()
         if value > 0 and name not in hot and not name.startswith("0x")]
with open(output, "w") as out:
    out.write("# The functions a small statement runs, hottest first, then the others a\n"
              "# one-shot process runs, for the linker's --symbol-ordering-file; written\n"
              "# by bench/odbc/hot_functions.sh.\n")
    for name, _ in hot.most_common():
        out.write(name + "\n")
    for name in start:
        out.write(name + "\n")
print(f"{len(hot)} statement and {len(start)} one-shot functions written to {output}")
PY

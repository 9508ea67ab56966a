#!/usr/bin/env bash
# node's odbc package (npm odbc 2.4.9, built against unixODBC in a scratch folder) closes
# connections through node_close.js, one fresh node process a run, PLENTH_NODE_RUNS
# times (default 30) on each driver of PLENTH_NODE_DRIVERS (default OURS; THEIRS_WIDE is
# psqlODBC), behind one start-up gateway in front of one throwaway PostgreSQL 15.
#   inflight  connection.close() PLENTH_NODE_DELAY ms (default 300) into a query
#             (PLENTH_NODE_SQL, default "select pg_sleep(1)"); PLENTH_NODE_AUTOCOMMIT=off
#             begins a transaction first.
#   dead      close() and pool.close() after the server ended their sessions, traced by
#             unixODBC: each run also counts the connections connected, and the
#             SQLDisconnect and SQLFreeHandle(DBC) calls that answered SQL_SUCCESS.
# Prints each run's line and, per driver, how many runs ended, failed with a JS error,
# hung (no end in 60 s) or died (a signal or another non-zero status).
#   bench/odbc/node_close.sh [BUILD_DIR] [CONNECTION OPTIONS] [CASE]
#       (default build/bench; options default UseDeclareFetch=1, "-" for none;
#        case inflight or dead, default inflight)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/bench}" 2>/dev/null && pwd || echo "${1:-$root/build/bench}")
options=${2:-UseDeclareFetch=1}
[ "$options" = - ] && options=
kind=${3:-inflight}
runs=${PLENTH_NODE_RUNS:-30}
drivers=${PLENTH_NODE_DRIVERS:-OURS}
autocommit=${PLENTH_NODE_AUTOCOMMIT:-on}
delay=${PLENTH_NODE_DELAY:-300}
sql=${PLENTH_NODE_SQL:-select pg_sleep(1)}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" nodeclose orvaneplenthodbc
bench_start_gateway
bench_node_odbc_setup
bench_odbc_setup "$build"
cp "$work/odbcinst.ini" "$work/odbcinst.plain"

# The calls of one traced run that answered SQL_SUCCESS: connects, disconnects and
# frees of a connection handle.
traced() {
  python3 - "$1" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
calls = re.split(r"\n(?=\[ODBC\])", text)
connects = disconnects = frees = 0
entry = {}
for c in calls:
    m = re.match(r"\[ODBC\]\[\d+\]\[[^\]]*\]\[(\w+)\.c\]", c)
    if not m:
        continue
    name = m.group(1)
    if "Entry:" in c:
        entry[name] = c
    elif "Exit:[SQL_SUCCESS" in c:
        if name in ("SQLDriverConnectW", "SQLDriverConnect"):
            connects += 1
        elif name == "SQLDisconnect":
            disconnects += 1
        elif name == "SQLFreeHandle" and re.search(r"Handle Type = 2\b", entry.get(name, "")):
            frees += 1
print(f"connected={connects} disconnected={disconnects} freed={frees}")
PY
}

for driver in $drivers; do
  var=PLENTH_BENCH_$driver
  ended=0 failed=0 hung=0 died=0
  for r in $(seq 1 "$runs"); do
    rc=0
    if [ "$kind" = dead ]; then
      rm -f "$work/trace.log"
      { cat "$work/odbcinst.plain"; printf '\n[ODBC]\nTrace=Yes\nTraceFile=%s\n' "$work/trace.log"; } \
        >"$work/odbcinst.ini"
    fi
    (cd "$work" && NODE_PATH=$work/node_modules exec timeout 60 \
      node "$here/node_close.js" "${!var};$options" "$kind" "$autocommit" "$delay" "$sql") \
      >"$work/run.log" 2>&1 || rc=$?
    line=$(grep -E '^(END|FATAL)' "$work/run.log" | tail -n 1 || true)
    case "$rc:$line" in
      0:END*) ended=$((ended + 1)) ;;
      3:FATAL*) failed=$((failed + 1)) ;;
      124:*) hung=$((hung + 1)); line="no end in 60 s" ;;
      *) died=$((died + 1)); line="died with status $rc: $(tail -n 1 "$work/run.log")" ;;
    esac
    [ "$kind" = dead ] && [ -f "$work/trace.log" ] && line="$line $(traced "$work/trace.log")"
    echo "$driver run $r: ${line:-no output}"
  done
  echo "$driver $kind ${options:-default} autocommit $autocommit: $runs runs, $ended ended," \
    "$failed failed with a JS error, $hung hung, $died died"
done

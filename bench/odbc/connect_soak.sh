#!/usr/bin/env bash
# Resident memory over many connects through unixODBC, by data-source name (so
# that the driver reads odbc.ini), on this driver and on Debian's psqlODBC, both
# behind one start-up gateway in front of one throwaway PostgreSQL 15. Each
# connect runs "select 1"; four threads share the work, then one thread does it
# all. Prints each driver's growth of resident memory and of the heap in use,
# beside psqlODBC's, for both cases.
#
#   bench/odbc/connect_soak.sh [BUILD_DIR] [CONNECTS]   (a release build with
#                                                       -DPLENTH_BUILD_BENCH=ON; default
#                                                       build/bench, built when missing;
#                                                       CONNECTS default 10000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
connects=${2:-10000}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_start_peer "$build" connectsoak connect_soak orvaneplenthodbc
bench_start_gateway
bench_odbc_setup "$build"
cat >"$work/odbc.ini" <<INI
[ODBC Data Sources]
plenth=Orvane Plenth
psql=PostgreSQL Unicode

[plenth]
Driver=Orvane Plenth
Server=127.0.0.1
Port=$gw_port
Database=postgres
SSLmode=disable

[psql]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$gw_port
Database=postgres
SSLmode=disable
INI

program=$(find "$build/bench" -name connect_soak -type f -perm -u+x | head -n 1)
# Four overlapping threads, then one thread, whose connections never overlap:
# the driver manager then unloads and reloads the driver at every connect.
for threads in 4 1; do
  ours=$("$program" "DSN=plenth;UID=scram_user;PWD=scram_user_pw" "$connects" "$threads")
  theirs=$("$program" "DSN=psql;UID=scram_user;PWD=scram_user_pw" "$connects" "$threads")
  echo "$threads thread(s), this driver: $ours"
  echo "$threads thread(s), psqlODBC:    $theirs"
  python3 - "$ours" "$theirs" "$threads" <<'PY'
import sys
def fields(text):
    return {k: float(v) for k, v in (p.split("=") for p in text.split())}
o, t = fields(sys.argv[1]), fields(sys.argv[2])
for what, key in (("resident memory", "growth_kb"), ("heap in use", "heap_growth_kb")):
    print(f"{sys.argv[3]} thread(s), {what} growth over {int(o['connects'])} connects: "
          f"this driver {o[key]:.0f} KiB, psqlODBC {t[key]:.0f} KiB; difference {o[key] - t[key]:.0f} KiB")
PY
done

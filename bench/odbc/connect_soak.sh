#!/usr/bin/env bash
# Resident memory over many connects through unixODBC, by data-source name (so
# that the driver reads odbc.ini), on this driver and on Debian's psqlODBC, both
# behind one start-up gateway in front of one throwaway PostgreSQL 15. Each
# connect runs "select 1"; four threads share the work. Prints each driver's
# growth of resident memory and of the heap in use, beside psqlODBC's.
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
ours=$("$program" "DSN=plenth;UID=scram_user;PWD=scram_user_pw" "$connects")
theirs=$("$program" "DSN=psql;UID=scram_user;PWD=scram_user_pw" "$connects")
echo "this driver: $ours"
echo "psqlODBC:    $theirs"
python3 - "$ours" "$theirs" <<'PY'
import sys
def fields(text):
    return {k: float(v) for k, v in (p.split("=") for p in text.split())}
o, t = fields(sys.argv[1]), fields(sys.argv[2])
for what, key in (("resident memory", "growth_kb"), ("heap in use", "heap_growth_kb")):
    print(f"{what} growth over {int(o['connects'])} connects: this driver {o[key] / 1024:.2f} MiB, "
          f"psqlODBC {t[key] / 1024:.2f} MiB; difference {(o[key] - t[key]) / 1024:.2f} MiB")
PY

#!/usr/bin/env bash
# SQLGetInfo and SQLGetConnectAttr (plain and wide) through unixODBC on this
# driver (behind the start-up gateway) and on Debian's psqlODBC (straight to
# the server), against one throwaway PostgreSQL 15, in one run: calls per
# second and the time ratio of each pair.
#
#   bench/info/run.sh [BUILD_DIR]   (a release build with -DPLENTH_BUILD_BENCH=ON;
#                                    default build/bench, configured and built when missing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}

# shellcheck disable=SC1091
. "$root/bench/peer.sh"
bench_need_pkg odbc-postgresql
bench_need_pkg unixodbc
bench_start_peer "$build" infobench info_bench
peer_so=/usr/lib/$(gcc -print-multiarch)/odbc/psqlodbcw.so
so=$(find "$build/Drivers" -name 'liborvaneplenthodbc.so' | head -n 1)

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$root/tests/peers/startup_gateway.py" --port "$port" --upstream-port "$PGPEER_PORT" >"$work/gateway.log" 2>&1 &
gw_pid=$!
trap 'kill $gw_pid 2>/dev/null || true; "$root/tests/peers/pgserver.sh" stop "$work/srv" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
for _ in $(seq 1 200); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null && break
  sleep 0.05
done

printf '[Orvane Plenth]\nDriver=%s\n\n[PostgreSQL Unicode]\nDriver=%s\n' "$so" "$peer_so" >"$work/odbcinst.ini"
printf '[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\n' "$root/Messages" >"$work/driver.ini"
export ODBCSYSINI=$work ODBCINI=$work/odbc.ini HOME=$work TALVIK_ORVANEPLENTH_ODBC_INI=$work/driver.ini
touch "$work/odbc.ini"
export PLENTH_BENCH_OURS="DRIVER={Orvane Plenth};Server=127.0.0.1;Port=$port;Database=postgres;SSLmode=disable;UID=scram_user;PWD=scram_user_pw"
export PLENTH_BENCH_THEIRS="DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$PGPEER_PORT;Database=postgres;SSLmode=disable;UID=scram_user;PWD=scram_user_pw"
"$build/bench/info/info_bench" "${@:2}"

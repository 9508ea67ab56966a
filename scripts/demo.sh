#!/usr/bin/env bash
# The first run: installs what is missing, builds the release configuration and
# shows what works so far: the driver object with its exports, a diagnostic text
# from the message files beside it, and the driver's
# own wire-protocol client talking to a throwaway PostgreSQL 15 server (plain,
# SCRAM over TLS, and with the service's start-up parameters through a gateway),
# and unixODBC's isql connecting through the driver by DSN and running SQL.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/deps.sh
plenth_install_packages "${plenth_packages[@]}"

# BUILD_DIR: the build folder (default build/release). PLENTH_DEMO_USE_BUILD=1 takes the
# build already configured there as it is (scripts/test.sh runs the demo on its test build).
build=${BUILD_DIR:-$root/build/release}
plenth_ccache_setup "$root"
if [ "${PLENTH_DEMO_USE_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLENTH_BUILD_TESTS=ON \
    -DPLENTH_SERVER_TESTS=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target orvaneplenthodbc plenth_wire_cli plenth_message

so=$build/Drivers/PostgreSQLODBC/liborvaneplenthodbc.so
cli=$build/tests/WireProtocol/plenth_wire_cli
echo
echo "== driver object: $so ($(stat -c %s "$so") bytes)"
n=$(nm -D --defined-only "$so" | wc -l)
echo "== exported symbols: $n (only ODBC SQL* names are ever exported)"
nm -D --defined-only "$so" | awk '{print "  " $NF}'
echo
echo "== a diagnostic text from the message files beside the driver"
echo "\$ plenth_message 2 DSIConnPropNotFound Server"
"$build/DSI/plenth_message" --dir "$(dirname "$so")" 2 DSIConnPropNotFound Server

work=$(mktemp -d)
gw_pid=
cleanup() {
  [ -n "$gw_pid" ] && kill "$gw_pid" 2>/dev/null || true
  bash tests/peers/pgserver.sh stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
echo
echo "== starting a throwaway PostgreSQL 15 on a free loopback port"
bash tests/peers/pgserver.sh start "$work/pg" >/dev/null
. "$work/pg/env"
echo "   port $PGPEER_PORT, data in $work/pg"

run() {
  echo
  echo "\$ plenth_wire_cli '$1' \"$2\""
  "$cli" "$1" "$2"
}
base="host=127.0.0.1 port=$PGPEER_PORT dbname=postgres"
run "$base user=trust_user" "select 'hello from the wire client' as greeting, 6 * 7 as answer"
run "$base user=scram_user password=scram_user_pw" \
  "select current_user, (select count(*) from generate_series(1, 100000)) as rows_counted"
run "host=localhost port=$PGPEER_PORT dbname=postgres user=ssl_user password=ssl_user_pw sslmode=verify-full sslrootcert=$PGPEER_CERTS/ca.crt" \
  "select ssl, version from pg_stat_ssl where pid = pg_backend_pid()"

gw_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 tests/peers/startup_gateway.py --port "$gw_port" --upstream-port "$PGPEER_PORT" &
gw_pid=$!
for _ in $(seq 600); do (echo >/dev/tcp/127.0.0.1/"$gw_port") 2>/dev/null && break; sleep 0.1; done
run "host=127.0.0.1 port=$gw_port dbname=postgres user=trust_user driver_version=1.4.52.1000 plugin_name=demo" \
  "select 'start-up parameters of the service accepted through the gateway' as note"

echo
echo "== the driver registered with unixODBC in a temporary ODBCSYSINI; isql connects by DSN"
dm=$work/odbc
mkdir -p "$dm"
printf '[Orvane Plenth]\nDriver=%s\n' "$so" >"$dm/odbcinst.ini"
printf '[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\nServer=127.0.0.1\nPort=%s\nDatabase=postgres\nSSLmode=disable\n' \
  "$gw_port" >"$dm/odbc.ini"
printf '[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\n' "$(dirname "$so")" >"$dm/driver.ini"
dm_env=(ODBCSYSINI="$dm" ODBCINI="$dm/odbc.ini" HOME="$dm" TMPDIR="$dm" TALVIK_ORVANEPLENTH_ODBC_INI="$dm/driver.ini")
# A driver built with AddressSanitizer (a test build) needs its runtime loaded first.
asan=$(ldd "$so" | awk '/libasan/ {print $3}')
if [ -n "$asan" ]; then
  dm_env+=(LD_PRELOAD="$asan $(ldd "$so" | awk '/libstdc\+\+/ {print $3}')" ASAN_OPTIONS=detect_leaks=0)
fi
echo "\$ isql -v plenth scram_user ********"
printf 'quit\n' | env "${dm_env[@]}" isql -v plenth scram_user scram_user_pw
echo "\$ isql -v plenth scram_user <wrong password>"
printf 'quit\n' | env "${dm_env[@]}" isql -v plenth scram_user wrong_pw || true
echo
echo "== SQL through the driver: isql runs a SELECT, a table's INSERT/UPDATE counts and a missing table"
queries="select 6 * 7 as answer, 'héllo'::text as greeting, null::int as nothing, date '2026-12-17' as day
create temp table demo_t (a int, b text)
insert into demo_t values (1, 'one'), (2, 'two')
update demo_t set b = 'deux' where a = 2
select a, b from demo_t order by a
select * from demo_missing_table"
printf '%s\n' "$queries" | sed 's/^/SQL> /'
printf '%s\n' "$queries" | env "${dm_env[@]}" isql -b -c -v -m20 plenth scram_user scram_user_pw || true
echo
echo "== catalog functions: the service's catalog views (stood in for over PostgreSQL's catalogs"
echo "   by tests/peers/fixtures/catalog.sql), read by isql's help through SQLTables and SQLColumns"
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
as_pg psql -X -q -v ON_ERROR_STOP=1 -h "$PGPEER_SOCKDIR" -p "$PGPEER_PORT" -U postgres -d postgres \
  <tests/peers/fixtures/catalog.sql >/dev/null
for q in "help" "help items"; do
  echo "SQL> $q"
  printf '%s\n' "$q" | env "${dm_env[@]}" isql -b -v -m16 plenth scram_user scram_user_pw | grep -E 'catalog_fixture|TABLE_' || true
done
echo
echo "== done"

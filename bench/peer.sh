# Shared set-up of the benchmarks that compare against the system's PostgreSQL
# client library. Source it, then call:
#   bench_start_peer BUILD_DIR WORK_PREFIX TARGET...
# It installs what is missing, builds the targets in a release build when they
# are not there, starts a throwaway PostgreSQL 15 (stopped and removed on exit)
# and leaves its facts in PGPEER_* and the scratch folder in $work.
#   bench_start_gateway        the start-up gateway in front of it (the native one of
#                              bench/gateway, built when missing), port in $gw_port
#   bench_node_odbc_setup      node's odbc package (npm odbc 2.4.9) installed in $work
#   bench_odbc_setup BUILD_DIR unixODBC set-up in $work for this driver and psqlODBC
#                              (both through the gateway): PLENTH_BENCH_OURS,
#                              PLENTH_BENCH_THEIRS_WIDE (psqlodbcw), PLENTH_BENCH_THEIRS_PLAIN (psqlodbca)
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bench_need_pkg() { dpkg -s "$1" >/dev/null 2>&1 || apt-get install -y "$1" >/dev/null; }

bench_gw_pid=
bench_build=
bench_cleanup() {
  if [ -n "$bench_gw_pid" ]; then kill "$bench_gw_pid" 2>/dev/null || true; fi
  "$bench_root/tests/peers/pgserver.sh" stop "$work/srv" >/dev/null 2>&1 || true
  rm -rf "$work"
}

bench_start_peer() {
  local build=$1 prefix=$2 t missing=0
  bench_build=$build
  shift 2
  bench_need_pkg libpq-dev
  bench_need_pkg libbenchmark-dev
  bench_need_pkg postgresql
  for t in "$@"; do
    [ -n "$(find "$build/bench" -name "$t" -type f -perm -u+x 2>/dev/null | head -n 1)" ] || missing=1
  done
  if [ "$missing" = 1 ]; then
    cmake -S "$bench_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLENTH_BUILD_BENCH=ON \
          -DPLENTH_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j4 --target "$@" >/dev/null
  fi
  work=$(mktemp -d "/tmp/$prefix.XXXXXX")
  chmod 755 "$work"
  trap bench_cleanup EXIT
  "$bench_root/tests/peers/pgserver.sh" start "$work/srv" >/dev/null
  # shellcheck disable=SC1091
  . "$work/srv/env"
}

bench_start_gateway() {
  # The native relay (bench/gateway) unless it cannot be built: the Python gateway's
  # interpreter would add tens of microseconds to every round trip of both drivers.
  local native=$bench_build/bench/gateway/startup_gateway_native
  if [ ! -x "$native" ] && [ -n "$bench_build" ]; then
    cmake --build "$bench_build" --target startup_gateway_native >/dev/null 2>&1 || true
  fi
  gw_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  if [ -x "$native" ]; then
    "$native" --port "$gw_port" --upstream-port "$PGPEER_PORT" >"$work/gateway.log" 2>&1 &
  else
    python3 "$bench_root/tests/peers/startup_gateway.py" --port "$gw_port" --upstream-port "$PGPEER_PORT" \
      >"$work/gateway.log" 2>&1 &
  fi
  bench_gw_pid=$!
  for _ in $(seq 1 600); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1',$gw_port),1)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the gateway did not start" >&2
  return 1
}

bench_odbc_setup() {
  local build=$1 so odbc
  bench_need_pkg odbc-postgresql
  bench_need_pkg unixodbc
  odbc=/usr/lib/$(gcc -print-multiarch)/odbc
  so=$(find "$build/Drivers" -name 'liborvaneplenthodbc.so' | head -n 1)
  printf '[Orvane Plenth]\nDriver=%s\n\n[PostgreSQL Unicode]\nDriver=%s\n\n[PostgreSQL ANSI]\nDriver=%s\n' \
    "$so" "$odbc/psqlodbcw.so" "$odbc/psqlodbca.so" >"$work/odbcinst.ini"
  printf '[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\n' "$bench_root/Messages" >"$work/driver.ini"
  touch "$work/odbc.ini"
  export ODBCSYSINI=$work ODBCINI=$work/odbc.ini HOME=$work TALVIK_ORVANEPLENTH_ODBC_INI=$work/driver.ini
  local rest="Server=127.0.0.1;Port=$gw_port;Database=postgres;SSLmode=disable;UID=scram_user;PWD=scram_user_pw"
  export PLENTH_BENCH_OURS="DRIVER={Orvane Plenth};$rest"
  export PLENTH_BENCH_THEIRS_WIDE="DRIVER={PostgreSQL Unicode};$rest"
  export PLENTH_BENCH_THEIRS_PLAIN="DRIVER={PostgreSQL ANSI};$rest"
}

bench_node_odbc_setup() {
  command -v node >/dev/null || bench_need_pkg nodejs
  command -v npm >/dev/null || bench_need_pkg npm
  # The package compiles against the installed node's own headers (nothing is downloaded).
  (cd "$work" && npm init -y >/dev/null &&
    npm_config_nodedir=/usr npm install --no-audit --no-fund odbc@2.4.9 >"$work/npm.log" 2>&1) ||
    { tail -n 20 "$work/npm.log"; exit 1; }
}

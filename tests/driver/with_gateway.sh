#!/usr/bin/env bash
# Runs a command against a throwaway PostgreSQL 15 behind the start-up gateway:
#   with_gateway.sh COMMAND ARGS...
# The command finds the gateway's port in PLENTH_GATEWAY_PORT (its log, with a
# "tls: VERSION CIPHER" line per TLS session, in PLENTH_GATEWAY_LOG), a fresh folder
# of its own in PLENTH_TEST_DIR and the server's own address (for the
# superuser's psql) in PGPEER_PORT and PGPEER_SOCKDIR, and its certificates in
# PGPEER_CERTS. Both peers end with the script.
set -euo pipefail
peers=$(cd "$(dirname "$0")/../peers" && pwd)
dir=$(mktemp -d /tmp/plenth-dm.XXXXXX)
chmod 755 "$dir"
gw_pid=
cleanup() {
  if [ -n "$gw_pid" ]; then kill "$gw_pid" 2>/dev/null || true; wait "$gw_pid" 2>/dev/null || true; fi
  "$peers/pgserver.sh" stop "$dir/srv" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
"$peers/pgserver.sh" start "$dir/srv" >"$dir/pgserver.log" 2>&1 || { cat "$dir/pgserver.log"; exit 1; }
. "$dir/srv/env"
# PLENTH_GATEWAY_OPTIONS: further gateway options (such as server parameter reports).
# PLENTH_GATEWAY_TLS=1: the gateway answers TLS with the server's certificate.
tls=()
[ "${PLENTH_GATEWAY_TLS:-0}" = 1 ] && tls=(--tls-cert "$PGPEER_CERTS/server.crt" --tls-key "$PGPEER_CERTS/server.key")
# A gateway that exits before it listens (its port taken meanwhile) gets one more port.
for attempt in 1 2; do
  port=$(python3 "$peers/test_port.py")
  # shellcheck disable=SC2086
  python3 "$peers/startup_gateway.py" --port "$port" --upstream-port "$PGPEER_PORT" "${tls[@]}" ${PLENTH_GATEWAY_OPTIONS:-} \
    >"$dir/gateway.log" 2>&1 &
  gw_pid=$!
  # Python starts slowly on a loaded machine: wait up to two minutes while the gateway lives;
  # its exit first, as another process may listen on its port.
  up=0
  for _ in $(seq 1 1200); do
    kill -0 "$gw_pid" 2>/dev/null || break
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null && { up=1; break; }
    sleep 0.1
  done
  [ $up = 1 ] && break
  wait "$gw_pid" 2>/dev/null || true
  gw_pid=
  [ $attempt = 2 ] && { cat "$dir/gateway.log"; exit 1; }
done
mkdir -p "$dir/work"
rc=0
PLENTH_GATEWAY_PORT=$port PLENTH_GATEWAY_LOG=$dir/gateway.log PLENTH_TEST_DIR=$dir/work PGPEER_PORT=$PGPEER_PORT PGPEER_SOCKDIR=$PGPEER_SOCKDIR \
  PGPEER_CERTS=$PGPEER_CERTS \
  "$@" || rc=$?
exit $rc

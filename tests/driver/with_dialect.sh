#!/usr/bin/env bash
# Under with_gateway.sh: loads the dialect fixture (the service's catalog views
# over PostgreSQL) into a database "dialect" of the peer, lets every role
# create in its public schema, then runs the command:
#   with_gateway.sh with_dialect.sh COMMAND ARGS...
set -euo pipefail
peers=$(cd "$(dirname "$0")/../peers" && pwd)
. "$PLENTH_TEST_DIR/../srv/env"
psql=psql
for d in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
  [ -x "$d/psql" ] && { psql=$d/psql; break; }
done
as_pg() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
run_psql() {
  as_pg "$psql" -X -q -v ON_ERROR_STOP=1 -h "$PGPEER_SOCKDIR" -p "$PGPEER_PORT" -U postgres "$@"
}
run_psql -d postgres -c "CREATE DATABASE dialect" >/dev/null
run_psql -d dialect <"$peers/fixtures/dialect.sql" >/dev/null
run_psql -d dialect -c "GRANT ALL ON SCHEMA public TO PUBLIC" >/dev/null
exec "$@"

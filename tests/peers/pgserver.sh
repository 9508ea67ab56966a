#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server for tests.
#
#   pgserver.sh start DIR   make DIR (must not exist or be empty), initdb, TLS material,
#                           pg_hba lines per method, roles; start on a free loopback port.
#                           Prints "PORT=<n>" and "DIR=<dir>" and writes DIR/env
#                           (PGPEER_PORT, PGPEER_HOST, PGPEER_SOCKDIR, PGPEER_CERTS).
#   pgserver.sh stop DIR    stop only the server whose pid file is in DIR, then wait for it.
#
# Roles (all LOGIN): trust_user (trust), pw_user (password), md5_user (md5, stored as MD5),
# scram_user (scram-sha-256), ssl_user (hostssl, scram-sha-256), cert_user (hostssl, cert).
# Passwords are the role name followed by "_pw". postgres is the superuser (trust).
# Extra postgresql.conf lines may be passed in PGPEER_EXTRA_CONF, extra pg_hba.conf lines
# (placed first) in PGPEER_EXTRA_HBA.
set -euo pipefail

pgbin() {
  local d
  for d in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    [ -x "$d/$1" ] && { echo "$d/$1"; return; }
  done
  command -v "$1" || { echo "pgserver.sh: $1 not found (install postgresql)" >&2; exit 1; }
}

as_pg() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() { python3 "$(dirname "${BASH_SOURCE[0]}")/test_port.py"; }

make_certs() {
  local c=$1
  mkdir -p "$c"
  (
    cd "$c"
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Plenth Test CA" \
      -keyout ca.key -out ca.crt >/dev/null 2>&1
    # A second CA that signed nothing of ours, for wrong-CA tests.
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Other Test CA" \
      -keyout other-ca.key -out other-ca.crt >/dev/null 2>&1
    cat > server.ext <<EXT
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
EXT
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
      -keyout server.key -out server.csr >/dev/null 2>&1
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial \
      -days 3650 -extfile server.ext -out server.crt >/dev/null 2>&1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=cert_user" \
      -keyout client.key -out client.csr >/dev/null 2>&1
    openssl x509 -req -in client.csr -CA ca.crt -CAkey ca.key -CAcreateserial \
      -days 3650 -out client.crt >/dev/null 2>&1
    chmod 600 server.key client.key ca.key other-ca.key
    rm -f ./*.csr server.ext
  )
}

# The folder that keeps what every server of a test run may share (the TLS material and
# an initdb'd data folder): PLENTH_TEST_TMPROOT/pgpeer-cache, or none when that is unset.
# Entries are named after the code that makes them, so a changed script makes them anew.
cache_root() {
  [ -n "${PLENTH_TEST_TMPROOT:-}" ] || return 1
  local c=$PLENTH_TEST_TMPROOT/pgpeer-cache
  mkdir -p "$c" && echo "$c"
}

cache_key() {
  { declare -f make_certs; echo "$(pgbin initdb)"; } | sha1sum | cut -c1-12
}

# Copies the cached certificates into DIR, making them first when the cache lacks them;
# without a cache, makes them in DIR.
certs_into() {
  local c=$1 cache entry
  if ! cache=$(cache_root); then
    make_certs "$c"
    return
  fi
  entry=$cache/certs-$(cache_key)
  if [ ! -d "$entry" ]; then
    local tmp; tmp=$(mktemp -d "$cache/certs.XXXXXX")
    make_certs "$tmp/c"
    # Another server may have made it meanwhile: the first rename wins, both are whole.
    mv -T "$tmp/c" "$entry" 2>/dev/null || true
    rm -rf "$tmp"
  fi
  mkdir -p "$c"
  cp -p "$entry"/* "$c/"
}

# initdb into DATA, or a copy of the cached result of the same initdb.
initdb_into() {
  local data=$1 log=$2 cache entry
  if cache=$(cache_root); then
    entry=$cache/initdb-$(cache_key)
    if [ -d "$entry" ] && cp -a "$entry" "$data" 2>/dev/null; then
      return 0
    fi
    rm -rf "$data"
  fi
  # No fsync: the data of a throwaway server need not survive a crash of the machine.
  as_pg "$(pgbin initdb)" -N -D "$data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$log" 2>&1 \
    || { cat "$log" >&2; exit 1; }
  if [ -n "${cache:-}" ] && [ ! -d "$entry" ]; then
    local tmp; tmp=$(mktemp -d "$cache/initdb.XXXXXX")
    cp -a "$data" "$tmp/d" && mv -T "$tmp/d" "$entry" 2>/dev/null || true
    rm -rf "$tmp"
  fi
}

start() {
  local dir=$1
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local data=$dir/data certs=$dir/certs sock=$dir/sock
  mkdir -p "$sock"
  certs_into "$certs"
  if [ "$(id -u)" = 0 ]; then
    chown -R postgres: "$dir"
    # The server must reach DIR through its parents.
    local p=$dir
    while [ "$p" != / ]; do
      runuser -u postgres -- test -x "$p" 2>/dev/null || chmod o+x "$p" 2>/dev/null || true
      p=$(dirname "$p")
    done
  fi
  # The server's TLS runs under the tests' own OpenSSL configuration, never the
  # machine's policy (PGPEER_OPENSSL_CONF names another one); a copy in DIR, which
  # the server's user can read.
  cp "${PGPEER_OPENSSL_CONF:-$(dirname "${BASH_SOURCE[0]}")/tls-policy/openssl.cnf}" "$dir/openssl.cnf"
  chmod 644 "$dir/openssl.cnf"
  initdb_into "$data" "$dir/initdb.log"
  cp "$certs/server.crt" "$certs/server.key" "$certs/ca.crt" "$data/"
  [ "$(id -u)" = 0 ] && chown postgres: "$data"/server.* "$data/ca.crt"
  chmod 600 "$data/server.key"

  as_pg tee "$data/pg_hba.conf" >/dev/null <<HBA
${PGPEER_EXTRA_HBA:-}
local   all  all                         trust
host    all  postgres    127.0.0.1/32    trust
host    all  trust_user  127.0.0.1/32    trust
host    all  pw_user     127.0.0.1/32    password
host    all  md5_user    127.0.0.1/32    md5
host    all  scram_user  127.0.0.1/32    scram-sha-256
hostssl all  ssl_user    127.0.0.1/32    scram-sha-256
hostssl all  cert_user   127.0.0.1/32    cert
host    all  postgres    ::1/128         trust
host    all  trust_user  ::1/128         trust
HBA

  local tries=0 port
  while :; do
    port=$(free_port)
    as_pg tee "$data/postgresql.auto.conf" >/dev/null <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$sock'
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
ssl_ca_file = 'ca.crt'
ssl_ciphers = 'HIGH:MEDIUM:+3DES:!aNULL'
ssl_ecdh_curve = 'prime256v1'
ssl_min_protocol_version = 'TLSv1.2'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 60
shared_buffers = 32MB
log_min_messages = warning
${PGPEER_EXTRA_CONF:-}
CONF
    if as_pg env OPENSSL_CONF="$dir/openssl.cnf" LC_ALL=C.UTF-8 TZ=UTC \
        "$(pgbin pg_ctl)" -D "$data" -l "$dir/server.log" -w -t 60 start >/dev/null 2>&1; then
      break
    fi
    tries=$((tries + 1))
    if [ $tries -ge 5 ]; then
      echo "pgserver.sh: server did not start" >&2
      cat "$dir/server.log" >&2 || true
      exit 1
    fi
  done

  local psql; psql=$(pgbin psql)
  as_pg "$psql" -X -q -h "$sock" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 >/dev/null <<SQL
CREATE ROLE trust_user LOGIN;
CREATE ROLE pw_user LOGIN PASSWORD 'pw_user_pw';
SET password_encryption = 'md5';
CREATE ROLE md5_user LOGIN PASSWORD 'md5_user_pw';
SET password_encryption = 'scram-sha-256';
CREATE ROLE scram_user LOGIN PASSWORD 'scram_user_pw';
CREATE ROLE ssl_user LOGIN PASSWORD 'ssl_user_pw';
CREATE ROLE cert_user LOGIN;
GRANT ALL ON SCHEMA public TO PUBLIC;
SQL

  cat > "$dir/env" <<ENV
PGPEER_PORT=$port
PGPEER_HOST=127.0.0.1
PGPEER_SOCKDIR=$sock
PGPEER_CERTS=$certs
PGPEER_DIR=$dir
ENV
  echo "PORT=$port"
  echo "DIR=$dir"
}

stop() {
  local dir=$1 data=$1/data pid
  [ -f "$data/postmaster.pid" ] || return 0
  pid=$(head -n 1 "$data/postmaster.pid")
  as_pg "$(pgbin pg_ctl)" -D "$data" -m fast -w -t 60 stop >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

case "${1:-}" in
  start) start "${2:?DIR}" ;;
  stop) stop "${2:?DIR}" ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

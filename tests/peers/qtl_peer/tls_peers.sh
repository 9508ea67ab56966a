#!/usr/bin/env bash
# Starts TLS peers on free loopback ports with the test PKI (CA, RSA, RSA-PSS,
# ECDSA P-256 and P-384 and wildcard leaves, made by the openssl command).
#
#   tls_peers.sh pki                        make the PKI; prints its folder
#   tls_peers.sh start KIND DIR [ARGS...]   start a server in the background;
#                                           prints its port
#   tls_peers.sh client KIND PORT [ARGS...] run a client in the foreground
#   tls_peers.sh stop DIR                   stop the server started into DIR
#
# KIND is openssl (s_server/s_client), gnutls (gnutls-serv/gnutls-cli) or qtl
# (qtl_peer). ARGS go to the program as they are. A server's output goes to
# DIR/out, its port to DIR/port and its process id to DIR/pid.
# Environment: TLS_PEERS_PKI (the PKI folder, default $TMPDIR/qtl-pki-2),
# TLS_PEERS_CERT (the server's leaf, default leaf), QTL_PEER (qtl_peer).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pki=${TLS_PEERS_PKI:-${TMPDIR:-/tmp}/qtl-pki-2}
cert=${TLS_PEERS_CERT:-leaf}
qtl_peer=${QTL_PEER:-qtl_peer}

die() { echo "tls_peers.sh: $*" >&2; exit 2; }

make_pki() { bash "$here/../../crt/qtl/make_pki.sh" "$pki" >&2; }

# A port for a server to take (reserved against other tests, see test_port.py).
free_port() { python3 "$here/../test_port.py"; }

# True once a socket listens on the port (read from the kernel's table, so
# that no probe uses up a one-connection server).
listening() {
  local hex
  hex=$(printf ':%04X ' "$1")
  grep -q "$hex.* 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

start() {
  local kind=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  make_pki
  cat "$pki/$cert.pem" "$pki/inter.pem" > "$dir/chain.pem"
  local port
  rm -f "$dir/port" "$dir/pid"
  case $kind in
    openssl)
      port=$(free_port)
      openssl s_server -accept "127.0.0.1:$port" -cert "$pki/$cert.pem" -key "$pki/$cert.key" \
        -cert_chain "$pki/inter.pem" -quiet "$@" > "$dir/out" 2>&1 < /dev/null &
      ;;
    gnutls)
      port=$(free_port)
      gnutls-serv --port "$port" --x509certfile "$dir/chain.pem" --x509keyfile "$pki/$cert.key" \
        --dhparams "$pki/dh.pem" "$@" > "$dir/out" 2>&1 < /dev/null &
      ;;
    qtl)
      "$qtl_peer" server --listen 0 --port-file "$dir/qtl.port" --cert "$dir/chain.pem" --key "$pki/$cert.key" \
        "$@" > "$dir/out" 2>&1 < /dev/null &
      ;;
    *) die "unknown kind $kind" ;;
  esac
  local pid=$!
  echo "$pid" > "$dir/pid"
  for _ in $(seq 200); do
    # The server's exit first: another process may listen on its port.
    kill -0 "$pid" 2>/dev/null || die "$kind server ended: $(cat "$dir/out")"
    if [ "$kind" = qtl ] && [ -f "$dir/qtl.port" ]; then port=$(cat "$dir/qtl.port"); fi
    if [ -n "${port:-}" ] && listening "$port"; then
      echo "$port" > "$dir/port"
      echo "$port"
      return 0
    fi
    sleep 0.05
  done
  stop "$dir"
  die "$kind server did not listen"
}

client() {
  local kind=$1 port=$2
  shift 2
  make_pki
  case $kind in
    openssl) exec openssl s_client -connect "127.0.0.1:$port" -CAfile "$pki/root.pem" -servername localhost "$@" ;;
    gnutls)
      exec gnutls-cli --port "$port" --x509cafile "$pki/root.pem" --sni-hostname localhost \
        --verify-hostname localhost "$@" 127.0.0.1
      ;;
    qtl) exec "$qtl_peer" client --connect "$port" --ca "$pki/root.pem" --servername localhost "$@" ;;
    *) die "unknown kind $kind" ;;
  esac
}

# Ends only the process recorded in DIR/pid.
stop() {
  local dir=$1 pid
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$dir/pid"
}

[ $# -ge 1 ] || die "usage: tls_peers.sh pki | start KIND DIR [ARGS] | client KIND PORT [ARGS] | stop DIR"
command=$1
shift
case $command in
  pki) make_pki; echo "$pki" ;;
  start) [ $# -ge 2 ] || die "start KIND DIR"; start "$@" ;;
  client) [ $# -ge 2 ] || die "client KIND PORT"; client "$@" ;;
  stop) [ $# -ge 1 ] || die "stop DIR"; stop "$1" ;;
  *) die "unknown command $command" ;;
esac

# Sourced by the federated-login scripts run under with_gateway.sh: the
# peers folder, the server's certificates, and helpers for the fakes they
# start (each ended by the script's exit).
peers=$(cd "$(dirname "$0")/../peers" && pwd)
certs=$PLENTH_TEST_DIR/../srv/certs
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
}
trap cleanup EXIT
free_port() { python3 "$peers/test_port.py"; }
wait_port() {  # wait_port PORT PID: the child's exit first, as another process may hold its port
  for _ in $(seq 1 1200); do
    kill -0 "$2" 2>/dev/null || return 1
    python3 -c "import socket; socket.create_connection(('127.0.0.1',$1),1)" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

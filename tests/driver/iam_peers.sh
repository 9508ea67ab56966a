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
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {  # wait_port PORT PID
  for _ in $(seq 1 1200); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1',$1),1)" 2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

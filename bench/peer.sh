# Shared set-up of the benchmarks that compare against the system's PostgreSQL
# client library. Source it, then call:
#   bench_start_peer BUILD_DIR WORK_PREFIX TARGET...
# It installs what is missing, builds the targets in a release build when they
# are not there, starts a throwaway PostgreSQL 15 (stopped and removed on exit)
# and leaves its facts in PGPEER_* and the scratch folder in $work.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bench_need_pkg() { dpkg -s "$1" >/dev/null 2>&1 || apt-get install -y "$1" >/dev/null; }

bench_start_peer() {
  local build=$1 prefix=$2 t missing=0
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
  trap '"$bench_root/tests/peers/pgserver.sh" stop "$work/srv" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  "$bench_root/tests/peers/pgserver.sh" start "$work/srv" >/dev/null
  # shellcheck disable=SC1091
  . "$work/srv/env"
}

#!/usr/bin/env bash
# The first run: installs what is missing, builds the release configuration and
# shows what the driver does so far.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/deps.sh
plenth_install_packages "${plenth_packages[@]}"

build=${BUILD_DIR:-$root/build/release}
export CCACHE_DIR=${CCACHE_DIR:-$root/build/.ccache}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLENTH_BUILD_TESTS=OFF \
  -DPLENTH_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

so=$build/Drivers/PostgreSQLODBC/liborvaneplenthodbc.so
echo
echo "== driver: $so"
ls -l "$so"
echo "== exported symbols (only ODBC SQL* names are exported):"
nm -D --defined-only "$so" | awk '{print "  " $NF}'
echo "(none yet)" | { nm -D --defined-only "$so" | grep -q . && cat >/dev/null || sed 's/^/  /'; }

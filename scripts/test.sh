#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole suite twice: the x86_64
# build with AddressSanitizer and UndefinedBehaviorSanitizer (all tests, those
# with a PostgreSQL peer included), then the i386 build (unit tests).
# Non-zero on any failure.
#   BUILD_DIR   x86_64 build folder (default: build/test)
#   BUILD_DIR32 i386 build folder (default: build/test-i386)
#   JOBS        parallel jobs of the builds (default: nproc); ctest runs twice as many
#               (see PLENTH_HEAVY_PROCESSORS in cmake/TestHelpers.cmake)
#   PLENTH_SKIP_I386=1  leave the i386 build out (local runs only)
#   PLENTH_I386_EMULATE=1  run the i386 tests through qemu even where the kernel runs them
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/deps.sh
plenth_install_packages "${plenth_packages[@]}"
[ "${PLENTH_SKIP_I386:-0}" = 1 ] || plenth_enable_i386

build=${BUILD_DIR:-$root/build/test}
build32=${BUILD_DIR32:-$root/build/test-i386}
jobs=${JOBS:-$(nproc)}
# Most tests wait on their peers: two ctest slots per core, and the tests that keep a
# core busy take two slots each; no more slots than half-gigabytes of free memory (a
# sanitized test with its server takes a few hundred megabytes), and never fewer than JOBS.
test_jobs=$((jobs * 2))
mem_slots=$(awk '/^MemAvailable:/ { print int($2 / 524288) }' /proc/meminfo 2>/dev/null || echo 0)
if [ "${mem_slots:-0}" -gt 0 ] && [ "$mem_slots" -lt "$test_jobs" ]; then
  test_jobs=$(( mem_slots > jobs ? mem_slots : jobs ))
fi
plenth_ccache_setup "$root"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The 20 slowest tests of each build that ran, at the end (also when a test failed).
# The script's exit status stays the one it ended with; awk reads all of sort's output,
# so no stage of the pipe ends early (a broken pipe would fail the run under pipefail).
slowest() {
  local rc=$? b
  for b in "$build" "$build32"; do
    [ -f "$b/ctest.log" ] || continue
    echo "== 20 slowest tests of $(basename "$b")"
    sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\2 \1/p' "$b/ctest.log" |
      sort -rn | awk 'NR <= 20 { printf "%9.2f s  %s\n", $1, $2 }' || true
  done
  exit "$rc"
}
trap slowest EXIT
rm -f "$build/ctest.log" "$build32/ctest.log"
run_tests() {
  (cd "$1" && ctest --output-on-failure -j "$test_jobs" --timeout 600 2>&1) | tee "$1/ctest.log"
}

start=$(date +%s)
echo "test.sh: $jobs build jobs, $test_jobs test slots"
echo "== x86_64 build (sanitizers)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLENTH_SANITIZE=ON \
  -DPLENTH_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
# The README's first command, scripts/demo.sh, on the build just made, before its tests:
# every step but its own configure runs, so a broken demo fails the run early. It starts
# from a user's environment: without the compiler-cache settings made above.
echo "== scripts/demo.sh on the x86_64 build"
if ! env -u CCACHE_BASEDIR -u CCACHE_NOHASHDIR BUILD_DIR="$build" PLENTH_DEMO_USE_BUILD=1 \
    bash scripts/demo.sh >"$build/demo.log" 2>&1 \
    || ! grep -q '^== done$' "$build/demo.log"; then
  tail -n 40 "$build/demo.log" >&2
  echo "test.sh: scripts/demo.sh failed (whole output in $build/demo.log)" >&2
  exit 1
fi
echo "test.sh: scripts/demo.sh passed ($(grep -c 'Connected!' "$build/demo.log") isql connections)"
run_tests "$build"
echo "test.sh: x86_64 done after $(( $(date +%s) - start ))s"

if [ "${PLENTH_SKIP_I386:-0}" != 1 ]; then
  echo "== i386 build"
  if ! mode=$(plenth_i386_exec_mode); then
    echo "test.sh: this machine cannot run 32-bit x86 programs, natively or emulated" >&2
    exit 1
  fi
  echo "test.sh: the i386 tests run $mode"
  cmake -S . -B "$build32" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i386.cmake" -DPLENTH_SERVER_TESTS=OFF \
    -DPLENTH_BUILD_TESTS=ON >/dev/null
  cmake --build "$build32" -j "$jobs"
  run_tests "$build32"
  echo "test.sh: i386 done after $(( $(date +%s) - start ))s"
fi

if [ "${PLENTH_SKIP_I386:-0}" != 1 ]; then
  # Both driver objects export the same SQL* set.
  so=Drivers/PostgreSQLODBC/liborvaneplenthodbc.so
  if ! diff <(nm -D --defined-only "$build/$so" | awk '{print $NF}' | sort) \
            <(nm -D --defined-only "$build32/$so" | awk '{print $NF}' | sort); then
    echo "test.sh: the x86_64 and i386 driver objects export different symbols" >&2
    exit 1
  fi
  echo "test.sh: x86_64 and i386 driver objects export the same symbols"
fi

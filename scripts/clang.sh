#!/usr/bin/env bash
# By hand, never in CI: the clang builds.
#   scripts/clang.sh suite  clang with AddressSanitizer and UndefinedBehaviorSanitizer
#                           (build/clang): the whole suite, server tests included.
#   scripts/clang.sh tsan   clang with ThreadSanitizer (build/tsan): the multi-threaded
#                           tests, each program REPEAT times (default 20).
#   scripts/clang.sh fuzz   clang with the libFuzzer targets (build/fuzz), built only.
# Installs clang when it is missing.
#   JOBS    parallel jobs (default 3)
#   BUILD   the build folder (default build/clang, build/tsan or build/fuzz)
#   REPEAT  repeats of each ThreadSanitizer program (default 20)
#   TSAN_ONLY  with tsan: only these programs (names separated by spaces)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/deps.sh
plenth_install_packages clang
plenth_ccache_setup "$root"
jobs=${JOBS:-3}
mode=${1:-suite}

configure() {
  CC=clang CXX=clang++ cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DPLENTH_BUILD_TESTS=ON "${@:2}" >/dev/null
}

# The multi-threaded test programs (folder under tests/, program, the cases that
# run threads); the server ones start their own PostgreSQL peer.
tsan_programs=(
  "SupportCore support_core_test CriticalSection.*:ConditionVariable.*:RWLock.*:ThreadSafeLazy.*:SharedObjectConcurrency.*:Semaphore.*:WaitBound.*:SpareBlocksTest.ObjectsMadeAndDroppedOnSeveralThreads*"
  "Threads threads_test -*Death*"
  "Encodings encodings_test Platform.Concurrent*:WideStringConverter.Concurrent*"
  "Tools tools_test ThreadToolsTest.*:Trace.LockedFileOutputFromThreads"
  "Errors errors_test LocalizableTest.CopiesShareAcrossThreads"
  "Errors errors_step_host_test StepHostTest.*"
  "Files files_test FileHandler.EightThreads*"
  "Numbers numbers_strtod_test TalvikStrtod.ThreadsAgreeWithOneThread"
  "Numbers numbers_regex_test SafeRegex.RaisedStackLimit*"
  "Swap swap_test SwapFiles.ThreadsShareTheAccounting:CryptoLoader.InstalledCallbacksSerialise"
  "TypedData value_holder_test SqlCDataPoolTest.EightThreadsGetAndRelease"
  "DSI dsi_test CollationTest.DefaultCollationUnderThreads:MessageConcurrencyTest.*:MessageCacheTest.ReadersBesideAWriter*"
  "DSI/TemporaryTable dsi_temporarytable_test MemoryManagerWaitTest.*:StatementMemoryContextTest.CancelFromAnotherThread*"
  "DriverSupport driversupport_test DSLoggerFiles.WholeLinesWhileSwitching"
  "ODBC odbc_handles_test HandleMaps.ThreadsAddLookUpAndRemove"
  "ODBC odbc_dispatcher_test DispatcherTest.*"
  "ODBC odbc_descriptor_test DescriptorTest.OppositeCopiesOnTwoThreadsFinish"
  "ODBC odbc_driver_test AttributeTest.CancelReaches*:DriverTest.FailedFirstEnvironment*"
  "ODBC odbc_statement_test StatementObjectTest.CancelFromAnotherThread*"
  "ODBC odbc_statement_entries_test StatementEntriesTest.CancelFromAnotherThread*:HandleAllocationTest.*Threads*:HandleAllocationTest.IncreasedConcurrency*"
  "PostgreSQLODBC pgodbc_client_test PGOClientTest.ExecutionTurn:PGOBulkFactoryTest.ThreadsThatAskFirst*"
  "BulkConversion bulk_default_factory_test DefaultFactory.OnePerConnectionAlsoWhenThreadsAskFirst"
  "PostgreSQLODBC pgodbc_client_server_test PGOExecutionServerTest.TransactionCommands:PGOExecutionServerTest.CancelEndsARunningStatement:PGOQueryExecutorServerTest.CancelFromAnotherThread*:PGOQueryExecutorServerTest.NoticesStayWithTheirStatement*"
  "PostgreSQLODBC pgodbc_resultset_server_test PGOBulkFetchServerTest.*"
  "WireProtocolConnect wire_cancel_test WireCancel.CancelFromAnotherThread*"
  "Sockets sockets_test StepTest.*"
  "WireProtocol wire_unit_test WireSocketPair.FarDeadline*"
  "crt/zyl-c-common crt_common_test Logging.Background*:Atomics.*:RefCount.*:Errors.HandlersAndLastError"
  "crt/zyl-c-io crt_io_test EpollEventLoop.ManyThreads*:StandardRetryThreads.*:ChannelTest.Shutdown*"
  "crt/qtl qtl_test QtlRandom.*:QtlErrors.*"
  "CloudSDK/core sdk_core_test SdkSemaphore.*:SdkPooledExecutor.*:SdkDefaultExecutor.*:SdkReaderWriterLock.*:SdkConcurrentStreamBuf.*"
  "CloudSDK/client sdk_client_test SdkRetryStrategy.ConcurrentAcquireAndReleaseEndExact:SdkProfileFiles.TwoThreads*"
)

# The whole-driver programs (program, fetch modes) that run threads on one
# connection: each runs through unixODBC (direct_cancel_race and
# direct_cancel_window without a driver manager) on the driver built here, against a
# PostgreSQL peer behind the start-up gateway with the dialect fixtures, once
# per mode and repeat.
tsan_driver_programs=(
  "dm_shared_connection default declarefetch singlerow multistatements"
  "dm_shared_transactions default declarefetch singlerow multistatements"
  "dm_wait_bounds default declarefetch singlerow multistatements"
  "direct_cancel_race default declarefetch singlerow multistatements"
  "dm_ends_beside_cursor default declarefetch singlerow multistatements"
  "direct_cancel_window default declarefetch singlerow multistatements"
  "dm_async_cancel default declarefetch singlerow multistatements"
  "dm_interleavings default declarefetch singlerow multistatements"
  "dm_pool_threads declarefetch singlerow"
  "dm_busy_handles default declarefetch singlerow multistatements"
  "dm_rollback_beside_cursor declarefetch singlerow"
  "dm_failing_cursors default declarefetch singlerow multistatements"
)

case "$mode" in
  suite)
    build=${BUILD:-$root/build/clang}
    configure "$build" -DPLENTH_SANITIZE=ON
    cmake --build "$build" -j "$jobs"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)
    ;;
  tsan)
    build=${BUILD:-$root/build/tsan}
    configure "$build" -DPLENTH_SANITIZE_THREAD=ON -DPLENTH_SERVER_TESTS=ON
    if [ -n "${TSAN_ONLY:-}" ]; then
      chosen=()
      for p in "${tsan_programs[@]}"; do
        read -r _ prog _ <<<"$p"
        [[ " $TSAN_ONLY " == *" $prog "* ]] && chosen+=("$p")
      done
      tsan_programs=("${chosen[@]}")
      chosen=()
      for p in "${tsan_driver_programs[@]}"; do
        read -r prog _ <<<"$p"
        [[ " $TSAN_ONLY " == *" $prog "* ]] && chosen+=("$p")
      done
      tsan_driver_programs=("${chosen[@]}")
    fi
    targets=()
    for p in "${tsan_programs[@]}"; do read -r _ prog _ <<<"$p"; targets+=("$prog"); done
    for p in "${tsan_driver_programs[@]}"; do read -r prog _ <<<"$p"; targets+=("$prog"); done
    [ ${#tsan_driver_programs[@]} -gt 0 ] && targets+=(orvaneplenthodbc)
    cmake --build "$build" -j "$jobs" --target "${targets[@]}"
    # Any report fails the program, a lock-order inversion (a deadlock that
    # this run did not meet) as much as a race.
    export TSAN_OPTIONS="halt_on_error=1 detect_deadlocks=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp"
    failed=0
    for p in "${tsan_programs[@]}"; do
      read -r dir prog filter <<<"$p"
      log=$build/$prog.tsan.log
      echo "== $prog $filter (x${REPEAT:-20})"
      # A fresh process each time: some cases keep process-wide counts.
      : >"$log"
      for _ in $(seq "${REPEAT:-20}"); do
        if ! (cd "$build" && PLENTH_TEST_TMPROOT="$build/test-tmp" "tests/$dir/$prog" \
            --gtest_filter="$filter" --gtest_brief=1) >>"$log" 2>&1; then
          echo "clang.sh: $prog failed, see $log" >&2
          failed=1
          break
        fi
      done
    done
    for p in "${tsan_driver_programs[@]}"; do
      read -r prog modes <<<"$p"
      log=$build/$prog.tsan.log
      echo "== $prog $modes (x${REPEAT:-20})"
      : >"$log"
      for _ in $(seq "${REPEAT:-20}"); do
        for m in $modes; do
          if ! (cd "$build" && PLENTH_TEST_TMPROOT="$build/test-tmp" "$root/tests/driver/with_gateway.sh" \
              "$root/tests/driver/with_dialect.sh" "tests/driver/$prog" \
              "$build/Drivers/PostgreSQLODBC/liborvaneplenthodbc.so" "$root/Messages" "$m") >>"$log" 2>&1; then
            echo "clang.sh: $prog $m failed, see $log" >&2
            failed=1
            break 2
          fi
        done
      done
    done
    exit $failed
    ;;
  fuzz)
    build=${BUILD:-$root/build/fuzz}
    configure "$build" -DPLENTH_BUILD_FUZZ=ON -DPLENTH_SERVER_TESTS=OFF
    cmake --build "$build" -j "$jobs"
    ;;
  *) echo "usage: $0 suite|tsan|fuzz" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Proves the call-sequence fuzz test's oracle: runs it (under with_gateway.sh)
# with a shim preloaded that injects one fault at a time, and fails unless
# each fault is caught in at least PERCENT of the sequences that met a call
# the fault changed (and at least 3 sequences met one).
#   fuzz_faults.sh DM_CALL_FUZZ DRIVER.so MESSAGES_DIR SHIM.so [PERCENT]
# PLENTH_FUZZ_SEED and PLENTH_FUZZ_COUNT choose the sequences, as for the test.
set -euo pipefail
fuzz=$1 driver=$2 messages=$3 shim=$4 percent=${5:-60}
names=("" "first byte of SQL_C_CHAR text from SQLGetData changed" "SQLGetData in pieces never moves on"
       "a valid SELECT fails with 22012" "SQLMoreResults skips a result" "the first row of each execution is lost")
dir=${PLENTH_TEST_DIR:?run under with_gateway.sh}
bad=0
for fault in 1 2 3 4 5; do
  log=$dir/fault$fault.met out=$dir/fault$fault.out
  : >"$log"
  # The sanitizer's runtime need not come first: the shim is not instrumented.
  PLENTH_FUZZ_FAULT=$fault PLENTH_FUZZ_FAULT_LOG=$log PLENTH_FUZZ_SHRINK=0 \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    LD_PRELOAD="$shim${LD_PRELOAD:+:$LD_PRELOAD}" "$fuzz" "$driver" "$messages" default >"$out" 2>&1 || true
  grep -q "sequences failed" "$out" || { echo "fault $fault: the fuzz test did not finish:"; tail -20 "$out"; bad=1; continue; }
  met=$(awk '{print $1}' "$log" | sort -u)
  failed=$(sed -n 's/^FAIL seed \([0-9]*\) mode default:.*/\1/p' "$out" | sort -u)
  n_met=$(printf '%s\n' "$met" | grep -c . || true)
  n_caught=$(comm -12 <(printf '%s\n' "$met") <(printf '%s\n' "$failed") | grep -c . || true)
  unmet=$(comm -13 <(printf '%s\n' "$met") <(printf '%s\n' "$failed") | tr '\n' ' ')
  missed=$(comm -23 <(printf '%s\n' "$met") <(printf '%s\n' "$failed") | tr '\n' ' ')
  verdict=ok
  if [ "$n_met" -lt 3 ] || [ $((n_caught * 100)) -lt $((n_met * percent)) ]; then verdict=MISSED; bad=1; fi
  echo "fault $fault (${names[$fault]}): caught in $n_caught of $n_met sequences that met it: $verdict"
  [ -z "$missed" ] || echo "  not caught: seeds $missed"
  [ -z "$unmet" ] || echo "  failed without meeting it: seeds $unmet"
done
exit $bad

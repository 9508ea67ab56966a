#!/usr/bin/env bash
# Proves the call-sequence fuzz test's oracle: runs it (under with_gateway.sh)
# with a shim preloaded that injects one fault at a time, and fails unless
# each fault is caught in at least PERCENT of the sequences that met a call
# the fault changed (and at least 3 sequences met one), and in at least its
# share of all the sequences run; where a fault names a kind of call, the
# sequences whose changed calls were all of that kind are held to PERCENT too.
#   fuzz_faults.sh DM_CALL_FUZZ DRIVER.so MESSAGES_DIR SHIM.so [PERCENT]
# PLENTH_FUZZ_SEED and PLENTH_FUZZ_COUNT choose the sequences, as for the test,
# PLENTH_FUZZ_FAULTS the faults (default: all, "1 2 3 4 5").
set -euo pipefail
fuzz=$1 driver=$2 messages=$3 shim=$4 percent=${5:-60}
names=("" "first byte of SQL_C_CHAR text from SQLGetData changed" "SQLGetData in pieces never moves on"
       "a valid SELECT fails with 22012" "SQLMoreResults skips a result" "the first row of each execution is lost")
# Per fault: the share of all sequences run it must fail, in percent, and the
# kind of changed call whose sequences are counted apart (the shim's log names it).
share=(0 0 25 0 0 0)
kind=("" "" SQL_C_CHAR "" "" "")
dir=${PLENTH_TEST_DIR:?run under with_gateway.sh}
bad=0
for fault in ${PLENTH_FUZZ_FAULTS:-1 2 3 4 5}; do
  log=$dir/fault$fault.met out=$dir/fault$fault.out
  : >"$log"
  # The sanitizer's runtime need not come first: the shim is not instrumented.
  PLENTH_FUZZ_FAULT=$fault PLENTH_FUZZ_FAULT_LOG=$log PLENTH_FUZZ_SHRINK=0 \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    LD_PRELOAD="$shim${LD_PRELOAD:+:$LD_PRELOAD}" "$fuzz" "$driver" "$messages" default >"$out" 2>&1 || true
  grep -q "sequences failed" "$out" || { echo "fault $fault: the fuzz test did not finish:"; tail -20 "$out"; bad=1; continue; }
  run=$(sed -n 's/^[0-9]* of \([0-9]*\) sequences failed.*/\1/p' "$out")
  met=$(awk '{print $1}' "$log" | sort -u)
  failed=$(sed -n 's/^FAIL seed \([0-9]*\) mode default:.*/\1/p' "$out" | sort -u)
  n_met=$(printf '%s\n' "$met" | grep -c . || true)
  n_caught=$(comm -12 <(printf '%s\n' "$met") <(printf '%s\n' "$failed") | grep -c . || true)
  unmet=$(comm -13 <(printf '%s\n' "$met") <(printf '%s\n' "$failed") | tr '\n' ' ')
  missed=$(comm -23 <(printf '%s\n' "$met") <(printf '%s\n' "$failed") | tr '\n' ' ')
  verdict=ok
  if [ "$n_met" -lt 3 ] || [ $((n_caught * 100)) -lt $((n_met * percent)) ] ||
     [ $((n_caught * 100)) -lt $((run * ${share[$fault]})) ]; then verdict=MISSED; bad=1; fi
  echo "fault $fault (${names[$fault]}): caught in $n_caught of $n_met sequences that met it, of $run run: $verdict"
  [ -z "$missed" ] || echo "  not caught: seeds $missed"
  [ -z "$unmet" ] || echo "  failed without meeting it: seeds $unmet"
  k=${kind[$fault]}
  [ -n "$k" ] || continue
  only=$(awk -v k="$k" '{ if ($3 == k) mine[$1] = 1; else other[$1] = 1 }
                        END { for (s in mine) if (!(s in other)) print s }' "$log" | sort -u)
  n_only=$(printf '%s\n' "$only" | grep -c . || true)
  n_only_caught=$(comm -12 <(printf '%s\n' "$only") <(printf '%s\n' "$failed") | grep -c . || true)
  verdict=ok
  if [ "$n_only" -lt 3 ] || [ $((n_only_caught * 100)) -lt $((n_only * percent)) ]; then verdict=MISSED; bad=1; fi
  echo "  $k alone: caught in $n_only_caught of $n_only sequences whose changed calls were all $k: $verdict"
done
exit $bad

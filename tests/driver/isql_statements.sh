#!/usr/bin/env bash
# unixODBC's isql (plain calls) and iusql (wide calls) run SQL through the
# driver: a SELECT of several types with NULLs and non-ASCII text,
# INSERT/UPDATE counts, the tables and a table's columns (help), a two-statement
# batch and a missing table's SQLSTATE and text. Run under
# with_gateway.sh with_dialect.sh: isql_statements.sh DRIVER.so MESSAGES_DIR
set -uo pipefail
so=$1 messages=$2 dir=$PLENTH_TEST_DIR port=$PLENTH_GATEWAY_PORT
printf '[Orvane Plenth]\nDriver=%s\n' "$so" >"$dir/odbcinst.ini"
printf '[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\nServer=127.0.0.1\nPort=%s\nDatabase=dialect\nSSLmode=disable\n' \
  "$port" >"$dir/odbc.ini"
printf '[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n' "$messages" >"$dir/driver.ini"
export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini HOME=$dir TMPDIR=$dir TALVIK_ORVANEPLENTH_ODBC_INI=$dir/driver.ini
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# A sanitizer build of the driver needs its runtime loaded first: the build
# names it (clang's driver object does not), or the driver's own dependencies.
asan=${PLENTH_ASAN_RUNTIME:-$(ldd "$so" | awk '/libasan/ {print $3}')}
if [ -n "$asan" ]; then
  export LD_PRELOAD="$asan $(ldd "$so" | awk '/libstdc\+\+/ {print $3}')" ASAN_OPTIONS=detect_leaks=0
fi
queries="select 7::int4 as i, 'gr\u00fc\u00dfe \u2713'::text as t, 2.5::numeric(5,2) as n, null::int4 as z, date '2026-12-17' as d, true as b
create temp table isql_t (a int4, b text)
insert into isql_t values (1, 'one'), (2, 'two'), (3, 'three')
update isql_t set b = upper(b) where a >= 2
help
help isql_t
select a, b from isql_t order by a
select 'first' as r1; select 'second' as r2
select * from isql_missing_table
select 'still here' as after_error"
queries=$(printf '%b' "$queries")
failures=0
for tool in isql iusql; do
  # iusql copies a string onto itself (strncpy), which the sanitizer's
  # interceptor refuses; the driver's own checks stay on.
  out=$(printf '%s\n' "$queries" | ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}replace_str=0 \
    $tool -v -b -c -m20 plenth scram_user scram_user_pw 2>&1)
  ok=1
  for pattern in \
    '^\| 7 +\| gr\xc3\xbc\xc3\x9fe \xe2\x9c\x93 +\| 2\.50 +\| +\| 2026-12-17 *\| 1 +\|' \
    'SQLRowCount returns 3' \
    'SQLRowCount returns 2' \
    '^\| 2 +\| TWO +\|' \
    '^\| 3 +\| THREE +\|' \
    '^\| first +\|' \
    '^\| second +\|' \
    '42P01.*relation "isql_missing_table" does not exist' \
    '^\| still here +\|' \
    '^\| (TABLE_CAT|TABLE_QUALIFIER) +\| (TABLE_SCHEM|TABLE_OWNER) +\| TABLE_NAME +\| TABLE_TYPE +\| REMARKS' \
    '^\| dialect +\| pg_temp_[0-9]+ +\| isql_t +\| a +\| 4 +\| int4 +\|' \
    '^\| dialect +\| pg_temp_[0-9]+ +\| isql_t +\| b +\| (12|-1|-9|-10) +\| text +\|'; do
    if ! grep -qaE -- "$(printf '%b' "$pattern")" <<<"$out"; then
      echo "FAIL $tool: no '$(printf '%b' "$pattern")'"
      ok=0
    fi
  done
  if [ $ok = 1 ]; then
    echo "ok $tool"
  else
    echo "$out"
    failures=$((failures + 1))
  fi
done
[ $failures = 0 ]

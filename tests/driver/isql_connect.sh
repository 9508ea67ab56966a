#!/usr/bin/env bash
# unixODBC's isql and iusql connect by DSN and by DRIVER= string and quit
# cleanly; a wrong password shows the server's text. Run under
# with_gateway.sh: isql_connect.sh DRIVER.so MESSAGES_DIR
set -uo pipefail
so=$1 messages=$2 dir=$PLENTH_TEST_DIR port=$PLENTH_GATEWAY_PORT
printf '[Orvane Plenth]\nDriver=%s\n' "$so" >"$dir/odbcinst.ini"
printf '[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\nServer=127.0.0.1\nPort=%s\nDatabase=postgres\nSSLmode=disable\n' \
  "$port" >"$dir/odbc.ini"
printf '[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\n' "$messages" >"$dir/driver.ini"
export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini HOME=$dir TMPDIR=$dir TALVIK_ORVANEPLENTH_ODBC_INI=$dir/driver.ini
conn="DRIVER={Orvane Plenth};Server=127.0.0.1;Port=$port;Database=postgres;SSLmode=disable;UID=scram_user;PWD=scram_user_pw"
# A sanitizer build of the driver needs its runtime loaded first: the build
# names it (clang's driver object does not), or the driver's own dependencies.
asan=${PLENTH_ASAN_RUNTIME:-$(ldd "$so" | awk '/libasan/ {print $3}')}
if [ -n "$asan" ]; then
  # C hosts load the C++ runtime only with the driver, too late for it.
  export LD_PRELOAD="$asan $(ldd "$so" | awk '/libstdc\+\+/ {print $3}')" ASAN_OPTIONS=detect_leaks=0
fi
failures=0
expect() {  # expect NAME PATTERN COMMAND...: the command's output holds PATTERN
  local name=$1 pattern=$2; shift 2
  local out
  out=$(printf 'quit\n' | "$@" 2>&1)
  if ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL $name: no '$pattern' in:"; echo "$out"; failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}
# iusql connects through SQLDriverConnectW with "DSN=..."; it has no
# connection-string option of its own.
for tool in isql iusql; do
  expect "$tool by DSN" "Connected!" $tool -v plenth scram_user scram_user_pw
  expect "$tool wrong password" "password authentication failed" $tool -v plenth scram_user wrong_pw
done
expect "isql by DRIVER=" "Connected!" isql -v -k "$conn"
# iODBC (4-byte SQLWCHAR): Debian's iodbctest links the manager statically,
# so the driver recognises no manager and finds an installer library by
# itself (no ODBCInstLib). It connects by DSN, with the server and port read
# from the data source, and reads the driver's SQL_DRIVER_NAME and
# SQL_DRIVER_VER.
if command -v iodbctest >/dev/null; then
  printf '[ODBC Drivers]\nOrvane Plenth=Installed\n\n[Orvane Plenth]\nDriver=%s\n' "$so" >"$dir/odbcinst.ini"
  printf '[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-32\n' "$messages" >"$dir/driver.ini"
  ODBCINSTINI=$dir/odbcinst.ini expect "iodbctest by DSN" "Driver: .*(liborvaneplenthodbc" \
    iodbctest "DSN=plenth;UID=scram_user;PWD=scram_user_pw"
  ODBCINSTINI=$dir/odbcinst.ini expect "iodbctest wrong password" "password authentication failed" \
    iodbctest "DSN=plenth;UID=scram_user;PWD=wrong_pw"
fi
[ $failures = 0 ]

#!/usr/bin/env bash
# The driver as a user sets it up: `cmake --install` into a temporary prefix,
# scripts/register.sh into a temporary ODBCSYSINI (unixODBC) and odbcinst.ini
# (iODBC), and isql and iodbctest connecting by a DSN that names only the
# registered driver and the server, with none of the driver's variables set.
# Run under with_gateway.sh with PLENTH_GATEWAY_TLS=1:
#   install_register.sh BUILD_DIR DRIVER.so
set -uo pipefail
build=$1 built_so=$2 dir=$PLENTH_TEST_DIR port=$PLENTH_GATEWAY_PORT
prefix=$dir/prefix
sys=$dir/unixodbc iodbc=$dir/iodbc home=$dir/home
mkdir -p "$sys" "$iodbc" "$home"
failures=0
ok() { echo "ok $1"; }
bad() { echo "FAIL $1"; shift; printf '%s\n' "$@"; failures=$((failures + 1)); }
check() {  # check NAME COMMAND...: the command succeeds
  local name=$1; shift
  local out
  if out=$("$@" 2>&1); then ok "$name"; else bad "$name" "$out"; fi
}

# The programs see only what a user's shell would hold for the driver
# managers: no driver-wide INI variable, no messages folder, no encoding.
# A sanitizer build of the driver needs its runtime loaded first.
host_env=(PATH="$PATH" HOME="$home" TMPDIR="$dir")
# The tests' own TLS policy, locale and time zone, never the machine's.
for v in OPENSSL_CONF GNUTLS_SYSTEM_PRIORITY_FILE LANG LC_ALL TZ; do
  [ -n "${!v:-}" ] && host_env+=("$v=${!v}")
done
asan=${PLENTH_ASAN_RUNTIME:-$(ldd "$built_so" | awk '/libasan/ {print $3}')}
if [ -n "$asan" ]; then
  host_env+=(LD_PRELOAD="$asan $(ldd "$built_so" | awk '/libstdc\+\+/ {print $3}')" ASAN_OPTIONS=detect_leaks=0)
fi
unix_env=(env -i "${host_env[@]}" ODBCSYSINI="$sys" ODBCINI="$home/.odbc.ini")
iodbc_env=(env -i "${host_env[@]}" ODBCINSTINI="$iodbc/odbcinst.ini" ODBCINI="$iodbc/odbc.ini")
query='select 6 * 7 as answer'
isql_run() { printf '%s\n' "$query" | "${unix_env[@]}" isql -b -v plenth scram_user scram_user_pw 2>&1; }
iodbc_run() {
  printf '%s\nquit\n' "$query" |
    "${iodbc_env[@]}" iodbctest "DSN=plenth;UID=scram_user;PWD=scram_user_pw" 2>&1
}

# --- Install: the system's CA bundle by default ---------------------------------
# --strip, as a package would: the sanitizer build's debug information is most of its size.
install_driver() { cmake --install "$build" --prefix "$prefix" --strip; }
if ! out=$(install_driver 2>&1); then
  bad "cmake --install" "$out"; exit 1
fi
libdir=$(find "$prefix" -name liborvaneplenthodbc.so -printf '%h\n' | head -n 1)
share=$prefix/share/orvaneplenth
exports() { nm -D --defined-only "$1" | awk '{print $NF}' | sort; }
[ -n "$libdir" ] && [ "$(exports "$libdir/liborvaneplenthodbc.so")" = "$(exports "$built_so")" ] &&
  ok "driver installed" || bad "driver installed" "$(find "$prefix")"
n_src=$(ls "$(dirname "$0")/../../Messages/en-US/"*.xml | wc -l)
n_inst=$(ls "$libdir/en-US/"*.xml 2>/dev/null | wc -l)
[ "$n_src" -gt 0 ] && [ "$n_src" = "$n_inst" ] && ok "message files beside the driver" ||
  bad "message files beside the driver" "$n_inst of $n_src"
for ca in root.crt cacerts.pem; do
  target=$(readlink "$libdir/$ca" || true)
  [ "$target" = /etc/ssl/certs/ca-certificates.crt ] && ok "$ca links to the system bundle" ||
    bad "$ca links to the system bundle" "$(ls -l "$libdir/$ca" 2>&1)"
done
grep -qx "Driver=$libdir/liborvaneplenthodbc.so" "$share/odbcinst.ini" && ok "template names the driver" ||
  bad "template names the driver" "$(cat "$share/odbcinst.ini")"

# --- unixODBC ---------------------------------------------------------------------
check "register with unixODBC" env ODBCSYSINI="$sys" "$share/register.sh" install unixodbc
check "odbcinst lists the driver" env ODBCSYSINI="$sys" odbcinst -q -d -n "Orvane Plenth"
dsn=$(printf '[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\nServer=127.0.0.1\nPort=%s\nDatabase=postgres\n' "$port")
printf '%s\n' "$dsn" >"$sys/odbc.ini"
# The default mode is verify-ca and root.crt the system's bundle, which does not
# hold the test CA: the server's certificate is refused.
out=$(isql_run); [ -n "${PLENTH_DEBUG:-}" ] && echo "$out"
grep -q "certificate verify failed" <<<"$out" && ! grep -q "^| 42 " <<<"$out" &&
  ok "default verify-ca reads root.crt beside the driver" ||
  bad "default verify-ca reads root.crt beside the driver" "$out"

# --- Install again with a CA file of the user's own --------------------------------
if ! out=$(PLENTH_CA_FILE=$PGPEER_CERTS/ca.crt install_driver 2>&1); then
  bad "cmake --install with PLENTH_CA_FILE" "$out"
fi
[ ! -L "$libdir/root.crt" ] && cmp -s "$libdir/root.crt" "$PGPEER_CERTS/ca.crt" && ok "own CA file installed" ||
  bad "own CA file installed" "$(ls -l "$libdir")"
out=$(isql_run); [ -n "${PLENTH_DEBUG:-}" ] && echo "$out"
grep -q "^| 42 " <<<"$out" && ok "isql by DSN, no variable set" ||
  bad "isql by DSN, no variable set" "$out"
# A plain install keeps the user's own file.
install_driver >/dev/null 2>&1
cmp -s "$libdir/root.crt" "$PGPEER_CERTS/ca.crt" && ok "reinstall keeps the own CA file" ||
  bad "reinstall keeps the own CA file" "$(ls -l "$libdir")"

# --- iODBC ---------------------------------------------------------------------------
if command -v iodbctest >/dev/null; then
  printf '%s\n' "$dsn" >"$iodbc/odbc.ini"
  check "register with iODBC" env ODBCINSTINI="$iodbc/odbcinst.ini" "$share/register.sh" install iodbc
  # Twice leaves one entry.
  env ODBCINSTINI="$iodbc/odbcinst.ini" "$share/register.sh" install iodbc >/dev/null
  [ "$(grep -c '^\[Orvane Plenth\]' "$iodbc/odbcinst.ini")" = 1 ] &&
    [ "$(grep -c '^Orvane Plenth=Installed' "$iodbc/odbcinst.ini")" = 1 ] && ok "iODBC entry once" ||
    bad "iODBC entry once" "$(cat "$iodbc/odbcinst.ini")"
  out=$(iodbc_run); [ -n "${PLENTH_DEBUG:-}" ] && echo "$out"
  grep -q "Driver: .*liborvaneplenthodbc" <<<"$out" && grep -qw 42 <<<"$out" &&
    ok "iodbctest by DSN, no variable set" || bad "iodbctest by DSN, no variable set" "$out"
  check "remove from iODBC" env ODBCINSTINI="$iodbc/odbcinst.ini" "$share/register.sh" remove iodbc
  ! grep -q "Orvane Plenth" "$iodbc/odbcinst.ini" && ok "iODBC entry gone" ||
    bad "iODBC entry gone" "$(cat "$iodbc/odbcinst.ini")"
else
  echo "iodbctest not installed: iODBC part left out"
fi

# --- Removal from unixODBC -------------------------------------------------------------
env ODBCSYSINI="$sys" "$share/register.sh" install unixodbc >/dev/null
check "remove from unixODBC" env ODBCSYSINI="$sys" "$share/register.sh" remove unixodbc
! env ODBCSYSINI="$sys" odbcinst -q -d -n "Orvane Plenth" >/dev/null 2>&1 && ok "unixODBC entry gone" ||
  bad "unixODBC entry gone" "$(cat "$sys/odbcinst.ini")"
out=$(isql_run); [ -n "${PLENTH_DEBUG:-}" ] && echo "$out"
! grep -q "^| 42 " <<<"$out" && ok "no connect once removed" || bad "no connect once removed" "$out"

[ $failures = 0 ]

#!/usr/bin/env bash
# The driver connects with TLS (verify-full) under a restrictive system policy of
# the kind users' machines carry: an OpenSSL configuration without finite-field
# Diffie-Hellman and with P-384 first, and a gnutls policy that disables DHE. The
# gateway's peers keep the tests' own policy; only isql and the driver it loads
# read the strict files. Once with TLS 1.3 and once held to TLS 1.2, where only
# ECDHE suites are left. Run under with_gateway.sh with PLENTH_GATEWAY_TLS=1:
#   isql_tls_policy.sh DRIVER.so MESSAGES_DIR POLICY_DIR
set -uo pipefail
so=$1 messages=$2 policy=$3 dir=$PLENTH_TEST_DIR port=$PLENTH_GATEWAY_PORT
printf '[Orvane Plenth]\nDriver=%s\n' "$so" >"$dir/odbcinst.ini"
printf '[ODBC Data Sources]\n' >"$dir/odbc.ini"
printf '[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\n' "$messages" >"$dir/driver.ini"
export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini HOME=$dir TMPDIR=$dir TALVIK_ORVANEPLENTH_ODBC_INI=$dir/driver.ini
asan=${PLENTH_ASAN_RUNTIME:-$(ldd "$so" | awk '/libasan/ {print $3}')}
if [ -n "$asan" ]; then
  export LD_PRELOAD="$asan $(ldd "$so" | awk '/libstdc\+\+/ {print $3}')" ASAN_OPTIONS=detect_leaks=0
fi
{ cat "$policy/strict-openssl.cnf"; echo "MaxProtocol = TLSv1.2"; } >"$dir/strict-tls12.cnf"
conn="DRIVER={Orvane Plenth};Server=localhost;Port=$port;Database=postgres;SSLmode=verify-full;SSLCertPath=$PGPEER_CERTS/ca.crt;UID=scram_user;PWD=scram_user_pw"
failures=0
# case OPENSSL_CONF VERSION: isql connects and runs a query; the gateway saw the
# client agree on VERSION with an ECDHE or TLS 1.3 suite.
case_run() {
  local conf=$1 version=$2 before out line
  before=$(grep -c '^tls: ' "$PLENTH_GATEWAY_LOG")
  out=$(printf 'select 6 * 7 as answer\n' |
    OPENSSL_CONF=$conf GNUTLS_SYSTEM_PRIORITY_FILE=$policy/strict-gnutls.config \
      isql -b -v -k "$conn" 2>&1)
  line=$(grep '^tls: ' "$PLENTH_GATEWAY_LOG" | sed -n "$((before + 1))p")
  if ! grep -q '| 42' <<<"$out"; then
    echo "FAIL $version under the strict policy: no answer from isql:"; echo "$out"; failures=$((failures + 1))
  elif ! grep -Eq "^tls: $version (TLS_|ECDHE-)" <<<"$line"; then
    echo "FAIL $version under the strict policy: the gateway saw '$line'"; failures=$((failures + 1))
  else
    echo "ok $version under the strict policy ($line)"
  fi
}
case_run "$policy/strict-openssl.cnf" TLSv1.3
case_run "$dir/strict-tls12.cnf" TLSv1.2
[ $failures = 0 ]

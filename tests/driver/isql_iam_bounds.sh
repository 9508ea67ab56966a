#!/usr/bin/env bash
# Federated login where nothing (or nothing usable) comes back, through
# unixODBC (its library called directly, and isql) against fakes that speak
# https, with the gateway's TLS in front of PostgreSQL 15. A login timeout of
# 3 s (SQL_ATTR_LOGIN_TIMEOUT, or ConnectionTimeout from isql) ends a connect
# against a closed port, a cluster service that answers after 60 s, an
# identity provider that answers after 60 s and a peer that never finishes
# TLS, each with HYT00 naming the step, and no request follows the one that
# ran into the deadline; EndpointUrl=http://... is refused
# before any request; no credentials anywhere and an answer without a
# password each fail with their own text; the instance-profile flow takes its
# keys from imds_fake.py and logs in as the minted role. Run under
# with_gateway.sh (with PGPEER_EXTRA_HBA letting minted roles in):
#   isql_iam_bounds.sh DRIVER.so MESSAGES_DIR
set -uo pipefail
so=$1 messages=$2 dir=$PLENTH_TEST_DIR
. "$(dirname "$0")/iam_peers.sh"
wait_file() {  # wait_file FILE PID
  for _ in $(seq 1 1200); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
fake() {  # fake NAME ARGS...: an https_fake.py with the test certificate; its port in $dir/NAME.port
  local name=$1; shift
  python3 "$peers/cloud/https_fake.py" --host 127.0.0.1 --port-file "$dir/$name.port" --record "$dir/$name.jsonl" \
    --cert "$certs/server.crt" --key "$certs/server.key" "$@" >"$dir/$name.log" 2>&1 &
  pids+=($!)
  wait_file "$dir/$name.port" $! || { echo "FAIL the $name fake did not start"; cat "$dir/$name.log"; exit 1; }
  touch "$dir/$name.jsonl"
}

tls=$(free_port)
python3 "$peers/startup_gateway.py" --port "$tls" --upstream-port "$PGPEER_PORT" --tls-cert "$certs/server.crt" \
  --tls-key "$certs/server.key" >"$dir/gateway.log" 2>&1 &
pids+=($!)
wait_port "$tls" $! || { echo "FAIL gateway did not start"; cat "$dir/gateway.log"; exit 1; }

# The minting cluster service; keys the instance-metadata fake hands out
# (prefix ASIAFAKE) act for the owner's account.
printf '{"AKIDCLUSTEROWNER": "owner-secret-81", "ASIAFAKEIMDS0001": "fakeSecretKey/imds+0123456789"}' \
  >"$dir/secrets.json"
PLENTH_FAKE_CLUSTER_SIGNING_NAME=plenth PLENTH_FAKE_ISSUED_ACCOUNT=AKIDCLUSTEROWNER \
PLENTH_FAKE_ROLE_CONNINFO="host=$PGPEER_SOCKDIR port=$PGPEER_PORT user=postgres dbname=postgres" \
  fake plenth --sigv4-secrets "$dir/secrets.json" --service plenth
printf '{"* /": [{"delay": 60, "status": 200}]}' >"$dir/stalled.json"
fake stalled --script "$dir/stalled.json"
printf '{"GET /adfs/ls/IdpInitiatedSignOn.aspx": [{"delay": 60, "status": 200, "body": "<html></html>"}]}' \
  >"$dir/idp.json"
fake idp --script "$dir/idp.json"
fake silent --silent
ns="http://plenth.zylcloud.example/doc/2012-12-01/"
printf '{"POST /": [{"status": 200, "headers": [["Content-Type", "text/xml"]], "body": "<GetClusterCredentialsResponse xmlns=\\"%s\\"><GetClusterCredentialsResult><DbUser>IAM:nopw</DbUser><DbPassword></DbPassword><Expiration>2030-01-01T00:00:00.000Z</Expiration></GetClusterCredentialsResult></GetClusterCredentialsResponse>"}]}' \
  "$ns" >"$dir/nopw.json"
fake nopw --script "$dir/nopw.json"
closed=$(free_port)
IMDS_FAKE_ACCESS_KEY=ASIAFAKEIMDS0001 python3 "$peers/cloud/imds_fake.py" >"$dir/imds.log" 2>&1 &
pids+=($!)
wait_file "$dir/imds.log" $! || { echo "FAIL the instance-metadata fake did not start"; exit 1; }
imds=$(head -1 "$dir/imds.log" | cut -d' ' -f1)

printf '[Orvane Plenth]\nDriver=%s\n' "$so" >"$dir/odbcinst.ini"
: >"$dir/odbc.ini"
printf '[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\n' "$messages" >"$dir/driver.ini"
export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini HOME=$dir TMPDIR=$dir TALVIK_ORVANEPLENTH_ODBC_INI=$dir/driver.ini
export ZYL_NODEX_METADATA_DISABLED=true ZYL_DEFAULT_REGION=test-region-1
unset ZYL_RETRY_MODE ZYL_MAX_ATTEMPTS ZYL_ACCESS_KEY_ID ZYL_SECRET_ACCESS_KEY ZYL_PROFILE
asan=${PLENTH_ASAN_RUNTIME:-$(ldd "$so" | awk '/libasan/ {print $3}')}
if [ -n "$asan" ]; then
  export LD_PRELOAD="$asan $(ldd "$so" | awk '/libstdc\+\+/ {print $3}')" ASAN_OPTIONS=detect_leaks=0
fi
base="DRIVER={Orvane Plenth};IAM=1;ClusterId=alpha-cluster;Region=test-region-1;Database=postgres;"
base+="CaFile=$certs/ca.crt;SSLCertPath=$certs/ca.crt;SSLmode=verify-ca;Server=127.0.0.1;Port=$tls"
keys="DbUser=bounds;AccessKeyID=AKIDCLUSTEROWNER;SecretAccessKey=owner-secret-81"
svc() { echo "https://127.0.0.1:$(cat "$dir/$1.port")"; }
failures=0

# Each stalled case in one process through unixODBC, SQL_ATTR_LOGIN_TIMEOUT set
# to 3 and the SQLDriverConnect call alone timed (pyodbc would try a second,
# ANSI connect after a failed wide one). The default retry strategy (11
# attempts, 51 s of waits on a closed port) stays in force, and the peers
# stall for a minute, so only the login timeout ends these connects: well
# within the timeout plus 15 s however busy the machine, a bound that measures
# the driver's own margin and not the machine's speed.
if ! /usr/bin/python3 - "$base" "$keys" "$(svc stalled)" "$(svc silent)" "https://127.0.0.1:$closed" \
  "$(svc idp)" <<'EOF'; then
import ctypes, sys, time
base, keys, stalled, silent, closed, idp = sys.argv[1:]
odbc = ctypes.CDLL("libodbc.so.2")
H = ctypes.c_void_p
odbc.SQLAllocHandle.argtypes = [ctypes.c_short, H, ctypes.POINTER(H)]
odbc.SQLSetEnvAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLSetConnectAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLDriverConnect.argtypes = [H, H, ctypes.c_char_p, ctypes.c_short, ctypes.c_char_p, ctypes.c_short,
                                  ctypes.POINTER(ctypes.c_short), ctypes.c_ushort]
odbc.SQLGetDiagRec.argtypes = [ctypes.c_short, H, ctypes.c_short, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                               ctypes.c_char_p, ctypes.c_short, ctypes.POINTER(ctypes.c_short)]
odbc.SQLFreeHandle.argtypes = [ctypes.c_short, H]
env = H()
odbc.SQLAllocHandle(1, None, ctypes.byref(env))
odbc.SQLSetEnvAttr(env, 200, H(3), 0)  # ODBC 3


def connect(text):
    dbc = H()
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    odbc.SQLSetConnectAttr(dbc, 103, H(3), -5)  # SQL_ATTR_LOGIN_TIMEOUT, SQL_IS_UINTEGER
    out, length = ctypes.create_string_buffer(2048), ctypes.c_short()
    start = time.monotonic()
    rc = odbc.SQLDriverConnect(dbc, None, text.encode(), len(text), out, 2048, ctypes.byref(length), 0)
    took = time.monotonic() - start
    state, native = ctypes.create_string_buffer(6), ctypes.c_int()
    message, size = ctypes.create_string_buffer(2048), ctypes.c_short()
    odbc.SQLGetDiagRec(2, dbc, 1, state, ctypes.byref(native), message, 2048, ctypes.byref(size))
    odbc.SQLFreeHandle(2, dbc)
    return rc, state.value.decode(), message.value.decode(errors="replace"), took


def port(url):
    return url.rsplit(":", 1)[1]


keyed = base + ";" + keys
cases = [
    ("closed port", keyed + ";EndpointUrl=" + closed, "Plenth GetClusterCredentials at 127.0.0.1:" + port(closed)),
    ("stalled cluster service", keyed + ";EndpointUrl=" + stalled,
     "Plenth GetClusterCredentials at 127.0.0.1:" + port(stalled)),
    ("TLS never finished", keyed + ";EndpointUrl=" + silent, "Plenth GetClusterCredentials at 127.0.0.1:" + port(silent)),
    ("stalled identity provider", base + ";plugin_name=ADFS;idp_host=127.0.0.1;idp_port=" + port(idp) +
     ";UID=alice@corp;PWD=alice-pw;EndpointUrl=" + closed, "the identity provider at 127.0.0.1:" + port(idp)),
]
# The process's first federated login starts the cloud runtime once (its
# threads, its TLS library), work that only the machine's speed bounds; a
# login before the timed ones takes it, so that their bound is the driver's
# own margin.
connect(cases[0][1])
bad = 0
for name, text, step in cases:
    rc, state, message, took = connect(text)
    good = rc == -1 and state == "HYT00" and "Login timeout expired" in message and step in message and took < 18
    print("%s login timeout 3 s, %s: %s in %.1f s" % ("ok" if good else "FAIL", name, state, took))
    if not good:
        print("  rc %d: %s" % (rc, message))
        bad += 1
sys.exit(1 if bad else 0)
EOF
  failures=$((failures + 1))
fi
# The stalled peers saw at most the one request that ran into the deadline
# (none when the deadline passed before it was sent), and no retry after it.
for peer in stalled idp; do
  n=$(wc -l <"$dir/$peer.jsonl")
  if [ "$n" -le 1 ]; then echo "ok the $peer fake saw $n request(s)"; else
    echo "FAIL the $peer fake saw $n requests:"; cat "$dir/$peer.jsonl"; failures=$((failures + 1)); fi
done

expect() {  # expect NAME PATTERN CONNECTION-STRING [VAR=VALUE...]: isql's output for the connect holds PATTERN
  local name=$1 pattern=$2 text=$3 out
  shift 3
  out=$(echo quit | env "$@" isql -v -k "$text" 2>&1)
  if grep -q -- "$pattern" <<<"$out"; then echo "ok $name"; else
    echo "FAIL $name: no '$pattern' in:"; echo "$out"; failures=$((failures + 1))
  fi
}
start=$(date +%s)
expect "isql ConnectionTimeout=3, closed port: HYT00" "HYT00.*Login timeout expired" \
  "$base;$keys;ConnectionTimeout=3;EndpointUrl=https://127.0.0.1:$closed"
took=$(($(date +%s) - start))
# isql's own start and end included; without the timeout the retries wait 51 s.
if [ "$took" -lt 30 ]; then echo "ok isql closed port ended in ${took} s"; else
  echo "FAIL isql closed port took ${took} s"; failures=$((failures + 1)); fi

expect "isql EndpointUrl=http:// refused" "EndpointUrl must be an https URL" \
  "$base;$keys;EndpointUrl=http://127.0.0.1:$(cat "$dir/plenth.port")"
expect "isql StsEndpointUrl=http:// refused" "StsEndpointUrl must be an https URL" \
  "$base;$keys;EndpointUrl=$(svc plenth);StsEndpointUrl=http://127.0.0.1:$(cat "$dir/plenth.port")"
if [ -s "$dir/plenth.jsonl" ]; then
  echo "FAIL a plain-http endpoint was sent a request:"; cat "$dir/plenth.jsonl"; failures=$((failures + 1))
else
  echo "ok no request reached the service over plain http"
fi
expect "isql no credentials anywhere" "No credentials for federated login were found. Tried .*ZYL_ACCESS_KEY_ID" \
  "$base;DbUser=bounds;EndpointUrl=$(svc plenth)"
if [ -s "$dir/plenth.jsonl" ]; then
  echo "FAIL a request went out without credentials"; failures=$((failures + 1))
else
  echo "ok nothing was sent without credentials"
fi
expect "isql answer without a password" "GetClusterCredentials holds no database password" \
  "$base;$keys;EndpointUrl=$(svc nopw)"
expect "isql closed port, no timeout: text without a leading ': '" "Connection error: \[SQLState 08S01\] curlCode: 7" \
  "$base;$keys;EndpointUrl=https://127.0.0.1:$closed" ZYL_RETRY_MODE=standard ZYL_MAX_ATTEMPTS=1

# The instance profile: the role list and the role's keys from the fake
# (token first), signed requests at the minting service, the minted role.
out=$(echo "SELECT current_user" | env -u ZYL_NODEX_METADATA_DISABLED ZYL_NODEX_METADATA_SERVICE_ENDPOINT="http://127.0.0.1:$imds" \
  isql -v -b -k "$base;InstanceProfile=1;DbUser=imds_user;EndpointUrl=$(svc plenth)" 2>&1)
if grep -q "| IAM:imds_user " <<<"$out" && grep -q "^PUT /latest/api/token token=no" "$dir/imds.log" &&
  grep -q "^GET /latest/meta-data/iam/security-credentials token=yes" "$dir/imds.log" &&
  grep -q "^GET /latest/meta-data/iam/security-credentials/fake-role token=yes" "$dir/imds.log"; then
  echo "ok isql instance profile is the minted role"
else
  echo "FAIL isql instance profile:"; echo "$out"; cat "$dir/imds.log"; failures=$((failures + 1))
fi
[ $failures = 0 ]

#!/usr/bin/env bash
# Federated login by DSN through unixODBC's isql and pyodbc: static keys, ClusterId,
# Region, EndpointUrl and CaFile and no Server; the cluster-service fake mints
# the role in the peer and names the TLS gateway as the cluster's endpoint.
# With IAM=1, SSLmode require against a gateway certificate of a foreign CA
# fails, while a password login with it connects. With xmlsec1, an AD FS DSN
# signs in at the identity-provider fake, takes the role at the token fake and
# logs in as the minted role; a wrong password finds no assertion; a BrowserSAML DSN
# connects through the fake URL opener (first on PATH), which fetches the fake's login
# page and posts its SAMLResponse to the driver's local web server. Run under with_gateway.sh
# (with PGPEER_EXTRA_HBA letting minted roles in): isql_iam.sh DRIVER.so MESSAGES_DIR
set -uo pipefail
so=$1 messages=$2 dir=$PLENTH_TEST_DIR
. "$(dirname "$0")/iam_peers.sh"
gateway() {  # gateway PORT CERT KEY
  python3 "$peers/startup_gateway.py" --port "$1" --upstream-port "$PGPEER_PORT" --tls-cert "$2" --tls-key "$3" \
    >>"$dir/gateways.log" 2>&1 &
  pids+=($!)
  wait_port "$1" $! || { echo "FAIL gateway did not start"; cat "$dir/gateways.log"; exit 1; }
}
tls=$(free_port)
gateway "$tls" "$certs/server.crt" "$certs/server.key"
# A certificate for localhost from a CA the connection does not trust.
(cd "$dir" && openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout foreign.key -out foreign.csr \
  >/dev/null 2>&1 && openssl x509 -req -in foreign.csr -CA "$certs/other-ca.crt" -CAkey "$certs/other-ca.key" \
  -set_serial 77 -days 30 -out foreign.crt >/dev/null 2>&1) || { echo "FAIL foreign certificate"; exit 1; }
foreign=$(free_port)
gateway "$foreign" "$dir/foreign.crt" "$dir/foreign.key"
printf '{"AKIDCLUSTEROWNER": "owner-secret-81"}' >"$dir/secrets.json"
PLENTH_FAKE_CLUSTER_SIGNING_NAME=plenth PLENTH_FAKE_ISSUED_ACCOUNT=AKIDCLUSTEROWNER \
PLENTH_FAKE_ROLE_CONNINFO="host=$PGPEER_SOCKDIR port=$PGPEER_PORT user=postgres dbname=postgres" \
PLENTH_FAKE_CLUSTER_ENDPOINT=127.0.0.1:$tls \
  python3 "$peers/cloud/https_fake.py" --host 127.0.0.1 --port-file "$dir/fake.port" --record "$dir/fake.jsonl" \
    --cert "$certs/server.crt" --key "$certs/server.key" --sigv4-secrets "$dir/secrets.json" --service plenth \
    >"$dir/fake.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 1200); do [ -s "$dir/fake.port" ] && break; sleep 0.1; done
fake=$(cat "$dir/fake.port" 2>/dev/null) || { echo "FAIL the cluster-service fake did not start"; exit 1; }

# AD FS: the identity-provider fake signs in alice with an assertion signed by
# xmlsec1; the token fake checks it and issues keys the cluster fake accepts.
adfs=
if command -v xmlsec1 >/dev/null 2>&1; then
  (cd "$dir" && openssl req -x509 -newkey rsa:2048 -nodes -keyout idp.key -out idp.pem -days 2 -subj /CN=test-idp \
    >/dev/null 2>&1) || { echo "FAIL identity-provider certificate"; exit 1; }
  python3 "$peers/idp/saml_make.py" --key "$dir/idp.key" --cert "$dir/idp.pem" --out "$dir/assertion.b64" \
    --attr "Role=qrn:zyl:access::111122223333:role/Analyst,qrn:zyl:access::111122223333:saml-provider/CorpIdp" \
    --attr RoleSessionName=alice --attr DbUser=adfs_alice || { echo "FAIL SAML response"; exit 1; }
  printf '{"user": "alice@corp", "password": "alice-pw", "assertion": "%s", "adfs_action": "path"}' \
    "$(cat "$dir/assertion.b64")" >"$dir/idp.json"
  PLENTH_STS_SAML_CERT=$dir/idp.pem PLENTH_STS_ISSUED_SECRETS=$dir/secrets.json \
    python3 "$peers/cloud/https_fake.py" --host 127.0.0.1 --port-file "$dir/sts.port" --record "$dir/sts.jsonl" \
      --cert "$certs/server.crt" --key "$certs/server.key" --service sts >"$dir/sts.log" 2>&1 &
  pids+=($!)
  PLENTH_IDP_CONFIG=$dir/idp.json \
    python3 "$peers/cloud/https_fake.py" --host 127.0.0.1 --port-file "$dir/idp.port" --record "$dir/idp.jsonl" \
      --cert "$certs/server.crt" --key "$certs/server.key" --service idp >"$dir/idp.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 1200); do [ -s "$dir/sts.port" ] && [ -s "$dir/idp.port" ] && break; sleep 0.1; done
  [ -s "$dir/sts.port" ] && [ -s "$dir/idp.port" ] || { echo "FAIL the token or identity-provider fake did not start"; exit 1; }
  adfs="Driver=Orvane Plenth\nIAM=1\nplugin_name=ADFS\nidp_host=localhost\nidp_port=$(cat "$dir/idp.port")\n"
  adfs+="StsEndpointUrl=https://127.0.0.1:$(cat "$dir/sts.port")\nEndpointUrl=https://127.0.0.1:$fake\n"
  adfs+="ClusterId=alpha-cluster\nRegion=test-region-1\nCaFile=$certs/ca.crt\nDatabase=postgres\n"
  adfs+="SSLCertPath=$certs/ca.crt\nSSLmode=verify-ca\nUID=alice@corp\n"
  mkdir -p "$dir/openers"
  python3 "$peers/idp/fake_opener.py" --install "$dir/openers" xdg-open sensible-browser x-www-browser gnome-open ||
    { echo "FAIL fake opener"; exit 1; }
  printf '{"ca": "%s"}' "$certs/ca.crt" >"$dir/openers.json"
  listen=$(free_port)
  login_url="https://localhost:$(cat "$dir/idp.port")/browser/saml?listen=$listen"
  browser="Driver=Orvane Plenth\nIAM=1\nplugin_name=BrowserSAML\nlogin_url=$login_url\nlisten_port=$listen\n"
  browser+="idp_response_timeout=60\nStsEndpointUrl=https://127.0.0.1:$(cat "$dir/sts.port")\n"
  browser+="EndpointUrl=https://127.0.0.1:$fake\nClusterId=alpha-cluster\nRegion=test-region-1\nCaFile=$certs/ca.crt\n"
  browser+="Database=postgres\nSSLCertPath=$certs/ca.crt\nSSLmode=verify-ca\n"
fi

printf '[Orvane Plenth]\nDriver=%s\n' "$so" >"$dir/odbcinst.ini"
iam="Driver=Orvane Plenth\nIAM=1\nAccessKeyID=AKIDCLUSTEROWNER\nSecretAccessKey=owner-secret-81\nClusterId=alpha-cluster\n"
iam+="Region=test-region-1\nEndpointUrl=https://127.0.0.1:$fake\nCaFile=$certs/ca.crt\nDatabase=postgres\n"
iam+="SSLCertPath=$certs/ca.crt\nDbUser=odbc_iam\n"
printf "[ODBC Data Sources]\niam=Orvane Plenth\niam_foreign=Orvane Plenth\n\n"'[iam]\n'"${iam}SSLmode=verify-ca\n\n"'[iam_foreign]\n'"${iam}SSLmode=require\nServer=127.0.0.1\nPort=$foreign\n" \
  >"$dir/odbc.ini"
if [ -n "$adfs" ]; then
  printf '[adfs]\n'"${adfs}"'PWD=alice-pw\n\n[adfs_wrong]\n'"${adfs}"'PWD=not-her-password\n' >>"$dir/odbc.ini"
  printf '\n[browser_saml]\n'"${browser}" >>"$dir/odbc.ini"
fi
printf '[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\n' "$messages" >"$dir/driver.ini"
export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini HOME=$dir TMPDIR=$dir TALVIK_ORVANEPLENTH_ODBC_INI=$dir/driver.ini
export ZYL_NODEX_METADATA_DISABLED=true ZYL_RETRY_MODE=standard ZYL_MAX_ATTEMPTS=1
asan=${PLENTH_ASAN_RUNTIME:-$(ldd "$so" | awk '/libasan/ {print $3}')}
if [ -n "$asan" ]; then
  export LD_PRELOAD="$asan $(ldd "$so" | awk '/libstdc\+\+/ {print $3}')" ASAN_OPTIONS=detect_leaks=0
fi
failures=0
expect() {  # expect NAME PATTERN INPUT COMMAND...: the command's output holds PATTERN
  local name=$1 pattern=$2 input=$3; shift 3
  local out
  out=$(printf '%s\n' "$input" | "$@" 2>&1)
  if ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL $name: no '$pattern' in:"; echo "$out"; failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}
expect "isql IAM DSN connects" "Connected!" quit isql -v iam
expect "isql IAM DSN is the minted role" "| IAM:odbc_iam " "SELECT current_user" isql -v -b iam
expect "isql IAM require, foreign CA" "certificate verify failed" quit isql -v iam_foreign
expect "isql IAM require, foreign CA: why and which setting" \
  "Federated login needs a verified server certificate.*set SSLCertPath" quit isql -v iam_foreign
expect "isql password require, foreign CA" "Connected!" quit isql -v -k \
  "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=$foreign;Database=postgres;SSLmode=require;UID=scram_user;PWD=scram_user_pw"
if [ -n "$adfs" ]; then
  expect "isql ADFS DSN is the minted role" "| IAM:adfs_alice " "SELECT current_user" isql -v -b adfs
  expect "isql ADFS wrong password" "SAML assertion not found." quit isql -v adfs_wrong
  expect "isql BrowserSAML DSN is the minted role" "| IAM:adfs_alice " "SELECT current_user" \
    env PLENTH_OPENER_RECORD="$dir/openers.jsonl" PLENTH_OPENER_CONFIG="$dir/openers.json" PATH="$dir/openers:$PATH" \
    isql -v -b browser_saml
  if python3 -c 'import json, sys
runs = [json.loads(l) for l in open(sys.argv[1])]
sys.exit(0 if runs[0] == {"name": "xdg-open", "argv": [sys.argv[2]], "pid": runs[0]["pid"]}
         and runs[1] == {"name": "xdg-open", "posted": "200"} else 1)' "$dir/openers.jsonl" "$login_url" 2>/dev/null; then
    echo "ok isql BrowserSAML opener got login_url as its one argument"
  else
    echo "FAIL isql BrowserSAML opener runs:"; cat "$dir/openers.jsonl"; failures=$((failures + 1))
  fi
else
  echo "ok (skipped) the AD FS and BrowserSAML DSNs need xmlsec1"
fi
pyodbc_user=$(/usr/bin/python3 -c '
import pyodbc, sys
cur = pyodbc.connect("DSN=iam", autocommit=True).cursor()
print(cur.execute("SELECT current_user").fetchone()[0])
if len(sys.argv) > 1:
    adfs = pyodbc.connect("DSN=adfs", autocommit=True).cursor()
    print("adfs:", adfs.execute("SELECT current_user").fetchone()[0])
try:
    pyodbc.connect("DSN=iam_foreign")
    print("foreign CA accepted")
except pyodbc.Error as e:
    print("foreign:", e)
' ${adfs:+adfs} 2>&1)
if grep -qx "IAM:odbc_iam" <<<"$pyodbc_user" && grep -q "^foreign:.*certificate verify failed" <<<"$pyodbc_user" &&
  { [ -z "$adfs" ] || grep -qx "adfs: IAM:adfs_alice" <<<"$pyodbc_user"; }; then
  echo "ok pyodbc IAM DSN is the minted role; foreign CA refused"
else
  echo "FAIL pyodbc IAM DSN:"; echo "$pyodbc_user"; failures=$((failures + 1))
fi
[ $failures = 0 ]

#!/usr/bin/env bash
# A throwaway Kerberos realm in a folder: "start DIR" makes the database, a
# user and a service principal with their keytabs, starts krb5kdc on a free
# loopback port and fills the user's credential cache; "stop DIR" ends that
# KDC by its pid file only.
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?folder}
realm=PLENTH.TEST

case "$cmd" in
stop)
  if [ -f "$dir/kdc.pid" ]; then
    kill "$(cat "$dir/kdc.pid")" 2>/dev/null || true
    rm -f "$dir/kdc.pid"
  fi
  exit 0
  ;;
start) ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac

for tool in krb5kdc kdb5_util kadmin.local kinit; do
  command -v "$tool" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin:/usr/bin
  command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool" >&2; exit 3; }
done
mkdir -p "$dir"
port=$(python3 "$(dirname "$0")/test_port.py")
cat >"$dir/krb5.conf" <<CONF
[libdefaults]
    default_realm = $realm
    dns_lookup_kdc = false
    dns_lookup_realm = false
    dns_canonicalize_hostname = false
    rdns = false
    udp_preference_limit = 1
[realms]
    $realm = {
        kdc = 127.0.0.1:$port
    }
CONF
cat >"$dir/kdc.conf" <<CONF
[kdcdefaults]
    kdc_ports = $port
    kdc_tcp_ports = $port
[realms]
    $realm = {
        database_name = $dir/principal
        key_stash_file = $dir/stash
        acl_file = $dir/kadm5.acl
        kdc_listen = 127.0.0.1:$port
        kdc_tcp_listen = 127.0.0.1:$port
    }
[logging]
    kdc = FILE:$dir/kdc.log
CONF
: >"$dir/kadm5.acl"
export KRB5_CONFIG=$dir/krb5.conf KRB5_KDC_PROFILE=$dir/kdc.conf
kdb5_util -r "$realm" -P "master-$$-$RANDOM" create -s >"$dir/setup.log" 2>&1
{
  kadmin.local -r "$realm" -q "addprinc -randkey user"
  kadmin.local -r "$realm" -q "addprinc -randkey plenth/localhost"
  kadmin.local -r "$realm" -q "ktadd -k $dir/user.keytab user"
  kadmin.local -r "$realm" -q "ktadd -k $dir/service.keytab plenth/localhost"
} >>"$dir/setup.log" 2>&1
krb5kdc -n -r "$realm" >>"$dir/kdc.out" 2>&1 &
echo $! >"$dir/kdc.pid"
for _ in $(seq 1 600); do
  if KRB5CCNAME="FILE:$dir/ccache" kinit -k -t "$dir/user.keytab" "user@$realm" >>"$dir/setup.log" 2>&1; then
    echo "$port"
    exit 0
  fi
  sleep 0.1
done
echo "the KDC did not answer on port $port" >&2
"$0" stop "$dir"
exit 4

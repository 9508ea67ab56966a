#!/usr/bin/env bash
# Builds the test PKI of the TLS library tests with the openssl command into
# $1 (made atomically: a finished folder is reused).
set -euo pipefail
dest=$1
[ -f "$dest/done" ] && exit 0
mkdir -p "$(dirname "$dest")"
work=$(mktemp -d "$dest.XXXXXX")
cd "$work"
o() { openssl "$@" 2>/dev/null; }

rsa() { o genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key"; }
ec() { o genpkey -algorithm EC -pkeyopt ec_paramgen_curve:"${2:-P-256}" -out "$1.key"; }
pss() { o genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -out "$1.key"; }

# sign NAME ISSUER SUBJECT EXTENSIONS [DAYS]
sign() {
  printf '%b\n' "$4" > "$1.ext"
  o req -new -key "$1.key" -subj "$3" -out "$1.csr"
  o x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -set_serial "0x$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')" \
    -days "${5:-3650}" -sha256 -extfile "$1.ext" -out "$1.pem"
}
ca_ext='basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign'
leaf_ext() { printf 'basicConstraints=critical,CA:FALSE\nsubjectAltName=%s' "$1"; }

rsa root
o req -x509 -new -key root.key -subj "/CN=Qtl Test Root" -days 3650 -sha256 \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out root.pem
rsa inter; sign inter root "/CN=Qtl Test Intermediate" "$ca_ext"
rsa leaf; sign leaf inter "/CN=localhost" "$(leaf_ext 'DNS:localhost,DNS:WWW.Example.COM,IP:127.0.0.1')"
pss leafpss; sign leafpss inter "/CN=localhost" "$(leaf_ext 'DNS:localhost')"
ec leafec; sign leafec inter "/CN=localhost" "$(leaf_ext 'DNS:localhost')"
ec leafec384 P-384; sign leafec384 inter "/CN=localhost" "$(leaf_ext 'DNS:localhost')"
rsa wild; sign wild inter "/CN=wild" "$(leaf_ext 'DNS:*.example.com')"
rsa uri; sign uri inter "/CN=uri.example.com" "$(leaf_ext 'URI:https://other.example.org/')"
rsa dnscn; sign dnscn inter "/CN=cn.example.com" "$(leaf_ext 'DNS:other.example.com')"
rsa cnonly; sign cnonly inter "/CN=cnonly.example.com" 'basicConstraints=critical,CA:FALSE'
rsa ipv6; sign ipv6 inter "/CN=v6" "$(leaf_ext 'IP:::1')"
# Name constraints: the intermediate may only issue for .allowed.test.
rsa nc; sign nc root "/CN=Qtl Constrained" "$ca_ext\nnameConstraints=critical,permitted;DNS:.allowed.test"
rsa ncgood; sign ncgood nc "/CN=ok.allowed.test" "$(leaf_ext 'DNS:ok.allowed.test')"
rsa ncbad; sign ncbad nc "/CN=bad.other.test" "$(leaf_ext 'DNS:bad.other.test')"
# Another root nobody trusts.
rsa stranger
o req -x509 -new -key stranger.key -subj "/CN=Stranger Root" -days 3650 -sha256 \
  -addext "basicConstraints=critical,CA:TRUE" -out stranger.pem
rsa strangerleaf; sign strangerleaf stranger "/CN=localhost" "$(leaf_ext 'DNS:localhost')"
# Eight certificates: six intermediates under the root, then a leaf.
prev=root
for i in 1 2 3 4 5 6; do
  rsa "deep$i"; sign "deep$i" "$prev" "/CN=Deep $i" "$ca_ext"; prev="deep$i"
done
rsa deepleaf; sign deepleaf "$prev" "/CN=localhost" "$(leaf_ext 'DNS:localhost')"
# A leaf with basic constraints as a critical extension and a UTF8String one.
rsa ext; sign ext inter "/CN=ext" "$(leaf_ext 'DNS:ext.test')\n1.2.3.4.5.6.7=ASN1:UTF8String:hello ext"

# OCSP responses for the RSA leaf, signed by its issuer.
serial() { o x509 -in "$1.pem" -noout -serial | cut -d= -f2; }
subject() { o x509 -in "$1.pem" -noout -subject -nameopt compat | sed 's/^subject=//'; }
expiry=$(date -u -d '+10 years' +%y%m%d%H%M%SZ)
now=$(date -u +%y%m%d%H%M%SZ)
printf 'V\t%s\t\t%s\tunknown\t%s\n' "$expiry" "$(serial leaf)" "$(subject leaf)" > good.idx
printf 'R\t%s\t%s\t%s\tunknown\t%s\n' "$expiry" "$now" "$(serial leaf)" "$(subject leaf)" > revoked.idx
o ocsp -issuer inter.pem -cert leaf.pem -no_nonce -reqout ocsp.req
o ocsp -index good.idx -CA inter.pem -rsigner inter.pem -rkey inter.key -reqin ocsp.req -ndays 1 -respout ocsp_good.der
o ocsp -index good.idx -CA inter.pem -rsigner inter.pem -rkey inter.key -reqin ocsp.req -respout ocsp_nonext.der
o ocsp -index revoked.idx -CA inter.pem -rsigner inter.pem -rkey inter.key -reqin ocsp.req -ndays 1 -respout ocsp_revoked.der
o ocsp -index good.idx -CA inter.pem -rsigner stranger.pem -rkey stranger.key -reqin ocsp.req -ndays 1 -respout ocsp_untrusted.der

# DH parameters, a CA directory with hashed names.
o genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out dh.pem
mkdir cadir
cp root.pem cadir/root.pem
o rehash cadir || (cd cadir && ln -s root.pem "$(openssl x509 -in root.pem -noout -hash).0")
cat leaf.pem inter.pem > leafchain.pem
touch done
mv -T "$work" "$dest" 2>/dev/null || rm -rf "$work"
[ -f "$dest/done" ]

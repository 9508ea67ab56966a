#!/usr/bin/env python3
"""Reference implementation of version-4 / 4a request signing for the auth tests.

Reads one case as JSON on stdin and writes the expected texts as JSON on
stdout. Written from the published algorithm with hashlib and hmac only.

Case keys: method, path (with query), headers [[name, value], ...], body
(text, or null for no body), region, service, date ("YYYYmmddTHHMMSSZ"),
v4a, query_signing, double_encode, normalize, omit_token, content_header,
signed_body_value, unsigned_headers (names the predicate refuses),
access_key_id, secret, token, expiration.
Extra modes: {"derive": true, access_key_id, secret} gives the v4a scalar and
the public point as openssl derives it from that scalar; {"verify": true, x, y,
string_to_sign, signature} checks an ECDSA signature with openssl; {"hmac":
true, secret, date, region, service, string_to_sign} gives a v4 signature.
"""
import hashlib
import hmac
import json
import subprocess
import sys
import tempfile

SKIPPED = {"x-vrzn-trace-id", "user-agent", "connection", "sec-websocket-key", "sec-websocket-protocol",
           "sec-websocket-version", "upgrade"}
FORBIDDEN_HEADERS = {"x-vrz-content-sha256", "x-vrz-date", "authorization", "x-vrz-region-set",
                     "x-vrz-security-token"}
FORBIDDEN_PARAMS = {"x-vrz-signature", "x-vrz-date", "x-vrz-credential", "x-vrz-algorithm", "x-vrz-signedheaders",
                    "x-vrz-security-token", "x-vrz-expires", "x-vrz-region-set"}
UNRESERVED = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")
N = 0xffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551
WS = b" \t\n\v\f\r"


def encode(data, keep_slash):
    out = []
    for b in data:
        if b in UNRESERVED or (keep_slash and b == ord("/")):
            out.append(chr(b))
        else:
            out.append("%%%02X" % b)
    return "".join(out).encode()


def decode(data):
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i] == ord("%"):
            out.append(int(data[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


def normalize(path):
    kept = []
    for seg in path.split(b"/"):
        if seg in (b"", b"."):
            continue
        if seg == b"..":
            if kept:
                kept.pop()
            continue
        kept.append(seg)
    out = b"/" + b"/".join(kept)
    if kept and path.endswith(b"/"):
        out += b"/"
    return out


def collapse(value):
    value = value.strip(WS)
    out = bytearray()
    prev_ws = False
    for b in value:
        if b in WS:
            if not prev_ws:
                out.append(0x20)
            prev_ws = True
        else:
            out.append(b)
            prev_ws = False
    return bytes(out)


def hexsha(data):
    return hashlib.sha256(data).hexdigest().encode()


def derive_scalar(access_key_id, secret):
    key = b"ZYL4A" + secret
    for counter in range(1, 255):
        fixed = b"\x00\x00\x00\x01" + b"ZYL4-ECDSA-P256-SHA256" + b"\x00" + access_key_id + bytes([counter]) + \
            b"\x00\x00\x01\x00"
        k0 = int.from_bytes(hmac.new(key, fixed, hashlib.sha256).digest(), "big")
        if k0 <= N - 2:
            return k0 + 1
    raise ValueError("no scalar")


def openssl_public_point(d):
    # SEC 1 private key on prime256v1 without the optional public key.
    der = bytes.fromhex("30310201010420") + d.to_bytes(32, "big") + bytes.fromhex("a00a06082a8648ce3d030107")
    with tempfile.NamedTemporaryFile(suffix=".der") as f:
        f.write(der)
        f.flush()
        pub = subprocess.run(["openssl", "ec", "-inform", "DER", "-in", f.name, "-pubout", "-outform", "DER"],
                             check=True, capture_output=True).stdout
    point = pub[-65:]
    assert point[0] == 4
    return point[1:33].hex(), point[33:].hex()


def sign(case):
    b = lambda s: s.encode()
    v4a = case.get("v4a", False)
    presign = case.get("query_signing", False)
    date = b(case["date"])
    date8 = date[:8]
    region, service = b(case["region"]), b(case["service"])
    akid, secret = b(case["access_key_id"]), b(case.get("secret", ""))
    token = b(case.get("token") or "")
    omit = case.get("omit_token", False)
    added_headers, added_params = [], []

    if case.get("signed_body_value"):
        payload_hash = b(case["signed_body_value"])
    else:
        body = case.get("body")
        payload_hash = hexsha(b(body) if body is not None else b"")

    scope = date8 + b"/" + (b"" if v4a else region + b"/") + service + b"/zyl4_request"
    access_scope = akid + b"/" + scope
    algorithm = b"ZYL4-ECDSA-P256-SHA256" if v4a else b"ZYL4-HMAC-SHA256"

    headers = [(b(n), b(v)) for n, v in case.get("headers", [])]
    for n, _ in headers:
        if n.lower() in FORBIDDEN_HEADERS:
            return {"error": "header"}
    unsigned = {u.lower() for u in case.get("unsigned_headers", [])}
    entries = []
    for i, (n, v) in enumerate(headers):
        if n.decode().lower() in unsigned or n.decode().lower() in SKIPPED:
            continue
        entries.append((n, v, i))

    def add_header(n, v):
        entries.append((n, v, len(entries)))
        added_headers.append([n.decode(), v.decode()])

    if not presign:
        if token:
            if omit:
                added_headers.append(["X-Vrz-Security-Token", token.decode()])
            else:
                add_header(b"X-Vrz-Security-Token", token)
        add_header(b"X-Vrz-Date", date)
        if v4a:
            add_header(b"X-Vrz-Region-Set", region)
        if case.get("content_header"):
            add_header(b"x-vrz-content-sha256", payload_hash)
    entries.sort(key=lambda e: (e[0].lower(), e[2]))
    lines, names = [], []
    for n, v, _ in entries:
        ln = n.lower()
        if names and names[-1] == ln:
            lines[-1] += b"," + collapse(v)
        else:
            names.append(ln)
            lines.append(ln + b":" + collapse(v))
    signed_headers = b";".join(names)

    full = b(case["path"])
    path, _, query = full.partition(b"?")
    if case.get("normalize", True):
        path = normalize(path)
    if case.get("double_encode", True):
        path = encode(path, True)

    params = []
    for piece in query.split(b"&") if query else []:
        if not piece:
            continue
        k, _, v = piece.partition(b"=")
        params.append((decode(k), decode(v)))
    for k, _ in params:
        if k.lower().decode("latin-1") in FORBIDDEN_PARAMS:
            return {"error": "param"}

    def add_param(k, v, signed=True):
        if signed:
            params.append((k, v))
        added_params.append([encode(k, False).decode(), encode(v, False).decode()])

    if presign:
        add_param(b"X-Vrz-Algorithm", algorithm)
        add_param(b"X-Vrz-Credential", access_scope)
        add_param(b"X-Vrz-Date", date)
        add_param(b"X-Vrz-SignedHeaders", signed_headers)
        if case.get("expiration", 0):
            add_param(b"X-Vrz-Expires", str(case["expiration"]).encode())
        if token:
            add_param(b"X-Vrz-Security-Token", token, not omit)
        if v4a:
            add_param(b"X-Vrz-Region-Set", region)
    enc = sorted((encode(k, False), encode(v, False)) for k, v in params)
    canonical_query = b"&".join(k + b"=" + v for k, v in enc)

    canonical = b(case["method"]) + b"\n" + path + b"\n" + canonical_query + b"\n" + b"\n".join(lines) + b"\n\n" + \
        signed_headers + b"\n" + payload_hash
    string_to_sign = algorithm + b"\n" + date + b"\n" + scope + b"\n" + hexsha(canonical)
    out = {"canonical_request": canonical.decode(), "string_to_sign": string_to_sign.decode(),
           "signed_headers": signed_headers.decode()}
    if not v4a:
        k = b"ZYL4" + secret
        for part in (date8, region, service, b"zyl4_request"):
            k = hmac.new(k, part, hashlib.sha256).digest()
        signature = hmac.new(k, string_to_sign, hashlib.sha256).hexdigest()
        out["signature"] = signature
        if presign:
            added_params.append(["X-Vrz-Signature", signature])
        else:
            added_headers.append(["Authorization", algorithm.decode() + " Credential=" + access_scope.decode() +
                                  ", SignedHeaders=" + signed_headers.decode() + ", Signature=" + signature])
    out["headers"] = added_headers
    out["params"] = added_params
    return out


def verify(case):
    """Checks an ECDSA signature (hex DER) over the string to sign with openssl."""
    x, y = case["x"], case["y"]
    spki = bytes.fromhex("3059301306072a8648ce3d020106082a8648ce3d03010703420004") + bytes.fromhex(x) + \
        bytes.fromhex(y)
    with tempfile.TemporaryDirectory() as d:
        open(d + "/pub.der", "wb").write(spki)
        open(d + "/sig.der", "wb").write(bytes.fromhex(case["signature"].strip("*")))
        open(d + "/msg", "wb").write(case["string_to_sign"].encode())
        r = subprocess.run(["openssl", "dgst", "-sha256", "-verify", d + "/pub.der", "-keyform", "DER",
                            "-signature", d + "/sig.der", d + "/msg"], capture_output=True)
    return {"verified": r.returncode == 0}


def hmac_signature(case):
    """The version-4 signature of a given string to sign."""
    k = b"ZYL4" + case["secret"].encode()
    for part in (case["date"][:8], case["region"], case["service"], "zyl4_request"):
        k = hmac.new(k, part.encode(), hashlib.sha256).digest()
    return {"signature": hmac.new(k, case["string_to_sign"].encode(), hashlib.sha256).hexdigest()}


def main():
    case = json.load(sys.stdin)
    if case.get("hmac"):
        out = hmac_signature(case)
    elif case.get("derive"):
        d = derive_scalar(case["access_key_id"].encode(), case["secret"].encode())
        x, y = openssl_public_point(d)
        out = {"d": "%064x" % d, "x": x, "y": y}
    elif case.get("verify"):
        out = verify(case)
    else:
        out = sign(case)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()

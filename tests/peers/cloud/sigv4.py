#!/usr/bin/env python3
"""Version-4 request signing as a server checks it, standard library only.

Works from the request as it arrives: the path and query string exactly as
sent, the headers, and the secret key of the access key id named in the
credential scope. As a module it serves the fake service; as a command it
reads one JSON request description on stdin and prints the canonical request,
the string to sign and the signature as JSON:

  {"method": "GET", "path": "/a%20b", "query": "b=2&a=1", "headers": {...},
   "signed_headers": "host;x-vrz-date", "payload_hash": "...", "secret": "...",
   "date": "20260102T030405Z", "region": "r", "service": "s",
   "double_encode": true}
"""
import hashlib
import hmac
import json
import sys
import urllib.parse

ALGORITHM = "ZYL4-HMAC-SHA256"
KEY_PREFIX = "ZYL4"
TERMINATOR = "zyl4_request"
EMPTY_HASH = hashlib.sha256(b"").hexdigest()
# The opening request of an event stream: its body is the signed messages.
STREAMING_EVENTS = "STREAMING-ZYL4-HMAC-SHA256-EVENTS"
UNRESERVED = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"


def uri_encode(data):
    """Percent-encodes every byte outside the unreserved set, upper-case hex."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    return "".join(chr(b) if b in UNRESERVED else "%%%02X" % b for b in data)


def canonical_path(wire_path, double_encode):
    """Wire segments are the once-encoded names; empty segments vanish."""
    trailing = wire_path.endswith("/")
    segments = [s for s in wire_path.split("/") if s]
    if not segments:
        return "/"
    if double_encode:
        parts = [uri_encode(s) for s in segments]
    else:
        parts = [uri_encode(urllib.parse.unquote_to_bytes(s)) for s in segments]
    return "/" + "/".join(parts) + ("/" if trailing else "")


def canonical_query(query):
    """Sorted by name, then value, in byte order; a lone key gets '='."""
    if not query:
        return ""
    if "=" not in query:
        return query + "="
    pairs = []
    for item in query.split("&"):
        name, _, value = item.partition("=")
        pairs.append((name, value))
    pairs.sort(key=lambda p: (p[0].encode(), p[1].encode()))
    return "&".join(n + "=" + v for n, v in pairs)


def canonical_value(value):
    ws = " \t\n\v\f\r"
    lines = [l for l in value.strip(ws).split("\n") if l]
    if not lines:
        return ""
    text = lines[0] + "".join(" " + l.strip(ws) for l in lines[1:])
    while "  " in text:
        text = text.replace("  ", " ")
    return text


def canonical_request(method, wire_path, query, headers, signed_headers, payload_hash, double_encode=True):
    lower = {k.strip().lower(): v for k, v in headers.items()}
    names = signed_headers.split(";") if signed_headers else []
    header_lines = "".join(n + ":" + canonical_value(lower.get(n, "")) + "\n" for n in names)
    return "\n".join([method, canonical_path(wire_path, double_encode), canonical_query(query),
                      header_lines, signed_headers, payload_hash])


def _hmac(key, msg):
    return hmac.new(key, msg.encode("utf-8"), hashlib.sha256).digest()


def signing_key(secret, short_date, region, service):
    k = _hmac((KEY_PREFIX + secret).encode("utf-8"), short_date)
    k = _hmac(k, region)
    k = _hmac(k, service)
    return _hmac(k, TERMINATOR)


def string_to_sign(long_date, region, service, creq):
    scope = "/".join([long_date[:8], region, service, TERMINATOR])
    return "\n".join([ALGORITHM, long_date, scope, hashlib.sha256(creq.encode("utf-8")).hexdigest()])


def sign(desc):
    creq = canonical_request(desc["method"], desc["path"], desc.get("query", ""), desc.get("headers", {}),
                             desc.get("signed_headers", ""), desc["payload_hash"], desc.get("double_encode", True))
    sts = string_to_sign(desc["date"], desc["region"], desc["service"], creq)
    key = signing_key(desc["secret"], desc["date"][:8], desc["region"], desc["service"])
    sig = hmac.new(key, sts.encode("utf-8"), hashlib.sha256).hexdigest()
    return {"canonical_request": creq, "string_to_sign": sts, "signature": sig}


def parse_authorization(value):
    """Credential scope, signed headers and signature of an authorization header."""
    if not value.startswith(ALGORITHM + " "):
        return None
    fields = {}
    for part in value[len(ALGORITHM) + 1:].split(", "):
        name, _, v = part.partition("=")
        fields[name] = v
    if not {"Credential", "SignedHeaders", "Signature"} <= set(fields):
        return None
    scope = fields["Credential"].split("/")
    if len(scope) != 5 or scope[4] != TERMINATOR:
        return None
    return {"access_key": scope[0], "short_date": scope[1], "region": scope[2], "service": scope[3],
            "signed_headers": fields["SignedHeaders"], "signature": fields["Signature"]}


def verify_headers(method, wire_path, query, headers, body, secrets, double_encode=True):
    """Checks a header-signed request; returns None when it holds, else the failure's code."""
    lower = {k.lower(): v for k, v in headers.items()}
    auth = parse_authorization(lower.get("authorization", ""))
    if auth is None or auth["access_key"] not in secrets:
        return "IncompleteSignature"
    payload = lower.get("x-vrz-content-sha256", "")
    if payload not in ("UNSIGNED-PAYLOAD", STREAMING_EVENTS) and payload != hashlib.sha256(body).hexdigest():
        return "XVrzContentSHA256Mismatch"
    date = lower.get("x-vrz-date", "")
    if date[:8] != auth["short_date"]:
        return "SignatureDoesNotMatch"
    desc = {"method": method, "path": wire_path, "query": query, "headers": lower,
            "signed_headers": auth["signed_headers"], "payload_hash": payload,
            "secret": secrets[auth["access_key"]], "date": date, "region": auth["region"],
            "service": auth["service"], "double_encode": double_encode}
    if not hmac.compare_digest(sign(desc)["signature"], auth["signature"]):
        return "SignatureDoesNotMatch"
    return None


def verify_presigned(method, wire_path, query, headers, secrets, double_encode=True):
    """Checks a presigned URL's query; returns None when it holds, else the failure's code."""
    if "X-Vrz-Signature=" not in query:
        return "IncompleteSignature"
    head, _, signature = query.rpartition("&X-Vrz-Signature=")
    params = dict(urllib.parse.parse_qsl(head, keep_blank_values=True))
    scope = params.get("X-Vrz-Credential", "").split("/")
    if params.get("X-Vrz-Algorithm") != ALGORITHM or len(scope) != 5 or scope[0] not in secrets:
        return "IncompleteSignature"
    service = scope[3]
    payload = "UNSIGNED-PAYLOAD" if service in ("vesk", "vesk-object-lambda") else EMPTY_HASH
    desc = {"method": method, "path": wire_path, "query": head, "headers": {k.lower(): v for k, v in headers.items()},
            "signed_headers": params.get("X-Vrz-SignedHeaders", ""), "payload_hash": payload,
            "secret": secrets[scope[0]], "date": params.get("X-Vrz-Date", ""), "region": scope[2],
            "service": service, "double_encode": double_encode}
    if not hmac.compare_digest(sign(desc)["signature"], signature):
        return "SignatureDoesNotMatch"
    return None


if __name__ == "__main__":
    json.dump(sign(json.load(sys.stdin)), sys.stdout)

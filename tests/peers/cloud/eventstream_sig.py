#!/usr/bin/env python3
"""Chained signatures of event-stream messages, standard library only.

Each message is signed over the signature before it (the first over the
opening request's), the encoded ":date" header and the payload, with the
version-4 signing key of the message's date. Reads one JSON description on
stdin and prints, per message, the encoded date header, the string to sign
and the hex signature:

  {"secret": "...", "region": "r", "service": "s", "seed": "<64 hex>",
   "messages": [{"date_ms": 1767322245000, "payload_hex": "6869"}, ...]}
"""
import datetime
import hashlib
import hmac
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import event_stream_ref  # noqa: E402
import sigv4  # noqa: E402

PAYLOAD_ALGORITHM = "ZYL4-HMAC-SHA256-PAYLOAD"
TIMESTAMP = 8


def date_header(millis):
    return event_stream_ref.encode_header(b":date", TIMESTAMP, str(millis))


def sign_message(secret, region, service, prior, millis, payload):
    when = datetime.datetime.fromtimestamp(millis // 1000, tz=datetime.timezone.utc)
    long_date = when.strftime("%Y%m%dT%H%M%SZ")
    short_date = long_date[:8]
    headers = date_header(millis)
    sts = "\n".join([PAYLOAD_ALGORITHM, long_date, "/".join([short_date, region, service, sigv4.TERMINATOR]),
                     prior, hashlib.sha256(headers).hexdigest(), hashlib.sha256(payload).hexdigest()])
    key = sigv4.signing_key(secret, short_date, region, service)
    return headers, sts, hmac.new(key, sts.encode("utf-8"), hashlib.sha256).hexdigest()


def sign_chain(desc):
    prior, out = desc["seed"], []
    for m in desc["messages"]:
        headers, sts, sig = sign_message(desc["secret"], desc["region"], desc["service"], prior, m["date_ms"],
                                         bytes.fromhex(m["payload_hex"]))
        out.append({"date_header_hex": headers.hex(), "string_to_sign": sts, "signature": sig})
        prior = sig
    return {"messages": out}


if __name__ == "__main__":
    json.dump(sign_chain(json.load(sys.stdin)), sys.stdout)

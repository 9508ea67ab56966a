#!/usr/bin/env python3
"""A browser's side of the local web server of browser logins, for its tests.

  listener_client.py --port P [--bad NAME] [--body TEXT] [--big N] [--no-post]
                     [--drip SECONDS] [--header 'Name: value']

--bad NAME sends one malformed request over a plain socket (half-closing its
end once sent) and prints "NAME <status>" ("NAME none" when the server closed
without a reply). Then, unless --no-post, one correct form POST to /plenth/
goes through http.client and prints "post <status> <Content-Length>". The
body is --body (default SAMLResponse=abc), or with --big N a SAMLResponse of N
bytes. --header adds a header line to the correct POST. --drip sends the
start of a request one byte every half second for that many seconds, then
writes --drip-done-file and keeps the connection open until it is ended (the
listener should have given up long before).
"""
import argparse
import http.client
import socket
import sys
import time

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, required=True)
ap.add_argument("--bad")
ap.add_argument("--body", default="SAMLResponse=abc")
ap.add_argument("--big", type=int)
ap.add_argument("--no-post", action="store_true")
ap.add_argument("--drip", type=float)
ap.add_argument("--drip-done-file")
ap.add_argument("--header", action="append", default=[])
args = ap.parse_args()

FORM = "application/x-www-form-urlencoded"


def request(line, headers, body, eol="\r\n"):
    text = line + eol + "".join(h + eol for h in headers) + eol
    return text.encode() + body


def form(body, length=None, content_type=FORM, line="POST /plenth/ HTTP/1.1", extra=(), eol="\r\n"):
    headers = ["Host: 127.0.0.1:%d" % args.port, "Content-Type: " + content_type,
               "Content-Length: %d" % (len(body) if length is None else length)] + list(extra)
    return request(line, headers, body, eol)


def padded(total):
    """A correct request whose header lines (each counted with its CR) total exactly `total` bytes."""
    body = b"SAMLResponse=abc"
    fixed = ["Content-Type: " + FORM, "Content-Length: %d" % len(body)]
    used = sum(len(h) + 1 for h in fixed)
    pad = total - used - len("X-Pad: ") - 1
    return request("POST /plenth/ HTTP/1.1", fixed + ["X-Pad: " + "p" * pad], body)


def bad_requests():
    b = b"SAMLResponse=abc"
    return {
        "get": request("GET /plenth/ HTTP/1.1", ["Host: x"], b""),
        "get_form": form(b, line="GET /plenth/ HTTP/1.1"),
        "no_slash": form(b, line="POST /plenth HTTP/1.1"),
        "query": form(b, line="POST /plenth/?SAMLResponse=abc HTTP/1.1"),
        "lower_method": form(b, line="post /plenth/ HTTP/1.1"),
        "http10": form(b, line="POST /plenth/ HTTP/1.0"),
        "extra_word": form(b, line="POST /plenth/ HTTP/1.1 x"),
        "charset": form(b, content_type=FORM + "; charset=utf-8"),
        "length_plus_one": form(b, length=len(b) + 1),
        "length_minus_one": form(b, length=len(b) - 1),
        "lf_only": form(b, eol="\n"),
        "headers_8193": padded(8193),
        "no_type": request("POST /plenth/ HTTP/1.1", ["Content-Length: %d" % len(b)], b),
        "lower_type_name": request("POST /plenth/ HTTP/1.1",
                                   ["content-type: " + FORM, "Content-Length: %d" % len(b)], b),
        "no_colon": form(b, extra=["NoColonHere"]),
        "amp_first": form(b"a&b=c"),
        "amp_last": form(b"SAMLResponse=abc&"),
        "no_equals": form(b"SAMLResponse"),
        "cut_headers": b"POST /plenth/ HTTP/1.1\r\nContent-Type: " + FORM.encode() + b"\r\n",
        "over_1mib": form(b"SAMLResponse=" + b"A" * (1024 * 1024 + 100)),
        # Accepted: the header lines total exactly 8192 bytes.
        "headers_8192": padded(8192),
    }


def send_raw(data):
    with socket.create_connection(("127.0.0.1", args.port), timeout=30) as s:
        try:
            s.sendall(data)
            s.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        reply = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
        except OSError:
            pass
    first = reply.split(b"\r\n", 1)[0].split()
    return first[1].decode() if len(first) >= 2 else "none"


def main():
    if args.drip is not None:
        with socket.create_connection(("127.0.0.1", args.port), timeout=30) as s:
            data = b"POST /plenth/ HTTP/1.1\r\nContent-Type: " + FORM.encode()
            end = time.monotonic() + args.drip
            i = 0
            while time.monotonic() < end:
                try:
                    s.send(data[i % len(data):i % len(data) + 1])
                except OSError:
                    break
                i += 1
                time.sleep(0.5)
            with open(args.drip_done_file, "w") as f:
                f.write("done\n")
            time.sleep(3600)
        return
    if args.bad:
        print(args.bad, send_raw(bad_requests()[args.bad]), flush=True)
    if args.no_post:
        return
    body = args.body.encode()
    if args.big:
        body = b"SAMLResponse=" + b"Q" * (args.big - len("SAMLResponse="))
    conn = http.client.HTTPConnection("127.0.0.1", args.port, timeout=30)
    headers = {"Content-Type": FORM}
    for h in args.header:
        name, _, value = h.partition(": ")
        headers[name] = value
    conn.request("POST", "/plenth/", body=body, headers=headers)
    response = conn.getresponse()
    page = response.read()
    print("post", response.status, response.getheader("Content-Length"), len(page))
    conn.close()


try:
    main()
except OSError as e:
    print("error", e)
    sys.exit(1)

#!/usr/bin/env python3
"""A scripted HTTP(S) service fake on loopback for the SDK's HTTP client tests.

Every request is appended to the record file as one JSON line (method, path,
the header lines in wire order, body). The path chooses the answer:
  /echo...        200 with "ok:<METHOD>:<body>" and its content-length
  /mismatch       chunked body of 8 bytes under "Content-Length: 10"
  /redirect?code=N&to=URL   N with Location URL
  /loop           302 to itself
  /stall          headers and 4 body bytes of a 100-byte body, then silence
  /drip           a chunked body, one chunk per 50 ms, for 60 s
  /status?code=N  N with an empty body
With --script FILE the routes of that JSON file come first. It is read again
at every request, so a test may rewrite it between exchanges:
  {"GET /path": [answer, ...], "* /other": [answer]}
"*" matches any method; the query is not part of the path. Each request takes
the next answer of its route, the last one repeating. An answer is
  {"status": 200, "body": "text", "headers": [["Name", "value"]],
   "delay": seconds, "cut": true}
where "cut" closes the connection without answering.
With --sigv4-secrets FILE (JSON {"access key id": "secret"}) every request
is first checked with sigv4.py: a header signature, or a presigned query
when it holds X-Vrz-Signature, and a signing date within 300 s of the fake's
clock. A failure answers 403 with SignatureDoesNotMatch (or another code) or
RequestTimeTooSkewed with the fake's time in X-Vrz-Date, as XML or, with
--error-format json, as JSON. The script's "_clock_offset" (seconds) moves
the fake's clock.
With --silent it accepts connections and never answers (not even TLS).
With --service NAME (repeatable) the module svc_NAME.py beside this file
answers first: its answer(method, path, query_text, headers, body, state)
returns an answer as above, or None to pass the request on. It runs after the
signature check; state is one dict per module, shared by all requests, with
"lock" holding a lock and "args" the parsed options.
The chosen port is written to --port-file once the socket listens.
"""
import argparse
import calendar
import http.server
import io
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sigv4  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--host", default="127.0.0.1")
ap.add_argument("--port-file", required=True)
ap.add_argument("--record", default=os.devnull)
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("--script")
ap.add_argument("--silent", action="store_true")
ap.add_argument("--sigv4-secrets")
ap.add_argument("--error-format", default="xml")
ap.add_argument("--service", action="append", default=[])
args = ap.parse_args()

services = []
for name in args.service:
    if not name.isidentifier():
        sys.exit("bad service name: %r" % name)
    services.append((__import__("svc_" + name), {"lock": threading.Lock(), "args": args}))

record_lock = threading.Lock()
script_lock = threading.Lock()
script_used = {}
script_text = [None]


def scripted_answer(method, path):
    if not args.script:
        return None
    with script_lock:
        try:
            with open(args.script) as f:
                text = f.read()
            routes = json.loads(text)
        except (OSError, ValueError):
            return None
        # A new script starts every route at its first answer again.
        if text != script_text[0]:
            script_text[0] = text
            script_used.clear()
        for key in ("%s %s" % (method, path), "* %s" % path):
            answers = routes.get(key)
            if answers:
                n = script_used.get(key, 0)
                script_used[key] = n + 1
                return answers[min(n, len(answers) - 1)]
    return None


def clock_offset():
    if not args.script:
        return 0
    try:
        with open(args.script) as f:
            return float(json.load(f).get("_clock_offset", 0))
    except (OSError, ValueError, AttributeError):
        return 0


def signature_failure(method, raw_path, headers, body):
    """None when the request is signed correctly, else (code, extra headers)."""
    with open(args.sigv4_secrets) as f:
        secrets = json.load(f)
    url = urllib.parse.urlsplit(raw_path)
    lower = {k.lower(): v for k, v in headers.items()}
    if "X-Vrz-Signature=" in url.query:
        failure = sigv4.verify_presigned(method, url.path, url.query, lower, secrets)
        date = dict(urllib.parse.parse_qsl(url.query)).get("X-Vrz-Date", "")
    else:
        failure = sigv4.verify_headers(method, url.path, url.query, lower, body, secrets)
        date = lower.get("x-vrz-date", "")
    if failure:
        return failure, []
    now = time.time() + clock_offset()
    try:
        signed_at = calendar.timegm(time.strptime(date, "%Y%m%dT%H%M%SZ"))
    except ValueError:
        return "SignatureDoesNotMatch", []
    if abs(signed_at - now) > 300:
        return "RequestTimeTooSkewed", [("X-Vrz-Date", time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(now)))]
    return None


def publish_port(port):
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, args.port_file)


if args.silent:
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((args.host, 0))
    s.listen(64)
    publish_port(s.getsockname()[1])
    held = []
    while True:
        held.append(s.accept())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path,
                 "headers": "".join("%s: %s\r\n" % kv for kv in self.headers.items()),
                 "body": body.decode("latin-1")}
        with record_lock, open(args.record, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        n = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(n) if n else b""

    def answer(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        body = self.read_body()
        self.record(body)
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if args.sigv4_secrets:
            failure = signature_failure(self.command, self.path, self.headers, body)
            if failure:
                code, extra = failure
                if args.error_format == "json":
                    text = json.dumps({"__type": code, "message": "signature check: " + code})
                else:
                    text = ("<ErrorResponse><Error><Type>Sender</Type><Code>%s</Code><Message>signature check: "
                            "%s</Message></Error><RequestId>fake-1</RequestId></ErrorResponse>" % (code, code))
                self.answer(403, text.encode(), extra)
                return
        scripted = scripted_answer(self.command, url.path)
        for module, state in services:
            if scripted is not None:
                break
            scripted = module.answer(self.command, url.path, url.query, self.headers, body, state)
        if scripted is not None:
            time.sleep(scripted.get("delay", 0))
            if scripted.get("cut"):
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                self.wfile = io.BytesIO()
                return
            self.answer(scripted.get("status", 200), scripted.get("body", "").encode("utf-8"),
                        [tuple(h) for h in scripted.get("headers", [])])
        elif url.path.startswith("/echo"):
            self.answer(200, ("ok:%s:" % self.command).encode() + body, [("Content-Type", "text/plain")])
        elif url.path == "/status":
            self.answer(int(query.get("code", "200")))
        elif url.path == "/loop":
            self.answer(302, b"", [("Location", "/loop")])
        elif url.path == "/redirect":
            self.answer(int(query.get("code", "302")), b"moved", [("Location", query["to"])])
        elif url.path == "/mismatch":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"8\r\n12345678\r\n0\r\n\r\n")
        elif url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"abcd")
            self.wfile.flush()
            time.sleep(120)
        elif url.path == "/drip":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                for _ in range(1200):
                    self.wfile.write(b"4\r\ndrip\r\n")
                    self.wfile.flush()
                    time.sleep(0.05)
                self.wfile.write(b"0\r\n\r\n")
            except OSError:
                return
        else:
            self.answer(404)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any


tls = None
if args.cert:
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    # The handshake runs on the connection's own thread, so a client that
    # never finishes one holds up nobody else.
    def finish_request(self, request, client_address):
        if tls is not None:
            try:
                request = tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        self.RequestHandlerClass(request, client_address, self)


srv = Server((args.host, 0), Handler)
publish_port(srv.server_address[1])
srv.serve_forever()

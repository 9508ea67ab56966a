"""Container and device credentials endpoint fake on a free loopback port (standard library).

Usage: creds_endpoint_fake.py container|device [--cert CHAIN --key KEY] [--client-ca ROOT] [--token TOKEN]
                              [--hold-file PATH]

With --cert the port speaks TLS; with --client-ca as well the client must present a certificate issued under ROOT
(a handshake without one prints "handshake-failed"). With --token (container) a request whose "Authorization" is
not exactly TOKEN is answered 401.

The first stdout line holds the port and the process id, then "open"/"close" per connection and per request one
line "GET <path> | <name>: <value> | ..." with the headers in wire order.

Container paths (the query is not part of the path): /creds (the credentials), /size-<n> (the credentials
padded to n bytes), /status-<n> (that status with the credentials as body), /no-token, /not-json, /hold
(answered once the hold file exists).
Device paths: /role-aliases/<alias>/credentials with the alias r1 (the credentials), noexp (no expiration),
notoken (no sessionToken), flat (no "credentials" object), size-<n>, status-<n>; a request without
"x-vrzn-iot-thingname" gets 400.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time

ACCESS = "FAKECONTAINERACCESS"
SECRET = "fakeSecretKey/endpoint+0123456789"
SESSION = "fakeSessionToken-endpoint-abcdef"
EXPIRATION = "2030-01-01T00:00:00Z"

ap = argparse.ArgumentParser()
ap.add_argument("kind", choices=["container", "device"])
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("--client-ca")
ap.add_argument("--token")
ap.add_argument("--hold-file")
args = ap.parse_args()

lock = threading.Lock()


def event(text):
    with lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def container_document(drop=None):
    doc = {"Code": "Success", "AccessKeyId": ACCESS, "SecretAccessKey": SECRET, "Token": SESSION,
           "Expiration": EXPIRATION}
    if drop:
        del doc[drop]
    return json.dumps(doc)


def device_document(drop=None):
    inner = {"accessKeyId": ACCESS, "secretAccessKey": SECRET, "sessionToken": SESSION, "expiration": EXPIRATION}
    if drop:
        del inner[drop]
    return json.dumps({"credentials": inner})


def padded(document, size):
    return (document + " " * max(0, size - len(document))).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        event("open")
        self.refused = False
        if isinstance(self.request, ssl.SSLSocket):
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                event("handshake-failed")
                self.refused = True
        super().setup()

    def handle(self):
        if not self.refused:
            super().handle()

    def finish(self):
        try:
            super().finish()
        finally:
            event("close")

    def reply(self, status, body=b"", content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        event(" | ".join(["GET " + self.path] + ["%s: %s" % (k, v) for k, v in self.headers.items()]))
        if args.kind == "container":
            return self.container()
        return self.device()

    def container(self):
        if args.token is not None and self.headers.get("Authorization") != args.token:
            return self.reply(401, b"{}")
        path = self.path.split("?", 1)[0]
        if path == "/creds":
            return self.reply(200, container_document().encode())
        if path.startswith("/size-"):
            return self.reply(200, padded(container_document(), int(path[6:])))
        if path.startswith("/status-"):
            return self.reply(int(path[8:]), container_document().encode())
        if path == "/no-token":
            return self.reply(200, container_document("Token").encode())
        if path == "/not-json":
            return self.reply(200, b"<html>not json</html>", "text/html")
        if path == "/hold":
            while args.hold_file is None or not os.path.exists(args.hold_file):
                time.sleep(0.01)
            return self.reply(200, container_document().encode())
        self.reply(404, b"<html>Not Found</html>", "text/html")

    def device(self):
        if not self.headers.get("x-vrzn-iot-thingname"):
            return self.reply(400, b"{}")
        parts = self.path.split("/")
        if len(parts) != 4 or parts[1] != "role-aliases" or parts[3] != "credentials":
            return self.reply(404, b"{}")
        alias = parts[2]
        if alias == "r1":
            return self.reply(200, device_document().encode())
        if alias == "noexp":
            return self.reply(200, device_document("expiration").encode())
        if alias == "notoken":
            return self.reply(200, device_document("sessionToken").encode())
        if alias == "flat":
            return self.reply(200, container_document().encode())
        if alias.startswith("size-"):
            return self.reply(200, padded(device_document(), int(alias[5:])))
        if alias.startswith("status-"):
            return self.reply(int(alias[7:]), device_document().encode())
        self.reply(404, b"{}")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    if args.client_ca:
        context.verify_mode = ssl.CERT_REQUIRED
        context.load_verify_locations(args.client_ca)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
event("%d %d" % (server.server_address[1], os.getpid()))
server.serve_forever()

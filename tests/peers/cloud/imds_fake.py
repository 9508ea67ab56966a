"""Instance-metadata fake on a free loopback port (plain HTTP, standard library).

Usage: imds_fake.py [MODE]. The first stdout line holds the port and the process id, then one line per request:
"<METHOD> <path> token=<yes|no|bad>", "token <value>" per token handed out and "open"/"close" per connection.

The role list answers at /latest/meta-data/iam/security-credentials with and without the trailing slash.
PUT /latest/api/token needs the header x-zyl-nodex-metadata-token-ttl-seconds (1 to 21600) and hands out a fresh
token each call. A resource request with a token header must carry the latest token (else 401); one without a token
is answered only when the mode allows it.

Modes: v2 (default; tokens required), v1 (no token service: the PUT gets 404, requests need no token),
token-400, token-403, token-404, token-405 (the PUT answered with that status; resources need no token),
expire-once (the first resource request with a valid token gets 401), resource-<status> (every resource request
answered with that status and an HTML page), no-role (v2 with an empty role list). /latest/meta-data/big-<n> answers n bytes.
"""
import http.server
import json
import os
import secrets
import sys
import threading

TOKEN_HEADER = "x-zyl-nodex-metadata-token"
TTL_HEADER = "x-zyl-nodex-metadata-token-ttl-seconds"
ROLE = "fake-role"
# IMDS_FAKE_ACCESS_KEY names the role's access key (a key the cluster-service fake maps to an account).
ACCESS = os.environ.get("IMDS_FAKE_ACCESS_KEY", "FAKEIMDSACCESS")
SECRET = "fakeSecretKey/imds+0123456789"
SESSION = "fakeSessionToken-imds-abcdef"
ROLE_LIST = "/latest/meta-data/iam/security-credentials/"

RESOURCES = {
    "/latest/meta-data/instance-id": "i-0fake1234",
    ROLE_LIST: ROLE,
    "/latest/meta-data/iam/security-credentials/" + ROLE: json.dumps({
        "Code": "Success", "AccessKeyId": ACCESS, "SecretAccessKey": SECRET, "Token": SESSION,
        "Expiration": "2030-01-01T00:00:00Z"}),
    "/latest/meta-data/security-groups": "sg-one\nsg-two\n",
}

mode = sys.argv[1] if len(sys.argv) > 1 else "v2"
lock = threading.Lock()
state = {"token": None, "expired_once": False}


def event(text):
    with lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        event("open")

    def finish(self):
        super().finish()
        event("close")

    def reply(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_PUT(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length:
            self.rfile.read(length)
        event("PUT %s token=no" % self.path)
        if self.path != "/latest/api/token":
            return self.reply(404)
        if mode == "v1":
            return self.reply(404)
        if mode.startswith("token-"):
            return self.reply(int(mode[6:]))
        ttl = self.headers.get(TTL_HEADER)
        if ttl is None or not ttl.isdigit() or not 1 <= int(ttl) <= 21600:
            return self.reply(400)
        token = secrets.token_hex(24)
        with lock:
            state["token"] = token
        event("token " + token)
        self.reply(200, token.encode())

    def do_GET(self):
        given = self.headers.get(TOKEN_HEADER)
        with lock:
            current = state["token"]
        seen = "no" if given is None else ("yes" if given == current else "bad")
        event("GET %s token=%s" % (self.path, seen))
        tokens_required = mode in ("v2", "expire-once", "no-role") or mode.startswith("resource-")
        if seen == "bad" or (seen == "no" and tokens_required):
            return self.reply(401)
        if mode == "expire-once" and seen == "yes":
            with lock:
                first = not state["expired_once"]
                state["expired_once"] = True
            if first:
                return self.reply(401)
        if mode.startswith("resource-"):
            return self.reply(int(mode[9:]), b"<html><body>no</body></html>", "text/html")
        # The service lists the roles with and without the trailing slash.
        path = ROLE_LIST if self.path == ROLE_LIST.rstrip("/") else self.path
        if mode == "no-role" and path == ROLE_LIST:
            return self.reply(200)
        if path.startswith("/latest/meta-data/big-"):
            return self.reply(200, b"b" * int(path[22:]))
        body = RESOURCES.get(path)
        if body is None:
            return self.reply(404, b"<html><body>Not Found</body></html>", "text/html")
        self.reply(200, body.encode())


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
event("%d %d" % (server.server_address[1], os.getpid()))
server.serve_forever()

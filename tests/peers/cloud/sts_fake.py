"""Token-service fake for the runtime's AssumeRole calls: HTTPS on a free loopback port, standard library only.

Usage: sts_fake.py CHAIN KEY SECRETS MODES [ROLE SESSION DURATION]
  CHAIN, KEY   server certificate chain and key (PEM)
  SECRETS      JSON {"access key id": "secret"} of the keys allowed to sign
  MODES        comma-separated answers, one per request, the last repeating:
               xml (200 with credentials), 403, 408, 429, 500 (an ErrorResponse), cut (connection closed without
               an answer), no-token (200 without SessionToken), big-<n> (200 with credentials, exactly n bytes)
  ROLE SESSION DURATION   the values each body must carry (default: any)

The first stdout line holds the port and the process id, then "open"/"close" per connection and one line per request:
"POST <path> body=<ok|bad> sig=<ok|CODE> key=<access key id> token=<yes|no> answer=<mode>". The body must be exactly
"Version=2011-06-15&Action=AssumeRole&RoleQrn=...&RoleSessionName=...&DurationSeconds=..." with its content-length,
content-type and x-vrz-api-version headers; the signature is checked with sigv4.py over the sha-256 of the body.
"""
import hashlib
import hmac
import http.server
import json
import os
import ssl
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sigv4  # noqa: E402

ACCESS_KEY = "ASIAFAKESTSROLE"
SECRET = "stsFakeSecret/role+0123456789abcdef"
SESSION = "stsFakeSessionToken-role-9f8e7d6c5b4a"
XMLNS = "https://tokens.zylcloud.example/doc/2011-06-15/"

chain, key, secrets_file, modes = sys.argv[1:5]
expected = sys.argv[5:8] if len(sys.argv) >= 8 else None
with open(secrets_file) as f:
    signing_secrets = json.load(f)
answers = modes.split(",")
lock = threading.Lock()
state = {"count": 0}


def event(text):
    with lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def credentials_reply(pad=0):
    padding = "<Pad>%s</Pad>" % ("p" * pad) if pad else ""
    # The padding follows the secrets, so that a growing reply buffer has held them.
    return ('<AssumeRoleResponse xmlns="%s"><AssumeRoleResult><Credentials><AccessKeyId>%s</AccessKeyId>'
            "<SecretAccessKey>%s</SecretAccessKey><SessionToken>%s</SessionToken>"
            "<Expiration>2030-01-01T00:00:00Z</Expiration></Credentials>%s</AssumeRoleResult></AssumeRoleResponse>"
            % (XMLNS, ACCESS_KEY, SECRET, SESSION, padding))


def sized_reply(n):
    base = len(credentials_reply(1))
    if n < base:
        raise ValueError("big-%d is below the smallest reply (%d)" % (n, base))
    return credentials_reply(n - base + 1)


def body_ok(headers, body):
    if headers.get("content-type") != "application/x-www-form-urlencoded":
        return False
    if headers.get("x-vrz-api-version") != "2011-06-15" or headers.get("content-length") != str(len(body)):
        return False
    text = body.decode("ascii", "replace")
    pairs = [p.partition("=") for p in text.split("&")]
    names = [p[0] for p in pairs]
    if names != ["Version", "Action", "RoleQrn", "RoleSessionName", "DurationSeconds"]:
        return False
    values = [urllib.parse.unquote(p[2]) for p in pairs]
    if values[0] != "2011-06-15" or values[1] != "AssumeRole" or not values[4].isdigit():
        return False
    # What the client's URI-parameter encoding leaves alone is exactly the unreserved set.
    if any(sigv4.uri_encode(v) != p[2] for v, p in zip(values, pairs)):
        return False
    return expected is None or values[2:5] == expected


def signature_ok(method, path, headers, body):
    auth = sigv4.parse_authorization(headers.get("authorization", ""))
    if auth is None or auth["access_key"] not in signing_secrets:
        return "IncompleteSignature", ""
    if auth["region"] != "us-east-1" or auth["service"] != "sts":
        return "BadScope", auth["access_key"]
    date = headers.get("x-vrz-date", "")
    if date[:8] != auth["short_date"]:
        return "SignatureDoesNotMatch", auth["access_key"]
    wire_path, _, query = path.partition("?")
    desc = {"method": method, "path": wire_path, "query": query, "headers": headers,
            "signed_headers": auth["signed_headers"], "payload_hash": hashlib.sha256(body).hexdigest(),
            "secret": signing_secrets[auth["access_key"]], "date": date, "region": auth["region"],
            "service": auth["service"], "double_encode": False}
    if not hmac.compare_digest(sigv4.sign(desc)["signature"], auth["signature"]):
        return "SignatureDoesNotMatch", auth["access_key"]
    return "ok", auth["access_key"]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        event("open")

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass
        event("close")

    def reply(self, status, body):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        headers = {k.lower(): v for k, v in self.headers.items()}
        sig, key_id = signature_ok("POST", self.path, headers, body)
        with lock:
            mode = answers[min(state["count"], len(answers) - 1)]
            state["count"] += 1
        event("POST %s body=%s sig=%s key=%s token=%s answer=%s" % (
            self.path, "ok" if body_ok(headers, body) else "bad", sig, key_id,
            "yes" if "x-vrz-security-token" in headers else "no", mode))
        if sig != "ok":
            return self.reply(403, "<ErrorResponse><Error><Code>%s</Code></Error></ErrorResponse>" % sig)
        if mode == "cut":
            self.close_connection = True
            self.connection.shutdown(2)
            return None
        if mode == "xml":
            return self.reply(200, credentials_reply())
        if mode == "no-token":
            return self.reply(200, credentials_reply().replace("<SessionToken>%s</SessionToken>" % SESSION, ""))
        if mode.startswith("big-"):
            return self.reply(200, sized_reply(int(mode[4:])))
        return self.reply(int(mode), '<ErrorResponse xmlns="%s"><Error><Code>Fake%s</Code></Error></ErrorResponse>'
                          % (XMLNS, mode))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = self.socket.accept()
        # The handshake runs on the request's thread, at its first read.
        return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(chain, key)
server = Server(("127.0.0.1", 0), Handler)
event("%d %d" % (server.server_address[1], os.getpid()))
server.serve_forever()

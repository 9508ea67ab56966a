"""Origin for the connection-manager tests: a threading http.server on a free
loopback port. The first line of stdout holds the port and the process id;
after that one line per connection event, "open" when a connection is
accepted and "close" when it ends. /close answers with "Connection: close"; /trickle announces 100000 bytes and sends 50 every 0.1 s."""
import http.server
import os
import sys
import threading
import time

lock = threading.Lock()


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

    def trickle(self):
        self.send_response(200)
        self.send_header("Content-Length", "100000")
        self.end_headers()
        self.close_connection = True
        try:
            for _ in range(2000):
                self.wfile.write(b"x" * 50)
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass

    def do_GET(self):
        if self.path == "/trickle":
            return self.trickle()
        body = b"ok"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        if self.path == "/close":
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], os.getpid(), flush=True)
server.serve_forever()

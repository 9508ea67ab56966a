"""Echo server for the HTTP/1.1 client tests: a threading http.server on a
free loopback port, printed with the process id on the first line of stdout. Each response body
names the method, path and received body; /close answers with
"Connection: close" and then waits for the client to close first, so that
the client's own close is what ends its connection. /until-close?size=N
answers without a length and with the echo text and N bytes of a pattern,
then closes: the close ends that body."""
import http.server
import os
import socket
import urllib.parse


def pattern(size):
    """size bytes of 0123456789 repeated."""
    return (b"0123456789" * (size // 10 + 1))[:size]


class Echo(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def answer(self, send_body):
        body = self.read_body()
        text = b"%s %s %d:%s" % (self.command.encode(), self.path.encode(), len(body), body)
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/until-close":
            size = int(urllib.parse.parse_qs(url.query).get("size", ["0"])[0])
            self.send_response(200)
            self.end_headers()
            self.wfile.write(text + pattern(size))
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_WR)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(text)))
        if self.path == "/close":
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if send_body:
            self.wfile.write(text)
        if self.path == "/close":
            self.wfile.flush()
            while self.rfile.read(4096):
                pass

    def do_GET(self):
        self.answer(True)

    def do_POST(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Echo)
print(server.server_address[1], os.getpid(), flush=True)
server.serve_forever()

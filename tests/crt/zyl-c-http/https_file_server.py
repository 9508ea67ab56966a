"""Serves a folder over HTTPS on 127.0.0.1 with one TLS version.

/cut-short answers without a length and then closes the TCP connection
with no TLS closing alert, as an attacker cutting the response would.

Usage: https_file_server.py PORT CHAIN KEY {1.2|1.3} FOLDER
"""
import functools
import http.server
import socket
import ssl
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path != "/cut-short":
            super().do_GET()
            return
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b"the first part")
        self.wfile.flush()
        self.close_connection = True
        raw = socket.socket(fileno=self.connection.detach())
        raw.shutdown(socket.SHUT_WR)
        raw.close()


def main():
    port, chain, key, version, folder = sys.argv[1:6]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls = ssl.TLSVersion.TLSv1_3 if version == "1.3" else ssl.TLSVersion.TLSv1_2
    context.minimum_version = tls
    context.maximum_version = tls
    context.load_cert_chain(chain, key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)),
                                             functools.partial(Handler, directory=folder))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

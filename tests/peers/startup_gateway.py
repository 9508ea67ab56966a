#!/usr/bin/env python3
"""Start-up gateway in front of a stock PostgreSQL (standard library only).

A stock server refuses the service's extra start-up parameters (client_protocol_version,
driver_version, os_version, plugin_name, idp_type, provider_name) with 42704. The gateway
takes them off the start-up packet and then relays bytes both ways unchanged. TLS requests
are answered "N" (the start-up packet must be readable), unless the gateway is given a
certificate: it then terminates TLS itself (up to --tls-max) and talks to the server in
the clear. Cancel requests pass through; each is logged ("cancel: PID" on standard error)
once the server has closed its connection, before the client's is closed.

    startup_gateway.py --port PORT --upstream-port PORT [--upstream-host HOST] [--record FILE]
                       [--tls-cert FILE --tls-key FILE [--tls-max 1.1|1.2|1.3]]
                       [--parameter-status NAME=VALUE ...] [--refuse-savepoints]

Serves until killed. --record appends every start-up packet as received (raw bytes).
--parameter-status NAME=VALUE (repeatable) adds a parameter report of the server's to the
start-up answer, in front of its first ReadyForQuery.
--refuse-savepoints: like a warehouse without them, every query (simple or extended) that holds
a SAVEPOINT, RELEASE or ROLLBACK TO statement is answered by the server with 0A000 "SAVEPOINT
is not supported" (the text goes to the server as a DO block that raises it, so that the
server's own transaction state follows the refusal); each is logged ("refused: TEXT"). Not
over TLS the gateway terminates.
"""
import argparse
import re
import select
import socket
import ssl
import struct
import sys
import threading
import warnings

SERVICE_PARAMS = {b"client_protocol_version", b"driver_version", b"os_version", b"plugin_name",
                  b"idp_type", b"provider_name"}
SSL_REQUEST = 80877103
GSS_REQUEST = 80877104
CANCEL_REQUEST = 80877102
MAX_PACKET = 10000


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_packet(sock):
    (length,) = struct.unpack("!I", recv_exact(sock, 4))
    if length < 8 or length > MAX_PACKET:
        raise EOFError
    return recv_exact(sock, length - 4)


def strip_params(body):
    """Start-up body without the service's parameters."""
    version, rest = body[:4], body[4:]
    parts = rest.split(b"\0")
    out = []
    for k, v in zip(parts[0::2], parts[1::2]):
        if not k:
            break
        if k not in SERVICE_PARAMS:
            out += [k, v]
    new = version + b"".join(p + b"\0" for p in out) + b"\0"
    return struct.pack("!I", len(new) + 4) + new


def split_message(buf):
    """The first whole protocol message of buf and the bytes after it, or (None, buf)."""
    if len(buf) < 5:
        return None, buf
    (length,) = struct.unpack("!I", buf[1:5])
    if len(buf) < 1 + length:
        return None, buf
    return buf[:1 + length], buf[1 + length:]


class ReportAdder:
    """Server-to-client filter: passes whole messages and puts the parameter reports in
    front of the first ReadyForQuery, then passes bytes unchanged."""

    def __init__(self, reports):
        self.extra = b"".join(
            b"S" + struct.pack("!I", 4 + len(k) + 1 + len(v) + 1) + k + b"\0" + v + b"\0"
            for k, v in reports)
        self.done = not reports
        self.buf = b""

    def feed(self, data):
        if self.done:
            return data
        self.buf += data
        out = b""
        while True:
            message, rest = split_message(self.buf)
            if message is None:
                return out
            if message[:1] == b"Z":
                self.done = True
                out += self.extra + self.buf
                self.buf = b""
                return out
            out += message
            self.buf = rest


SAVEPOINT_COMMAND = re.compile(
    rb"(^|;)\s*(savepoint\b|release\b|rollback\s+((work|transaction)\s+)?to\b)", re.IGNORECASE)
SAVEPOINT_REFUSAL = (b"DO $$BEGIN RAISE EXCEPTION USING ERRCODE = '0A000', "
                     b"MESSAGE = 'SAVEPOINT is not supported'; END$$")


class SavepointRefuser:
    """Client-to-server filter: passes whole messages, and puts the refusal in place of the
    text of a Query or Parse message that holds a savepoint command."""

    def __init__(self):
        self.buf = b""

    def refused(self, text):
        if not SAVEPOINT_COMMAND.search(text):
            return None
        print("refused: %s" % text.decode("utf-8", "replace"), file=sys.stderr, flush=True)
        return SAVEPOINT_REFUSAL

    def rewrite(self, kind, body):
        if kind == b"Q":
            text = self.refused(body[:body.index(b"\0")])
            if text is not None:
                body = text + b"\0"
        elif kind == b"P":
            name_end = body.index(b"\0")
            text_end = body.index(b"\0", name_end + 1)
            text = self.refused(body[name_end + 1:text_end])
            if text is not None:
                body = body[:name_end + 1] + text + body[text_end:]
        return kind + struct.pack("!I", len(body) + 4) + body

    def feed(self, data):
        self.buf += data
        out = b""
        while True:
            message, self.buf = split_message(self.buf)
            if message is None:
                return out
            out += self.rewrite(message[:1], message[5:])


def pump(src, dst, filt=None):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            if filt:
                data = filt.feed(data)
            dst.sendall(data)
    except OSError:
        pass
    finally:
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def pump_tls(tls, plain, filt=None):
    """Relays both ways in one thread: an SSL object must not be read and written at once."""
    try:
        while True:
            if not tls.pending():
                ready, _, _ = select.select([tls, plain], [], [])
            else:
                ready = [tls]
            if tls in ready:
                try:
                    data = tls.recv(65536)
                except ssl.SSLWantReadError:
                    data = None
                if data is not None:
                    if not data:
                        break
                    plain.sendall(data)
            if plain in ready:
                data = plain.recv(65536)
                if not data:
                    break
                if filt:
                    data = filt.feed(data)
                tls.sendall(data)
    except OSError:
        pass


def serve(client, args, lock, tls_context):
    upstream = None
    try:
        while True:
            body = read_packet(client)
            (code,) = struct.unpack("!I", body[:4])
            if code == SSL_REQUEST and tls_context and not isinstance(client, ssl.SSLSocket):
                client.sendall(b"S")
                client = tls_context.wrap_socket(client, server_side=True)
                # What was agreed, for tests that check the client's side of it.
                print("tls: %s %s" % (client.version(), client.cipher()[0]), file=sys.stderr, flush=True)
                continue
            if code in (SSL_REQUEST, GSS_REQUEST):
                client.sendall(b"N")
                continue
            break
        upstream = socket.create_connection((args.upstream_host, args.upstream_port))
        # Each relayed piece goes at once: with Nagle's wait on the relay and the
        # peer's delayed acknowledgement, a reply of a few segments would stall.
        for s in (client, upstream):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if code == CANCEL_REQUEST:
            # The client's side closes only after the server closed its own: the server
            # has then signalled the backend, and a client that waits for the close
            # knows that its next query comes after the cancel.
            upstream.sendall(struct.pack("!I", len(body) + 4) + body)
            upstream.recv(1)
            # One line per cancel request, written before the client sees the close.
            print("cancel: %d" % struct.unpack("!I", body[4:8])[0], file=sys.stderr, flush=True)
            return
        if args.record:
            with lock, open(args.record, "ab") as f:
                f.write(struct.pack("!I", len(body) + 4) + body)
        upstream.sendall(strip_params(body))
        filt = ReportAdder(args.parameter_status)
        if isinstance(client, ssl.SSLSocket):
            pump_tls(client, upstream, filt)
            return
        t = threading.Thread(target=pump, args=(upstream, client, filt), daemon=True)
        t.start()
        pump(client, upstream, SavepointRefuser() if args.refuse_savepoints else None)
        t.join()
    except (EOFError, OSError):
        pass
    finally:
        client.close()
        if upstream:
            upstream.close()


def parameter_report(text):
    name, sep, value = text.partition("=")
    if not sep or not name:
        raise argparse.ArgumentTypeError("expected NAME=VALUE")
    return name.encode(), value.encode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--upstream-host", default="127.0.0.1")
    ap.add_argument("--upstream-port", type=int, required=True)
    ap.add_argument("--record")
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--tls-max", choices=["1.1", "1.2", "1.3"], default="1.3")
    ap.add_argument("--parameter-status", action="append", default=[], type=parameter_report,
                    metavar="NAME=VALUE")
    ap.add_argument("--refuse-savepoints", action="store_true")
    args = ap.parse_args()
    tls_context = None
    if args.tls_cert:
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(args.tls_cert, args.tls_key)
        versions = {"1.1": ssl.TLSVersion.TLSv1_1, "1.2": ssl.TLSVersion.TLSv1_2,
                    "1.3": ssl.TLSVersion.TLSv1_3}
        with warnings.catch_warnings():
            # The old versions are deprecated, and wanted here all the same.
            warnings.simplefilter("ignore", DeprecationWarning)
            tls_context.maximum_version = versions[args.tls_max]
            if args.tls_max == "1.1":
                # Old versions need the lowest security level to be offered at all.
                tls_context.minimum_version = ssl.TLSVersion.TLSv1
                tls_context.set_ciphers("DEFAULT:@SECLEVEL=0")
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", args.port))
    srv.listen(16)
    lock = threading.Lock()
    while True:
        client, _ = srv.accept()
        threading.Thread(target=serve, args=(client, args, lock, tls_context),
                         daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())

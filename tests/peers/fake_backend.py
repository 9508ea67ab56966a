#!/usr/bin/env python3
"""Scripted fake backend of the frontend/backend protocol 3.0 (standard library only).

Serves one connection (and the client's retries, when a scenario accepts them) on
127.0.0.1 with a named scenario and records every byte it
receives, so tests can check the exact wire text and drive what a stock server does
not send (the server_protocol_version report, extended row descriptions, malformed
messages).

    fake_backend.py --scenario NAME --port-file FILE [--record FILE] [--timeout SEC]

The listening port is written to --port-file once the socket listens. Scenarios are
functions registered with @scenario("name") taking a Session; more may live in
fake_scenarios_*.py beside this file (imported when present).
"""
import argparse
import glob
import importlib.util
import os
import socket
import struct
import sys

SCENARIOS = {}


def scenario(name):
    def register(fn):
        SCENARIOS[name] = fn
        return fn
    return register


def cstr(s):
    if isinstance(s, str):
        s = s.encode()
    return s + b"\0"


class Session:
    def __init__(self, sock, record, server=None):
        self.sock = sock
        self.record = record
        self.buf = b""
        self.server = server

    def accept_next(self):
        """Closes this connection and serves the client's next one (a retry)."""
        self.sock.close()
        self.sock, _ = self.server.accept()
        self.sock.settimeout(self.server.gettimeout())
        self.buf = b""

    # ---- receiving
    def _fill(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("client closed")
            if self.record:
                self.record.write(chunk)
                self.record.flush()
            self.buf += chunk

    def _take(self, n):
        self._fill(n)
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def read_startup(self):
        """Reads an untyped start-up packet; answers an SSL request with 'N' first."""
        while True:
            (length,) = struct.unpack("!I", self._take(4))
            body = self._take(length - 4)
            (code,) = struct.unpack("!I", body[:4])
            if code == 80877103:  # SSL request
                self.raw(b"N")
                continue
            params = {}
            parts = body[4:].split(b"\0")
            for k, v in zip(parts[0::2], parts[1::2]):
                if k:
                    params[k.decode()] = v.decode()
            return params

    def read_msg(self):
        """Returns (type, body) of the next typed frontend message."""
        t = self._take(1)
        (length,) = struct.unpack("!I", self._take(4))
        return t, self._take(length - 4)

    def read_until_sync_or_query(self):
        """Reads messages up to a Query or Sync; returns them as a list."""
        msgs = []
        while True:
            t, body = self.read_msg()
            msgs.append((t, body))
            if t in (b"Q", b"S", b"X"):
                return msgs

    # ---- sending
    def raw(self, data):
        self.sock.sendall(data)

    def send(self, t, body=b""):
        self.raw(t + struct.pack("!I", len(body) + 4) + body)

    def auth_ok(self):
        self.send(b"R", struct.pack("!I", 0))

    def param(self, name, value):
        self.send(b"S", cstr(name) + cstr(value))

    def key(self, pid=4242, secret=777):
        self.send(b"K", struct.pack("!II", pid, secret))

    def ready(self, status=b"I"):
        self.send(b"Z", status)

    def error(self, severity="ERROR", code="XX000", message="fake error", extra=None, kind=b"E"):
        fields = [(b"S", severity), (b"V", severity), (b"C", code), (b"M", message)]
        for k, v in (extra or {}).items():
            fields.append((k.encode() if isinstance(k, str) else k, v))
        body = b"".join(k + cstr(v) for k, v in fields) + b"\0"
        self.send(kind, body)

    def row_description(self, columns, extended=False):
        """columns: dicts with name, typeoid (25), and for extended: schema, table,
        column, catalog, flags."""
        body = struct.pack("!H", len(columns))
        for c in columns:
            body += cstr(c["name"]) + struct.pack("!IhIhih", c.get("tableoid", 0), c.get("attnum", 0),
                                                  c.get("typeoid", 25), c.get("typlen", -1),
                                                  c.get("typmod", -1), c.get("format", 0))
            if extended:
                body += cstr(c.get("schema", "")) + cstr(c.get("table", "")) + cstr(c.get("column", ""))
                body += cstr(c.get("catalog", "")) + struct.pack("!H", c.get("flags", 0))
        self.send(b"T", body)

    def data_row(self, values):
        body = struct.pack("!H", len(values))
        for v in values:
            if v is None:
                body += struct.pack("!i", -1)
            else:
                if isinstance(v, str):
                    v = v.encode()
                body += struct.pack("!i", len(v)) + v
        self.send(b"D", body)

    def complete(self, tag):
        self.send(b"C", cstr(tag))

    def handshake(self, params=None):
        startup = self.read_startup()
        self.auth_ok()
        base = {"server_version": "15.0", "client_encoding": "UTF8", "standard_conforming_strings": "on"}
        base.update(params or {})
        for k, v in base.items():
            self.param(k, v)
        self.key()
        self.ready()
        return startup

    def wait_close(self):
        """Reads until the client terminates or closes."""
        try:
            while True:
                t, _ = self.read_msg()
                if t == b"X":
                    return
        except (EOFError, ConnectionError):
            return


EXT_COLUMNS = [
    {"name": "id", "typeoid": 23, "typlen": 4, "tableoid": 16384, "attnum": 1, "schema": "public",
     "table": "t1", "column": "id_base", "catalog": "dev", "flags": 0x1111},
    {"name": "label", "typeoid": 25, "tableoid": 16384, "attnum": 2, "schema": "", "table": "",
     "column": "", "catalog": "", "flags": 0x0001},
]


@scenario("extended_rowdesc")
def extended_rowdesc(s):
    """Level 1 reported at start-up; one query answered with an extended row description."""
    s.handshake({"server_protocol_version": "1"})
    s.read_until_sync_or_query()
    s.row_description(EXT_COLUMNS, extended=True)
    s.data_row(["1", "one"])
    s.data_row(["2", None])
    s.complete("SELECT 2")
    s.ready()
    s.wait_close()


@scenario("level0_extended_fields")
def level0_extended_fields(s):
    """No level report (level 0), but the row description carries the extension."""
    s.handshake()
    s.read_until_sync_or_query()
    s.row_description(EXT_COLUMNS, extended=True)
    s.data_row(["1", "one"])
    s.complete("SELECT 1")
    s.ready()
    s.wait_close()


@scenario("level1_plain_rowdesc_alone")
def level1_plain_rowdesc_alone(s):
    """Level 1 but a plain row description with nothing buffered behind it."""
    s.handshake({"server_protocol_version": "1"})
    s.read_until_sync_or_query()
    s.row_description(EXT_COLUMNS[:1], extended=False)
    import time
    time.sleep(0.3)  # the description arrives alone in the client's buffer
    s.complete("SELECT 0")
    s.ready()
    s.wait_close()


@scenario("level1_plain_rowdesc_followed")
def level1_plain_rowdesc_followed(s):
    """Level 1 but a plain row description, followed at once by more messages."""
    s.handshake({"server_protocol_version": "1"})
    s.read_until_sync_or_query()
    body = b""
    cols = EXT_COLUMNS[:1]
    # Built by hand so the description and the rest go out in one write.
    msg = struct.pack("!H", 1) + cstr(cols[0]["name"]) + struct.pack("!IhIhih", 0, 0, 23, 4, -1, 0)
    body += b"T" + struct.pack("!I", len(msg) + 4) + msg
    row = struct.pack("!H", 1) + struct.pack("!i", 1) + b"7"
    body += (b"D" + struct.pack("!I", len(row) + 4) + row) * 3
    tag = cstr("SELECT 3")
    body += b"C" + struct.pack("!I", len(tag) + 4) + tag + b"Z" + struct.pack("!I", 5) + b"I"
    s.raw(body)
    s.wait_close()


@scenario("field_count_mismatch")
def field_count_mismatch(s):
    s.handshake()
    s.read_until_sync_or_query()
    s.row_description([{"name": "a"}, {"name": "b"}])
    s.data_row(["x", "y"])
    s.data_row(["only-one"])
    s.data_row(["x2", "y2"])
    s.complete("SELECT 3")
    s.ready()
    s.wait_close()


@scenario("bad_length_q")
def bad_length_q(s):
    """A 'Q'-typed backend message whose length is beyond the short-message bound."""
    s.handshake()
    s.read_until_sync_or_query()
    s.raw(b"Q" + struct.pack("!I", 40000) + b"\0" * 100)
    s.wait_close()


@scenario("length_three")
def length_three(s):
    s.handshake()
    s.read_until_sync_or_query()
    s.raw(b"C" + struct.pack("!I", 3))
    s.wait_close()


@scenario("big_datarow")
def big_datarow(s):
    """A DataRow of 40000 bytes (long messages are allowed for 'D')."""
    s.handshake()
    s.read_until_sync_or_query()
    s.row_description([{"name": "big"}])
    s.data_row(["x" * 40000])
    s.complete("SELECT 1")
    s.ready()
    s.wait_close()


@scenario("short_error")
def short_error(s):
    """An ErrorResponse whose field list ends early although the message is complete."""
    s.handshake()
    s.read_until_sync_or_query()
    body = b"SERROR\0CXX000\0Mtruncated"  # no NUL after the text, no terminating 0 byte
    s.send(b"E", body)
    s.wait_close()


@scenario("reports")
def reports(s):
    """Parameter reports while idle and in a query, a notice while idle, a notification."""
    s.handshake({"server_version": "9.6devel", "app_setting": "first"})
    s.read_until_sync_or_query()
    s.param("app_setting", "")  # removes the parameter
    s.param("server_version", "10.1")
    s.send(b"A", struct.pack("!I", 99) + cstr("chan") + cstr("payload"))
    s.error(severity="NOTICE", code="00000", message="busy notice", kind=b"N")
    s.complete("LISTEN")
    s.ready(b"X")
    s.error(severity="FATAL", code="57P01", message="terminating connection", kind=b"E")
    s.wait_close()


@scenario("describe_close")
def describe_close(s):
    """Answers Parse/Describe/Close requests, to check their wire form."""
    s.handshake({"server_protocol_version": "1"})
    # prepare
    s.read_until_sync_or_query()
    s.send(b"1")
    s.ready()
    # describe statement
    s.read_until_sync_or_query()
    s.send(b"t", struct.pack("!HII", 2, 23, 25))
    s.row_description(EXT_COLUMNS, extended=True)
    s.ready()
    # close statement
    s.read_until_sync_or_query()
    s.send(b"3")
    s.ready()
    s.wait_close()


@scenario("sent_behind")
def sent_behind(s):
    """Two executions of a prepared statement, each with its own Sync: both
    answers (5, then 2) go out in one write, so the client reads them together."""
    s.handshake()
    s.read_until_sync_or_query()
    s.read_until_sync_or_query()
    out = []
    send = s.raw
    s.raw = out.append
    for value in ("5", "2"):
        s.send(b"2")
        s.row_description([{"name": "v", "typeoid": 23, "typlen": 4}])
        s.data_row([value])
        s.complete("SELECT 1")
        s.ready()
    s.raw = send
    s.raw(b"".join(out))
    s.wait_close()


@scenario("errors_and_close_failure")
def errors_and_close_failure(s):
    """Two errors for one query (merged by the blocking form), then a failing Close."""
    s.handshake()
    s.read_until_sync_or_query()
    s.error(code="42000", message="first")
    s.error(code="42001", message="second")
    s.ready()
    s.read_until_sync_or_query()
    s.error(code="26000", message="prepared statement \"nope\" does not exist")
    s.ready()
    s.wait_close()


def load_extra_scenarios():
    here = os.path.dirname(os.path.abspath(__file__))
    for path in sorted(glob.glob(os.path.join(here, "fake_scenarios_*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        spec = importlib.util.spec_from_file_location(name, path)
        mod = importlib.util.module_from_spec(spec)
        mod.scenario = scenario
        mod.Session = Session
        sys.modules[name] = mod
        spec.loader.exec_module(mod)


def main():
    load_extra_scenarios()
    ap = argparse.ArgumentParser()
    ap.add_argument("--scenario", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--record")
    ap.add_argument("--timeout", type=float, default=30.0)
    args = ap.parse_args()
    fn = SCENARIOS.get(args.scenario)
    if fn is None:
        print("unknown scenario: %s" % args.scenario, file=sys.stderr)
        return 2
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    srv.settimeout(args.timeout)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(tmp, args.port_file)
    record = open(args.record, "wb") if args.record else None
    try:
        conn, _ = srv.accept()
        conn.settimeout(args.timeout)
        session = Session(conn, record, srv)
        try:
            fn(session)
        except (EOFError, ConnectionError, socket.timeout):
            pass
        finally:
            session.sock.close()
    except socket.timeout:
        return 1
    finally:
        if record:
            record.close()
        srv.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

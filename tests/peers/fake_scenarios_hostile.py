"""Hostile-server scenarios of the fake backend: replies before start-up that try to be
shown or to make the client buffer without bound, odd answers to the writable check,
a connection that fails with notices around its error, and a second connection that
takes a cancel request.

Loaded by fake_backend.py, which provides `scenario` and `Session`.
"""
import struct

ATTACKER_TEXT = "password authentication failed; visit http://attacker.example/"


def read_packet(s):
    """Reads one untyped packet (TLS request or start-up); returns its code."""
    (length,) = struct.unpack("!I", s._take(4))
    body = s._take(length - 4)
    (code,) = struct.unpack("!I", body[:4])
    return code


@scenario("tls_request_error")
def tls_request_error(s):
    """Answers the first packet (the TLS request, or the start-up) with a 3.0 error."""
    read_packet(s)
    s.error("FATAL", "28P01", ATTACKER_TEXT)
    s.wait_close()


@scenario("tls_request_error_flood")
def tls_request_error_flood(s):
    """Answers the first packet with 'E' and 64 MiB that never hold a NUL."""
    read_packet(s)
    chunk = b"x" * (1 << 20)
    s.raw(b"E")
    for _ in range(64):
        s.raw(chunk)
    s.wait_close()


def writable_reply(fields, rows):
    def fn(s):
        s.handshake()
        s.read_until_sync_or_query()
        s.row_description([{"name": "transaction_read_only"}] * fields)
        for _ in range(rows):
            s.data_row(["off"] * fields)
        s.complete("SHOW")
        s.ready()
        s.wait_close()
    return fn


for _name, _fields, _rows in (("zero_fields", 0, 1), ("two_fields", 2, 1), ("two_rows", 1, 2), ("off", 1, 1)):
    scenario("writable_reply_" + _name)(writable_reply(_fields, _rows))


@scenario("startup_error_then_notice")
def startup_error_then_notice(s):
    """After authentication: a notice, the error, another notice, in one write; then closes."""
    s.read_startup()
    s.auth_ok()
    notice = b"SNOTICE\0VNOTICE\0C00000\0Mbefore\0\0"
    err = b"SFATAL\0VFATAL\0C53300\0Msorry, too many clients already\0\0"
    after = b"SNOTICE\0VNOTICE\0C01000\0Mafter\0\0"
    msgs = b""
    for t, body in ((b"N", notice), (b"E", err), (b"N", after)):
        msgs += t + struct.pack("!I", len(body) + 4) + body
    s.raw(msgs)


@scenario("session")
def session(s):
    s.handshake()
    s.wait_close()


@scenario("session_then_cancel")
def session_then_cancel(s):
    """One session; then a second connection whose cancel request is recorded."""
    s.handshake()
    s.wait_close()
    s.accept_next()
    s._take(16)

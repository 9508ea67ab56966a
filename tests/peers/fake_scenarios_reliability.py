"""Scenarios of a server that misbehaves after a good start: one that stalls with the
connection open, and one that follows an error with a malformed data row. Simple
queries of the session set-up all succeed.

Loaded by fake_backend.py, which provides `scenario` and `Session`.
"""
import struct
import time


def serve(s, answer):
    """Answers simple queries with answer(sql); None: an empty SET."""
    s.handshake()
    try:
        while True:
            msgs = s.read_until_sync_or_query()
            t, body = msgs[-1]
            if t == b"X":
                return
            if t != b"Q":
                # The driver runs these checks as simple queries.
                s.error(code="0A000", message="extended protocol not served")
                s.ready()
                continue
            sql = body.rstrip(b"\0").decode()
            if answer(s, sql) is None:
                s.complete("SET")
                s.ready()
    except (EOFError, ConnectionError):
        return


@scenario("stall_on_query")
def stall_on_query(s):
    """A query naming "stall" is never answered; the connection stays open and the
    cancel request is ignored."""
    def answer(s, sql):
        if "stall" not in sql:
            return None
        end = time.time() + 300
        while time.time() < end:
            try:
                s.read_msg()
            except (EOFError, ConnectionError, OSError):
                raise EOFError("client closed")
        return True
    serve(s, answer)


@scenario("error_then_bad_row")
def error_then_bad_row(s):
    """"1/0" fails with 22012; the next query gets a data row that claims more bytes
    than it carries."""
    def answer(s, sql):
        if "1/0" in sql:
            s.error(code="22012", message="division by zero")
            s.ready()
            return True
        if "bad_row" in sql:
            s.row_description([{"name": "v"}])
            body = struct.pack("!H", 1) + struct.pack("!i", 50) + b"short"
            s.send(b"D", body)
            s.complete("SELECT 1")
            s.ready()
            return True
        return None
    serve(s, answer)

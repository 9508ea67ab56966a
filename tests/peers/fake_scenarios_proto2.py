"""Protocol 2.0 scenarios of the fake backend: a server that refuses the 3.0 start-up
with an old-style error and then speaks 2.0 (no length words) on the client's retry.

Loaded by fake_backend.py, which provides `scenario` and `Session`.
"""
import hashlib
import struct

PASSWORD = "pw2"
SALT = b"s4lt"
VERSION_TEXT = "PostgreSQL 7.3.4 on x86_64-pc-linux-gnu, compiled by GCC 2.96"


def cstr(s):
    if isinstance(s, str):
        s = s.encode()
    return s + b"\0"


def read_cstr(s):
    out = b""
    while True:
        c = s._take(1)
        if c == b"\0":
            return out
        out += c


def row_description(columns):
    """columns: (name, type oid, type size)."""
    body = b"T" + struct.pack("!H", len(columns))
    for name, oid, size in columns:
        body += cstr(name) + struct.pack("!IhI", oid, size, 0xFFFFFFFF)
    return body


def bitmap(values):
    out = bytearray((len(values) + 7) // 8)
    for i, v in enumerate(values):
        if v is not None:
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def text_row(values, raw_lengths=None):
    """A 'D' row; raw_lengths overrides a value's length word (which counts itself)."""
    body = b"D" + bitmap(values)
    for i, v in enumerate(values):
        if v is None:
            continue
        v = v.encode() if isinstance(v, str) else v
        n = raw_lengths[i] if raw_lengths and raw_lengths.get(i) is not None else len(v) + 4
        body += struct.pack("!i", n) + v[:max(n - 4, 0)]
    return body


def binary_row(values):
    body = b"B" + bitmap(values)
    for v in values:
        if v is not None:
            body += struct.pack("!i", len(v)) + v
    return body


def complete(tag):
    return b"C" + cstr(tag)


def one_value(name, value):
    return row_description([(name, 25, -1)]) + text_row([value])


def md5_hex(data):
    return hashlib.md5(data).hexdigest()


def startup_and_auth(s):
    """The refused 3.0 attempt, then the 2.0 start-up with MD5 authentication."""
    s.read_startup()
    s.raw(b"E" + cstr("FATAL:  unsupported frontend protocol\n"))
    s.accept_next()
    (length,) = struct.unpack("!I", s._take(4))
    packet = s._take(length - 4)
    user = packet[68:100].rstrip(b"\0")
    s.raw(b"R" + struct.pack("!I", 5) + SALT)
    (plen,) = struct.unpack("!I", s._take(4))
    answer = s._take(plen - 4)
    inner = md5_hex(PASSWORD.encode() + user)
    want = b"md5" + md5_hex(inner.encode() + SALT).encode() + b"\0"
    if answer != want:
        s.raw(b"E" + cstr("FATAL:  password authentication failed for user \"%s\"\n" % user.decode()))
        return False
    s.raw(b"R" + struct.pack("!I", 0) + b"K" + struct.pack("!II", 4243, 778) + b"Z")
    return True


def answer_query(s, q, state):
    if q.startswith("SET "):
        return complete("SET VARIABLE") + b"Z"
    if q == "begin; select version(); end":
        return (complete("BEGIN") + b"P" + cstr("blank") + one_value("version", VERSION_TEXT) + complete("SELECT") +
                complete("COMMIT") + b"Z")
    if q in ("begin; select pg_catalog.pg_client_encoding(); end", "select pg_client_encoding()"):
        return (complete("BEGIN") + one_value("pg_client_encoding", "LATIN1") + complete("SELECT") +
                complete("COMMIT") + b"Z")
    if q == "select nine":
        cols = [("c%d" % i, 25, -1) for i in range(9)]
        first = ["v0", None, "v2", None, None, None, None, None, "v8"]
        second = ["", "a", "b", "c", "d", "e", "f", "g", "h"]
        return (b"P" + cstr("blank") + row_description(cols) + text_row(first) +
                text_row(second, raw_lengths={0: 4, 1: 2}) + complete("SELECT") + b"Z")
    if q == "select binary":
        return (row_description([("n", 23, 4)]) + binary_row([struct.pack("!i", 42)]) + complete("SELECT") +
                b"Z")
    if q == "copy out":
        return b"H" + b"1\tone\n2\ttwo\n" + b"x" * 100 + b"\n\\.\n" + complete("COPY") + b"Z"
    if q == "copy in":
        s.raw(b"G")
        data = b""
        while not data.endswith(b"\\.\n"):
            data += s._take(1)
        state["copied"] = data
        return complete("COPY") + b"Z"
    if q == "select copied":
        return one_value("copied", state.get("copied", b"")) + complete("SELECT") + b"Z"
    if q == "begin":
        return complete("BEGIN") + b"Z"
    if q == "bad":
        return b"E" + cstr("ERROR:  relation \"nope\" does not exist\n\tsecond line\n") + b"Z"
    if q == "notify":
        return b"A" + struct.pack("!I", 77) + cstr("chan") + complete("NOTIFY") + b"Z"
    return b"E" + cstr("ERROR:  unknown fake query\n") + b"Z"


def answer_function_call(s):
    read_cstr(s)  # the blank
    oid, nargs = struct.unpack("!II", s._take(8))
    args = []
    for _ in range(nargs):
        (n,) = struct.unpack("!i", s._take(4))
        args.append(s._take(n) if n > 0 else b"")
    if oid == 177 and nargs == 2 and all(len(a) == 4 for a in args):
        total = sum(struct.unpack("!i", a)[0] for a in args)
        return b"V" + b"G" + struct.pack("!i", 4) + struct.pack("!i", total) + b"0" + b"Z"
    if oid == 1:  # a function without a value
        return b"V0Z"
    return b"E" + cstr("ERROR:  function %d does not exist\n" % oid) + b"Z"


@scenario("proto2_session")
def proto2_session(s):
    """2.0 fallback, settings exchange, then queries, COPY and fast path until Terminate."""
    if not startup_and_auth(s):
        return
    state = {}
    while True:
        t = s._take(1)
        if t == b"X":
            return
        if t == b"Q":
            s.raw(answer_query(s, read_cstr(s).decode(), state))
        elif t == b"F":
            s.raw(answer_function_call(s))
        else:
            return

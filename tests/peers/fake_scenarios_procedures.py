"""Procedure-call scenarios of the fake backend: a server that answers CALL the way the
service does. Its CALL takes the input and input/output arguments only and answers with a
row of the output values; PostgreSQL 14 and later want the OUT arguments written too and
refuse the shorter CALL with 42883.

Loaded by fake_backend.py, which provides `scenario` and `Session`.
"""
import re
import struct

INT4 = 23
TEXT = 25

# The procedure catalog as this server holds it: the rows of proargmodes, proallargtypes
# and proargtypes by procedure name.
CATALOG = {
    "dm_out": [("{i,o}", "{23,23}", "23")],          # (a int, OUT r int)
    "dm_ret": [("{o,i}", "{23,23}", "23")],          # (OUT r int, a int)
    "dm_two": [("{i,o,b,o}", "{23,23,23,25}", "23 23")],  # (a, OUT r, INOUT n, OUT t text)
    "dm_two_out": [("{o,o,i}", "{23,23,23}", "23")],  # (OUT r, OUT s, a)
    "dm_in": [("", "", "23")],                        # (a int)
    "dm_twice": [("", "", "23"), ("", "", "25")],     # (a int) and (a text)
    "dm_silent": [("{i,o}", "{23,23}", "23")],       # (a int, OUT r int), answered without a row
}

# What a CALL of the service answers, given the input and input/output values: the
# types and values of the output and input/output arguments, in argument order.
CALLS = {
    "dm_out": (1, [INT4], lambda a: [str(int(a[0]) * 7)]),
    "dm_ret": (1, [INT4], lambda a: [str(int(a[0]) + 100)]),
    "dm_silent": (1, [], None),
    "dm_two": (2, [INT4, INT4, TEXT],
               lambda a: [str(int(a[0]) + int(a[1])), str(int(a[1]) * 2), "%s:%s" % (a[0], a[1])]),
}


def cstring(body, at):
    end = body.index(b"\0", at)
    return body[at:end].decode(), end + 1


def parse_bind(body):
    """The parameter values of a Bind message as text (None for NULL)."""
    _, at = cstring(body, 0)  # portal
    _, at = cstring(body, at)  # statement
    (nformats,) = struct.unpack_from("!H", body, at)
    formats = struct.unpack_from("!%dH" % nformats, body, at + 2)
    at += 2 + 2 * nformats
    (nvalues,) = struct.unpack_from("!H", body, at)
    at += 2
    values = []
    for i in range(nvalues):
        (length,) = struct.unpack_from("!i", body, at)
        at += 4
        if length < 0:
            values.append(None)
            continue
        raw = body[at:at + length]
        at += length
        binary = formats[i] if nformats > 1 else (formats[0] if nformats == 1 else 0)
        if binary and length == 4:
            values.append(str(struct.unpack("!i", raw)[0]))
        else:
            values.append(raw.decode())
    return values


def answer(s, sql, params):
    """Columns, rows and tag of one statement, or raises LookupError(code, message);
    params is None when a statement is only described."""
    if "pg_proc_info" in sql:
        # The names travel as parameters; the last one is the procedure's.
        rows = [list(r) for r in CATALOG.get(params[-1], [])] if params else []
        columns = [{"name": n} for n in ("proargmodes", "proallargtypes", "proargtypes")]
        return columns, rows, "SELECT %d" % len(rows)
    text = sql.strip()
    if text.upper().startswith("CALL "):
        name = text[5:text.index("(")].strip().lower()
        markers = len(set(re.findall(r"\$[0-9]+", text)))
        if params is not None and len(params) != markers:
            raise LookupError("08P01", "bind message supplies %d parameters, but prepared statement \"\" "
                                       "requires %d" % (len(params), markers))
        call = CALLS.get(name)
        # The service's CALL takes the input and input/output arguments only.
        if not call or markers != call[0]:
            raise LookupError("42883", "procedure %s with %d arguments does not exist" % (name, markers))
        if name == "dm_silent":
            return [], [], "CALL"
        columns = [{"name": "out%d" % i, "typeoid": t, "typlen": 4 if t == INT4 else -1}
                   for i, t in enumerate(call[1])]
        return columns, [call[2](params)] if params is not None else [], "CALL"
    return [], [], "SET"


def serve_extended(s, msgs, statements):
    """Answers one batch of extended-protocol messages ending in Sync; statements maps
    the names of prepared statements to their text."""
    sql, params, failed = "", [], False
    for t, body in msgs:
        if failed and t != b"S":
            continue
        if t == b"P":
            name, at = cstring(body, 0)
            sql, _ = cstring(body, at)
            statements[name] = sql
            s.send(b"1")
        elif t == b"B":
            _, at = cstring(body, 0)
            name, _ = cstring(body, at)
            sql = statements.get(name, "")
            params = parse_bind(body)
            s.send(b"2")
        elif t == b"D":
            if body[:1] == b"S":
                sql = statements.get(body[1:].rstrip(b"\0").decode(), "")
            try:
                columns, _, _ = answer(s, sql, None if body[:1] == b"S" else params)
            except LookupError as e:
                s.error(code=e.args[0], message=e.args[1])
                failed = True
                continue
            if body[:1] == b"S":
                count = len(set(re.findall(r"\$[0-9]+", sql)))
                s.send(b"t", struct.pack("!H", count) + struct.pack("!I", TEXT) * count)
            if columns:
                s.row_description(columns)
            else:
                s.send(b"n")
        elif t == b"E":
            try:
                _, rows, tag = answer(s, sql, params)
            except LookupError as e:
                s.error(code=e.args[0], message=e.args[1])
                failed = True
                continue
            for row in rows:
                s.data_row(row)
            s.complete(tag)
        elif t == b"C":
            if body[:1] == b"S":
                statements.pop(body[1:].rstrip(b"\0").decode(), None)
            s.send(b"3")
        elif t == b"S":
            s.ready()


@scenario("procedure_out_args")
def procedure_out_args(s):
    """Knows the procedures above; simple queries (the session set-up) all succeed."""
    s.handshake()
    statements = {}
    try:
        while True:
            msgs = s.read_until_sync_or_query()
            t, body = msgs[-1]
            if t == b"X":
                return
            if t == b"Q":
                sql = body.rstrip(b"\0").decode()
                try:
                    columns, rows, tag = answer(s, sql, [])
                    if columns:
                        s.row_description(columns)
                    for row in rows:
                        s.data_row(row)
                    s.complete(tag)
                except LookupError as e:
                    s.error(code=e.args[0], message=e.args[1])
                s.ready()
            else:
                serve_extended(s, msgs, statements)
    except (EOFError, ConnectionError):
        return

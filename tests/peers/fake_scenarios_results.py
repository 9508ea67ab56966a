"""Result scenarios of the fake backend for the driver's result sets: the service's own
type OIDs and cell forms that a stock PostgreSQL does not send.

Loaded by fake_backend.py, which provides `scenario` and `Session`.
"""

CELL_COLUMNS = [
    {"name": "geo_binary", "typeoid": 3999, "format": 1},
    {"name": "geo_text", "typeoid": 3999, "format": 0},
    {"name": "varbyte", "typeoid": 6551},
    {"name": "super", "typeoid": 4000},
    {"name": "bit", "typeoid": 16},
    {"name": "alias", "typeoid": 65552},
    {"name": "escaped", "typeoid": 17},
]
CELL_VALUES = [b"\x01\\\\\\101\x02", "0102ff", "\\x4142", '{"a":1}', "1", "t", "\\\\\\101x"]


@scenario("result_cells")
def result_cells(s):
    """Every query but the one naming "cells" succeeds; that one returns one row of the
    service's types."""
    s.handshake()
    try:
        while True:
            t, body = s.read_msg()
            if t == b"X":
                return
            if t != b"Q":
                continue
            if b"cells" in body:
                s.row_description(CELL_COLUMNS)
                s.data_row(CELL_VALUES)
                s.complete("SELECT 1")
            else:
                s.complete("SET")
            s.ready()
    except (EOFError, ConnectionError):
        return


EXTENDED_COLUMNS = [
    {"name": "id", "typeoid": 23, "typlen": 4, "schema": "public", "table": "t1", "column": "id_base",
     "catalog": "dev", "flags": 0x0011},
    {"name": "label", "typeoid": 25, "schema": "s2", "table": "t2", "column": "label_base",
     "catalog": "dev2", "flags": 0},
]


@scenario("result_extended")
def result_extended(s):
    """Reports extension level 1; the query naming "ext" returns an extended row
    description (a not-null auto-increment column and a nullable one)."""
    s.handshake({"server_protocol_version": "1"})
    try:
        while True:
            t, body = s.read_msg()
            if t == b"X":
                return
            if t != b"Q":
                continue
            if b"ext" in body:
                s.row_description(EXTENDED_COLUMNS, extended=True)
                s.data_row(["1", "one"])
                s.complete("SELECT 1")
            else:
                s.complete("SET")
            s.ready()
    except (EOFError, ConnectionError):
        return

#!/usr/bin/python3
"""pyodbc (on unixODBC) with fast_executemany stores every row as given in
every fetch mode: bytea, text, numeric and timestamp columns, empty values
and NULL among the rows, a long value that goes in pieces, and a bytea
column alone (pyodbc sends each row's value at execution, and SQLParamData
must name that row's element of the array). The server is the oracle: psql
reads the table back.
Run under with_gateway.sh: pyodbc_fast_executemany.py DRIVER.so MESSAGES_DIR.
Prints "FAIL ..." per failed check."""
import datetime
import decimal
import hashlib
import os
import subprocess
import sys

import pyodbc_dm

pyodbc, port = pyodbc_dm.setup()
check = pyodbc_dm.Checks()

psql = ["psql", "-X", "-q", "-A", "-t", "-F", "|", "-v", "ON_ERROR_STOP=1", "-h", os.environ["PGPEER_SOCKDIR"],
        "-p", os.environ["PGPEER_PORT"], "-U", "postgres", "-d", "postgres"]
if os.getuid() == 0:
    psql = ["runuser", "-u", "postgres", "--"] + psql
# psql runs without the sanitizer runtimes preloaded for the driver.
plain = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}


def server(sql):
    """The rows of a query as psql gives them, one "a|b|..." text a row."""
    out = subprocess.run(psql + ["-c", sql], check=True, env=plain, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=300).stdout
    return out.splitlines()


def digest(value):
    """What the server's coalesce(md5(x), 'NULL') gives for a stored value."""
    if value is None:
        return "NULL"
    return hashlib.md5(value if isinstance(value, bytes) else value.encode()).hexdigest()


D = decimal.Decimal
T = datetime.datetime
ROWS = [
    (1, b"abc", "a", D("1.5"), T(2024, 1, 2, 3, 4, 5, 123456)),
    (2, b"", "", D("-0.001"), None),
    (3, None, None, None, T(1999, 12, 31, 23, 59, 59)),
    (4, b"\x00\x01\\x'\xff", "it's \\ \u00fc\u20ac", D("12345678901234567890.125"), T(2000, 2, 29)),
    # The text column is described with its longest size (8190): pyodbc
    # refuses a longer text itself.
    (5, bytes(range(256)) * 300, "z\u00e9" * 4000, D("0"), T(1970, 1, 1, 0, 0, 0, 1)),
    (6, b"last", "last", D("-7"), T(2038, 1, 19, 3, 14, 8)),
]


def expected_row(row):
    k, b, t, n, ts = row
    return [str(k), digest(b), digest(t), n, "NULL" if ts is None else str(ts)]


def stored_row(line):
    """A row psql gave, its number as a decimal: pyodbc sends a Decimal with
    the scale the parameter is described with (6), so 1.5 is stored as
    1.500000, the same number."""
    cells = line.split("|")
    cells[3] = None if cells[3] == "NULL" else decimal.Decimal(cells[3])
    return cells


READ = ("select k, coalesce(md5(b), 'NULL'), coalesce(md5(t), 'NULL'), coalesce(n::text, 'NULL'), "
        "coalesce(ts::text, 'NULL') from fem order by k")
BYTES = [(1, b"one"), (2, b""), (3, None), (4, b"\x00four"), (5, b"x" * 100000)]

base = "DSN=plenth;UID=scram_user;PWD=scram_user_pw"
for mode in ("", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=2", ";UseMultipleStatements=1"):
    name = mode or "default"
    for autocommit in (True, False):
        how = "%s autocommit %s" % (name, "on" if autocommit else "off")
        server("drop table if exists fem; drop table if exists feb; "
               "create table fem (k int, b bytea, t text, n numeric, ts timestamp); "
               "create table feb (k int, b bytea); grant all on fem, feb to public")
        cn = pyodbc.connect(base + mode, autocommit=autocommit)
        cursor = cn.cursor()
        cursor.fast_executemany = True
        try:
            cursor.executemany("insert into fem values (?, ?, ?, ?, ?)", ROWS)
            # Three rows, as the application that met the fault had them.
            cursor.executemany("insert into feb values (?, ?)", BYTES[:3])
            cursor.executemany("insert into feb values (?, ?)", BYTES[3:])
            cn.commit()
        except pyodbc.Error as error:
            check(False, "%s: executemany: %r" % (how, error.args))
        cn.close()
        got = [stored_row(line) for line in server(READ)]
        want = [expected_row(row) for row in ROWS]
        check(got == want, "%s: the table holds\n  %s\nnot\n  %s" % (how, got, want))
        got = server("select k, coalesce(md5(b), 'NULL') from feb order by k")
        want = ["%d|%s" % (k, digest(b)) for k, b in BYTES]
        check(got == want, "%s: the bytea table holds %r, not %r" % (how, got, want))
server("drop table fem; drop table feb")
sys.exit(check.exit_code())

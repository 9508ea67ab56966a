#!/usr/bin/python3
"""pyodbc (on unixODBC) runs statements through the driver: a SELECT of
several types with NULLs and non-ASCII text, parameters, INSERT/UPDATE counts,
executemany, a two-statement batch and a missing table's SQLSTATE and text.
Run under with_gateway.sh: pyodbc_statements.py DRIVER.so MESSAGES_DIR.
Prints "FAIL ..." per failed check."""
import os
import subprocess
import sys

so, messages = sys.argv[1], sys.argv[2]
# A sanitizer build of the driver needs its runtimes loaded before the host's.
if "LD_PRELOAD" not in os.environ:
    libraries = subprocess.run(["ldd", so], capture_output=True, text=True).stdout.split()
    runtimes = [path for path in libraries if "/libasan" in path or "/libstdc++" in path]
    if any("/libasan" in path for path in runtimes):
        os.environ.update(LD_PRELOAD=" ".join(runtimes), ASAN_OPTIONS="detect_leaks=0")
        os.execv(sys.executable, [sys.executable] + sys.argv)

import pyodbc  # noqa: E402

folder, port = os.environ["PLENTH_TEST_DIR"], os.environ["PLENTH_GATEWAY_PORT"]
with open(os.path.join(folder, "odbcinst.ini"), "w") as f:
    f.write("[Orvane Plenth]\nDriver=%s\n" % so)
with open(os.path.join(folder, "odbc.ini"), "w") as f:
    f.write("[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\n"
            "Server=127.0.0.1\nPort=%s\nDatabase=postgres\nSSLmode=disable\n" % port)
with open(os.path.join(folder, "driver.ini"), "w") as f:
    f.write("[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n" % messages)
os.environ.update(ODBCSYSINI=folder, ODBCINI=os.path.join(folder, "odbc.ini"),
                  TALVIK_ORVANEPLENTH_ODBC_INI=os.path.join(folder, "driver.ini"))
failures = 0


def check(condition, text):
    global failures
    if not condition:
        failures += 1
        print("FAIL", text)


import datetime  # noqa: E402
import decimal  # noqa: E402

connection = pyodbc.connect("DSN=plenth;UID=scram_user;PWD=scram_user_pw", autocommit=True)
cursor = connection.cursor()
cursor.execute("select 7::int4 as i, 'h\u00e9llo'::text as t, 2.5::numeric(5,2) as n, "
               "'2024-03-15 12:34:56'::timestamp as ts, '\\x0102'::bytea as b, null::int4 as z")
check([d[0] for d in cursor.description] == ["i", "t", "n", "ts", "b", "z"],
      "column names %r" % [d[0] for d in cursor.description])
row = cursor.fetchone()
check(tuple(row) == (7, "h\u00e9llo", decimal.Decimal("2.50"), datetime.datetime(2024, 3, 15, 12, 34, 56),
                     b"\x01\x02", None), "row %r" % (tuple(row),))
check(cursor.fetchone() is None, "one row only")

cursor.execute("select ?::int4 + 1, ?::text, ?::numeric", 41, "it's a \\ $1", decimal.Decimal("1.25"))
row = cursor.fetchone()
check(tuple(row) == (42, "it's a \\ $1", decimal.Decimal("1.25")), "parameters %r" % (tuple(row),))

cursor.execute("create temp table plenth_t (a int4, b text)")
cursor.execute("insert into plenth_t values (1, 'a'), (2, 'b'), (3, 'c')")
check(cursor.rowcount == 3, "insert count %r" % cursor.rowcount)
cursor.execute("update plenth_t set b = 'x' where a >= 2")
check(cursor.rowcount == 2, "update count %r" % cursor.rowcount)
cursor.executemany("insert into plenth_t values (?, ?)", [(i, str(i)) for i in range(10, 15)])
cursor.execute("select count(*), sum(a) from plenth_t")
check(tuple(cursor.fetchone()) == (8, 66), "after executemany")

cursor.execute("select 1; select 'two'")
check(cursor.fetchall()[0][0] == 1, "first result")
check(cursor.nextset() and cursor.fetchall()[0][0] == "two", "second result")

try:
    cursor.execute("select * from plenth_missing")
    check(False, "missing table accepted")
except pyodbc.Error as error:
    check(error.args[0] == "42P01", "SQLSTATE %r" % (error.args,))
    check("plenth_missing" in error.args[1], "server text %r" % (error.args,))
cursor.execute("select 'again'")
check(cursor.fetchone()[0] == "again", "statement runs after an error")
connection.close()
sys.exit(1 if failures else 0)

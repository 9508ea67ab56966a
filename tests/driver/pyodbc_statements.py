#!/usr/bin/python3
"""pyodbc (on unixODBC) runs statements through the driver: a SELECT of
several types with NULLs and non-ASCII text, parameters, INSERT/UPDATE counts,
executemany, dollar-quoted text beside parameters, long text past the column sizes,
two- and three-statement batches walked by fetchall and fetchone, a missing table's
SQLSTATE and text, and a cursor closed early inside a transaction in every fetch mode.
Run under with_gateway.sh: pyodbc_statements.py DRIVER.so MESSAGES_DIR.
Prints "FAIL ..." per failed check."""
import sys

import pyodbc_dm

pyodbc, port = pyodbc_dm.setup()
check = pyodbc_dm.Checks()

import datetime  # noqa: E402
import hashlib  # noqa: E402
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

# pyodbc prepares every statement with parameters: a ";" and a "?" inside
# dollar quotes neither cut the statement nor count as a marker.
cursor.execute("select $$x;?$$ as b, ?::int as a", 6)
row = cursor.fetchone()
check(tuple(row) == ("x;?", 6), "dollar-quoted text beside a parameter %r" % (tuple(row),))
cursor.execute("select $$x;y$$ as b; select ?::int as a", 6)
check(tuple(cursor.fetchone()) == ("x;y",), "first statement of a prepared batch")
check(cursor.nextset() and tuple(cursor.fetchone()) == (6,), "second statement of a prepared batch")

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

# One row of each result, then the next: no result is skipped, in every fetch mode.
for mode in ("", ";SingleRowMode=1", ";UseDeclareFetch=1", ";UseMultipleStatements=1"):
    walker = pyodbc.connect("DSN=plenth;UID=scram_user;PWD=scram_user_pw" + mode, autocommit=True).cursor()
    walker.execute("select 1 as a; select 2 as b; select 3 as c")
    seen = [walker.fetchone()[0]]
    while walker.nextset():
        seen.append(walker.fetchone()[0])
    check(seen == [1, 2, 3], "fetchone and nextset%s: %r" % (mode, seen))
    walker.connection.close()

# Long text as pyodbc sends it (data at execution in 255-byte pieces, column
# size the UTF-16 byte count), stored as given: the server's own length and
# md5, and the value read back.
cursor.execute("create temp table plenth_long (id int4, t text)")
long_texts = ["\u65e5" * 128, "\U0001f600" * 127, "\u65e5\u672c\u8a9e" * 1000, "x" * 100000,
              "\U0001f600" * 5000]
for number, text in enumerate(long_texts):
    label = "%d x %r" % (len(text), text[:1])
    try:
        cursor.execute("insert into plenth_long values (?, ?)", number, text)
    except pyodbc.Error as error:
        check(False, "insert %s: %r" % (label, error.args))
        continue
    cursor.execute("select length(t), md5(t), t from plenth_long where id = ?", number)
    length, digest, back = cursor.fetchone()
    check((length, digest) == (len(text), hashlib.md5(text.encode("utf-8")).hexdigest()),
          "stored %s: %r characters, md5 %s" % (label, length, digest))
    check(back == text, "read back %s: %d characters" % (label, len(back)))

try:
    cursor.execute("select * from plenth_missing")
    check(False, "missing table accepted")
except pyodbc.Error as error:
    check(error.args[0] == "42P01", "SQLSTATE %r" % (error.args,))
    check("plenth_missing" in error.args[1], "server text %r" % (error.args,))
cursor.execute("select 'again'")
check(cursor.fetchone()[0] == "again", "statement runs after an error")

# A cursor closed before its rows have all arrived, on its own thread or on
# another, keeps the transaction: both rows are committed.
import threading  # noqa: E402
cursor.execute("drop table if exists plenth_early_close")
cursor.execute("create table plenth_early_close (k int4)")
key = 0
for mode in ("", ";SingleRowMode=1", ";UseDeclareFetch=1", ";UseMultipleStatements=1"):
    for other_thread in (False, True):
        key += 1
        label = "cursor closed early%s%s" % (mode, " on another thread" if other_thread else "")
        early = pyodbc.connect("DSN=plenth;UID=scram_user;PWD=scram_user_pw" + mode, autocommit=False)
        try:
            early.execute("insert into plenth_early_close values (%d)" % key)
            rows = early.cursor()
            rows.execute("select x from generate_series(1, 1000000) x")
            check([r[0] for r in rows.fetchmany(10)] == list(range(1, 11)), "%s: the first rows" % label)
            if other_thread:
                closer = threading.Thread(target=rows.close)
                closer.start()
                closer.join()
            else:
                rows.close()
            early.execute("insert into plenth_early_close values (%d)" % key)
            early.commit()
        except pyodbc.Error as error:
            check(False, "%s: %r" % (label, error.args))
        early.close()
        cursor.execute("select count(*) from plenth_early_close where k = ?", key)
        kept = cursor.fetchone()[0]
        check(kept == 2, "%s: %d rows kept" % (label, kept))
cursor.execute("drop table plenth_early_close")
connection.close()
sys.exit(check.exit_code())

#!/usr/bin/python3
"""pyodbc (on unixODBC) with its default autocommit off, through a gateway that
refuses savepoints as a warehouse does (0A000 "SAVEPOINT is not supported"), in
every fetch mode: three plain queries run, read whole and closed after one row,
and their transaction commits.
Run under with_gateway.sh with PLENTH_GATEWAY_OPTIONS=--refuse-savepoints:
pyodbc_refused_savepoints.py DRIVER.so MESSAGES_DIR. Prints "FAIL ..." per
failed check."""
import sys

import pyodbc_dm

pyodbc, port = pyodbc_dm.setup()
check = pyodbc_dm.Checks()

base = "DSN=plenth;UID=scram_user;PWD=scram_user_pw"
QUERIES = ["select 1", "select x from generate_series(1, 3) x", "select 'a' union all select 'b'"]

# The gateway refuses them: the checks below cannot pass by its letting them through.
probe = pyodbc.connect(base)
probe.execute("select 1").fetchall()
try:
    probe.execute("savepoint s")
    check(False, "the gateway let a savepoint through")
except pyodbc.Error as error:
    check("0A000" in str(error.args), "the savepoint's refusal: %r" % (error.args,))
probe.rollback()
probe.close()

for mode in ("", ";SingleRowMode=1", ";UseDeclareFetch=1", ";UseMultipleStatements=1"):
    name = mode or "default"
    cn = pyodbc.connect(base + mode)
    for early in (False, True):
        ran = 0
        for sql in QUERIES:
            cursor = cn.cursor()
            try:
                cursor.execute(sql)
                rows = [cursor.fetchone()] if early else cursor.fetchall()
                cursor.close()
                ran += 1 if rows and rows[0] is not None else 0
            except pyodbc.Error as error:
                check(False, "%s: %r%s: %r" % (name, sql, " closed early" if early else "", error.args))
        check(ran == 3, "%s: %d of 3 plain queries%s" % (name, ran, " closed early" if early else ""))
        try:
            cn.commit()
        except pyodbc.Error as error:
            check(False, "%s: commit: %r" % (name, error.args))
    cn.close()

sys.exit(check.exit_code())

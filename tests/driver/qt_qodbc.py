#!/usr/bin/python3
"""Qt's ODBC plugin (QODBC, driven from PyQt5, on unixODBC) reads and writes
values through the driver: a varchar(n) of n emoji, which Qt reads with
SQLGetData as SQL_C_WCHAR in pieces of n + 1 units, comes back unchanged, and
a NULL of no type, which Qt binds as SQL_C_BINARY/SQL_VARBINARY, goes into
typed columns.
Run under with_gateway.sh: qt_qodbc.py DRIVER.so MESSAGES_DIR.
Prints "FAIL ..." per failed check."""
import os
import sys

import pyodbc_dm

port = pyodbc_dm.register()
check = pyodbc_dm.Checks()
os.environ["QT_QPA_PLATFORM"] = "offscreen"

from PyQt5.QtCore import QCoreApplication, QVariant  # noqa: E402
from PyQt5.QtSql import QSqlDatabase, QSqlQuery  # noqa: E402

app = QCoreApplication([])
db = QSqlDatabase.addDatabase("QODBC", "plenth")
# By driver name: Qt's plugin does not find the run's data sources by name.
db.setDatabaseName("DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
                   "UID=scram_user;PWD=scram_user_pw" % port)
check(db.open(), "open: %s" % db.lastError().text())
q = QSqlQuery(db)


def run(sql):
    check(q.exec_(sql), "%s: %s" % (sql, q.lastError().text()))


# Emoji and mixed text in columns of several sizes, read back by value().
texts = {
    1: "\U0001F600",
    127: "\U0001F600" * 127,
    255: ("a\U0001F601\u65e5" * 85),
    8191: "\U0001F602" * 8191,
}
for n, text in texts.items():
    run("create temp table qt_%d (v varchar(%d))" % (n, n))
    check(q.prepare("insert into qt_%d values (?)" % n), "prepare insert %d" % n)
    q.addBindValue(text)
    check(q.exec_(), "insert %d: %s" % (n, q.lastError().text()))
    run("select v, encode(convert_to(v, 'UTF8'), 'hex') from qt_%d" % n)
    check(q.next(), "row of varchar(%d)" % n)
    # The server's account, read as text that no wide conversion touches.
    stored = bytes.fromhex(q.value(1)).decode("utf-8")
    check(stored == text, "varchar(%d) stored %d characters of %d" % (n, len(stored), len(text)))
    value = q.value(0)
    check(value == stored, "varchar(%d) read back %d characters of %d, first difference at %r" % (
        n, len(value), len(stored), next((i for i, (a, b) in enumerate(zip(value, stored)) if a != b), None)))

# A NULL of no type into typed columns, prepared as Qt always does.
for i, kind in enumerate(["int", "smallint", "bigint", "double precision", "numeric", "date", "time",
                          "timestamp", "timestamptz", "boolean"]):
    run("create temp table qt_null_%d (i %s)" % (i, kind))
    check(q.prepare("insert into qt_null_%d values (?)" % i), "prepare null %s" % kind)
    q.addBindValue(QVariant())
    check(q.exec_(), "NULL into %s: %s" % (kind, q.lastError().text()))
    run("select count(*) from qt_null_%d where i is null" % i)
    check(q.next() and q.value(0) == 1, "NULL into %s not stored" % kind)

q.finish()
db.close()
del q
del db
QSqlDatabase.removeDatabase("plenth")
sys.exit(check.exit_code())

#!/usr/bin/python3
"""pyodbc (on unixODBC) in every fetch mode: a connection made with
autocommit off (pyodbc's default) leaves the session idle until its first
statement, and so does a statement whose own text commits; VACUUM runs after
it. With autocommit on, commit() and rollback() end the block an
execute("begin") opened, and after an error inside it rollback() lets the
next statement run. The server is the oracle: pg_stat_activity's state of
the session and the rows another connection sees.
Run under with_gateway.sh: pyodbc_transaction_begins.py DRIVER.so MESSAGES_DIR.
Prints "FAIL ..." per failed check."""
import sys

import pyodbc_dm

pyodbc, port = pyodbc_dm.setup()
check = pyodbc_dm.Checks()

base = "DSN=plenth;UID=scram_user;PWD=scram_user_pw"
look = pyodbc.connect(base, autocommit=True)
look.execute("create table if not exists tx_py (k int)")


def sessions():
    """The client sessions of the server but the looking one."""
    rows = look.execute("select pid from pg_stat_activity where backend_type = 'client backend' "
                        "and pid <> pg_backend_pid()").fetchall()
    return {row[0] for row in rows}


def state(pid):
    return look.execute("select state from pg_stat_activity where pid = ?", pid).fetchone()[0]


def rows(key):
    return look.execute("select count(*) from tx_py where k = ?", key).fetchone()[0]


key = 0
for mode in ("", ";SingleRowMode=1", ";UseDeclareFetch=1", ";UseMultipleStatements=1"):
    name = mode or "default"
    before = sessions()
    cn = pyodbc.connect(base + mode)
    new = sessions() - before
    check(len(new) == 1, "%s: the new session among %r" % (name, new))
    pid = new.pop()
    check(state(pid) == "idle", "%s: a bare connect is %r" % (name, state(pid)))
    key += 1
    cn.execute("insert into tx_py values (?)", key)
    check(state(pid) == "idle in transaction", "%s: the insert is %r" % (name, state(pid)))
    cn.execute("commit")
    check(state(pid) == "idle", "%s: after a 'commit' text the session is %r" % (name, state(pid)))
    check(rows(key) == 1, "%s: the text did not commit" % name)
    try:
        cn.execute("vacuum tx_py")
    except pyodbc.Error as error:
        check(False, "%s: VACUUM after a 'commit' text: %r" % (name, error.args))
    key += 1
    cn.execute("insert into tx_py values (?)", key)
    cn.rollback()
    check(rows(key) == 0, "%s: the insert after VACUUM outlived the rollback" % name)
    cn.close()

    on = pyodbc.connect(base + mode, autocommit=True)
    for end in ("commit", "rollback"):
        key += 1
        on.execute("begin")
        on.execute("insert into tx_py values (?)", key)
        check(rows(key) == 0, "%s: the row is seen inside the text's block" % name)
        getattr(on, end)()
        check(rows(key) == (end == "commit"), "%s: after %s() %d rows" % (name, end, rows(key)))
    on.execute("begin")
    try:
        on.execute("select 1/0")
        check(False, "%s: 1/0 answered" % name)
    except pyodbc.Error:
        pass
    on.rollback()
    try:
        check(on.execute("select 5").fetchone()[0] == 5, "%s: the statement after the rollback" % name)
    except pyodbc.Error as error:
        check(False, "%s: the statement after the rollback: %r" % (name, error.args))
    on.close()
look.close()
sys.exit(check.exit_code())

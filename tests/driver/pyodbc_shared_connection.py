#!/usr/bin/python3
"""pyodbc (on unixODBC): two threads share one connection in autocommit, each
with its own cursor. Each turn inserts a row of seven parameters, its
10,240-character text (non-ASCII among it) and its bytes sent at execution,
reads the row back and compares every value with what was sent and with the
server's digests, runs "select 1/0" (22012) and then "select ?::int + 1". The
threads run in a child process: its death (a crash) fails the test, as do a
wrong value, an unexpected SQLSTATE and a 57014 nobody asked for.
unixODBC keeps its own locking as it is by default, as applications meet it.
Run under with_gateway.sh: pyodbc_shared_connection.py DRIVER.so MESSAGES_DIR;
PLENTH_SHARED_TURNS_PYODBC sets the turns of each thread (200)."""
import hashlib
import os
import subprocess
import sys
import threading

import pyodbc_dm

THREADS = 2
TURNS = int(os.environ.get("PLENTH_SHARED_TURNS_PYODBC", "200"))
TEXT_CHARS = 10240
BIN_BYTES = 6000
ALPHABET = "abcdeAB01 '\\?;\u00e9\u00fc\u0436\u044f\u20ac\u4e2d\u3042\u03bb"


def text_of(thread, turn):
    seed = thread * 31 + turn * 3
    return "".join(ALPHABET[(j * 7 + seed) % len(ALPHABET)] for j in range(TEXT_CHARS))


def bytes_of(thread, turn):
    seed = thread * 11 + turn
    return bytes((j * 13 + seed * 5) % 256 for j in range(BIN_BYTES))


def child():
    pyodbc, _ = pyodbc_dm.setup()
    check = pyodbc_dm.Checks()
    lock = threading.Lock()
    stray = [0]

    def failed(text):
        with lock:
            check(False, text)

    def error_state(error):
        state = error.args[0] if error.args else ""
        if "57014" in str(error):
            with lock:
                stray[0] += 1
        return state

    connection = pyodbc.connect("DSN=plenth;UID=scram_user;PWD=scram_user_pw", autocommit=True)
    # Parameters longer than this go at execution (SQLPutData), as long values do.
    connection.maxwrite = 4000
    setup = connection.cursor()
    for thread in range(THREADS):
        setup.execute("create table shared_py_%d (k int primary key, i int4, big int8, f float8, "
                      "v varchar(40), t text, b bytea)" % thread)
    setup.close()

    # Made before the threads start: building them holds Python's lock, which
    # would keep the threads out of the driver at the same time.
    values = {(thread, turn): (text_of(thread, turn), bytes_of(thread, turn))
              for thread in range(THREADS) for turn in range(TURNS)}
    digests = {key: (hashlib.md5(text.encode()).hexdigest(), hashlib.sha256(data).hexdigest())
               for key, (text, data) in values.items()}

    def work(thread):
        cursor = connection.cursor()
        table = "shared_py_%d" % thread
        for turn in range(TURNS):
            where = "thread %d turn %d" % (thread, turn)
            text, data = values[(thread, turn)]
            md5, sha256 = digests[(thread, turn)]
            row = (turn, thread * 1000 + turn, (turn + 1) * 1000000007 * (thread + 1), turn + 0.125,
                   "v%d-%d;?'\\" % (thread, turn))
            try:
                cursor.execute("insert into %s (k, i, big, f, v, t, b) values (?, ?, ?, ?, ?, ?, ?)" % table,
                               *row, text, data)
                if cursor.rowcount != 1:
                    failed("%s: insert count %r" % (where, cursor.rowcount))
                cursor.execute("select k, i, big, f, v, t, b, md5(t), length(t), encode(sha256(b), 'hex') "
                               "from %s where k = ?" % table, turn)
                rows = cursor.fetchall()
                expected = row + (text, data, md5, TEXT_CHARS, sha256)
                if len(rows) != 1 or tuple(rows[0]) != expected:
                    got = [tuple(r)[:5] + tuple(r)[7:] for r in rows]
                    failed("%s: read back %r, expected %r (text and bytes %s)" % (
                        where, got, expected[:5] + expected[7:],
                        "same" if rows and tuple(rows[0])[5:7] == (text, data) else "differ"))
            except pyodbc.Error as e:
                error_state(e)
                failed("%s: insert or read back: %s" % (where, e))
            try:
                cursor.execute("select 1/0")
                failed("%s: select 1/0 succeeded" % where)
            except pyodbc.Error as e:
                if error_state(e) != "22012":
                    failed("%s: select 1/0: %s" % (where, e))
            try:
                cursor.execute("select ?::int + 1", turn * 10 + thread)
                value = cursor.fetchall()
                if [tuple(r) for r in value] != [(turn * 10 + thread + 1,)]:
                    failed("%s: select ?::int + 1 gave %r" % (where, value))
            except pyodbc.Error as e:
                error_state(e)
                failed("%s: select ?::int + 1: %s" % (where, e))
        cursor.close()

    threads = [threading.Thread(target=work, args=(t,)) for t in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    final = connection.cursor()
    for thread in range(THREADS):
        final.execute("select count(*), sum(k) from shared_py_%d" % thread)
        count = tuple(final.fetchone())
        check(count == (TURNS, TURNS * (TURNS - 1) // 2), "thread %d: the table holds %r" % (thread, count))
    connection.close()
    check(stray[0] == 0, "%d statements ended with 57014 although none was cancelled" % stray[0])
    print("%s: %d failures, %d stray cancels" % ("FAIL" if check.failures else "ok", check.failures, stray[0]))
    return check.exit_code()


if __name__ == "__main__":
    if os.environ.get("PLENTH_SHARED_CHILD") == "1":
        sys.exit(child())
    # The threads' process: a crash there is this test's failure, by its signal.
    # Its bound is a hang's: far beyond a run on a busy machine, short of
    # ctest's 600 s.
    sys.stdout.flush()
    try:
        done = subprocess.run([sys.executable] + sys.argv, env=dict(os.environ, PLENTH_SHARED_CHILD="1"),
                              timeout=540)
    except subprocess.TimeoutExpired:
        print("FAIL the threads' process did not end within its bound (a hang or a deadlock)")
        sys.exit(1)
    if done.returncode < 0:
        print("FAIL the threads' process died of signal %d" % -done.returncode)
    elif done.returncode != 0:
        print("FAIL the threads' process ended with %d" % done.returncode)
    sys.exit(1 if done.returncode else 0)

#!/usr/bin/python3
"""pyodbc (on unixODBC, its locking as it is by default): a ThreadPoolExecutor
of 8 threads runs tasks on one connection with autocommit off, in every fetch
mode. A task reads a query whole or in part, runs one that fails with
division by zero after its first rows (one task in ten), commits or rolls
back. Every task must end: with the right rows, or with 22012 for the
failing query, or with what another task's work did to the one transaction:
25P02 while a failure holds it aborted (a failing task rolls back after its
error, as applications do), 25S03 for a commit answered with a rollback,
22012 for a commit whose cursor held over it fails as the server finishes
it, and, for a cursor of UseDeclareFetch, 24000 or 34000 once the
transaction's end dropped it. A connection-level call's error may read no
record when another thread's commit or rollback cleared the connection's
records first (pyodbc then says "did not supply an error"). The answers are
counted per mode.
Each mode runs in a child process: a crash or a hang there fails the test.
Run under with_gateway.sh: pyodbc_pool.py DRIVER.so MESSAGES_DIR;
PLENTH_POOL_TASKS sets the tasks per mode (400)."""
import collections
import concurrent.futures
import os
import subprocess
import sys

import pyodbc_dm

TASKS = int(os.environ.get("PLENTH_POOL_TASKS", "400"))
MODES = {"default": "", "declarefetch": "UseDeclareFetch=1;Fetch=3", "singlerow": "SingleRowMode=1",
         "multistatements": "UseMultipleStatements=1"}
FAILING = "select 10 / (8 - g) from generate_series(1, 20) g"


def child(mode):
    pyodbc, _ = pyodbc_dm.setup()
    check = pyodbc_dm.Checks()
    connection = pyodbc.connect("DSN=plenth;UID=scram_user;PWD=scram_user_pw;" + MODES[mode], autocommit=False)

    answered = collections.Counter()

    def state_of(error):
        state = error.args[0] if error.args else ""
        answered[state] += 1
        return state

    # What another task's end may leave a query of this mode to meet.
    dropped = ("24000", "34000") if mode == "declarefetch" else ()

    def end(call):
        try:
            call()
        except pyodbc.Error as e:
            state = state_of(e)
            unread = state == "HY000" and "did not supply an error" in str(e)
            if not (unread or state in ("25P02", "25S03") or (state == "22012" and mode == "declarefetch")):
                raise

    def task(n):
        """None when the task answered right, else what it answered."""
        cursor = connection.cursor()
        kind = n % 10
        try:
            if kind == 0:
                try:
                    cursor.execute(FAILING)
                    rows = cursor.fetchall()
                    return "the failing query gave %d rows" % len(rows)
                except pyodbc.Error as e:
                    if state_of(e) not in ("22012", "25P02") + dropped:
                        return "the failing query: %s" % e
                    end(connection.rollback)
                    return None
            if kind in (1, 4, 7):
                cursor.execute("select g, %d from generate_series(1, 30) g" % n)
                rows = [tuple(r) for r in cursor.fetchall()]
                want = [(g, n) for g in range(1, 31)]
                return None if rows == want else "read whole: %r" % rows[:3]
            if kind in (2, 5, 8):
                cursor.execute("select g from generate_series(1, 1000) g")
                rows = [tuple(r) for r in cursor.fetchmany(4)]
                cursor.close()
                return None if rows == [(1,), (2,), (3,), (4,)] else "read in part: %r" % rows
            if kind in (3, 9):
                end(connection.commit)
                return None
            end(connection.rollback)
            return None
        except pyodbc.Error as e:
            # Another task's failure aborted the transaction until its rollback.
            return None if state_of(e) in ("25P02",) + dropped else "task kind %d: %s" % (kind, e)
        finally:
            try:
                cursor.close()
            except pyodbc.Error:
                pass

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        answers = list(pool.map(task, range(TASKS)))
    wrong = [(n, a) for n, a in enumerate(answers) if a is not None]
    for n, answer in wrong[:10]:
        check(False, "%s: task %d: %s" % (mode, n, answer))
    connection.rollback()
    cursor = connection.cursor()
    cursor.execute("select 1")
    check(tuple(cursor.fetchone()) == (1,), "%s: the connection after the pool" % mode)
    cursor.close()
    connection.close()
    print("%s: %d of %d tasks finished, %d answered wrong; errors met: %s" % (
        mode, len(answers), TASKS, len(wrong), dict(sorted(answered.items()))))
    return check.exit_code()


if __name__ == "__main__":
    if os.environ.get("PLENTH_POOL_CHILD"):
        sys.exit(child(os.environ["PLENTH_POOL_CHILD"]))
    failed = 0
    for mode in MODES:
        sys.stdout.flush()
        # A hang's bound: far beyond a run on a busy machine.
        try:
            done = subprocess.run([sys.executable] + sys.argv, env=dict(os.environ, PLENTH_POOL_CHILD=mode),
                                  timeout=200)
        except subprocess.TimeoutExpired:
            print("FAIL %s: the pool did not finish within its bound (a task that never ends)" % mode)
            failed += 1
            continue
        if done.returncode < 0:
            print("FAIL %s: the pool's process died of signal %d" % (mode, -done.returncode))
        elif done.returncode != 0:
            print("FAIL %s: the pool's process ended with %d" % (mode, done.returncode))
        failed += done.returncode != 0
    sys.exit(1 if failed else 0)

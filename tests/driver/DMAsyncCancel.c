/* SQLCancel of an asynchronous execution through unixODBC, in one fetch mode:
 * round after round, SQLExecDirect of a pg_sleep(60) answers
 * SQL_STILL_EXECUTING and the application cancels it at once or after a spin
 * of varying length, so that the cancel lands anywhere in the pool thread's
 * work (before its cancel point, while it takes the connection's turn, before
 * and after the query goes out, while the server runs it). Every round must
 * end in SQL_ERROR with HY008; a lost cancel would run the full minute, which
 * the alarm turns into a failure. A cancel that finds the execution finished,
 * or no execution at all, leaves the next one alone.
 * Usage: dm_async_cancel DRIVER.so MESSAGES_DIR MODE, under with_gateway.sh. */
#include <sql.h>
#include <sqlext.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "DMSession.h"

#define ROUNDS 200
/* A round that takes longer lost its cancel. */
#define ROUND_SECONDS 20

static volatile sig_atomic_t g_round = -1;

static void OnStall(int in_signal)
{
    (void)in_signal;
    char line[96];
    const int length = snprintf(line, sizeof line, "FAIL round %d: the canceled execution did not end\n",
                                (int)g_round);
    if (write(1, line, (size_t)length) < 0) {
    }
    _exit(1);
}

/* Polls the asynchronous SQLExecDirect of in_sql to its end. */
static SQLRETURN Collect(SQLHSTMT stmt, const char* in_sql, SQLRETURN rc)
{
    while (SQL_STILL_EXECUTING == rc) {
        usleep(200);
        rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    }
    return rc;
}

static void Spin(unsigned in_count)
{
    for (volatile unsigned spin = in_count; spin > 0; spin--) {
    }
}

/* An asynchronous "select N" answers N. */
static int Answers(SQLHSTMT stmt, int in_number)
{
    char sql[32];
    snprintf(sql, sizeof sql, "select %d", in_number);
    SQLRETURN rc = Collect(stmt, sql, SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS));
    SQLINTEGER value = -1;
    if (SQL_SUCCEEDED(rc)) {
        do {
            usleep(200);
            rc = SQLFetch(stmt);
        } while (SQL_STILL_EXECUTING == rc);
    }
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL);
    CHECK(SQL_SUCCEEDED(rc) && value == in_number, "select %d rc %d: %d %s", in_number, rc, (int)value,
          Why(SQL_HANDLE_STMT, stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    return SQL_SUCCEEDED(rc) && value == in_number;
}

static void TestAsyncCancel(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    (void)env;
    (void)conn;
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
    CHECK(SQL_SUCCESS == rc, "async on rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    const char* sleep = "select pg_sleep(60)";
    unsigned seed = 4242;
    int failures = 0;
    for (int round = 0; round < ROUNDS && failures < 5; round++) {
        g_round = round;
        alarm(ROUND_SECONDS);
        rc = SQLExecDirect(stmt, (SQLCHAR*)sleep, SQL_NTS);
        if (SQL_STILL_EXECUTING != rc) {
            CHECK(0, "%s round %d: first call rc %d %s", FETCH_MODE_NAMES[mode], round, rc,
                  Why(SQL_HANDLE_STMT, stmt));
            failures++;
            SQLFreeStmt(stmt, SQL_CLOSE);
            continue;
        }
        /* One round in four at once; the others after up to about a
         * millisecond, past the pool thread's start. */
        seed = seed * 1103515245u + 12345u;
        if (round % 4)
            Spin((seed >> 8) % 400000);
        rc = SQLCancel(stmt);
        CHECK(SQL_SUCCESS == rc, "%s round %d: cancel rc %d", FETCH_MODE_NAMES[mode], round, rc);
        rc = Collect(stmt, sleep, SQL_STILL_EXECUTING);
        char message[512];
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, (SQLCHAR*)message, sizeof message, &length);
        if (SQL_ERROR != rc || strcmp((const char*)state, "HY008") != 0) {
            CHECK(0, "%s round %d: canceled execution rc %d %s %s", FETCH_MODE_NAMES[mode], round, rc,
                  (const char*)state, message);
            failures++;
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    g_round = -1;
    alarm(ROUND_SECONDS * 3);

    /* A cancel with nothing running, and one that may come after the
     * execution's work ended (before or after it is collected), reach no
     * later execution. */
    rc = SQLCancel(stmt);
    CHECK(SQL_SUCCESS == rc, "%s idle cancel rc %d", FETCH_MODE_NAMES[mode], rc);
    Answers(stmt, 1);
    for (int round = 0; round < 20; round++) {
        rc = SQLExecDirect(stmt, (SQLCHAR*)"select 2", SQL_NTS);
        seed = seed * 1103515245u + 12345u;
        Spin((seed >> 8) % 4000000);
        if (round % 2) {
            rc = Collect(stmt, "select 2", rc);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        const SQLRETURN canceled = SQLCancel(stmt);
        CHECK(SQL_SUCCESS == canceled, "%s round %d: late cancel rc %d", FETCH_MODE_NAMES[mode], round, canceled);
        if (round % 2 == 0) {
            rc = Collect(stmt, "select 2", rc);
            CHECK(SQL_SUCCEEDED(rc) || StatementHasState(stmt, "HY008"), "%s round %d: select 2 rc %d %s",
                  FETCH_MODE_NAMES[mode], round, rc, Why(SQL_HANDLE_STMT, stmt));
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        if (!Answers(stmt, 3 + round))
            break;
    }
    alarm(0);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    signal(SIGALRM, OnStall);
    return RunInFetchModes(argc, argv, TestAsyncCancel);
}

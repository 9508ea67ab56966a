/* Execution paths through unixODBC against PostgreSQL behind the start-up
 * gateway: declare/fetch under a cursor name holding a double quote, max rows
 * in every fetch mode, and parameter arrays: INSERT sets joined into few
 * statements (counted by a statement trigger), ON CONFLICT and RETURNING run
 * once per set, a rejected batch's statuses.
 * Usage: dm_execution DRIVER.so MESSAGES_DIR (under with_gateway.sh). Prints
 * "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSession.h"

static SQLHENV g_env;
static char g_conn[512];

static SQLHDBC Connect(const char* extra) { return ConnectTo(g_env, g_conn, extra); }

/* The first record's SQLSTATE ("" without one) and its text. */
static void State(SQLHSTMT stmt, char state[6], char* message, SQLSMALLINT size)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    state[0] = 0;
    message[0] = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)state, &native, (SQLCHAR*)message, size, &length);
}

static int Run(SQLHSTMT stmt, const char* sql)
{
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        char state[6], message[512];
        State(stmt, state, message, sizeof message);
        CHECK(0, "%s: rc %d %s %s", sql, rc, state, message);
        return 0;
    }
    SQLCloseCursor(stmt);
    return 1;
}

/* The first column of the first row of a query as text ("" on failure). */
static const char* Text(SQLHDBC dbc, const char* sql)
{
    static char text[512];
    SQLHSTMT stmt = NewStatement(dbc);
    SQLLEN length = 0;
    text[0] = 0;
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(stmt)) ||
        !SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length)))
        text[0] = 0;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return text;
}

/* Fetches the open result, checking each row's first column counts up from
 * 1; the rows read. */
static int CountRows(SQLHSTMT stmt)
{
    int rows = 0;
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length);
        CHECK(value == rows + 1, "row %d reads %d", rows + 1, (int)value);
        rows++;
    }
    SQLCloseCursor(stmt);
    return rows;
}

/* Declare/fetch in blocks of 10 under a cursor name holding a double quote:
 * a second session sees the reading session fetch from the quoted name inside
 * the driver's transaction, then close the cursor and commit. */
static void TestDeclareFetchCursorName(void)
{
    SQLHDBC dbc = Connect(";UseDeclareFetch=1;Fetch=10");
    SQLHDBC watcher = Connect("");
    char activity[128];
    snprintf(activity, sizeof activity, "select state || ': ' || query from pg_stat_activity where pid = %ld",
             Number(dbc, "select pg_backend_pid()"));
    SQLHSTMT stmt = NewStatement(dbc);
    CHECK(SQL_SUCCEEDED(SQLSetCursorName(stmt, (SQLCHAR*)"odd\"name", SQL_NTS)), "cursor name");
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"select generate_series(1, 25)", SQL_NTS)), "declare");
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    int rows = 0;
    for (; rows < 15 && SQL_SUCCEEDED(SQLFetch(stmt)); rows++) {
        SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length);
        CHECK(value == rows + 1, "row %d reads %d", rows + 1, (int)value);
    }
    CHECK(rows == 15, "first rows %d", rows);
    const char* seen = Text(watcher, activity);
    CHECK(0 == strcmp(seen, "idle in transaction: fetch 10 in \"odd\"\"name\""), "reading session: %s", seen);
    for (; SQL_SUCCEEDED(SQLFetch(stmt)); rows++) {
        SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length);
        CHECK(value == rows + 1, "row %d reads %d", rows + 1, (int)value);
    }
    CHECK(rows == 25, "rows %d", rows);
    SQLCloseCursor(stmt);
    seen = Text(watcher, activity);
    CHECK(0 == strcmp(seen, "idle: close \"odd\"\"name\";commit;"), "closed session: %s", seen);
    /* This query runs through a cursor of its own, under the default name. */
    CHECK(0 == Number(dbc, "select count(*) from pg_cursors where name = 'odd\"name'"), "cursor gone");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(watcher);
    EndConnection(dbc);
}

/* SQL_ATTR_MAX_ROWS limits each fetch mode's result and is lifted by 0. */
static void TestMaxRows(void)
{
    static const char* const modes[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=3",
                                        ";UseMultipleStatements=1"};
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; m++) {
        SQLHDBC dbc = Connect(modes[m]);
        SQLHSTMT stmt = NewStatement(dbc);
        SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)7, 0);
        CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"select generate_series(1, 50)", SQL_NTS)), "%s",
              modes[m]);
        int rows = CountRows(stmt);
        CHECK(rows == 7, "%s: limited rows %d", modes[m], rows);
        SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)0, 0);
        CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"select generate_series(1, 50)", SQL_NTS)), "%s",
              modes[m]);
        rows = CountRows(stmt);
        CHECK(rows == 50, "%s: unlimited rows %d", modes[m], rows);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        EndConnection(dbc);
    }
}

/* Binds in_sets rows of (a, b) column-wise and executes in_sql; returns the
 * return code with the processed count, statuses and first SQLSTATE written. */
static SQLRETURN ExecuteSets(SQLHSTMT stmt, const char* sql, SQLULEN sets, SQLINTEGER first, SQLULEN* processed,
                             SQLUSMALLINT* statuses, char state[6])
{
    SQLINTEGER* a = malloc(sets * sizeof *a);
    char(*b)[12] = malloc(sets * sizeof *b);
    SQLLEN* bLength = malloc(sets * sizeof *bLength);
    for (SQLULEN i = 0; i < sets; i++) {
        a[i] = first + (SQLINTEGER)i;
        bLength[i] = snprintf(b[i], sizeof b[i], "v%d", (int)a[i]);
    }
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)sets, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, processed, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, a, 0, NULL);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 11, 0, b, sizeof b[0], bLength);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    char message[512];
    State(stmt, state, message, sizeof message);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    free(a);
    free(b);
    free(bLength);
    return rc;
}

static int CountStatuses(const SQLUSMALLINT* statuses, SQLULEN from, SQLULEN to, SQLUSMALLINT wanted)
{
    int n = 0;
    for (SQLULEN i = from; i < to; i++)
        n += statuses[i] == wanted;
    return n;
}

/* The row counts of an array's sets through SQLMoreResults (SQL_PARC_BATCH):
 * how many there are when each is 1, else -1. */
static long SetCounts(SQLHSTMT stmt)
{
    long sets = 0;
    do {
        SQLLEN count = -1;
        SQLRowCount(stmt, &count);
        if (count != 1)
            return -1;
        sets++;
    } while (SQLMoreResults(stmt) == SQL_SUCCESS);
    return sets;
}

static void TestParameterArrays(void)
{
    SQLHDBC dbc = Connect("");
    SQLHSTMT stmt = NewStatement(dbc);
    Run(stmt, "create temp table sets (a int4 primary key, b text)");
    Run(stmt, "create temp table runs (n int4)");
    Run(stmt, "insert into runs values (0)");
    Run(stmt, "create function pg_temp.count_run() returns trigger language plpgsql as "
              "$$ begin update runs set n = n + 1; return null; end $$");
    Run(stmt, "create trigger count_runs after insert on sets for each statement "
              "execute function pg_temp.count_run()");
    /* A statement binds about 4096 values, the sets spread evenly: 2000 sets
     * of two markers a statement for the arrays below. */
    enum { kMany = 20000, kRows = 2000 };
    static SQLUSMALLINT statuses[kMany];
    SQLULEN processed = 0;
    SQLLEN count = 0;
    char state[6];

    /* Three sets: one statement. */
    SQLRETURN rc = ExecuteSets(stmt, "insert into sets values (?, ?)", 3, 1, &processed, statuses, state);
    CHECK(SQL_SUCCEEDED(rc), "three sets rc %d", rc);
    count = SetCounts(stmt);
    CHECK(processed == 3 && count == 3, "three sets processed %d counts %d", (int)processed, (int)count);
    CHECK(3 == CountStatuses(statuses, 0, 3, SQL_PARAM_SUCCESS), "three sets statuses");
    CHECK(1 == Number(dbc, "select n from runs"), "three sets ran %ld statements", Number(dbc, "select n from runs"));

    /* 20000 sets of two markers: ten statements. */
    Run(stmt, "update runs set n = 0");
    rc = ExecuteSets(stmt, "insert into sets values (?, ?)", kMany, 100, &processed, statuses, state);
    CHECK(SQL_SUCCEEDED(rc), "many sets rc %d", rc);
    count = SetCounts(stmt);
    CHECK(processed == kMany && count == kMany, "many sets processed %d counts %d", (int)processed, (int)count);
    CHECK(kMany == CountStatuses(statuses, 0, kMany, SQL_PARAM_SUCCESS), "many sets statuses");
    CHECK(10 == Number(dbc, "select n from runs"), "many sets ran %ld statements", Number(dbc, "select n from runs"));
    CHECK(kMany + 3 == Number(dbc, "select count(*) from sets"), "rows after the batches");

    /* ON CONFLICT runs once per set; a conflicting set is a success that adds nothing. */
    Run(stmt, "update runs set n = 0");
    rc = ExecuteSets(stmt, "insert into sets values (?, ?) on conflict (a) do nothing", 3, 2, &processed, statuses, state);
    CHECK(SQL_SUCCEEDED(rc), "on conflict rc %d", rc);
    CHECK(processed == 3 && 3 == CountStatuses(statuses, 0, 3, SQL_PARAM_SUCCESS), "on conflict statuses");
    CHECK(3 == Number(dbc, "select n from runs"), "on conflict ran %ld statements", Number(dbc, "select n from runs"));
    CHECK(kMany + 4 == Number(dbc, "select count(*) from sets"), "rows after on conflict");

    /* RETURNING runs once per set and answers each set in its own result. */
    Run(stmt, "update runs set n = 0");
    rc = ExecuteSets(stmt, "insert into sets values (?, ?) returning a * 10", 3, -3, &processed, statuses, state);
    CHECK(SQL_SUCCEEDED(rc), "returning rc %d", rc);
    if (SQL_SUCCEEDED(rc)) {
        for (int set = 0; set < 3; set++) {
            SQLINTEGER value = 0;
            SQLLEN length = 0;
            if (set > 0)
                CHECK(SQL_SUCCEEDED(SQLMoreResults(stmt)), "result of set %d", set + 1);
            CHECK(SQL_SUCCEEDED(SQLFetch(stmt)), "row of set %d", set + 1);
            SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length);
            CHECK(value == (set - 3) * 10, "set %d returned %d", set + 1, (int)value);
            CHECK(SQL_NO_DATA == SQLFetch(stmt), "one row in set %d", set + 1);
        }
        CHECK(SQL_NO_DATA == SQLMoreResults(stmt), "three results");
    }
    CHECK(3 == Number(dbc, "select n from runs"), "returning ran %ld statements", Number(dbc, "select n from runs"));

    /* A set that breaks the key rejects its statement: those sets fail, the
     * later statement's sets are never sent, the table keeps its rows. */
    rc = ExecuteSets(stmt, "insert into sets values (?, ?)", kMany, 100000, &processed, statuses, state);
    CHECK(SQL_SUCCEEDED(rc), "fresh keys rc %d", rc);
    rc = ExecuteSets(stmt, "insert into sets values (?, ?)", kMany, 100000 - 5, &processed, statuses, state);
    CHECK(rc == SQL_ERROR && 0 == strcmp(state, "23505"), "rejected batch rc %d %s", rc, state);
    CHECK(kRows == CountStatuses(statuses, 0, kRows, SQL_PARAM_ERROR), "rejected statement's sets");
    CHECK(kMany - kRows == CountStatuses(statuses, kRows, kMany, SQL_PARAM_UNUSED), "later sets unused");
    CHECK(2 * kMany + 7 == Number(dbc, "select count(*) from sets"), "rows after the rejected batch");

    /* 32767 sets are the most that go as multi-row statements: of two
     * markers, sixteen statements (fifteen of 2048 rows and one of 2047) with
     * a row count and a status per set, as for a shorter array. One set more
     * runs set by set: a statement per set. */
    enum { kBig = 32767, kBigRows = 2048 };
    static SQLUSMALLINT big[kBig + 1];
    Run(stmt, "update runs set n = 0");
    rc = ExecuteSets(stmt, "insert into sets values (?, ?)", kBig, 200000, &processed, big, state);
    CHECK(SQL_SUCCEEDED(rc), "big array rc %d", rc);
    count = SetCounts(stmt);
    CHECK(processed == kBig && count == kBig, "big array processed %d counts %d", (int)processed, (int)count);
    CHECK(kBig == CountStatuses(big, 0, kBig, SQL_PARAM_SUCCESS), "big array statuses");
    CHECK(16 == Number(dbc, "select n from runs"), "big array ran %ld statements", Number(dbc, "select n from runs"));
    CHECK(kBig == Number(dbc, "select count(*) from sets where a >= 200000 and a < 240000 and b = 'v' || a"),
          "big array rows");
    Run(stmt, "update runs set n = 0");
    rc = ExecuteSets(stmt, "insert into sets values (?, ?)", kBig + 1, 240000, &processed, big, state);
    CHECK(SQL_SUCCEEDED(rc), "array past the batching rc %d", rc);
    count = SetCounts(stmt);
    CHECK(processed == kBig + 1 && count == kBig + 1, "array past the batching processed %d counts %d",
          (int)processed, (int)count);
    CHECK(kBig + 1 == CountStatuses(big, 0, kBig + 1, SQL_PARAM_SUCCESS), "array past the batching statuses");
    CHECK(kBig + 1 == Number(dbc, "select n from runs"), "array past the batching ran %ld statements",
          Number(dbc, "select n from runs"));
    CHECK(kBig + 1 == Number(dbc, "select count(*) from sets where a >= 240000 and a < 300000 and b = 'v' || a"),
          "array past the batching rows");
    /* A key broken in the last statement: the fifteen earlier statements'
     * sets succeeded and stay, the last one's fail. */
    Run(stmt, "insert into sets values (331720, 'taken')");
    rc = ExecuteSets(stmt, "insert into sets values (?, ?)", kBig, 300000, &processed, big, state);
    CHECK(rc == SQL_ERROR && 0 == strcmp(state, "23505"), "rejected big array rc %d %s", rc, state);
    CHECK(15 * kBigRows == CountStatuses(big, 0, 15 * kBigRows, SQL_PARAM_SUCCESS), "big array sent statements");
    CHECK(kBig - 15 * kBigRows == CountStatuses(big, 15 * kBigRows, kBig, SQL_PARAM_ERROR),
          "big array rejected statement");
    CHECK(2 * kMany + 8 + kBig + kBig + 1 + 15 * kBigRows == Number(dbc, "select count(*) from sets"),
          "rows after the rejected big array");
    /* The two full statements share one text, parsed once by name. A key
     * broken in the second: the first's sets stay, the second's fail, the
     * third's are never sent, and no parsed text is left on the session;
     * with autocommit off the same, until the rollback takes every row. */
    const char* leftover = "select count(*) from pg_prepared_statements where name like '%-rows-%'";
    CHECK(0 == Number(dbc, leftover), "parsed batch text left after the arrays");
    Run(stmt, "insert into sets values (420000, 'taken')");
    const long before = Number(dbc, "select count(*) from sets");
    for (int autocommit = 1; autocommit >= 0; autocommit--) {
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          (SQLPOINTER)(SQLULEN)(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
        const SQLINTEGER first = autocommit ? 420000 - kBigRows - 5 : 500000 - kBigRows - 5;
        if (!autocommit)
            Run(stmt, "insert into sets values (500000, 'taken')");
        rc = ExecuteSets(stmt, "insert into sets values (?, ?)", kBig, first, &processed, big, state);
        CHECK(rc == SQL_ERROR && 0 == strcmp(state, "23505"), "second statement rejected (autocommit %d) rc %d %s",
              autocommit, rc, state);
        CHECK(kBigRows == CountStatuses(big, 0, kBigRows, SQL_PARAM_SUCCESS), "first statement's sets (autocommit %d)",
              autocommit);
        CHECK(kBigRows == CountStatuses(big, kBigRows, 2 * kBigRows, SQL_PARAM_ERROR), "second statement's sets (autocommit %d)",
              autocommit);
        CHECK(kBig - 2 * kBigRows == CountStatuses(big, 2 * kBigRows, kBig, SQL_PARAM_UNUSED),
              "third statement's sets (autocommit %d)", autocommit);
        if (!autocommit) {
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
            SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
        }
        CHECK(0 == Number(dbc, leftover), "parsed batch text left after a rejected array (autocommit %d)", autocommit);
    }
    CHECK(before + kBigRows == Number(dbc, "select count(*) from sets"), "rows after the rejected second statements");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* Counts the statement's diagnostic records of the SQLSTATE. */
static int CountDiagnostics(SQLHSTMT stmt, const char* wanted)
{
    int n = 0;
    for (SQLSMALLINT rec = 1;; rec++) {
        char state[6] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        char message[512];
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, rec, (SQLCHAR*)state, &native, (SQLCHAR*)message,
                                         sizeof message, &length)))
            return n;
        n += 0 == strcmp(state, wanted);
    }
}

/* Binds in_sets keys as doubles, from in_first on, with in_odd in set
 * in_at (0-based), and executes the INSERT into sets. */
static SQLRETURN ExecuteDoubleKeys(SQLHSTMT stmt, SQLULEN sets, SQLINTEGER first, SQLULEN at, SQLDOUBLE odd,
                                   SQLUSMALLINT* statuses)
{
    SQLDOUBLE* a = malloc(sets * sizeof *a);
    for (SQLULEN i = 0; i < sets; i++)
        a[i] = i == at ? odd : first + (SQLDOUBLE)i;
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)sets, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_INTEGER, 0, 0, a, 0, NULL);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"insert into sets values (?, 'w')", SQL_NTS);
    free(a);
    return rc;
}

/* A set's conversion warning (01S07, a fraction cut off) or error (22003)
 * comes with its array; when an earlier statement of the array is rejected,
 * the set is never sent and its warning or error never appears. */
static void TestArrayConversionWarnings(void)
{
    SQLHDBC dbc = Connect("");
    SQLHSTMT stmt = NewStatement(dbc);
    Run(stmt, "create temp table sets (a int4 primary key, b text)");
    /* One marker: three statements of 3334, 3334 and 3332 sets; set 6000 is
     * in the second. */
    enum { kSets = 10000, kLater = 6000, kPer = 3334 };
    static SQLUSMALLINT statuses[kSets];
    SQLRETURN rc = ExecuteDoubleKeys(stmt, kSets, 1, kLater, kLater + 1.5, statuses);
    CHECK(rc == SQL_SUCCESS_WITH_INFO, "warned array rc %d", rc);
    CHECK(1 == CountDiagnostics(stmt, "01S07"), "warned array: %d fractions", CountDiagnostics(stmt, "01S07"));
    CHECK(statuses[kLater] == SQL_PARAM_SUCCESS || statuses[kLater] == SQL_PARAM_SUCCESS_WITH_INFO,
          "warned set status %d", (int)statuses[kLater]);
    CHECK(kSets == Number(dbc, "select count(*) from sets"), "warned array rows");
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    /* Key 5 breaks the first statement: the warned set is never sent. */
    rc = ExecuteDoubleKeys(stmt, kSets, -100, kLater, 0.5, statuses);
    CHECK(rc == SQL_ERROR && 1 == CountDiagnostics(stmt, "23505"), "rejected array rc %d", rc);
    CHECK(0 == CountDiagnostics(stmt, "01S07"), "rejected array: %d fractions", CountDiagnostics(stmt, "01S07"));
    CHECK(statuses[kLater] == SQL_PARAM_UNUSED, "unsent set status %d", (int)statuses[kLater]);
    CHECK(kSets == Number(dbc, "select count(*) from sets"), "rows after the rejected array");
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    /* A value out of range in the second statement: the first statement's
     * sets stay, the second's fail, the third's are never sent; behind a
     * rejected first statement only the first error appears. */
    rc = ExecuteDoubleKeys(stmt, kSets, 20000, kLater, 1e20, statuses);
    CHECK(rc == SQL_ERROR && 1 == CountDiagnostics(stmt, "22003"), "out of range rc %d", rc);
    CHECK(kPer == CountStatuses(statuses, 0, kPer, SQL_PARAM_SUCCESS), "sets before the range error");
    CHECK(kPer == CountStatuses(statuses, kPer, 2 * kPer, SQL_PARAM_ERROR), "statement of the range error");
    CHECK(kSets - 2 * kPer == CountStatuses(statuses, 2 * kPer, kSets, SQL_PARAM_UNUSED), "sets after the range error");
    CHECK(kSets + kPer == Number(dbc, "select count(*) from sets"), "rows after the range error");
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    rc = ExecuteDoubleKeys(stmt, kSets, -100, kLater, 1e20, statuses);
    CHECK(rc == SQL_ERROR && 1 == CountDiagnostics(stmt, "23505"), "rejected before a range error rc %d", rc);
    CHECK(0 == CountDiagnostics(stmt, "22003"), "rejected before a range error: %d range errors",
          CountDiagnostics(stmt, "22003"));
    CHECK(kSets - kPer == CountStatuses(statuses, kPer, kSets, SQL_PARAM_UNUSED), "sets after the rejected statement");
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    /* Inside a transaction, where the next statement goes before the running
     * one has answered: the warning still comes with a successful array and
     * never with a rejected one. */
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    rc = ExecuteDoubleKeys(stmt, kSets, 100000, kLater, 100000 + kLater + 0.5, statuses);
    CHECK(rc == SQL_SUCCESS_WITH_INFO && 1 == CountDiagnostics(stmt, "01S07"), "warned array in a transaction rc %d",
          rc);
    CHECK(kSets == CountStatuses(statuses, 0, kSets, SQL_PARAM_SUCCESS) +
                       CountStatuses(statuses, 0, kSets, SQL_PARAM_SUCCESS_WITH_INFO),
          "warned array in a transaction: statuses");
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    rc = ExecuteDoubleKeys(stmt, kSets, -100, kLater, 0.5, statuses);
    CHECK(rc == SQL_ERROR && 1 == CountDiagnostics(stmt, "23505") && 0 == CountDiagnostics(stmt, "01S07"),
          "rejected array in a transaction rc %d", rc);
    CHECK(kSets - kPer == CountStatuses(statuses, kPer, kSets, SQL_PARAM_UNUSED),
          "sets after the rejected statement in a transaction");
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    CHECK(kSets + kPer == Number(dbc, "select count(*) from sets"), "rows after the rolled-back arrays");
    CHECK(0 == Number(dbc, "select count(*) from pg_prepared_statements where name like '%-rows-%'"),
          "parsed batch text left after the arrays in a transaction");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (g_env == SQL_NULL_HENV)
        return 1;
    TestDeclareFetchCursorName();
    TestMaxRows();
    TestParameterArrays();
    TestArrayConversionWarnings();
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s\n", g_failures ? "FAIL" : "ok");
    return g_failures ? 1 : 0;
}

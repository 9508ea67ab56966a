/* How an application recovers from a failure, through a driver manager loaded
 * at run time (unixODBC's libodbc or iODBC's libiodbc), against PostgreSQL
 * behind the start-up gateway, in every fetch mode, executed directly and
 * prepared. Where the failure comes (the execution, a later result after a
 * fetch or while the first is unread, a fetch in mid-stream, a conversion of
 * SQLGetData) times how the application recovers (SQLCloseCursor,
 * SQLFreeStmt(SQL_CLOSE), SQLMoreResults to the end then SQL_CLOSE; SQLCancel
 * on a statement with rows unread): afterwards a second statement of the
 * connection runs, and the same handle runs again and returns its values.
 * Then a call that leaves the driver manager's view of an open cursor behind:
 * an execution, prepare or catalog function refused on the cursor's handle,
 * or SQLEndTran under autocommit; the same checks follow.
 * Then two statements on two threads: where the first one's rows are all on
 * the client the second runs at once and both read all their rows; where rows
 * still stream from the server the second waits until the first is closed,
 * or answers HYT00 at its query timeout.
 * Usage: dm_recovery MANAGER.so WCHAR_BYTES DRIVER.so MESSAGES_DIR (under
 * with_gateway.sh). Prints "FAIL ..." for every failed case. */
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSetup.h"

static struct {
    SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    SQLRETURN (*FreeHandle)(SQLSMALLINT, SQLHANDLE);
    SQLRETURN (*SetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*DriverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                               SQLUSMALLINT);
    SQLRETURN (*Disconnect)(SQLHDBC);
    SQLRETURN (*GetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*);
    SQLRETURN (*SetStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*ExecDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
    SQLRETURN (*Prepare)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
    SQLRETURN (*Execute)(SQLHSTMT);
    SQLRETURN (*BindParameter)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
                               SQLPOINTER, SQLLEN, SQLLEN*);
    SQLRETURN (*Fetch)(SQLHSTMT);
    SQLRETURN (*GetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
    SQLRETURN (*MoreResults)(SQLHSTMT);
    SQLRETURN (*CloseCursor)(SQLHSTMT);
    SQLRETURN (*FreeStmt)(SQLHSTMT, SQLUSMALLINT);
    SQLRETURN (*Cancel)(SQLHSTMT);
    SQLRETURN (*RowCount)(SQLHSTMT, SQLLEN*);
    SQLRETURN (*NumResultCols)(SQLHSTMT, SQLSMALLINT*);
    SQLRETURN (*EndTran)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
    SQLRETURN (*Tables)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                        SQLSMALLINT);
} dm;

static const char* g_manager;

static void* Need(void* lib, const char* name)
{
    void* f = dlsym(lib, name);
    if (!f) {
        printf("FAIL the manager has no %s\n", name);
        exit(1);
    }
    return f;
}

static void LoadManager(const char* path)
{
    void* lib = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        printf("FAIL cannot load %s: %s\n", path, dlerror());
        exit(1);
    }
#define LOAD(member, name) *(void**)&dm.member = Need(lib, name)
    LOAD(AllocHandle, "SQLAllocHandle");
    LOAD(FreeHandle, "SQLFreeHandle");
    LOAD(SetEnvAttr, "SQLSetEnvAttr");
    LOAD(DriverConnect, "SQLDriverConnect");
    LOAD(Disconnect, "SQLDisconnect");
    LOAD(GetDiagRec, "SQLGetDiagRec");
    LOAD(SetStmtAttr, "SQLSetStmtAttr");
    LOAD(ExecDirect, "SQLExecDirect");
    LOAD(Prepare, "SQLPrepare");
    LOAD(Execute, "SQLExecute");
    LOAD(BindParameter, "SQLBindParameter");
    LOAD(Fetch, "SQLFetch");
    LOAD(GetData, "SQLGetData");
    LOAD(MoreResults, "SQLMoreResults");
    LOAD(CloseCursor, "SQLCloseCursor");
    LOAD(FreeStmt, "SQLFreeStmt");
    LOAD(Cancel, "SQLCancel");
    LOAD(RowCount, "SQLRowCount");
    LOAD(NumResultCols, "SQLNumResultCols");
    LOAD(EndTran, "SQLEndTran");
    LOAD(Tables, "SQLTables");
#undef LOAD
}

/* Data sources for either manager; iODBC takes its installer file as a path
 * and its installer library by name. unixODBC is told to keep its locks to
 * the statement handle, so that two statements of a connection may be inside
 * the driver at once, as iODBC lets them. */
static void Setup(const char* so, const char* messages, int iodbc)
{
    WriteDataSources(so, messages, "",
                     iodbc ? "DRIVERMANAGERENCODING=UTF-32\nANSIENCODING=UTF-8\nODBCInstLib=libiodbcinst.so.2\n"
                           : "DRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n");
    LockStatementsApart();
    char path[512];
    snprintf(path, sizeof path, "%s/odbcinst.ini", getenv("PLENTH_TEST_DIR"));
    if (iodbc)
        setenv("ODBCINSTINI", path, 1);
}

/* The first record's SQLSTATE and text. */
static const char* Why(SQLSMALLINT kind, SQLHANDLE handle)
{
    static __thread char text[600];
    SQLCHAR state[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    dm.GetDiagRec(kind, handle, 1, state, &native, message, sizeof message, &length);
    snprintf(text, sizeof text, "%s %s", state, message);
    return text;
}

static int HasState(SQLHSTMT stmt, const char* state)
{
    return 0 == strncmp(Why(SQL_HANDLE_STMT, stmt), state, 5);
}

static const char* const MODES[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=2",
                                    ";UseMultipleStatements=1"};
#define MODE_COUNT (sizeof MODES / sizeof MODES[0])
/* The modes where a statement's rows still come from the server after its
 * execution returned. */
static int Streams(size_t mode)
{
    return mode == 1 || mode == 2;
}

static char g_conn[256];

static SQLHDBC Connect(SQLHENV env, size_t mode)
{
    char text[512];
    snprintf(text, sizeof text, "%s%s", g_conn, MODES[mode]);
    SQLHDBC dbc = SQL_NULL_HDBC;
    dm.AllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = dm.DriverConnect(dbc, NULL, (SQLCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        printf("FAIL connect '%s' rc %d: %s\n", MODES[mode], rc, Why(SQL_HANDLE_DBC, dbc));
        exit(1);
    }
    return dbc;
}

static SQLHSTMT NewStatement(SQLHDBC dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCEEDED(dm.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt)), "alloc stmt");
    return stmt;
}

/* Where the failure comes. Each text has one marker: with the failing value
 * it fails there, with the good value it gives the values listed (those of
 * its first result, and the single value of its second result, if any). */
enum Place { P_EXECUTE, P_LATER_FETCHED, P_LATER_UNREAD, P_FETCH, P_GETDATA, P_UNREAD, P_COUNT_PENDING, PLACE_COUNT };
static const struct {
    const char* name;
    const char* sql;
    SQLINTEGER failing;
    SQLINTEGER good;
    int count;
    SQLINTEGER values[4];
    int hasSecond;
    SQLINTEGER second;
} PLACES[PLACE_COUNT] = {
    {"the execution fails", "select 10 / ?", 0, 5, 1, {2}, 0, 0},
    {"a later result fails after a fetch", "select 7; select 10 / ?", 0, 2, 1, {7}, 1, 5},
    {"a later result fails while the first is unread", "select 7; select 10 / ?", 0, 2, 1, {7}, 1, 5},
    {"a fetch fails in mid-stream", "select 1 / (5 - x) from generate_series(1, ?) x", 10, 4, 4, {0, 0, 0, 1}, 0, 0},
    {"SQLGetData fails a conversion", "select case when ? = 0 then 'abc' else '42' end", 0, 1, 1, {42}, 0, 0},
    {"rows are unread", "select x from generate_series(1, ?) x", 1000, 3, 3, {1, 2, 3}, 0, 0},
    /* Nothing fails: the current result is a count, and a row result is
     * still to come. */
    {"a count, a later result pending", "insert into recovery_t values (?); select 5", 1, 1, 0, {0}, 1, 5},
};

/* How the application recovers. */
enum Recovery { R_CLOSECURSOR, R_FREECLOSE, R_MORE_THEN_CLOSE, R_CANCEL, RECOVERY_COUNT };
static const char* const RECOVERIES[] = {"SQLCloseCursor", "SQLFreeStmt(SQL_CLOSE)",
                                         "SQLMoreResults to the end, then SQLFreeStmt(SQL_CLOSE)", "SQLCancel"};

typedef struct {
    SQLHDBC dbc;
    SQLHSTMT stmt;
    int place;
    int prepared;
    SQLINTEGER parameter;
    char label[300];
} Case;

static int Fail(const Case* c, const char* what, SQLRETURN rc)
{
    printf("FAIL %s: %s: rc %d %s\n", c->label, what, rc, Why(SQL_HANDLE_STMT, c->stmt));
    g_failures++;
    return 0;
}

static SQLRETURN Run(Case* c)
{
    const char* sql = PLACES[c->place].sql;
    return c->prepared ? dm.Execute(c->stmt) : dm.ExecDirect(c->stmt, (SQLCHAR*)sql, SQL_NTS);
}

static SQLRETURN FetchNumber(SQLHSTMT stmt, SQLINTEGER* out)
{
    SQLRETURN rc = dm.Fetch(stmt);
    if (!SQL_SUCCEEDED(rc))
        return rc;
    SQLLEN length = 0;
    *out = -1;
    return dm.GetData(stmt, 1, SQL_C_SLONG, out, 0, &length);
}

/* Runs the case's statement with the failing value up to its failure; false
 * (reported) when it does not fail there. *out_cursor: whether the failure
 * left a cursor open for the application to close. */
static int FailAsPlanned(Case* c, int* out_cursor)
{
    c->parameter = PLACES[c->place].failing;
    SQLRETURN rc = Run(c);
    SQLINTEGER value = 0;
    *out_cursor = 1;
    switch (c->place) {
    case P_EXECUTE:
        *out_cursor = 0;
        return rc == SQL_ERROR && HasState(c->stmt, "22012") ? 1 : Fail(c, "the execution", rc);
    case P_LATER_FETCHED:
    case P_LATER_UNREAD:
        if (!SQL_SUCCEEDED(rc))
            return Fail(c, "the execution", rc);
        if (c->place == P_LATER_FETCHED && (!SQL_SUCCEEDED(rc = FetchNumber(c->stmt, &value)) || value != 7))
            return Fail(c, "the first result's row", rc);
        rc = dm.MoreResults(c->stmt);
        return rc == SQL_ERROR && HasState(c->stmt, "22012") ? 1 : Fail(c, "SQLMoreResults", rc);
    case P_FETCH:
        /* Where the whole result comes at once, the execution fails. */
        if (rc == SQL_ERROR && HasState(c->stmt, "22012")) {
            *out_cursor = 0;
            return 1;
        }
        if (!SQL_SUCCEEDED(rc))
            return Fail(c, "the execution", rc);
        for (int row = 0; row < 10; row++) {
            rc = FetchNumber(c->stmt, &value);
            if (rc == SQL_ERROR)
                return HasState(c->stmt, "22012") ? 1 : Fail(c, "the failing fetch", rc);
            if (!SQL_SUCCEEDED(rc))
                break;
        }
        return Fail(c, "no fetch failed", rc);
    case P_COUNT_PENDING:
        *out_cursor = 0;
        return rc == SQL_SUCCESS ? 1 : Fail(c, "the execution", rc);
    case P_GETDATA:
        if (!SQL_SUCCEEDED(rc) || !SQL_SUCCEEDED(rc = dm.Fetch(c->stmt)))
            return Fail(c, "the execution and fetch", rc);
        rc = dm.GetData(c->stmt, 1, SQL_C_SLONG, &value, 0, NULL);
        return rc == SQL_ERROR && HasState(c->stmt, "22018") ? 1 : Fail(c, "SQLGetData", rc);
    default:
        if (!SQL_SUCCEEDED(rc) || !SQL_SUCCEEDED(rc = FetchNumber(c->stmt, &value)) || value != 1)
            return Fail(c, "the execution and first row", rc);
        return 1;
    }
}

static int Recover(Case* c, int recovery, int cursor)
{
    SQLRETURN rc = SQL_SUCCESS;
    switch (recovery) {
    case R_CLOSECURSOR:
        rc = dm.CloseCursor(c->stmt);
        /* Without a cursor there is nothing to close: 24000 is ODBC's answer. */
        if (rc == SQL_SUCCESS || (!cursor && rc == SQL_ERROR && HasState(c->stmt, "24000")))
            return 1;
        return Fail(c, "SQLCloseCursor", rc);
    case R_FREECLOSE:
        rc = dm.FreeStmt(c->stmt, SQL_CLOSE);
        return rc == SQL_SUCCESS ? 1 : Fail(c, "SQLFreeStmt(SQL_CLOSE)", rc);
    case R_MORE_THEN_CLOSE:
        for (int k = 0; k < 5 && rc != SQL_NO_DATA; k++) {
            rc = dm.MoreResults(c->stmt);
            if (rc != SQL_NO_DATA && rc != SQL_SUCCESS && rc != SQL_ERROR)
                return Fail(c, "SQLMoreResults", rc);
        }
        if (rc != SQL_NO_DATA)
            return Fail(c, "SQLMoreResults to the end", rc);
        rc = dm.FreeStmt(c->stmt, SQL_CLOSE);
        return rc == SQL_SUCCESS ? 1 : Fail(c, "SQLFreeStmt(SQL_CLOSE) at the end", rc);
    default:
        rc = dm.Cancel(c->stmt);
        return SQL_SUCCEEDED(rc) ? 1 : Fail(c, "SQLCancel", rc);
    }
}

/* A second statement of the connection runs "select 1". */
static int SecondRuns(Case* c)
{
    SQLHSTMT other = NewStatement(c->dbc);
    SQLINTEGER value = 0;
    SQLRETURN rc = dm.ExecDirect(other, (SQLCHAR*)"select 1", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = FetchNumber(other, &value);
    if (!SQL_SUCCEEDED(rc) || value != 1) {
        printf("FAIL %s: a second statement: rc %d value %d %s\n", c->label, rc, (int)value,
               Why(SQL_HANDLE_STMT, other));
        g_failures++;
    }
    dm.FreeHandle(SQL_HANDLE_STMT, other);
    return SQL_SUCCEEDED(rc) && value == 1;
}

/* The same handle runs again with the good value and returns its values. */
static void RunsAgain(Case* c)
{
    c->parameter = PLACES[c->place].good;
    SQLRETURN rc = Run(c);
    if (!SQL_SUCCEEDED(rc)) {
        Fail(c, "run again", rc);
        return;
    }
    for (int k = 0; k < PLACES[c->place].count; k++) {
        SQLINTEGER value = -1;
        rc = FetchNumber(c->stmt, &value);
        if (!SQL_SUCCEEDED(rc) || value != PLACES[c->place].values[k]) {
            printf("FAIL %s: run again: row %d rc %d value %d, not %d %s\n", c->label, k + 1, rc, (int)value,
                   (int)PLACES[c->place].values[k], Why(SQL_HANDLE_STMT, c->stmt));
            g_failures++;
            return;
        }
    }
    SQLLEN rows = -1;
    if (PLACES[c->place].count == 0) {
        if ((rc = dm.RowCount(c->stmt, &rows)) != SQL_SUCCESS || rows != 1) {
            printf("FAIL %s: run again: the count rc %d rows %ld\n", c->label, rc, (long)rows);
            g_failures++;
            return;
        }
    } else if ((rc = dm.Fetch(c->stmt)) != SQL_NO_DATA) {
        Fail(c, "run again: the end of the rows", rc);
        return;
    }
    if (PLACES[c->place].hasSecond) {
        SQLINTEGER value = -1;
        SQLSMALLINT columns = 0;
        /* iODBC stays in its executed state when SQLMoreResults moves on
         * from a count, and refuses the fetch itself (24000). */
        const int fetchable = PLACES[c->place].count > 0 || strcmp(g_manager, "iODBC") != 0;
        if ((rc = dm.MoreResults(c->stmt)) != SQL_SUCCESS || (rc = dm.NumResultCols(c->stmt, &columns)) != SQL_SUCCESS ||
            columns != 1 || (fetchable && (!SQL_SUCCEEDED(rc = FetchNumber(c->stmt, &value)) ||
            value != PLACES[c->place].second))) {
            Fail(c, "run again: the second result", rc);
            return;
        }
    }
    if ((rc = dm.MoreResults(c->stmt)) != SQL_NO_DATA)
        Fail(c, "run again: the end of the results", rc);
    dm.FreeStmt(c->stmt, SQL_CLOSE);
}

static void TestRecoveries(SQLHENV env)
{
    for (size_t m = 0; m < MODE_COUNT; m++) {
        SQLHDBC dbc = Connect(env, m);
        SQLHSTMT table = NewStatement(dbc);
        CHECK(SQL_SUCCEEDED(dm.ExecDirect(table, (SQLCHAR*)"create temp table recovery_t (x int)", SQL_NTS)),
              "create recovery_t");
        dm.FreeHandle(SQL_HANDLE_STMT, table);
        for (int place = 0; place < PLACE_COUNT; place++)
            for (int recovery = 0; recovery < RECOVERY_COUNT; recovery++) {
                /* SQLCancel is the recovery of unread results, and theirs
                 * alone; with no cursor, SQLCloseCursor has nothing to end. */
                if (place == P_COUNT_PENDING ? recovery == R_CLOSECURSOR
                                             : (place == P_UNREAD) != (recovery == R_CANCEL))
                    continue;
                for (int prepared = 0; prepared < 2; prepared++) {
                    Case c = {dbc, NewStatement(dbc), place, prepared, 0, ""};
                    snprintf(c.label, sizeof c.label, "%s '%s' %s, %s: %s", g_manager, MODES[m],
                             prepared ? "prepared" : "direct", PLACES[place].name, RECOVERIES[recovery]);
                    SQLLEN indicator = 0;
                    dm.BindParameter(c.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &c.parameter, 0,
                                     &indicator);
                    SQLRETURN rc = prepared ? dm.Prepare(c.stmt, (SQLCHAR*)PLACES[place].sql, SQL_NTS) : SQL_SUCCESS;
                    int cursor = 0;
                    if (!SQL_SUCCEEDED(rc))
                        Fail(&c, "SQLPrepare", rc);
                    else if (FailAsPlanned(&c, &cursor) && Recover(&c, recovery, cursor) && SecondRuns(&c))
                        RunsAgain(&c);
                    dm.FreeHandle(SQL_HANDLE_STMT, c.stmt);
                }
            }
        dm.Disconnect(dbc);
        dm.FreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

/* A call on a handle with a cursor open that the driver manager may take for
 * the cursor's end. */
enum Strander { S_EXECDIRECT, S_EXECUTE, S_EXECUTE_UNPREPARED, S_PREPARE, S_TABLES, S_COMMIT, S_ROLLBACK,
                STRANDER_COUNT };
static const char* const STRANDERS[] = {"SQLExecDirect refused",
                                        "SQLExecute refused",
                                        "SQLExecute without a prepared text refused",
                                        "SQLPrepare refused",
                                        "SQLTables refused",
                                        "SQLEndTran(SQL_COMMIT) under autocommit",
                                        "SQLEndTran(SQL_ROLLBACK) under autocommit"};

static SQLRETURN Strand(Case* c, int strander)
{
    switch (strander) {
    case S_EXECDIRECT:
        return dm.ExecDirect(c->stmt, (SQLCHAR*)"select 2", SQL_NTS);
    case S_EXECUTE:
    case S_EXECUTE_UNPREPARED:
        return dm.Execute(c->stmt);
    case S_PREPARE:
        return dm.Prepare(c->stmt, (SQLCHAR*)"select 2", SQL_NTS);
    case S_TABLES:
        return dm.Tables(c->stmt, NULL, 0, NULL, 0, (SQLCHAR*)"pg_class", SQL_NTS, NULL, 0);
    default:
        return dm.EndTran(SQL_HANDLE_DBC, c->dbc, strander == S_COMMIT ? SQL_COMMIT : SQL_ROLLBACK);
    }
}

/* A cursor open (its first row fetched, or none), then the call; the
 * application closes the statement; then a second statement runs and the
 * handle runs again, directly and prepared, and reads all its rows. */
static void TestStrandedCursors(SQLHENV env)
{
    for (size_t m = 0; m < MODE_COUNT; m++) {
        SQLHDBC dbc = Connect(env, m);
        for (int strander = 0; strander < STRANDER_COUNT; strander++)
            for (int recovery = 0; recovery < R_MORE_THEN_CLOSE; recovery++)
                for (int fetched = 0; fetched < 2; fetched++) {
                    Case c = {dbc, NewStatement(dbc), P_UNREAD, strander == S_EXECUTE, 0, ""};
                    snprintf(c.label, sizeof c.label, "%s '%s' a cursor open%s, %s: %s", g_manager, MODES[m],
                             fetched ? " and fetched" : "", STRANDERS[strander], RECOVERIES[recovery]);
                    SQLINTEGER value = 0;
                    SQLLEN indicator = 0;
                    c.parameter = PLACES[P_UNREAD].failing;
                    dm.BindParameter(c.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &c.parameter, 0,
                                     &indicator);
                    SQLRETURN rc =
                        c.prepared ? dm.Prepare(c.stmt, (SQLCHAR*)PLACES[P_UNREAD].sql, SQL_NTS) : SQL_SUCCESS;
                    if (SQL_SUCCEEDED(rc))
                        rc = Run(&c);
                    if (SQL_SUCCEEDED(rc) && fetched && (!SQL_SUCCEEDED(rc = FetchNumber(c.stmt, &value)) || value != 1))
                        rc = SQL_ERROR;
                    if (!SQL_SUCCEEDED(rc)) {
                        Fail(&c, "opening the cursor", rc);
                    } else {
                        rc = Strand(&c, strander);
                        int ok = strander >= S_COMMIT ? rc == SQL_SUCCESS
                                                      : rc == SQL_ERROR && (HasState(c.stmt, "24000") ||
                                                                            HasState(c.stmt, "HY010"));
                        /* SQLCloseCursor may meet a driver manager that sees
                         * no cursor any more and refuses it itself (24000);
                         * one that passes it on must find it succeed. */
                        int dmRefusedClose = 0;
                        if (!ok) {
                            Fail(&c, STRANDERS[strander], rc);
                        } else if (recovery == R_CLOSECURSOR && (rc = dm.CloseCursor(c.stmt)) != SQL_SUCCESS) {
                            dmRefusedClose = rc == SQL_ERROR && HasState(c.stmt, "24000") &&
                                             strstr(Why(SQL_HANDLE_STMT, c.stmt), "[Driver Manager]");
                            if (!dmRefusedClose)
                                ok = Fail(&c, "SQLCloseCursor", rc);
                        }
                        /* In single-row mode a refused call keeps the cursor,
                         * whose execution may have later results still to
                         * come; where the driver manager then refuses the
                         * close, the handle's next execution ends it, and only
                         * after that may a second statement run. */
                        const int turnKept = dmRefusedClose && m == 1 && strander < S_COMMIT;
                        if (ok && (recovery == R_CLOSECURSOR || Recover(&c, recovery, 0)) &&
                                 (turnKept || SecondRuns(&c))) {
                            c.prepared = 0;
                            RunsAgain(&c);
                            c.prepared = 1;
                            rc = dm.Prepare(c.stmt, (SQLCHAR*)PLACES[P_UNREAD].sql, SQL_NTS);
                            if (!SQL_SUCCEEDED(rc))
                                Fail(&c, "SQLPrepare after the close", rc);
                            else
                                RunsAgain(&c);
                            SecondRuns(&c);
                        }
                    }
                    dm.FreeHandle(SQL_HANDLE_STMT, c.stmt);
                }
        dm.Disconnect(dbc);
        dm.FreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

/* The second statement of the two-thread test, run on its own thread. */
typedef struct {
    SQLHSTMT stmt;
    SQLULEN timeout;
    SQLRETURN rc;
    char state[6];
    int rows;
    int sum;
} Second;

static void* RunSecond(void* in_second)
{
    Second* s = (Second*)in_second;
    dm.SetStmtAttr(s->stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)s->timeout, 0);
    s->rc = dm.ExecDirect(s->stmt, (SQLCHAR*)"select x from generate_series(1, 3) x", SQL_NTS);
    if (s->rc == SQL_ERROR)
        memcpy(s->state, Why(SQL_HANDLE_STMT, s->stmt), 5);
    SQLINTEGER value = 0;
    while (SQL_SUCCEEDED(s->rc) && SQL_SUCCEEDED(FetchNumber(s->stmt, &value))) {
        s->rows++;
        s->sum += value;
    }
    return NULL;
}

/* The first statement: rows unread, one row taken. */
static SQLHSTMT OpenFirst(SQLHDBC dbc, const char* label)
{
    SQLHSTMT first = NewStatement(dbc);
    SQLINTEGER value = 0;
    SQLRETURN rc = dm.ExecDirect(first, (SQLCHAR*)"select x from generate_series(1, 1000) x", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = FetchNumber(first, &value);
    CHECK(SQL_SUCCEEDED(rc) && value == 1, "%s: the first statement: rc %d value %d %s", label, rc, (int)value,
          Why(SQL_HANDLE_STMT, first));
    return first;
}

/* Reads the first statement's rows after its first; the count of those read. */
static int ReadRest(SQLHSTMT first, int* out_sum)
{
    int rows = 0;
    SQLINTEGER value = 0;
    while (SQL_SUCCEEDED(FetchNumber(first, &value))) {
        rows++;
        *out_sum += value;
    }
    return rows;
}

static void TestTwoThreads(SQLHENV env)
{
    for (size_t m = 0; m < MODE_COUNT; m++) {
        char label[200];
        SQLHDBC dbc = Connect(env, m);
        /* Without a timeout: at once where the rows are on the client, after
         * the first is closed where they stream. */
        snprintf(label, sizeof label, "%s '%s' two threads", g_manager, MODES[m]);
        SQLHSTMT first = OpenFirst(dbc, label);
        Second s = {NewStatement(dbc), 0, SQL_ERROR, "", 0, 0};
        pthread_t thread;
        pthread_create(&thread, NULL, RunSecond, &s);
        int sum = 1, rows = 1;
        if (!Streams(m)) {
            pthread_join(thread, NULL);
            rows += ReadRest(first, &sum);
            CHECK(rows == 1000 && sum == 500500, "%s: the first statement read %d rows, sum %d", label, rows, sum);
        } else {
            /* The second may be waiting meanwhile: the first reads on and closes. */
            SQLINTEGER value = 0;
            SQLRETURN rc = FetchNumber(first, &value);
            CHECK(SQL_SUCCEEDED(rc) && value == 2, "%s: the first statement's second row: rc %d value %d %s", label,
                  rc, (int)value, Why(SQL_HANDLE_STMT, first));
            rc = dm.CloseCursor(first);
            CHECK(rc == SQL_SUCCESS, "%s: closing the first: rc %d %s", label, rc, Why(SQL_HANDLE_STMT, first));
            pthread_join(thread, NULL);
        }
        CHECK(SQL_SUCCEEDED(s.rc) && s.rows == 3 && s.sum == 6, "%s: the second statement: rc %d %s, %d rows, sum %d",
              label, s.rc, s.state, s.rows, s.sum);
        dm.FreeHandle(SQL_HANDLE_STMT, s.stmt);
        dm.FreeHandle(SQL_HANDLE_STMT, first);

        /* With a timeout of a second, and the first closed only after the
         * second answered: HYT00 where the rows stream, at once elsewhere. */
        snprintf(label, sizeof label, "%s '%s' two threads, query timeout", g_manager, MODES[m]);
        first = OpenFirst(dbc, label);
        Second t = {NewStatement(dbc), 1, SQL_ERROR, "", 0, 0};
        pthread_create(&thread, NULL, RunSecond, &t);
        pthread_join(thread, NULL);
        if (Streams(m))
            CHECK(t.rc == SQL_ERROR && strcmp(t.state, "HYT00") == 0, "%s: the second statement: rc %d %s", label,
                  t.rc, t.state);
        else
            CHECK(SQL_SUCCEEDED(t.rc) && t.rows == 3 && t.sum == 6, "%s: the second statement: rc %d %s, %d rows",
                  label, t.rc, t.state, t.rows);
        sum = 1;
        rows = 1 + ReadRest(first, &sum);
        CHECK(rows == 1000 && sum == 500500, "%s: the first statement read %d rows, sum %d", label, rows, sum);
        dm.FreeStmt(first, SQL_CLOSE);
        /* The statement that timed out runs once the connection is free. */
        dm.FreeStmt(t.stmt, SQL_CLOSE);
        t.rc = SQL_ERROR;
        t.rows = t.sum = 0;
        RunSecond(&t);
        CHECK(SQL_SUCCEEDED(t.rc) && t.rows == 3 && t.sum == 6, "%s: the second statement again: rc %d %s, %d rows",
              label, t.rc, t.state, t.rows);
        dm.FreeHandle(SQL_HANDLE_STMT, t.stmt);
        dm.FreeHandle(SQL_HANDLE_STMT, first);
        dm.Disconnect(dbc);
        dm.FreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        printf("FAIL usage: dm_recovery MANAGER.so WCHAR_BYTES DRIVER.so MESSAGES_DIR\n");
        return 1;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    const int iodbc = atoi(argv[2]) == 4;
    g_manager = iodbc ? "iODBC" : "unixODBC";
    Setup(argv[3], argv[4], iodbc);
    LoadManager(argv[1]);
    snprintf(g_conn, sizeof g_conn, "DSN=plenth;UID=scram_user;PWD=scram_user_pw");
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(dm.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        printf("FAIL no environment\n");
        return 1;
    }
    dm.SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    const char* only = getenv("PLENTH_RECOVERY_ONLY");
    if (!only || strcmp(only, "recoveries") == 0)
        TestRecoveries(env);
    if (!only || strcmp(only, "stranded") == 0)
        TestStrandedCursors(env);
    if (!only || strcmp(only, "threads") == 0)
        TestTwoThreads(env);
    dm.FreeHandle(SQL_HANDLE_ENV, env);
    printf("%s %s: %d failures\n", g_failures ? "FAIL" : "ok", g_manager, g_failures);
    return g_failures ? 1 : 0;
}

/* A transaction ended by one thread while another thread's cursor still has
 * rows to read, through unixODBC against PostgreSQL behind the gateway, with
 * autocommit off. The cursor's holder inserts a row, executes a query of 100
 * rows and reads the first; then a second thread commits, rolls back or
 * switches autocommit on, or executes on a statement of its own, while the
 * holder makes its next call: SQLGetInfo,
 * SQLGetConnectAttr, SQLSetConnectAttr, SQLEndTran, an execution on another
 * of its statements, or only SQLFetch; then it reads its cursor to the end.
 * Every call must come back: a watchdog fails the run when a case has not
 * ended within STALL_SECONDS (a deadlock). Where the driver keeps cursors
 * over the end (SQL_CURSOR_COMMIT_BEHAVIOR or SQL_CURSOR_ROLLBACK_BEHAVIOR
 * SQL_CB_PRESERVE), the cursor gives all its rows in order; where the end
 * closes them, the rows read before it come in order and the next fetch
 * answers as a fetch after SQLCloseCursor does. The end takes effect: the
 * inserted row is seen from another connection after a commit and gone
 * after a rollback. An execution beside rows still streaming is refused with
 * HY014 (the connection is the cursor's), anything else answers as it would
 * alone. Run with unixODBC's Threading 1 and Threading 0.
 * Usage: dm_ends_beside_cursor DRIVER.so MESSAGES_DIR MODE, under
 * with_gateway.sh with_dialect.sh; MODE is default, singlerow, declarefetch
 * or multistatements. */
#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"

/* A case that has not ended for this long is a deadlock; a sound one takes
 * well under a second. */
#define STALL_SECONDS 60
#define ROWS 100

static SQLHENV g_env;
static int g_streams;
/* Whether a commit and a rollback close cursors, as the driver answers. */
static int g_commitCloses, g_rollbackCloses;
/* The states of a fetch after SQLCloseCursor. */
static char g_closedAnswer[64];

/* The case under way and where its two threads are, for the watchdog. */
static char g_case[160];
static const char* g_holderStep;
static const char* g_enderStep;
static unsigned long g_casesEnded;
static int g_running;
#define STORE(field, value) __atomic_store_n(&(field), (value), __ATOMIC_RELEASE)
#define LOAD(field) __atomic_load_n(&(field), __ATOMIC_ACQUIRE)

static void Say(const char* in_text)
{
    ssize_t written = write(1, in_text, strlen(in_text));
    (void)written;
}

static void* Watchdog(void* in_unused)
{
    (void)in_unused;
    unsigned long seen = LOAD(g_casesEnded);
    int still = 0;
    while (LOAD(g_running)) {
        sleep(1);
        const unsigned long now = LOAD(g_casesEnded);
        still = now == seen ? still + 1 : 0;
        seen = now;
        if (still >= STALL_SECONDS) {
            char line[512];
            pthread_mutex_lock(&g_lock);
            snprintf(line, sizeof line,
                     "FAIL %s: no end within %d seconds, a deadlock: the holder at %s, the other thread at %s\n",
                     g_case, STALL_SECONDS, LOAD(g_holderStep), LOAD(g_enderStep));
            pthread_mutex_unlock(&g_lock);
            Say(line);
            _exit(1);
        }
    }
    return NULL;
}

/* The other thread's end of the transaction. */
typedef enum { END_COMMIT, END_ROLLBACK, END_AUTOCOMMIT_ON, END_EXECUTE, END_COUNT } End;
static const char* const END_NAMES[] = {"SQLEndTran COMMIT", "SQLEndTran ROLLBACK", "autocommit switched on",
                                        "an execution of its own statement"};

/* The holder's next call. */
typedef enum { NEXT_GET_INFO, NEXT_GET_ATTR, NEXT_SET_ATTR, NEXT_END_TRAN, NEXT_EXECUTE, NEXT_FETCH, NEXT_COUNT } Next;
static const char* const NEXT_NAMES[] = {"SQLGetInfo",        "SQLGetConnectAttr", "SQLSetConnectAttr",
                                         "SQLEndTran COMMIT", "another execution", "SQLFetch"};

typedef struct {
    SQLHDBC dbc;
    /* The other thread's own statement, for END_EXECUTE. */
    SQLHSTMT stmt;
    End end;
    int started;
    int done;
    SQLRETURN rc;
    Diag diag;
} Ender;

static void* EndTransaction(void* in_ender)
{
    Ender* x = (Ender*)in_ender;
    STORE(g_enderStep, END_NAMES[x->end]);
    STORE(x->started, 1);
    if (x->end == END_EXECUTE) {
        /* It waits for the holder's rows where they stream, then runs. */
        x->rc = SQLExecDirect(x->stmt, (SQLCHAR*)"select 7", SQL_NTS);
        SQLINTEGER value = -1;
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(x->rc) && SQL_SUCCEEDED(x->rc = SQLFetch(x->stmt)) &&
            SQL_SUCCEEDED(x->rc = SQLGetData(x->stmt, 1, SQL_C_SLONG, &value, 0, &ind)) && value != 7) {
            snprintf(x->diag.text, sizeof x->diag.text, "select 7 reads %d", (int)value);
            x->rc = SQL_ERROR;
        } else if (!SQL_SUCCEEDED(x->rc)) {
            ReadRecords(SQL_HANDLE_STMT, x->stmt, &x->diag);
        }
        SQLFreeStmt(x->stmt, SQL_CLOSE);
    } else {
        if (x->end == END_AUTOCOMMIT_ON)
            x->rc = SQLSetConnectAttr(x->dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(uintptr_t)SQL_AUTOCOMMIT_ON, 0);
        else
            x->rc = SQLEndTran(SQL_HANDLE_DBC, x->dbc, x->end == END_COMMIT ? SQL_COMMIT : SQL_ROLLBACK);
        if (!SQL_SUCCEEDED(x->rc))
            ReadRecords(SQL_HANDLE_DBC, x->dbc, &x->diag);
    }
    STORE(g_enderStep, "returned");
    STORE(x->done, 1);
    return NULL;
}

typedef struct {
    const char* label;
    SQLHDBC dbc;
    /* The cursor, the insert, the other execution and the other thread's. */
    SQLHSTMT cursor, insert, other, others;
    /* A second connection, autocommit on, that looks at the committed rows. */
    SQLHSTMT look;
} Session;

/* The call succeeded; otherwise a FAIL line with its records. */
static int Succeeded(const char* in_case, SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle,
                     const char* in_what)
{
    if (SQL_SUCCEEDED(in_rc))
        return 1;
    Diag d;
    ReadRecords(in_type, in_handle, &d);
    Fail("%s: %s: rc %d [%s] %s", in_case, in_what, (int)in_rc, d.states, d.text);
    return 0;
}

static void Step(const char* in_step) { STORE(g_holderStep, in_step); }

/* Column 1 of the cursor's current row. */
static SQLINTEGER Value(const char* in_case, SQLHSTMT in_stmt)
{
    SQLINTEGER value = -1;
    SQLLEN ind = 0;
    if (!Succeeded(in_case, SQLGetData(in_stmt, 1, SQL_C_SLONG, &value, 0, &ind), SQL_HANDLE_STMT, in_stmt,
                   "SQLGetData"))
        return -1;
    return ind == SQL_NULL_DATA ? -1 : value;
}

static void HolderCall(Session* s, const char* in_case, Next in_next)
{
    Step(NEXT_NAMES[in_next]);
    switch (in_next) {
    case NEXT_GET_INFO: {
        SQLCHAR name[64] = "";
        SQLSMALLINT length = 0;
        if (Succeeded(in_case, SQLGetInfo(s->dbc, SQL_DBMS_NAME, name, sizeof name, &length), SQL_HANDLE_DBC,
                      s->dbc, "SQLGetInfo") &&
            length == 0)
            Fail("%s: SQL_DBMS_NAME is empty", in_case);
        break;
    }
    case NEXT_GET_ATTR: {
        SQLUINTEGER value = 99;
        /* Off, or on once the other thread's switch has taken effect. */
        if (Succeeded(in_case, SQLGetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, NULL), SQL_HANDLE_DBC,
                      s->dbc, "SQLGetConnectAttr") &&
            value != SQL_AUTOCOMMIT_OFF && value != SQL_AUTOCOMMIT_ON)
            Fail("%s: SQL_ATTR_AUTOCOMMIT reads %lu", in_case, (unsigned long)value);
        break;
    }
    case NEXT_SET_ATTR:
        Succeeded(in_case, SQLSetConnectAttr(s->dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)(uintptr_t)30, 0),
                  SQL_HANDLE_DBC, s->dbc, "SQLSetConnectAttr");
        break;
    case NEXT_END_TRAN:
        Succeeded(in_case, SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_COMMIT), SQL_HANDLE_DBC, s->dbc,
                  "the holder's own SQLEndTran");
        break;
    case NEXT_EXECUTE: {
        const SQLRETURN rc = SQLExecDirect(s->other, (SQLCHAR*)"select 5", SQL_NTS);
        if (!SQL_SUCCEEDED(rc)) {
            Diag d;
            ReadRecords(SQL_HANDLE_STMT, s->other, &d);
            if (!g_streams || strcmp(d.states, "HY014") != 0)
                Fail("%s: the other execution: rc %d [%s] %s", in_case, (int)rc, d.states, d.text);
            break;
        }
        if (Succeeded(in_case, SQLFetch(s->other), SQL_HANDLE_STMT, s->other, "fetch the other execution's row")) {
            const SQLINTEGER value = Value(in_case, s->other);
            if (value != 5)
                Fail("%s: select 5 reads %d", in_case, (int)value);
        }
        SQLFreeStmt(s->other, SQL_CLOSE);
        break;
    }
    case NEXT_FETCH:
    case NEXT_COUNT:
        break;
    }
}

/* Whether the row of in_key is committed, seen from the other connection. */
static int IsCommitted(Session* s, const char* in_case, int in_key)
{
    char sql[96];
    snprintf(sql, sizeof sql, "select count(*) from ends_beside where k = %d", in_key);
    SQLINTEGER count = -1;
    if (Succeeded(in_case, SQLExecDirect(s->look, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, s->look,
                  "look for the row") &&
        Succeeded(in_case, SQLFetch(s->look), SQL_HANDLE_STMT, s->look, "fetch the count"))
        count = Value(in_case, s->look);
    SQLFreeStmt(s->look, SQL_CLOSE);
    return count;
}

static void RunCaseSteps(Session* s, Next in_next, End in_end, int in_key)
{
    char label[160];
    snprintf(label, sizeof label, "%s, %s beside %s", s->label, NEXT_NAMES[in_next], END_NAMES[in_end]);
    pthread_mutex_lock(&g_lock);
    snprintf(g_case, sizeof g_case, "%s", label);
    pthread_mutex_unlock(&g_lock);
    STORE(g_enderStep, "not started");

    char sql[96];
    snprintf(sql, sizeof sql, "insert into ends_beside (k) values (%d)", in_key);
    Step("the insert");
    if (!Succeeded(label, SQLExecDirect(s->insert, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, s->insert,
                   "insert the row"))
        return;
    Step("the query");
    SQLRETURN rc = SQLExecDirect(s->cursor, (SQLCHAR*)"select k from generate_series(1, 100) k", SQL_NTS);
    if (!Succeeded(label, rc, SQL_HANDLE_STMT, s->cursor, "execute the query"))
        return;
    Step("the first fetch");
    if (!Succeeded(label, SQLFetch(s->cursor), SQL_HANDLE_STMT, s->cursor, "fetch the first row"))
        return;
    if (Value(label, s->cursor) != 1)
        Fail("%s: the first row is not 1", label);

    Ender x = {.dbc = s->dbc, .stmt = s->others, .end = in_end};
    pthread_t ender;
    pthread_create(&ender, NULL, EndTransaction, &x);
    /* The end is under way when the holder calls; a short pause makes it
     * likely to be inside the driver by then. Nothing below depends on
     * whether it is. */
    while (!LOAD(x.started))
        usleep(1000);
    usleep(20000);

    HolderCall(s, label, in_next);

    /* A kept cursor gives rows 2 to 100 in order, then no more; one that
     * the end closes gives them up to its close. */
    const int mayClose = in_end == END_ROLLBACK ? g_rollbackCloses : in_end == END_EXECUTE ? 0 : g_commitCloses;
    int rows = 1;
    int closed = 0;
    for (;;) {
        Step("the fetches to the end");
        rc = SQLFetch(s->cursor);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            Diag d;
            ReadRecords(SQL_HANDLE_STMT, s->cursor, &d);
            closed = mayClose && strcmp(d.states, g_closedAnswer) == 0;
            if (!closed)
                Fail("%s: fetch row %d: rc %d [%s] %s", label, rows + 1, (int)rc, d.states, d.text);
            break;
        }
        ++rows;
        const SQLINTEGER value = Value(label, s->cursor);
        if (value != rows) {
            Fail("%s: row %d holds %d", label, rows, (int)value);
            break;
        }
    }
    if (!closed && rows != ROWS)
        Fail("%s: the cursor gave %d rows of %d", label, rows, ROWS);
    Step("closing the cursor");
    SQLFreeStmt(s->cursor, SQL_CLOSE);

    Step("waiting for the other thread");
    pthread_join(ender, NULL);
    if (!SQL_SUCCEEDED(x.rc))
        Fail("%s: %s: rc %d [%s] %s", label, END_NAMES[in_end], (int)x.rc, x.diag.states, x.diag.text);

    /* Back to autocommit off with no transaction open. */
    Step("the reset");
    Succeeded(label, SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, s->dbc, "the reset's rollback");
    Succeeded(label, SQLSetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(uintptr_t)SQL_AUTOCOMMIT_OFF, 0),
              SQL_HANDLE_DBC, s->dbc, "autocommit off again");

    /* The holder's own commit and the other thread's rollback come in
     * either order. */
    const int ownCommit = in_next == NEXT_END_TRAN;
    if (!(ownCommit && in_end == END_ROLLBACK)) {
        const int expected = in_end == END_EXECUTE ? ownCommit : in_end != END_ROLLBACK || ownCommit;
        const int committed = IsCommitted(s, label, in_key);
        if (committed != expected)
            Fail("%s: the inserted row is %s after the end", label, committed ? "committed" : "gone");
    }
}

/* A case that ends, even on a failure, feeds the watchdog. */
static void RunCase(Session* s, Next in_next, End in_end, int in_key)
{
    RunCaseSteps(s, in_next, in_end, in_key);
    __atomic_fetch_add(&g_casesEnded, 1, __ATOMIC_RELEASE);
}

static SQLHDBC Connect(const char* in_conn, const char* in_label)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc);
    const SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Diag d;
        ReadRecords(SQL_HANDLE_DBC, dbc, &d);
        Fail("%s: connect rc %d [%s] %s", in_label, (int)rc, d.states, d.text);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return SQL_NULL_HDBC;
    }
    return dbc;
}

static void RunSession(const char* in_conn, const char* in_label, int* io_key)
{
    Session s = {.label = in_label};
    s.dbc = Connect(in_conn, in_label);
    SQLHDBC lookDbc = Connect(in_conn, in_label);
    if (s.dbc == SQL_NULL_HDBC || lookDbc == SQL_NULL_HDBC)
        return;
    SQLAllocHandle(SQL_HANDLE_STMT, s.dbc, &s.cursor);
    SQLAllocHandle(SQL_HANDLE_STMT, s.dbc, &s.insert);
    SQLAllocHandle(SQL_HANDLE_STMT, s.dbc, &s.other);
    SQLAllocHandle(SQL_HANDLE_STMT, s.dbc, &s.others);
    SQLAllocHandle(SQL_HANDLE_STMT, lookDbc, &s.look);
    SQLUSMALLINT commit = 99, rollback = 99;
    Succeeded(in_label, SQLGetInfo(s.dbc, SQL_CURSOR_COMMIT_BEHAVIOR, &commit, sizeof commit, NULL), SQL_HANDLE_DBC,
              s.dbc, "SQL_CURSOR_COMMIT_BEHAVIOR");
    Succeeded(in_label, SQLGetInfo(s.dbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, &rollback, sizeof rollback, NULL),
              SQL_HANDLE_DBC, s.dbc, "SQL_CURSOR_ROLLBACK_BEHAVIOR");
    g_commitCloses = commit != SQL_CB_PRESERVE;
    g_rollbackCloses = rollback != SQL_CB_PRESERVE;
    /* What a fetch on a closed cursor answers. */
    if (Succeeded(in_label, SQLExecDirect(s.cursor, (SQLCHAR*)"select 1", SQL_NTS), SQL_HANDLE_STMT, s.cursor,
                  "a query to close") &&
        Succeeded(in_label, SQLFetch(s.cursor), SQL_HANDLE_STMT, s.cursor, "its row") &&
        Succeeded(in_label, SQLCloseCursor(s.cursor), SQL_HANDLE_STMT, s.cursor, "SQLCloseCursor")) {
        Diag d;
        if (SQLFetch(s.cursor) != SQL_ERROR)
            Fail("%s: a fetch after SQLCloseCursor does not fail", in_label);
        ReadRecords(SQL_HANDLE_STMT, s.cursor, &d);
        snprintf(g_closedAnswer, sizeof g_closedAnswer, "%s", d.states);
    }
    Succeeded(in_label, SQLExecDirect(s.look, (SQLCHAR*)"create table if not exists ends_beside (k int)", SQL_NTS),
              SQL_HANDLE_STMT, s.look, "create the table");
    if (Succeeded(in_label,
                  SQLSetConnectAttr(s.dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(uintptr_t)SQL_AUTOCOMMIT_OFF, 0),
                  SQL_HANDLE_DBC, s.dbc, "autocommit off"))
        for (int next = 0; next < NEXT_COUNT; next++)
            for (int end = 0; end < END_COUNT; end++)
                RunCase(&s, (Next)next, (End)end, ++*io_key);
    SQLFreeHandle(SQL_HANDLE_STMT, s.cursor);
    SQLFreeHandle(SQL_HANDLE_STMT, s.insert);
    SQLFreeHandle(SQL_HANDLE_STMT, s.other);
    SQLFreeHandle(SQL_HANDLE_STMT, s.others);
    SQLFreeHandle(SQL_HANDLE_STMT, s.look);
    SQLEndTran(SQL_HANDLE_DBC, s.dbc, SQL_ROLLBACK);
    SQLDisconnect(s.dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, s.dbc);
    SQLDisconnect(lookDbc);
    SQLFreeHandle(SQL_HANDLE_DBC, lookDbc);
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
    g_streams = FETCH_MODES[mode].streams;
    const char* port = WriteDataSources(argv[1], argv[2], "", "");
    /* Two entries of the one driver: unixODBC's locks per statement, and none. */
    AddUnlockedEntry(argv[1]);

    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    STORE(g_running, 1);
    pthread_t watchdog;
    pthread_create(&watchdog, NULL, Watchdog, NULL);
    static const char* const DRIVERS[] = {"Orvane Plenth", "Orvane Plenth unlocked"};
    static const char* const LABELS[] = {"Threading 1", "Threading 0"};
    int key = 0;
    for (int d = 0; d < 2; d++) {
        char conn[512];
        snprintf(conn, sizeof conn,
                 "DRIVER={%s};Server=127.0.0.1;Port=%s;Database=dialect;SSLmode=disable;"
                 "UID=scram_user;PWD=scram_user_pw%s",
                 DRIVERS[d], port, FETCH_MODES[mode].connection);
        char label[64];
        snprintf(label, sizeof label, "%s, %s", FETCH_MODES[mode].name, LABELS[d]);
        RunSession(conn, label, &key);
    }
    STORE(g_running, 0);
    pthread_join(watchdog, NULL);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s '%s': %d cases, %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, key, g_failures);
    return g_failures ? 1 : 0;
}

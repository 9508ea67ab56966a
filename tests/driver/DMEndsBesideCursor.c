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
 * alone. Then each attribute whose setting sends a command to the session
 * (the access mode, the isolation level, autocommit on) is set after a
 * row's insert, inside the open transaction (the access mode once under
 * autocommit too, where a cursor may hold a transaction of its own), first
 * alone, then by a second thread while the holder, its cursor's first row
 * read, waits between its calls until the setting returns: beside the
 * cursor it answers as it did alone, the transaction stays whole (the next
 * statement sees the row, the commit keeps it) and the cursor gives all its
 * rows in order. A server that refuses the access mode's command (PostgreSQL
 * has no such setting) aborts the open transaction: alone and beside the
 * cursor the answer says so, the next statement answers 25P02, the commit
 * 25S03 and the row is gone; the cursor gives its rows in order until a fetch
 * that reaches the server answers 25P02. Under autocommit a cursor's own
 * transaction is not aborted: the cursor gives all its rows. Last, rows of several columns (NULL, empty and long
 * texts), read on row by row and in rowsets after the other thread's commit,
 * each hold their values in order. Run with unixODBC's Threading 1 and
 * Threading 0.
 * Usage: dm_ends_beside_cursor DRIVER.so MESSAGES_DIR MODE, under
 * with_gateway.sh with_dialect.sh; MODE is default, singlerow, declarefetch
 * or multistatements. */
#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <stdarg.h>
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

/* The case's name, for its FAIL lines and the watchdog. */
static void NameCase(char* out_label, size_t in_size, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    vsnprintf(out_label, in_size, in_format, args);
    va_end(args);
    pthread_mutex_lock(&g_lock);
    snprintf(g_case, sizeof g_case, "%s", out_label);
    pthread_mutex_unlock(&g_lock);
    STORE(g_enderStep, "not started");
}

/* The row of in_key inserted: in the open transaction, or committed at once
 * under autocommit. */
static int Insert(Session* s, const char* in_case, int in_key)
{
    char sql[96];
    snprintf(sql, sizeof sql, "insert into ends_beside (k) values (%d)", in_key);
    Step("the insert");
    return Succeeded(in_case, SQLExecDirect(s->insert, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, s->insert,
                     "insert the row");
}

/* The cursor's query executed and its first row read. */
static int OpenCursor(Session* s, const char* in_case)
{
    Step("the query");
    SQLRETURN rc = SQLExecDirect(s->cursor, (SQLCHAR*)"select k from generate_series(1, 100) k", SQL_NTS);
    if (!Succeeded(in_case, rc, SQL_HANDLE_STMT, s->cursor, "execute the query"))
        return 0;
    Step("the first fetch");
    if (!Succeeded(in_case, SQLFetch(s->cursor), SQL_HANDLE_STMT, s->cursor, "fetch the first row"))
        return 0;
    if (Value(in_case, s->cursor) != 1)
        Fail("%s: the first row is not 1", in_case);
    return 1;
}

/* A kept cursor gives rows 2 to 100 in order, then no more; one that the
 * end closes (in_mayClose) gives them up to its close. */
static void ReadToEnd(Session* s, const char* in_case, int in_mayClose, const char* in_lostAnswer)
{
    int rows = 1;
    int closed = 0;
    for (;;) {
        Step("the fetches to the end");
        const SQLRETURN rc = SQLFetch(s->cursor);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            Diag d;
            ReadRecords(SQL_HANDLE_STMT, s->cursor, &d);
            closed = (in_mayClose && strcmp(d.states, g_closedAnswer) == 0) ||
                     (in_lostAnswer && strcmp(d.states, in_lostAnswer) == 0);
            if (!closed)
                Fail("%s: fetch row %d: rc %d [%s] %s", in_case, rows + 1, (int)rc, d.states, d.text);
            break;
        }
        ++rows;
        const SQLINTEGER value = Value(in_case, s->cursor);
        if (value != rows) {
            Fail("%s: row %d holds %d", in_case, rows, (int)value);
            break;
        }
    }
    if (!closed && rows != ROWS)
        Fail("%s: the cursor gave %d rows of %d", in_case, rows, ROWS);
    Step("closing the cursor");
    SQLFreeStmt(s->cursor, SQL_CLOSE);
}

/* Back to autocommit off with no transaction open. */
static void Reset(Session* s, const char* in_case)
{
    Step("the reset");
    Succeeded(in_case, SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, s->dbc,
              "the reset's rollback");
    Succeeded(in_case,
              SQLSetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(uintptr_t)SQL_AUTOCOMMIT_OFF, 0),
              SQL_HANDLE_DBC, s->dbc, "autocommit off again");
}

static void RunCaseSteps(Session* s, Next in_next, End in_end, int in_key)
{
    char label[160];
    NameCase(label, sizeof label, "%s, %s beside %s", s->label, NEXT_NAMES[in_next], END_NAMES[in_end]);
    if (!Insert(s, label, in_key) || !OpenCursor(s, label))
        return;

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

    ReadToEnd(s, label, in_end == END_ROLLBACK ? g_rollbackCloses : in_end == END_EXECUTE ? 0 : g_commitCloses,
              NULL);

    Step("waiting for the other thread");
    pthread_join(ender, NULL);
    if (!SQL_SUCCEEDED(x.rc))
        Fail("%s: %s: rc %d [%s] %s", label, END_NAMES[in_end], (int)x.rc, x.diag.states, x.diag.text);

    Reset(s, label);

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

/* Rows of several columns with NULL, empty and long texts, read on after
 * the other thread's commit row by row (SQLFetch, SQLGetData) or in rowsets
 * of BULK rows bound by column: either way each row holds its values, in
 * order. */
#define WIDE_ROWS 2000
#define BULK 16
#define TEXT_MAX 3000
static const char WIDE_QUERY[] =
    "select k, case when k % 5 = 0 then null when k % 5 = 1 then '' "
    "else repeat(chr(97 + k % 26), k * 37 % 3000 + 1) end, k * 7919 % 1000003 "
    "from generate_series(1, 2000) k";

/* Row in_k as read: its key, its text (in_textInd its indicator) and its number. */
static int WideRowIsRight(const char* in_case, int in_k, SQLINTEGER in_key, const char* in_text,
                          SQLLEN in_textInd, SQLINTEGER in_number)
{
    const SQLLEN length = in_k % 5 == 0 ? SQL_NULL_DATA : in_k % 5 == 1 ? 0 : in_k * 37 % 3000 + 1;
    int right = in_key == in_k && in_textInd == length && in_number == (SQLINTEGER)(in_k * 7919 % 1000003);
    for (SQLLEN i = 0; right && i < length; i++)
        right = in_text[i] == 'a' + in_k % 26;
    if (!right)
        Fail("%s: row %d reads key %d, text of indicator %ld (%ld wanted), number %d", in_case, in_k, (int)in_key,
             (long)in_textInd, (long)length, (int)in_number);
    return right;
}

static void RunWideCaseSteps(Session* s, int in_bulk)
{
    char label[160];
    snprintf(label, sizeof label, "%s, rows of several columns read %s beside SQLEndTran COMMIT", s->label,
             in_bulk ? "in rowsets" : "row by row");
    pthread_mutex_lock(&g_lock);
    snprintf(g_case, sizeof g_case, "%s", label);
    pthread_mutex_unlock(&g_lock);
    STORE(g_enderStep, "not started");

    static SQLINTEGER keys[BULK], numbers[BULK];
    static char texts[BULK][TEXT_MAX + 1];
    static SQLLEN keyInds[BULK], textInds[BULK], numberInds[BULK];
    SQLULEN fetched = 0;
    const SQLULEN rowset = in_bulk ? BULK : 1;
    SQLSetStmtAttr(s->cursor, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)rowset, 0);
    SQLSetStmtAttr(s->cursor, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    if (in_bulk) {
        SQLBindCol(s->cursor, 1, SQL_C_SLONG, keys, 0, keyInds);
        SQLBindCol(s->cursor, 2, SQL_C_CHAR, texts, TEXT_MAX + 1, textInds);
        SQLBindCol(s->cursor, 3, SQL_C_SLONG, numbers, 0, numberInds);
    }
    Step("the query");
    int read = 0;
    int closed = 0;
    Ender x = {.dbc = s->dbc, .stmt = s->others, .end = END_COMMIT};
    pthread_t ender;
    int started = 0;
    if (Succeeded(label, SQLExecDirect(s->cursor, (SQLCHAR*)WIDE_QUERY, SQL_NTS), SQL_HANDLE_STMT, s->cursor,
                  "execute the query"))
        for (;;) {
            Step("the fetches to the end");
            const SQLRETURN rc = in_bulk ? SQLFetchScroll(s->cursor, SQL_FETCH_NEXT, 0) : SQLFetch(s->cursor);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc)) {
                Diag d;
                ReadRecords(SQL_HANDLE_STMT, s->cursor, &d);
                closed = started && g_commitCloses && strcmp(d.states, g_closedAnswer) == 0;
                if (!closed)
                    Fail("%s: fetch after row %d: rc %d [%s] %s", label, read, (int)rc, d.states, d.text);
                break;
            }
            int right = 1;
            for (SQLULEN r = 0; right && r < fetched; r++) {
                ++read;
                if (in_bulk) {
                    right = WideRowIsRight(label, read, keys[r], texts[r], textInds[r], numbers[r]);
                    continue;
                }
                SQLLEN ind = 0;
                right = Succeeded(label, SQLGetData(s->cursor, 1, SQL_C_SLONG, &keys[0], 0, &ind), SQL_HANDLE_STMT,
                                  s->cursor, "SQLGetData of the key") &&
                        Succeeded(label, SQLGetData(s->cursor, 2, SQL_C_CHAR, texts[0], TEXT_MAX + 1, &textInds[0]),
                                  SQL_HANDLE_STMT, s->cursor, "SQLGetData of the text") &&
                        Succeeded(label, SQLGetData(s->cursor, 3, SQL_C_SLONG, &numbers[0], 0, &ind),
                                  SQL_HANDLE_STMT, s->cursor, "SQLGetData of the number") &&
                        WideRowIsRight(label, read, keys[0], texts[0], textInds[0], numbers[0]);
            }
            if (!right)
                break;
            if (!started) {
                /* The first rowset read, the other thread commits while the
                 * rest is still to come; the holder reads on once it has. */
                started = 1;
                pthread_create(&ender, NULL, EndTransaction, &x);
                pthread_join(ender, NULL);
                if (!SQL_SUCCEEDED(x.rc))
                    Fail("%s: %s: rc %d [%s] %s", label, END_NAMES[x.end], (int)x.rc, x.diag.states, x.diag.text);
            }
        }
    if (!closed && read != WIDE_ROWS)
        Fail("%s: the cursor gave %d rows of %d", label, read, WIDE_ROWS);
    Step("closing the cursor");
    SQLFreeStmt(s->cursor, SQL_CLOSE);
    SQLFreeStmt(s->cursor, SQL_UNBIND);
    SQLSetStmtAttr(s->cursor, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)1, 0);
    SQLSetStmtAttr(s->cursor, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);
    Step("the reset");
    Succeeded(label, SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, s->dbc, "the reset's rollback");
}

/* A case that ends, even on a failure, feeds the watchdog. */
static void RunCase(Session* s, Next in_next, End in_end, int in_key)
{
    RunCaseSteps(s, in_next, in_end, in_key);
    __atomic_fetch_add(&g_casesEnded, 1, __ATOMIC_RELEASE);
}

/* An attribute whose setting sends a command to the session, the value that
 * undoes it once the transaction has ended, whether the case runs with
 * autocommit on (the row commits at once; a cursor may open a transaction
 * of its own), and whether the server's refusal aborts the transaction. */
typedef struct {
    const char* name;
    SQLINTEGER attribute;
    SQLULEN value;
    SQLULEN restore;
    int autocommit;
    int aborts;
} Setting;

static const Setting SETTINGS[] = {
    {"read-only access", SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY, SQL_MODE_READ_WRITE, 0, 1},
    {"read-write access", SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE, SQL_MODE_READ_WRITE, 0, 1},
    {"serializable isolation", SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE, SQL_TXN_READ_COMMITTED, 0, 0},
    {"autocommit on", SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, SQL_AUTOCOMMIT_OFF, 0, 0},
    {"read-only access under autocommit", SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY, SQL_MODE_READ_WRITE, 1, 0},
};
#define SETTING_COUNT (sizeof SETTINGS / sizeof SETTINGS[0])

typedef struct {
    SQLHDBC dbc;
    const Setting* setting;
    SQLRETURN rc;
    Diag diag;
} Setter;

static void* SetAttribute(void* in_setter)
{
    Setter* x = (Setter*)in_setter;
    STORE(g_enderStep, x->setting->name);
    x->rc = SQLSetConnectAttr(x->dbc, x->setting->attribute, (SQLPOINTER)(uintptr_t)x->setting->value, 0);
    ReadRecords(SQL_HANDLE_DBC, x->dbc, &x->diag);
    STORE(g_enderStep, "returned");
    return NULL;
}

/* The transaction is whole after the setting: the next statement sees the
 * row, the commit succeeds and the row is committed. */
static void CheckKept(Session* s, const char* in_case, int in_key)
{
    char sql[96];
    snprintf(sql, sizeof sql, "select count(*) from ends_beside where k = %d", in_key);
    Step("the next statement");
    if (Succeeded(in_case, SQLExecDirect(s->insert, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, s->insert,
                  "the next statement") &&
        Succeeded(in_case, SQLFetch(s->insert), SQL_HANDLE_STMT, s->insert, "its count")) {
        const SQLINTEGER count = Value(in_case, s->insert);
        if (count != 1)
            Fail("%s: the next statement sees %d rows of 1", in_case, (int)count);
    }
    SQLFreeStmt(s->insert, SQL_CLOSE);
    Step("the commit");
    Succeeded(in_case, SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_COMMIT), SQL_HANDLE_DBC, s->dbc, "the commit");
    if (IsCommitted(s, in_case, in_key) != 1)
        Fail("%s: the inserted row is not committed", in_case);
}

/* The transaction is aborted after the setting, as its answer says: the
 * next statement answers 25P02, the commit 25S03, and the row is gone. */
static void CheckAborted(Session* s, const char* in_case, int in_key, const Diag* in_answer)
{
    if (!strstr(in_answer->text, "aborted"))
        Fail("%s: the setting's answer does not say the transaction is aborted: [%s] %s", in_case,
             in_answer->states, in_answer->text);
    Step("the next statement");
    SQLRETURN rc = SQLExecDirect(s->insert, (SQLCHAR*)"select 1", SQL_NTS);
    Diag d;
    ReadRecords(SQL_HANDLE_STMT, s->insert, &d);
    if (rc != SQL_ERROR || strncmp(d.states, "25P02", 5) != 0)
        Fail("%s: the next statement in the aborted transaction: rc %d [%s] %s", in_case, (int)rc, d.states, d.text);
    SQLFreeStmt(s->insert, SQL_CLOSE);
    Step("the commit");
    rc = SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_COMMIT);
    ReadRecords(SQL_HANDLE_DBC, s->dbc, &d);
    if (rc != SQL_ERROR || strncmp(d.states, "25S03", 5) != 0)
        Fail("%s: the aborted transaction's commit: rc %d [%s] %s", in_case, (int)rc, d.states, d.text);
    if (IsCommitted(s, in_case, in_key) != 0)
        Fail("%s: the aborted transaction's row is committed", in_case);
}

static void Restore(Session* s, const char* in_case, const Setting* in_setting)
{
    Reset(s, in_case);
    if (in_setting->attribute != SQL_ATTR_AUTOCOMMIT)
        Succeeded(in_case,
                  SQLSetConnectAttr(s->dbc, in_setting->attribute, (SQLPOINTER)(uintptr_t)in_setting->restore, 0),
                  SQL_HANDLE_DBC, s->dbc, "the setting undone");
}

static int Autocommit(Session* s, const char* in_case, const Setting* in_setting)
{
    return !in_setting->autocommit ||
           Succeeded(in_case,
                     SQLSetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(uintptr_t)SQL_AUTOCOMMIT_ON, 0),
                     SQL_HANDLE_DBC, s->dbc, "autocommit on");
}

/* The setting after a row's insert, first alone, then by a second thread
 * beside the holder's cursor, which has read its first row and waits between
 * its calls until the setting has returned. Beside the cursor it answers as
 * alone, and the transaction stays whole and the cursor keeps its rows, or,
 * where the setting aborts the transaction, both are lost as the answer
 * says. */
static void RunSettingSteps(Session* s, const Setting* in_setting, int* io_key)
{
    char label[160];
    NameCase(label, sizeof label, "%s, %s alone", s->label, in_setting->name);
    int key = ++*io_key;
    if (!Autocommit(s, label, in_setting) || !Insert(s, label, key))
        return;
    Step("the setting");
    const SQLRETURN aloneRc =
        SQLSetConnectAttr(s->dbc, in_setting->attribute, (SQLPOINTER)(uintptr_t)in_setting->value, 0);
    Diag alone;
    ReadRecords(SQL_HANDLE_DBC, s->dbc, &alone);
    if (in_setting->aborts)
        CheckAborted(s, label, key, &alone);
    else
        CheckKept(s, label, key);
    Restore(s, label, in_setting);

    NameCase(label, sizeof label, "%s, %s beside the cursor", s->label, in_setting->name);
    key = ++*io_key;
    if (!Autocommit(s, label, in_setting) || !Insert(s, label, key) || !OpenCursor(s, label))
        return;
    Setter x = {.dbc = s->dbc, .setting = in_setting};
    pthread_t setter;
    Step("paused for the setting");
    pthread_create(&setter, NULL, SetAttribute, &x);
    pthread_join(setter, NULL);
    if (x.rc != aloneRc || strcmp(x.diag.states, alone.states) != 0)
        Fail("%s: rc %d [%s] %s; alone rc %d [%s] %s", label, (int)x.rc, x.diag.states, x.diag.text, (int)aloneRc,
             alone.states, alone.text);
    ReadToEnd(s, label, in_setting->attribute == SQL_ATTR_AUTOCOMMIT ? g_commitCloses : 0,
              in_setting->aborts ? "25P02" : NULL);
    if (in_setting->aborts)
        CheckAborted(s, label, key, &x.diag);
    else
        CheckKept(s, label, key);
    Restore(s, label, in_setting);
}

static void RunSetting(Session* s, const Setting* in_setting, int* io_key)
{
    RunSettingSteps(s, in_setting, io_key);
    __atomic_fetch_add(&g_casesEnded, 1, __ATOMIC_RELEASE);
}

static void RunWideCase(Session* s, int in_bulk, int* io_key)
{
    RunWideCaseSteps(s, in_bulk);
    ++*io_key;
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
                  SQL_HANDLE_DBC, s.dbc, "autocommit off")) {
        for (int next = 0; next < NEXT_COUNT; next++)
            for (int end = 0; end < END_COUNT; end++)
                RunCase(&s, (Next)next, (End)end, ++*io_key);
        for (size_t setting = 0; setting < SETTING_COUNT; setting++)
            RunSetting(&s, &SETTINGS[setting], io_key);
        RunWideCase(&s, 0, io_key);
        RunWideCase(&s, 1, io_key);
    }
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

/* Transactions ended and autocommit switched on one connection while other
 * threads run every kind of statement call on it, through unixODBC against
 * PostgreSQL behind the gateway, as a pyodbc application meets it (autocommit
 * off, one thread commits while another prepares a new text). Three worker
 * threads walk a table of statement calls (prepare and execute, direct
 * execution, fetches read whole or closed part way, catalog calls, a batch
 * walked with SQLMoreResults, data at execution, describe and attribute
 * calls, cancels of an idle statement) while a fourth walks a table of
 * connection calls: SQLEndTran with COMMIT and ROLLBACK on the connection
 * and the environment, SQL_ATTR_AUTOCOMMIT switched off and on, and reads of
 * it. Every call must come back: a watchdog fails the run, with each
 * thread's step, when no call has returned for STALL_SECONDS. A statement
 * call may fail only because a rollback closed its cursor meanwhile, where
 * a rollback closes cursors (24000, HY010 from the driver manager that
 * followed it, a batch's later results gone), and a connection call only
 * while a statement waits for its data at execution (HY010); every value
 * read is checked against what the server must answer. Run once with
 * unixODBC's Threading 1 and once with Threading 0.
 * Usage: dm_shared_transactions DRIVER.so MESSAGES_DIR MODE, under
 * with_gateway.sh with_dialect.sh; MODE is default, singlerow, declarefetch
 * or multistatements. */
#include <sql.h>
#include <sqlext.h>

#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"


#define WORKERS 3
#define ROUNDS 24
/* No call has returned for this long: a hang or a deadlock. */
#define STALL_SECONDS 120
#define STALL_TEXT "120"
#define RUN_SECONDS 540

static SQLHENV g_env;
/* A rollback closes cursors, as the connection answers
 * SQL_CURSOR_ROLLBACK_BEHAVIOR (every fetch mode keeps them): a batch's later
 * results would go with it. */
static int g_rollbackCloses;

/* Where each thread is; written and read atomically, as the watchdog reads
 * them while the threads run. */
#define THREADS (WORKERS + 1)
static const char* g_step[THREADS];
static int g_round[THREADS];
static unsigned long g_returns;
static int g_running;
#define STORE(field, value) __atomic_store_n(&(field), (value), __ATOMIC_RELAXED)
#define LOAD(field) __atomic_load_n(&(field), __ATOMIC_RELAXED)

static void Say(const char* in_text)
{
    ssize_t written = write(1, in_text, strlen(in_text));
    (void)written;
}

static void ReportSteps(void)
{
    for (int t = 0; t < THREADS; t++) {
        char line[160];
        const char* step = LOAD(g_step[t]);
        snprintf(line, sizeof line, "FAIL   thread %d (%s) at round %d: %s\n", t,
                 t == WORKERS ? "transactions" : "statements", LOAD(g_round[t]), step ? step : "not started");
        Say(line);
    }
}

static void OnAlarm(int in_signal)
{
    (void)in_signal;
    Say("FAIL the run did not end within its bound\n");
    ReportSteps();
    _exit(1);
}

static void* Watchdog(void* in_unused)
{
    (void)in_unused;
    unsigned long seen = LOAD(g_returns);
    int still = 0;
    while (LOAD(g_running)) {
        sleep(1);
        const unsigned long now = LOAD(g_returns);
        still = now == seen ? still + 1 : 0;
        seen = now;
        if (still >= STALL_SECONDS) {
            Say("FAIL no call returned for " STALL_TEXT " seconds: a deadlock\n");
            ReportSteps();

            _exit(1);
        }
    }
    return NULL;
}

typedef struct {
    int id;
    int round;
    const char* label;
    SQLHDBC dbc;
    SQLHSTMT s;
    SQLHSTMT t;
    /* Statements of one round each, allocated before the threads start (an
     * allocation on the connection clears its diagnostics, which the
     * transaction thread reads), freed by that round. */
    SQLHSTMT fresh[ROUNDS];
    char table[40];
    /* Calls whose cursor a commit or rollback closed meanwhile. */
    int closedUnder;
} Worker;

/* The call returned (counted for the watchdog): true on success; where a
 * rollback closes cursors, a 24000 or HY010 (the cursor closed meanwhile,
 * the driver manager's state following it) is counted and false; anything
 * else fails the run. */
static int Ok(Worker* w, SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_what)
{
    __atomic_fetch_add(&g_returns, 1, __ATOMIC_RELAXED);
    if (in_rc == SQL_SUCCESS || in_rc == SQL_SUCCESS_WITH_INFO)
        return 1;
    Diag d;
    ReadRecords(in_type, in_handle, &d);
    if (in_rc == SQL_ERROR && g_rollbackCloses && (strcmp(d.states, "24000") == 0 || strcmp(d.states, "HY010") == 0)) {
        w->closedUnder++;
        return 0;
    }
    Fail("%s, thread %d round %d: %s: rc %d [%s] %s", w->label, w->id, w->round, in_what, (int)in_rc, d.states,
         d.text);
    return 0;
}
#define S_OK(w, rc, what) Ok((w), (rc), SQL_HANDLE_STMT, (w)->s, (what))

/* Reads the open result of s to its end (at most in_limit rows, then closes
 * it): every value of column 1 must lie in [in_low, in_high]. */
static void ReadRows(Worker* w, int in_limit, SQLINTEGER in_low, SQLINTEGER in_high, const char* in_what)
{
    for (int rows = 0;; rows++) {
        SQLRETURN rc = SQLFetch(w->s);
        if (rc == SQL_NO_DATA) {
            __atomic_fetch_add(&g_returns, 1, __ATOMIC_RELAXED);
            break;
        }
        if (!S_OK(w, rc, in_what))
            break;
        if (rows >= in_limit)
            break;
        SQLINTEGER value = 0;
        SQLLEN ind = 0;
        if (!S_OK(w, SQLGetData(w->s, 1, SQL_C_SLONG, &value, 0, &ind), in_what))
            break;
        if (ind == SQL_NULL_DATA || value < in_low || value > in_high)
            Fail("%s, thread %d round %d: %s: row %d holds %d (null %d), expected %d to %d", w->label, w->id,
                 w->round, in_what, rows, (int)value, ind == SQL_NULL_DATA, (int)in_low, (int)in_high);
    }
    SQLFreeStmt(w->s, SQL_CLOSE);
}

static SQLINTEGER Key(Worker* w, int in_call) { return (w->id + 1) * 1000000 + w->round * 100 + in_call; }

static void CallPrepareExecute(Worker* w, int in_call)
{
    char sql[120];
    snprintf(sql, sizeof sql, "insert into %s (k, v) values (?, 'p')", w->table);
    SQLINTEGER key = Key(w, in_call);
    SQLLEN ind = 0;
    if (S_OK(w, SQLPrepare(w->s, (SQLCHAR*)sql, SQL_NTS), "prepare an insert") &&
        S_OK(w, SQLBindParameter(w->s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, &ind),
             "bind the insert") &&
        S_OK(w, SQLExecute(w->s), "execute the prepared insert")) {
        SQLLEN count = -1;
        if (S_OK(w, SQLRowCount(w->s, &count), "row count") && count != 1)
            Fail("%s, thread %d round %d: the insert counts %ld rows", w->label, w->id, w->round, (long)count);
    }
    SQLFreeStmt(w->s, SQL_RESET_PARAMS);
}

static void CallExecDirect(Worker* w, int in_call)
{
    char sql[120];
    snprintf(sql, sizeof sql, "insert into %s (k, v) values (%d, 'd')", w->table, (int)Key(w, in_call));
    S_OK(w, SQLExecDirect(w->s, (SQLCHAR*)sql, SQL_NTS), "insert directly");
}

static void CallSelectAll(Worker* w, int in_call)
{
    (void)in_call;
    char sql[120];
    snprintf(sql, sizeof sql, "select k from %s order by k", w->table);
    if (S_OK(w, SQLExecDirect(w->s, (SQLCHAR*)sql, SQL_NTS), "select the rows"))
        ReadRows(w, 1000000, (w->id + 1) * 1000000, (w->id + 2) * 1000000, "fetch the rows");
}

static void CallPreparedSelectPart(Worker* w, int in_call)
{
    (void)in_call;
    SQLSMALLINT columns = 0, type = 0, digits = 0, nullable = 0, params = 0;
    SQLULEN size = 0;
    SQLCHAR name[32] = "";
    SQLINTEGER from = 3;
    SQLLEN ind = 0;
    if (!S_OK(w, SQLPrepare(w->s, (SQLCHAR*)"select g from generate_series(?::int, 400) g", SQL_NTS),
              "prepare a select") ||
        !S_OK(w, SQLNumParams(w->s, &params), "SQLNumParams") ||
        !S_OK(w, SQLBindParameter(w->s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &from, 0, &ind),
              "bind the select") ||
        !S_OK(w, SQLNumResultCols(w->s, &columns), "SQLNumResultCols") ||
        !S_OK(w, SQLDescribeCol(w->s, 1, name, sizeof name, NULL, &type, &size, &digits, &nullable),
              "SQLDescribeCol"))
        return;
    SQLLEN attribute = -1;
    SQLSMALLINT paramType = 0;
    if (S_OK(w, SQLColAttribute(w->s, 1, SQL_DESC_CONCISE_TYPE, NULL, 0, NULL, &attribute), "SQLColAttribute") &&
        attribute != SQL_INTEGER)
        Fail("%s, thread %d round %d: SQLColAttribute answers type %ld", w->label, w->id, w->round, (long)attribute);
    S_OK(w, SQLDescribeParam(w->s, 1, &paramType, &size, &digits, &nullable), "SQLDescribeParam");
    if (params != 1 || columns != 1 || type != SQL_INTEGER)
        Fail("%s, thread %d round %d: the prepared select has %d parameters, %d columns of type %d", w->label,
             w->id, w->round, (int)params, (int)columns, (int)type);
    if (!S_OK(w, SQLExecute(w->s), "execute the prepared select")) {
        SQLFreeStmt(w->s, SQL_RESET_PARAMS);
        return;
    }
    /* Into a bound column, part way. */
    SQLINTEGER bound = 0;
    SQLLEN boundInd = 0;
    if (S_OK(w, SQLBindCol(w->s, 1, SQL_C_SLONG, &bound, 0, &boundInd), "SQLBindCol")) {
        for (SQLINTEGER row = 3; row < 8; row++) {
            if (!S_OK(w, SQLFetch(w->s), "fetch into the bound column"))
                break;
            if (bound != row)
                Fail("%s, thread %d round %d: bound row %d holds %d", w->label, w->id, w->round, (int)row,
                     (int)bound);
        }
    }
    SQLFreeStmt(w->s, SQL_UNBIND);
    SQLCloseCursor(w->s);
    SQLFreeStmt(w->s, SQL_RESET_PARAMS);
}

static void CallCatalog(Worker* w, int in_call)
{
    /* SQLTables, SQLColumns and SQLPrimaryKeys by turns: the table, its
     * columns k and v, its key column k. */
    const int which = (in_call + w->round) % 3;
    const int tables = which == 0;
    const char* const name = which == 0 ? "SQLTables" : which == 1 ? "SQLColumns" : "SQLPrimaryKeys";
    SQLRETURN rc = which == 0   ? SQLTables(w->s, NULL, 0, NULL, 0, (SQLCHAR*)w->table, SQL_NTS, NULL, 0)
                   : which == 1 ? SQLColumns(w->s, NULL, 0, NULL, 0, (SQLCHAR*)w->table, SQL_NTS, NULL, 0)
                                : SQLPrimaryKeys(w->s, NULL, 0, NULL, 0, (SQLCHAR*)w->table, SQL_NTS);
    if (!S_OK(w, rc, name))
        return;
    int rows = 0;
    while ((rc = SQLFetch(w->s)) != SQL_NO_DATA && rows < 10) {
        if (!S_OK(w, rc, "fetch a catalog row"))
            break;
        char value[64] = "";
        SQLLEN ind = 0;
        if (S_OK(w, SQLGetData(w->s, tables ? 3 : 4, SQL_C_CHAR, value, sizeof value, &ind), "catalog value") &&
            strcmp(value, tables ? w->table : (rows == 0 ? "k" : "v")) != 0)
            Fail("%s, thread %d round %d: catalog row %d names %s", w->label, w->id, w->round, rows, value);
        rows++;
    }
    if (rc == SQL_NO_DATA) {
        __atomic_fetch_add(&g_returns, 1, __ATOMIC_RELAXED);
        if (rows != (which == 1 ? 2 : 1))
            Fail("%s, thread %d round %d: %s gave %d rows", w->label, w->id, w->round, name, rows);
    }
    SQLFreeStmt(w->s, SQL_CLOSE);
}

static void CallTypeInfo(Worker* w, int in_call)
{
    (void)in_call;
    if (!S_OK(w, SQLGetTypeInfo(w->s, SQL_INTEGER), "SQLGetTypeInfo"))
        return;
    SQLSMALLINT type = 0;
    SQLLEN ind = 0;
    SQLRETURN rc = SQLFetch(w->s);
    if (S_OK(w, rc, "fetch the type") &&
        S_OK(w, SQLGetData(w->s, 2, SQL_C_SSHORT, &type, 0, &ind), "the type's number") && type != SQL_INTEGER)
        Fail("%s, thread %d round %d: SQLGetTypeInfo(SQL_INTEGER) answers type %d", w->label, w->id, w->round,
             (int)type);
    SQLCloseCursor(w->s);
}

static void CallBatch(Worker* w, int in_call)
{
    (void)in_call;
    SQLRETURN rc = SQLExecDirect(w->s, (SQLCHAR*)"select 1; select 2; select 3", SQL_NTS);
    for (int result = 1; result <= 3; result++) {
        if (rc == SQL_NO_DATA && result > 1 && g_rollbackCloses) {
            /* A rollback closed the batch with its cursor. */
            __atomic_fetch_add(&g_returns, 1, __ATOMIC_RELAXED);
            w->closedUnder++;
            break;
        }
        if (!S_OK(w, rc, result == 1 ? "execute the batch" : "SQLMoreResults"))
            break;
        SQLINTEGER value = 0;
        SQLLEN ind = 0;
        if (!S_OK(w, SQLFetch(w->s), "fetch a batch result") ||
            !S_OK(w, SQLGetData(w->s, 1, SQL_C_SLONG, &value, 0, &ind), "batch value"))
            break;
        if (value != result)
            Fail("%s, thread %d round %d: batch result %d holds %d", w->label, w->id, w->round, result, (int)value);
        rc = SQLMoreResults(w->s);
        if (result == 3 && rc != SQL_NO_DATA)
            S_OK(w, rc == SQL_SUCCESS ? SQL_ERROR : rc, "the batch's end");
    }
    SQLFreeStmt(w->s, SQL_CLOSE);
}

static void CallDataAtExecution(Worker* w, int in_call)
{
    char sql[120];
    snprintf(sql, sizeof sql, "insert into %s (k, v) values (%d, ?)", w->table, (int)Key(w, in_call));
    SQLLEN ind = SQL_LEN_DATA_AT_EXEC(6);
    SQLRETURN rc = SQLBindParameter(w->s, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, (SQLPOINTER)1, 0,
                                    &ind);
    if (S_OK(w, rc, "bind data at execution")) {
        rc = SQLExecDirect(w->s, (SQLCHAR*)sql, SQL_NTS);
        __atomic_fetch_add(&g_returns, 1, __ATOMIC_RELAXED);
        if (rc != SQL_NEED_DATA) {
            S_OK(w, rc == SQL_SUCCESS ? SQL_ERROR : rc, "execute with data at execution");
        } else {
            SQLPOINTER token = NULL;
            rc = SQLParamData(w->s, &token);
            __atomic_fetch_add(&g_returns, 1, __ATOMIC_RELAXED);
            if (rc == SQL_NEED_DATA && S_OK(w, SQLPutData(w->s, "abc", 3), "put a piece") &&
                S_OK(w, SQLPutData(w->s, "def", 3), "put a piece"))
                rc = SQLParamData(w->s, &token);
            if (!S_OK(w, rc, "the insert with data at execution"))
                SQLCancel(w->s);
        }
    }
    SQLFreeStmt(w->s, SQL_RESET_PARAMS);
}

static void CallIdleCalls(Worker* w, int in_call)
{
    SQLULEN value = 0;
    S_OK(w, SQLSetStmtAttr(w->t, SQL_ATTR_MAX_ROWS, (SQLPOINTER)5, 0), "set an attribute");
    if (Ok(w, SQLGetStmtAttr(w->t, SQL_ATTR_MAX_ROWS, &value, 0, NULL), SQL_HANDLE_STMT, w->t, "read it") &&
        value != 5)
        Fail("%s, thread %d round %d: SQL_ATTR_MAX_ROWS reads %lu", w->label, w->id, w->round,
             (unsigned long)value);
    Ok(w, SQLCancel(w->t), SQL_HANDLE_STMT, w->t, "cancel an idle statement");
    SQLCHAR name[64] = "";
    SQLSMALLINT length = 0;
    char cursor[32];
    snprintf(cursor, sizeof cursor, "churn_%d_%d_%d", w->id, w->round, in_call);
    Ok(w, SQLSetCursorName(w->t, (SQLCHAR*)cursor, SQL_NTS), SQL_HANDLE_STMT, w->t, "SQLSetCursorName");
    if (Ok(w, SQLGetCursorName(w->t, name, sizeof name, &length), SQL_HANDLE_STMT, w->t, "SQLGetCursorName") &&
        strcmp((const char*)name, cursor) != 0)
        Fail("%s, thread %d round %d: the cursor is named %s", w->label, w->id, w->round, (const char*)name);
    Ok(w, SQLFreeStmt(w->t, SQL_UNBIND), SQL_HANDLE_STMT, w->t, "SQLFreeStmt SQL_UNBIND");
}

/* A statement of its own, used and freed while the other thread's commits
 * and rollbacks walk the connection's statements. */
static void CallFreshStatement(Worker* w, int in_call)
{
    (void)in_call;
    SQLHSTMT fresh = w->fresh[w->round];
    w->fresh[w->round] = SQL_NULL_HSTMT;
    if (fresh == SQL_NULL_HSTMT)
        return;
    SQLINTEGER value = 0;
    SQLLEN ind = 0;
    if (Ok(w, SQLExecDirect(fresh, (SQLCHAR*)"select 7", SQL_NTS), SQL_HANDLE_STMT, fresh, "select on it") &&
        Ok(w, SQLFetch(fresh), SQL_HANDLE_STMT, fresh, "fetch its row") &&
        Ok(w, SQLGetData(fresh, 1, SQL_C_SLONG, &value, 0, &ind), SQL_HANDLE_STMT, fresh, "read its value")) {
        if (value != 7)
            Fail("%s, thread %d round %d: select 7 reads %d", w->label, w->id, w->round, (int)value);
        const SQLRETURN rc = SQLFetch(fresh);
        if (rc != SQL_NO_DATA && Ok(w, rc, SQL_HANDLE_STMT, fresh, "fetch past its row"))
            Fail("%s, thread %d round %d: select 7 has a second row", w->label, w->id, w->round);
    }
    Ok(w, SQLFreeHandle(SQL_HANDLE_STMT, fresh), SQL_HANDLE_DBC, w->dbc, "free the statement");
}

/* The statement calls, each beside the transaction thread's calls. */
typedef struct {
    const char* name;
    void (*run)(Worker*, int);
} StatementCall;
static const StatementCall STATEMENT_CALLS[] = {
    {"prepare and execute an insert", CallPrepareExecute},
    {"insert directly", CallExecDirect},
    {"select and read every row", CallSelectAll},
    {"prepared select, described, read part way into a bound column", CallPreparedSelectPart},
    {"SQLTables, SQLColumns or SQLPrimaryKeys", CallCatalog},
    {"SQLGetTypeInfo", CallTypeInfo},
    {"batch walked with SQLMoreResults", CallBatch},
    {"insert with data at execution", CallDataAtExecution},
    {"attributes, cursor name and cancel of an idle statement", CallIdleCalls},
    {"a statement allocated, used and freed", CallFreshStatement},
};
#define STATEMENT_CALL_COUNT (sizeof STATEMENT_CALLS / sizeof STATEMENT_CALLS[0])

static void* Work(void* in_worker)
{
    Worker* w = (Worker*)in_worker;
    for (w->round = 0; w->round < ROUNDS; w->round++) {
        STORE(g_round[w->id], w->round);
        for (size_t n = 0; n < STATEMENT_CALL_COUNT; n++) {
            /* Each thread starts its round at another call. */
            const size_t call = (n + (size_t)w->id * 3 + (size_t)w->round) % STATEMENT_CALL_COUNT;
            STORE(g_step[w->id], STATEMENT_CALLS[call].name);
            STATEMENT_CALLS[call].run(w, (int)n);
        }
    }
    STORE(g_step[w->id], "done");
    return NULL;
}

/* The connection calls the transaction thread walks. */
typedef enum { COMMIT, ROLLBACK, ENV_COMMIT, AUTOCOMMIT_ON, AUTOCOMMIT_OFF, READ_AUTOCOMMIT, READ_INFO } ConnectionCall;
static const struct {
    ConnectionCall call;
    const char* name;
} CONNECTION_CALLS[] = {
    {COMMIT, "SQLEndTran COMMIT"},
    {AUTOCOMMIT_ON, "autocommit on"},
    {AUTOCOMMIT_OFF, "autocommit off"},
    {ROLLBACK, "SQLEndTran ROLLBACK"},
    {READ_AUTOCOMMIT, "read autocommit"},
    {ENV_COMMIT, "SQLEndTran COMMIT on the environment"},
    {AUTOCOMMIT_ON, "autocommit on"},
    {READ_INFO, "SQLGetInfo"},
    {AUTOCOMMIT_OFF, "autocommit off"},
};
#define CONNECTION_CALL_COUNT (sizeof CONNECTION_CALLS / sizeof CONNECTION_CALLS[0])

typedef struct {
    SQLHDBC dbc;
    const char* label;
    int workersDone;
    int calls;
} Transactions;

static void* EndTransactions(void* in_transactions)
{
    Transactions* x = (Transactions*)in_transactions;
    Worker w = {.id = WORKERS, .label = x->label};
    for (size_t n = 0; !LOAD(x->workersDone); n++) {
        w.round = (int)(n / CONNECTION_CALL_COUNT);
        STORE(g_round[WORKERS], w.round);
        const size_t at = n % CONNECTION_CALL_COUNT;
        STORE(g_step[WORKERS], CONNECTION_CALLS[at].name);
        SQLRETURN rc = SQL_SUCCESS;
        SQLSMALLINT type = SQL_HANDLE_DBC;
        SQLHANDLE handle = x->dbc;
        SQLULEN value = 99;
        switch (CONNECTION_CALLS[at].call) {
        case COMMIT:
            rc = SQLEndTran(SQL_HANDLE_DBC, x->dbc, SQL_COMMIT);
            break;
        case ROLLBACK:
            rc = SQLEndTran(SQL_HANDLE_DBC, x->dbc, SQL_ROLLBACK);
            break;
        case ENV_COMMIT:
            rc = SQLEndTran(SQL_HANDLE_ENV, g_env, SQL_COMMIT);
            type = SQL_HANDLE_ENV;
            handle = g_env;
            break;
        case AUTOCOMMIT_ON:
        case AUTOCOMMIT_OFF:
            rc = SQLSetConnectAttr(x->dbc, SQL_ATTR_AUTOCOMMIT,
                                   (SQLPOINTER)(uintptr_t)(CONNECTION_CALLS[at].call == AUTOCOMMIT_ON
                                                               ? SQL_AUTOCOMMIT_ON
                                                               : SQL_AUTOCOMMIT_OFF),
                                   0);
            break;
        case READ_INFO: {
            SQLUSMALLINT capable = 99;
            rc = SQLGetInfo(x->dbc, SQL_TXN_CAPABLE, &capable, sizeof capable, NULL);
            if (SQL_SUCCEEDED(rc) && capable == SQL_TC_NONE)
                Fail("%s: the connection offers no transactions", x->label);
            break;
        }
        case READ_AUTOCOMMIT:
            rc = SQLGetConnectAttr(x->dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, NULL);
            if (SQL_SUCCEEDED(rc) && value != SQL_AUTOCOMMIT_ON && value != SQL_AUTOCOMMIT_OFF)
                Fail("%s: autocommit reads %lu", x->label, (unsigned long)value);
            break;
        }
        __atomic_fetch_add(&g_returns, 1, __ATOMIC_RELAXED);
        x->calls++;
        if (!SQL_SUCCEEDED(rc)) {
            Diag d;
            ReadRecords(type, handle, &d);
            /* A statement of another thread waits for its data at execution:
             * the driver manager or the driver refuses the call. */
            if (rc != SQL_ERROR || strcmp(d.states, "HY010") != 0)
                Fail("%s: %s: rc %d [%s] %s", x->label, CONNECTION_CALLS[at].name, (int)rc, d.states, d.text);
        }
        /* Room for the statements between two ends. */
        usleep(2000);
    }
    STORE(g_step[WORKERS], "done");
    return NULL;
}

static void RunChurn(const char* in_conn, const char* in_label)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc);
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in_conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Diag d;
        ReadRecords(SQL_HANDLE_DBC, dbc, &d);
        Fail("%s: connect rc %d [%s] %s", in_label, (int)rc, d.states, d.text);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return;
    }
    SQLUSMALLINT rollback = 0;
    SQLGetInfo(dbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, &rollback, sizeof rollback, NULL);
    CHECK(rollback == SQL_CB_PRESERVE, "%s: SQL_CURSOR_ROLLBACK_BEHAVIOR %u", in_label, (unsigned)rollback);
    g_rollbackCloses = rollback != SQL_CB_PRESERVE;
    Worker workers[WORKERS];
    memset(workers, 0, sizeof workers);
    for (int t = 0; t < WORKERS; t++) {
        Worker* w = &workers[t];
        w->id = t;
        w->label = in_label;
        w->dbc = dbc;
        snprintf(w->table, sizeof w->table, "churn_%d", t);
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &w->s);
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &w->t);
        for (int r = 0; r < ROUNDS; r++)
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &w->fresh[r]);
        /* A call that waits the whole while for another thread's statement ends in time. */
        SQLSetStmtAttr(w->s, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)120, 0);
        char sql[120];
        snprintf(sql, sizeof sql, "drop table if exists %s", w->table);
        S_OK(w, SQLExecDirect(w->s, (SQLCHAR*)sql, SQL_NTS), "drop the table");
        snprintf(sql, sizeof sql, "create table %s (k int primary key, v varchar(20))", w->table);
        S_OK(w, SQLExecDirect(w->s, (SQLCHAR*)sql, SQL_NTS), "create the table");
    }
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    if (!SQL_SUCCEEDED(rc))
        Fail("%s: autocommit off: rc %d", in_label, (int)rc);
    Transactions x = {dbc, in_label, 0, 0};
    pthread_t threads[THREADS];
    for (int t = 0; t < WORKERS; t++)
        pthread_create(&threads[t], NULL, Work, &workers[t]);
    pthread_create(&threads[WORKERS], NULL, EndTransactions, &x);
    for (int t = 0; t < WORKERS; t++)
        pthread_join(threads[t], NULL);
    STORE(x.workersDone, 1);
    pthread_join(threads[WORKERS], NULL);
    int closed = 0;
    for (int t = 0; t < WORKERS; t++)
        closed += workers[t].closedUnder;
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    if (x.calls < 10)
        Fail("%s: the transaction thread made %d calls only", in_label, x.calls);
    printf("%s: %d connection calls beside %d statement rounds, %d cursors closed by them\n", in_label, x.calls,
           WORKERS * ROUNDS, closed);
    for (int t = 0; t < WORKERS; t++) {
        SQLFreeHandle(SQL_HANDLE_STMT, workers[t].s);
        SQLFreeHandle(SQL_HANDLE_STMT, workers[t].t);
        for (int r = 0; r < ROUNDS; r++)
            if (workers[t].fresh[r] != SQL_NULL_HSTMT)
                SQLFreeHandle(SQL_HANDLE_STMT, workers[t].fresh[r]);
    }
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

int main(int argc, char** argv)
{
    const size_t mode = FetchModeOf(argc, argv);
    signal(SIGALRM, OnAlarm);
    alarm(RUN_SECONDS);
    const char* port = WriteDataSources(argv[1], argv[2], "", "");
    AddUnlockedEntry(argv[1]);

    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    STORE(g_running, 1);
    pthread_t watchdog;
    pthread_create(&watchdog, NULL, Watchdog, NULL);
    static const char* const DRIVERS[] = {"Orvane Plenth", "Orvane Plenth unlocked"};
    static const char* const LABELS[] = {"Threading 1", "Threading 0"};
    for (int d = 0; d < 2; d++) {
        char conn[512];
        snprintf(conn, sizeof conn,
                 "DRIVER={%s};Server=127.0.0.1;Port=%s;Database=dialect;SSLmode=disable;"
                 "UID=scram_user;PWD=scram_user_pw%s",
                 DRIVERS[d], port, FETCH_MODES[mode].connection);
        char label[64];
        snprintf(label, sizeof label, "%s, %s", FETCH_MODES[mode].name, LABELS[d]);
        RunChurn(conn, label);
    }
    STORE(g_running, 0);
    pthread_join(watchdog, NULL);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s '%s': %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[mode].name, g_failures);
    return g_failures ? 1 : 0;
}

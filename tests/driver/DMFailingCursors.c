/* Statements that fail while other threads use the same connection, through
 * unixODBC (Threading=1) against PostgreSQL behind the gateway, in one fetch
 * mode per run.
 *
 * Beside: thread A runs a query that fails at its first row ("select
 * 1/(g - g) ...") or after its first three rows ("select 10/(4 - g) ...",
 * a later FETCH under UseDeclareFetch=1;Fetch=3) while thread B prepares
 * statements on the same connection, with autocommit on and off (rolled
 * back after each round), with unixODBC's locks per statement and with
 * its default locking. A's answer is 22012 every round, after exactly
 * the rows 3, 5, 10 where they stream; B's prepares succeed (25P02 is right
 * too once A's failure aborted the transaction).
 *
 * At the transaction's end, one thread, autocommit off, where rows stream:
 * a query failing at its 250th row, one row read, then SQLEndTran commits
 * or rolls back, on a fresh and on a reused statement, beside the same
 * cursor read with no end; the rows read after the end are the server's
 * values, the answers those of the table REST_ANSWERS, single-row mode's
 * beside the declared cursor's, and no failure names the server's cursor.
 *
 * Storm: 8 and then 16 threads, autocommit on, each a bounded number of
 * turns over queries read whole and closed early, a parameter array into
 * its own table, catalog calls, the two failing queries, SQLPrepare of
 * good and failing texts, and SQLCancel of a statement another thread runs
 * (a dedicated thread cancels one worker's queries). Every answer is the
 * right rows or the right SQLSTATE; the tables hold what the arrays sent.
 *
 * Usage: dm_failing_cursors DRIVER.so MESSAGES_DIR MODE, under
 * with_gateway.sh with_dialect.sh. PLENTH_FAILING_ROUNDS sets the rounds per case of the
 * first part (20 by default), PLENTH_STORM_TURNS the turns per storm thread
 * (12 by default). The answers' counts are printed for measurement. */
#include <sql.h>
#include <sqlext.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DMSetup.h"
#include "DMThreaded.h"

/* A hang ends the run with a FAIL line, short of ctest's 600 s. */
#define RUN_SECONDS 540
#define MAX_THREADS 16

static const char FIRST_FAILS[] = "select 1/(g - g) from generate_series(1, 10) g";
static const char LATER_FAILS[] = "select 10/(4 - g) from generate_series(1, 10) g";
static const SQLINTEGER LATER_ROWS[] = {3, 5, 10};

static SQLHENV g_env;
static SQLHDBC g_dbc;
static size_t g_mode;

static void OnAlarm(int in_signal)
{
    (void)in_signal;
    static const char text[] = "FAIL the run did not end within its bound (a hang or a deadlock)\n";
    ssize_t written = write(1, text, sizeof text - 1);
    (void)written;
    _exit(1);
}

static SQLHSTMT Statement(void)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &s)))
        Fail("alloc stmt");
    /* A wait for the session that never ends turns into HYT00. */
    SQLSetStmtAttr(s, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)60, 0);
    return s;
}

/* The first record's SQLSTATE of a failed call, "" when it has none. */
static const char* StateOf(SQLHSTMT in_stmt, Diag* out_diag)
{
    ReadRecords(SQL_HANDLE_STMT, in_stmt, out_diag);
    out_diag->states[5] = 0;
    return out_diag->states;
}

/* Runs a failing query and reads it as an application does: 1 when it
 * answered 22012 after the right rows (none for the first-row failure; the
 * rows 3, 5, 10, or none where the whole result fails at once, for the
 * later one), else 0 with a FAIL line. out_state: the failure's SQLSTATE. */
static int RunFailing(SQLHSTMT in_stmt, int in_later, const char* in_label, char* out_state)
{
    Diag d;
    int rows = 0;
    strcpy(out_state, "none");
    SQLRETURN rc = SQLExecDirect(in_stmt, (SQLCHAR*)(in_later ? LATER_FAILS : FIRST_FAILS), SQL_NTS);
    while (SQL_SUCCEEDED(rc)) {
        rc = SQLFetch(in_stmt);
        if (!SQL_SUCCEEDED(rc))
            break;
        SQLINTEGER value = -1;
        SQLLEN ind = 0;
        SQLRETURN got = SQLGetData(in_stmt, 1, SQL_C_SLONG, &value, 0, &ind);
        if (!SQL_SUCCEEDED(got) || !in_later || rows >= 3 || value != LATER_ROWS[rows]) {
            Fail("%s: row %d reads %d (rc %d)", in_label, rows + 1, (int)value, (int)got);
            SQLFreeStmt(in_stmt, SQL_CLOSE);
            return 0;
        }
        rows++;
    }
    if (rc != SQL_ERROR) {
        Fail("%s: ends with rc %d after %d rows, not with an error", in_label, (int)rc, rows);
        SQLFreeStmt(in_stmt, SQL_CLOSE);
        return 0;
    }
    snprintf(out_state, 6, "%s", StateOf(in_stmt, &d));
    SQLFreeStmt(in_stmt, SQL_CLOSE);
    /* Where rows stream the later failure comes after its three rows. */
    const int wantRows = in_later && FETCH_MODES[g_mode].streams ? 3 : 0;
    if (strcmp(out_state, "22012") != 0 || rows != wantRows) {
        Fail("%s: answered %s after %d rows (%s), expected 22012 after %d", in_label, d.states, rows, d.text,
             wantRows);
        return 0;
    }
    return 1;
}

/* A prepare beside the failure: success, or 25P02 inside a transaction the
 * failure aborted. */
static void PrepareBeside(SQLHSTMT in_stmt, int in_n, int in_autocommit, const char* in_label)
{
    char sql[64];
    snprintf(sql, sizeof sql, "select ?::int + %d", in_n);
    SQLRETURN rc = SQLPrepare(in_stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        return;
    Diag d;
    const char* state = StateOf(in_stmt, &d);
    if (!in_autocommit && strcmp(state, "25P02") == 0)
        return;
    Fail("%s: prepare %d rc %d [%s] %s", in_label, in_n, (int)rc, d.states, d.text);
}

/* ---- Beside: the failing query and another thread's prepares ---- */

typedef struct {
    pthread_barrier_t* start;
    SQLHSTMT stmt;
    int later;
    int autocommit;
    int round;
    int good;
    char state[8];
} BesideRound;

static void* FailingSide(void* in_arg)
{
    BesideRound* r = in_arg;
    char label[96];
    snprintf(label, sizeof label, "beside, %s FETCH, autocommit %s, round %d", r->later ? "later" : "first",
             r->autocommit ? "on" : "off", r->round);
    pthread_barrier_wait(r->start);
    r->good = RunFailing(r->stmt, r->later, label, r->state);
    return NULL;
}

static void* PreparingSide(void* in_arg)
{
    BesideRound* r = in_arg;
    char label[96];
    snprintf(label, sizeof label, "beside, preparing thread, round %d", r->round);
    pthread_barrier_wait(r->start);
    for (int n = 0; n < 6; n++)
        PrepareBeside(r->stmt, n, r->autocommit, label);
    return NULL;
}

static void Beside(int in_rounds, const char* in_locking)
{
    SQLHSTMT failing = Statement(), preparing = Statement();
    for (int autocommit = 1; autocommit >= 0; autocommit--) {
        SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT,
                          (SQLPOINTER)(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
        for (int later = 0; later < 2; later++) {
            int good = 0, others = 0;
            for (int round = 0; round < in_rounds; round++) {
                pthread_barrier_t start;
                pthread_barrier_init(&start, NULL, 2);
                BesideRound a = {&start, failing, later, autocommit, round, 0, ""};
                BesideRound b = {&start, preparing, later, autocommit, round, 0, ""};
                pthread_t ta, tb;
                pthread_create(&ta, NULL, FailingSide, &a);
                pthread_create(&tb, NULL, PreparingSide, &b);
                pthread_join(ta, NULL);
                pthread_join(tb, NULL);
                pthread_barrier_destroy(&start);
                good += a.good;
                others += !a.good;
                if (!autocommit) {
                    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_ROLLBACK);
                    if (!SQL_SUCCEEDED(rc)) {
                        Diag d;
                        ReadRecords(SQL_HANDLE_DBC, g_dbc, &d);
                        Fail("beside round %d: rollback rc %d [%s] %s", round, (int)rc, d.states, d.text);
                    }
                }
            }
            printf("beside (%s), %s FETCH fails, autocommit %s: 22012 in %d of %d rounds (%d other answers)\n",
                   in_locking, later ? "a later" : "the first", autocommit ? "on" : "off", good, in_rounds,
                   others);
        }
    }
    SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, failing);
    SQLFreeHandle(SQL_HANDLE_STMT, preparing);
}

/* ---- At the transaction's end: a cursor whose rest fails ---- */

/* Fails at row 250: where rows stream, rows 1 to 249 come first. */
static const char REST_FAILS[] = "select 10000/(g - 250) from generate_series(1, 400) g";
#define REST_ROWS 249
#define CURSOR_BLOCK 100

/* What a cursor of REST_FAILS answers, one row read, then SQLEndTran (or
 * no end: the answer a cursor kept over an end gives): the end's SQLSTATE
 * ("" for SQL_SUCCESS), the rows that come after the first, and the
 * SQLSTATE of the fetch that ends them. Both ends keep cursors
 * (SQL_CB_PRESERVE). Single-row mode reads the rows ahead of either end, up
 * to the failure, which aborts the transaction a commit would end. A
 * declared cursor fetches its rows in blocks, and the fetch of the block
 * where the query fails gives none of them (the server sends a fetch's rows
 * once it has them all): over a rollback, which reads the rest ahead, it
 * answers as with no end, and in blocks of one row as single-row mode does;
 * a commit makes the server run the cursor to its end, fails, and closes
 * the cursor, which answers 24000 after its block. */
typedef struct {
    const char* mode;
    const char* keys; /* the connection's */
    int end;          /* SQL_COMMIT, SQL_ROLLBACK, or -1: none */
    const char* endState;
    int rows;
    const char* state;
} RestAnswer;

#define SINGLE_ROW ";SingleRowMode=1"
#define DECLARED ";UseDeclareFetch=1"
/* Blocks of one row: the declared cursor's rows up to the failure. */
#define DECLARED_ROWS ";UseDeclareFetch=1;Fetch=1"

static const RestAnswer REST_ANSWERS[] = {
    {"singlerow", SINGLE_ROW, -1, "", REST_ROWS - 1, "22012"},
    {"singlerow", SINGLE_ROW, SQL_ROLLBACK, "", REST_ROWS - 1, "22012"},
    {"singlerow", SINGLE_ROW, SQL_COMMIT, "25S03", REST_ROWS - 1, "22012"},
    {"declarefetch", DECLARED, -1, "", 2 * CURSOR_BLOCK - 1, "22012"},
    {"declarefetch", DECLARED, SQL_ROLLBACK, "", 2 * CURSOR_BLOCK - 1, "22012"},
    {"declarefetch", DECLARED, SQL_COMMIT, "22012", CURSOR_BLOCK - 1, "24000"},
    {"declarefetch", DECLARED_ROWS, -1, "", REST_ROWS - 1, "22012"},
    {"declarefetch", DECLARED_ROWS, SQL_ROLLBACK, "", REST_ROWS - 1, "22012"},
    {"declarefetch", DECLARED_ROWS, SQL_COMMIT, "22012", 0, "24000"},
};

static void FailCell(const char* in_label, const char* in_what, SQLSMALLINT in_type, SQLHANDLE in_handle)
{
    Diag d;
    ReadRecords(in_type, in_handle, &d);
    Fail("%s: %s [%s] %s", in_label, in_what, d.states, d.text);
}

/* One cell: the query on in_stmt, its first row read, the end, the rest
 * read; the values are checked against in_values, the server's own. */
static void RunRestCell(SQLHDBC in_dbc, SQLHSTMT in_stmt, const RestAnswer* in_answer, const char* in_label,
                        const SQLINTEGER* in_values)
{
    SQLINTEGER value = -1;
    SQLLEN ind = 0;
    if (!SQL_SUCCEEDED(SQLExecDirect(in_stmt, (SQLCHAR*)REST_FAILS, SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLFetch(in_stmt)) || !SQL_SUCCEEDED(SQLGetData(in_stmt, 1, SQL_C_SLONG, &value, 0, &ind))) {
        FailCell(in_label, "the query and its first row", SQL_HANDLE_STMT, in_stmt);
        SQLFreeStmt(in_stmt, SQL_CLOSE);
        return;
    }
    if (value != in_values[0])
        Fail("%s: row 1 reads %d, the server's is %d", in_label, (int)value, (int)in_values[0]);
    Diag end = {"", ""};
    SQLRETURN rc = SQL_SUCCESS;
    if (in_answer->end >= 0) {
        rc = SQLEndTran(SQL_HANDLE_DBC, in_dbc, (SQLSMALLINT)in_answer->end);
        ReadRecords(SQL_HANDLE_DBC, in_dbc, &end);
        end.states[5] = 0;
    }
    if ((rc == SQL_SUCCESS) != (in_answer->endState[0] == 0) || strcmp(end.states, in_answer->endState) != 0)
        Fail("%s: the end answered rc %d [%s] %s, expected [%s]", in_label, (int)rc, end.states, end.text,
             in_answer->endState);
    int rows = 0;
    while (SQL_SUCCEEDED(rc = SQLFetch(in_stmt))) {
        rc = SQLGetData(in_stmt, 1, SQL_C_SLONG, &value, 0, &ind);
        if (!SQL_SUCCEEDED(rc) || rows + 1 >= REST_ROWS || value != in_values[rows + 1]) {
            Fail("%s: row %d reads %d (rc %d), the server's is %d", in_label, rows + 2, (int)value, (int)rc,
                 rows + 1 < REST_ROWS ? (int)in_values[rows + 1] : -1);
            break;
        }
        rows++;
    }
    Diag d;
    const char* state = StateOf(in_stmt, &d);
    if (rc != SQL_ERROR || rows != in_answer->rows || strcmp(state, in_answer->state) != 0)
        Fail("%s: %d rows after the first, then rc %d [%s] %s; expected %d, then [%s]", in_label, rows, (int)rc,
             d.states, d.text, in_answer->rows, in_answer->state);
    /* The driver's own words, never its name for the server's cursor. */
    if (strstr(d.text, "SQL_CUR") || (strcmp(in_answer->state, "22012") == 0 && !strstr(d.text, "division by zero")))
        Fail("%s: the failure reads \"%s\"", in_label, d.text);
    printf("%s: the end [%s], %d rows after the first, then [%s]\n", in_label, end.states, rows, d.states);
    if (!SQL_SUCCEEDED(SQLFreeStmt(in_stmt, SQL_CLOSE)))
        FailCell(in_label, "SQLFreeStmt(SQL_CLOSE)", SQL_HANDLE_STMT, in_stmt);
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, in_dbc, SQL_ROLLBACK)))
        FailCell(in_label, "the rollback after the cell", SQL_HANDLE_DBC, in_dbc);
    /* Nothing of the cursor is left on the server, and the session goes on. */
    SQLINTEGER cursors = -1;
    static const char CURSORS[] = "select count(*)::int from pg_cursors where statement not like '%pg_cursors%'";
    if (!SQL_SUCCEEDED(SQLExecDirect(in_stmt, (SQLCHAR*)CURSORS, SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLFetch(in_stmt)) || !SQL_SUCCEEDED(SQLGetData(in_stmt, 1, SQL_C_SLONG, &cursors, 0, &ind)))
        FailCell(in_label, "the next query", SQL_HANDLE_STMT, in_stmt);
    else if (cursors != 0)
        Fail("%s: %d cursors left on the server", in_label, (int)cursors);
    SQLFreeStmt(in_stmt, SQL_CLOSE);
    SQLEndTran(SQL_HANDLE_DBC, in_dbc, SQL_ROLLBACK);
}

/* The cells of REST_ANSWERS of the run's mode, autocommit off, each on a
 * connection of its own: on a fresh statement, and then on the same
 * statement again. */
static void EndsOverFailingRest(const char* in_conn)
{
    const char* mode = FETCH_MODES[g_mode].name;
    if (!FETCH_MODES[g_mode].streams)
        return;
    SQLINTEGER values[REST_ROWS];
    SQLHSTMT oracle = Statement();
    int n = 0;
    SQLRETURN rc = SQLExecDirect(oracle, (SQLCHAR*)"select 10000/(g - 250) from generate_series(1, 249) g", SQL_NTS);
    while (SQL_SUCCEEDED(rc) && n < REST_ROWS && SQL_SUCCEEDED(rc = SQLFetch(oracle))) {
        SQLLEN ind = 0;
        SQLGetData(oracle, 1, SQL_C_SLONG, &values[n++], 0, &ind);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, oracle);
    if (n != REST_ROWS) {
        Fail("ends over a failing rest: the server gave %d rows of %d", n, REST_ROWS);
        return;
    }
    for (size_t a = 0; a < sizeof REST_ANSWERS / sizeof REST_ANSWERS[0]; a++) {
        const RestAnswer* answer = &REST_ANSWERS[a];
        if (strcmp(answer->mode, mode) != 0)
            continue;
        char conn[600];
        snprintf(conn, sizeof conn, "%s%s", in_conn, answer->keys);
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc);
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT))) {
            FailCell("ends over a failing rest", "connect", SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            return;
        }
        for (int b = 0; b < 2; b++) {
            const SQLUSMALLINT info = b ? SQL_CURSOR_ROLLBACK_BEHAVIOR : SQL_CURSOR_COMMIT_BEHAVIOR;
            SQLUSMALLINT behavior = 0;
            if (!SQL_SUCCEEDED(SQLGetInfo(dbc, info, &behavior, sizeof behavior, NULL)) ||
                behavior != SQL_CB_PRESERVE)
                Fail("ends over a failing rest: cursor behavior %u over a %s, not SQL_CB_PRESERVE",
                     (unsigned)behavior, b ? "rollback" : "commit");
        }
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
        for (int reused = 0; reused < 2; reused++) {
            char label[128];
            snprintf(label, sizeof label, "%s (%s), a failing rest %s, %s statement", mode, answer->keys + 1,
                     answer->end == SQL_COMMIT     ? "over a commit"
                     : answer->end == SQL_ROLLBACK ? "over a rollback"
                                                   : "with no end",
                     reused ? "a reused" : "a fresh");
            RunRestCell(dbc, s, answer, label, values);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

/* ---- Storm ---- */

#define ARRAY_SETS 4

typedef struct {
    int id;
    int turns;
    int arrays;
    char table[32];
} Stormer;

/* The worker whose queries the cancelling thread cancels, whether it still
 * runs them, the turn it announced and the turn the canceller's one cancel
 * was for: the worker reads its records only after that cancel returned,
 * since SQLCancel clears the records of a statement outside its call. */
static SQLHSTMT g_victim;
static int g_victimRunning;
static int g_victimTurn;
static int g_cancelDone;
/* The victim's answers: all rows, HY008, its cursor closed. */
static int g_victimAnswers[3];
#define CANCELLED_ROWS 300

static void QueryWhole(SQLHSTMT s, const char* in_label, int in_rows)
{
    char sql[96];
    snprintf(sql, sizeof sql, "select g, g * g from generate_series(1, %d) g", in_rows);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    int n = 0;
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = SQLFetch(s))) {
        SQLINTEGER g = -1, square = -1;
        SQLLEN ind = 0;
        SQLGetData(s, 1, SQL_C_SLONG, &g, 0, &ind);
        SQLGetData(s, 2, SQL_C_SLONG, &square, 0, &ind);
        n++;
        if (g != n || square != n * n) {
            Fail("%s: row %d reads %d, %d", in_label, n, (int)g, (int)square);
            break;
        }
    }
    if (rc != SQL_NO_DATA || n != in_rows) {
        Diag d;
        ReadRecords(SQL_HANDLE_STMT, s, &d);
        Fail("%s: query of %d rows ends rc %d after %d [%s] %s", in_label, in_rows, (int)rc, n, d.states, d.text);
    }
    SQLFreeStmt(s, SQL_CLOSE);
}

/* Two rows of many read, then the cursor closed. */
static void CloseEarly(SQLHSTMT s, const char* in_label)
{
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"select g from generate_series(1, 500) g", SQL_NTS);
    for (int n = 1; SQL_SUCCEEDED(rc) && n <= 2; n++) {
        rc = SQLFetch(s);
        SQLINTEGER g = -1;
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(rc))
            SQLGetData(s, 1, SQL_C_SLONG, &g, 0, &ind);
        if (SQL_SUCCEEDED(rc) && g != n)
            Fail("%s: early close row %d reads %d", in_label, n, (int)g);
    }
    if (!SQL_SUCCEEDED(rc)) {
        Diag d;
        ReadRecords(SQL_HANDLE_STMT, s, &d);
        Fail("%s: early close query rc %d [%s] %s", in_label, (int)rc, d.states, d.text);
    }
    rc = SQLCloseCursor(s);
    if (!SQL_SUCCEEDED(rc))
        Fail("%s: SQLCloseCursor rc %d", in_label, (int)rc);
}

static void InsertArray(SQLHSTMT s, Stormer* w, int in_turn, const char* in_label)
{
    SQLINTEGER keys[ARRAY_SETS];
    SQLLEN inds[ARRAY_SETS];
    SQLUSMALLINT statuses[ARRAY_SETS];
    SQLULEN done = 0;
    for (int k = 0; k < ARRAY_SETS; k++) {
        keys[k] = in_turn * ARRAY_SETS + k;
        inds[k] = 0;
    }
    char sql[96];
    snprintf(sql, sizeof sql, "insert into %s (k) values (?)", w->table);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)ARRAY_SETS, 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMS_PROCESSED_PTR, &done, 0);
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0, inds);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    if (!SQL_SUCCEEDED(rc) || done != ARRAY_SETS) {
        Diag d;
        ReadRecords(SQL_HANDLE_STMT, s, &d);
        Fail("%s: parameter array rc %d, %lu sets processed [%s] %s", in_label, (int)rc, (unsigned long)done,
             d.states, d.text);
    } else {
        w->arrays++;
    }
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAM_STATUS_PTR, NULL, 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0);
}

static void Catalog(SQLHSTMT s, Stormer* w, const char* in_label)
{
    SQLRETURN rc = SQLColumns(s, NULL, 0, (SQLCHAR*)"public", SQL_NTS, (SQLCHAR*)w->table, SQL_NTS, NULL, 0);
    int rows = 0;
    char name[64] = "";
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = SQLFetch(s))) {
        SQLLEN ind = 0;
        SQLGetData(s, 4, SQL_C_CHAR, name, sizeof name, &ind);
        rows++;
    }
    if (rc != SQL_NO_DATA || rows != 1 || strcmp(name, "k") != 0) {
        Diag d;
        ReadRecords(SQL_HANDLE_STMT, s, &d);
        Fail("%s: SQLColumns of %s: rc %d, %d rows, column \"%s\" [%s] %s", in_label, w->table, (int)rc, rows,
             name, d.states, d.text);
    }
    SQLFreeStmt(s, SQL_CLOSE);
}

/* A good prepare executed, or a prepare of a missing table: 42P01 at the
 * prepare or at its execution. */
static void PrepareTurn(SQLHSTMT s, int in_turn, const char* in_label)
{
    Diag d;
    if (in_turn % 2) {
        SQLRETURN rc = SQLPrepare(s, (SQLCHAR*)"select k from no_such_storm_table", SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecute(s);
        if (rc != SQL_ERROR || strcmp(StateOf(s, &d), "42P01") != 0)
            Fail("%s: failing prepare answered rc %d [%s] %s, expected 42P01", in_label, (int)rc, d.states, d.text);
        SQLFreeStmt(s, SQL_CLOSE);
        return;
    }
    SQLINTEGER in = in_turn, out = -1;
    SQLLEN inInd = 0, outInd = 0;
    SQLRETURN rc = SQLPrepare(s, (SQLCHAR*)"select ?::int * 2", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &in, 0, &inInd);
    if (SQL_SUCCEEDED(rc))
        rc = SQLExecute(s);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(s);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(s, 1, SQL_C_SLONG, &out, 0, &outInd);
    if (!SQL_SUCCEEDED(rc) || out != in_turn * 2) {
        ReadRecords(SQL_HANDLE_STMT, s, &d);
        Fail("%s: prepared query rc %d reads %d [%s] %s", in_label, (int)rc, (int)out, d.states, d.text);
    }
    SQLFreeStmt(s, SQL_CLOSE);
    SQLFreeStmt(s, SQL_RESET_PARAMS);
}

/* The cancelled worker's query: its rows, or HY008 where the cancel ended
 * its call, or 24000 or HY010 (no cursor) at a fetch where the cancel met
 * the statement idle between its calls and closed its cursor. */
static void CancelledQuery(SQLHSTMT s, int in_turn, const char* in_label)
{
    __atomic_store_n(&g_victimTurn, in_turn + 1, __ATOMIC_RELEASE);
    char sql[80];
    snprintf(sql, sizeof sql, "select g from generate_series(1, %d) g", CANCELLED_ROWS);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    const int executed = SQL_SUCCEEDED(rc);
    int n = 0;
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = SQLFetch(s))) {
        SQLINTEGER g = -1;
        SQLLEN ind = 0;
        rc = SQLGetData(s, 1, SQL_C_SLONG, &g, 0, &ind);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (g != ++n) {
            Fail("%s: cancelled query row %d reads %d", in_label, n, (int)g);
            break;
        }
    }
    while (__atomic_load_n(&g_cancelDone, __ATOMIC_ACQUIRE) <= in_turn)
        sched_yield();
    if (rc != SQL_NO_DATA) {
        Diag d;
        const char* state = StateOf(s, &d);
        const int closed = executed && (strcmp(state, "24000") == 0 || strcmp(state, "HY010") == 0);
        g_victimAnswers[closed ? 2 : 1]++;
        if (rc != SQL_ERROR || (strcmp(state, "HY008") != 0 && !closed))
            Fail("%s: cancelled query rc %d at its %s after %d rows [%s] %s", in_label, (int)rc,
                 executed ? "fetch" : "execution", n, d.states, d.text);
    } else if (++g_victimAnswers[0] && n != CANCELLED_ROWS) {
        Fail("%s: cancelled query ended after %d rows", in_label, n);
    }
    SQLFreeStmt(s, SQL_CLOSE);
}

static void* Storm(void* in_arg)
{
    Stormer* w = in_arg;
    SQLHSTMT s = Statement();
    if (w->id == 0)
        __atomic_store_n(&g_victim, s, __ATOMIC_RELEASE);
    for (int turn = 0; turn < w->turns; turn++) {
        char label[64];
        snprintf(label, sizeof label, "storm thread %d turn %d", w->id, turn);
        char state[8];
        if (w->id == 0) {
            CancelledQuery(s, turn, label);
            continue;
        }
        switch ((turn + w->id) % 7) {
        case 0:
            QueryWhole(s, label, 1 + (turn * 7 + w->id) % 40);
            break;
        case 1:
            RunFailing(s, 0, label, state);
            break;
        case 2:
            InsertArray(s, w, turn, label);
            break;
        case 3:
            RunFailing(s, 1, label, state);
            break;
        case 4:
            PrepareTurn(s, turn, label);
            break;
        case 5:
            Catalog(s, w, label);
            break;
        default:
            CloseEarly(s, label);
            break;
        }
    }
    if (w->id == 0)
        __atomic_store_n(&g_victimRunning, 0, __ATOMIC_RELEASE);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return NULL;
}

/* One cancel of the victim's statement per turn it announces, wherever it
 * meets the turn's query; a few yields first, more on later turns, so that
 * the cancels meet the query at different points. */
static void* Canceller(void* in_arg)
{
    (void)in_arg;
    int done = 0;
    while (__atomic_load_n(&g_victimRunning, __ATOMIC_ACQUIRE)) {
        const int turn = __atomic_load_n(&g_victimTurn, __ATOMIC_ACQUIRE);
        if (turn == done) {
            sched_yield();
            continue;
        }
        for (int n = 0; n < (turn % 6) * 40; n++)
            sched_yield();
        SQLRETURN rc = SQLCancel(__atomic_load_n(&g_victim, __ATOMIC_ACQUIRE));
        if (!SQL_SUCCEEDED(rc))
            Fail("storm: SQLCancel rc %d", (int)rc);
        done = turn;
        __atomic_store_n(&g_cancelDone, done, __ATOMIC_RELEASE);
    }
    return NULL;
}

static void RunStorm(int in_threads, int in_turns)
{
    Stormer workers[MAX_THREADS];
    pthread_t threads[MAX_THREADS], canceller;
    SQLHSTMT setup = Statement();
    for (int t = 0; t < in_threads; t++) {
        memset(&workers[t], 0, sizeof workers[t]);
        workers[t].id = t;
        workers[t].turns = in_turns;
        snprintf(workers[t].table, sizeof workers[t].table, "storm_%d_%d", in_threads, t);
        char sql[128];
        snprintf(sql, sizeof sql, "drop table if exists %s", workers[t].table);
        SQLExecDirect(setup, (SQLCHAR*)sql, SQL_NTS);
        snprintf(sql, sizeof sql, "create table %s (k int)", workers[t].table);
        if (!SQL_SUCCEEDED(SQLExecDirect(setup, (SQLCHAR*)sql, SQL_NTS)))
            Fail("create %s", workers[t].table);
    }
    g_victim = SQL_NULL_HSTMT;
    g_victimRunning = 1;
    g_victimTurn = 0;
    g_cancelDone = 0;
    pthread_create(&canceller, NULL, Canceller, NULL);
    for (int t = 0; t < in_threads; t++)
        pthread_create(&threads[t], NULL, Storm, &workers[t]);
    for (int t = 0; t < in_threads; t++)
        pthread_join(threads[t], NULL);
    pthread_join(canceller, NULL);
    /* Each array's sets are in its thread's table, and only they. */
    for (int t = 1; t < in_threads; t++) {
        char sql[128];
        snprintf(sql, sizeof sql, "select count(*)::int from %s", workers[t].table);
        SQLINTEGER count = -1;
        SQLLEN ind = 0;
        SQLRETURN rc = SQLExecDirect(setup, (SQLCHAR*)sql, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(setup);
        if (SQL_SUCCEEDED(rc))
            SQLGetData(setup, 1, SQL_C_SLONG, &count, 0, &ind);
        SQLFreeStmt(setup, SQL_CLOSE);
        if (count != workers[t].arrays * ARRAY_SETS)
            Fail("storm of %d: %s holds %d rows, expected %d", in_threads, workers[t].table, (int)count,
                 workers[t].arrays * ARRAY_SETS);
        snprintf(sql, sizeof sql, "drop table %s", workers[t].table);
        SQLExecDirect(setup, (SQLCHAR*)sql, SQL_NTS);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, setup);
    printf("storm of %d threads, %d turns each: done; the cancelled worker read all rows %d times, answered HY008 %d, "
           "found its cursor closed %d\n",
           in_threads, in_turns, g_victimAnswers[0], g_victimAnswers[1], g_victimAnswers[2]);
    memset(g_victimAnswers, 0, sizeof g_victimAnswers);
}

static int EnvCount(const char* in_name, int in_default)
{
    const char* text = getenv(in_name);
    return text && atoi(text) > 0 ? atoi(text) : in_default;
}

int main(int argc, char** argv)
{
    g_mode = FetchModeOf(argc, argv);
    signal(SIGALRM, OnAlarm);
    alarm(RUN_SECONDS);
    const char* port = WriteDataSources(argv[1], argv[2], "", "");
    LockStatementsApart();
    char entry[600];
    snprintf(entry, sizeof entry, "\n[Orvane Plenth default]\nDriver=%s\n", argv[1]);
    AppendDriverEntries(entry);
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_dbc);
    char conn[512];
    char plain[512];
    snprintf(plain, sizeof plain,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=dialect;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw",
             port);
    snprintf(conn, sizeof conn, "%s%s", plain, FETCH_MODES[g_mode].connection);
    SQLRETURN rc = SQLDriverConnect(g_dbc, NULL, (SQLCHAR*)conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        Diag d;
        ReadRecords(SQL_HANDLE_DBC, g_dbc, &d);
        printf("FAIL connect rc %d [%s] %s\n", (int)rc, d.states, d.text);
        return 1;
    }
    EndsOverFailingRest(plain);
    const int rounds = EnvCount("PLENTH_FAILING_ROUNDS", 20);
    Beside(rounds, "locks per statement");
    /* unixODBC's own locking, as applications meet it by default. */
    SQLHDBC apart = g_dbc;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_dbc);
    const char* rest = strstr(conn, "}");
    char locked[600];
    snprintf(locked, sizeof locked, "DRIVER={Orvane Plenth default%s", rest);
    rc = SQLDriverConnect(g_dbc, NULL, (SQLCHAR*)locked, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc))
        Beside(rounds, "unixODBC's default locking");
    else
        Fail("connect to the entry of default locking: rc %d", (int)rc);
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    g_dbc = apart;
    const int turns = EnvCount("PLENTH_STORM_TURNS", 12);
    RunStorm(8, turns);
    RunStorm(16, turns);
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s '%s': %d failures\n", g_failures ? "FAIL" : "ok", FETCH_MODES[g_mode].name, g_failures);
    return g_failures ? 1 : 0;
}

/* Several results walked the ways applications walk them, through unixODBC
 * against PostgreSQL behind the gateway, in every fetch mode, executed
 * directly and prepared, with and without SQL_ATTR_MAX_ROWS: each result is
 * left in one way (read to SQL_NO_DATA, its last row taken, part of it read,
 * not read, one rowset ending at its last row, SQLGetData after the last row,
 * SQLCloseCursor, SQLFreeStmt(SQL_CLOSE)) and something comes next
 * (SQLMoreResults, a second statement, a commit or rollback, the statement
 * executed again). The rows and results that come back are ODBC's: none is
 * lost or skipped. Then parameter arrays, the description of a prepared
 * batch, and the calls after a failed execution.
 * Usage: dm_result_walk DRIVER.so MESSAGES_DIR (under with_gateway.sh).
 * Prints "FAIL ..." for every failed walk. */
#include <sql.h>
#include <sqlext.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "DMSession.h"

/* Shared by the tests below: main sets it through StartSession before the first of them runs and
   frees it once their connections have ended. */
static SQLHENV g_env;
/* The base connection string, which main passes to StartSession with its size. The tests hand it
   to ConnectTo together with an entry of MODES. */
static char g_conn[512];

/* Options that go with g_conn, one entry per fetch mode; each non-empty one begins with a
   semicolon so that it can follow other keywords. Fetch=2 is less than the three rows of the
   longest results in BATCHES. TestAfterFailure searches these strings for "SingleRowMode", so
   changing that spelling changes which answer it expects. */
static const char* const MODES[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=2",
                                    ";UseMultipleStatements=1"};
#define MODE_COUNT (sizeof MODES / sizeof MODES[0])

/* One result of a batch: rows ('R', n values), a row count ('C', n rows) or
 * an error ('E', its SQLSTATE). */
typedef struct {
    char kind;
    /* At most 3 for rows: values below and the cells buffer in LeaveResult have three entries, and
       the rowset walk uses n as its array size. */
    int n;
    const char* values[3];
    /* Read only for kind 'E', where RunWalk compares it with the diagnostic of the SQLMoreResults
       call that should reach this result. */
    const char* state;
} Result;

/* A batch and the results its walk must meet, in order. The first result must not be an error,
   because RunWalk reports a failed first execution as a failure of the walk. */
typedef struct {
    const char* name;
    const char* sql;
    /* Counts the results that come back, not the statements: "error later" has three statements
       but two results, since the error ends the batch before select 3. */
    int count;
    Result results[3];
} Batch;

/* The inserted rows stay in walk_t when a walk runs in autocommit mode. No batch reads that table,
   so the expected results do not depend on how many walks ran before. */
static const Batch BATCHES[] = {
    {"two single rows", "select 'a1'; select 'a2'", 2, {{'R', 1, {"a1"}, 0}, {'R', 1, {"a2"}, 0}}},
    {"several, one, one",
     "select x from generate_series(1,3) x; select 'b'; select 'c'",
     3,
     {{'R', 3, {"1", "2", "3"}, 0}, {'R', 1, {"b"}, 0}, {'R', 1, {"c"}, 0}}},
    {"empty between",
     "select 'a'; select 1 where false; select 'c'",
     3,
     {{'R', 1, {"a"}, 0}, {'R', 0, {0}, 0}, {'R', 1, {"c"}, 0}}},
    {"error later", "select 1; select 1/0; select 3", 2, {{'R', 1, {"1"}, 0}, {'E', 0, {0}, "22012"}}},
    {"count between",
     "select x from generate_series(1,3) x; insert into walk_t values (5); select 'b'",
     3,
     {{'R', 3, {"1", "2", "3"}, 0}, {'C', 1, {0}, 0}, {'R', 1, {"b"}, 0}}},
    {"empty first", "select 1 where false; select 'z'", 2, {{'R', 0, {0}, 0}, {'R', 1, {"z"}, 0}}},
    {"count first", "insert into walk_t values (1); select 'y'", 2, {{'C', 1, {0}, 0}, {'R', 1, {"y"}, 0}}},
    {"one result, several rows", "select x from generate_series(1,3) x", 1, {{'R', 3, {"1", "2", "3"}, 0}}},
};
#define BATCH_COUNT (sizeof BATCHES / sizeof BATCHES[0])

/* The order must match LEAVES, which labels the walks by index. TestParameterArrays also loops
   from L_NODATA to L_UNREAD, so those four have to stay adjacent and at the front. */
enum Leave { L_NODATA, L_LAST, L_PART, L_UNREAD, L_ROWSET, L_GETDATA, L_CLOSECURSOR, L_FREECLOSE, LEAVE_COUNT };
static const char* const LEAVES[] = {"to SQL_NO_DATA", "last row taken", "part read", "unread",
                                     "rowset to the last row", "SQLGetData after the last row",
                                     "SQLCloseCursor", "SQLFreeStmt(SQL_CLOSE)"};
/* Indexes NEXTS, so both must change together. NEXT_COUNT is the loop bound in TestWalks. */
enum Next { N_MORE, N_OTHER, N_COMMIT, N_ROLLBACK, N_REEXEC, NEXT_COUNT };
static const char* const NEXTS[] = {"SQLMoreResults", "a second statement", "commit", "rollback",
                                    "executed again"};

/* One connection with two statements: stmt runs the walk, and other is the second statement that
   TryOther runs beside it. Both are reused by many walks. */
typedef struct {
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLHSTMT other;
    /* The two SQL_CB_ answers of SQLGetInfo. RunWalk uses them to decide whether the end of a
       transaction has closed the walk's results. */
    SQLUSMALLINT commitBehaviour;
    SQLUSMALLINT rollbackBehaviour;
} Session;

/* One combination of batch, way of execution, row limit, way to leave a result and next step. The
   same leave and next apply to each result that the walk reaches. */
typedef struct {
    Session* session;
    const Batch* batch;
    int prepared;
    /* The value for SQL_ATTR_MAX_ROWS, where 0 means no limit. TestWalks uses 0 and 1. */
    SQLULEN maxRows;
    int leave;
    int next;
    /* Names the whole combination in a FAIL line. TestWalks writes it with snprintf, so a longer
       text is cut and not overrun. */
    char label[200];
} Walk;

/* Counts failed walks only to limit the printed lines. The exit code comes from g_failures, which
   Fail raises as well. */
static int g_walkFailures;

/* Reports the walk's first failure; the walk stops there. */
static int Fail(const Walk* w, const char* format, ...)
{
    /* The first 300 failures are printed. Later ones still add to g_failures below, so the total
       and the exit code stay right. */
    if (g_walkFailures++ < 300) {
        char text[400];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        printf("FAIL %s: %s\n", w->label, text);
    }
    g_failures++;
    /* The constant 0 lets callers write "return Fail(...)" or "ok || Fail(...)" and pass the
       failure on in one expression. */
    return 0;
}

static int HasState(SQLSMALLINT kind, SQLHANDLE handle, const char* state)
{
    /* Relies on the text from Why starting with the five-character SQLSTATE; whatever follows it
       is ignored. */
    return 0 == strncmp(Why(kind, handle), state, 5);
}

/* Tells RunWalk whether a commit may be answered with a rollback, because a statement of the batch
   fails on the server. */
static int HasError(const Batch* b)
{
    for (int k = 0; k < b->count; k++)
        if (b->results[k].kind == 'E')
            return 1;
    return 0;
}

static SQLRETURN Execute(const Walk* w)
{
    /* A prepared walk needs the SQLPrepare that RunWalk makes once at its start. Executing again
       goes through here too, so it reuses that preparation. */
    SQLHSTMT stmt = w->session->stmt;
    return w->prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)w->batch->sql, SQL_NTS);
}

/* Reads one row's column 1 as text. */
static int FetchText(SQLHSTMT stmt, char* out, SQLRETURN* out_rc)
{
    /* The buffer given as out must have room for 32 bytes. The result is 0 both at the end of the
       rows and on an error; callers tell them apart by out_rc, which holds the code of SQLFetch
       and not that of SQLGetData. */
    SQLLEN length = 0;
    *out_rc = SQLFetch(stmt);
    if (!SQL_SUCCEEDED(*out_rc))
        return 0;
    /* A NULL value sets only the length and writes no text, so it is read as an empty string and
       not as the text of the row before. */
    out[0] = 0;
    return SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, out, 32, &length));
}

/* Leaves the current result r (index k) as the walk says; *io_closed is set
 * when the statement's results were closed. */
static int LeaveResult(const Walk* w, const Result* r, int k, int* io_closed)
{
    SQLHSTMT stmt = w->session->stmt;
    /* No right answer is -1 columns, nor a count of -2 below, so an output that the driver did not
       write fails the checks. */
    SQLSMALLINT columns = -1;
    SQLRETURN rc = SQLNumResultCols(stmt, &columns);
    if (r->kind == 'C') {
        SQLLEN count = -2;
        SQLRowCount(stmt, &count);
        if (!SQL_SUCCEEDED(rc) || columns != 0 || count != r->n)
            return Fail(w, "result %d: %d columns, count %ld (rc %d)", k + 1, columns, (long)count, rc);
        /* A row count has no cursor, so SQLCloseCursor must be refused with 24000. io_closed stays
           unset here: the refused call discards nothing, and the walk goes on to the following
           results. */
        if (w->leave == L_CLOSECURSOR) {
            rc = SQLCloseCursor(stmt);
            if (rc != SQL_ERROR || !HasState(SQL_HANDLE_STMT, stmt, "24000"))
                return Fail(w, "result %d: SQLCloseCursor without a cursor rc %d %s", k + 1, rc,
                            Why(SQL_HANDLE_STMT, stmt));
        } else if (w->leave == L_FREECLOSE) {
            /* Unlike SQLCloseCursor, SQL_CLOSE succeeds without an open cursor. It also drops the
               results still to come, which is why this branch sets io_closed. */
            rc = SQLFreeStmt(stmt, SQL_CLOSE);
            if (!SQL_SUCCEEDED(rc))
                return Fail(w, "result %d: SQLFreeStmt(SQL_CLOSE) rc %d", k + 1, rc);
            *io_closed = 1;
        }
        /* The other ways of leaving a result concern rows, so for a row count they come down to
           moving on. */
        return 1;
    }
    if (!SQL_SUCCEEDED(rc) || columns != 1)
        return Fail(w, "result %d: %d columns (rc %d) %s", k + 1, columns, rc, Why(SQL_HANDLE_STMT, stmt));
    /* The number of rows the application may see: three rows with a limit of 1 give 1, and a limit
       of 0 leaves all three. */
    const int rows = w->maxRows && (SQLULEN)r->n > w->maxRows ? (int)w->maxRows : r->n;
    /* A query's row count is its rows (as cut by the limit or not), or -1
     * where the rows are not all known yet. */
    SQLLEN count = -2;
    rc = SQLRowCount(stmt, &count);
    if (!SQL_SUCCEEDED(rc) || (count != -1 && count != r->n && count != rows))
        return Fail(w, "result %d: row count %ld of %d rows (rc %d)", k + 1, (long)count, r->n, rc);
    char text[32];
    int taken = 0;
    switch (w->leave) {
    case L_NODATA:
        /* The loop also ends when SQLGetData fails. In that case rc still holds the success of
           SQLFetch, and the check for SQL_NO_DATA after the loop reports it. */
        while (FetchText(stmt, text, &rc)) {
            /* The bound is tested first because values has no entry for a surplus row. With a
               limit of 1, a second row is reported here without being compared. */
            if (taken >= rows || strcmp(text, r->values[taken]) != 0)
                return Fail(w, "result %d: row %d is '%s'", k + 1, taken + 1, text);
            taken++;
        }
        if (rc != SQL_NO_DATA || taken != rows)
            return Fail(w, "result %d: %d rows, then rc %d %s", k + 1, taken, rc, Why(SQL_HANDLE_STMT, stmt));
        return 1;
    case L_LAST:
    case L_PART:
    case L_CLOSECURSOR:
    case L_FREECLOSE: {
        /* The last row is taken without a fetch that would show SQL_NO_DATA. The other ways read
           half, rounded down: one row of three, and none of a single row, so a one-row result is
           closed before any fetch. */
        const int want = w->leave == L_LAST ? rows : rows / 2;
        for (; taken < want; taken++)
            if (!FetchText(stmt, text, &rc) || strcmp(text, r->values[taken]) != 0)
                return Fail(w, "result %d: row %d rc %d '%s' %s", k + 1, taken + 1, rc, text,
                            Why(SQL_HANDLE_STMT, stmt));
        if (w->leave == L_CLOSECURSOR || w->leave == L_FREECLOSE) {
            /* Both calls must succeed here, even when no row was fetched or the result is empty: a
               row set has an open cursor from its execution on. */
            rc = w->leave == L_CLOSECURSOR ? SQLCloseCursor(stmt) : SQLFreeStmt(stmt, SQL_CLOSE);
            if (!SQL_SUCCEEDED(rc))
                return Fail(w, "result %d: close rc %d %s", k + 1, rc, Why(SQL_HANDLE_STMT, stmt));
            *io_closed = 1;
        }
        return 1;
    }
    case L_UNREAD:
        return 1;
    case L_ROWSET:
    case L_GETDATA: {
        /* One rowset as wide as the uncut result: it ends at the last row,
         * and entries past a cut by SQL_ATTR_MAX_ROWS have no row. */
        const SQLULEN size = w->leave == L_GETDATA || r->n == 0 ? 1 : (SQLULEN)r->n;
        char cells[3][32];
        SQLLEN lengths[3];
        SQLUSMALLINT statuses[5];
        /* No rowset here has 99 rows, so a count that the driver did not store is noticed. */
        SQLULEN fetched = 99;
        /* The fill is neither SQL_ROW_SUCCESS nor SQL_ROW_NOROW, so an entry that the driver left
           alone fails the comparison below. */
        memset(statuses, 0xEE, sizeof statuses);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)size, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        /* Column-wise binding: sizeof cells[0], 32 bytes, is both the room for one value and the
           step from one row's value to the next. */
        SQLBindCol(stmt, 1, SQL_C_CHAR, cells, sizeof cells[0], lengths);
        /* From here on a failure is kept in ok and does not return at once, because the bindings
           and attributes set above must be undone before the function ends. */
        int ok = 1;
        if (w->leave == L_ROWSET) {
            rc = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
            /* An empty result must give SQL_NO_DATA at once. The fetched count and the status
               array are not checked in that case. */
            if (rows == 0) {
                ok = rc == SQL_NO_DATA || Fail(w, "result %d: empty rowset rc %d", k + 1, rc);
            } else if (!SQL_SUCCEEDED(rc) || fetched != (SQLULEN)rows) {
                ok = Fail(w, "result %d: rowset rc %d fetched %lu %s", k + 1, rc, (unsigned long)fetched,
                          Why(SQL_HANDLE_STMT, stmt));
            } else {
                for (SQLULEN i = 0; ok && i < size; i++) {
                    const int has = (int)i < rows;
                    /* With three rows and a limit of 1, entry 1 must be a successful row with its
                       text, and entries 2 and 3 must be SQL_ROW_NOROW. The text of an entry
                       without a row is not looked at. */
                    if (statuses[i] != (has ? SQL_ROW_SUCCESS : SQL_ROW_NOROW) ||
                        (has && strcmp(cells[i], r->values[i]) != 0))
                        ok = Fail(w, "result %d: rowset entry %lu status %u '%s'", k + 1,
                                  (unsigned long)i + 1, statuses[i], has ? cells[i] : "");
                }
            }
        } else {
            /* The array size is 1 here, so each fetch puts its row into cells[0]. The loop stops
               on the last row and not past it, which leaves that row current for SQLGetData. */
            for (; ok && taken < rows; taken++) {
                rc = SQLFetch(stmt);
                if (!SQL_SUCCEEDED(rc) || strcmp(cells[0], r->values[taken]) != 0)
                    ok = Fail(w, "result %d: bound row %d rc %d '%s'", k + 1, taken + 1, rc, cells[0]);
            }
            if (ok && rows > 0) {
                SQLLEN length = 0;
                text[0] = 0;
                /* Column 1 is still bound, so its value is read a second time. This needs a driver
                   that allows SQLGetData on bound columns (SQL_GD_BOUND). */
                rc = SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
                if (!SQL_SUCCEEDED(rc) || strcmp(text, r->values[rows - 1]) != 0)
                    ok = Fail(w, "result %d: SQLGetData on the last row rc %d '%s' %s", k + 1, rc, text,
                              Why(SQL_HANDLE_STMT, stmt));
            }
        }
        /* The bound buffers, the status array and the fetched count are locals of this block. The
           statement outlives them, so a later fetch would write into dead stack memory if they
           stayed set, and an array size of 3 would make a later SQLFetch take three rows at once. */
        SQLFreeStmt(stmt, SQL_UNBIND);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);
        return ok;
    }
    }
    return 1;
}

/* The second statement on the connection: it runs, or is refused with HY014
 * while the first still has something to come. */
static int TryOther(const Walk* w, int in_nothingLeft)
{
    SQLHSTMT other = w->session->other;
    SQLRETURN rc = SQLExecDirect(other, (SQLCHAR*)"select 42", SQL_NTS);
    /* Success is accepted whether or not the first statement has results left, since a driver that
       has read them already can run both. The value must then be right. */
    if (SQL_SUCCEEDED(rc)) {
        char text[32] = "";
        SQLRETURN frc;
        const int ok = FetchText(other, text, &frc) && strcmp(text, "42") == 0;
        /* Closing before the verdict frees this statement for its next use, also when the value
           was wrong. */
        SQLFreeStmt(other, SQL_CLOSE);
        return ok || Fail(w, "second statement read '%s' (rc %d)", text, frc);
    }
    /* HY014 is an allowed answer only while the walk's statement still has something to come. Once
       nothing is left, any refusal fails the walk. */
    if (in_nothingLeft || rc != SQL_ERROR || !HasState(SQL_HANDLE_STMT, other, "HY014"))
        return Fail(w, "second statement rc %d %s", rc, Why(SQL_HANDLE_STMT, other));
    return 1;
}

static void RunWalk(Walk* w)
{
    Session* s = w->session;
    SQLHSTMT stmt = s->stmt;
    /* Set for each walk, also when it is 0, because the statement is reused and would otherwise
       keep the limit of the walk before. */
    SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)w->maxRows, 0);
    SQLRETURN rc = SQL_SUCCESS;
    if (w->prepared)
        rc = SQLPrepare(stmt, (SQLCHAR*)w->batch->sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = Execute(w);
    if (!SQL_SUCCEEDED(rc)) {
        Fail(w, "execute rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
        return;
    }
    /* Allows one successful repetition in each walk. Without it, a walk that closes its first
       result would execute again and again. */
    int again = w->next == N_REEXEC;
    int closed = 0;
    for (int k = 0; k < w->batch->count; k++) {
        const Result* r = &w->batch->results[k];
        if (r->kind == 'E')
            break;
        if (!LeaveResult(w, r, k, &closed))
            return;
        const int last = k + 1 == w->batch->count;
        /* The same cut as in LeaveResult. A last result of three rows with a limit of 1 has rows 1
           and r->n 3, so nothingLeft stays 0 and TryOther may meet either answer. */
        const int rows = w->maxRows && (SQLULEN)r->n > w->maxRows ? (int)w->maxRows : r->n;
        /* Nothing of the execution is still to come. */
        const int nothingLeft =
            closed || (last && (r->kind == 'C' || r->n == 0 ||
                                (rows == r->n && w->leave != L_PART && w->leave != L_UNREAD)));
        /* N_MORE has no case: such a walk goes straight on to SQLMoreResults below the switch. */
        switch (w->next) {
        case N_OTHER:
            if (!TryOther(w, nothingLeft))
                return;
            break;
        case N_COMMIT:
        case N_ROLLBACK: {
            /* TestWalks gives these walks the session with autocommit off, so the transaction that
               the execution began is still open here. */
            rc = SQLEndTran(SQL_HANDLE_DBC, s->dbc, w->next == N_COMMIT ? SQL_COMMIT : SQL_ROLLBACK);
            /* A failed statement of the batch aborted the transaction: the
             * server answers the commit with a rollback. */
            int rolledBack = w->next == N_ROLLBACK;
            /* 25S03 says that the transaction was rolled back. It is accepted only for a batch
               with a failing statement, as in "error later", where the server has already met the
               error while the walk is on result 1. Any other batch must commit. */
            if (w->next == N_COMMIT && HasError(w->batch) && rc == SQL_ERROR &&
                HasState(SQL_HANDLE_DBC, s->dbc, "25S03")) {
                rc = SQL_SUCCESS;
                rolledBack = 1;
            }
            /* Only a plain SQL_SUCCESS passes, so SQL_SUCCESS_WITH_INFO fails the walk too. */
            if (rc != SQL_SUCCESS) {
                Fail(w, "after result %d: end of transaction rc %d %s", k + 1, rc, Why(SQL_HANDLE_DBC, s->dbc));
                return;
            }
            /* What happens to the cursors depends on how the transaction really ended, so a commit
               that was answered with a rollback uses the rollback behaviour. */
            const SQLUSMALLINT behaviour = rolledBack ? s->rollbackBehaviour : s->commitBehaviour;
            /* With SQL_CB_PRESERVE the remaining results must still be there, and the walk goes on
               through them. With the other behaviours they are gone, and the check after the loop
               expects SQL_NO_DATA. */
            if (behaviour != SQL_CB_PRESERVE)
                closed = 1;
            break;
        }
        case N_REEXEC:
            /* Tried after each result until one execution starts afresh. */
            if (!again)
                break;
            rc = Execute(w);
            /* A row set keeps its cursor open until it is closed, even when it was read to
               SQL_NO_DATA. A row count has none, so executing again after it must succeed. */
            if (r->kind == 'R' && !closed) {
                /* An open cursor: refused, and the results stay. */
                if (rc != SQL_ERROR || !HasState(SQL_HANDLE_STMT, stmt, "24000")) {
                    Fail(w, "executed again over an open cursor: rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
                    return;
                }
                /* The refused call must not have cost any results: the walk moves on with
                   SQLMoreResults and compares the next one as usual. */
                break;
            }
            /* Cleared before the result of the call is judged. In the second pass over the
               results, N_REEXEC then does nothing more. */
            again = 0;
            if (!SQL_SUCCEEDED(rc)) {
                Fail(w, "executed again after result %d: rc %d %s", k + 1, rc, Why(SQL_HANDLE_STMT, stmt));
                return;
            }
            /* A new execution: its results from the first on. */
            closed = 0;
            /* The continue belongs to the for loop, whose k++ turns -1 into 0. It also passes over
               the SQLMoreResults below, which would lose the first result of the new execution. */
            k = -1;
            continue;
        }
        /* The results were dropped, so there is nothing to compare any more. The SQLMoreResults
           after the loop must confirm that with SQL_NO_DATA. */
        if (closed)
            break;
        rc = SQLMoreResults(stmt);
        if (last) {
            if (rc != SQL_NO_DATA) {
                Fail(w, "after the last result: SQLMoreResults rc %d", rc);
                return;
            }
            break;
        }
        const Result* n = &w->batch->results[k + 1];
        /* The failure of a later statement must show exactly when the walk moves onto it. In
           "error later", result 1 is read as usual and the next SQLMoreResults gives 22012. */
        if (n->kind == 'E') {
            if (rc != SQL_ERROR || !HasState(SQL_HANDLE_STMT, stmt, n->state)) {
                Fail(w, "result %d: SQLMoreResults rc %d %s, not %s", k + 2, rc, Why(SQL_HANDLE_STMT, stmt),
                     n->state);
                return;
            }
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            Fail(w, "result %d: SQLMoreResults rc %d %s", k + 2, rc, Why(SQL_HANDLE_STMT, stmt));
            return;
        }
    }
    /* Reached after closed results, after the last result and after the batch's error. In each
       case SQL_NO_DATA must come, also when the loop has just received it once. */
    rc = SQLMoreResults(stmt);
    if (rc != SQL_NO_DATA)
        Fail(w, "at the end: SQLMoreResults rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
}

static void OpenSession(Session* s, const char* mode, int manual)
{
    s->dbc = ConnectTo(g_env, g_conn, mode);
    if (manual)
        SQLSetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    /* Taken from the driver for each connection, so the walks expect what the driver itself
       announces and not a fixed behaviour. */
    SQLGetInfo(s->dbc, SQL_CURSOR_COMMIT_BEHAVIOR, &s->commitBehaviour, sizeof s->commitBehaviour, NULL);
    SQLGetInfo(s->dbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, &s->rollbackBehaviour, sizeof s->rollbackBehaviour, NULL);
    s->stmt = NewStatement(s->dbc);
    s->other = NewStatement(s->dbc);
}

static void CloseSession(Session* s)
{
    SQLFreeHandle(SQL_HANDLE_STMT, s->stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, s->other);
    /* A session with autocommit off may still have a transaction open, and ODBC refuses to
       disconnect in the middle of one (25000). With autocommit on there is nothing to roll back. */
    SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_ROLLBACK);
    EndConnection(s->dbc);
}

static void TestWalks(void)
{
    /* Four modes, five next steps, eight batches, eight ways to leave and four ways to execute
       make 5120 walks. The two sessions of a mode are reused for all of its walks, so a state that
       one walk leaves behind can show in the next. */
    for (size_t m = 0; m < MODE_COUNT; m++) {
        Session plain, manual;
        OpenSession(&plain, MODES[m], 0);
        OpenSession(&manual, MODES[m], 1);
        for (int next = 0; next < NEXT_COUNT; next++) {
            /* Commit and rollback need a transaction that lasts until SQLEndTran; the other walks
               run in autocommit mode. */
            Session* s = next == N_COMMIT || next == N_ROLLBACK ? &manual : &plain;
            for (size_t b = 0; b < BATCH_COUNT; b++)
                for (int leave = 0; leave < LEAVE_COUNT; leave++)
                    for (int way = 0; way < 4; way++) {
                        /* The low bit of way chooses a prepared execution and the next bit a limit
                           of one row, so way 3 is prepared with MAX_ROWS 1. */
                        Walk w = {s, &BATCHES[b], way & 1, (SQLULEN)(way >> 1), leave, next, ""};
                        snprintf(w.label, sizeof w.label, "'%s' %s%s, %s, each result %s, then %s", MODES[m],
                                 w.prepared ? "prepared" : "direct", w.maxRows ? " with MAX_ROWS 1" : "",
                                 BATCHES[b].name, LEAVES[leave], NEXTS[next]);
                        RunWalk(&w);
                        /* A walk may stop early with its cursor open or results pending. Closing
                           them here lets the next walk execute on the same statement. */
                        SQLFreeStmt(s->stmt, SQL_CLOSE);
                        if (s == &manual)
                            SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_ROLLBACK);
                        /* The connection goes on after every walk. */
                        if (Number(s->dbc, "select 7") != 7) {
                            /* The session is replaced in place, with the same mode and commit
                               setting, so that one broken connection does not fail the walks after
                               it. */
                            Fail(&w, "the connection is not usable afterwards");
                            CloseSession(s);
                            OpenSession(s, MODES[m], s == &manual);
                        }
                    }
        }
        CloseSession(&plain);
        CloseSession(&manual);
    }
}

static void Exec(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    /* SQL_NO_DATA is a good outcome: ODBC 3 gives it for a searched delete or update that touches
       no row, such as the delete on an empty walk_p. */
    CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Checks the statement's diagnostic after a refused call. */
static void ExpectState(SQLHSTMT stmt, SQLRETURN rc, const char* states, const char* what)
{
    /* The states argument may name several allowed codes, as in "HY010 24000", and the code found
       is searched for in it. Callers often write the tested call as the rc argument; it has run by
       then, so its diagnostic must be read before any other call on the statement. */
    char state[6] = "";
    memcpy(state, Why(SQL_HANDLE_STMT, stmt), 5);
    CHECK(rc == SQL_ERROR && strstr(states, state) != NULL, "%s: rc %d %s, not %s", what, rc,
          Why(SQL_HANDLE_STMT, stmt), states);
}

/* Parameter arrays: one row count per set through SQLMoreResults where
 * SQLGetInfo answers SQL_PARC_BATCH, one for the array otherwise; a query's
 * sets give a result each; a text without markers runs once, its other sets
 * unused. */
static void TestParameterArrays(void)
{
    for (size_t m = 0; m < MODE_COUNT; m++) {
        SQLHDBC dbc = ConnectTo(g_env, g_conn, MODES[m]);
        SQLUINTEGER counts = 0, selects = 0;
        SQLGetInfo(dbc, SQL_PARAM_ARRAY_ROW_COUNTS, &counts, sizeof counts, NULL);
        SQLGetInfo(dbc, SQL_PARAM_ARRAY_SELECTS, &selects, sizeof selects, NULL);
        /* Each mode must announce the batch answers. The loops below rely on them, as they expect
           a separate count or result for each of the three sets. */
        CHECK(counts == SQL_PARC_BATCH && selects == SQL_PAS_BATCH, "'%s': row counts %u selects %u", MODES[m],
              counts, selects);
        static const struct {
            const char* sql;
            /* Row counts for the parameters 1, 2 and 3. With the rows 1, 1, 2, 2 in the table, the
               update finds two, two and no rows, so a set that changes nothing must still give a
               count of its own. */
            long counts[3];
        } commands[] = {
            {"insert into walk_p values (?)", {1, 1, 1}},
            {"update walk_p set i = i where i = ?", {2, 2, 0}},
        };
        for (int prepared = 0; prepared < 2; prepared++)
            for (size_t c = 0; c < 2; c++) {
                /* The table is filled anew for each command: rows left by the insert of 1, 2 and 3
                   would change the counts of the update. */
                Exec(dbc, "delete from walk_p");
                Exec(dbc, "insert into walk_p values (1), (1), (2), (2)");
                SQLHSTMT stmt = NewStatement(dbc);
                /* One element per parameter set, bound column-wise. The driver reads the array
                   when the statement is executed, so it must live until then. */
                SQLINTEGER values[3] = {1, 2, 3};
                SQLLEN indicators[3] = {0, 0, 0};
                SQLUSMALLINT statuses[3] = {99, 99, 99};
                SQLULEN processed = 0;
                SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
                SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
                SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
                SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, indicators);
                SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)commands[c].sql, SQL_NTS) : SQL_SUCCESS;
                if (SQL_SUCCEEDED(rc))
                    rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)commands[c].sql, SQL_NTS);
                /* The third status of the update must be SQL_PARAM_SUCCESS as well, although its
                   set matches no row. */
                CHECK(SQL_SUCCEEDED(rc) && processed == 3 && statuses[0] == SQL_PARAM_SUCCESS &&
                          statuses[1] == SQL_PARAM_SUCCESS && statuses[2] == SQL_PARAM_SUCCESS,
                      "'%s' %s: rc %d processed %lu statuses %u %u %u %s", MODES[m], commands[c].sql, rc,
                      (unsigned long)processed, statuses[0], statuses[1], statuses[2], Why(SQL_HANDLE_STMT, stmt));
                for (int set = 0; set < 3; set++) {
                    SQLLEN count = -2;
                    SQLRowCount(stmt, &count);
                    CHECK(count == commands[c].counts[set], "'%s' %s %s: set %d count %ld", MODES[m],
                          prepared ? "prepared" : "direct", commands[c].sql, set + 1, (long)count);
                    rc = SQLMoreResults(stmt);
                    /* Three sets make two moves that succeed and a third that gives SQL_NO_DATA.
                       The break below ends the loop there, or earlier after a wrong answer. */
                    CHECK(rc == (set < 2 ? SQL_SUCCESS : SQL_NO_DATA), "'%s' %s: after set %d SQLMoreResults rc %d",
                          MODES[m], commands[c].sql, set + 1, rc);
                    if (rc != SQL_SUCCESS)
                        break;
                }
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            }
        /* A query's sets, each result left another way. */
        for (int leave = L_NODATA; leave <= L_UNREAD; leave++) {
            SQLHSTMT stmt = NewStatement(dbc);
            SQLINTEGER values[3] = {1, 2, 3};
            SQLLEN indicators[3] = {0, 0, 0};
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, indicators);
            /* Each set gives two rows, its parameter times 1 and 2, so a row that comes from the
               wrong set has a different pair of values. */
            SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select x * ? from generate_series(1, 2) x", SQL_NTS);
            CHECK(SQL_SUCCEEDED(rc), "'%s' query sets: rc %d %s", MODES[m], rc, Why(SQL_HANDLE_STMT, stmt));
            for (int set = 0; SQL_SUCCEEDED(rc) && set < 3; set++) {
                char text[32], want[32];
                /* Both, one or none of the two rows are read before moving on. Only L_NODATA also
                   makes the fetch that finds the end. */
                int rows = leave == L_NODATA || leave == L_LAST ? 2 : leave == L_PART ? 1 : 0;
                for (int r = 0; r < rows; r++) {
                    /* Set 2 must give 2 and 4, set 3 must give 3 and 6. */
                    snprintf(want, sizeof want, "%d", (r + 1) * (set + 1));
                    CHECK(FetchText(stmt, text, &rc) && strcmp(text, want) == 0, "'%s' query set %d row %d: rc %d '%s'",
                          MODES[m], set + 1, r + 1, rc, text);
                }
                if (leave == L_NODATA)
                    CHECK(SQLFetch(stmt) == SQL_NO_DATA, "'%s' query set %d: no SQL_NO_DATA", MODES[m], set + 1);
                /* Moving on with rows still unread must lead to the first row of the next set and
                   not to the rest of this one. */
                rc = SQLMoreResults(stmt);
                CHECK(rc == (set < 2 ? SQL_SUCCESS : SQL_NO_DATA), "'%s' query, %s: after set %d rc %d %s", MODES[m],
                      LEAVES[leave], set + 1, rc, Why(SQL_HANDLE_STMT, stmt));
            }
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
        /* No marker: one run, the other sets unused. */
        SQLHSTMT stmt = NewStatement(dbc);
        SQLUSMALLINT statuses[3] = {99, 99, 99};
        SQLULEN processed = 0;
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        /* Runs on a statement of its own, so the attributes just set on stmt do not apply to it.
           The table must be empty for the count at the end. */
        Exec(dbc, "delete from walk_p");
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"insert into walk_p values (9)", SQL_NTS);
        SQLLEN count = -2;
        SQLRowCount(stmt, &count);
        /* Only the first set counts as processed, and the other two must be marked
           SQL_PARAM_UNUSED and not keep the 99. */
        CHECK(SQL_SUCCEEDED(rc) && count == 1 && processed == 1 && statuses[0] == SQL_PARAM_SUCCESS &&
                  statuses[1] == SQL_PARAM_UNUSED && statuses[2] == SQL_PARAM_UNUSED,
              "'%s' no marker: rc %d count %ld processed %lu statuses %u %u %u", MODES[m], rc, (long)count,
              (unsigned long)processed, statuses[0], statuses[1], statuses[2]);
        CHECK(SQLMoreResults(stmt) == SQL_NO_DATA, "'%s' no marker: a second result", MODES[m]);
        /* Counts the rows in the table itself, because the driver's row count alone could hide a
           second run. */
        CHECK(Number(dbc, "select count(*) from walk_p") == 1, "'%s' no marker: ran more than once", MODES[m]);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        EndConnection(dbc);
    }
}

/* A prepared batch is described by its first statement before it runs, and
 * again once its cursor is closed, whichever of its results the statement
 * was on (SQLMoreResults onto a later row set or row count, or to the end of
 * the results); after a failed execution the prepared statement is still
 * described. */
static void TestPreparedBatchDescription(void)
{
    static const struct {
        const char* sql;
        /* The columns of the first statement only; 0 where the batch begins with an insert. */
        SQLSMALLINT columns;
        /* NULL here or in second leaves that column's name unchecked. The type below is compared
           only together with second. */
        const char* first;
        const char* second;
        SQLSMALLINT type;
        /* Set where the execution fails with 22012. Such a case is described before the execution
           and once after the failure. */
        int fails;
    } cases[] = {
        {"SELECT 'foo' AS a, 2 AS b, 3 AS c; SELECT 'bar' AS d", 3, "a", "b", SQL_INTEGER, 0},
        {"select 'x' as x; insert into walk_p values (7); select 'y' as y", 1, "x", NULL, 0, 0},
        {"select 'x' as x; insert into walk_p values (7)", 1, "x", NULL, 0, 0},
        {"select 1/0; select 2", 1, NULL, NULL, 0, 1},
        {"insert into walk_p values (1); select 1", 0, NULL, NULL, 0, 0},
        {"select 10 / 0 as q", 1, NULL, NULL, 0, 1},
    };
    /* Before the execution; after a failed one, or after SQL_CLOSE on the
     * first result; after SQL_CLOSE on the second; after SQL_CLOSE on the
     * third (the second again where there is none); after SQLMoreResults
     * gave SQL_NO_DATA. */
    static const char* const rounds[] = {"prepared", "closed on the first result", "closed on the second result",
                                         "closed on the third result", "after the last result"};
    /* An enum constant is an int, so it compares with the signed round without a conversion. */
    enum { ROUNDS = sizeof rounds / sizeof rounds[0] };
    for (size_t m = 0; m < MODE_COUNT; m++) {
        SQLHDBC dbc = ConnectTo(g_env, g_conn, MODES[m]);
        for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
            /* The same statement goes through all the rounds and is prepared once, so each round
               also shows that the one before left it ready to execute. */
            SQLHSTMT stmt = NewStatement(dbc);
            SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)cases[c].sql, SQL_NTS);
            CHECK(SQL_SUCCEEDED(rc), "'%s' %s: prepare rc %d %s", MODES[m], cases[c].sql, rc, Why(SQL_HANDLE_STMT, stmt));
            for (int round = 0; round < ROUNDS; round++) {
                if (cases[c].fails && round > 1)
                    break;
                if (round > 0) {
                    rc = SQLExecute(stmt);
                    if (cases[c].fails) {
                        ExpectState(stmt, rc, "22012", "failing execution");
                    } else {
                        CHECK(SQL_SUCCEEDED(rc), "'%s' %s: execute rc %d %s", MODES[m], cases[c].sql, rc,
                              Why(SQL_HANDLE_STMT, stmt));
                        /* Moves from the first result to the one the round names: round 2 moves
                           once, round 3 twice. In a batch of two results the second move gives
                           SQL_NO_DATA and the loop stops, which is no failure in this round. */
                        for (int k = 1; k < round && SQL_SUCCEEDED(rc); k++)
                            rc = SQLMoreResults(stmt);
                        if (round == ROUNDS - 1) {
                            /* The last round does not close the statement. Reaching SQL_NO_DATA
                               must be enough to bring back the description of the first statement. */
                            while (SQL_SUCCEEDED(rc))
                                rc = SQLMoreResults(stmt);
                            CHECK(SQL_NO_DATA == rc, "'%s' %s: SQLMoreResults to the end rc %d %s", MODES[m],
                                  cases[c].sql, rc, Why(SQL_HANDLE_STMT, stmt));
                        } else {
                            SQLFreeStmt(stmt, SQL_CLOSE);
                        }
                    }
                }
                /* Asked without a new SQLPrepare, so the answer must describe the prepared batch
                   and not the result the statement was last on. */
                SQLSMALLINT columns = -1;
                rc = SQLNumResultCols(stmt, &columns);
                CHECK(SQL_SUCCEEDED(rc) && columns == cases[c].columns, "'%s' %s %s: %d columns rc %d %s",
                      MODES[m], cases[c].sql, rounds[round], columns, rc, Why(SQL_HANDLE_STMT, stmt));
                /* Does nothing for a batch that starts with an insert, as it has no columns. */
                for (SQLUSMALLINT k = 1; k <= (SQLUSMALLINT)cases[c].columns; k++) {
                    char name[64] = "";
                    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
                    SQLULEN size = 0;
                    SQLLEN attribute = 0;
                    rc = SQLDescribeCol(stmt, k, (SQLCHAR*)name, sizeof name, &length, &type, &size, &digits,
                                        &nullable);
                    CHECK(SQL_SUCCEEDED(rc), "'%s' %s %s: describe %u rc %d %s", MODES[m], cases[c].sql,
                          rounds[round], k, rc, Why(SQL_HANDLE_STMT, stmt));
                    if (k == 1 && cases[c].first)
                        CHECK(strcmp(name, cases[c].first) == 0, "'%s' %s %s: column 1 '%s'", MODES[m], cases[c].sql,
                              rounds[round], name);
                    if (k == 2 && cases[c].second)
                        CHECK(strcmp(name, cases[c].second) == 0 && type == cases[c].type,
                              "'%s' %s %s: column 2 '%s' type %d", MODES[m], cases[c].sql, rounds[round], name, type);
                    /* SQL_DESC_TYPE is a number, so it comes back through the last argument and
                       the text buffer may be NULL. */
                    rc = SQLColAttribute(stmt, k, SQL_DESC_TYPE, NULL, 0, NULL, &attribute);
                    CHECK(SQL_SUCCEEDED(rc), "'%s' %s %s: attribute %u rc %d", MODES[m], cases[c].sql,
                          rounds[round], k, rc);
                }
            }
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
        EndConnection(dbc);
    }
}

/* What a statement answers after a failed call: a prepared statement whose
 * execution failed is still prepared and described; after SQLMoreResults
 * failed the statement has no result; a refused execution leaves no result
 * to move to. No call ends the process. */
static void TestAfterFailure(void)
{
    for (size_t m = 0; m < MODE_COUNT; m++) {
        SQLHDBC dbc = ConnectTo(g_env, g_conn, MODES[m]);
        /* A parameter that makes the execution fail, then one that does not. */
        SQLHSTMT stmt = NewStatement(dbc);
        /* Bound by address and read at each execution. Setting it to 5 later is therefore enough
           to make the second execution work without binding again. */
        SQLINTEGER divisor = 0;
        SQLLEN indicator = 0;
        SQLPrepare(stmt, (SQLCHAR*)"select 10 / ? as q", SQL_NTS);
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &divisor, 0, &indicator);
        ExpectState(stmt, SQLExecute(stmt), "22012", "select 10 / 0");
        char name[32] = "";
        SQLSMALLINT columns = -1, length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        /* Must come before the next execution, since the description is expected to outlive the
           failed one. */
        SQLRETURN rc = SQLNumResultCols(stmt, &columns);
        CHECK(SQL_SUCCEEDED(rc) && columns == 1, "'%s' failed execution: %d columns", MODES[m], columns);
        rc = SQLDescribeCol(stmt, 1, (SQLCHAR*)name, sizeof name, &length, &type, &size, &digits, &nullable);
        CHECK(SQL_SUCCEEDED(rc) && strcmp(name, "q") == 0, "'%s' failed execution: describe rc %d '%s' %s", MODES[m],
              rc, name, Why(SQL_HANDLE_STMT, stmt));
        divisor = 5;
        char text[32] = "";
        rc = SQLExecute(stmt);
        /* The order matters: a row is fetched only if the execution succeeded, and FetchText then
           replaces rc with the code of the fetch. 10 / 5 gives the expected 2. */
        CHECK(SQL_SUCCEEDED(rc) && FetchText(stmt, text, &rc) && strcmp(text, "2") == 0,
              "'%s' executed again: rc %d '%s' %s", MODES[m], rc, text, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);

        /* SQLMoreResults fails on a later statement; a rowset of 5, bound or not. */
        static const char* const failing[] = {"select 1; select 1/0; select 3", "select 1; select 2; select 1/0"};
        /* The first batch fails on its second statement and the other on its third, each with and
           without bound buffers. */
        for (int f = 0; f < 2; f++)
            for (int bound = 0; bound < 2; bound++) {
                stmt = NewStatement(dbc);
                SQLINTEGER cells[5];
                SQLLEN lengths[5];
                SQLUSMALLINT statuses[5];
                /* Wider than the single row of each result, so most of the rowset is empty when
                   the failure comes. */
                SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)5, 0);
                if (bound) {
                    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
                    SQLBindCol(stmt, 1, SQL_C_SLONG, cells, 0, lengths);
                }
                /* The first statement is good, so the execution must succeed in each mode. The
                   error is due only at the SQLMoreResults that reaches the failing statement. */
                rc = SQLExecDirect(stmt, (SQLCHAR*)failing[f], SQL_NTS);
                CHECK(SQL_SUCCEEDED(rc), "'%s' %s: rc %d", MODES[m], failing[f], rc);
                CHECK(SQL_SUCCEEDED(SQLFetch(stmt)), "'%s' %s: fetch", MODES[m], failing[f]);
                /* This batch has a second good result, which must be reached before the move that
                   fails. */
                if (f == 1)
                    CHECK(SQLMoreResults(stmt) == SQL_SUCCESS, "'%s' %s: second result", MODES[m], failing[f]);
                ExpectState(stmt, SQLMoreResults(stmt), "22012", failing[f]);
                SQLINTEGER value = 0;
                SQLLEN valueLength = 0;
                /* Reading calls may answer with a sequence error or an invalid cursor state. The
                   calls below that ask about the result itself must give HY010. */
                ExpectState(stmt, SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &valueLength), "HY010 24000",
                            "SQLGetData after the failure");
                ExpectState(stmt, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), "HY010 24000", "SQLFetchScroll after the failure");
                ExpectState(stmt, SQLFetch(stmt), "HY010 24000", "SQLFetch after the failure");
                SQLLEN count = 0;
                ExpectState(stmt, SQLRowCount(stmt, &count), "HY010", "SQLRowCount after the failure");
                ExpectState(stmt, SQLNumResultCols(stmt, &columns), "HY010", "SQLNumResultCols after the failure");
                SQLLEN attribute = 0;
                ExpectState(stmt, SQLColAttribute(stmt, 1, SQL_DESC_TYPE, NULL, 0, NULL, &attribute), "HY010",
                            "SQLColAttribute after the failure");
                /* The failure ended the batch, so a further move finds nothing, and the select 3
                   of the first batch must not turn up. */
                CHECK(SQLMoreResults(stmt) == SQL_NO_DATA, "'%s' %s: results after the failure", MODES[m], failing[f]);
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                CHECK(Number(dbc, "select 8") == 8, "'%s' %s: the connection afterwards", MODES[m], failing[f]);
            }

        /* An execution refused with HY014 leaves nothing to move to. A batch
         * whose later result is unread holds the connection where its rows
         * stream (single-row mode); elsewhere the execution read every result
         * already. */
        stmt = NewStatement(dbc);
        /* The tests put no negative value into walk_p, so this update matches nothing whatever
           rows the table holds, and SQL_NO_DATA is its normal answer. */
        rc = SQLPrepare(stmt, (SQLCHAR*)"update walk_p set i = i where i < 0", SQL_NTS);
        rc = SQLExecute(stmt);
        CHECK(rc == SQL_NO_DATA, "'%s' update without rows: rc %d %s", MODES[m], rc, Why(SQL_HANDLE_STMT, stmt));
        SQLHSTMT holder = NewStatement(dbc);
        rc = SQLExecDirect(holder, (SQLCHAR*)"update walk_p set i = i where i < 0; select 'after'; select 'more'",
                           SQL_NTS);
        /* The first result is an update of no rows, so the execution itself may give SQL_NO_DATA
           while the two selects are still to come. */
        CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "'%s' holder: rc %d %s", MODES[m], rc, Why(SQL_HANDLE_STMT, holder));
        if (!strstr(MODES[m], "SingleRowMode"))
            CHECK(SQLExecute(stmt) == SQL_NO_DATA, "'%s' execution beside a batch read whole: %s", MODES[m],
                  Why(SQL_HANDLE_STMT, stmt));
        else
            ExpectState(stmt, SQLExecute(stmt), "HY014", "execution beside a holder");
        /* Holds for both branches above: neither a refused execution nor an update of no rows
           leaves a further result. */
        CHECK(SQLMoreResults(stmt) == SQL_NO_DATA, "'%s' refused execution: a result to move to", MODES[m]);
        SQLLEN count = 0;
        rc = SQLRowCount(stmt, &count);
        /* Only an invalid handle is ruled out. The point is that the call returns, whichever
           answer it gives. */
        CHECK(rc != SQL_INVALID_HANDLE, "'%s' refused execution: SQLRowCount rc %d", MODES[m], rc);
        SQLFreeHandle(SQL_HANDLE_STMT, holder);
        /* A statement with nothing left answers SQLMoreResults while another
         * holds the connection. */
        SQLHSTMT done = NewStatement(dbc);
        SQLPrepare(done, (SQLCHAR*)"select x from generate_series(1, 7) x", SQL_NTS);
        rc = SQLExecute(done);
        int rows = 0;
        while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(done)))
            rows++;
        holder = NewStatement(dbc);
        SQLExecDirect(holder, (SQLCHAR*)"select x from generate_series(1, 3) x; select 'b'", SQL_NTS);
        /* Must run while holder is still open, as the test is whether this answer comes without
           using the connection. */
        rc = SQLMoreResults(done);
        CHECK(rows == 7 && rc == SQL_NO_DATA, "'%s' done beside a holder: %d rows, SQLMoreResults rc %d %s", MODES[m],
              rows, rc, Why(SQL_HANDLE_STMT, done));
        SQLFreeHandle(SQL_HANDLE_STMT, holder);
        SQLFreeHandle(SQL_HANDLE_STMT, done);
        /* The statement that could be refused earlier is still prepared and must run normally once
           holder and its pending results are freed. */
        rc = SQLExecute(stmt);
        CHECK(rc == SQL_NO_DATA, "'%s' executed once the holder is gone: rc %d %s", MODES[m], rc,
              Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        EndConnection(dbc);
    }
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (!g_env)
        return 1;
    /* Stays open beside the tests' own connections. It runs in ODBC's default autocommit mode, so
       the tables made here are visible to them. */
    SQLHDBC setup = ConnectTo(g_env, g_conn, "");
    SQLHSTMT stmt = NewStatement(setup);
    /* The result is not checked; the create that follows is, and it fails if an old table is still
       in the way. */
    SQLExecDirect(stmt, (SQLCHAR*)"drop table if exists walk_t", SQL_NTS);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"create table walk_t (i int)", SQL_NTS)), "create: %s",
          Why(SQL_HANDLE_STMT, stmt));
    SQLExecDirect(stmt, (SQLCHAR*)"drop table if exists walk_p", SQL_NTS);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"create table walk_p (i int)", SQL_NTS)), "create: %s",
          Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    /* The tables must exist by now: walk_p is used by the first three tests and walk_t by the
       batches of TestWalks. */
    TestAfterFailure();
    TestPreparedBatchDescription();
    TestParameterArrays();
    TestWalks();
    EndConnection(setup);
    /* Freed last, because ODBC refuses to free an environment that still has connections. */
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s: %d failures\n", argv[0], g_failures);
    /* Walk failures and failed CHECKs must both show in the exit code; Fail adds the walks to
       g_failures for that reason. */
    return g_failures ? 1 : 0;
}

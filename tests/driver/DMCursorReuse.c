/* One statement handle runs many results in turn, through unixODBC against
 * PostgreSQL behind the gateway, in every fetch mode: results of other
 * shapes, types and NULLs, read by SQLGetData in several C types (some of
 * which the column cannot give), by bound columns row by row and in
 * rowsets, with a row limit, over a batch's later results, executed directly
 * and prepared, each followed by another and then by the first again. What
 * every step reads (values, lengths, row statuses, return codes and
 * SQLSTATEs) must be what the same step reads on a handle of its own, which
 * has never run anything else: nothing of one result may show in the next.
 * Usage: dm_cursor_reuse DRIVER.so MESSAGES_DIR [MODE] (under
 * with_gateway.sh). */
#include <sql.h>
#include <sqlext.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "DMSession.h"

static const char* g_mode;

static const char* const QUERIES[] = {
    "select 1",
    "select 'abc'::text, 2::int8",
    "select null::int4, 1.5::numeric(5,2), 'x'::varchar(4)",
    "select x, x * 2, repeat('y', x) from generate_series(1, 5) x",
    "select 12345678901::int8",
    "select 'not a number'",
    "select null::text, null::float8",
    "select '2024-02-29'::date, 7::int2",
    "select 'a1' as c; select 'b', 2 as d; select 3.25::float8",
};
#define QUERY_COUNT (sizeof QUERIES / sizeof QUERIES[0])

/* The ways a step reads its results. */
enum Read {
    R_GET_CHAR,    /* SQLGetData as SQL_C_CHAR */
    R_GET_SLONG,   /* SQLGetData as SQL_C_SLONG */
    R_GET_DEFAULT, /* SQLGetData as SQL_C_DEFAULT, the bytes shown */
    R_GET_PIECES,  /* SQLGetData as SQL_C_CHAR in pieces of 2 bytes */
    R_BIND_CHAR,   /* every column bound as SQL_C_CHAR */
    R_BIND_FIRST,  /* the first column bound as SQL_C_SLONG, the rest by SQLGetData */
    R_ROWSET,      /* every column bound as SQL_C_CHAR, rowsets of 3 */
    R_MAX_ROWS,    /* SQL_ATTR_MAX_ROWS 2, SQLGetData as SQL_C_CHAR */
    READ_COUNT
};

typedef struct {
    char text[8192];
    size_t length;
} Log;

static void Say(Log* io_log, const char* in_format, ...)
{
    if (io_log->length >= sizeof io_log->text - 1)
        return;
    va_list args;
    va_start(args, in_format);
    int n = vsnprintf(io_log->text + io_log->length, sizeof io_log->text - io_log->length, in_format, args);
    va_end(args);
    if (n > 0)
        io_log->length += (size_t)n;
    if (io_log->length >= sizeof io_log->text)
        io_log->length = sizeof io_log->text - 1;
}

static void SayReturn(Log* io_log, SQLHSTMT stmt, SQLRETURN rc)
{
    Say(io_log, "rc%d", rc);
    if (SQL_SUCCESS != rc && SQL_NO_DATA != rc) {
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLCHAR message[256];
        for (SQLSMALLINT i = 1;
             SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, i, state, &native, message, sizeof message, &length));
             ++i)
            Say(io_log, "/%s", state);
    }
    Say(io_log, " ");
}

static void SayBytes(Log* io_log, const unsigned char* in_bytes, SQLLEN in_length, SQLLEN in_size)
{
    if (in_length == SQL_NULL_DATA) {
        Say(io_log, "NULL ");
        return;
    }
    Say(io_log, "len%ld:", (long)in_length);
    SQLLEN shown = in_length < 0 || in_length > in_size ? in_size : in_length;
    for (SQLLEN i = 0; i < shown; ++i)
        Say(io_log, "%02x", in_bytes[i]);
    Say(io_log, " ");
}

static void GetColumns(Log* io_log, SQLHSTMT stmt, SQLSMALLINT in_from, SQLSMALLINT in_columns, enum Read in_read)
{
    for (SQLSMALLINT c = in_from; c <= in_columns; ++c) {
        unsigned char buffer[64];
        SQLLEN length = -77;
        memset(buffer, 0xEE, sizeof buffer);
        SQLRETURN rc;
        switch (in_read) {
        case R_GET_SLONG: {
            SQLINTEGER value = -1;
            rc = SQLGetData(stmt, (SQLUSMALLINT)c, SQL_C_SLONG, &value, 0, &length);
            SayReturn(io_log, stmt, rc);
            if (SQL_SUCCEEDED(rc))
                Say(io_log, "%s%d ", length == SQL_NULL_DATA ? "NULL" : "", (int)value);
            continue;
        }
        case R_GET_DEFAULT:
            rc = SQLGetData(stmt, (SQLUSMALLINT)c, SQL_C_DEFAULT, buffer, sizeof buffer, &length);
            break;
        case R_GET_PIECES:
            do {
                memset(buffer, 0xEE, sizeof buffer);
                rc = SQLGetData(stmt, (SQLUSMALLINT)c, SQL_C_CHAR, buffer, 2, &length);
                SayReturn(io_log, stmt, rc);
                if (SQL_SUCCEEDED(rc))
                    SayBytes(io_log, buffer, length, 2);
            } while (SQL_SUCCESS_WITH_INFO == rc);
            continue;
        default:
            rc = SQLGetData(stmt, (SQLUSMALLINT)c, SQL_C_CHAR, buffer, sizeof buffer, &length);
            break;
        }
        SayReturn(io_log, stmt, rc);
        if (SQL_SUCCEEDED(rc))
            SayBytes(io_log, buffer, length, (SQLLEN)sizeof buffer);
    }
}

#define ROWSET 3
#define MAX_COLUMNS 4

/* Reads the statement's current result the in_read way into io_log. */
static void ReadResult(Log* io_log, SQLHSTMT stmt, enum Read in_read)
{
    SQLSMALLINT columns = 0;
    SQLRETURN rc = SQLNumResultCols(stmt, &columns);
    Say(io_log, "cols%d ", columns);
    if (!SQL_SUCCEEDED(rc) || columns <= 0 || columns > MAX_COLUMNS) {
        SQLLEN count = -5;
        SQLRowCount(stmt, &count);
        Say(io_log, "count%ld ", (long)count);
        return;
    }
    static unsigned char cells[MAX_COLUMNS][ROWSET][32];
    static SQLLEN lengths[MAX_COLUMNS][ROWSET];
    static SQLINTEGER first[ROWSET];
    SQLUSMALLINT statuses[ROWSET];
    SQLULEN fetched = 0;
    memset(cells, 0xEE, sizeof cells);
    const SQLULEN rowset = R_ROWSET == in_read ? ROWSET : 1;
    if (R_BIND_CHAR == in_read || R_ROWSET == in_read) {
        for (SQLSMALLINT c = 1; c <= columns; ++c)
            SQLBindCol(stmt, (SQLUSMALLINT)c, SQL_C_CHAR, cells[c - 1], sizeof cells[c - 1][0], lengths[c - 1]);
    } else if (R_BIND_FIRST == in_read) {
        SQLBindCol(stmt, 1, SQL_C_SLONG, first, 0, lengths[0]);
    }
    if (R_ROWSET == in_read) {
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    }
    for (int row = 0; row < 8; ++row) {
        memset(statuses, 0xEE, sizeof statuses);
        rc = SQLFetch(stmt);
        SayReturn(io_log, stmt, rc);
        if (!SQL_SUCCEEDED(rc))
            break;
        if (R_ROWSET == in_read) {
            Say(io_log, "fetched%lu ", (unsigned long)fetched);
            for (SQLULEN r = 0; r < rowset; ++r) {
                Say(io_log, "st%d ", statuses[r]);
                if (r >= fetched)
                    continue;
                for (SQLSMALLINT c = 1; c <= columns; ++c)
                    SayBytes(io_log, cells[c - 1][r], lengths[c - 1][r], (SQLLEN)sizeof cells[c - 1][r]);
            }
        } else if (R_BIND_CHAR == in_read) {
            for (SQLSMALLINT c = 1; c <= columns; ++c)
                SayBytes(io_log, cells[c - 1][0], lengths[c - 1][0], (SQLLEN)sizeof cells[c - 1][0]);
        } else if (R_BIND_FIRST == in_read) {
            Say(io_log, "%s%d ", lengths[0][0] == SQL_NULL_DATA ? "NULL" : "", (int)first[0]);
            GetColumns(io_log, stmt, 2, columns, R_GET_CHAR);
        } else {
            GetColumns(io_log, stmt, 1, columns, in_read);
        }
    }
    SQLFreeStmt(stmt, SQL_UNBIND);
    if (R_ROWSET == in_read) {
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);
    }
}

/* One step on stmt: the query executed (prepared when in_prepared) and
 * every result read the in_read way. */
static void Step(Log* io_log, SQLHSTMT stmt, size_t in_query, enum Read in_read, int in_prepared)
{
    io_log->length = 0;
    io_log->text[0] = '\0';
    if (R_MAX_ROWS == in_read)
        SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)2, 0);
    SQLRETURN rc;
    if (in_prepared) {
        rc = SQLPrepare(stmt, (SQLCHAR*)QUERIES[in_query], SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecute(stmt);
    } else {
        rc = SQLExecDirect(stmt, (SQLCHAR*)QUERIES[in_query], SQL_NTS);
    }
    SayReturn(io_log, stmt, rc);
    for (int result = 0; SQL_SUCCEEDED(rc) && result < 4; ++result) {
        Say(io_log, "| ");
        ReadResult(io_log, stmt, in_read);
        rc = SQLMoreResults(stmt);
        SayReturn(io_log, stmt, rc);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    if (R_MAX_ROWS == in_read)
        SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)0, 0);
}

static void Test(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    (void)env;
    (void)conn;
    g_mode = FETCH_MODE_NAMES[mode];
    SQLHSTMT reused = NewStatement(dbc);
    static Log want, got;
    int steps = 0;
    /* Each query with each way of reading, the query after it in between
     * and then the first again, so that every pair of neighbours meets. */
    for (int prepared = 0; prepared <= 1; ++prepared) {
        for (int read = 0; read < READ_COUNT; ++read) {
            for (size_t q = 0; q < QUERY_COUNT; ++q) {
                const size_t order[3] = {q, (q + 1) % QUERY_COUNT, q};
                const enum Read reads[3] = {(enum Read)read, (enum Read)((read + 1 + (int)q) % READ_COUNT),
                                            (enum Read)read};
                for (int k = 0; k < 3; ++k) {
                    SQLHSTMT fresh = NewStatement(dbc);
                    Step(&want, fresh, order[k], reads[k], prepared);
                    SQLFreeHandle(SQL_HANDLE_STMT, fresh);
                    Step(&got, reused, order[k], reads[k], prepared);
                    ++steps;
                    CHECK(strcmp(want.text, got.text) == 0,
                          "%s: %s, read %d, %s, after %d steps:\n  alone  %s\n  reused %s\n", g_mode,
                          QUERIES[order[k]], (int)reads[k], prepared ? "prepared" : "direct", steps, want.text,
                          got.text);
                }
            }
        }
    }
    /* The oracle itself reads the server's values. */
    Step(&want, reused, 3, R_GET_CHAR, 0);
    CHECK(strstr(want.text, "len5:7979797979") != NULL, "%s: the fifth row's text: %s", g_mode, want.text);
    Step(&want, reused, 2, R_GET_SLONG, 1);
    CHECK(strstr(want.text, "rc0 NULL") != NULL, "%s: a NULL as SQL_C_SLONG: %s", g_mode, want.text);
    SQLFreeHandle(SQL_HANDLE_STMT, reused);
}

int main(int argc, char** argv) { return RunInFetchModes(argc, argv, Test); }

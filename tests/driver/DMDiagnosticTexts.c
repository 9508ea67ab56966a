/* The records of a value's warnings and refusals, through unixODBC against
 * PostgreSQL behind the start-up gateway, pinned whole: each call's return
 * code and every record it leaves (SQLSTATE, native code, row and column
 * number, text), in the order SQLGetDiagRec reads them, for SQLGetData and
 * for bound rowsets: a fraction cut (01004), a value out of the C type's
 * range (22003), a long text read in pieces, a wrong column number, and
 * rowsets where several cells of one fetch warn or fail. Each case runs
 * twice on one statement (a kept converter and cached texts answer as the
 * first call did) in every fetch mode, and the wide record reads as the
 * narrow one does.
 * Usage: dm_diagnostic_texts DRIVER.so MESSAGES_DIR (under with_gateway.sh). */
#include <string.h>

#include "DMSession.h"

enum { ROOM = 4096 };

/* Appends every record of the statement to out (of ROOM bytes):
 * "[STATE native row col] text;" each. */
static void AppendRecords(SQLHSTMT stmt, char* out)
{
    for (SQLSMALLINT n = 1;; ++n) {
        SQLCHAR state[6] = "", text[600] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, n, state, &native, text, sizeof text, &length)))
            break;
        SQLLEN row = 0;
        SQLINTEGER column = 0;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, n, SQL_DIAG_ROW_NUMBER, &row, 0, NULL);
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, n, SQL_DIAG_COLUMN_NUMBER, &column, 0, NULL);
        /* The wide record: the same state and text, unit for unit. */
        SQLWCHAR wstate[6] = {0}, wtext[600] = {0};
        SQLINTEGER wnative = 0;
        SQLSMALLINT wlength = 0;
        SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, n, wstate, &wnative, wtext, 600, &wlength);
        int same = wnative == native && wlength == length;
        for (SQLSMALLINT i = 0; same && i <= length; ++i)
            same = wtext[i] == (SQLWCHAR)text[i];
        for (int i = 0; same && i < 6; ++i)
            same = wstate[i] == (SQLWCHAR)state[i];
        CHECK(same, "record %d: the wide record differs from \"%s\"", (int)n, (const char*)text);
        size_t at = strlen(out);
        snprintf(out + at, ROOM - at, "[%s %d %ld %d] %s;", (const char*)state, (int)native, (long)row, (int)column,
                 (const char*)text);
    }
}

static void AppendCode(char* out, const char* in_call, SQLRETURN in_rc)
{
    size_t at = strlen(out);
    snprintf(out + at, ROOM - at, "%s %d;", in_call, (int)in_rc);
}

/* SQLGetData of column in_column of each of the statement's rows as in_ctype
 * into in_bytes, in pieces while it answers 01004 (at most four). */
static void ByGetData(SQLHSTMT stmt, const char* in_sql, SQLUSMALLINT in_column, SQLSMALLINT in_ctype,
                      SQLLEN in_bytes, char* out)
{
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    AppendCode(out, "exec", rc);
    while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        for (int piece = 0; piece < 4; ++piece) {
            unsigned char buf[64];
            SQLLEN ind = 0;
            rc = SQLGetData(stmt, in_column, in_ctype, buf, in_bytes, &ind);
            AppendCode(out, "get", rc);
            AppendRecords(stmt, out);
            if (SQL_SUCCESS_WITH_INFO != rc)
                break;
        }
    }
    AppendCode(out, "fetch", rc);
    SQLCloseCursor(stmt);
}

/* The query's first column bound as in_ctype into in_bytes, fetched in
 * rowsets of in_rows: each fetch's code, row statuses and records. */
static void ByBound(SQLHSTMT stmt, const char* in_sql, SQLSMALLINT in_ctype, SQLLEN in_bytes, SQLULEN in_rows,
                    char* out)
{
    unsigned char data[8][64];
    SQLLEN ind[8];
    SQLUSMALLINT status[8];
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)in_rows, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 1, in_ctype, data, in_bytes, ind);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    AppendCode(out, "exec", rc);
    for (int fetch = 0; fetch < 8; ++fetch) {
        fetched = 0;
        rc = SQLFetch(stmt);
        AppendCode(out, "fetch", rc);
        if (SQL_NO_DATA == rc)
            break;
        for (SQLULEN r = 0; r < fetched; ++r) {
            size_t at = strlen(out);
            snprintf(out + at, ROOM - at, "status %d;", (int)status[r]);
        }
        AppendRecords(stmt, out);
        if (SQL_ERROR == rc && 0 == fetched)
            break;
    }
    SQLCloseCursor(stmt);
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);
}

typedef struct {
    const char* name;
    const char* sql;
    int bound;              /* 0: SQLGetData; else the rowset's size */
    SQLUSMALLINT column;    /* SQLGetData's column */
    SQLSMALLINT ctype;
    SQLLEN bytes;
    const char* transcript; /* what the driver answers */
    const char* bulk;       /* in the fetch modes of the bulk road, when it differs */
} Case;

#define CUT "[01004 30211 1 1] [Talvik][Support] (30211) String data, right truncated.;"
#define RANGE(c, r) "[22003 30198 " r " " c "] [Talvik][Support] (30198) Numeric value out of range (column " c ", row " r ").;"
#define PIECE "[01004 10244 1 1] [Talvik][ODBC] (10244) String data, right truncated.;"
#define CELL_CUT(r) "[01004 30211 " r " 1] [Talvik][Support] (30211) String data, right truncated.;"
#define BULK_CUT(r) "[01004 10244 " r " 1] [Talvik][ODBC] (10244) String data, right truncated.;"

static const Case k_cases[] = {
    {"fraction cut", "select 0.123456789::float8", 0, 1, SQL_C_CHAR, 4, "exec 0;get 1;" CUT "get 100;fetch 100;", NULL},
    {"fraction cut twice", "select 0.123456789::float8 from generate_series(1, 2)", 0, 1, SQL_C_CHAR, 4,
     "exec 0;get 1;" CUT "get 100;get 1;" CUT "get 100;fetch 100;", NULL},
    {"float out of range", "select 1e300::float8", 0, 1, SQL_C_FLOAT, 0,
     "exec 0;get -1;" RANGE("1", "1") "fetch 100;", NULL},
    {"second column out of range", "select 1, -1e300::float8 from generate_series(1, 2)", 0, 2, SQL_C_FLOAT, 0,
     "exec 0;get -1;" RANGE("2", "1") "get -1;" RANGE("2", "1") "fetch 100;", NULL},
    {"exponent into four bytes", "select 1e300::float8", 0, 1, SQL_C_CHAR, 4,
     "exec 0;get -1;" RANGE("1", "1") "fetch 100;", NULL},
    {"integer out of range", "select 300::int4", 0, 1, SQL_C_STINYINT, 0,
     "exec 0;get -1;" RANGE("1", "1") "fetch 100;", NULL},
    {"text in pieces", "select repeat('x', 10)", 0, 1, SQL_C_CHAR, 4,
     "exec 0;get 1;" PIECE "get 1;" PIECE "get 1;" PIECE "get 0;fetch 100;", NULL},
    {"wrong column", "select 1", 0, 3, SQL_C_SLONG, 0,
     "exec 0;get -1;[07009 10167 0 3] [Talvik][ODBC] (10167) The column number is not in the result set.;"
     "fetch 100;",
     NULL},
    {"rowset of floats", "select v from (values (1, 1.5::float8), (2, 1e300), (3, -1e300), (4, 2)) t(i, v) order by i",
     4, 1, SQL_C_FLOAT, 0,
     "exec 0;fetch 1;status 0;status 5;status 5;status 0;" RANGE("1", "2") RANGE("1", "3") "fetch 100;", NULL},
    /* The bulk road (the plain and the multiple-statements modes) cuts with
     * the ODBC component's text, the rows' road with the conversion's. */
    {"rowset of short texts",
     "select v from (values (1, 1.5::float8), (2, 0.123456789), (3, 1e300), (4, 0.987654321)) t(i, v) order by i", 4,
     1, SQL_C_CHAR, 4,
     "exec 0;fetch 1;status 0;status 6;status 5;status 6;" CELL_CUT("2") RANGE("1", "3") CELL_CUT("4") "fetch 100;",
     "exec 0;fetch 1;status 0;status 6;status 5;status 6;" BULK_CUT("2") RANGE("1", "3") BULK_CUT("4") "fetch 100;"},
    {"rows of short texts one by one",
     "select v from (values (1, 1.5::float8), (2, 0.123456789), (3, 1e300)) t(i, v) order by i", 1, 1, SQL_C_CHAR,
     4, "exec 0;fetch 0;status 0;fetch 1;status 6;" CUT "fetch -1;status 5;" RANGE("1", "1") "fetch 100;", NULL},
};

static void Run(SQLHENV env, const char* in_conn, SQLHDBC dbc, size_t in_mode)
{
    (void)env;
    (void)in_conn;
    SQLHSTMT stmt = NewStatement(dbc);
    for (size_t i = 0; i < sizeof k_cases / sizeof k_cases[0]; ++i) {
        const Case* c = &k_cases[i];
        for (int round = 0; round < 2; ++round) {
            char got[ROOM] = "";
            if (c->bound)
                ByBound(stmt, c->sql, c->ctype, c->bytes, (SQLULEN)c->bound, got);
            else
                ByGetData(stmt, c->sql, c->column, c->ctype, c->bytes, got);
            const int bulkMode = 0 == strcmp(FETCH_MODE_NAMES[in_mode], "default") ||
                                 0 == strcmp(FETCH_MODE_NAMES[in_mode], "multistatements");
            const char* want = bulkMode && c->bulk ? c->bulk : c->transcript;
            CHECK(0 == strcmp(got, want), "%s, %s, round %d:\n  got  %s\n  want %s", FETCH_MODE_NAMES[in_mode],
                  c->name, round + 1, got, want);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    return RunInFetchModes(argc, argv, Run);
}

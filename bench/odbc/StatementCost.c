/* Small statements through unixODBC, one after the other on one handle, for
 * bench/odbc/statement_cost.sh to run under callgrind: the script runs each
 * case twice with different counts, so that what connecting and loading cost
 * cancels out of the difference.
 *   statement_cost CONNECTION_STRING CASE COUNT
 * CASE is one of
 *   direct    SQLExecDirect("select 1"), SQLFetch, SQLGetData, SQLCloseCursor
 *   prepared  "select ?::int" prepared once; SQLExecute with a new value,
 *             SQLFetch, SQLGetData, SQLCloseCursor
 *   insert    SQLExecDirect of a one-row insert with three bound parameters
 *             (integer, text, numeric as text) into a temporary table
 *   rowset    "select g, g::text from generate_series(?, ? + 9) g" prepared
 *             once, two columns bound (integer, text) with a rowset of 10 rows;
 *             SQLExecute, one SQLFetch of the 10 rows, SQLCloseCursor
 * Exits 1 when a call fails or a value comes back wrong. */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static SQLHSTMT g_stmt;

static int Failed(SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_what)
{
    /* Checked before the buffers are cleared: a call that succeeds costs the
     * loop no more than the test. */
    if (SQL_SUCCEEDED(in_rc))
        return 0;
    SQLCHAR state[6] = {0}, message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(in_type, in_handle, 1, state, &native, message, sizeof message, &length);
    fprintf(stderr, "%s failed: %s %s\n", in_what, state, message);
    return 1;
}

#define CHECK(call, what)                                           \
    do {                                                            \
        if (Failed((call), SQL_HANDLE_STMT, g_stmt, (what)))        \
            return 1;                                               \
    } while (0)

static int FetchValue(SQLINTEGER in_expected)
{
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    CHECK(SQLFetch(g_stmt), "SQLFetch");
    CHECK(SQLGetData(g_stmt, 1, SQL_C_SLONG, &value, 0, &length), "SQLGetData");
    if (value != in_expected) {
        fprintf(stderr, "fetched %d, expected %d\n", (int)value, (int)in_expected);
        return 1;
    }
    CHECK(SQLCloseCursor(g_stmt), "SQLCloseCursor");
    return 0;
}

static int Direct(int in_count)
{
    for (int i = 0; i < in_count; ++i) {
        CHECK(SQLExecDirect(g_stmt, (SQLCHAR*)"select 1", SQL_NTS), "SQLExecDirect");
        if (FetchValue(1))
            return 1;
    }
    return 0;
}

static int Prepared(int in_count)
{
    SQLINTEGER key = 0;
    SQLLEN keyLength = 0;
    CHECK(SQLPrepare(g_stmt, (SQLCHAR*)"select ?::int", SQL_NTS), "SQLPrepare");
    CHECK(SQLBindParameter(g_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                           &keyLength),
          "SQLBindParameter");
    for (int i = 0; i < in_count; ++i) {
        key = i;
        CHECK(SQLExecute(g_stmt), "SQLExecute");
        if (FetchValue(i))
            return 1;
    }
    return 0;
}

static int Insert(int in_count)
{
    SQLINTEGER id = 0;
    char label[16], amount[16];
    SQLLEN idLength = 0, labelLength = 0, amountLength = 0;
    CHECK(SQLExecDirect(g_stmt,
                        (SQLCHAR*)"create temporary table statement_cost"
                                  "(id integer, label varchar(16), amount numeric(12,4))",
                        SQL_NTS),
          "create table");
    CHECK(SQLBindParameter(g_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0,
                           &idLength),
          "SQLBindParameter");
    CHECK(SQLBindParameter(g_stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 16, 0, label,
                           sizeof label, &labelLength),
          "SQLBindParameter");
    CHECK(SQLBindParameter(g_stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 12, 4, amount,
                           sizeof amount, &amountLength),
          "SQLBindParameter");
    for (int i = 0; i < in_count; ++i) {
        SQLLEN rows = 0;
        id = i;
        labelLength = snprintf(label, sizeof label, "row %d", i % 1000);
        amountLength = snprintf(amount, sizeof amount, "%d.25", i % 100000);
        CHECK(SQLExecDirect(g_stmt,
                            (SQLCHAR*)"insert into statement_cost (id, label, amount) values (?, ?, ?)",
                            SQL_NTS),
              "insert");
        CHECK(SQLRowCount(g_stmt, &rows), "SQLRowCount");
        if (rows != 1) {
            fprintf(stderr, "the insert counted %ld rows\n", (long)rows);
            return 1;
        }
    }
    return 0;
}

static int Rowset(int in_count)
{
    enum { kRows = 10 };
    SQLINTEGER first = 0, numbers[kRows];
    char texts[kRows][16];
    SQLLEN firstLength = 0, numberLengths[kRows], textLengths[kRows];
    SQLULEN fetched = 0;
    CHECK(SQLSetStmtAttr(g_stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)kRows, 0), "rowset size");
    CHECK(SQLSetStmtAttr(g_stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "rows fetched");
    CHECK(SQLPrepare(g_stmt, (SQLCHAR*)"select g, g::text from generate_series(?, ? + 9) g", SQL_NTS),
          "SQLPrepare");
    CHECK(SQLBindParameter(g_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &first, 0,
                           &firstLength),
          "SQLBindParameter");
    CHECK(SQLBindParameter(g_stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &first, 0,
                           &firstLength),
          "SQLBindParameter");
    CHECK(SQLBindCol(g_stmt, 1, SQL_C_SLONG, numbers, 0, numberLengths), "SQLBindCol");
    CHECK(SQLBindCol(g_stmt, 2, SQL_C_CHAR, texts, sizeof texts[0], textLengths), "SQLBindCol");
    for (int i = 0; i < in_count; ++i) {
        first = i;
        CHECK(SQLExecute(g_stmt), "SQLExecute");
        CHECK(SQLFetch(g_stmt), "SQLFetch");
        if (fetched != kRows || numbers[kRows - 1] != i + kRows - 1 || atoi(texts[kRows - 1]) != i + kRows - 1) {
            fprintf(stderr, "fetched %lu rows, the last %d\n", (unsigned long)fetched, (int)numbers[kRows - 1]);
            return 1;
        }
        CHECK(SQLCloseCursor(g_stmt), "SQLCloseCursor");
    }
    return 0;
}

int main(int argc, char** argv)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    int failed;
    if (argc != 4) {
        fprintf(stderr, "usage: statement_cost CONNECTION_STRING direct|prepared|insert|rowset COUNT\n");
        return 2;
    }
    const int count = atoi(argv[3]);
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (Failed(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL,
                                SQL_DRIVER_NOPROMPT),
               SQL_HANDLE_DBC, dbc, "connect"))
        return 1;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &g_stmt);
    if (strcmp(argv[2], "direct") == 0)
        failed = Direct(count);
    else if (strcmp(argv[2], "prepared") == 0)
        failed = Prepared(count);
    else if (strcmp(argv[2], "insert") == 0)
        failed = Insert(count);
    else if (strcmp(argv[2], "rowset") == 0)
        failed = Rowset(count);
    else {
        fprintf(stderr, "unknown case %s\n", argv[2]);
        failed = 2;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, g_stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return failed;
}

/* Numbers read as text into buffers too small for them, through unixODBC
 * against PostgreSQL behind the start-up gateway: a buffer that cannot hold
 * the characters before the decimal point (sign included) and the
 * terminator is 22003 with nothing written; a cut in the fraction is 01004.
 * The same by SQLGetData and by a bound column, row by row and in a rowset
 * of three where the cell sits between two that fit, in every fetch mode.
 * Usage: dm_number_text DRIVER.so MESSAGES_DIR (under with_gateway.sh). */
#include <string.h>

#include "DMSession.h"

static SQLHENV g_env;
static char g_conn[512];

enum { FILL = 0xAA, ROOM = 64 };

typedef struct {
    const char* value; /* a SQL expression */
    SQLSMALLINT ctype;
    SQLLEN bytes;      /* the buffer length */
    const char* state; /* "" for none */
    const char* text;  /* what is written (ASCII); null: nothing */
} Case;

static const Case k_cases[] = {
    {"12345678::int4", SQL_C_CHAR, 4, "22003", NULL},
    {"12345678::int4", SQL_C_CHAR, 9, "", "12345678"},
    {"12345678::int4", SQL_C_WCHAR, 8, "22003", NULL},
    {"(-12)::int2", SQL_C_CHAR, 3, "22003", NULL},
    {"(-12)::int2", SQL_C_CHAR, 4, "", "-12"},
    {"12345678901::int8", SQL_C_CHAR, 6, "22003", NULL},
    {"4294967295::oid", SQL_C_CHAR, 5, "22003", NULL},
    {"123.456::numeric", SQL_C_CHAR, 3, "22003", NULL},
    {"123.456::numeric", SQL_C_CHAR, 5, "01004", "123."},
    {"0.3333::numeric", SQL_C_CHAR, 3, "01004", "0."},
    {"0.3333::numeric", SQL_C_WCHAR, 6, "01004", "0."},
    {"'NaN'::numeric", SQL_C_CHAR, 3, "22003", NULL},
    {"1234.5::float8", SQL_C_CHAR, 3, "22003", NULL},
    {"1234.5::float8", SQL_C_WCHAR, 6, "22003", NULL},
    {"1e20::float8", SQL_C_CHAR, 5, "22003", NULL},
    {"0.25::float4", SQL_C_CHAR, 3, "01004", "0."},
};

static const char* const k_modes[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=2"};

/* Whether buf (in_size bytes) holds the case's text and terminator, in the
 * C type's characters, and FILL after them; only FILL when nothing is to be
 * written. */
static int Holds(const Case* c, const unsigned char* buf, size_t in_size)
{
    const size_t unit = SQL_C_WCHAR == c->ctype ? sizeof(SQLWCHAR) : 1;
    size_t at = 0;
    if (c->text) {
        for (const char* p = c->text; *p; ++p)
            for (size_t b = 0; b < unit; ++b, ++at)
                if (buf[at] != (b == 0 ? (unsigned char)*p : 0))
                    return 0;
        for (size_t b = 0; b < unit; ++b, ++at)
            if (buf[at])
                return 0;
    }
    for (; at < in_size; ++at)
        if (FILL != buf[at])
            return 0;
    return 1;
}

/* The first record's SQLSTATE, "" when there is none; its row in out_row. */
static const char* FirstState(SQLHSTMT stmt, SQLLEN* out_row)
{
    static char state[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    char message[512];
    state[0] = 0;
    *out_row = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)state, &native, (SQLCHAR*)message,
                                    sizeof message, &length)))
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, out_row, 0, NULL);
    else
        state[0] = 0; /* the manager may write "00000" */
    return state;
}

/* SQLGetData on the one value: its first call already refuses or cuts. */
static void ByGetData(SQLHDBC dbc, const char* mode, const Case* c)
{
    char sql[256];
    snprintf(sql, sizeof sql, "select %s", c->value);
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    CHECK(SQL_SUCCESS == rc, "%s %s: fetch rc %d %s", mode, sql, rc, Why(SQL_HANDLE_STMT, stmt));
    unsigned char buf[ROOM];
    memset(buf, FILL, sizeof buf);
    SQLLEN ind = 0;
    rc = SQLGetData(stmt, 1, c->ctype, buf, c->bytes, &ind);
    SQLLEN row = 0;
    const char* state = FirstState(stmt, &row);
    const SQLRETURN want = !*c->state ? SQL_SUCCESS : c->text ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
    CHECK(want == rc && 0 == strcmp(state, c->state), "%s %s C type %d into %ld: SQLGetData rc %d %s", mode, sql,
          c->ctype, (long)c->bytes, rc, state);
    CHECK(Holds(c, buf, sizeof buf), "%s %s C type %d into %ld: SQLGetData wrote \"%.8s\"", mode, sql, c->ctype,
          (long)c->bytes, (const char*)buf);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* One row of a row-wise binding. */
typedef struct {
    unsigned char data[ROOM];
    SQLLEN ind;
} Row;

/* The value between two ones of its type, bound, in rowsets of in_rows:
 * only its row is in error (or warned) and the fetch goes on. */
static void ByBoundColumn(SQLHDBC dbc, const char* mode, const Case* c, SQLULEN in_rows)
{
    const char* type = strstr(c->value, "::") + 2;
    char sql[256];
    snprintf(sql, sizeof sql, "select v from (values (1, 1::%s), (2, %s), (3, 1::%s)) t(i, v) order by i", type,
             c->value, type);
    SQLHSTMT stmt = NewStatement(dbc);
    Row rows[3];
    SQLUSMALLINT status[3];
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)in_rows, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)(SQLULEN)sizeof(Row), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    CHECK(SQL_SUCCESS == SQLBindCol(stmt, 1, c->ctype, rows[0].data, c->bytes, &rows[0].ind), "bind");
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s %s: rc %d %s", mode, sql, rc, Why(SQL_HANDLE_STMT, stmt));
    const SQLUSMALLINT cellStatus = !*c->state ? SQL_ROW_SUCCESS
                                    : c->text  ? SQL_ROW_SUCCESS_WITH_INFO
                                               : SQL_ROW_ERROR;
    const Case one = {"", c->ctype, c->bytes, "", "1"};
    int row = 0;
    while (SQL_SUCCEEDED(rc) && row < 3) {
        memset(rows, FILL, sizeof rows);
        fetched = 0;
        rc = SQLFetch(stmt);
        if (SQL_NO_DATA == rc || (SQL_ERROR == rc && 0 == fetched))
            break;
        SQLLEN diagRow = 0;
        const char* state = FirstState(stmt, &diagRow);
        int hasCell = 0;
        for (SQLULEN r = 0; r < fetched && row + (int)r < 3; ++r) {
            const int cell = 1 == row + (int)r;
            hasCell |= cell;
            CHECK(status[r] == (cell ? cellStatus : SQL_ROW_SUCCESS), "%s %s in rows of %lu: row %d status %u",
                  mode, c->value, (unsigned long)in_rows, row + (int)r + 1, status[r]);
            CHECK(Holds(cell ? c : &one, rows[r].data, sizeof rows[r].data),
                  "%s %s C type %d into %ld, rows of %lu: row %d \"%.8s\"", mode, c->value, c->ctype,
                  (long)c->bytes, (unsigned long)in_rows, row + (int)r + 1, (const char*)rows[r].data);
        }
        const SQLRETURN want = !hasCell || !*c->state        ? SQL_SUCCESS
                               : (1 == fetched && !c->text) ? SQL_ERROR
                                                            : SQL_SUCCESS_WITH_INFO;
        CHECK(want == rc, "%s %s in rows of %lu: fetch at row %d rc %d %s", mode, c->value, (unsigned long)in_rows,
              row + 1, rc, state);
        if (hasCell && *c->state)
            CHECK(0 == strcmp(state, c->state) && diagRow == 2 - row, "%s %s in rows of %lu: record %s at row %ld",
                  mode, c->value, (unsigned long)in_rows, state, (long)diagRow);
        row += (int)fetched;
        rc = SQL_SUCCESS;
    }
    CHECK(3 == row, "%s %s in rows of %lu: %d rows", mode, c->value, (unsigned long)in_rows, row);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (!g_env)
        return 1;
    for (size_t m = 0; m < sizeof k_modes / sizeof k_modes[0]; ++m) {
        SQLHDBC dbc = ConnectTo(g_env, g_conn, k_modes[m]);
        for (size_t i = 0; i < sizeof k_cases / sizeof k_cases[0]; ++i) {
            ByGetData(dbc, k_modes[m], &k_cases[i]);
            ByBoundColumn(dbc, k_modes[m], &k_cases[i], 1);
            ByBoundColumn(dbc, k_modes[m], &k_cases[i], 3);
        }
        EndConnection(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

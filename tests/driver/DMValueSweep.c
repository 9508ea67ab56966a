/* Values as applications read and send them, through unixODBC against
 * PostgreSQL behind the start-up gateway, with the server's own account of
 * each value as the oracle:
 * - SQLGetData as SQL_C_WCHAR in pieces: every truncated piece fills its
 *   buffer less the terminator (a surrogate pair straddling the end is
 *   split), the pieces join to the server's text, and bound columns give the
 *   same first piece row by row and in bulk;
 * - a NULL bound as binary or character data into a column of another type
 *   takes the column's type, directly and prepared;
 * - a NULL of any other declared type goes with that type where only it
 *   types the marker ("? is null"), in every fetch mode;
 * - a timestamptz or timetz read as text in a session of +05:30 reads as
 *   the local timestamp or time it is described as (with TimetzAsVarchar,
 *   a timetz keeps its offset), row by row and in bulk, in every fetch mode;
 * - NaN and the infinities of numeric, float8 and float4 kept by doubles and
 *   floats and refused by the exact targets and the intervals, row by row
 *   and in bulk, in every fetch mode; float infinities into REAL
 *   parameters; integers into NUMERIC with column size 0;
 * - SQL_C_DEFAULT answers what the column's default C type answers, by
 *   SQLGetData, bound columns and rowsets, wide and narrow, in every fetch
 *   mode; a number into a character buffer of 1 byte is 22003; a GUID as
 *   text alike by SQLGetData, bound columns and rowsets, 22003 where it
 *   does not fit.
 * Usage: dm_value_sweep DRIVER.so MESSAGES_DIR (under with_gateway.sh).
 * Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "DMSession.h"

static char g_conn[512];
static SQLHENV g_env;

static void Run(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) || SQL_NO_DATA == rc, "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The first cell of a query read as SQL_C_CHAR into out (of in_size bytes). */
static void Text(SQLHDBC dbc, const char* sql, char* out, SQLLEN in_size)
{
    out[0] = 0;
    SQLHSTMT stmt = NewStatement(dbc);
    SQLLEN length = 0;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(stmt, 1, SQL_C_CHAR, out, in_size, &length);
    CHECK(SQL_SUCCESS == rc, "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ---------------------------------------------------------------- wide pieces */

enum { MAX_UNITS = 4096 };

/* UTF-16 units of UTF-8 bytes; the count. */
static int Utf16Of(const unsigned char* in, size_t n, SQLWCHAR* out)
{
    int units = 0;
    for (size_t i = 0; i < n;) {
        unsigned cp = in[i];
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        cp &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (in[i + k] & 0x3F);
        i += 1 + extra;
        if (cp >= 0x10000) {
            out[units++] = (SQLWCHAR)(0xD800 + ((cp - 0x10000) >> 10));
            out[units++] = (SQLWCHAR)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[units++] = (SQLWCHAR)cp;
        }
    }
    return units;
}

/* The server's UTF-16 units of row in_id of wide_texts, through its hex of
 * the UTF-8 octets (no wide conversion of the driver on the way). */
static int ServerUnits(SQLHDBC dbc, int in_id, SQLWCHAR* out)
{
    static char hex[4 * MAX_UNITS * 2 + 2];
    static unsigned char bytes[4 * MAX_UNITS];
    char sql[160];
    snprintf(sql, sizeof sql, "select encode(convert_to(t, 'UTF8'), 'hex') from wide_texts where id = %d", in_id);
    Text(dbc, sql, hex, sizeof hex);
    size_t n = strlen(hex) / 2;
    for (size_t i = 0; i < n; ++i) {
        unsigned v = 0;
        sscanf(hex + 2 * i, "%2x", &v);
        bytes[i] = (unsigned char)v;
    }
    return Utf16Of(bytes, n, out);
}

/* The texts: emoji only, mixed widths with pairs at odd and even unit
 * offsets, a single emoji, and BMP text. */
static const char* const kTexts[] = {
    "repeat('\U0001F600', 127)",
    "'a\U0001F600b\u65E5\U0001F601\U0001F602\u00E9x\U0001F603' || repeat('z\U0001F604\u00E9', 40)",
    "'\U0001F600'",
    "repeat('\u65E5\u672Cab', 30)",
    "repeat('\U0001F600\U0001F4A9q', 50)",
};
enum { TEXT_COUNT = sizeof kTexts / sizeof kTexts[0] };

/* A check inside the loop of pieces: the first failure ends the loop. */
#define PIECE_CHECK(cond, ...)      \
    {                               \
        CHECK(cond, __VA_ARGS__);   \
        if (!(cond)) {              \
            failed = 1;             \
            break;                  \
        }                           \
    }

/* SQLGetData of row in_id in pieces of in_size bytes, checked against
 * in_want (in_units units). */
static void CheckPieces(SQLHDBC dbc, int in_id, SQLLEN in_size, const SQLWCHAR* in_want, int in_units)
{
    static SQLWCHAR joined[MAX_UNITS + 8];
    SQLWCHAR buffer[600];
    char sql[96];
    snprintf(sql, sizeof sql, "select t from wide_texts where id = %d", in_id);
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    CHECK(SQL_SUCCEEDED(rc), "%s: %s", sql, Why(SQL_HANDLE_STMT, stmt));
    const int room = (int)(in_size / 2) - 1;
    const long size = (long)in_size;
    int got = 0;
    int calls = 0;
    int failed = 0;
    for (;;) {
        SQLLEN length = -99;
        memset(buffer, 0xEE, sizeof buffer);
        rc = SQLGetData(stmt, 1, SQL_C_WCHAR, buffer, in_size, &length);
        if (SQL_NO_DATA == rc)
            break;
        ++calls;
        PIECE_CHECK(calls <= in_units + 1, "text %d size %ld: no end after %d calls", in_id, size, calls);
        if (SQL_SUCCESS_WITH_INFO == rc) {
            /* A truncated piece is full, terminated, and says what is left. */
            PIECE_CHECK(length == 2 * (SQLLEN)(in_units - got),
                        "text %d size %ld piece %d: length %ld, %d units left", in_id, size, calls, (long)length,
                        in_units - got);
            PIECE_CHECK(0 == buffer[room] && got + room <= in_units,
                        "text %d size %ld piece %d: not %d units and a terminator", in_id, size, calls, room);
            memcpy(joined + got, buffer, (size_t)room * sizeof(SQLWCHAR));
            got += room;
            continue;
        }
        PIECE_CHECK(SQL_SUCCESS == rc, "text %d size %ld piece %d: rc %d %s", in_id, size, calls, rc,
                    Why(SQL_HANDLE_STMT, stmt));
        const int units = (int)(length / 2);
        PIECE_CHECK(length >= 0 && units <= room && got + units <= in_units && 0 == buffer[units],
                    "text %d size %ld last piece: length %ld", in_id, size, (long)length);
        memcpy(joined + got, buffer, (size_t)units * sizeof(SQLWCHAR));
        got += units;
    }
    int same = 0;
    while (same < got && same < in_units && joined[same] == in_want[same])
        ++same;
    CHECK(failed || (got == in_units && same == in_units),
          "text %d size %ld: joined %d units of %d, first difference at %d", in_id, size, got, in_units, same);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Bound columns of in_size bytes: the first piece of each row and its
 * length, by a rowset of one row fetched row by row and by one rowset of
 * every row (column-wise, stepping by in_size). */
static void CheckBound(SQLHDBC dbc, SQLLEN in_size, SQLWCHAR in_want[][MAX_UNITS], const int* in_units)
{
    enum { ROWS = TEXT_COUNT, MAX_SIZE = 600 };
    static unsigned char single[ROWS * MAX_SIZE];
    static unsigned char bulk[ROWS * MAX_SIZE];
    SQLLEN singleLength[ROWS], bulkLength[ROWS];
    SQLUSMALLINT statuses[ROWS];
    SQLULEN fetched = 0;
    const int room = (int)(in_size / 2) - 1;
    memset(single, 0xEE, sizeof single);
    memset(bulk, 0xEE, sizeof bulk);

    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select t from wide_texts order by id", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "bound select: %s", Why(SQL_HANDLE_STMT, stmt));
    for (int r = 0; r < ROWS; ++r) {
        SQLBindCol(stmt, 1, SQL_C_WCHAR, single + r * in_size, in_size, &singleLength[r]);
        rc = SQLFetch(stmt);
        CHECK(in_units[r] > room ? SQL_SUCCESS_WITH_INFO == rc : SQL_SUCCESS == rc, "row %d size %ld: rc %d",
              r + 1, (long)in_size, rc);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    stmt = NewStatement(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)ROWS, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"select t from wide_texts order by id", SQL_NTS);
    SQLBindCol(stmt, 1, SQL_C_WCHAR, bulk, in_size, bulkLength);
    rc = SQLFetch(stmt);
    CHECK(SQL_SUCCEEDED(rc) && fetched == ROWS, "bulk size %ld: rc %d, %lu rows %s", (long)in_size, rc,
          (unsigned long)fetched, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    for (int r = 0; r < ROWS; ++r) {
        const int units = in_units[r] < room ? in_units[r] : room;
        SQLWCHAR piece[MAX_SIZE / 2];
        memcpy(piece, single + r * in_size, (size_t)in_size);
        CHECK(0 == memcmp(piece, in_want[r], (size_t)units * sizeof(SQLWCHAR)) && 0 == piece[units],
              "row %d size %ld: the bound piece is not the first %d units", r + 1, (long)in_size, units);
        CHECK(singleLength[r] == 2 * (SQLLEN)in_units[r], "row %d size %ld: length %ld of %d units", r + 1,
              (long)in_size, (long)singleLength[r], in_units[r]);
        CHECK(0 == memcmp(single + r * in_size, bulk + r * in_size, (size_t)(units + 1) * sizeof(SQLWCHAR)) &&
                  singleLength[r] == bulkLength[r] &&
                  statuses[r] == (in_units[r] > room ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS),
              "row %d size %ld: bulk and row by row differ (lengths %ld, %ld, status %d)", r + 1, (long)in_size,
              (long)singleLength[r], (long)bulkLength[r], statuses[r]);
    }
}

static void TestWidePieces(SQLHDBC dbc)
{
    static SQLWCHAR want[TEXT_COUNT][MAX_UNITS];
    int units[TEXT_COUNT];
    Run(dbc, "create temp table wide_texts (id int, t varchar(1000))");
    for (int i = 0; i < TEXT_COUNT; ++i) {
        char sql[256];
        snprintf(sql, sizeof sql, "insert into wide_texts values (%d, %s)", i + 1, kTexts[i]);
        Run(dbc, sql);
        units[i] = ServerUnits(dbc, i + 1, want[i]);
        CHECK(units[i] > 0, "text %d is empty", i + 1);
    }
    /* Every size from 4 to 16 bytes, and some odd large ones: Qt's
     * varchar(127) buffer of 128 units, and odd counts of bytes. */
    static const SQLLEN sizes[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 101, 255, 256, 257, 511, 1021};
    for (size_t s = 0; s < sizeof sizes / sizeof sizes[0]; ++s) {
        for (int i = 0; i < TEXT_COUNT; ++i)
            CheckPieces(dbc, i + 1, sizes[s], want[i], units[i]);
        if (sizes[s] <= 600)
            CheckBound(dbc, sizes[s], want, units);
    }
}

/* ---------------------------------------------------------------- NULLs */

/* A NULL bound as binary (as Qt binds a NULL of no type) or as character
 * data, into a column of each type, directly and prepared: stored as NULL. */
static void TestNullOfAnyBoundType(SQLHDBC dbc)
{
    static const char* const types[] = {"int",  "smallint", "bigint",    "double precision", "numeric",
                                        "date", "time",     "timestamp", "timestamptz",      "boolean"};
    struct Binding {
        SQLSMALLINT cType, sqlType;
        const char* name;
    };
    static const struct Binding bindings[] = {{SQL_C_BINARY, SQL_VARBINARY, "binary"},
                                              {SQL_C_CHAR, SQL_VARCHAR, "char"}};
    for (size_t t = 0; t < sizeof types / sizeof types[0]; ++t) {
        char sql[160];
        snprintf(sql, sizeof sql, "create temp table null_into_%zu (i %s)", t, types[t]);
        Run(dbc, sql);
        snprintf(sql, sizeof sql, "insert into null_into_%zu (i) values (?)", t);
        int stored = 0;
        for (size_t b = 0; b < 2; ++b) {
            /* Direct; prepared, then bound (as Qt does); bound, then prepared. */
            for (int road = 0; road < 3; ++road) {
                const int prepared = road > 0;
                SQLHSTMT stmt = NewStatement(dbc);
                unsigned char buf[1] = {0};
                SQLLEN ind = SQL_NULL_DATA;
                SQLRETURN rc = SQL_SUCCESS;
                if (road == 1) {
                    rc = SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
                    CHECK(SQL_SUCCEEDED(rc), "prepare %s", Why(SQL_HANDLE_STMT, stmt));
                }
                rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, bindings[b].cType, bindings[b].sqlType, 1, 0, buf, 1,
                                      &ind);
                CHECK(SQL_SUCCEEDED(rc), "bind");
                if (road == 2) {
                    rc = SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
                    CHECK(SQL_SUCCEEDED(rc), "prepare %s", Why(SQL_HANDLE_STMT, stmt));
                }
                if (prepared) {
                    /* Twice: the statement prepared for the NULL is reused. */
                    for (int k = 0; k < 2; ++k) {
                        rc = SQLExecute(stmt);
                        CHECK(SQL_SUCCEEDED(rc), "%s NULL into %s, prepared (road %d): %s", bindings[b].name,
                              types[t], road, Why(SQL_HANDLE_STMT, stmt));
                        stored += SQL_SUCCEEDED(rc);
                    }
                } else {
                    rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
                    CHECK(SQL_SUCCEEDED(rc), "%s NULL into %s, direct: %s", bindings[b].name, types[t],
                          Why(SQL_HANDLE_STMT, stmt));
                    stored += SQL_SUCCEEDED(rc);
                }
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            }
        }
        /* A binary NULL given at execution (SQLPutData of SQL_NULL_DATA). */
        for (int prepared = 0; prepared < 2; ++prepared) {
            SQLHSTMT stmt = NewStatement(dbc);
            SQLLEN ind = SQL_LEN_DATA_AT_EXEC(0);
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS) : SQL_SUCCESS;
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 1, 0, (SQLPOINTER)1, 0, &ind);
            rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            SQLPOINTER token = NULL;
            if (SQL_NEED_DATA == rc)
                rc = SQLParamData(stmt, &token);
            if (SQL_NEED_DATA == rc) {
                SQLPutData(stmt, NULL, SQL_NULL_DATA);
                rc = SQLParamData(stmt, &token);
            }
            CHECK(SQL_SUCCEEDED(rc), "binary NULL at execution into %s, %s: %s", types[t],
                  prepared ? "prepared" : "direct", Why(SQL_HANDLE_STMT, stmt));
            stored += SQL_SUCCEEDED(rc);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
        char count[32];
        snprintf(sql, sizeof sql, "select count(*) from null_into_%zu where i is null", t);
        Text(dbc, sql, count, sizeof count);
        CHECK(atoi(count) == stored && stored == 12, "%s: %s NULLs stored of %d", types[t], count, stored);
    }

    /* A binary value after a NULL on the same prepared statement still goes
     * as bytea. */
    Run(dbc, "create temp table null_then_bytes (b bytea)");
    SQLHSTMT stmt = NewStatement(dbc);
    unsigned char bytes[3] = {0x00, 0xFF, 0x41};
    SQLLEN ind = SQL_NULL_DATA;
    SQLPrepare(stmt, (SQLCHAR*)"insert into null_then_bytes values (?)", SQL_NTS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 3, 0, bytes, 3, &ind);
    CHECK(SQL_SUCCEEDED(SQLExecute(stmt)), "NULL bytea: %s", Why(SQL_HANDLE_STMT, stmt));
    ind = 3;
    CHECK(SQL_SUCCEEDED(SQLExecute(stmt)), "bytes after NULL: %s", Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    char text[64];
    Text(dbc, "select coalesce(string_agg(coalesce(encode(b, 'hex'), 'NULL'), ','), '') from null_then_bytes", text,
         sizeof text);
    CHECK(0 == strcmp(text, "NULL,00ff41"), "bytea after NULL: %s", text);
}

/* A NULL of each declared type where only its declared type types it: the
 * server cannot infer "? is null" alone, so the NULL must go with the type
 * its value would go with. Direct, bound before SQLPrepare, and given at
 * execution (SQLPutData of SQL_NULL_DATA); the value of the same binding
 * runs too and gives the other answer. */
static void TestNullKeepsDeclaredType(SQLHDBC dbc)
{
    static const struct {
        SQLSMALLINT sqlType;
        const char* column;
        SQLULEN size;
        SQLSMALLINT digits;
        const char* value;
        const char* other;
    } types[] = {
        {SQL_INTEGER, "int", 0, 0, "7", "8"},
        {SQL_SMALLINT, "smallint", 0, 0, "7", "8"},
        {SQL_TINYINT, "smallint", 0, 0, "7", "8"},
        {SQL_BIGINT, "bigint", 0, 0, "9000000000", "8"},
        {SQL_NUMERIC, "numeric", 10, 2, "1.25", "2.5"},
        {SQL_DECIMAL, "numeric", 10, 2, "1.25", "2.5"},
        {SQL_REAL, "real", 0, 0, "1.5", "2.5"},
        {SQL_FLOAT, "double precision", 0, 0, "1.5", "2.5"},
        {SQL_DOUBLE, "double precision", 0, 0, "1.5", "2.5"},
        {SQL_TYPE_DATE, "date", 10, 0, "2011-02-16", "2011-02-17"},
        {SQL_TYPE_TIME, "time", 8, 0, "13:45:12", "13:45:13"},
        {SQL_TYPE_TIMESTAMP, "timestamp", 19, 0, "2011-02-16 13:45:12", "2011-02-16 13:45:13"},
        {SQL_BIT, "boolean", 1, 0, "1", "0"},
        {SQL_GUID, "uuid", 36, 0, "0e984725-c51c-4bf4-9960-e1c80e27aba0", "1e984725-c51c-4bf4-9960-e1c80e27aba0"},
    };
    enum { DIRECT, PREPARED, AT_EXEC_DIRECT, AT_EXEC_PREPARED, ROADS };
    static const char* const roads[] = {"direct", "bound, then prepared", "at execution, direct",
                                        "at execution, prepared"};
    for (size_t t = 0; t < sizeof types / sizeof types[0]; ++t) {
        char sql[200];
        snprintf(sql, sizeof sql, "create temp table null_filter_%zu (c %s)", t, types[t].column);
        Run(dbc, sql);
        snprintf(sql, sizeof sql, "insert into null_filter_%zu values ('%s'), ('%s')", t, types[t].value,
                 types[t].other);
        Run(dbc, sql);
        /* The filter in a query, and in a statement prepared on the server. */
        char filter[200], update[200];
        snprintf(filter, sizeof filter, "select count(*) from null_filter_%zu where (? is null or c = ?)", t);
        snprintf(update, sizeof update, "update null_filter_%zu set c = c where (? is null or c = ?)", t);
        const char* const texts[] = {"select ? is null", filter, update};
        static const char* const queries[] = {"is null", "filter", "update filter"};
        for (int road = 0; road < ROADS; ++road) {
            const int prepared = road == PREPARED || road == AT_EXEC_PREPARED;
            const int atExec = road >= AT_EXEC_DIRECT;
            for (int q = 0; q < 3; ++q) {
                const char* text = texts[q];
                const int markers = q ? 2 : 1;
                /* The NULL, then the value, on the same statement. */
                for (int isValue = 0; isValue < 2; ++isValue) {
                    SQLHSTMT stmt = NewStatement(dbc);
                    char buffer[64];
                    snprintf(buffer, sizeof buffer, "%s", types[t].value);
                    SQLLEN ind[2];
                    for (int k = 0; k < markers; ++k) {
                        ind[k] = isValue ? SQL_NTS : atExec ? SQL_LEN_DATA_AT_EXEC(0) : SQL_NULL_DATA;
                        SQLRETURN rc = SQLBindParameter(stmt, (SQLUSMALLINT)(k + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                                        types[t].sqlType, types[t].size, types[t].digits,
                                                        atExec && !isValue ? (SQLPOINTER)(intptr_t)(k + 1) : (SQLPOINTER)buffer,
                                                        isValue ? (SQLLEN)sizeof buffer : 0, &ind[k]);
                        CHECK(SQL_SUCCEEDED(rc), "bind %zu: %s", t, Why(SQL_HANDLE_STMT, stmt));
                    }
                    SQLRETURN rc = SQL_SUCCESS;
                    if (prepared) {
                        rc = SQLPrepare(stmt, (SQLCHAR*)text, SQL_NTS);
                        if (SQL_SUCCEEDED(rc))
                            rc = SQLExecute(stmt);
                    } else {
                        rc = SQLExecDirect(stmt, (SQLCHAR*)text, SQL_NTS);
                    }
                    SQLPOINTER token = NULL;
                    if (SQL_NEED_DATA == rc)
                        rc = SQLParamData(stmt, &token);
                    while (SQL_NEED_DATA == rc) {
                        SQLPutData(stmt, NULL, SQL_NULL_DATA);
                        rc = SQLParamData(stmt, &token);
                    }
                    char answer[16] = "";
                    SQLLEN length = 0;
                    if (q == 2) {
                        SQLLEN count = -1;
                        if (SQL_SUCCEEDED(rc))
                            rc = SQLRowCount(stmt, &count);
                        snprintf(answer, sizeof answer, "%ld", (long)count);
                    } else {
                        if (SQL_SUCCEEDED(rc))
                            rc = SQLFetch(stmt);
                        if (SQL_SUCCEEDED(rc))
                            rc = SQLGetData(stmt, 1, SQL_C_CHAR, answer, sizeof answer, &length);
                    }
                    /* "? is null" answers 1 for the NULL; the filter keeps both
                     * rows for the NULL and the value's row for the value. */
                    const char* want = q ? (isValue ? "1" : "2") : (isValue ? "0" : "1");
                    CHECK(SQL_SUCCESS == rc && 0 == strcmp(answer, want), "%s %s of SQL type %d, %s: rc %d '%s' %s",
                          isValue ? "value" : "NULL", queries[q], types[t].sqlType, roads[road], rc, answer,
                          Why(SQL_HANDLE_STMT, stmt));
                    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                    if (atExec)
                        break;
                }
            }
        }
    }
}

/* ---------------------------------------------------------------- times with time zone */

/* The ASCII characters of wide text. */
static void Narrow(const SQLWCHAR* in_text, SQLLEN in_bytes, char* out, size_t in_size)
{
    size_t n = 0;
    for (SQLLEN i = 0; i < in_bytes / 2 && n + 1 < in_size; ++i)
        out[n++] = in_text[i] < 0x80 ? (char)in_text[i] : '?';
    out[n] = 0;
}

/* A timestamp or time structure as the server writes the value: the
 * fraction without trailing zeros, " BC" for a negative year. */
static void StructText(const SQL_TIMESTAMP_STRUCT* in_ts, const SQL_TIME_STRUCT* in_time, char* out, size_t in_size)
{
    if (in_time) {
        snprintf(out, in_size, "%02u:%02u:%02u", in_time->hour, in_time->minute, in_time->second);
        return;
    }
    char fraction[16] = "";
    if (in_ts->fraction) {
        snprintf(fraction, sizeof fraction, ".%09lu", (unsigned long)in_ts->fraction);
        for (size_t n = strlen(fraction); fraction[n - 1] == '0'; --n)
            fraction[n - 1] = 0;
    }
    snprintf(out, in_size, "%04d-%02u-%02u %02u:%02u:%02u%s%s", abs(in_ts->year), in_ts->month, in_ts->day,
             in_ts->hour, in_ts->minute, in_ts->second, fraction, in_ts->year < 0 ? " BC" : "");
}

/* A timestamptz and a timetz read as character data, in a session whose
 * time zone is +05:30 (older dates have other offsets there, with minutes
 * and seconds): described as SQL_TYPE_TIMESTAMP or SQL_TYPE_TIME, a value
 * reads as the server's text of it as a timestamp or time (the session's
 * local time, no offset), the fields the structure gives, and fits the
 * display size; described as text (in_timetzAsText) a timetz keeps its
 * offset. SQLGetData as SQL_C_CHAR and SQL_C_WCHAR, then bound columns in one
 * rowset of every row. */
static void TestZonedTimeTexts(SQLHDBC dbc, const char* in_mode, int in_timetzAsText)
{
    static const char* const queries[] = {
        "select v, v::timestamp::text from (values (1, '2011-02-16 17:49:18.123456+00'::timestamptz), "
        "(2, '2011-02-16 17:49:18+00'), (3, '0044-03-15 12:00:00+00 BC'), (4, '1900-01-01 00:00:00+00'), "
        "(5, '2011-02-16 17:49:18.5+00'), (6, NULL)) s(k, v) order by k",
        "select v, v::time::text from (values (1, '13:45:12.345678+05:30'::timetz), (2, '07:00:00-08'), "
        "(3, '23:59:59.5+05:30'), (4, '00:00:00+05:53:28'), (5, '12:00:00+00'), (6, NULL)) s(k, v) order by k",
        "select v, v::text from (values (1, '13:45:12.345678+05:30'::timetz), (2, '07:00:00-08'), "
        "(3, '23:59:59.5+05:30'), (4, '00:00:00+05:53:28'), (5, '12:00:00+00'), (6, NULL)) s(k, v) order by k",
    };
    enum { ROWS = 6, WIDTH = 300 };
    Run(dbc, "set time zone 'Asia/Kolkata'");
    for (int q = 0; q < 2; ++q) {
        const int asText = q == 1 && in_timetzAsText;
        const char* values = queries[asText ? 2 : q];
        const char* what = q ? (asText ? "timetz as text" : "timetz") : "timestamptz";
        /* The value three times, read as SQL_C_CHAR, SQL_C_WCHAR and the
         * structure, and the server's text. */
        char sql[600];
        snprintf(sql, sizeof sql, "select v, v, v, t from (%s) s(v, t)", values);
        SQLHSTMT stmt = NewStatement(dbc);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "'%s' %s: rc %d %s", in_mode, what, rc, Why(SQL_HANDLE_STMT, stmt));
        char name[32];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLLEN display = 0;
        SQLDescribeCol(stmt, 1, (SQLCHAR*)name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        SQLColAttribute(stmt, 1, SQL_DESC_DISPLAY_SIZE, NULL, 0, NULL, &display);
        const SQLSMALLINT typed = q ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
        CHECK(asText ? type == SQL_VARCHAR || type == SQL_WVARCHAR : type == typed,
              "'%s' %s: described as type %d", in_mode, what, type);
        CHECK(display > 0 && display < WIDTH, "'%s' %s: display size %ld", in_mode, what, (long)display);
        char want[ROWS][64];
        int isNull[ROWS];
        for (int r = 0; r < ROWS && SQL_SUCCEEDED(rc); ++r) {
            rc = SQLFetch(stmt);
            SQLLEN length = 0;
            want[r][0] = 0;
            SQLGetData(stmt, 4, SQL_C_CHAR, want[r], sizeof want[r], &length);
            isNull[r] = length == SQL_NULL_DATA;
            /* As ODBC advises: a buffer of the display size and the terminator. */
            char text[WIDTH];
            SQLRETURN grc = SQLGetData(stmt, 1, SQL_C_CHAR, text, display + 1, &length);
            CHECK(isNull[r] ? SQL_SUCCESS == grc && length == SQL_NULL_DATA
                            : SQL_SUCCESS == grc && length <= display && 0 == strcmp(text, want[r]),
                  "'%s' %s row %d as SQL_C_CHAR: rc %d '%s' (%ld of display size %ld), the server's '%s' %s",
                  in_mode, what, r + 1, grc, text, (long)length, (long)display, want[r], Why(SQL_HANDLE_STMT, stmt));
            SQLWCHAR wide[WIDTH];
            char narrow[WIDTH];
            grc = SQLGetData(stmt, 2, SQL_C_WCHAR, wide, (display + 1) * (SQLLEN)sizeof(SQLWCHAR), &length);
            Narrow(wide, length, narrow, sizeof narrow);
            CHECK(isNull[r] ? SQL_SUCCESS == grc && length == SQL_NULL_DATA
                            : SQL_SUCCESS == grc && 0 == strcmp(narrow, want[r]),
                  "'%s' %s row %d as SQL_C_WCHAR: rc %d '%s', the server's '%s'", in_mode, what, r + 1, grc, narrow,
                  want[r]);
            if (isNull[r] || asText)
                continue;
            /* The structure gives the same fields. */
            SQL_TIMESTAMP_STRUCT ts;
            SQL_TIME_STRUCT time;
            grc = q ? SQLGetData(stmt, 3, SQL_C_TYPE_TIME, &time, sizeof time, &length)
                    : SQLGetData(stmt, 3, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &length);
            StructText(&ts, q ? &time : NULL, text, sizeof text);
            CHECK(SQL_SUCCEEDED(grc) && 0 == strncmp(text, want[r], q ? 8 : strlen(want[r]) + 1),
                  "'%s' %s row %d as a structure: rc %d '%s', the server's '%s'", in_mode, what, r + 1, grc, text,
                  want[r]);
        }
        CHECK(SQL_SUCCEEDED(rc), "'%s' %s: fetch rc %d %s", in_mode, what, rc, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);

        /* Bound columns (column-wise), one rowset of every row: the value as
         * SQL_C_CHAR and as SQL_C_WCHAR. */
        static char narrowCells[ROWS * WIDTH];
        static SQLWCHAR wideCells[ROWS * WIDTH];
        SQLLEN narrowLengths[ROWS], wideLengths[ROWS];
        SQLUSMALLINT statuses[ROWS];
        SQLULEN fetched = 0;
        stmt = NewStatement(dbc);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)ROWS, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        SQLBindCol(stmt, 1, SQL_C_CHAR, narrowCells, display + 1, narrowLengths);
        SQLBindCol(stmt, 2, SQL_C_WCHAR, wideCells, (display + 1) * (SQLLEN)sizeof(SQLWCHAR), wideLengths);
        rc = SQLFetch(stmt);
        CHECK(SQL_SUCCESS == rc && fetched == ROWS, "'%s' %s in bulk: rc %d, %lu rows %s", in_mode, what, rc,
              (unsigned long)fetched, Why(SQL_HANDLE_STMT, stmt));
        for (int r = 0; r < ROWS && SQL_SUCCEEDED(rc); ++r) {
            const char* cell = narrowCells + r * (display + 1);
            char narrow[WIDTH];
            Narrow(wideCells + r * (display + 1), wideLengths[r], narrow, sizeof narrow);
            CHECK(statuses[r] == SQL_ROW_SUCCESS &&
                      (isNull[r] ? narrowLengths[r] == SQL_NULL_DATA && wideLengths[r] == SQL_NULL_DATA
                                 : 0 == strcmp(cell, want[r]) && 0 == strcmp(narrow, want[r])),
                  "'%s' %s in bulk, row %d: status %u '%s' and '%s', the server's '%s'", in_mode, what, r + 1,
                  statuses[r], cell, narrow, want[r]);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* ---------------------------------------------------------------- numbers */

/* NaN and the infinities of numeric, float8 and float4 into every kind of
 * target, by SQLGetData row by row and by a bound column in a block fetch:
 * SQL_C_DOUBLE and SQL_C_FLOAT keep them; the exact targets (integers, BIT,
 * NUMERIC) refuse them as out of range (22003), the intervals as a field
 * overflow (22015). Each refusal is its own row's, and the rows around it
 * read 1. */
enum { NF_ROWS = 6 };
static const char* const kNonFiniteTexts[NF_ROWS] = {"1", "NaN", "1", "Infinity", "-Infinity", "1"};

typedef struct {
    SQLSMALLINT cType;
    SQLLEN size;
    const char* name;
    const char* refusal; /* NULL: the value is kept */
} NonFiniteTarget;

static const NonFiniteTarget kNonFiniteTargets[] = {
    {SQL_C_DOUBLE, sizeof(double), "DOUBLE", NULL},
    {SQL_C_FLOAT, sizeof(float), "FLOAT", NULL},
    {SQL_C_SLONG, sizeof(SQLINTEGER), "SLONG", "22003"},
    {SQL_C_SBIGINT, sizeof(SQLBIGINT), "SBIGINT", "22003"},
    {SQL_C_UTINYINT, 1, "UTINYINT", "22003"},
    {SQL_C_SSHORT, sizeof(SQLSMALLINT), "SSHORT", "22003"},
    {SQL_C_BIT, 1, "BIT", "22003"},
    {SQL_C_NUMERIC, sizeof(SQL_NUMERIC_STRUCT), "NUMERIC", "22003"},
    {SQL_C_INTERVAL_SECOND, sizeof(SQL_INTERVAL_STRUCT), "INTERVAL_SECOND", "22015"},
    {SQL_C_INTERVAL_DAY, sizeof(SQL_INTERVAL_STRUCT), "INTERVAL_DAY", "22015"},
};
enum { NF_TARGETS = sizeof kNonFiniteTargets / sizeof kNonFiniteTargets[0] };

/* Whether the cell of row in_row (0-based) holds what it should: 1 in the
 * target's form, or the kept NaN or infinity. */
static int NonFiniteCellRight(const NonFiniteTarget* t, int in_row, const unsigned char* in_cell, SQLLEN in_length)
{
    const char* text = kNonFiniteTexts[in_row];
    if (in_length != t->size)
        return 0;
    if (SQL_C_DOUBLE == t->cType || SQL_C_FLOAT == t->cType) {
        double v = 0;
        if (SQL_C_DOUBLE == t->cType)
            memcpy(&v, in_cell, sizeof v);
        else {
            float f = 0;
            memcpy(&f, in_cell, sizeof f);
            v = f;
        }
        if (0 == strcmp(text, "NaN"))
            return isnan(v);
        if (0 == strcmp(text, "Infinity"))
            return isinf(v) && v > 0;
        if (0 == strcmp(text, "-Infinity"))
            return isinf(v) && v < 0;
        return v == 1.0;
    }
    switch (t->cType) {
    case SQL_C_SLONG: {
        SQLINTEGER v;
        memcpy(&v, in_cell, sizeof v);
        return v == 1;
    }
    case SQL_C_SBIGINT: {
        SQLBIGINT v;
        memcpy(&v, in_cell, sizeof v);
        return v == 1;
    }
    case SQL_C_SSHORT: {
        SQLSMALLINT v;
        memcpy(&v, in_cell, sizeof v);
        return v == 1;
    }
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
        return in_cell[0] == 1;
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n;
        memcpy(&n, in_cell, sizeof n);
        int rest = 0;
        for (size_t b = 1; b < sizeof n.val; ++b)
            rest |= n.val[b];
        return n.sign == 1 && n.scale == 0 && n.val[0] == 1 && !rest;
    }
    case SQL_C_INTERVAL_SECOND:
    case SQL_C_INTERVAL_DAY: {
        SQL_INTERVAL_STRUCT iv;
        memcpy(&iv, in_cell, sizeof iv);
        const int second = SQL_C_INTERVAL_SECOND == t->cType;
        return iv.interval_type == (second ? SQL_IS_SECOND : SQL_IS_DAY) && !iv.interval_sign &&
               (second ? iv.intval.day_second.second == 1 && iv.intval.day_second.day == 0 &&
                             iv.intval.day_second.fraction == 0
                       : iv.intval.day_second.day == 1 && iv.intval.day_second.second == 0);
    }
    }
    return 0;
}

static int NonFiniteRefused(const NonFiniteTarget* t, int in_row)
{
    return t->refusal && 0 != strcmp(kNonFiniteTexts[in_row], "1");
}

/* Row by row by SQLGetData, on a fresh statement and again on it reused. */
static void CheckNonFiniteByGetData(SQLHDBC dbc, const char* in_what, const char* in_query,
                                    const NonFiniteTarget* t)
{
    SQLHSTMT stmt = NewStatement(dbc);
    for (int use = 0; use < 2; ++use) {
        const char* reuse = use ? " (reused)" : "";
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_query, SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "%s%s: %s", in_what, reuse, Why(SQL_HANDLE_STMT, stmt));
        for (int r = 0; r < NF_ROWS && SQL_SUCCEEDED(rc); ++r) {
            rc = SQLFetch(stmt);
            CHECK(SQL_SUCCESS == rc, "%s%s row %d: fetch rc %d %s", in_what, reuse, r + 1, rc,
                  Why(SQL_HANDLE_STMT, stmt));
            unsigned char cell[32];
            memset(cell, 0xEE, sizeof cell);
            SQLLEN length = -99;
            SQLRETURN grc = SQLGetData(stmt, 1, t->cType, cell, sizeof cell, &length);
            if (NonFiniteRefused(t, r)) {
                SQLCHAR state[6] = "", text[8];
                SQLINTEGER native = 0;
                SQLSMALLINT textLength = 0;
                SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &textLength);
                CHECK(SQL_ERROR == grc && 0 == strcmp((const char*)state, t->refusal),
                      "%s%s: '%s' into %s by SQLGetData: rc %d %s, not %s", in_what, reuse, kNonFiniteTexts[r],
                      t->name, grc, Why(SQL_HANDLE_STMT, stmt), t->refusal);
            } else {
                CHECK(SQL_SUCCESS == grc && NonFiniteCellRight(t, r, cell, length),
                      "%s%s: '%s' into %s by SQLGetData: rc %d length %ld %s", in_what, reuse, kNonFiniteTexts[r],
                      t->name, grc, (long)length, Why(SQL_HANDLE_STMT, stmt));
            }
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* One block of every row, the column bound column-wise (the cells of a
 * fixed-size type follow each other): each refused row is SQL_ROW_ERROR
 * with one record naming it, the others hold their values. On a fresh
 * statement and again on it reused. */
static void CheckNonFiniteInBlock(SQLHDBC dbc, const char* in_what, const char* in_query, const NonFiniteTarget* t)
{
    unsigned char cells[NF_ROWS * 32];
    SQLLEN lengths[NF_ROWS];
    SQLUSMALLINT statuses[NF_ROWS];
    SQLULEN fetched = 0;
    int refused = 0;
    for (int r = 0; r < NF_ROWS; ++r)
        refused += NonFiniteRefused(t, r);
    SQLHSTMT stmt = NewStatement(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)NF_ROWS, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 1, t->cType, cells, (SQLLEN)sizeof cells / NF_ROWS, lengths);
    for (int use = 0; use < 2; ++use) {
        const char* reuse = use ? " (reused)" : "";
        memset(cells, 0xEE, sizeof cells);
        fetched = 0;
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_query, SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        CHECK((refused ? SQL_SUCCESS_WITH_INFO == rc : SQL_SUCCESS == rc) && fetched == NF_ROWS,
              "%s%s into %s in a block: rc %d, %lu rows %s", in_what, reuse, t->name, rc, (unsigned long)fetched,
              Why(SQL_HANDLE_STMT, stmt));
        for (int r = 0; r < NF_ROWS; ++r) {
            const int ok = NonFiniteRefused(t, r)
                               ? SQL_ROW_ERROR == statuses[r]
                               : SQL_ROW_SUCCESS == statuses[r] &&
                                     NonFiniteCellRight(t, r, cells + r * t->size, lengths[r]);
            CHECK(ok, "%s%s: '%s' into %s in a block, row %d: status %u length %ld", in_what, reuse,
                  kNonFiniteTexts[r], t->name, r + 1, statuses[r], (long)lengths[r]);
        }
        int records = 0;
        for (SQLSMALLINT n = 1;; ++n) {
            SQLCHAR state[6] = "", text[8];
            SQLINTEGER native = 0;
            SQLSMALLINT textLength = 0;
            if (!SQL_SUCCEEDED(
                    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, n, state, &native, text, sizeof text, &textLength)))
                break;
            SQLLEN row = 0;
            SQLGetDiagField(SQL_HANDLE_STMT, stmt, n, SQL_DIAG_ROW_NUMBER, &row, 0, NULL);
            ++records;
            CHECK(row >= 1 && row <= NF_ROWS && NonFiniteRefused(t, (int)row - 1) &&
                      0 == strcmp((const char*)state, t->refusal),
                  "%s%s into %s in a block: record %d is %s at row %ld, not %s", in_what, reuse, t->name, n, state,
                  (long)row, t->refusal ? t->refusal : "none");
        }
        CHECK(records == refused, "%s%s into %s in a block: %d records for %d refused rows", in_what, reuse,
              t->name, records, refused);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void TestNonFiniteTargets(SQLHDBC dbc, const char* in_mode)
{
    static const char* const sources[] = {"numeric", "float8", "float4"};
    for (size_t s = 0; s < sizeof sources / sizeof sources[0]; ++s) {
        char query[320], what[96];
        snprintf(query, sizeof query,
                 "select v from (values (1, '%s'::%s), (2, '%s'), (3, '%s'), (4, '%s'), (5, '%s'), (6, '%s')) "
                 "s(k, v) order by k",
                 kNonFiniteTexts[0], sources[s], kNonFiniteTexts[1], kNonFiniteTexts[2], kNonFiniteTexts[3],
                 kNonFiniteTexts[4], kNonFiniteTexts[5]);
        snprintf(what, sizeof what, "'%s' %s", in_mode, sources[s]);
        for (int t = 0; t < NF_TARGETS; ++t) {
            CheckNonFiniteByGetData(dbc, what, query, &kNonFiniteTargets[t]);
            CheckNonFiniteInBlock(dbc, what, query, &kNonFiniteTargets[t]);
        }
    }
}

/* Float infinities into a REAL parameter, integers into NUMERIC with column
 * size 0, as the server received them. */
static void TestNumberParameters(SQLHDBC dbc)
{
    for (int sign = 0; sign < 2; ++sign) {
        SQLHSTMT stmt = NewStatement(dbc);
        float value = sign ? -INFINITY : INFINITY;
        SQLLEN ind = 0;
        char out[32] = "";
        SQLLEN length = 0;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_FLOAT, SQL_REAL, 0, 0, &value, 0, &ind);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select encode(float4send(?::float4), 'hex')", SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 1, SQL_C_CHAR, out, sizeof out, &length);
        CHECK(SQL_SUCCESS == rc && 0 == strcmp(out, sign ? "ff800000" : "7f800000"), "%sinfinity into REAL: %s %s",
              sign ? "-" : "", out, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    struct Case {
        SQLSMALLINT cType, sqlType;
        long long sbig;
        unsigned long long ubig;
        const char* want;
    };
    static const struct Case cases[] = {
        {SQL_C_SBIGINT, SQL_NUMERIC, 5, 0, "5"},
        {SQL_C_SBIGINT, SQL_DECIMAL, -9223372036854775807LL - 1, 0, "-9223372036854775808"},
        {SQL_C_UBIGINT, SQL_NUMERIC, 0, 18446744073709551615ULL, "18446744073709551615"},
        {SQL_C_SLONG, SQL_DECIMAL, 123456, 0, "123456"},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        for (int prepared = 0; prepared < 2; ++prepared) {
            SQLHSTMT stmt = NewStatement(dbc);
            long long s = cases[c].sbig;
            unsigned long long u = cases[c].ubig;
            SQLINTEGER l = (SQLINTEGER)cases[c].sbig;
            void* value = cases[c].cType == SQL_C_UBIGINT ? (void*)&u : cases[c].cType == SQL_C_SLONG ? (void*)&l : (void*)&s;
            SQLLEN ind = 0, length = 0;
            char out[48] = "";
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cases[c].cType, cases[c].sqlType, 0, 0, value, 0, &ind);
            const char* sql = "select (?::numeric)::text";
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS) : SQL_SUCCESS;
            if (SQL_SUCCEEDED(rc))
                rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt);
            if (SQL_SUCCEEDED(rc))
                rc = SQLGetData(stmt, 1, SQL_C_CHAR, out, sizeof out, &length);
            CHECK(SQL_SUCCESS == rc && 0 == strcmp(out, cases[c].want), "case %zu %s, column size 0: %s %s", c,
                  prepared ? "prepared" : "direct", out, Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
}

/* ---------------------------------------------------------------- C DEFAULT */

enum { DEFAULT_ROWS = 3, DEFAULT_BUFFER = 48 };

/* One read of the query's cells into in_cType: rc, SQLSTATEs, length and
 * the buffer's bytes (filled with 0xAB first), by SQLGetData (in_road 0), a
 * bound column on one row (1) or a bound column in one rowset of
 * DEFAULT_ROWS rows (2, the answer of each row). */
static void ReadCells(SQLHDBC dbc, const char* in_sql, SQLSMALLINT in_cType, int in_road, char* out,
                      size_t in_size)
{
    SQLHSTMT stmt = NewStatement(dbc);
    unsigned char buffers[DEFAULT_ROWS][DEFAULT_BUFFER];
    SQLLEN lengths[DEFAULT_ROWS] = {-77, -77, -77};
    SQLUSMALLINT statuses[DEFAULT_ROWS] = {99, 99, 99};
    memset(buffers, 0xAB, sizeof buffers);
    if (2 == in_road) {
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)DEFAULT_ROWS, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    }
    if (in_road)
        SQLBindCol(stmt, 1, in_cType, buffers, DEFAULT_BUFFER, lengths);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc) && !in_road)
        rc = SQLGetData(stmt, 1, in_cType, buffers, DEFAULT_BUFFER, lengths);
    size_t n = (size_t)snprintf(out, in_size, "rc %d %s:", rc, JoinStates(SQLGetDiagRec, SQL_HANDLE_STMT, stmt));
    for (int r = 0; r < (2 == in_road ? DEFAULT_ROWS : 1) && n < in_size; ++r) {
        n += (size_t)snprintf(out + n, in_size - n, " [status %d length %ld", 2 == in_road ? statuses[r] : -1,
                              (long)lengths[r]);
        for (int b = 0; b < DEFAULT_BUFFER && n < in_size; ++b)
            n += (size_t)snprintf(out + n, in_size - n, "%s%02x", b ? "" : " ", buffers[r][b]);
        if (n < in_size)
            n += (size_t)snprintf(out + n, in_size - n, "]");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* SQL_C_DEFAULT is the column's default C type (ODBC's table): a cell read
 * with it answers exactly what the same cell answers read with that type,
 * by SQLGetData, a bound column and a bound rowset: NUMERIC and DECIMAL as
 * the server's C CHAR text, narrow text (UseUnicode=0, and bools as
 * characters) as C CHAR in the application's encoding, wide text as C
 * WCHAR, and fixed-size values in column-wise arrays whose elements lie the
 * size of the default C type apart, whatever the buffer length. */
static void TestDefaultCType(const char* in_mode)
{
    static const struct {
        const char* expression;
        SQLSMALLINT cType;       /* the default C type with UseUnicode on */
        SQLSMALLINT narrowCType; /* and off */
    } cases[] = {
        {"-0.5::numeric", SQL_C_CHAR, SQL_C_CHAR},
        {"0.000001::numeric(12,6)", SQL_C_CHAR, SQL_C_CHAR},
        {"'NaN'::numeric", SQL_C_CHAR, SQL_C_CHAR},
        {"12345678901234567890.5::numeric", SQL_C_CHAR, SQL_C_CHAR},
        {"'-0.25'::money", SQL_C_CHAR, SQL_C_CHAR},
        {"'h\xc3\xa9llo w\xc3\xb6rld'::varchar", SQL_C_WCHAR, SQL_C_CHAR},
        {"'ab'::char(4)", SQL_C_WCHAR, SQL_C_CHAR},
        {"true", SQL_C_CHAR, SQL_C_CHAR},
        {"7::int", SQL_C_SLONG, SQL_C_SLONG},
        {"'2011-02-16'::date", SQL_C_TYPE_DATE, SQL_C_TYPE_DATE},
        {"1.5::float8", SQL_C_DOUBLE, SQL_C_DOUBLE},
    };
    static const char* const ROADS[] = {"SQLGetData", "bound", "bound rowset"};
    for (int narrow = 0; narrow < 2; ++narrow) {
        char keys[128];
        snprintf(keys, sizeof keys, "%s%s", in_mode, narrow ? ";UseUnicode=0" : "");
        SQLHDBC dbc = ConnectTo(g_env, g_conn, keys);
        for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
            char sql[160];
            snprintf(sql, sizeof sql, "select %s from generate_series(1, %d)", cases[c].expression, DEFAULT_ROWS);
            const SQLSMALLINT cType = narrow ? cases[c].narrowCType : cases[c].cType;
            for (int road = 0; road < 3; ++road) {
                static char got[2048], want[2048];
                ReadCells(dbc, sql, SQL_C_DEFAULT, road, got, sizeof got);
                ReadCells(dbc, sql, cType, road, want, sizeof want);
                CHECK(0 == strcmp(got, want), "%s%s, %s by %s: C DEFAULT %s, C type %d %s", in_mode,
                      narrow ? " narrow" : "", cases[c].expression, ROADS[road], got, cType, want);
            }
        }
        EndConnection(dbc);
    }
}

/* A GUID read as text gives the same text by SQLGetData, a bound column and
 * every row of a bound rowset (the server's GUID, in whatever letter case),
 * and a buffer too small for its 36 characters is 22003 with nothing
 * written on every road (ODBC's rule for GUID into text), never a cut text. */
static void TestGuidText(SQLHDBC dbc)
{
    static const char* const sql =
        "select '0e984725-c51c-4bf4-9960-e1c80e27aba0'::uuid from generate_series(1, 3)";
    static const SQLSMALLINT cTypes[] = {SQL_C_CHAR, SQL_C_WCHAR};
    for (size_t t = 0; t < 2; ++t) {
        const SQLLEN unit = SQL_C_CHAR == cTypes[t] ? 1 : 2;
        char first[40] = "";
        for (int road = 0; road < 3; ++road)
            for (int small = 0; small < 2; ++small) {
                const SQLLEN size = small ? 20 * unit : 37 * unit;
                SQLHSTMT stmt = NewStatement(dbc);
                unsigned char buffers[DEFAULT_ROWS][80];
                SQLLEN lengths[DEFAULT_ROWS] = {-77, -77, -77};
                SQLUSMALLINT statuses[DEFAULT_ROWS] = {99, 99, 99};
                const int rows = 2 == road ? DEFAULT_ROWS : 1;
                memset(buffers, 0xAB, sizeof buffers);
                if (2 == road) {
                    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)DEFAULT_ROWS, 0);
                    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
                }
                if (road)
                    SQLBindCol(stmt, 1, cTypes[t], buffers, size, lengths);
                SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
                if (SQL_SUCCEEDED(rc))
                    rc = SQLFetch(stmt);
                if (SQL_SUCCEEDED(rc) && !road)
                    rc = SQLGetData(stmt, 1, cTypes[t], buffers, size, lengths);
                for (int r = 0; r < rows; ++r) {
                    const unsigned char* cell = (const unsigned char*)buffers + (size_t)r * (size_t)size;
                    if (small) {
                        CHECK(SQL_ERROR == rc && StatementHasState(stmt, "22003") && 0xAB == cell[0] &&
                                  (2 != road || SQL_ROW_ERROR == statuses[r]),
                              "GUID into %ld bytes of C type %d by road %d, row %d: rc %d byte %02x %s", (long)size,
                              cTypes[t], road, r + 1, rc, cell[0], Why(SQL_HANDLE_STMT, stmt));
                        continue;
                    }
                    char text[40];
                    for (int i = 0; i < 36; ++i)
                        text[i] = (char)cell[i * unit];
                    text[36] = 0;
                    if (!first[0])
                        strcpy(first, text);
                    CHECK(SQL_SUCCESS == rc && 36 * unit == lengths[r] && 0 == strcmp(text, first) &&
                              0 == strcasecmp(text, "0e984725-c51c-4bf4-9960-e1c80e27aba0"),
                          "GUID as C type %d by road %d, row %d: rc %d length %ld %s, first %s %s", cTypes[t], road,
                          r + 1, rc, (long)lengths[r], text, first, Why(SQL_HANDLE_STMT, stmt));
                }
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            }
    }
}

/* A number's text into a character buffer too small for one whole digit is
 * 22003 with nothing written: a C WCHAR buffer of 1 byte (less than one code
 * unit) as a C CHAR buffer of 1 byte, again at the next SQLGetData and for
 * every row of a bound rowset, never a truncated piece after which the value
 * is gone. */
static void TestNumberIntoTinyWideBuffer(SQLHDBC dbc)
{
    static const char* const values[] = {"12345::int", "1.5::numeric", "-2.5::float8", "7::smallint"};
    static const SQLSMALLINT cTypes[] = {SQL_C_CHAR, SQL_C_WCHAR};
    for (size_t v = 0; v < sizeof values / sizeof values[0]; ++v)
        for (size_t t = 0; t < 2; ++t) {
            char sql[64];
            snprintf(sql, sizeof sql, "select %s", values[v]);
            SQLHSTMT stmt = NewStatement(dbc);
            SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt);
            CHECK(SQL_SUCCESS == rc, "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
            for (int call = 0; call < 2; ++call) {
                unsigned char buffer[4] = {0xAB, 0xAB, 0xAB, 0xAB};
                SQLLEN length = -77;
                rc = SQLGetData(stmt, 1, cTypes[t], buffer, 1, &length);
                CHECK(SQL_ERROR == rc && StatementHasState(stmt, "22003") && 0xAB == buffer[0],
                      "%s into a 1-byte C type %d buffer, call %d: rc %d byte %02x %s", sql, cTypes[t], call + 1,
                      rc, buffer[0], Why(SQL_HANDLE_STMT, stmt));
            }
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);

            /* The same buffers bound in a rowset: every row's error. */
            snprintf(sql, sizeof sql, "select %s from generate_series(1, %d)", values[v], DEFAULT_ROWS);
            stmt = NewStatement(dbc);
            unsigned char buffers[DEFAULT_ROWS] = {0xAB, 0xAB, 0xAB};
            SQLLEN lengths[DEFAULT_ROWS];
            SQLUSMALLINT statuses[DEFAULT_ROWS] = {99, 99, 99};
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)DEFAULT_ROWS, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
            SQLBindCol(stmt, 1, cTypes[t], buffers, 1, lengths);
            rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt);
            for (int r = 0; r < DEFAULT_ROWS; ++r)
                CHECK(SQL_ERROR == rc && StatementHasState(stmt, "22003") && SQL_ROW_ERROR == statuses[r] &&
                          0xAB == buffers[r],
                      "%s into 1-byte C type %d buffers of a rowset, row %d: rc %d status %d byte %02x %s", sql,
                      cTypes[t], r + 1, rc, statuses[r], buffers[r], Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (!g_env)
        return 1;
    SQLHDBC dbc = ConnectTo(g_env, g_conn, "");
    TestWidePieces(dbc);
    TestNullOfAnyBoundType(dbc);
    TestNumberParameters(dbc);
    EndConnection(dbc);

    /* Declare/fetch reads the same pieces. */
    dbc = ConnectTo(g_env, g_conn, ";UseDeclareFetch=1");
    TestWidePieces(dbc);
    EndConnection(dbc);

    /* NULLs, zoned times and non-finite numbers in every fetch mode, times also described as text. */
    static const char* const modes[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=2",
                                        ";UseMultipleStatements=1"};
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; ++m) {
        dbc = ConnectTo(g_env, g_conn, modes[m]);
        TestNullKeepsDeclaredType(dbc);
        TestZonedTimeTexts(dbc, modes[m], 0);
        TestNonFiniteTargets(dbc, modes[m]);
        TestNumberIntoTinyWideBuffer(dbc);
        TestGuidText(dbc);
        EndConnection(dbc);
        TestDefaultCType(modes[m]);
        char extra[96];
        snprintf(extra, sizeof extra, "%s;TimetzAsVarchar=1", modes[m]);
        dbc = ConnectTo(g_env, g_conn, extra);
        TestZonedTimeTexts(dbc, extra, 1);
        EndConnection(dbc);
    }

    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

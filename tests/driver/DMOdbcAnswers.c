/* What the driver answers where ODBC's reference gives the answer, and what
 * it says it allows, through unixODBC against PostgreSQL behind the gateway,
 * in every fetch mode: SQLGetData over a block cursor, describing a statement
 * without a result set, exact numbers into C intervals, NULLs and values
 * into C types their column refuses, SQL_DESC_COUNT whatever the column
 * number, statement text not valid in its encoding, C integers into short
 * character parameters, interval parameter types,
 * SQL_MAX_CONCURRENT_ACTIVITIES against what a second statement meets,
 * SQL_ATTR_TXN_ISOLATION against the server's SHOW transaction_isolation, and
 * a query's row count against its rows.
 * Usage: dm_odbc_answers DRIVER.so MESSAGES_DIR [MODE] (under
 * with_gateway.sh); MODE is one of default, singlerow, declarefetch and
 * multistatements, every mode when none is named. In the default mode,
 * with PLENTH_PSQLODBC_SO naming psqlODBC, the answers both drivers share
 * are checked on it too. */
#include <sql.h>
#include <sqlext.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "DMSession.h"

static SQLHENV g_env;
static const char* g_conn;
static const char* g_driver; /* the driver object's path */

/* Per fetch mode: where a query's rows stream from the server as they are
 * fetched; a batch runs without a declare/fetch cursor, its results whole. */
static const int STREAMS[] = {0, 1, 1, 0};
static const int BATCH_STREAMS[] = {0, 1, 0, 0};

static const char* g_mode;   /* the mode's name, for the messages */
static const char* g_suffix; /* its connection-string keys */

static int StateIs(SQLSMALLINT in_kind, SQLHANDLE in_handle, const char* in_state)
{
    return 0 == strncmp(Why(in_kind, in_handle), in_state, 5);
}

/* From rc on: executes sql on stmt (none: already executed), fetches and
 * reads column as in_cType; the first failing call's return code. */
static SQLRETURN Read(SQLHSTMT stmt, SQLRETURN rc, const char* sql, SQLUSMALLINT column, SQLSMALLINT in_cType,
                      void* out, SQLLEN in_size)
{
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(rc) && sql)
        rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(stmt, column, in_cType, out, in_size, &length);
    return rc;
}

/* The first column of the first row of a query as text ("" on failure). */
static const char* Text(SQLHDBC dbc, const char* sql)
{
    static char text[128];
    text[0] = 0;
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = Read(stmt, SQL_SUCCESS, sql, 1, SQL_C_CHAR, text, sizeof text);
    CHECK(SQL_SUCCEEDED(rc), "%s: %s: rc %d %s", g_mode, sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return text;
}

static void Exec(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "%s: %s: rc %d %s", g_mode, sql, rc,
          Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ODBC's SQLGetData reference: on a forward-only block cursor of a driver
 * without SQL_GD_BLOCK, HY109, however many rows the rowset holds. */
static void TestGetDataOnBlockCursor(SQLHDBC dbc)
{
    static const int totals[] = {1, 5, 7};
    for (int t = 0; t < 3; t++) {
        char sql[128];
        snprintf(sql, sizeof sql, "select g, g * 10 from generate_series(1, %d) g", totals[t]);
        SQLHSTMT stmt = NewStatement(dbc);
        SQLINTEGER first[5], second = 0;
        SQLLEN lengths[5], length = 0;
        SQLULEN fetched = 0;
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)5, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLBindCol(stmt, 1, SQL_C_SLONG, first, 0, lengths);
        CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)), "%s: %s", g_mode, sql);
        int rowsets = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            rowsets++;
            SQLRETURN rc = SQLGetData(stmt, 2, SQL_C_SLONG, &second, 0, &length);
            CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "HY109"),
                  "%s: %d rows, rowset %d of %lu rows: SQLGetData rc %d %s", g_mode, totals[t], rowsets,
                  (unsigned long)fetched, rc, Why(SQL_HANDLE_STMT, stmt));
        }
        CHECK(rowsets == (totals[t] + 4) / 5, "%s: %d rows in %d rowsets", g_mode, totals[t], rowsets);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    /* A rowset of one row again: SQLGetData reads. */
    SQLHSTMT stmt = NewStatement(dbc);
    SQLINTEGER value = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
    SQLRETURN rc = Read(stmt, SQL_SUCCESS, "select 4, 40", 2, SQL_C_SLONG, &value, 0);
    CHECK(SQL_SUCCEEDED(rc) && value == 40, "%s: rowset of one: rc %d %d %s", g_mode, rc, (int)value,
          Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* SQLDescribeCol and SQLColAttribute on an executed INSERT: 07005, which
 * ODBC gives for both ("did not return a result set"). */
static void TestDescribeWithoutResultSet(SQLHDBC dbc)
{
    Exec(dbc, "create temporary table if not exists answers_t (a int)");
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"insert into answers_t values (1)", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: insert rc %d %s", g_mode, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLCHAR name[32];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    rc = SQLDescribeCol(stmt, 1, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
    CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "07005"), "%s: SQLDescribeCol rc %d %s", g_mode,
          rc, Why(SQL_HANDLE_STMT, stmt));
    SQLLEN numeric = 0;
    rc = SQLColAttribute(stmt, 1, SQL_DESC_TYPE, NULL, 0, NULL, &numeric);
    CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "07005"), "%s: SQLColAttribute rc %d %s", g_mode,
          rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The exact numeric types of the server, each a source of the driver's
 * (int2, int4, oid and xid its integers, int8, numeric and money its
 * decimals), and the values a case reads: oid and xid take no sign. */
static const struct {
    const char* type;
    int takesSign;
} EXACT_TYPES[] = {{"smallint", 1}, {"int", 1},           {"bigint", 1}, {"oid", 0},
                   {"xid", 0},      {"numeric(10, 0)", 1}, {"money", 1}};
static const char* const EXACT_VALUES[] = {"5", "0", "-7", "NULL"};

/* Every C interval type: the single-field ones first. */
static const SQLSMALLINT C_INTERVALS[] = {
    SQL_C_INTERVAL_YEAR,          SQL_C_INTERVAL_MONTH,         SQL_C_INTERVAL_DAY,
    SQL_C_INTERVAL_HOUR,          SQL_C_INTERVAL_MINUTE,        SQL_C_INTERVAL_SECOND,
    SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_C_INTERVAL_DAY_TO_HOUR,   SQL_C_INTERVAL_DAY_TO_MINUTE,
    SQL_C_INTERVAL_DAY_TO_SECOND, SQL_C_INTERVAL_HOUR_TO_MINUTE, SQL_C_INTERVAL_HOUR_TO_SECOND,
    SQL_C_INTERVAL_MINUTE_TO_SECOND};
enum { SINGLE_FIELD_INTERVALS = 6 };

/* A statement that fetches rowsets of three rows, with their statuses and
 * count in out_status and *out_fetched. */
static SQLHSTMT NewRowsetStatement(SQLHDBC dbc, SQLUSMALLINT* out_status, SQLULEN* out_fetched)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, out_status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, out_fetched, 0);
    return stmt;
}

/* The one field of a single-field interval. */
static SQLUINTEGER LeadingField(const SQL_INTERVAL_STRUCT* in_interval, SQLSMALLINT in_cType)
{
    switch (in_cType) {
    case SQL_C_INTERVAL_YEAR: return in_interval->intval.year_month.year;
    case SQL_C_INTERVAL_MONTH: return in_interval->intval.year_month.month;
    case SQL_C_INTERVAL_DAY: return in_interval->intval.day_second.day;
    case SQL_C_INTERVAL_HOUR: return in_interval->intval.day_second.hour;
    case SQL_C_INTERVAL_MINUTE: return in_interval->intval.day_second.minute;
    default: return in_interval->intval.day_second.second;
    }
}

/* A read value against what ODBC's table of numeric sources gives: into a
 * single-field interval the number with its sign, into a multi-field one
 * 22015 whatever the value (0 included), and a NULL SQL_NULL_DATA into
 * every one; the failure's description, or null. */
static const char* IntervalAnswerIsWrong(SQLHSTMT stmt, SQLRETURN rc, SQLSMALLINT in_cType, int in_single,
                                         const char* in_value, const SQL_INTERVAL_STRUCT* in_interval,
                                         SQLLEN in_length)
{
    static char why[700];
    const int isNull = 0 == strcmp(in_value, "NULL");
    const long value = atol(in_value);
    if (isNull) {
        if (rc == SQL_SUCCESS && in_length == SQL_NULL_DATA)
            return NULL;
    } else if (!in_single) {
        if (rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "22015"))
            return NULL;
    } else if (rc == SQL_SUCCESS && in_length == (SQLLEN)sizeof *in_interval &&
               in_interval->interval_type == (SQLINTERVAL)(in_cType - 100) &&
               in_interval->interval_sign == (value < 0 ? SQL_TRUE : SQL_FALSE) &&
               LeadingField(in_interval, in_cType) == (SQLUINTEGER)(value < 0 ? -value : value)) {
        return NULL;
    }
    snprintf(why, sizeof why, "rc %d length %ld type %d sign %d field %lu %s", rc, (long)in_length,
             (int)in_interval->interval_type, (int)in_interval->interval_sign,
             (unsigned long)LeadingField(in_interval, in_cType), rc == SQL_SUCCESS ? "" : Why(SQL_HANDLE_STMT, stmt));
    return why;
}

/* Every exact number into every C interval, one answer for each source
 * alike, by SQLGetData, bound row by row and in a rowset: the value rows
 * of a multi-field interval fail alone, the NULL row is NULL. */
static void TestExactIntoIntervals(SQLHDBC dbc)
{
    const size_t intervals = sizeof C_INTERVALS / sizeof C_INTERVALS[0];
    for (size_t i = 0; i < intervals; i++) {
        const int single = i < SINGLE_FIELD_INTERVALS;
        for (size_t t = 0; t < sizeof EXACT_TYPES / sizeof EXACT_TYPES[0]; t++) {
            const char* type = EXACT_TYPES[t].type;
            for (size_t v = 0; v < sizeof EXACT_VALUES / sizeof EXACT_VALUES[0]; v++) {
                const char* value = EXACT_VALUES[v];
                if (value[0] == '-' && !EXACT_TYPES[t].takesSign)
                    continue;
                char sql[96];
                if (0 == strcmp(value, "NULL"))
                    snprintf(sql, sizeof sql, "select NULL::%s", type);
                else
                    snprintf(sql, sizeof sql, "select '%s'::%s", value, type);
                for (int bound = 0; bound < 2; bound++) {
                    SQL_INTERVAL_STRUCT interval;
                    memset(&interval, 0x5a, sizeof interval);
                    SQLLEN length = 0;
                    SQLHSTMT stmt = NewStatement(dbc);
                    SQLRETURN rc = SQL_SUCCESS;
                    if (bound)
                        rc = SQLBindCol(stmt, 1, C_INTERVALS[i], &interval, sizeof interval, &length);
                    if (SQL_SUCCEEDED(rc))
                        rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
                    if (SQL_SUCCEEDED(rc))
                        rc = SQLFetch(stmt);
                    if (SQL_SUCCEEDED(rc) && !bound)
                        rc = SQLGetData(stmt, 1, C_INTERVALS[i], &interval, sizeof interval, &length);
                    const char* wrong =
                        IntervalAnswerIsWrong(stmt, rc, C_INTERVALS[i], single, value, &interval, length);
                    CHECK(!wrong, "%s: %s into C type %d (%s): %s", g_mode, sql, C_INTERVALS[i],
                          bound ? "bound" : "SQLGetData", wrong);
                    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                }
            }
            char sql[200];
            snprintf(sql, sizeof sql,
                     "select v::%s from (values (1, '5'), (2, NULL), (3, '0')) r(k, v) order by k", type);
            SQL_INTERVAL_STRUCT rows[3];
            memset(rows, 0x5a, sizeof rows);
            SQLLEN lengths[3] = {0, 0, 0};
            SQLUSMALLINT status[3] = {99, 99, 99};
            SQLULEN fetched = 0;
            SQLHSTMT stmt = NewRowsetStatement(dbc, status, &fetched);
            SQLRETURN rc = SQLBindCol(stmt, 1, C_INTERVALS[i], rows, sizeof rows[0], lengths);
            if (SQL_SUCCEEDED(rc))
                rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt);
            const SQLUSMALLINT valueStatus = single ? SQL_ROW_SUCCESS : SQL_ROW_ERROR;
            const int rowsetOk = single ? rc == SQL_SUCCESS
                                        : rc == SQL_SUCCESS_WITH_INFO && StateIs(SQL_HANDLE_STMT, stmt, "22015");
            CHECK(rowsetOk && fetched == 3 && status[0] == valueStatus && status[1] == SQL_ROW_SUCCESS &&
                      lengths[1] == SQL_NULL_DATA && status[2] == valueStatus &&
                      (!single || (LeadingField(&rows[0], C_INTERVALS[i]) == 5 &&
                                   LeadingField(&rows[2], C_INTERVALS[i]) == 0)),
                  "%s: rowset of %s into %d: rc %d, %lu rows, status %d %d %d, NULL row length %ld %s", g_mode,
                  type, C_INTERVALS[i], rc, (unsigned long)fetched, status[0], status[1], status[2],
                  (long)lengths[1], Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
}

/* SQL_DESC_COUNT is a header field: ODBC ignores the column number for it,
 * so column 0, a column of the result and one past the last all answer the
 * count, by the narrow, the wide and the ODBC 2 entry (which unixODBC maps
 * onto SQL_DESC_COUNT), executed, prepared and without a result set; a
 * record field past the last column stays 07009. */
static void CountAnyColumn(SQLHDBC dbc, const char* in_who)
{
    static const struct {
        const char* sql;
        int prepareOnly;
        SQLLEN count;
    } statements[] = {{"select 1 a, 2 b", 0, 2}, {"select 1 a, 2 b, 3 c", 1, 3}, {"set search_path to public", 0, 0}};
    static const SQLUSMALLINT columns[] = {0, 1, 2, 3, 500};
    for (size_t s = 0; s < sizeof statements / sizeof statements[0]; s++) {
        SQLHSTMT stmt = NewStatement(dbc);
        SQLRETURN rc = statements[s].prepareOnly ? SQLPrepare(stmt, (SQLCHAR*)statements[s].sql, SQL_NTS)
                                                 : SQLExecDirect(stmt, (SQLCHAR*)statements[s].sql, SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "%s %s: %s: rc %d %s", in_who, g_mode, statements[s].sql, rc,
              Why(SQL_HANDLE_STMT, stmt));
        for (size_t c = 0; c < sizeof columns / sizeof columns[0]; c++) {
            for (int entry = 0; entry < 3; entry++) {
                SQLLEN count = -9;
                rc = entry == 0   ? SQLColAttribute(stmt, columns[c], SQL_DESC_COUNT, NULL, 0, NULL, &count)
                     : entry == 1 ? SQLColAttributeW(stmt, columns[c], SQL_DESC_COUNT, NULL, 0, NULL, &count)
                                  : SQLColAttributes(stmt, columns[c], SQL_COLUMN_COUNT, NULL, 0, NULL, &count);
                CHECK(rc == SQL_SUCCESS && count == statements[s].count,
                      "%s %s: %s: %s(column %u, SQL_DESC_COUNT): rc %d count %ld %s", in_who, g_mode,
                      statements[s].sql,
                      entry == 0 ? "SQLColAttribute" : entry == 1 ? "SQLColAttributeW" : "SQLColAttributes",
                      columns[c], rc, (long)count, rc == SQL_SUCCESS ? "" : Why(SQL_HANDLE_STMT, stmt));
            }
        }
        if (statements[s].count) {
            SQLLEN type = 0;
            rc = SQLColAttribute(stmt, (SQLUSMALLINT)(statements[s].count + 1), SQL_DESC_TYPE, NULL, 0, NULL, &type);
            CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "07009"),
                  "%s %s: %s: SQL_DESC_TYPE past the last column: rc %d %s", in_who, g_mode, statements[s].sql, rc,
                  Why(SQL_HANDLE_STMT, stmt));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* A NULL of every exact type is SQL_NULL_DATA into every C interval, by
 * SQLGetData. */
static void NullIntoIntervals(SQLHDBC dbc, const char* in_who)
{
    for (size_t t = 0; t < sizeof EXACT_TYPES / sizeof EXACT_TYPES[0]; t++) {
        for (size_t i = 0; i < sizeof C_INTERVALS / sizeof C_INTERVALS[0]; i++) {
            char sql[64];
            snprintf(sql, sizeof sql, "select NULL::%s", EXACT_TYPES[t].type);
            SQL_INTERVAL_STRUCT interval;
            SQLLEN length = 0;
            SQLHSTMT stmt = NewStatement(dbc);
            SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt);
            if (SQL_SUCCEEDED(rc))
                rc = SQLGetData(stmt, 1, C_INTERVALS[i], &interval, sizeof interval, &length);
            CHECK(rc == SQL_SUCCESS && length == SQL_NULL_DATA, "%s %s: %s into C type %d: rc %d length %ld %s",
                  in_who, g_mode, sql, C_INTERVALS[i], rc, (long)length, Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
}

/* Sources with C types they have no conversion into, and a value of each:
 * ODBC gives a NULL as SQL_NULL_DATA into any C type, so only a value is
 * refused (07006). Text converts into every C type (a value that is not one
 * is 22018): its NULL is read alike. */
static const struct {
    const char* type;
    const char* value; /* null: no C type is refused */
    SQLSMALLINT cTypes[3];
} REFUSING[] = {{"int", "5", {SQL_C_TYPE_DATE, SQL_C_GUID, SQL_C_TYPE_TIMESTAMP}},
                {"date", "2011-02-16", {SQL_C_SLONG, SQL_C_GUID, SQL_C_TYPE_TIME}},
                {"bytea", "\\x01", {SQL_C_SLONG, SQL_C_TYPE_DATE, SQL_C_GUID}},
                {"text", NULL, {SQL_C_GUID, SQL_C_TYPE_DATE, SQL_C_TYPE_TIME}}};
enum { REFUSING_COUNT = sizeof REFUSING / sizeof REFUSING[0], REFUSED_C_TYPES = 3 };

/* One row of a query read into in_cType, by SQLGetData or by a column bound
 * before the fetch; the first failing call's code. */
static SQLRETURN ReadOne(SQLHSTMT stmt, const char* sql, int in_bound, SQLSMALLINT in_cType, void* out,
                         SQLLEN in_size, SQLLEN* out_length)
{
    SQLRETURN rc = in_bound ? SQLBindCol(stmt, 1, in_cType, out, in_size, out_length) : SQL_SUCCESS;
    if (SQL_SUCCEEDED(rc))
        rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc) && !in_bound)
        rc = SQLGetData(stmt, 1, in_cType, out, in_size, out_length);
    return rc;
}

/* A NULL into a C type its column refuses is SQL_NULL_DATA, by SQLGetData
 * and bound. */
static void NullIntoRefused(SQLHDBC dbc, const char* in_who)
{
    for (size_t t = 0; t < REFUSING_COUNT; t++) {
        char sql[64];
        snprintf(sql, sizeof sql, "select NULL::%s", REFUSING[t].type);
        for (size_t c = 0; c < REFUSED_C_TYPES; c++) {
            for (int bound = 0; bound < 2; bound++) {
                unsigned char buffer[64];
                SQLLEN length = 0;
                SQLHSTMT stmt = NewStatement(dbc);
                SQLRETURN rc = ReadOne(stmt, sql, bound, REFUSING[t].cTypes[c], buffer, sizeof buffer, &length);
                CHECK(rc == SQL_SUCCESS && length == SQL_NULL_DATA, "%s %s: %s into C type %d (%s): rc %d length %ld %s",
                      in_who, g_mode, sql, REFUSING[t].cTypes[c], bound ? "bound" : "SQLGetData", rc, (long)length,
                      rc == SQL_SUCCESS ? "" : Why(SQL_HANDLE_STMT, stmt));
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            }
        }
    }
}

/* A value into a C type its column refuses is 07006: by SQLGetData, bound
 * on a single row, and in a rowset of NULL, value and NULL only for the
 * value's row, the NULLs SQL_NULL_DATA and the other column read. A code
 * that is no C type stays HY003. */
static void TestRefusedValues(SQLHDBC dbc)
{
    for (size_t t = 0; t < REFUSING_COUNT; t++) {
        if (!REFUSING[t].value)
            continue;
        const char* type = REFUSING[t].type;
        for (size_t c = 0; c < REFUSED_C_TYPES; c++) {
            const SQLSMALLINT cType = REFUSING[t].cTypes[c];
            char sql[200];
            snprintf(sql, sizeof sql, "select '%s'::%s", REFUSING[t].value, type);
            for (int bound = 0; bound < 2; bound++) {
                unsigned char buffer[64];
                SQLLEN length = 0;
                SQLHSTMT stmt = NewStatement(dbc);
                SQLRETURN rc = ReadOne(stmt, sql, bound, cType, buffer, sizeof buffer, &length);
                CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "07006"), "%s: %s into C type %d (%s): rc %d %s",
                      g_mode, sql, cType, bound ? "bound" : "SQLGetData", rc, Why(SQL_HANDLE_STMT, stmt));
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            }
            snprintf(sql, sizeof sql,
                     "select v::%s, k from (values (1, NULL), (2, '%s'), (3, NULL)) r(k, v) order by k", type,
                     REFUSING[t].value);
            unsigned char rows[3][64];
            SQLINTEGER keys[3] = {0, 0, 0};
            SQLLEN lengths[3] = {0, 0, 0}, keyLengths[3];
            SQLUSMALLINT status[3] = {99, 99, 99};
            SQLULEN fetched = 0;
            SQLHSTMT stmt = NewRowsetStatement(dbc, status, &fetched);
            SQLRETURN rc = SQLBindCol(stmt, 1, cType, rows, sizeof rows[0], lengths);
            if (SQL_SUCCEEDED(rc))
                rc = SQLBindCol(stmt, 2, SQL_C_SLONG, keys, 0, keyLengths);
            if (SQL_SUCCEEDED(rc))
                rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt);
            CHECK(rc == SQL_SUCCESS_WITH_INFO && StateIs(SQL_HANDLE_STMT, stmt, "07006") && fetched == 3 &&
                      status[0] == SQL_ROW_SUCCESS && status[1] == SQL_ROW_ERROR && status[2] == SQL_ROW_SUCCESS &&
                      lengths[0] == SQL_NULL_DATA && lengths[2] == SQL_NULL_DATA && keys[0] == 1 && keys[2] == 3,
                  "%s: rowset of %s into C type %d: rc %d, %lu rows, status %d %d %d, lengths %ld %ld, keys %d %d %s",
                  g_mode, type, cType, rc, (unsigned long)fetched, status[0], status[1], status[2], (long)lengths[0],
                  (long)lengths[2], (int)keys[0], (int)keys[2], Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
    /* Not a C type at all, on a NULL cell. */
    for (int bound = 0; bound < 2; bound++) {
        unsigned char buffer[64];
        SQLLEN length = 0;
        SQLHSTMT stmt = NewStatement(dbc);
        SQLRETURN rc = ReadOne(stmt, "select NULL::int", bound, 12345, buffer, sizeof buffer, &length);
        CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "HY003"), "%s: NULL into C type 12345 (%s): rc %d %s",
              g_mode, bound ? "bound" : "SQLGetData", rc, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* Statement text that is not valid in its encoding (plain UTF-8: a lone
 * lead byte, a stray or cut sequence; wide UTF-16: a lone surrogate) is
 * refused with 22018 before anything reaches the server, direct, prepared
 * and by SQLNativeSql, where it would run with U+FFFD in its place; valid
 * multi-byte text goes through unchanged. */
static void TestInvalidPlainText(SQLHDBC dbc)
{
    Exec(dbc, "create temporary table if not exists answers_text (t text)");
    Exec(dbc, "delete from answers_text");
    static const char* const bad[] = {"insert into answers_text values ('a\xc3" "b')",
                                      "insert into answers_text values ('a\xc3')",
                                      "insert into answers_text values ('\xff')",
                                      "insert into answers_text values ('a') -- \xe6\x97"};
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
        for (int prepared = 0; prepared < 2; prepared++) {
            SQLHSTMT stmt = NewStatement(dbc);
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)bad[i], SQL_NTS)
                                    : SQLExecDirect(stmt, (SQLCHAR*)bad[i], SQL_NTS);
            CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "22018"), "%s: text %d %s: rc %d %s", g_mode,
                  (int)i, prepared ? "prepared" : "direct", rc, Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
        SQLCHAR native[128];
        SQLINTEGER nativeLength = 0;
        SQLRETURN rc = SQLNativeSql(dbc, (SQLCHAR*)bad[i], SQL_NTS, native, sizeof native, &nativeLength);
        CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_DBC, dbc, "22018"), "%s: text %d SQLNativeSql: rc %d %s", g_mode,
              (int)i, rc, Why(SQL_HANDLE_DBC, dbc));
    }
    /* Wide text with a lone surrogate, alone, at the end, or a low one first. */
    static const unsigned short lone[][3] = {{0xD800, 'b', 0}, {'b', 0xDBFF, 0}, {0xDC00, 0xD800, 'b'}};
    for (size_t i = 0; i < sizeof lone / sizeof lone[0]; i++) {
        static const char head[] = "insert into answers_text values ('a";
        SQLWCHAR text[64];
        size_t n = 0;
        for (const char* c = head; *c; c++)
            text[n++] = (SQLWCHAR)*c;
        for (int k = 0; k < 3 && lone[i][k]; k++)
            text[n++] = lone[i][k];
        text[n++] = '\'';
        text[n++] = ')';
        text[n] = 0;
        for (int way = 0; way < 3; way++) {
            SQLHSTMT stmt = NewStatement(dbc);
            SQLWCHAR native[128];
            SQLINTEGER nativeLength = 0;
            SQLRETURN rc = way == 0   ? SQLExecDirectW(stmt, text, SQL_NTS)
                           : way == 1 ? SQLPrepareW(stmt, text, (SQLINTEGER)n)
                                      : SQLNativeSqlW(dbc, text, SQL_NTS, native, 128, &nativeLength);
            SQLSMALLINT kind = way == 2 ? SQL_HANDLE_DBC : SQL_HANDLE_STMT;
            SQLHANDLE handle = way == 2 ? (SQLHANDLE)dbc : (SQLHANDLE)stmt;
            CHECK(rc == SQL_ERROR && StateIs(kind, handle, "22018"), "%s: wide text %d by %s: rc %d %s", g_mode, (int)i,
                  way == 0 ? "SQLExecDirectW" : way == 1 ? "SQLPrepareW" : "SQLNativeSqlW", rc, Why(kind, handle));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
    CHECK(0 == strcmp(Text(dbc, "select count(*) from answers_text"), "0"), "%s: a refused text ran", g_mode);
    /* The same byte as a SQL_C_CHAR parameter goes as it is: the server refuses it. */
    SQLHSTMT stmt = NewStatement(dbc);
    char value[] = "a\xc3" "b";
    SQLLEN length = SQL_NTS;
    SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, value, 0, &length);
    if (SQL_SUCCEEDED(rc))
        rc = SQLExecDirect(stmt, (SQLCHAR*)"insert into answers_text values (?)", SQL_NTS);
    CHECK(rc == SQL_ERROR && (StateIs(SQL_HANDLE_STMT, stmt, "22018") || StateIs(SQL_HANDLE_STMT, stmt, "22021")),
          "%s: parameter: rc %d %s", g_mode, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    /* Valid text of every width arrives as written. */
    stmt = NewStatement(dbc);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"insert into answers_text values ('a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80')",
                       SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: valid text rc %d %s", g_mode, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    CHECK(0 == strcmp(Text(dbc, "select encode(convert_to(string_agg(t, ''), 'UTF8'), 'hex') from answers_text"),
                      "61c3a9e697a5f09f9880"),
          "%s: valid text stored as %s", g_mode, Text(dbc, "select encode(t::bytea, 'hex') from answers_text"));
}

/* ODBC's C-to-SQL table: a C integer whose digits do not fit the character
 * column is 22001; an out-of-range message names the parameter. */
static void TestIntegerIntoShortText(SQLHDBC dbc)
{
    static const struct {
        SQLINTEGER value;
        SQLSMALLINT sqlType;
        SQLULEN size;
        const char* state; /* null: runs, the server reading the digits */
    } cases[] = {
        {-2147483647 - 1, SQL_VARCHAR, 10, "22001"},  {-2147483647 - 1, SQL_WVARCHAR, 10, "22001"},
        {123456, SQL_VARCHAR, 3, "22001"},            {123456, SQL_WCHAR, 5, "22001"},
        {-2147483647 - 1, SQL_VARCHAR, 11, NULL},     {123456, SQL_WVARCHAR, 6, NULL},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SQLHSTMT stmt = NewStatement(dbc);
        SQLINTEGER value = cases[i].value;
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, cases[i].sqlType, cases[i].size,
                                        0, &value, 0, &indicator);
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecDirect(stmt, (SQLCHAR*)"select ?::text", SQL_NTS);
        if (cases[i].state) {
            const char* why = Why(SQL_HANDLE_STMT, stmt);
            CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, cases[i].state) && !strstr(why, "column"),
                  "%s: %ld as type %d of size %lu: rc %d %s", g_mode, (long)cases[i].value, cases[i].sqlType,
                  (unsigned long)cases[i].size, rc, why);
        } else {
            char text[32] = "", want[32];
            rc = Read(stmt, rc, NULL, 1, SQL_C_CHAR, text, sizeof text);
            snprintf(want, sizeof want, "%ld", (long)cases[i].value);
            CHECK(SQL_SUCCEEDED(rc) && strcmp(text, want) == 0, "%s: %ld as type %d of size %lu: rc %d \"%s\" %s",
                  g_mode, (long)cases[i].value, cases[i].sqlType, (unsigned long)cases[i].size, rc, text,
                  Why(SQL_HANDLE_STMT, stmt));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    /* Out of range for the parameter's type: the message says which parameter. */
    SQLHSTMT stmt = NewStatement(dbc);
    SQLINTEGER value = 70000;
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_SMALLINT, 0, 0, &value, 0,
                                    &indicator);
    if (SQL_SUCCEEDED(rc))
        rc = SQLExecDirect(stmt, (SQLCHAR*)"select ?", SQL_NTS);
    const char* why = Why(SQL_HANDLE_STMT, stmt);
    CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "22003") && strstr(why, "parameter 1") &&
              !strstr(why, "column"),
          "%s: 70000 as SQL_SMALLINT: rc %d %s", g_mode, rc, why);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The service has no interval type: an interval parameter type is refused
 * when bound, with ODBC's code for a SQL type the driver does not support,
 * and the statement runs once bound again with a type it has. */
static void TestIntervalParameterType(SQLHDBC dbc)
{
    static const SQLSMALLINT types[] = {SQL_INTERVAL_YEAR,          SQL_INTERVAL_MONTH,
                                        SQL_INTERVAL_DAY,           SQL_INTERVAL_HOUR,
                                        SQL_INTERVAL_MINUTE,        SQL_INTERVAL_SECOND,
                                        SQL_INTERVAL_YEAR_TO_MONTH, SQL_INTERVAL_DAY_TO_HOUR,
                                        SQL_INTERVAL_DAY_TO_MINUTE, SQL_INTERVAL_DAY_TO_SECOND,
                                        SQL_INTERVAL_HOUR_TO_MINUTE, SQL_INTERVAL_HOUR_TO_SECOND,
                                        SQL_INTERVAL_MINUTE_TO_SECOND};
    SQLHSTMT stmt = NewStatement(dbc);
    char text[16] = "5";
    SQLLEN indicator = SQL_NTS;
    for (size_t i = 0; i < sizeof types / sizeof types[0]; i++) {
        SQLRETURN rc =
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, types[i], 10, 0, text, sizeof text, &indicator);
        CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, stmt, "HYC00"), "%s: SQLBindParameter type %d: rc %d %s",
              g_mode, types[i], rc, Why(SQL_HANDLE_STMT, stmt));
    }
    SQLRETURN rc =
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text, sizeof text, &indicator);
    SQLINTEGER value = 0;
    rc = Read(stmt, rc, "select ?::int + 1", 1, SQL_C_SLONG, &value, 0);
    CHECK(SQL_SUCCEEDED(rc) && value == 6, "%s: bound as varchar: rc %d %d %s", g_mode, rc, (int)value,
          Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* SQL_MAX_CONCURRENT_ACTIVITIES as a second statement meets it: 0 (no
 * limit) where a second statement runs while the first has rows and later
 * results unread, and the first's rows and results stay readable; 1 where
 * the first one's rows still stream, and a second statement of the same
 * thread is refused (HY014) until they are read. A batch's results are
 * whole but in single-row mode. */
static void TestConcurrentActivities(SQLHDBC dbc, int in_streams, int in_batchStreams)
{
    SQLUSMALLINT most = 99;
    SQLRETURN rc = SQLGetInfo(dbc, SQL_MAX_CONCURRENT_ACTIVITIES, &most, sizeof most, NULL);
    CHECK(SQL_SUCCEEDED(rc) && most == (in_streams ? 1 : 0), "%s: SQL_MAX_CONCURRENT_ACTIVITIES rc %d = %d",
          g_mode, rc, most);
    static const char* const firsts[] = {"select generate_series(1, 5000)",
                                         "select generate_series(1, 5000); select 77"};
    for (int f = 0; f < 2; f++) {
        SQLHSTMT first = NewStatement(dbc), second = NewStatement(dbc);
        rc = SQLExecDirect(first, (SQLCHAR*)firsts[f], SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(first)), "%s: %s: rc %d %s", g_mode, firsts[f], rc,
              Why(SQL_HANDLE_STMT, first));
        rc = SQLExecDirect(second, (SQLCHAR*)"select 2", SQL_NTS);
        if (f == 0 ? in_streams : in_batchStreams) {
            CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_STMT, second, "HY014"),
                  "%s: beside \"%s\": second statement rc %d %s", g_mode, firsts[f], rc,
                  Why(SQL_HANDLE_STMT, second));
        } else {
            SQLINTEGER value = 0;
            rc = Read(second, rc, NULL, 1, SQL_C_SLONG, &value, 0);
            CHECK(SQL_SUCCEEDED(rc) && value == 2, "%s: beside \"%s\": second statement rc %d %s", g_mode,
                  firsts[f], rc, Why(SQL_HANDLE_STMT, second));
            long rows = 1;
            while (SQL_SUCCEEDED(SQLFetch(first)))
                rows++;
            CHECK(rows == 5000, "%s: \"%s\": %ld rows beside the second", g_mode, firsts[f], rows);
            if (f == 1) {
                value = 0;
                rc = Read(first, SQLMoreResults(first), NULL, 1, SQL_C_SLONG, &value, 0);
                CHECK(SQL_SUCCEEDED(rc) && value == 77, "%s: the batch's second result: rc %d %d %s", g_mode, rc,
                      (int)value, Why(SQL_HANDLE_STMT, first));
                CHECK(SQLMoreResults(first) == SQL_NO_DATA, "%s: the batch has two results", g_mode);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, second);
        SQLFreeHandle(SQL_HANDLE_STMT, first);
    }
    if (in_streams)
        return;
    /* What an application that believes the 0 does: a transaction's
     * statements on one connection, one of them beside another's unread
     * rows; the rollback takes them all back. */
    Exec(dbc, "create temporary table if not exists answers_txn (a int)");
    Exec(dbc, "delete from answers_txn");
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLHSTMT reader = NewStatement(dbc);
    rc = SQLExecDirect(reader, (SQLCHAR*)"select generate_series(1, 3)", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(reader)), "%s: reader rc %d", g_mode, rc);
    Exec(dbc, "insert into answers_txn values (1), (2)");
    CHECK(Number(dbc, "select count(*) from answers_txn") == 2, "%s: inserted rows in the transaction", g_mode);
    SQLFreeHandle(SQL_HANDLE_STMT, reader);
    rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    CHECK(SQL_SUCCEEDED(rc), "%s: rollback rc %d %s", g_mode, rc, Why(SQL_HANDLE_DBC, dbc));
    CHECK(Number(dbc, "select count(*) from answers_txn") == 0, "%s: rows after the rollback", g_mode);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
}

static SQLUINTEGER IsolationAttribute(SQLHDBC dbc)
{
    SQLUINTEGER level = 0;
    SQLRETURN rc = SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &level, sizeof level, NULL);
    CHECK(SQL_SUCCEEDED(rc), "%s: SQLGetConnectAttr(SQL_ATTR_TXN_ISOLATION) rc %d %s", g_mode, rc,
          Why(SQL_HANDLE_DBC, dbc));
    return level;
}

/* SQL_ATTR_TXN_ISOLATION: a level SQL_TXN_ISOLATION_OPTION offers is the
 * session's (SHOW transaction_isolation) and reads back; one it does not is
 * HYC00 and changes nothing; inside an open transaction HY011. */
static void TestIsolation(SQLHDBC dbc)
{
    SQLUINTEGER offered = 0, fallback = 0;
    SQLGetInfo(dbc, SQL_TXN_ISOLATION_OPTION, &offered, sizeof offered, NULL);
    SQLGetInfo(dbc, SQL_DEFAULT_TXN_ISOLATION, &fallback, sizeof fallback, NULL);
    CHECK(offered == (SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE) && fallback == SQL_TXN_READ_COMMITTED,
          "%s: offered %lu, default %lu", g_mode, (unsigned long)offered, (unsigned long)fallback);
    CHECK(0 == strcmp(Text(dbc, "show transaction_isolation"), "read committed"), "%s: at connect", g_mode);
    CHECK(IsolationAttribute(dbc) == SQL_TXN_READ_COMMITTED, "%s: read committed at connect", g_mode);
    static const struct {
        SQLUINTEGER level;
        const char* state; /* null: applied */
        const char* server; /* SHOW transaction_isolation afterwards */
    } steps[] = {
        {SQL_TXN_SERIALIZABLE, NULL, "serializable"},
        {SQL_TXN_REPEATABLE_READ, "HYC00", "serializable"},
        {SQL_TXN_READ_UNCOMMITTED, "HYC00", "serializable"},
        {3, "HY024", "serializable"},
        {SQL_TXN_READ_COMMITTED, NULL, "read committed"},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)(uintptr_t)steps[i].level, 0);
        if (steps[i].state)
            CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_DBC, dbc, steps[i].state), "%s: level %lu: rc %d %s",
                  g_mode, (unsigned long)steps[i].level, rc, Why(SQL_HANDLE_DBC, dbc));
        else
            CHECK(rc == SQL_SUCCESS, "%s: level %lu: rc %d %s", g_mode, (unsigned long)steps[i].level, rc,
                  Why(SQL_HANDLE_DBC, dbc));
        const char* server = Text(dbc, "show transaction_isolation");
        CHECK(0 == strcmp(server, steps[i].server), "%s: after level %lu the server is at \"%s\"", g_mode,
              (unsigned long)steps[i].level, server);
        const SQLUINTEGER read = IsolationAttribute(dbc);
        CHECK(read == (strcmp(steps[i].server, "serializable") == 0 ? SQL_TXN_SERIALIZABLE : SQL_TXN_READ_COMMITTED),
              "%s: after level %lu the attribute reads %lu", g_mode, (unsigned long)steps[i].level,
              (unsigned long)read);
    }
    /* Set by the application's own SQL: the attribute reads the session. */
    Exec(dbc, "set session characteristics as transaction isolation level repeatable read");
    CHECK(IsolationAttribute(dbc) == SQL_TXN_REPEATABLE_READ, "%s: after the SQL's repeatable read", g_mode);
    Exec(dbc, "set session characteristics as transaction isolation level read committed");
    /* Inside an open transaction (manual commit): HY011, the level stays. */
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    Exec(dbc, "create temporary table if not exists answers_iso (a int)");
    Exec(dbc, "insert into answers_iso values (1)");
    SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0);
    CHECK(rc == SQL_ERROR && StateIs(SQL_HANDLE_DBC, dbc, "HY011"), "%s: in a transaction: rc %d %s", g_mode, rc,
          Why(SQL_HANDLE_DBC, dbc));
    CHECK(0 == strcmp(Text(dbc, "show transaction_isolation"), "read committed"), "%s: in a transaction", g_mode);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0);
    CHECK(rc == SQL_SUCCESS, "%s: after the commit: rc %d %s", g_mode, rc, Why(SQL_HANDLE_DBC, dbc));
    CHECK(0 == strcmp(Text(dbc, "show transaction_isolation"), "serializable"), "%s: after the commit", g_mode);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);

    /* Set before connecting: the session opens at that level. */
    SQLHDBC early = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &early);
    rc = SQLSetConnectAttr(early, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0);
    CHECK(rc == SQL_SUCCESS, "%s: before connect: rc %d %s", g_mode, rc, Why(SQL_HANDLE_DBC, early));
    char text[768];
    snprintf(text, sizeof text, "%s%s", g_conn, g_suffix);
    rc = SQLDriverConnect(early, NULL, (SQLCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCEEDED(rc), "%s: connect rc %d %s", g_mode, rc, Why(SQL_HANDLE_DBC, early));
    CHECK(0 == strcmp(Text(early, "show transaction_isolation"), "serializable"), "%s: set before connect",
          g_mode);
    CHECK(IsolationAttribute(early) == SQL_TXN_SERIALIZABLE, "%s: set before connect reads back", g_mode);
    /* A pool's reset stores the defaults; the level reads back as the session has it. */
    rc = SQLSetConnectAttr(early, SQL_ATTR_RESET_CONNECTION, (SQLPOINTER)SQL_RESET_CONNECTION_YES, 0);
    CHECK(SQL_SUCCEEDED(rc), "%s: SQL_ATTR_RESET_CONNECTION rc %d %s", g_mode, rc, Why(SQL_HANDLE_DBC, early));
    CHECK(IsolationAttribute(early) == SQL_TXN_SERIALIZABLE, "%s: after a reset", g_mode);
    EndConnection(early);
}

/* Where psqlODBC (PLENTH_PSQLODBC_SO) is meant to agree: the count whatever
 * the column number, NULLs into the C intervals and into C types a column
 * refuses. It converts a number
 * into a multi-field interval, where ODBC's table (and this driver) refuses
 * it with 22015, so the values are not compared. */
static void TestAgainstPsqlodbc(void)
{
    const char* so = getenv("PLENTH_PSQLODBC_SO");
    if (!so || !*so) {
        printf("psqlODBC not found: its comparison is skipped\n");
        return;
    }
    char text[1024];
    snprintf(text, sizeof text, "[ODBC Drivers]\nOrvane Plenth=Installed\nPeer=Installed\n\n[Orvane Plenth]\n"
             "Driver=%s\n\n[Peer]\nDriver=%s\n", g_driver, so);
    WriteFile(getenv("PLENTH_TEST_DIR"), "odbcinst.ini", text);
    snprintf(text, sizeof text,
             "DRIVER={Peer};Servername=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw",
             getenv("PLENTH_GATEWAY_PORT"));
    SQLHDBC peer = ConnectTo(g_env, text, "");
    CountAnyColumn(peer, "psqlODBC");
    NullIntoIntervals(peer, "psqlODBC");
    NullIntoRefused(peer, "psqlODBC");
    EndConnection(peer);
}

/* SQLRowCount and SQL_DIAG_CURSOR_ROW_COUNT of a query's result, executed
 * directly and prepared: the rows the result has, or -1 (unknown) where the
 * rows are still to come from the server, never another number (a declared
 * cursor's first block). Where the whole result is on the client (the
 * default mode) the count is known. */
static void TestCursorRowCount(SQLHDBC dbc, int in_streams)
{
    static const struct {
        const char* sql;
        SQLLEN rows;
    } cases[] = {{"select i from generate_series(1, 7) i", 7}, {"select 1", 1}, {"select 1 where false", 0}};
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        for (int prepared = 0; prepared < 2; prepared++) {
            SQLHSTMT stmt = NewStatement(dbc);
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)cases[k].sql, SQL_NTS)
                                    : SQLExecDirect(stmt, (SQLCHAR*)cases[k].sql, SQL_NTS);
            if (prepared && SQL_SUCCEEDED(rc))
                rc = SQLExecute(stmt);
            SQLLEN count = -99, cursorCount = -99;
            SQLRowCount(stmt, &count);
            SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_CURSOR_ROW_COUNT, &cursorCount, 0, NULL);
            CHECK(SQL_SUCCEEDED(rc) && (count == cases[k].rows || (in_streams && count == -1)) &&
                      cursorCount == count,
                  "%s: %s (%s): rc %d SQLRowCount %ld SQL_DIAG_CURSOR_ROW_COUNT %ld", g_mode, cases[k].sql,
                  prepared ? "prepared" : "direct", rc, (long)count, (long)cursorCount);
            SQLLEN rows = 0;
            while (SQL_SUCCEEDED(SQLFetch(stmt)))
                rows++;
            CHECK(rows == cases[k].rows, "%s: %s: %ld rows", g_mode, cases[k].sql, (long)rows);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
}

static void TestMode(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    g_env = env;
    g_conn = conn;
    g_mode = FETCH_MODE_NAMES[mode];
    g_suffix = FETCH_MODE_KEYS[mode];
    TestGetDataOnBlockCursor(dbc);
    TestDescribeWithoutResultSet(dbc);
    TestExactIntoIntervals(dbc);
    CountAnyColumn(dbc, "ours");
    NullIntoRefused(dbc, "ours");
    TestRefusedValues(dbc);
    if (mode == 0)
        TestAgainstPsqlodbc();
    TestInvalidPlainText(dbc);
    TestIntegerIntoShortText(dbc);
    TestIntervalParameterType(dbc);
    TestConcurrentActivities(dbc, STREAMS[mode], BATCH_STREAMS[mode]);
    TestIsolation(dbc);
    TestCursorRowCount(dbc, STREAMS[mode]);
}

int main(int argc, char** argv)
{
    g_driver = argc > 1 ? argv[1] : "";
    return RunInFetchModes(argc, argv, TestMode);
}

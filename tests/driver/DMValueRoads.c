/* A value answers the same whichever road it takes, through unixODBC against
 * PostgreSQL behind the start-up gateway, in every fetch mode:
 * - a fixed-size column read as SQL_C_DEFAULT with BufferLength 0 gives its
 *   value as the default C type itself does (ODBC ignores a fixed-size
 *   type's buffer length), by SQLGetData, a bound row, and bound rowsets
 *   column-wise and row-wise, executed directly and prepared, on a fresh
 *   statement and on one reused after a text result;
 * - character text (C CHAR and C WCHAR) put at execution into a SQL_DOUBLE,
 *   SQL_FLOAT or SQL_REAL parameter answers what the same text bound whole
 *   answers: the value, 22018, or 22003 with nothing sent to the server
 *   (the transaction open around it goes on), blanks around a number taken;
 * - text and numeric cells around the largest float read as SQL_C_FLOAT:
 *   every value below the midpoint between FLT_MAX and 2^128 rounds to
 *   FLT_MAX, the midpoint (a tie, to even) and above are 22003; a float8
 *   cell beyond FLT_MAX is 22003 whatever it rounds to.
 * With PLENTH_PSQLODBC_SO naming psqlODBC, the cases where both drivers are
 * meant to agree run on it too (the default mode).
 * Usage: dm_value_roads DRIVER.so MESSAGES_DIR [MODE] (under
 * with_gateway.sh). */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <float.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSession.h"

static const char* g_mode;
static const char* g_driver;

static void Run(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) || SQL_NO_DATA == rc, "%s: %s: rc %d %s", g_mode, sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* ------------------------------------------------ SQL_C_DEFAULT, length 0 */

enum { ROWS = 3 };

/* The roads of a read: SQLGetData, a bound row, a bound rowset column-wise
 * and row-wise. */
static const char* const READ_ROADS[] = {"SQLGetData", "bound row", "column-wise rowset", "row-wise rowset"};
enum { READ_ROAD_COUNT = 4 };

/* A row-wise element: the value (room for any fixed-size C type) and its
 * length. */
typedef struct {
    unsigned char value[24];
    SQLLEN length;
} RowElement;

/* Reads the three rows of in_sql as in_cType with BufferLength 0 by road
 * in_road into out_values (the value bytes of each row, 0xAB before) and
 * out_lengths; on in_stmt (executed directly or prepared). The return
 * codes and SQLSTATEs of the calls that failed, in out_why ("" when all
 * succeeded). */
static void ReadZeroLength(SQLHSTMT stmt, const char* in_sql, int in_prepared, SQLSMALLINT in_cType, int in_road,
                           unsigned char out_values[ROWS][24], SQLLEN out_lengths[ROWS], char* out_why,
                           size_t in_size)
{
    unsigned char columns[ROWS * 24];
    SQLLEN columnLengths[ROWS];
    RowElement rowWise[ROWS];
    SQLUSMALLINT statuses[ROWS];
    SQLULEN fetched = 0;
    memset(columns, 0xAB, sizeof columns);
    memset(rowWise, 0xAB, sizeof rowWise);
    memset(out_values, 0xAB, ROWS * 24);
    for (int r = 0; r < ROWS; ++r)
        columnLengths[r] = out_lengths[r] = -77;
    out_why[0] = 0;
    const SQLULEN arraySize = in_road >= 2 ? ROWS : 1;
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)arraySize, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                   (SQLPOINTER)(SQLULEN)(3 == in_road ? sizeof(RowElement) : SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, in_road >= 2 ? statuses : NULL, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, in_road >= 2 ? &fetched : NULL, 0);
    if (3 == in_road)
        SQLBindCol(stmt, 1, in_cType, rowWise[0].value, 0, &rowWise[0].length);
    else if (in_road)
        SQLBindCol(stmt, 1, in_cType, columns, 0, columnLengths);
    SQLRETURN rc = in_prepared ? SQLPrepare(stmt, (SQLCHAR*)in_sql, SQL_NTS) : SQL_SUCCESS;
    if (SQL_SUCCEEDED(rc))
        rc = in_prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)in_sql, SQL_NTS);
    size_t n = 0;
    if (!SQL_SUCCEEDED(rc))
        n += (size_t)snprintf(out_why + n, in_size - n, "execute rc %d %s; ", rc, Why(SQL_HANDLE_STMT, stmt));
    for (int r = 0; SQL_SUCCEEDED(rc) && r < ROWS; r += (int)arraySize) {
        SQLRETURN frc = SQLFetch(stmt);
        if (SQL_SUCCESS != frc) {
            n += (size_t)snprintf(out_why + n, in_size - n, "fetch %d rc %d %s; ", r + 1, frc,
                                  JoinStates(SQLGetDiagRec, SQL_HANDLE_STMT, stmt));
            if (!SQL_SUCCEEDED(frc) && in_road < 2)
                continue;
        }
        if (0 == in_road) {
            SQLRETURN grc = SQLGetData(stmt, 1, in_cType, out_values[r], 0, &out_lengths[r]);
            if (SQL_SUCCESS != grc)
                n += (size_t)snprintf(out_why + n, in_size - n, "SQLGetData %d rc %d %s; ", r + 1, grc,
                                      JoinStates(SQLGetDiagRec, SQL_HANDLE_STMT, stmt));
        } else if (1 == in_road) {
            memcpy(out_values[r], columns, 24);
            out_lengths[r] = columnLengths[0];
            memset(columns, 0xAB, sizeof columns);
        }
    }
    if (2 == in_road || 3 == in_road) {
        for (int r = 0; r < ROWS; ++r) {
            if (SQL_ROW_SUCCESS != statuses[r])
                n += (size_t)snprintf(out_why + n, in_size - n, "row %d status %d; ", r + 1, statuses[r]);
            out_lengths[r] = 3 == in_road ? rowWise[r].length : columnLengths[r];
        }
        if (3 == in_road)
            for (int r = 0; r < ROWS; ++r)
                memcpy(out_values[r], rowWise[r].value, 24);
        /* Column-wise: the elements lie the default C type's size apart,
         * checked by the caller from the packed bytes. */
        if (2 == in_road)
            memcpy(out_values, columns, ROWS * 24);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
}

/* The column-wise bytes of row in_row out of the packed array. */
static const unsigned char* Element(unsigned char in_values[ROWS][24], int in_road, int in_row, size_t in_size)
{
    return 2 == in_road ? (const unsigned char*)in_values + (size_t)in_row * in_size : in_values[in_row];
}

static const struct {
    const char* sql;     /* three rows of a fixed-size column */
    SQLSMALLINT cType;   /* its default C type */
    size_t size;         /* that type's size */
} k_fixedCases[] = {
    {"select 7 union all select 8 union all select 9", SQL_C_SLONG, sizeof(SQLINTEGER)},
    {"select x::int2 from (values (7), (-8), (9)) v(x)", SQL_C_SSHORT, sizeof(SQLSMALLINT)},
    {"select x::int8 from (values (7), (8000000000), (-9)) v(x)", SQL_C_SBIGINT, sizeof(SQLBIGINT)},
    {"select x::float8 from (values (1.5), (-0.25), (1e300)) v(x)", SQL_C_DOUBLE, sizeof(SQLDOUBLE)},
    {"select x::float4 from (values (1.5), (-0.25), (3e38)) v(x)", SQL_C_FLOAT, sizeof(SQLREAL)},
    {"select x::date from (values ('2011-02-16'), ('1999-12-31'), ('2024-02-29')) v(x)", SQL_C_TYPE_DATE,
     sizeof(SQL_DATE_STRUCT)},
    {"select x::time from (values ('01:02:03'), ('23:59:59'), ('12:00:00')) v(x)", SQL_C_TYPE_TIME,
     sizeof(SQL_TIME_STRUCT)},
    {"select x::timestamp from (values ('2011-02-16 01:02:03.5'), ('1999-12-31 23:59:59'), "
     "('2024-02-29 00:00:00')) v(x)",
     SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
};
enum { FIXED_CASE_COUNT = sizeof k_fixedCases / sizeof k_fixedCases[0] };

/* Every fixed-size case read as SQL_C_DEFAULT with BufferLength 0 answers
 * the default C type's own bytes and lengths, which are the type's own
 * read with BufferLength 0 (the first case also 7, 8, 9): on every road,
 * directly and prepared, on a fresh statement and on one that read a text
 * column as SQL_C_DEFAULT before. in_who names the driver. */
static void FixedDefaultsOnRoads(SQLHDBC dbc, const char* in_who)
{
    for (size_t c = 0; c < FIXED_CASE_COUNT; ++c) {
        for (int road = 0; road < READ_ROAD_COUNT; ++road)
            for (int prepared = 0; prepared < 2; ++prepared)
                for (int reused = 0; reused < 2; ++reused) {
                    unsigned char want[ROWS][24], got[ROWS][24];
                    SQLLEN wantLengths[ROWS], gotLengths[ROWS];
                    char wantWhy[512], gotWhy[512];
                    const size_t size = k_fixedCases[c].size;
                    /* The C type's own read with the same zero length. */
                    SQLHSTMT stmt = NewStatement(dbc);
                    ReadZeroLength(stmt, k_fixedCases[c].sql, prepared, k_fixedCases[c].cType, road, want,
                                   wantLengths, wantWhy, sizeof wantWhy);
                    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                    stmt = NewStatement(dbc);
                    if (reused) {
                        /* A text column bound as SQL_C_DEFAULT first, the
                         * binding kept for the next result. */
                        unsigned char text[ROWS][24];
                        SQLLEN textLengths[ROWS];
                        char why[512];
                        ReadZeroLength(stmt, "select 'abc'::varchar union all select 'de' union all select 'f'",
                                       prepared, SQL_C_DEFAULT, road, text, textLengths, why, sizeof why);
                    }
                    ReadZeroLength(stmt, k_fixedCases[c].sql, prepared, SQL_C_DEFAULT, road, got, gotLengths,
                                   gotWhy, sizeof gotWhy);
                    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                    CHECK(0 == wantWhy[0], "%s %s: %s as C type %d by %s%s: %s", g_mode, in_who,
                          k_fixedCases[c].sql, k_fixedCases[c].cType, READ_ROADS[road],
                          prepared ? " prepared" : "", wantWhy);
                    CHECK(0 == gotWhy[0], "%s %s: %s as SQL_C_DEFAULT, BufferLength 0, by %s%s%s: %s", g_mode,
                          in_who, k_fixedCases[c].sql, READ_ROADS[road], prepared ? " prepared" : "",
                          reused ? " reused" : "", gotWhy);
                    for (int r = 0; r < ROWS; ++r) {
                        const unsigned char* w = Element(want, road, r, size);
                        const unsigned char* g = Element(got, road, r, size);
                        CHECK((SQLLEN)size == gotLengths[r] && wantLengths[r] == gotLengths[r] &&
                                  0 == memcmp(w, g, size),
                              "%s %s: %s as SQL_C_DEFAULT by %s%s%s, row %d: length %ld (C type's %ld), bytes %s",
                              g_mode, in_who, k_fixedCases[c].sql, READ_ROADS[road], prepared ? " prepared" : "",
                              reused ? " reused" : "", r + 1, (long)gotLengths[r], (long)wantLengths[r],
                              0 == memcmp(w, g, size) ? "same" : "differ");
                        if (0 == c) {
                            SQLINTEGER v = 0;
                            memcpy(&v, g, sizeof v);
                            CHECK(7 + r == v, "%s %s: select 7, 8, 9 as SQL_C_DEFAULT by %s%s%s, row %d: %d",
                                  g_mode, in_who, READ_ROADS[road], prepared ? " prepared" : "",
                                  reused ? " reused" : "", r + 1, (int)v);
                        }
                    }
                }
    }
}

/* ------------------------------------------- text put at execution, double */

/* What one execution of "select (?)::text" answered: the return code, the
 * SQLSTATEs and the text the server gave back, and whether the
 * transaction open around it went on (nothing failed on the server). */
typedef struct {
    char answer[256];
    int transactionGoesOn;
} Outcome;

static void Widen(const char* in_text, SQLWCHAR* out, size_t in_units)
{
    size_t i = 0;
    for (; in_text[i] && i + 1 < in_units; ++i)
        out[i] = (SQLWCHAR)(unsigned char)in_text[i];
    out[i] = 0;
}

/* The text parameter in_text as in_cType into SQL type in_sqlType, whole
 * (in_atExecution 0) or by SQLPutData (1), on stmt (prepared when
 * in_prepared: the statement is prepared already), autocommit off. */
static Outcome PutText(SQLHDBC dbc, SQLHSTMT stmt, int in_prepared, SQLSMALLINT in_cType, SQLSMALLINT in_sqlType,
                       const char* in_text, int in_atExecution)
{
    static const char* const sql = "select (?)::text";
    Outcome out;
    SQLWCHAR wide[64];
    Widen(in_text, wide, sizeof wide / sizeof wide[0]);
    const int isWide = SQL_C_WCHAR == in_cType;
    const void* value = isWide ? (const void*)wide : (const void*)in_text;
    const SQLLEN bytes = (SQLLEN)strlen(in_text) * (isWide ? (SQLLEN)sizeof(SQLWCHAR) : 1);
    SQLLEN indicator = in_atExecution ? SQL_DATA_AT_EXEC : bytes;
    SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, in_cType, in_sqlType, 0, 0,
                                    in_atExecution ? (SQLPOINTER)1 : (SQLPOINTER)value, bytes, &indicator);
    if (SQL_SUCCEEDED(rc))
        rc = in_prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    char where[32] = "execute";
    if (in_atExecution && SQL_NEED_DATA == rc) {
        SQLPOINTER token = NULL;
        rc = SQLParamData(stmt, &token);
        if (SQL_NEED_DATA == rc) {
            rc = SQLPutData(stmt, (SQLPOINTER)value, bytes);
            /* A refusal comes with the piece or with the execution: the
             * same answer either way. */
            if (SQL_SUCCEEDED(rc))
                rc = SQLParamData(stmt, &token);
        }
    }
    char text[128] = "";
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(rc)) {
        rc = SQLFetch(stmt);
        strcpy(where, "fetch");
    }
    if (SQL_SUCCEEDED(rc)) {
        rc = SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
        strcpy(where, "get");
    }
    snprintf(out.answer, sizeof out.answer, "%s rc %d [%s] '%s'", where, rc,
             JoinStates(SQLGetDiagRec, SQL_HANDLE_STMT, stmt), text);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    /* A statement that failed on the server ends the transaction's use. */
    SQLHSTMT probe = NewStatement(dbc);
    out.transactionGoesOn = SQL_SUCCEEDED(SQLExecDirect(probe, (SQLCHAR*)"select 1", SQL_NTS));
    SQLFreeHandle(SQL_HANDLE_STMT, probe);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    return out;
}

static const struct {
    const char* text;
    const char* want; /* the text the server gives back, or the SQLSTATE */
} k_texts[] = {
    {"1e400", "22003"},
    {"-1e400", "22003"},
    {"1e-400", "22003"},
    {"-1e-400", "22003"},
    {" 7 ", "7"},
    {"   -2.5", "-2.5"},
    {"7   ", "7"},
    {"7", "7"},
    {"+1.5", "1.5"},
    {".5", "0.5"},
    {"1e308", NULL},
    {"1.8e308", "22003"},
    {"3.5e38", NULL},
    {"3.4028235677973366e38", NULL},
    {"1e-50", NULL},
    {"inf", "Infinity"},
    {"-Infinity", "-Infinity"},
    {"NaN", "NaN"},
    {"abc", NULL},
    {"", NULL},
    {"   ", NULL},
    {"1,5", NULL},
    {"7 8", NULL},
    {"\t7", NULL},
    {"1e", NULL},
};
enum { TEXT_COUNT = sizeof k_texts / sizeof k_texts[0] };

/* Each text put at execution into each floating type answers what the same
 * text bound whole answers, as C CHAR and C WCHAR, directly and prepared, a
 * fresh statement per value and one statement for every value; a refusal
 * is 22018 or 22003 and leaves nothing on the server, and the texts with a
 * fixed answer give it (a double's and a float's out-of-range texts alike).
 * in_peer: psqlODBC, which sends the parameter untyped, so that the query
 * gives its text back as it came: only its two roads are compared. */
static void TextAtExecutionAsBound(SQLHDBC dbc, const char* in_who, int in_peer)
{
    static const SQLSMALLINT sqlTypes[] = {SQL_DOUBLE, SQL_FLOAT, SQL_REAL};
    static const SQLSMALLINT cTypes[] = {SQL_C_CHAR, SQL_C_WCHAR};
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    for (size_t s = 0; s < 3; ++s)
        for (size_t t = 0; t < 2; ++t)
            for (int prepared = 0; prepared < 2; ++prepared)
                for (int reused = 0; reused < 2; ++reused) {
                    SQLHSTMT kept = reused ? NewStatement(dbc) : SQL_NULL_HSTMT;
                    if (kept && prepared)
                        SQLPrepare(kept, (SQLCHAR*)"select (?)::text", SQL_NTS);
                    for (size_t k = 0; k < TEXT_COUNT; ++k) {
                        Outcome roads[2];
                        for (int atExecution = 0; atExecution < 2; ++atExecution) {
                            SQLHSTMT stmt = kept ? kept : NewStatement(dbc);
                            if (!kept && prepared)
                                SQLPrepare(stmt, (SQLCHAR*)"select (?)::text", SQL_NTS);
                            roads[atExecution] =
                                PutText(dbc, stmt, prepared, cTypes[t], sqlTypes[s], k_texts[k].text, atExecution);
                            if (!kept)
                                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                        }
                        char label[160];
                        snprintf(label, sizeof label, "%s %s: '%s' as C type %d into SQL type %d%s%s", g_mode,
                                 in_who, k_texts[k].text, cTypes[t], sqlTypes[s], prepared ? " prepared" : "",
                                 reused ? " reused" : "");
                        CHECK(0 == strcmp(roads[0].answer, roads[1].answer), "%s: bound %s, at execution %s", label,
                              roads[0].answer, roads[1].answer);
                        CHECK(roads[0].transactionGoesOn == roads[1].transactionGoesOn,
                              "%s: the transaction goes on %d bound, %d at execution", label,
                              roads[0].transactionGoesOn, roads[1].transactionGoesOn);
                        const char* want = k_texts[k].want;
                        if (!want || in_peer)
                            continue;
                        /* The float's zero and tiny texts differ only in the
                         * server's spelling, which both roads share. */
                        char expected[128];
                        if (0 == strcmp(want, "22003") || 0 == strcmp(want, "22018"))
                            snprintf(expected, sizeof expected, "rc -1 [%s] ''", want);
                        else
                            snprintf(expected, sizeof expected, "rc 0 [] '%s'", want);
                        CHECK(NULL != strstr(roads[1].answer, expected), "%s at execution: %s, want %s", label,
                              roads[1].answer, expected);
                    }
                    if (kept)
                        SQLFreeHandle(SQL_HANDLE_STMT, kept);
                }
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
}

/* ------------------------------------------------------- the largest float */

static const struct {
    const char* text;
    int outOfRange;  /* 22003 from text and numeric cells */
    int peerAgrees;  /* psqlODBC answers the same (its double below the midpoint) */
} k_floatEdges[] = {
    {"3.4028234663852886e38", 0, 1},                   /* FLT_MAX */
    {"3.4028235e38", 0, 1},                            /* above it, rounds to it */
    {"3.4028235677973366e38", 0, 0},                   /* below the midpoint */
    {"340282356779733661637539395458142568447", 0, 0}, /* 2^128 - 2^103 - 1 */
    {"340282356779733661637539395458142568448", 1, 0}, /* the midpoint, a tie to even: 2^128 */
    {"340282356779733661637539395458142568449", 1, 0},
    {"3.4028235677973366163753984e38", 1, 0},
    {"3.4028236e38", 1, 0},
    {"1e39", 1, 0},
};
enum { FLOAT_EDGE_COUNT = sizeof k_floatEdges / sizeof k_floatEdges[0] };

/* SQL_C_FLOAT of a text and a numeric cell of each edge, positive and
 * negative, by SQLGetData, a bound row and a bound rowset: FLT_MAX of the
 * sign below the midpoint, 22003 from it on; a float8 cell of the same
 * text is 22003 wherever its double lies beyond FLT_MAX. in_peer: the
 * cases psqlODBC shares, text and numeric cells only. */
static void LargestFloatOnRoads(SQLHDBC dbc, const char* in_who, int in_peer)
{
    static const char* const columns[] = {"text", "numeric", "float8"};
    for (size_t e = 0; e < FLOAT_EDGE_COUNT; ++e) {
        if (in_peer && !k_floatEdges[e].peerAgrees)
            continue;
        for (int negative = 0; negative < 2; ++negative)
            for (size_t col = 0; col < (in_peer ? 2u : 3u); ++col)
                for (int road = 0; road < 3; ++road) {
                    char sql[200];
                    snprintf(sql, sizeof sql, "select '%s%s'::%s from generate_series(1, %d)",
                             negative ? "-" : "", k_floatEdges[e].text, columns[col], ROWS);
                    /* A float8 holds the nearest double: beyond FLT_MAX from
                     * the second edge on. */
                    const int outOfRange = 2 == col ? e > 0 : k_floatEdges[e].outOfRange;
                    SQLHSTMT stmt = NewStatement(dbc);
                    SQLREAL values[ROWS] = {0, 0, 0};
                    SQLLEN lengths[ROWS] = {-77, -77, -77};
                    SQLUSMALLINT statuses[ROWS] = {99, 99, 99};
                    if (2 == road) {
                        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)ROWS, 0);
                        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
                    }
                    if (road)
                        SQLBindCol(stmt, 1, SQL_C_FLOAT, values, sizeof values[0], lengths);
                    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
                    if (SQL_SUCCEEDED(rc))
                        rc = SQLFetch(stmt);
                    if (SQL_SUCCEEDED(rc) && !road)
                        rc = SQLGetData(stmt, 1, SQL_C_FLOAT, values, sizeof values[0], lengths);
                    const float want = negative ? -FLT_MAX : FLT_MAX;
                    for (int r = 0; r < (2 == road ? ROWS : 1); ++r) {
                        if (outOfRange)
                            CHECK(SQL_ERROR == rc && StatementHasState(stmt, "22003") &&
                                      (2 != road || SQL_ROW_ERROR == statuses[r]),
                                  "%s %s: %s as SQL_C_FLOAT by %s, row %d: rc %d %g, want 22003", g_mode, in_who,
                                  sql, READ_ROADS[road], r + 1, rc, (double)values[r]);
                        else
                            CHECK(SQL_SUCCESS == rc && 0 == memcmp(&values[r], &want, sizeof want) &&
                                      (SQLLEN)sizeof(SQLREAL) == lengths[r],
                                  "%s %s: %s as SQL_C_FLOAT by %s, row %d: rc %d %.9g %s, want %.9g", g_mode, in_who,
                                  sql, READ_ROADS[road], r + 1, rc, (double)values[r],
                                  Why(SQL_HANDLE_STMT, stmt), (double)want);
                    }
                    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                }
    }
}

/* ------------------------------------------------------------ psqlODBC */

static void AgainstPsqlodbc(SQLHENV env)
{
    const char* so = getenv("PLENTH_PSQLODBC_SO");
    if (!so || !*so) {
        printf("psqlODBC not found: its comparison is skipped\n");
        return;
    }
    char text[1024];
    snprintf(text, sizeof text,
             "[ODBC Drivers]\nOrvane Plenth=Installed\nPeer=Installed\n\n[Orvane Plenth]\n"
             "Driver=%s\n\n[Peer]\nDriver=%s\n",
             g_driver, so);
    WriteFile(getenv("PLENTH_TEST_DIR"), "odbcinst.ini", text);
    snprintf(text, sizeof text,
             "DRIVER={Peer};Servername=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw",
             getenv("PLENTH_GATEWAY_PORT"));
    static const char* const peerModes[] = {"", ";UseDeclareFetch=1;Fetch=2"};
    for (size_t m = 0; m < 2; ++m) {
        SQLHDBC peer = ConnectTo(env, text, peerModes[m]);
        FixedDefaultsOnRoads(peer, m ? "psqlODBC declare/fetch" : "psqlODBC");
        LargestFloatOnRoads(peer, m ? "psqlODBC declare/fetch" : "psqlODBC", 1);
        TextAtExecutionAsBound(peer, m ? "psqlODBC declare/fetch" : "psqlODBC", 1);
        EndConnection(peer);
    }
}

static void TestMode(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    (void)conn;
    g_mode = FETCH_MODE_NAMES[mode];
    FixedDefaultsOnRoads(dbc, "ours");
    TextAtExecutionAsBound(dbc, "ours", 0);
    LargestFloatOnRoads(dbc, "ours", 0);
    if (0 == mode)
        AgainstPsqlodbc(env);
    (void)Run;
}

int main(int argc, char** argv)
{
    g_driver = argc > 1 ? argv[1] : "";
    return RunInFetchModes(argc, argv, TestMode);
}

/* What applications rely on, through unixODBC against PostgreSQL behind the
 * start-up gateway: double and real parameters that keep every bit (in the C
 * and a German numeric locale), time columns fetched as timestamps with their
 * fraction, character parameters into typed columns by every path (direct,
 * prepared, parameter arrays), enum and domain parameters, the concurrency
 * report, cursors closed before their last row and the type rows that DDL
 * is written from.
 * Usage: dm_applications DRIVER.so MESSAGES_DIR (under with_gateway.sh and
 * with_money_locales.sh). Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>

#include <float.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSession.h"

static SQLHENV g_env;
static char g_conn[512];

static SQLHDBC Connect(const char* extra) { return ConnectTo(g_env, g_conn, extra); }

static void Run(SQLHSTMT stmt, const char* sql)
{
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLCloseCursor(stmt);
}

/* Runs the statement by SQLExecDirect (prepared 0) or SQLPrepare and
 * SQLExecute (prepared 1); its parameters are bound. */
static SQLRETURN Execute(SQLHSTMT stmt, const char* sql, int prepared)
{
    if (!prepared)
        return SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
    return SQL_SUCCEEDED(rc) ? SQLExecute(stmt) : rc;
}

static const char* const PATHS[] = {"SQLExecDirect", "SQLPrepare+SQLExecute"};

/* Doubles and reals sent as parameters reach the server and come back bit
 * for bit, by both paths; the server compares them with the literal too. */
static void TestFloatingParameters(const char* locale)
{
    static const double doubles[] = {3.141592653589793, 0.1, 1.0 / 3, 0.30000000000000004, 5e-324,
                                     -2.2250738585072014e-308, DBL_MAX, 123456789012345678.0, 1e21,
                                     -0.0001234567890123456};
    static const float reals[] = {3.14159274f, 0.1f, 0.30000001f, 1234567.8f, FLT_MAX, 1.17549435e-38f,
                                  16777217.0f, -7.0064923e-45f, 2.7182817f, 1e10f};
    enum { kCount = sizeof doubles / sizeof doubles[0] };
    SQLHDBC dbc = Connect("");
    SQLHSTMT stmt = NewStatement(dbc);
    Run(stmt, "create temp table floats (id int4, d float8, r float4)");
    for (int prepared = 0; prepared < 2; prepared++) {
        for (int i = 0; i < kCount; i++) {
            SQLINTEGER id = prepared * 100 + i;
            double d = doubles[i];
            float r = reals[i];
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, NULL);
            SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &d, 0, NULL);
            SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_FLOAT, SQL_REAL, 7, 0, &r, 0, NULL);
            SQLRETURN rc = Execute(stmt, "insert into floats values (?, ?, ?)", prepared);
            CHECK(SQL_SUCCEEDED(rc), "%s %s insert %.17g: rc %d %s", locale, PATHS[prepared], d, rc,
                  Why(SQL_HANDLE_STMT, stmt));
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            SQLFreeStmt(stmt, SQL_CLOSE);

            /* The server holds exactly the binary value (written here with
             * 17 and 9 digits, in the C locale of the literal). */
            char sql[256];
            char* old = strdup(setlocale(LC_NUMERIC, NULL));
            setlocale(LC_NUMERIC, "C");
            snprintf(sql, sizeof sql, "select count(*) from floats where id = %d and d = '%.17g'::float8 "
                     "and r = '%.9g'::float4", (int)id, d, (double)r);
            setlocale(LC_NUMERIC, old);
            free(old);
            CHECK(1 == Number(dbc, sql), "%s %s: %.17g and %.9g not stored exactly", locale, PATHS[prepared], d,
                  (double)r);

            /* And reads back the same bits. */
            double backD = 0;
            float backR = 0;
            SQLLEN length = 0;
            snprintf(sql, sizeof sql, "select d, r from floats where id = %d", (int)id);
            rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt);
            if (SQL_SUCCEEDED(rc)) {
                SQLGetData(stmt, 1, SQL_C_DOUBLE, &backD, 0, &length);
                SQLGetData(stmt, 2, SQL_C_FLOAT, &backR, 0, &length);
            }
            CHECK(SQL_SUCCEEDED(rc) && 0 == memcmp(&backD, &d, sizeof d) && 0 == memcmp(&backR, &r, sizeof r),
                  "%s %s: %.17g read back as %.17g, %.9g as %.9g", locale, PATHS[prepared], d, backD, (double)r,
                  (double)backR);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        /* A comparison with a double parameter finds its row. */
        double pi = 3.141592653589793;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &pi, 0, NULL);
        SQLRETURN rc = Execute(stmt, "select 1 where ? = 3.141592653589793::float8", prepared);
        CHECK(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt)), "%s %s: pi parameter matches no row", locale,
              PATHS[prepared]);
        CHECK(SQL_NO_DATA == SQLFetch(stmt), "%s %s: one pi row", locale, PATHS[prepared]);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* time, time(3) and timetz keep their fraction into a timestamp structure,
 * by SQLGetData and by bound columns over a rowset. */
static void TestTimeFractions(void)
{
    static const struct {
        const char* column;
        SQLSMALLINT digits;
        SQLUINTEGER fraction;
    } columns[] = {{"t", 6, 123456000}, {"t3", 3, 123000000}, {"tz", 6, 123456000}, {"t0", 0, 0}};
    enum { kColumns = sizeof columns / sizeof columns[0] };
    SQLHDBC dbc = Connect("");
    SQLHSTMT stmt = NewStatement(dbc);
    Run(stmt, "create temp table times (t time, t3 time(3), tz timetz, t0 time(0))");
    Run(stmt, "insert into times values ('13:14:15.123456', '13:14:15.123456', '13:14:15.123456+02', "
              "'13:14:15.4'), ('13:14:15.123456', '13:14:15.123456', '13:14:15.123456+02', '13:14:15.4')");
    const char* sql = "select t, t3, tz, t0 from times";
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: %s", sql, Why(SQL_HANDLE_STMT, stmt));
    for (int c = 0; c < kColumns; c++) {
        SQLCHAR name[32];
        SQLSMALLINT nameLength = 0, type = 0, digits = -1, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(stmt, (SQLUSMALLINT)(c + 1), name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        CHECK(type == SQL_TYPE_TIME && digits == columns[c].digits && size == (SQLULEN)(digits ? 9 + digits : 8),
              "%s described as type %d size %d digits %d", columns[c].column, type, (int)size, digits);
    }
    if (SQL_SUCCEEDED(SQLFetch(stmt))) {
        for (int c = 0; c < kColumns; c++) {
            SQL_TIMESTAMP_STRUCT ts;
            SQLLEN length = 0;
            memset(&ts, 0, sizeof ts);
            rc = SQLGetData(stmt, (SQLUSMALLINT)(c + 1), SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &length);
            CHECK(SQL_SUCCEEDED(rc) && ts.hour == 13 && ts.minute == 14 && ts.second == 15 &&
                      ts.fraction == columns[c].fraction,
                  "%s by SQLGetData: rc %d %02d:%02d:%02d.%09u", columns[c].column, rc, ts.hour, ts.minute,
                  ts.second, (unsigned)ts.fraction);
        }
    } else {
        CHECK(0, "no row of times");
    }
    SQLFreeStmt(stmt, SQL_CLOSE);

    SQL_TIMESTAMP_STRUCT bound[kColumns][2];
    SQLLEN lengths[kColumns][2];
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (int c = 0; c < kColumns; c++)
        SQLBindCol(stmt, (SQLUSMALLINT)(c + 1), SQL_C_TYPE_TIMESTAMP, bound[c], sizeof bound[c][0], lengths[c]);
    rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    CHECK(SQL_SUCCEEDED(rc) && fetched == 2, "bound times rc %d rows %d %s", rc, (int)fetched,
          Why(SQL_HANDLE_STMT, stmt));
    for (int c = 0; c < kColumns && SQL_SUCCEEDED(rc); c++)
        for (int row = 0; row < 2; row++)
            CHECK(bound[c][row].second == 15 && bound[c][row].fraction == columns[c].fraction,
                  "%s bound row %d: %02d.%09u", columns[c].column, row, bound[c][row].second,
                  (unsigned)bound[c][row].fraction);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* Character parameters into xml, json, uuid, date, int, numeric and bool
 * columns, and a numeric comparison with a character parameter, by
 * SQLExecDirect, by SQLPrepare + SQLExecute and as parameter arrays of
 * 1,000 rows by both. */
static void TestCharacterParametersByEveryPath(void)
{
    enum { kColumns = 7, kSets = 1000, kWidth = 48 };
    static const char* const values[kColumns] = {"0", "<a>1</a>", "{\"k\": [1, 2]}",
                                                 "6f9619ff-8b86-d011-b42d-00c04fc964ff", "2024-01-31", "12.34",
                                                 "true"};
    /* Narrow, wide and long character types all go untyped. */
    static const SQLSMALLINT sqlTypes[kColumns] = {SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WVARCHAR, SQL_CHAR,
                                                   SQL_WCHAR,   SQL_WLONGVARCHAR, SQL_VARCHAR};
    const char* insert = "insert into typed (id, x, j, u, d, n, b) values (?, ?, ?, ?, ?, ?, ?)";
    SQLHDBC dbc = Connect("");
    SQLHSTMT stmt = NewStatement(dbc);
    Run(stmt, "create temp table typed (id int4, x xml, j json, u uuid, d date, n numeric(10,2), b bool)");
    static char cells[kColumns][kSets][kWidth];
    static SQLLEN lengths[kColumns][kSets];
    static SQLUSMALLINT statuses[kSets];
    int expected = 0;
    for (int prepared = 0; prepared < 2; prepared++) {
        for (int sets = 1; sets <= kSets; sets += kSets - 1) {
            for (int c = 0; c < kColumns; c++)
                for (int row = 0; row < sets; row++) {
                    if (c == 0)
                        snprintf(cells[c][row], kWidth, "%d", expected + row);
                    else
                        snprintf(cells[c][row], kWidth, "%s", values[c]);
                    lengths[c][row] = SQL_NTS;
                }
            SQLULEN processed = 0;
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)sets, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
            for (int c = 0; c < kColumns; c++)
                SQLBindParameter(stmt, (SQLUSMALLINT)(c + 1), SQL_PARAM_INPUT, SQL_C_CHAR, sqlTypes[c], kWidth, 0,
                                 cells[c], kWidth, lengths[c]);
            SQLRETURN rc = Execute(stmt, insert, prepared);
            CHECK(SQL_SUCCEEDED(rc) && processed == (SQLULEN)sets, "%s, %d sets: rc %d processed %d %s",
                  PATHS[prepared], sets, rc, (int)processed, Why(SQL_HANDLE_STMT, stmt));
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, NULL, 0);
            expected += sets;
        }
        /* where num = ? with a character parameter. */
        char number[] = "12.34";
        SQLLEN numberLength = SQL_NTS;
        SQLINTEGER count = -1;
        SQLLEN countLength = 0;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, number, sizeof number,
                         &numberLength);
        SQLRETURN rc = Execute(stmt, "select count(*) from typed where n = ?", prepared);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        if (SQL_SUCCEEDED(rc))
            SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, &countLength);
        /* Read to the end: a prepared statement closed with rows unread
         * leaves the connection busy. */
        CHECK(SQL_NO_DATA == SQLFetch(stmt), "%s where n = ?: one row", PATHS[prepared]);
        CHECK(SQL_SUCCEEDED(rc) && count == expected, "%s where n = ?: rc %d count %d of %d %s", PATHS[prepared],
              rc, (int)count, expected, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    CHECK(expected == Number(dbc, "select count(*) from typed where x::text = '<a>1</a>' and j->'k'->>1 = '2' "
                                  "and u = '6f9619ff-8b86-d011-b42d-00c04fc964ff' and d = '2024-01-31' and b"),
          "rows with every value");
    CHECK(expected == Number(dbc, "select count(distinct id) from typed"), "distinct ids");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* Parameters of an enum and a domain are described as character data and
 * accepted, prepared and direct. */
static void TestEnumAndDomainParameters(void)
{
    SQLHDBC dbc = Connect("");
    SQLHSTMT stmt = NewStatement(dbc);
    Run(stmt, "create type mood as enum ('sad', 'ok', 'happy')");
    Run(stmt, "create domain positive as int4 check (value > 0)");
    Run(stmt, "create temp table moods (m mood, p positive)");
    const char* sql = "insert into moods values (?, ?)";
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "prepare %s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    rc = SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable);
    CHECK(SQL_SUCCEEDED(rc) && (type == SQL_WVARCHAR || type == SQL_VARCHAR), "enum parameter: rc %d type %d", rc,
          type);
    char mood[16] = "happy", positive[16] = "5";
    SQLLEN moodLength = SQL_NTS, positiveLength = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, mood, sizeof mood, &moodLength);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, positive, sizeof positive,
                     &positiveLength);
    rc = SQLExecute(stmt);
    CHECK(SQL_SUCCEEDED(rc), "execute %s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    strcpy(mood, "ok");
    rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "direct %s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    CHECK(2 == Number(dbc, "select count(*) from moods where m in ('happy', 'ok') and p = 5"), "enum rows");
    /* The domain's check still holds. */
    strcpy(positive, "0");
    rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(rc == SQL_ERROR && 0 == strncmp(Why(SQL_HANDLE_STMT, stmt), "23514", 5), "domain check: rc %d %s", rc,
          Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* SQL_MAX_CONCURRENT_ACTIVITIES is what a second statement meets. Where the
 * first statement's rows still stream from the server the limit is 1: a
 * second statement of the same thread is refused while they are unread;
 * where they are all on the client there is none (0): the second runs and
 * the first's rows stay readable. */
static void TestConcurrencyReport(void)
{
    static const char* const settings[] = {";UseMultipleStatements=0", ";UseMultipleStatements=1",
                                           ";SingleRowMode=1"};
    for (int s = 0; s < 3; s++) {
        SQLHDBC dbc = Connect(settings[s]);
        SQLUSMALLINT most = 99;
        SQLRETURN rc = SQLGetInfo(dbc, SQL_MAX_CONCURRENT_ACTIVITIES, &most, sizeof most, NULL);
        CHECK(SQL_SUCCEEDED(rc) && most == (s == 2 ? 1 : 0), "%s: SQL_MAX_CONCURRENT_ACTIVITIES rc %d = %d",
              settings[s], rc, most);
        SQLHSTMT first = NewStatement(dbc), second = NewStatement(dbc);
        rc = SQLExecDirect(first, (SQLCHAR*)"select generate_series(1, 200000)", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(first)), "%s: first statement", settings[s]);
        rc = SQLExecDirect(second, (SQLCHAR*)"select 1", SQL_NTS);
        if (s == 2) {
            CHECK(rc == SQL_ERROR && 0 == strncmp(Why(SQL_HANDLE_STMT, second), "HY014", 5),
                  "%s: second statement rc %d %s", settings[s], rc, Why(SQL_HANDLE_STMT, second));
        } else {
            CHECK(SQL_SUCCEEDED(rc) && Number(dbc, "select 2") == 2, "%s: second statement rc %d %s", settings[s],
                  rc, Why(SQL_HANDLE_STMT, second));
            long rows = 1;
            while (SQL_SUCCEEDED(SQLFetch(first)))
                rows++;
            CHECK(rows == 200000, "%s: the first statement's rows beside the second: %ld", settings[s], rows);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, second);
        SQLFreeHandle(SQL_HANDLE_STMT, first);
        EndConnection(dbc);
    }
}

/* A cursor closed before its rows are read to the end (by SQLFreeStmt or
 * SQLCloseCursor, after SQLExecDirect or SQLPrepare and SQLExecute) leaves
 * the connection ready: the same and another statement run next, in every
 * fetch mode. */
static void TestCloseBeforeLastRow(void)
{
    static const char* const modes[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=2",
                                        ";UseMultipleStatements=1"};
    static const char* const closes[] = {"SQLFreeStmt(SQL_CLOSE)", "SQLCloseCursor"};
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; m++) {
        SQLHDBC dbc = Connect(modes[m]);
        SQLHSTMT stmt = NewStatement(dbc);
        for (int prepared = 0; prepared < 2; prepared++) {
            for (int c = 0; c < 2; c++) {
                SQLRETURN rc = Execute(stmt, "select generate_series(1, 5)", prepared);
                CHECK(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt)), "%s %s: first row rc %d %s", modes[m],
                      PATHS[prepared], rc, Why(SQL_HANDLE_STMT, stmt));
                rc = c == 0 ? SQLFreeStmt(stmt, SQL_CLOSE) : SQLCloseCursor(stmt);
                CHECK(SQL_SUCCEEDED(rc), "%s %s %s: rc %d", modes[m], PATHS[prepared], closes[c], rc);
                CHECK(7 == Number(dbc, "select 7"), "%s %s %s: another statement fails", modes[m],
                      PATHS[prepared], closes[c]);
                rc = SQLExecDirect(stmt, (SQLCHAR*)"select 8", SQL_NTS);
                SQLINTEGER value = 0;
                SQLLEN length = 0;
                if (SQL_SUCCEEDED(rc))
                    rc = SQLFetch(stmt);
                if (SQL_SUCCEEDED(rc))
                    rc = SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length);
                CHECK(SQL_SUCCEEDED(rc) && value == 8, "%s %s %s: the same statement next: rc %d %s", modes[m],
                      PATHS[prepared], closes[c], rc, Why(SQL_HANDLE_STMT, stmt));
                SQLFreeStmt(stmt, SQL_CLOSE);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        EndConnection(dbc);
    }
}

/* With BoolsAsChar the bool rows of SQLGetTypeInfo (SQL_VARCHAR) have no
 * CREATE_PARAMS (a declaration from them is plain "bool"); varchar keeps its
 * "max. length". */
static void TestBooleanTypeRows(void)
{
    SQLHDBC dbc = Connect(";BoolsAsChar=1");
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLGetTypeInfo(stmt, SQL_ALL_TYPES);
    CHECK(SQL_SUCCEEDED(rc), "SQLGetTypeInfo rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    int bools = 0, varchars = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        char name[64] = "", params[64] = "";
        SQLLEN nameLength = 0, paramsLength = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength);
        SQLGetData(stmt, 6, SQL_C_CHAR, params, sizeof params, &paramsLength);
        if (0 == strcmp(name, "bool") || 0 == strcmp(name, "boolean")) {
            bools++;
            CHECK(paramsLength == SQL_NULL_DATA, "%s CREATE_PARAMS '%s'", name, params);
        } else if (0 == strcmp(name, "varchar")) {
            varchars++;
            CHECK(0 == strcmp(params, "max. length"), "varchar CREATE_PARAMS '%s'", params);
        }
    }
    CHECK(bools == 2 && varchars == 1, "rows: %d bool, %d varchar", bools, varchars);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (g_env == SQL_NULL_HENV)
        return 1;
    TestFloatingParameters("C");
    /* The decimal comma of a German application changes no parameter text. */
    const char* locales = getenv("PLENTH_MONEY_LOCALES");
    if (locales && strstr(locales, "de_DE.UTF-8") && setlocale(LC_ALL, "de_DE.UTF-8")) {
        TestFloatingParameters("de_DE.UTF-8");
        setlocale(LC_ALL, "C");
    } else {
        printf("skipped: no de_DE.UTF-8 locale\n");
    }
    TestTimeFractions();
    TestCharacterParametersByEveryPath();
    TestEnumAndDomainParameters();
    TestConcurrencyReport();
    TestCloseBeforeLastRow();
    TestBooleanTypeRows();
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s\n", g_failures ? "FAIL" : "ok");
    return g_failures ? 1 : 0;
}

/* Every kind of result beside a second statement of the same connection and
 * thread, through unixODBC against PostgreSQL behind the gateway: the
 * results of the catalog functions (SQLTables with each of its listings,
 * SQLColumns, SQLPrimaryKeys, SQLForeignKeys, SQLStatistics,
 * SQLSpecialColumns, SQLProcedures, SQLProcedureColumns, SQLTablePrivileges,
 * SQLColumnPrivileges, SQLGetTypeInfo), queries direct and prepared, a
 * batch, parameter arrays direct and prepared, a procedure call and a query
 * with data at execution. Each is left with no row read, one row read and
 * all but one read; then comes a query, a catalog call, a prepared execute
 * or a commit, and the two are read on in either order. What each reads is
 * what the same call reads alone. Where SQL_MAX_CONCURRENT_ACTIVITIES is 0
 * the second always runs; where it is 1 (single-row mode, declare/fetch) a
 * second statement beside rows still streaming from the server is refused
 * with HY014 and runs once they are read. Then the sequence of LibreOffice
 * Base's table list, and catalog results' row limits beside a query's.
 * Usage: dm_results_beside DRIVER.so MESSAGES_DIR [MODE] (under
 * with_gateway.sh and with_dialect.sh); MODE is one of default, multistatements, singlerow and
 * declarefetch, every mode when none is named. */
#include <sql.h>
#include <sqlext.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DMSession.h"

static SQLHENV g_env;
static char g_conn[512];

enum { M_DEFAULT, M_MULTISTATEMENTS, M_SINGLEROW, M_DECLAREFETCH, MODE_COUNT };
static const char* const MODE_NAMES[] = {"default", "multistatements", "singlerow", "declarefetch"};
static const char* const MODES[] = {"", ";UseMultipleStatements=1", ";SingleRowMode=1",
                                    ";UseDeclareFetch=1;Fetch=2"};
static int g_mode;

/* ---- Text of what a statement reads ----------------------------------- */

typedef struct {
    char* text;
    size_t length, room;
} Text;

static void Append(Text* io_text, const char* in_format, ...)
{
    char piece[1200];
    va_list args;
    va_start(args, in_format);
    const int n = vsnprintf(piece, sizeof piece, in_format, args);
    va_end(args);
    const size_t length = n < 0 ? 0 : (size_t)n >= sizeof piece ? sizeof piece - 1 : (size_t)n;
    if (io_text->length + length + 1 > io_text->room) {
        io_text->room = (io_text->length + length + 1) * 2;
        io_text->text = realloc(io_text->text, io_text->room);
    }
    memcpy(io_text->text + io_text->length, piece, length);
    io_text->length += length;
    io_text->text[io_text->length] = 0;
}

static void Reset(Text* io_text)
{
    io_text->length = 0;
    Append(io_text, "%s", "");
}

static const char* State(SQLHSTMT in_stmt)
{
    static char state[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLCHAR message[16];
    state[0] = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, in_stmt, 1, (SQLCHAR*)state, &native, message, sizeof message, &length);
    return state;
}

/* Reads up to in_rows rows of the current result (all when negative) as
 * text, every column by SQLGetData; the rows read. */
static long ReadRows(SQLHSTMT in_stmt, Text* io_text, long in_rows)
{
    SQLSMALLINT columns = 0;
    SQLNumResultCols(in_stmt, &columns);
    long rows = 0;
    while (in_rows < 0 || rows < in_rows) {
        SQLRETURN rc = SQLFetch(in_stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            Append(io_text, "fetch: rc %d %s\n", rc, State(in_stmt));
            break;
        }
        for (SQLUSMALLINT c = 1; c <= columns; c++) {
            char cell[1000];
            SQLLEN length = 0;
            rc = SQLGetData(in_stmt, c, SQL_C_CHAR, cell, sizeof cell, &length);
            if (!SQL_SUCCEEDED(rc))
                Append(io_text, "[rc %d %s]|", rc, State(in_stmt));
            else if (length == SQL_NULL_DATA)
                Append(io_text, "NULL|");
            else
                Append(io_text, "%s|", cell);
        }
        Append(io_text, "\n");
        rows++;
    }
    return rows;
}

/* What is left of the statement's results: the current one's rows, then
 * every later result. */
static void ReadRest(SQLHSTMT in_stmt, Text* io_text)
{
    ReadRows(in_stmt, io_text, -1);
    for (;;) {
        SQLRETURN rc = SQLMoreResults(in_stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            Append(io_text, "more results: rc %d %s\n", rc, State(in_stmt));
            break;
        }
        SQLSMALLINT columns = 0;
        SQLLEN count = -2;
        SQLNumResultCols(in_stmt, &columns);
        SQLRowCount(in_stmt, &count);
        Append(io_text, "-- %d columns, count %ld\n", (int)columns, (long)count);
        if (columns > 0)
            ReadRows(in_stmt, io_text, -1);
    }
}

/* ---- The first statements --------------------------------------------- */

enum {
    K_TABLE_TYPES, K_CATALOGS, K_SCHEMAS, K_TABLES, K_COLUMNS, K_PRIMARY_KEYS, K_FOREIGN_KEYS, K_STATISTICS,
    K_SPECIAL_COLUMNS, K_PROCEDURES, K_PROCEDURE_COLUMNS, K_TABLE_PRIVILEGES, K_COLUMN_PRIVILEGES, K_TYPE_INFO,
    K_QUERY, K_PREPARED, K_BATCH, K_ARRAY_DIRECT, K_ARRAY_PREPARED, K_CALL, K_DATA_AT_EXEC, KIND_COUNT
};

typedef struct {
    const char* name;
    int minRows;       /* the fixture gives its first result at least this many rows */
    int streams[MODE_COUNT]; /* its rows come from the server as they are fetched */
} Kind;

static const Kind KINDS[KIND_COUNT] = {
    {"SQLTables table types", 2, {0, 0, 1, 0}},
    {"SQLTables catalogs", 1, {0, 0, 1, 0}},
    {"SQLTables schemas", 3, {0, 0, 1, 0}},
    {"SQLTables", 3, {0, 0, 1, 0}},
    {"SQLColumns", 3, {0, 0, 1, 0}},
    {"SQLPrimaryKeys", 3, {0, 0, 1, 0}},
    {"SQLForeignKeys", 3, {0, 0, 1, 0}},
    {"SQLStatistics", 0, {0, 0, 0, 0}},
    {"SQLSpecialColumns", 3, {0, 0, 1, 0}},
    {"SQLProcedures", 3, {0, 0, 1, 0}},
    {"SQLProcedureColumns", 3, {0, 0, 1, 0}},
    {"SQLTablePrivileges", 3, {0, 0, 1, 0}},
    {"SQLColumnPrivileges", 0, {0, 0, 0, 0}},
    {"SQLGetTypeInfo", 3, {0, 0, 0, 0}},
    {"query", 3, {0, 0, 1, 1}},
    {"prepared query", 3, {0, 0, 1, 1}},
    {"batch", 3, {0, 0, 1, 0}},
    {"parameter array", 1, {0, 0, 0, 0}},
    {"prepared parameter array", 3, {0, 0, 0, 0}},
    {"procedure call", 0, {0, 0, 0, 0}},
    {"query with data at execution", 3, {0, 0, 1, 1}},
};

static const char QUERY[] = "select x, 'row ' || x as t from generate_series(1, 5) x";
static SQLINTEGER g_setValues[3] = {1, 2, 3};
static SQLLEN g_setLengths[3];
static SQLINTEGER g_inout;
static SQLLEN g_inoutLength;
static SQLLEN g_daeLength;

#define T(text) (SQLCHAR*)(text), SQL_NTS

/* Executes the kind on a new statement: the execution's return code. */
static SQLRETURN Start(SQLHSTMT s, int in_kind)
{
    SQLRETURN rc;
    switch (in_kind) {
    case K_TABLE_TYPES: return SQLTables(s, T(""), T(""), T(""), T("%"));
    case K_CATALOGS: return SQLTables(s, T("%"), T(""), T(""), NULL, 0);
    case K_SCHEMAS: return SQLTables(s, T(""), T("%"), T(""), NULL, 0);
    case K_TABLES: return SQLTables(s, NULL, 0, T("public"), T("beside%"), NULL, 0);
    case K_COLUMNS: return SQLColumns(s, NULL, 0, T("public"), T("beside_child"), NULL, 0);
    case K_PRIMARY_KEYS: return SQLPrimaryKeys(s, NULL, 0, T("public"), T("beside_parent"));
    case K_FOREIGN_KEYS: return SQLForeignKeys(s, NULL, 0, T("public"), T("beside_parent"), NULL, 0, NULL, 0, NULL, 0);
    case K_STATISTICS: return SQLStatistics(s, NULL, 0, T("public"), T("beside_parent"), SQL_INDEX_ALL, SQL_QUICK);
    case K_SPECIAL_COLUMNS:
        return SQLSpecialColumns(s, SQL_BEST_ROWID, NULL, 0, T("public"), T("beside_parent"), SQL_SCOPE_SESSION,
                                 SQL_NULLABLE);
    case K_PROCEDURES: return SQLProcedures(s, NULL, 0, T("public"), T("beside%"));
    case K_PROCEDURE_COLUMNS: return SQLProcedureColumns(s, NULL, 0, T("public"), T("beside_f1"), NULL, 0);
    case K_TABLE_PRIVILEGES: return SQLTablePrivileges(s, NULL, 0, T("public"), T("beside%"));
    case K_COLUMN_PRIVILEGES: return SQLColumnPrivileges(s, NULL, 0, T("public"), T("beside_parent"), T("%"));
    case K_TYPE_INFO: return SQLGetTypeInfo(s, SQL_ALL_TYPES);
    case K_QUERY: return SQLExecDirect(s, T(QUERY));
    case K_PREPARED:
        rc = SQLPrepare(s, T(QUERY));
        return SQL_SUCCEEDED(rc) ? SQLExecute(s) : rc;
    case K_BATCH: return SQLExecDirect(s, T("select x from generate_series(1, 4) x; select 'second', 2"));
    case K_ARRAY_DIRECT:
    case K_ARRAY_PREPARED:
        SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
        SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, g_setValues, 0, g_setLengths);
        if (in_kind == K_ARRAY_DIRECT)
            return SQLExecDirect(s, T("select ?::int"));
        rc = SQLPrepare(s, T("select ?::int * x, x from generate_series(1, 3) x"));
        return SQL_SUCCEEDED(rc) ? SQLExecute(s) : rc;
    case K_CALL:
        g_inout = 41;
        g_inoutLength = 0;
        SQLBindParameter(s, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &g_inout, 0,
                         &g_inoutLength);
        return SQLExecDirect(s, T("{call beside_p(?)}"));
    case K_DATA_AT_EXEC: {
        g_daeLength = SQL_DATA_AT_EXEC;
        SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, (SQLPOINTER)1, 0, &g_daeLength);
        rc = SQLExecDirect(s, T("select ?::int + x as v from generate_series(1, 4) x"));
        SQLPOINTER token = NULL;
        if (rc == SQL_NEED_DATA)
            rc = SQLParamData(s, &token);
        if (rc == SQL_NEED_DATA && SQL_SUCCEEDED(SQLPutData(s, "10", 2)))
            rc = SQLParamData(s, &token);
        return rc;
    }
    default: return SQL_ERROR;
    }
}

/* The start of what the kind reads: its execution's answer and columns, and
 * what it gives back through parameters. */
static SQLRETURN StartRead(SQLHSTMT s, int in_kind, Text* io_text)
{
    const SQLRETURN rc = Start(s, in_kind);
    SQLSMALLINT columns = -1;
    SQLNumResultCols(s, &columns);
    Append(io_text, "%s, %d columns\n", SQL_SUCCEEDED(rc) ? "ok" : "failed", (int)columns);
    if (in_kind == K_CALL)
        Append(io_text, "out %d (%ld)\n", (int)g_inout, (long)g_inoutLength);
    return rc;
}

/* ---- The second statements -------------------------------------------- */

enum { S_QUERY, S_CATALOG, S_PREPARED, S_COMMIT, SECOND_COUNT };
static const char* const SECOND_NAMES[] = {"a query", "a catalog call", "a prepared execute", "a commit"};
static SQLINTEGER g_secondValue = 7;
static SQLLEN g_secondLength;

/* What a second statement needs before the first executes: a prepared
 * statement, or a transaction holding one new row (numbered in_row). */
static void PrepareSecond(SQLHDBC dbc, SQLHSTMT in_stmt, int in_second, int in_row)
{
    if (in_second == S_PREPARED) {
        SQLRETURN rc = SQLPrepare(in_stmt, T("select ?::int * x from generate_series(1, 3) x"));
        CHECK(SQL_SUCCEEDED(rc), "%s: prepare of the second: rc %d %s", MODE_NAMES[g_mode], rc,
              Why(SQL_HANDLE_STMT, in_stmt));
        SQLBindParameter(in_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &g_secondValue, 0,
                         &g_secondLength);
    } else if (in_second == S_COMMIT) {
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        SQLHSTMT insert = NewStatement(dbc);
        char sql[96];
        snprintf(sql, sizeof sql, "insert into beside_log values (%d)", in_row);
        SQLRETURN rc = SQLExecDirect(insert, T(sql));
        CHECK(SQL_SUCCEEDED(rc), "%s: %s: rc %d %s", MODE_NAMES[g_mode], sql, rc, Why(SQL_HANDLE_STMT, insert));
        SQLFreeHandle(SQL_HANDLE_STMT, insert);
    }
}

static SQLRETURN StartSecond(SQLHDBC dbc, SQLHSTMT s, int in_second)
{
    switch (in_second) {
    case S_QUERY: return SQLExecDirect(s, T("select 2, 'second'"));
    case S_CATALOG: return SQLColumns(s, NULL, 0, T("public"), T("beside_parent"), NULL, 0);
    case S_PREPARED: return SQLExecute(s);
    default: return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    }
}

/* ---- The matrix ------------------------------------------------------- */

static Text g_alone[KIND_COUNT];
static long g_rows[KIND_COUNT]; /* the rows of the first result alone */
static Text g_secondAlone[SECOND_COUNT];

static void CheckSame(const Text* in_got, const Text* in_alone, const char* in_what)
{
    if (strcmp(in_got->text, in_alone->text) == 0)
        return;
    size_t at = 0;
    while (in_got->text[at] && in_got->text[at] == in_alone->text[at])
        at++;
    while (at > 0 && in_alone->text[at - 1] != '\n')
        at--;
    CHECK(0, "%s: %s reads, from the first difference on,\n  %.300s\n alone\n  %.300s", MODE_NAMES[g_mode], in_what,
          in_got->text + at, in_alone->text + at);
}

/* What each kind and each second statement reads alone. */
static void ReadAlone(SQLHDBC dbc)
{
    for (int k = 0; k < KIND_COUNT; k++) {
        SQLHSTMT s = NewStatement(dbc);
        Reset(&g_alone[k]);
        const SQLRETURN rc = StartRead(s, k, &g_alone[k]);
        CHECK(SQL_SUCCEEDED(rc), "%s: %s alone: rc %d %s", MODE_NAMES[g_mode], KINDS[k].name, rc,
              Why(SQL_HANDLE_STMT, s));
        const size_t header = g_alone[k].length;
        g_rows[k] = ReadRows(s, &g_alone[k], -1);
        CHECK(g_rows[k] >= KINDS[k].minRows && !strstr(g_alone[k].text + header, "rc "),
              "%s: %s alone: %ld rows\n%.300s", MODE_NAMES[g_mode], KINDS[k].name, g_rows[k], g_alone[k].text);
        ReadRest(s, &g_alone[k]);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
    for (int k = 0; k < SECOND_COUNT; k++) {
        SQLHSTMT s = NewStatement(dbc);
        Reset(&g_secondAlone[k]);
        if (k != S_COMMIT) {
            PrepareSecond(dbc, s, k, 0);
            const SQLRETURN rc = StartSecond(dbc, s, k);
            CHECK(SQL_SUCCEEDED(rc), "%s: %s alone: rc %d %s", MODE_NAMES[g_mode], SECOND_NAMES[k], rc,
                  Why(SQL_HANDLE_STMT, s));
            ReadRest(s, &g_secondAlone[k]);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
}

/* One case: the kind executed and in_position rows of it read, the second
 * statement run beside it, then both read to their end in the order asked
 * (in_firstBefore: the first's rest before the second's). */
static void RunCase(SQLHDBC dbc, SQLHDBC observer, int in_kind, long in_position, int in_second,
                    int in_firstBefore, int in_row)
{
    char what[200];
    snprintf(what, sizeof what, "%s with %ld row%s read, then %s%s", KINDS[in_kind].name, in_position,
             in_position == 1 ? "" : "s", SECOND_NAMES[in_second],
             in_firstBefore ? ", the first read on first" : "");
    SQLHSTMT first = NewStatement(dbc), second = NewStatement(dbc);
    PrepareSecond(dbc, second, in_second, in_row);
    Text got = {0}, secondGot = {0};
    Reset(&got);
    Reset(&secondGot);
    StartRead(first, in_kind, &got);
    ReadRows(first, &got, in_position);
    SQLRETURN rc = StartSecond(dbc, second, in_second);
    /* Rows still to come from the server keep the connection where the
     * driver answers 1: a second statement of the thread is refused. */
    const int refused = KINDS[in_kind].streams[g_mode] && in_second != S_COMMIT;
    if (refused) {
        CHECK(rc == SQL_ERROR && strcmp(State(second), "HY014") == 0, "%s: %s: the second: rc %d %s",
              MODE_NAMES[g_mode], what, rc, Why(SQL_HANDLE_STMT, second));
        ReadRest(first, &got);
        rc = StartSecond(dbc, second, in_second);
        CHECK(SQL_SUCCEEDED(rc), "%s: %s: the second once the first is read: rc %d %s", MODE_NAMES[g_mode], what,
              rc, Why(SQL_HANDLE_STMT, second));
        ReadRest(second, &secondGot);
    } else {
        CHECK(SQL_SUCCEEDED(rc), "%s: %s: the second: rc %d %s", MODE_NAMES[g_mode], what, rc,
              in_second == S_COMMIT ? Why(SQL_HANDLE_DBC, dbc) : Why(SQL_HANDLE_STMT, second));
        if (in_second != S_COMMIT && !in_firstBefore)
            ReadRest(second, &secondGot);
        ReadRest(first, &got);
        if (in_second != S_COMMIT && in_firstBefore)
            ReadRest(second, &secondGot);
    }
    CheckSame(&got, &g_alone[in_kind], what);
    char secondWhat[240];
    snprintf(secondWhat, sizeof secondWhat, "%s (the second)", what);
    if (in_second != S_COMMIT)
        CheckSame(&secondGot, &g_secondAlone[in_second], secondWhat);
    SQLFreeHandle(SQL_HANDLE_STMT, second);
    SQLFreeHandle(SQL_HANDLE_STMT, first);
    if (in_second == S_COMMIT) {
        char sql[96];
        snprintf(sql, sizeof sql, "select count(*) from beside_log where id = %d", in_row);
        CHECK(Number(observer, sql) == 1, "%s: %s: the row inserted before is not committed", MODE_NAMES[g_mode],
              what);
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    }
    free(got.text);
    free(secondGot.text);
}

static void TestMatrix(SQLHDBC dbc, SQLHDBC observer)
{
    int row = 0;
    for (int k = 0; k < KIND_COUNT; k++) {
        const long positions[] = {0, 1, g_rows[k] - 1};
        for (int p = 0; p < 3; p++) {
            /* Only positions that leave a row, each once. */
            if ((p > 0 && positions[p] >= g_rows[k]) || (p == 2 && positions[2] <= 1))
                continue;
            for (int s = 0; s < SECOND_COUNT; s++)
                for (int order = 0; order < (s == S_COMMIT ? 1 : 2); order++)
                    RunCase(dbc, observer, k, positions[p], s, order, ++row);
        }
    }
}

/* ---- LibreOffice Base's table list ------------------------------------ */

/* The call as Base makes it, on a new statement. */
static SQLRETURN StartBase(SQLHSTMT s, int in_step)
{
    switch (in_step) {
    case 0: return SQLTables(s, NULL, 0, NULL, 0, NULL, 0, T("%"));
    case 1: return SQLTables(s, NULL, 0, NULL, 0, T("%"), T("VIEW,TABLE,%,"));
    case 2: return SQLColumns(s, NULL, 0, T("public"), T("beside_parent"), T("%"));
    case 3: return SQLExecDirect(s, T("select * from beside_parent order by a"));
    default: return SQLExecDirect(s, T("select count(*) from beside_child"));
    }
}
#define BASE_STEPS 5

/* Base reads the table types (up to 8 rows, the statement left open), then
 * lists the tables and views, their columns, and opens them; the table
 * types read on afterwards. Every step reads what it reads alone. */
static void TestBaseTableList(SQLHDBC dbc)
{
    Text alone[BASE_STEPS], got[BASE_STEPS];
    long rows = 0;
    for (int i = 0; i < BASE_STEPS; i++) {
        alone[i] = (Text){0};
        got[i] = (Text){0};
        Reset(&alone[i]);
        Reset(&got[i]);
        SQLHSTMT s = NewStatement(dbc);
        SQLRETURN rc = StartBase(s, i);
        CHECK(SQL_SUCCEEDED(rc), "%s: Base step %d alone: rc %d %s", MODE_NAMES[g_mode], i, rc,
              Why(SQL_HANDLE_STMT, s));
        if (i == 0)
            rows = ReadRows(s, &alone[i], -1);
        ReadRest(s, &alone[i]);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
    CHECK(rows >= 2, "%s: Base's table types: %ld rows", MODE_NAMES[g_mode], rows);
    SQLHSTMT types = NewStatement(dbc);
    SQLRETURN rc = StartBase(types, 0);
    CHECK(SQL_SUCCEEDED(rc), "%s: Base's table types: rc %d", MODE_NAMES[g_mode], rc);
    ReadRows(types, &got[0], rows - 1 < 8 ? rows - 1 : 8);
    for (int i = 1; i < BASE_STEPS; i++) {
        SQLHSTMT s = NewStatement(dbc);
        rc = StartBase(s, i);
        CHECK(SQL_SUCCEEDED(rc), "%s: Base step %d beside the table types: rc %d %s", MODE_NAMES[g_mode], i, rc,
              Why(SQL_HANDLE_STMT, s));
        ReadRest(s, &got[i]);
        char what[80];
        snprintf(what, sizeof what, "Base step %d beside the table types", i);
        CheckSame(&got[i], &alone[i], what);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
    ReadRest(types, &got[0]);
    CheckSame(&got[0], &alone[0], "Base's table types read on");
    SQLFreeHandle(SQL_HANDLE_STMT, types);
    for (int i = 0; i < BASE_STEPS; i++) {
        free(alone[i].text);
        free(got[i].text);
    }
}

/* Row limits beside each other: a catalog call's own SQL_ATTR_MAX_ROWS
 * bounds its rows, whatever limit a statement that runs beside it has, and
 * that statement's limit is its own. */
static void TestRowLimits(SQLHDBC dbc)
{
    static const int firsts[] = {K_TABLES, K_TABLE_PRIVILEGES, K_TYPE_INFO};
    for (size_t f = 0; f < sizeof firsts / sizeof firsts[0]; f++) {
        SQLHSTMT first = NewStatement(dbc), second = NewStatement(dbc);
        SQLSetStmtAttr(first, SQL_ATTR_MAX_ROWS, (SQLPOINTER)3, 0);
        SQLSetStmtAttr(second, SQL_ATTR_MAX_ROWS, (SQLPOINTER)1, 0);
        Text got = {0}, secondGot = {0};
        Reset(&got);
        Reset(&secondGot);
        SQLRETURN rc = Start(first, firsts[f]);
        long rows = SQL_SUCCEEDED(rc) ? ReadRows(first, &got, 1) : 0;
        rc = SQLExecDirect(second, T(QUERY));
        CHECK(SQL_SUCCEEDED(rc), "%s: a query beside %s with a row limit: rc %d %s", MODE_NAMES[g_mode],
              KINDS[firsts[f]].name, rc, Why(SQL_HANDLE_STMT, second));
        const long secondRows = SQL_SUCCEEDED(rc) ? ReadRows(second, &secondGot, -1) : 0;
        rows += ReadRows(first, &got, -1);
        CHECK(rows == 3 && secondRows == 1, "%s: %s with at most 3 rows beside a query with at most 1: %ld and %ld",
              MODE_NAMES[g_mode], KINDS[firsts[f]].name, rows, secondRows);
        SQLFreeHandle(SQL_HANDLE_STMT, second);
        SQLFreeHandle(SQL_HANDLE_STMT, first);
        free(got.text);
        free(secondGot.text);
    }
}

/* A second statement while the first waits for its data at execution, and
 * while it holds a catalog call's rows: each reads what it reads alone. */
static void TestBesideDataDialogue(SQLHDBC dbc)
{
    SQLHSTMT first = NewStatement(dbc), second = NewStatement(dbc);
    Text got = {0}, secondGot = {0};
    Reset(&got);
    Reset(&secondGot);
    g_daeLength = SQL_DATA_AT_EXEC;
    SQLBindParameter(first, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, (SQLPOINTER)1, 0, &g_daeLength);
    SQLRETURN rc = SQLExecDirect(first, T("select ?::int + x as v from generate_series(1, 4) x"));
    SQLPOINTER token = NULL;
    if (rc == SQL_NEED_DATA)
        rc = SQLParamData(first, &token);
    CHECK(rc == SQL_NEED_DATA, "%s: data at execution: rc %d %s", MODE_NAMES[g_mode], rc, Why(SQL_HANDLE_STMT, first));
    rc = StartRead(second, K_COLUMNS, &secondGot);
    CHECK(SQL_SUCCEEDED(rc), "%s: a catalog call while another statement waits for its data: rc %d %s",
          MODE_NAMES[g_mode], rc, Why(SQL_HANDLE_STMT, second));
    ReadRows(second, &secondGot, 1);
    if (rc == SQL_NEED_DATA || SQL_SUCCEEDED(SQLPutData(first, "10", 2)))
        rc = SQLParamData(first, &token);
    CHECK(SQL_SUCCEEDED(rc), "%s: the data given beside a catalog call's rows: rc %d %s", MODE_NAMES[g_mode], rc,
          Why(SQL_HANDLE_STMT, first));
    SQLSMALLINT columns = -1;
    SQLNumResultCols(first, &columns);
    Append(&got, "%s, %d columns\n", SQL_SUCCEEDED(rc) ? "ok" : "failed", (int)columns);
    ReadRest(first, &got);
    ReadRest(second, &secondGot);
    CheckSame(&got, &g_alone[K_DATA_AT_EXEC], "data at execution given beside a catalog call");
    CheckSame(&secondGot, &g_alone[K_COLUMNS], "a catalog call beside data at execution");
    SQLFreeHandle(SQL_HANDLE_STMT, second);
    SQLFreeHandle(SQL_HANDLE_STMT, first);
    free(got.text);
    free(secondGot.text);
}

static void Exec(SQLHDBC dbc, const char* in_sql)
{
    SQLHSTMT s = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(s, T(in_sql));
    CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "%s: rc %d %s", in_sql, rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

/* Tables, keys, an index, a view, grants, functions and a procedure that
 * give every catalog call several rows. */
static void CreateFixture(SQLHDBC dbc)
{
    static const char* const statements[] = {
        "create table beside_parent (a int, b int, c text, d date, primary key (a, b, c))",
        "create index beside_parent_d on beside_parent (d)",
        "create table beside_child (id int primary key, a int, b int, c text,"
        " foreign key (a, b, c) references beside_parent)",
        "create view beside_both_v as select p.a, k.id from beside_parent p join beside_child k using (a)",
        "create table beside_log (id int)",
        "grant select, update on beside_parent to trust_user",
        "grant select on beside_child to pw_user",
        "insert into beside_parent values (1, 2, 'x', '2024-01-02'), (3, 4, 'y', null), (5, 6, 'z', '1999-12-31')",
        "insert into beside_child values (10, 1, 2, 'x'), (11, 3, 4, 'y')",
        "create function beside_f1(p int, q text, r date) returns int language sql as 'select 1'",
        "create function beside_f2() returns text language sql as 'select ''a'''",
        "create function beside_f3(n int) returns setof int language sql as 'select 1'",
        "create procedure beside_p(inout n int) language plpgsql as $$ begin n := n + 1; end $$",
    };
    for (size_t i = 0; i < sizeof statements / sizeof statements[0]; i++)
        Exec(dbc, statements[i]);
}

int main(int argc, char** argv)
{
    char postgres[512];
    g_env = StartSession(argc, argv, postgres, sizeof postgres);
    if (!g_env)
        return 1;
    /* The database with the service's catalog views, which the catalog
     * functions read. */
    const char* database = strstr(postgres, "Database=postgres");
    snprintf(g_conn, sizeof g_conn, "%.*sDatabase=dialect%s", (int)(database - postgres), postgres,
             database + strlen("Database=postgres"));
    int modes = 0;
    for (int m = 0; m < MODE_COUNT; m++) {
        if (argc > 3 && strcmp(argv[3], MODE_NAMES[m]) != 0)
            continue;
        modes++;
        g_mode = m;
        SQLHDBC dbc = ConnectTo(g_env, g_conn, MODES[m]);
        SQLHDBC observer = ConnectTo(g_env, g_conn, "");
        if (modes == 1)
            CreateFixture(observer);
        SQLUSMALLINT most = 99;
        SQLGetInfo(dbc, SQL_MAX_CONCURRENT_ACTIVITIES, &most, sizeof most, NULL);
        CHECK(most == (m == M_SINGLEROW || m == M_DECLAREFETCH ? 1 : 0), "%s: SQL_MAX_CONCURRENT_ACTIVITIES %d",
              MODE_NAMES[m], most);
        ReadAlone(dbc);
        TestMatrix(dbc, observer);
        if (m == M_DEFAULT || m == M_MULTISTATEMENTS) {
            TestBaseTableList(dbc);
            TestRowLimits(dbc);
            TestBesideDataDialogue(dbc);
        }
        EndConnection(observer);
        EndConnection(dbc);
    }
    CHECK(modes > 0, "no fetch mode named %s", argv[3]);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s: %d failures\n", argv[0], g_failures);
    return g_failures ? 1 : 0;
}

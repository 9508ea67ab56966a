/* Parameter values on their way in, through unixODBC against PostgreSQL
 * behind the start-up gateway, on every road a value takes: direct
 * execution, a statement prepared on the server, parameter arrays (one
 * statement per set, and INSERT sets joined into one statement) and
 * declare/fetch, where the values are written into the text:
 * - data at execution in a parameter array: every set gets its own pieces
 *   (and in declare/fetch the pieces are the literal);
 * - binary C data bound as a binary SQL type reaches the server as bytea;
 * - SQL_TINYINT values go as int2;
 * - a NUL inside a character value's length is refused (22021), never cut;
 * - character text put at execution into a number type is read as a number
 *   or refused (22018, 22003, the server's for a floating type), never read
 *   byte by byte as digits;
 * - a set of a parameter array refused by the server or by its conversion,
 *   after an ignored row: the status array marks that row, and the record
 *   names it (SQL_DIAG_ROW_NUMBER, counted in the application's rows);
 * - a timestamp structure whose fraction is a whole second or more is
 *   refused (22008), never stored with its seconds dropped;
 * - rows bound row-wise in a packed layout (lengths and indicators at any
 *   address, as pyodbc's fast_executemany lays them out) are read whole.
 * Usage: dm_parameters_in DRIVER.so MESSAGES_DIR (under with_gateway.sh).
 * Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* The current result's first cell as text; "" when there is no row. */
static const char* Cell(SQLHSTMT stmt)
{
    static char cell[128];
    cell[0] = 0;
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(SQLFetch(stmt)) && SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &length)) &&
        SQL_NULL_DATA == length)
        strcpy(cell, "NULL");
    return cell;
}

/* Answers every SQL_NEED_DATA of an execution: the sets ask in order, set
 * k gets texts[k] in two pieces. The token is the set's element of the
 * bound array. */
static SQLRETURN PutPieces(SQLHSTMT stmt, SQLRETURN rc, char tokens[][8], const char* const* texts, int sets)
{
    int k = 0;
    while (SQL_NEED_DATA == rc) {
        SQLPOINTER token = NULL;
        rc = SQLParamData(stmt, &token);
        if (SQL_NEED_DATA != rc)
            break;
        CHECK(k < sets, "set %d asks for data", k + 1);
        if (k == sets)
            return SQL_ERROR;
        CHECK(token == (SQLPOINTER)tokens[k], "set %d token %p, not %p", k + 1, token, (void*)tokens[k]);
        const char* text = texts[k];
        const size_t half = strlen(text) / 2;
        CHECK(SQL_SUCCESS == SQLPutData(stmt, (SQLPOINTER)text, (SQLLEN)half), "set %d piece 1", k + 1);
        CHECK(SQL_SUCCESS == SQLPutData(stmt, (SQLPOINTER)(text + half), SQL_NTS), "set %d piece 2", k + 1);
        ++k;
    }
    CHECK(k == sets, "%d of %d sets asked for data", k, sets);
    return rc;
}

/* Two parameter sets, a varchar at execution in both: "foo" for set 1 and
 * "barf" for set 2, through a query (one statement per set), a joined
 * multi-row INSERT and an INSERT ... SELECT prepared on the server. */
static void TestDataAtExecutionInArrays(SQLHDBC dbc)
{
    static const char* const texts[] = {"foo", "barf"};
    char tokens[2][8];
    SQLLEN indicators[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    SQLINTEGER ids[2] = {1, 2};
    SQLLEN idIndicators[2] = {0, 0};
    SQLUSMALLINT statuses[2];
    Run(dbc, "create temp table dae_sets (id int4, t varchar(20))");

    SQLHSTMT stmt = NewStatement(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, tokens, 8, indicators);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select ?", SQL_NTS);
    CHECK(SQL_NEED_DATA == rc, "select: rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    rc = PutPieces(stmt, rc, tokens, texts, 2);
    CHECK(SQL_SUCCESS == rc, "select: last param data rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    if (SQL_SUCCEEDED(rc)) {
        const char* first = Cell(stmt);
        CHECK(0 == strcmp(first, "foo"), "select: set 1 gave '%s'", first);
        rc = SQLMoreResults(stmt);
        CHECK(SQL_SUCCESS == rc, "select: second result rc %d", rc);
        const char* second = Cell(stmt);
        CHECK(0 == strcmp(second, "barf"), "select: set 2 gave '%s'", second);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    static const char* const inserts[] = {
        "insert into dae_sets values (?, ?)",
        "insert into dae_sets select ?, ?",
    };
    for (int i = 0; i < 2; ++i) {
        Run(dbc, "delete from dae_sets");
        stmt = NewStatement(dbc);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, idIndicators);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, tokens, 8, indicators);
        rc = SQLPrepare(stmt, (SQLCHAR*)inserts[i], SQL_NTS);
        CHECK(SQL_SUCCESS == rc, "%s: prepare rc %d", inserts[i], rc);
        rc = PutPieces(stmt, SQLExecute(stmt), tokens, texts, 2);
        CHECK(SQL_SUCCESS == rc, "%s: rc %d %s", inserts[i], rc, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        const char* table = Column(dbc, "select id || '=' || t from dae_sets order by id");
        CHECK(0 == strcmp(table, "1=foo,2=barf"), "%s: table holds %s", inserts[i], table);
    }

    /* A dialogue cancelled after a piece: the next execution's sets get only
     * their own pieces. */
    Run(dbc, "delete from dae_sets");
    stmt = NewStatement(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, idIndicators);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, tokens, 8, indicators);
    rc = SQLPrepare(stmt, (SQLCHAR*)"insert into dae_sets values (?, ?)", SQL_NTS);
    SQLPOINTER token = NULL;
    CHECK(SQL_NEED_DATA == SQLExecute(stmt) && SQL_NEED_DATA == SQLParamData(stmt, &token), "cancelled: first");
    CHECK(SQL_SUCCESS == SQLPutData(stmt, "zz", SQL_NTS), "cancelled: piece");
    CHECK(SQL_SUCCESS == SQLCancel(stmt), "cancel");
    rc = PutPieces(stmt, SQLExecute(stmt), tokens, texts, 2);
    CHECK(SQL_SUCCESS == rc, "after cancel: rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    const char* table = Column(dbc, "select id || '=' || t from dae_sets order by id");
    CHECK(0 == strcmp(table, "1=foo,2=barf"), "after cancel: table holds %s", table);
}

/* Written into the text of a declare/fetch cursor: a value at execution
 * and a NULL one. */
static void TestDataAtExecutionInText(SQLHDBC dbc)
{
    static const char* const texts[] = {"it's"};
    char tokens[1][8];
    SQLLEN indicator = SQL_DATA_AT_EXEC;
    SQLHSTMT stmt = NewStatement(dbc);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, tokens, 8, &indicator);
    SQLRETURN rc = PutPieces(stmt, SQLExecDirect(stmt, (SQLCHAR*)"select ? || '!'", SQL_NTS), tokens, texts, 1);
    CHECK(SQL_SUCCESS == rc, "declare/fetch at execution rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    const char* cell = Cell(stmt);
    CHECK(0 == strcmp(cell, "it's!"), "declare/fetch at execution gave '%s'", cell);
    SQLFreeStmt(stmt, SQL_CLOSE);
    indicator = SQL_DATA_AT_EXEC;
    rc = SQLExecDirect(stmt, (SQLCHAR*)"select coalesce(?, 'null')", SQL_NTS);
    SQLPOINTER token = NULL;
    CHECK(SQL_NEED_DATA == rc && SQL_NEED_DATA == SQLParamData(stmt, &token), "NULL at execution: rc %d", rc);
    CHECK(SQL_SUCCESS == SQLPutData(stmt, NULL, SQL_NULL_DATA), "NULL piece");
    rc = SQLParamData(stmt, &token);
    CHECK(SQL_SUCCESS == rc, "NULL at execution rc %d %s", rc, Why(SQL_HANDLE_STMT, stmt));
    cell = Cell(stmt);
    CHECK(0 == strcmp(cell, "null"), "NULL at execution gave '%s'", cell);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static const unsigned char kBytes[9] = {0x66, 0x6f, 0x6f, 0x0a, 0x5c, 0x62, 0x61, 0x72, 0x00};

/* Binary C data bound as each binary SQL type: a query gives it back as
 * bytea, the same 9 bytes; the server measures 9 bytes on the direct road,
 * prepared, in arrays and (in_declareFetch) written into the text. The
 * statement's column type is the connection's type of bytea. */
static void TestBinaryParameters(SQLHDBC dbc, int in_declareFetch)
{
    static const SQLSMALLINT types[] = {SQL_VARBINARY, SQL_BINARY, SQL_LONGVARBINARY};
    const char* road = in_declareFetch ? "declare/fetch" : "direct";
    /* The type the connection gives bytea (by ByteaAsLongVarBinary). */
    SQLSMALLINT byteaType = 0;
    SQLHSTMT probe = NewStatement(dbc);
    CHECK(SQL_SUCCESS == SQLExecDirect(probe, (SQLCHAR*)"select '\\x00'::bytea", SQL_NTS), "bytea probe");
    SQLDescribeCol(probe, 1, NULL, 0, NULL, &byteaType, NULL, NULL, NULL);
    CHECK(SQL_VARBINARY == byteaType || SQL_LONGVARBINARY == byteaType, "bytea is %d", byteaType);
    SQLFreeHandle(SQL_HANDLE_STMT, probe);
    for (size_t t = 0; t < sizeof types / sizeof types[0]; ++t) {
        SQLHSTMT stmt = NewStatement(dbc);
        SQLLEN length = sizeof kBytes;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, types[t], sizeof kBytes, 0, (SQLPOINTER)kBytes,
                         sizeof kBytes, &length);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select ?", SQL_NTS);
        CHECK(SQL_SUCCESS == rc, "%s type %d: rc %d %s", road, types[t], rc, Why(SQL_HANDLE_STMT, stmt));
        SQLSMALLINT columnType = 0;
        SQLDescribeCol(stmt, 1, NULL, 0, NULL, &columnType, NULL, NULL, NULL);
        CHECK(byteaType == columnType, "%s type %d: column type %d", road, types[t], columnType);
        unsigned char back[32];
        SQLLEN backLength = 0;
        rc = SQLFetch(stmt);
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 1, SQL_C_BINARY, back, sizeof back, &backLength);
        CHECK(SQL_SUCCESS == rc && sizeof kBytes == backLength && 0 == memcmp(back, kBytes, sizeof kBytes),
              "%s type %d: rc %d, %ld bytes", road, types[t], rc, (long)backLength);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    Run(dbc, "create temp table bin_lengths (k int4, n int4)");
    /* Prepared on the server (an INSERT), then as a joined two-set INSERT. */
    SQLHSTMT stmt = NewStatement(dbc);
    SQLLEN length = sizeof kBytes;
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)"insert into bin_lengths select 0, length(?)", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "%s prepare rc %d", road, rc);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, sizeof kBytes, 0, (SQLPOINTER)kBytes,
                     sizeof kBytes, &length);
    rc = SQLExecute(stmt);
    CHECK(SQL_SUCCESS == rc, "%s prepared insert rc %d %s", road, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    unsigned char rows[2][9];
    memcpy(rows[0], kBytes, 9);
    memcpy(rows[1], "\\\0'", 3);
    SQLLEN lengths[2] = {9, 3};
    SQLINTEGER keys[2] = {1, 2};
    stmt = NewStatement(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0, NULL);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 9, 0, rows, 9, lengths);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"insert into bin_lengths values (?, length(?))", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "%s array insert rc %d %s", road, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* One query per set. */
    stmt = NewStatement(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 9, 0, rows, 9, lengths);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"select encode(?, 'hex')", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "%s array query rc %d %s", road, rc, Why(SQL_HANDLE_STMT, stmt));
    if (SQL_SUCCEEDED(rc)) {
        const char* first = Cell(stmt);
        CHECK(0 == strcmp(first, "666f6f0a5c62617200"), "%s array query set 1 '%s'", road, first);
        CHECK(SQL_SUCCESS == SQLMoreResults(stmt), "%s array query: second result", road);
        const char* second = Cell(stmt);
        CHECK(0 == strcmp(second, "5c0027"), "%s array query set 2 '%s'", road, second);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    const char* table = Column(dbc, "select k || ':' || n from bin_lengths order by k");
    CHECK(0 == strcmp(table, "0:9,1:9,2:3"), "%s lengths %s", road, table);
    Run(dbc, "drop table bin_lengths");

    /* One prepared statement executed with binary data, then rebound as
     * text: each execution's value reaches the server as its own type. */
    Run(dbc, "create temp table rebound (k serial, v text)");
    stmt = NewStatement(dbc);
    rc = SQLPrepare(stmt, (SQLCHAR*)"insert into rebound (v) select ?::text", SQL_NTS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 9, 0, (SQLPOINTER)kBytes, 9, &length);
    CHECK(SQL_SUCCESS == rc && SQL_SUCCESS == (rc = SQLExecute(stmt)), "%s rebound binary rc %d %s", road, rc,
          Why(SQL_HANDLE_STMT, stmt));
    SQLLEN textLength = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 9, 0, (SQLPOINTER) "abc", 4, &textLength);
    rc = SQLExecute(stmt);
    CHECK(SQL_SUCCESS == rc, "%s rebound text rc %d %s", road, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    table = Column(dbc, "select v from rebound order by k");
    CHECK(0 == strcmp(table, "\\x666f6f0a5c62617200,abc"), "%s rebound values %s", road, table);
    Run(dbc, "drop table rebound");
}

/* SQL_TINYINT values of both C types go as int2: the server sees smallint,
 * and the value comes back, on each road. */
static void TestTinyintParameters(SQLHDBC dbc, int in_declareFetch)
{
    const char* road = in_declareFetch ? "declare/fetch" : "direct";
    signed char small = -5;
    unsigned char large = 200;
    static const struct {
        SQLSMALLINT cType;
        const char* expected;
    } cases[] = {{SQL_C_STINYINT, "smallint:-5"}, {SQL_C_UTINYINT, "smallint:200"}};
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        SQLHSTMT stmt = NewStatement(dbc);
        void* value = SQL_C_STINYINT == cases[c].cType ? (void*)&small : (void*)&large;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cases[c].cType, SQL_TINYINT, 0, 0, value, 0, NULL);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, cases[c].cType, SQL_TINYINT, 0, 0, value, 0, NULL);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select pg_typeof(?)::text || ':' || ?", SQL_NTS);
        CHECK(SQL_SUCCESS == rc, "%s C type %d: rc %d %s", road, cases[c].cType, rc, Why(SQL_HANDLE_STMT, stmt));
        const char* cell = Cell(stmt);
        CHECK(0 == strcmp(cell, cases[c].expected), "%s C type %d: '%s'", road, cases[c].cType, cell);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    Run(dbc, "create temp table tiny (k int4, v int2)");
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)"insert into tiny select 0, ?", SQL_NTS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_STINYINT, SQL_TINYINT, 0, 0, &small, 0, NULL);
    CHECK(SQL_SUCCESS == rc && SQL_SUCCESS == (rc = SQLExecute(stmt)), "%s prepared rc %d %s", road, rc,
          Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    signed char values[2] = {127, -128};
    SQLINTEGER keys[2] = {1, 2};
    stmt = NewStatement(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0, NULL);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_STINYINT, SQL_TINYINT, 0, 0, values, 0, NULL);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"insert into tiny values (?, ?)", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "%s array rc %d %s", road, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    const char* table = Column(dbc, "select k || ':' || v from tiny order by k");
    CHECK(0 == strcmp(table, "0:-5,1:127,2:-128"), "%s table %s", road, table);
    Run(dbc, "drop table tiny");
}

/* "a\0b" of length 3, as narrow and as wide data: refused with 22021 on
 * every road, and nothing (least of all "a") is stored. */
static void TestNulInCharacterData(SQLHDBC dbc, int in_declareFetch)
{
    const char* road = in_declareFetch ? "declare/fetch" : "direct";
    static const char narrow[3] = {'a', 0, 'b'};
    static const SQLWCHAR wide[3] = {'a', 0, 'b'};
    static const struct {
        SQLSMALLINT cType;
        SQLSMALLINT sqlType;
        const void* value;
        SQLLEN length;
    } values[] = {{SQL_C_CHAR, SQL_VARCHAR, narrow, 3},
                  {SQL_C_CHAR, SQL_LONGVARCHAR, narrow, 3},
                  {SQL_C_WCHAR, SQL_WVARCHAR, wide, sizeof wide}};
    Run(dbc, "create temp table nul_texts (t text)");
    for (size_t v = 0; v < sizeof values / sizeof values[0]; ++v) {
        static const char* const statements[] = {"select ?", "insert into nul_texts values (?)",
                                                  "insert into nul_texts select ?"};
        for (int s = 0; s < 3; ++s) {
            SQLHSTMT stmt = NewStatement(dbc);
            SQLLEN length = values[v].length;
            /* The last statement is prepared on the server. */
            if (2 == s)
                CHECK(SQL_SUCCESS == SQLPrepare(stmt, (SQLCHAR*)statements[s], SQL_NTS), "prepare");
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, values[v].cType, values[v].sqlType, 10, 0,
                             (SQLPOINTER)values[v].value, values[v].length, &length);
            SQLRETURN rc = s < 2 ? SQLExecDirect(stmt, (SQLCHAR*)statements[s], SQL_NTS) : SQLExecute(stmt);
            CHECK(SQL_ERROR == rc && StatementHasState(stmt, "22021"), "%s value %zu, %s: rc %d %s", road, v, statements[s],
                  rc, Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
        /* In a joined two-set INSERT, after a good set. */
        char texts[2][8] = {"ok", ""};
        SQLWCHAR wideTexts[2][4] = {{'o', 'k', 0}, {0}};
        memcpy(texts[1], narrow, 3);
        memcpy(wideTexts[1], wide, sizeof wide);
        SQLLEN lengths[2] = {SQL_NTS, values[v].length};
        SQLHSTMT stmt = NewStatement(dbc);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
        if (SQL_C_WCHAR == values[v].cType)
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, values[v].sqlType, 10, 0, wideTexts,
                             sizeof wideTexts[0], lengths);
        else
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, values[v].sqlType, 10, 0, texts, sizeof texts[0],
                             lengths);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"insert into nul_texts values (?)", SQL_NTS);
        CHECK(SQL_ERROR == rc && StatementHasState(stmt, "22021"), "%s value %zu, array: rc %d %s", road, v, rc,
              Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    const char* table = Column(dbc, "select count(*) from nul_texts where t <> 'ok'");
    CHECK(0 == strcmp(table, "0"), "%s: %s values were stored cut", road, table);
    Run(dbc, "drop table nul_texts");
}

/* A statement's bound parameter outlives SQLPrepare of another text (with
 * no markers, with more markers than bound, a batch): the next text, run
 * directly or prepared, takes the value bound before (10 / 2), and
 * SQLNumParams counts the markers of the text run last. */
static void TestBindingSurvivesPrepare(SQLHDBC dbc, int in_declareFetch)
{
    const char* road = in_declareFetch ? "declare/fetch" : "direct";
    static const struct {
        const char* prepared; /* prepared first, never executed */
        const char* run;      /* run directly (or prepared and executed) */
        const char* expected; /* first column of the run's last result */
        int bindAfter;        /* bound after the first prepare, not before */
    } cases[] = {
        {"select repeat('ab', 20) as s, 12345678 as n", "select 10 / ? as q", "5", 0},
        {"select repeat('ab', 20) as s, 12345678 as n", "select x from generate_series(1, 4) x; select 10 / ? as q",
         "5", 0},
        {"select ? || ?", "select 10 / ? as q", "5", 0},
        {"select ? || ?", "select 10 / ? as q", "5", 1},
        {"select x from generate_series(1, 4) x; select 1", "select 10 / ? as q", "5", 0},
        {"select repeat('ab', 20) as s, 12345678 as n", "insert into prepare_kept values (10 / ?)", "", 0},
    };
    Run(dbc, "create temp table prepare_kept (q int4)");
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        for (int prepared = 0; prepared < 2; ++prepared) {
            const char* how = prepared ? "prepared" : "exec-direct";
            SQLINTEGER two = 2;
            SQLHSTMT stmt = NewStatement(dbc);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
            SQLRETURN rc = SQL_SUCCESS;
            for (int step = 0; step < 2; ++step) {
                if (step == cases[c].bindAfter) {
                    rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &two, 0, NULL);
                    CHECK(SQL_SUCCESS == rc, "%s case %zu: bind rc %d", road, c, rc);
                } else {
                    rc = SQLPrepare(stmt, (SQLCHAR*)cases[c].prepared, SQL_NTS);
                    CHECK(SQL_SUCCESS == rc, "%s case %zu: prepare rc %d %s", road, c, rc,
                          Why(SQL_HANDLE_STMT, stmt));
                }
            }
            if (prepared) {
                rc = SQLPrepare(stmt, (SQLCHAR*)cases[c].run, SQL_NTS);
                if (SQL_SUCCEEDED(rc))
                    rc = SQLExecute(stmt);
            } else {
                rc = SQLExecDirect(stmt, (SQLCHAR*)cases[c].run, SQL_NTS);
            }
            CHECK(SQL_SUCCESS == rc, "%s case %zu %s: rc %d %s", road, c, how, rc, Why(SQL_HANDLE_STMT, stmt));
            SQLSMALLINT markers = -1;
            CHECK(SQL_SUCCESS == SQLNumParams(stmt, &markers) && 1 == markers, "%s case %zu %s: %d markers", road,
                  c, how, markers);
            if (SQL_SUCCEEDED(rc) && cases[c].expected[0]) {
                /* In a batch q is the second result. */
                if (strchr(cases[c].run, ';'))
                    CHECK(SQL_SUCCESS == SQLMoreResults(stmt), "%s case %zu %s: no second result", road, c, how);
                const char* cell = Cell(stmt);
                CHECK(0 == strcmp(cell, cases[c].expected), "%s case %zu %s: q '%s'", road, c, how, cell);
            }
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
    const char* table = Column(dbc, "select string_agg(q::text, ',') from prepare_kept");
    CHECK(0 == strcmp(table, "5,5"), "%s: prepare_kept holds %s", road, table);
    Run(dbc, "drop table prepare_kept");
}

/* SQL_C_CHAR text put at execution as SQL_INTEGER, SMALLINT, BIGINT or
 * DOUBLE, directly and prepared: a number (with a sign, between spaces) is
 * stored as the server reads it; other text is refused with 22018 and a
 * number outside the type with 22003, and nothing is stored (x1 was once
 * stored as 81, abc as 123). Text into a DOUBLE goes as the same text bound
 * whole does, for the server to read: its refusals are the server's. */
static void TestNumberTextAtExecution(SQLHDBC dbc, int in_declareFetch)
{
    const char* road = in_declareFetch ? "declare/fetch" : "direct";
    static const struct {
        SQLSMALLINT sqlType;
        const char* column;
        const char* text;
        const char* stored; /* the column's text afterwards, or NULL */
        const char* state;  /* the refusal's SQLSTATE, or NULL */
    } cases[] = {
        {SQL_INTEGER, "n", " -42 ", "-42", NULL},
        {SQL_INTEGER, "n", "+7", "7", NULL},
        {SQL_INTEGER, "n", "x1", NULL, "22018"},
        {SQL_INTEGER, "n", "abc", NULL, "22018"},
        {SQL_INTEGER, "n", "1.5", NULL, "22018"},
        {SQL_INTEGER, "n", "", NULL, "22018"},
        {SQL_INTEGER, "n", "2147483648", NULL, "22003"},
        {SQL_SMALLINT, "n", "12x", NULL, "22018"},
        {SQL_SMALLINT, "n", "-32769", NULL, "22003"},
        {SQL_BIGINT, "n", "9223372036854775807", "9223372036854775807", NULL},
        {SQL_BIGINT, "n", "9x", NULL, "22018"},
        {SQL_DOUBLE, "d", "2.5", "2.5", NULL},
        /* Text into a floating type goes as the text it is, as bound whole:
         * the server reads it. */
        {SQL_DOUBLE, "d", "abc", NULL, "22P02"},
        {SQL_DOUBLE, "d", " 7 ", "7", NULL},
        {SQL_DOUBLE, "d", "1e400", NULL, "22003"},
    };
    Run(dbc, "create temp table number_texts (n int8, d float8)");
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        for (int prepared = 0; prepared < 2; ++prepared) {
            Run(dbc, "delete from number_texts");
            char sql[64];
            snprintf(sql, sizeof sql, "insert into number_texts (%s) values (?)", cases[c].column);
            SQLHSTMT stmt = NewStatement(dbc);
            SQLLEN indicator = SQL_DATA_AT_EXEC;
            /* Bound after the prepare, so that its SQL type holds. */
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS) : SQL_SUCCESS;
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, cases[c].sqlType, 0, 0, (SQLPOINTER)1, 0,
                             &indicator);
            if (SQL_SUCCEEDED(rc))
                rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            SQLPOINTER token = NULL;
            CHECK(SQL_NEED_DATA == rc && SQL_NEED_DATA == SQLParamData(stmt, &token), "%s case %zu %s: rc %d %s",
                  road, c, prepared ? "prepared" : "direct", rc, Why(SQL_HANDLE_STMT, stmt));
            rc = SQLPutData(stmt, (SQLPOINTER)cases[c].text, SQL_NTS);
            /* The refusal comes with the piece or with the execution. */
            const int refusedWithPiece = !SQL_SUCCEEDED(rc);
            const int refused = refusedWithPiece || !SQL_SUCCEEDED(rc = SQLParamData(stmt, &token));
            if (cases[c].state)
                CHECK(refused && StatementHasState(stmt, cases[c].state), "%s case %zu (%s) %s: rc %d %s", road, c,
                      cases[c].text, prepared ? "prepared" : "direct", rc, Why(SQL_HANDLE_STMT, stmt));
            else
                CHECK(!refused, "%s case %zu (%s) %s: rc %d %s", road, c, cases[c].text,
                      prepared ? "prepared" : "direct", rc, Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            snprintf(sql, sizeof sql, "select %s from number_texts", cases[c].column);
            const char* table = Column(dbc, sql);
            CHECK(0 == strcmp(table, cases[c].stored ? cases[c].stored : ""), "%s case %zu (%s) %s: table holds '%s'",
                  road, c, cases[c].text, prepared ? "prepared" : "direct", table);
        }
    }
    Run(dbc, "drop table number_texts");
}

/* Four sets, the first ignored, the third refused: by the server (text that
 * is no integer) or by the driver's conversion (text that is no bit). Each
 * set runs on its own (INSERT ... SELECT): the second is stored, the third
 * is SQL_PARAM_ERROR, the fourth SQL_PARAM_UNUSED, three rows are
 * processed, and the error's record names application row 3, not set 2. */
static void TestRefusedSetRow(SQLHDBC dbc, int in_declareFetch)
{
    const char* road = in_declareFetch ? "declare/fetch" : "direct";
    static const struct {
        const char* sql;
        SQLSMALLINT sqlType;
        const char* values[4];
        const char* state;
        const char* stored;
    } cases[] = {
        {"insert into refused_sets (n) select ?::int4", SQL_VARCHAR, {"1", "2", "zz", "4"}, "22P02", "2"},
        {"insert into refused_sets (b) select ?", SQL_BIT, {"1", "0", "x", "1"}, "22018", "0"},
    };
    Run(dbc, "create temp table refused_sets (n int4, b bool)");
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        for (int prepared = 0; prepared < 2; ++prepared) {
            const char* how = prepared ? "prepared" : "direct";
            Run(dbc, "delete from refused_sets");
            char values[4][8];
            SQLLEN lengths[4];
            for (int i = 0; i < 4; ++i) {
                snprintf(values[i], sizeof values[i], "%s", cases[c].values[i]);
                lengths[i] = SQL_NTS;
            }
            SQLUSMALLINT operations[4] = {SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
            SQLUSMALLINT statuses[4] = {99, 99, 99, 99};
            SQLULEN processed = 99;
            SQLHSTMT stmt = NewStatement(dbc);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)4, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)cases[c].sql, SQL_NTS) : SQL_SUCCESS;
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, cases[c].sqlType, 7, 0, values, 8, lengths);
            if (SQL_SUCCEEDED(rc))
                rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)cases[c].sql, SQL_NTS);
            CHECK(SQL_ERROR == rc && StatementHasState(stmt, cases[c].state), "%s case %zu %s: rc %d %s", road, c,
                  how, rc, Why(SQL_HANDLE_STMT, stmt));
            SQLLEN row = 0;
            SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row, 0, NULL);
            CHECK(3 == row, "%s case %zu %s: the record names row %ld", road, c, how, (long)row);
            CHECK(SQL_PARAM_UNUSED == statuses[0] && SQL_PARAM_SUCCESS == statuses[1] &&
                      SQL_PARAM_ERROR == statuses[2] && SQL_PARAM_UNUSED == statuses[3] && 3 == processed,
                  "%s case %zu %s: statuses %u %u %u %u, %lu processed", road, c, how, statuses[0], statuses[1],
                  statuses[2], statuses[3], (unsigned long)processed);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            const char* table = Column(dbc, 0 == c ? "select n from refused_sets" : "select b from refused_sets");
            CHECK(0 == strcmp(table, cases[c].stored), "%s case %zu %s: table holds %s", road, c, how, table);
        }
    }
    Run(dbc, "drop table refused_sets");
}

/* SQL_C_TYPE_TIMESTAMP into SQL_TYPE_TIMESTAMP(29, 9), directly and
 * prepared: a fraction of 999999000 ns is stored; 1000000000 ns and more
 * is no fraction and is refused with 22008 (it was stored as 00:00:00, its
 * second dropped, with success). */
static void TestTimestampFractionRange(SQLHDBC dbc, int in_declareFetch)
{
    const char* road = in_declareFetch ? "declare/fetch" : "direct";
    static const struct {
        SQLUINTEGER fraction;
        const char* stored;
    } cases[] = {{999999000, "2024-01-01 00:00:00.999999"}, {1000000000, ""}, {4000000000u, ""}};
    Run(dbc, "create temp table stamp_fractions (t timestamp)");
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        for (int prepared = 0; prepared < 2; ++prepared) {
            const char* how = prepared ? "prepared" : "direct";
            const char* sql = "insert into stamp_fractions values (?)";
            Run(dbc, "delete from stamp_fractions");
            SQL_TIMESTAMP_STRUCT stamp = {2024, 1, 1, 0, 0, 0, cases[c].fraction};
            SQLHSTMT stmt = NewStatement(dbc);
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS) : SQL_SUCCESS;
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 29, 9, &stamp, 0,
                             NULL);
            if (SQL_SUCCEEDED(rc))
                rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            if (cases[c].stored[0])
                CHECK(SQL_SUCCESS == rc, "%s fraction %lu %s: rc %d %s", road, (unsigned long)cases[c].fraction, how,
                      rc, Why(SQL_HANDLE_STMT, stmt));
            else
                CHECK(SQL_ERROR == rc && StatementHasState(stmt, "22008"), "%s fraction %lu %s: rc %d %s", road,
                      (unsigned long)cases[c].fraction, how, rc, Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            const char* table = Column(dbc, "select t from stamp_fractions");
            CHECK(0 == strcmp(table, cases[c].stored), "%s fraction %lu %s: table holds '%s'", road,
                  (unsigned long)cases[c].fraction, how, table);
        }
    }
    Run(dbc, "drop table stamp_fractions");
}

/* Three sets bound row-wise in packed rows, so that every length and
 * indicator lies at an address no SQLLEN may be read from directly: an
 * integer, a text (NULL in the second set) and a text at execution. The
 * table holds each set's values, on the direct and the prepared road. */
#pragma pack(push, 1)
typedef struct {
    SQLINTEGER id;
    SQLLEN idIndicator;
    char name[5];
    SQLLEN nameIndicator;
    char note;
    SQLLEN noteLength;
} PackedRow;
#pragma pack(pop)

static void TestPackedRows(SQLHDBC dbc, int in_declareFetch)
{
    const char* road = in_declareFetch ? "declare/fetch" : "direct";
    static const char* const notes[] = {"n1", "n2", "n3"};
    Run(dbc, "create temp table packed_rows (id int4, name text, note text)");
    for (int prepared = 0; prepared < 2; ++prepared) {
        const char* how = prepared ? "prepared" : "direct";
        const char* sql = "insert into packed_rows select ?, ?, ?";
        Run(dbc, "delete from packed_rows");
        PackedRow rows[3];
        for (int i = 0; i < 3; ++i) {
            rows[i].id = 10 + i;
            rows[i].idIndicator = 0;
            snprintf(rows[i].name, sizeof rows[i].name, "r%d", i);
            rows[i].nameIndicator = 1 == i ? SQL_NULL_DATA : SQL_NTS;
            rows[i].noteLength = SQL_DATA_AT_EXEC;
        }
        SQLHSTMT stmt = NewStatement(dbc);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)sizeof(PackedRow), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
        SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS) : SQL_SUCCESS;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].id, 0,
                         &rows[0].idIndicator);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4, 0, rows[0].name, 5,
                         &rows[0].nameIndicator);
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, &rows[0].note, 0,
                         &rows[0].noteLength);
        if (SQL_SUCCEEDED(rc))
            rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        for (int k = 0; SQL_NEED_DATA == rc && k < 4; ++k) {
            SQLPOINTER token = NULL;
            rc = SQLParamData(stmt, &token);
            if (SQL_NEED_DATA == rc)
                SQLPutData(stmt, (SQLPOINTER)notes[k < 3 ? k : 2], SQL_NTS);
        }
        CHECK(SQL_SUCCESS == rc, "%s %s: packed rows rc %d %s", road, how, rc, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        const char* table =
            Column(dbc, "select id || ':' || coalesce(name, 'NULL') || ':' || note from packed_rows order by id");
        CHECK(0 == strcmp(table, "10:r0:n1,11:NULL:n2,12:r2:n3"), "%s %s: packed rows hold %s", road, how, table);
    }
    Run(dbc, "drop table packed_rows");
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (!g_env)
        return 1;
    SQLHDBC dbc = ConnectTo(g_env, g_conn, "");
    TestDataAtExecutionInArrays(dbc);
    TestBinaryParameters(dbc, 0);
    TestTinyintParameters(dbc, 0);
    TestNulInCharacterData(dbc, 0);
    TestBindingSurvivesPrepare(dbc, 0);
    TestNumberTextAtExecution(dbc, 0);
    TestRefusedSetRow(dbc, 0);
    TestTimestampFractionRange(dbc, 0);
    TestPackedRows(dbc, 0);
    EndConnection(dbc);

    dbc = ConnectTo(g_env, g_conn, ";UseDeclareFetch=1");
    TestDataAtExecutionInText(dbc);
    TestBinaryParameters(dbc, 1);
    TestTinyintParameters(dbc, 1);
    TestNulInCharacterData(dbc, 1);
    TestBindingSurvivesPrepare(dbc, 1);
    TestNumberTextAtExecution(dbc, 1);
    TestRefusedSetRow(dbc, 1);
    TestTimestampFractionRange(dbc, 1);
    TestPackedRows(dbc, 1);
    EndConnection(dbc);

    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

/* The statement exports through unixODBC against PostgreSQL behind the
 * start-up gateway: description after prepare with the automatic IPD on and
 * off, parameter arrays around a failing row, procedure and default
 * parameters, data at execution, bound rowsets through the three fetch
 * functions, a long value and a bytea as text read in pieces, max rows,
 * fetch orientations a forward-only cursor refuses, the wide forms, an ODBC 2
 * application, a cancel from a second thread, and statements that take turns
 * on a connection that allows one at a time.
 * Usage: dm_statements DRIVER.so MESSAGES_DIR (under with_gateway.sh and
 * with_dialect.sh). Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <locale.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DMSetup.h"

/* Filled once by main from WriteDataSources. OpenWith puts it into every connection string, so no
   test can open a session before that call has returned. */
static const char* g_port;

/* One environment holding one connection. OpenWith fills both handles and Close releases both, so
   a test that needs a second session, such as the watcher of the cancel tests, gets a second
   environment with it. Statement handles are not kept here: the test that allocates one frees it
   before it calls Close. */
typedef struct {
    SQLHENV env;
    SQLHDBC dbc;
} Session;

/* A connection of an application of the given ODBC version to a database,
 * with extra connection attributes ("" or "Key=value;..."). */
static Session OpenWith(SQLINTEGER odbcVersion, const char* database, const char* extra)
{
    Session s = {SQL_NULL_HENV, SQL_NULL_HDBC};
    /* A test proves nothing without its session, so a failure here or at the connect ends the
       whole program with status 1 instead of being counted as one failed check. */
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s.env))) {
        printf("FAIL no environment\n");
        exit(1);
    }
    /* The version has to be declared before a connection handle is allocated in the environment;
       the driver manager refuses the allocation otherwise. The number travels in the pointer
       argument itself, which is why it is widened to SQLLEN before the cast. */
    SQLSetEnvAttr(s.env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(SQLLEN)odbcVersion, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, s.env, &s.dbc);
    char conn[512];
    /* The fixed part ends in a semicolon, so extra is appended without one of its own, and an
       empty extra leaves a complete string. A caller's extra may hold several settings separated
       by semicolons. */
    snprintf(conn, sizeof conn,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=%s;SSLmode=disable;UID=scram_user;"
             "PWD=scram_user_pw;%s",
             g_port, database, extra);
    /* SQL_DRIVER_NOPROMPT keeps the driver from asking for missing values, so an incomplete string
       fails here. SQL_SUCCESS_WITH_INFO counts as connected. */
    SQLRETURN rc = SQLDriverConnect(s.dbc, NULL, (SQLCHAR*)conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        printf("FAIL connect to %s rc %d\n", database, rc);
        exit(1);
    }
    return s;
}

static Session Open(SQLINTEGER odbcVersion, const char* database)
{
    return OpenWith(odbcVersion, database, "");
}

static void Close(Session* s)
{
    /* The order is fixed by ODBC: a connection handle can be freed only once it is disconnected,
       and an environment only when no connection handle is left in it. The handles in the caller's
       Session are not reset, so it must not be used again. */
    SQLDisconnect(s->dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, s->dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, s->env);
}

static SQLHSTMT NewStatement(Session* s)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCESS == SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &stmt), "alloc stmt");
    return stmt;
}

/* The SQLSTATE of the statement's record n ("" when there is none), its
 * message in message when given. */
static const char* State(SQLHSTMT stmt, SQLSMALLINT n, char* message, size_t size)
{
    /* The result lives in this one buffer, which the next call overwrites, and HasState calls this
       function too. A caller that has to keep a state copies it, as TestAsynchronous does into its
       states array. Six bytes hold the five characters of an SQLSTATE and the terminator. */
    static char state[6];
    char text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    state[0] = 0;
    text[0] = 0;
    /* A record number past the last gives SQL_NO_DATA, which is not a success, so the state is
       emptied again. A message longer than the text buffer gives SQL_SUCCESS_WITH_INFO: its state
       counts and its text is cut. */
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, n, (SQLCHAR*)state, &native, (SQLCHAR*)text, sizeof text, &length)))
        state[0] = 0;
    if (message)
        snprintf(message, size, "%s", text);
    return state;
}

static int HasState(SQLHSTMT stmt, const char* wanted)
{
    /* Records are numbered from 1 without gaps, so the first empty state marks the end. With the
       records 01004 and 23505, a search for 23505 answers 1 at n = 2, and a search for HY010
       answers 0 at n = 3. The limit ends the walk after 49 records. */
    for (SQLSMALLINT n = 1; n < 50; ++n) {
        const char* state = State(stmt, n, NULL, 0);
        if (!state[0])
            return 0;
        if (0 == strcmp(state, wanted))
            return 1;
    }
    return 0;
}

static int Records(SQLHSTMT stmt)
{
    SQLINTEGER count = 0;
    /* Record number 0 addresses the header, where the number of records is kept. The result -1
       tells a failed call from a statement that has no records. */
    if (!SQL_SUCCEEDED(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, NULL)))
        return -1;
    return (int)count;
}

/* Runs SQL that must succeed; prints the first record when it does not. */
static void Run(SQLHSTMT stmt, const char* sql)
{
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    char message[1024];
    /* SQL_NO_DATA is accepted because an ODBC 3 application gets it for a searched update or
       delete that touches no row. The first "delete from dm_arr" in TestParameterArrays runs on a
       table that is still empty and is such a case. */
    CHECK(SQL_SUCCEEDED(rc) || SQL_NO_DATA == rc, "%s: rc %d %s %s", sql, rc, State(stmt, 1, message, sizeof message),
          message);
    /* SQL_CLOSE is no error when the statement left no cursor, whereas SQLCloseCursor would be.
       That lets one helper serve DDL, DELETE and SET alike and leaves the handle ready for its
       next statement. */
    SQLFreeStmt(stmt, SQL_CLOSE);
}

/* The first column of every row of a query as "a,b,c" ("NULL" for nulls). */
static const char* Column(SQLHSTMT stmt, const char* sql)
{
    /* The joined text lives in this one buffer until the next call, so callers compare it before
       they run another query through here. The whole result, commas and terminator included, must
       fit into 4096 bytes, and a cell contributes at most 255. */
    static char out[4096];
    out[0] = 0;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", sql, rc, State(stmt, 1, NULL, 0));
    /* A failed execution skips the loop, so the caller gets "" just as for a query without rows.
       The rows are read to the end and the cursor is closed below, which leaves the handle and the
       connection's turn free for the next statement. */
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) {
        char cell[256];
        SQLLEN indicator = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &indicator);
        if (out[0])
            strcat(out, ",");
        /* For a null value only the indicator is set and the buffer is not filled, so the
           indicator has to be looked at before cell is read. */
        strcat(out, SQL_NULL_DATA == indicator ? "NULL" : cell);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    return out;
}

/* UTF-8 to unixODBC's 2-byte SQLWCHAR (the characters used here are all in
 * the basic plane). */
static SQLWCHAR* Wide(const char* text, SQLWCHAR* out, size_t units)
{
    size_t n = 0;
    const unsigned char* p = (const unsigned char*)text;
    /* The bound n + 1 < units keeps one unit back for the terminator; a longer text is cut there. */
    while (*p && n + 1 < units) {
        unsigned cp = *p++;
        /* The three-byte lead is tested first because it also satisfies the test for 0xC0. The
           bytes E2 9C 93 give (2 << 12) | (0x1C << 6) | 0x13 = 0x2713, and C3 BC gives (3 << 6) |
           0x3C = 0xFC. Continuation bytes are taken without a check, so the text must be valid
           UTF-8. */
        if (cp >= 0xE0) {
            cp = ((cp & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if (cp >= 0xC0) {
            cp = ((cp & 0x1F) << 6) | (p[0] & 0x3F);
            p += 1;
        }
        out[n++] = (SQLWCHAR)cp;
    }
    out[n] = 0;
    return out;
}

static const char* Narrow(const SQLWCHAR* wide, size_t units)
{
    /* One static buffer again: the result holds until the next call. */
    static char out[1024];
    size_t n = 0;
    /* The walk stops at a terminator or after units, so an array without a terminator is not
       overrun. A character takes up to three bytes, and n + 4 < sizeof out leaves room for those
       and the terminator. 0xE4 becomes C3 A4: 0xE4 >> 6 is 3, and its low six bits are 0x24. */
    for (size_t i = 0; i < units && wide[i] && n + 4 < sizeof out; ++i) {
        unsigned cp = wide[i];
        if (cp < 0x80) {
            out[n++] = (char)cp;
        } else if (cp < 0x800) {
            out[n++] = (char)(0xC0 | (cp >> 6));
            out[n++] = (char)(0x80 | (cp & 0x3F));
        } else {
            out[n++] = (char)(0xE0 | (cp >> 12));
            out[n++] = (char)(0x80 | ((cp >> 6) & 0x3F));
            out[n++] = (char)(0x80 | (cp & 0x3F));
        }
    }
    out[n] = 0;
    return out;
}

/* Statements that run in turn on one connection where the session allows
 * one at a time: a closed statement keeps nothing of the connection's turn,
 * whether it ran direct, prepared or a catalog function, and serves its next
 * execution. */
static void TestStatementsTakeTurns(void)
{
    Session s = OpenWith(SQL_OV_ODBC3, "postgres", "EnforceSingleStatement=1");
    SQLHSTMT a = NewStatement(&s);
    SQLHSTMT b = NewStatement(&s);
    char sql[64], want[16];
    /* Column closes its cursor before it returns, so a and b find the connection free in turn. The
       values differ on each call (0 and 10, 1 and 11, 2 and 12), so a result left over from the
       other statement or an earlier round would not match. */
    for (int i = 0; i < 3; ++i) {
        snprintf(sql, sizeof sql, "select %d", i);
        snprintf(want, sizeof want, "%d", i);
        CHECK(0 == strcmp(Column(a, sql), want), "turns: a's %s", sql);
        snprintf(sql, sizeof sql, "select %d", 10 + i);
        snprintf(want, sizeof want, "%d", 10 + i);
        CHECK(0 == strcmp(Column(b, sql), want), "turns: b's %s", sql);
    }
    CHECK(SQL_SUCCESS == SQLPrepare(a, (SQLCHAR*)"select 'prepared'", SQL_NTS), "turns: prepare");
    /* The statement is prepared once and executed twice with a query of b in between. The second
       execution therefore shows that the preparation survives both the closed cursor and the other
       statement's turn. */
    for (int i = 0; i < 2; ++i) {
        char cell[32] = "";
        SQLLEN indicator = 0;
        CHECK(SQL_SUCCEEDED(SQLExecute(a)), "turns: execute %d: %s", i, State(a, 1, NULL, 0));
        CHECK(SQL_SUCCEEDED(SQLFetch(a)) &&
                  SQL_SUCCEEDED(SQLGetData(a, 1, SQL_C_CHAR, cell, sizeof cell, &indicator)) &&
                  0 == strcmp(cell, "prepared"),
              "turns: prepared row %d '%s'", i, cell);
        /* Only one row was fetched and SQL_NO_DATA was not reached, so it is this close that gives
           the turn back. b's query on the next line needs it. */
        SQLCloseCursor(a);
        CHECK(0 == strcmp(Column(b, "select 'b'"), "b"), "turns: b after the prepared a %d", i);
    }
    SQLFreeStmt(a, SQL_CLOSE);
    CHECK(SQL_SUCCEEDED(SQLGetTypeInfo(a, SQL_INTEGER)), "turns: type info %s", State(a, 1, NULL, 0));
    /* One row is read and the rest of the catalog result is left, so the close below, not the end
       of the rows, is what has to release the connection for b. */
    CHECK(SQL_SUCCEEDED(SQLFetch(a)), "turns: a type-info row");
    SQLFreeStmt(a, SQL_CLOSE);
    CHECK(0 == strcmp(Column(b, "select 'after catalog'"), "after catalog"), "turns: b after the catalog");
    CHECK(0 == strcmp(Column(a, "select 'a again'"), "a again"), "turns: a again");
    SQLFreeHandle(SQL_HANDLE_STMT, a);
    SQLFreeHandle(SQL_HANDLE_STMT, b);
    Close(&s);
}

/* After prepare, before execute: the result's columns and the parameters'
 * descriptions, with the automatic IPD on and off; then the same statement
 * runs. */
static void TestDescribeAfterPrepare(void)
{
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLUINTEGER autoIpd = 0;
    /* Two attributes are involved: this one, on the connection, tells whether the driver can fill
       the IPD after a prepare, and SQL_ATTR_ENABLE_AUTO_IPD below switches it for a single
       statement. */
    CHECK(SQL_SUCCESS == SQLGetConnectAttr(s.dbc, SQL_ATTR_AUTO_IPD, &autoIpd, 0, NULL) && SQL_TRUE == autoIpd,
          "connection's automatic IPD %u", (unsigned)autoIpd);
    for (int on = 0; on < 2; ++on) {
        /* A fresh handle for each setting starts with an empty IPD. If the three bindings of the
           first pass were still there, a count of 3 in the second would not tell who had filled
           the descriptor. */
        SQLHSTMT stmt = NewStatement(&s);
        SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, (SQLPOINTER)(SQLLEN)(on ? SQL_TRUE : SQL_FALSE), 0);
        CHECK(SQL_SUCCESS == rc, "auto IPD %d rc %d", on, rc);
        /* The casts fix what the server reports for the parameters. Without them it would have to
           infer the types, and the checks for integer, varchar and numeric below would rest on
           that inference. */
        rc = SQLPrepare(stmt, (SQLCHAR*)"select ?::int4 + 1 as a, ?::varchar(10) as b, ?::numeric(8,3) as c", SQL_NTS);
        CHECK(SQL_SUCCESS == rc, "prepare rc %d %s", rc, State(stmt, 1, NULL, 0));
        SQLSMALLINT columns = -1;
        CHECK(SQL_SUCCESS == SQLNumResultCols(stmt, &columns) && 3 == columns, "auto %d: columns %d", on, columns);
        char name[32];
        SQLSMALLINT nameLength = -1, type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        rc = SQLDescribeCol(stmt, 1, (SQLCHAR*)name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        CHECK(SQL_SUCCESS == rc && 0 == strcmp(name, "a") && 1 == nameLength && SQL_INTEGER == type,
              "auto %d: column 1 rc %d %s %d", on, rc, name, type);
        SQLWCHAR wname[32];
        /* The wide form counts its buffer in characters, hence 32 and not sizeof wname. The size
           10 comes from the varchar(10) of the cast, whichever of the two character types the
           driver reports. */
        rc = SQLDescribeColW(stmt, 2, wname, 32, &nameLength, &type, &size, &digits, &nullable);
        CHECK(SQL_SUCCESS == rc && 0 == strcmp(Narrow(wname, 32), "b") && (SQL_VARCHAR == type || SQL_WVARCHAR == type) &&
                  10 == size,
              "auto %d: column 2 rc %d %s type %d size %lu", on, rc, Narrow(wname, 32), type, (unsigned long)size);
        SQLLEN numeric = 0;
        /* A numeric attribute comes back through the last argument, so no character buffer is
           passed. */
        rc = SQLColAttribute(stmt, 3, SQL_DESC_TYPE, NULL, 0, NULL, &numeric);
        CHECK(SQL_SUCCESS == rc && (SQL_NUMERIC == numeric || SQL_DECIMAL == numeric), "auto %d: column 3 type %ld",
              on, (long)numeric);

        SQLSMALLINT params = -1;
        CHECK(SQL_SUCCESS == SQLNumParams(stmt, &params) && 3 == params, "auto %d: params %d", on, params);
        /* The IPD holds the server's descriptions only when asked for;
         * otherwise it holds what the application binds. */
        SQLHDESC ipd = SQL_NULL_HDESC;
        SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
        SQLSMALLINT count = -1;
        SQLGetDescField(ipd, 0, SQL_DESC_COUNT, &count, 0, NULL);
        CHECK((on ? 3 : 0) == count, "auto %d: IPD count %d", on, count);
        SQLSMALLINT types[3] = {0, 0, 0};
        if (on) {
            for (SQLUSMALLINT p = 1; p <= 3; ++p) {
                rc = SQLDescribeParam(stmt, p, &types[p - 1], &size, &digits, &nullable);
                CHECK(SQL_SUCCESS == rc, "auto %d: describe param %u rc %d %s", on, p, rc, State(stmt, 1, NULL, 0));
            }
            CHECK(SQL_INTEGER == types[0] && (SQL_VARCHAR == types[1] || SQL_WVARCHAR == types[1]) &&
                      (SQL_NUMERIC == types[2] || SQL_DECIMAL == types[2]),
                  "auto %d: parameter types %d %d %d", on, types[0], types[1], types[2]);
        } else {
            /* Nothing is bound yet and the server's descriptions were not asked for, so the IPD
               has no record 1 to describe: 07009, the same state that parameter 4 gets below for
               lying past the last marker. */
            rc = SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable);
            CHECK(SQL_ERROR == rc && HasState(stmt, "07009"), "auto off: unbound parameter rc %d %s", rc,
                  State(stmt, 1, NULL, 0));
        }
        rc = SQLDescribeParam(stmt, 4, &type, &size, &digits, &nullable);
        CHECK(SQL_ERROR == rc && HasState(stmt, "07009"), "auto %d: parameter 4 rc %d %s", on, rc, State(stmt, 1, NULL, 0));

        SQLINTEGER number = 41;
        char text[] = "xy";
        char decimal[] = "1.5";
        /* Bound as SQL_BIGINT although the server calls this parameter int4. The difference is
           what shows, a few lines down, that with the automatic IPD off SQLDescribeParam reports
           the application's binding and not the server's type. */
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_BIGINT, 0, 0, &number, 0, NULL);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text, 0, NULL);
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 8, 3, decimal, 0, NULL);
        if (!on) {
            SQLULEN decimalSize = 0;
            rc = SQLDescribeParam(stmt, 3, &type, &decimalSize, &digits, &nullable);
            CHECK(SQL_SUCCESS == rc && SQL_NUMERIC == type && 8 == decimalSize && 3 == digits,
                  "auto off: bound parameter 3 rc %d type %d size %lu digits %d", rc, type, (unsigned long)decimalSize,
                  digits);
            rc = SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable);
            CHECK(SQL_SUCCESS == rc && SQL_BIGINT == type, "auto off: bound parameter 1 rc %d type %d", rc, type);
        }
        rc = SQLExecute(stmt);
        CHECK(SQL_SUCCESS == rc, "auto %d: execute rc %d %s", on, rc, State(stmt, 1, NULL, 0));
        CHECK(SQL_SUCCESS == SQLFetch(stmt), "auto %d: fetch", on);
        char cells[3][16];
        for (SQLUSMALLINT c = 1; c <= 3; ++c)
            SQLGetData(stmt, c, SQL_C_CHAR, cells[c - 1], sizeof cells[0], NULL);
        /* 41 + 1 is 42, and 1.5 in a numeric(8,3) is printed with its three decimals as 1.500. The
           row is the same for both settings, since the automatic IPD changes only what is
           described. */
        CHECK(0 == strcmp(cells[0], "42") && 0 == strcmp(cells[1], "xy") && 0 == strcmp(cells[2], "1.500"),
              "auto %d: row %s %s %s", on, cells[0], cells[1], cells[2]);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    Close(&s);
}

/* The column description of a result (name, type, size, digits) as
 * "name:type:size:digits", columns joined by spaces, with the type name of
 * the last column. */
static const char* Shape(SQLHSTMT stmt)
{
    /* One static buffer, valid until the next call. An int4 column a appears as "a:4:10:0", where
       4 is the code of SQL_INTEGER; -9 is SQL_WVARCHAR, -10 SQL_WLONGVARCHAR and 2 SQL_NUMERIC. */
    static char out[512];
    out[0] = 0;
    SQLSMALLINT columns = -1;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)))
        return "no columns";
    for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)columns; ++c) {
        char name[64], column[128];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(stmt, c, (SQLCHAR*)name, sizeof name, &nameLength, &type, &size, &digits,
                                          &nullable)))
            return "describe failed";
        snprintf(column, sizeof column, "%s%s:%d:%lu:%d", c > 1 ? " " : "", name, type, (unsigned long)size, digits);
        strcat(out, column);
    }
    char typeName[64] = "";
    SQLSMALLINT length = 0;
    /* The last column is addressed by the column count, so the statement needs a result with at
       least one column. A failure leaves typeName empty, and the shape then ends in a blank that
       matches none of the expected strings. */
    SQLColAttribute(stmt, (SQLUSMALLINT)columns, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &length, NULL);
    strcat(out, " ");
    strcat(out, typeName);
    return out;
}

/* Re-executions whose result shape changes: a prepared statement after the
 * table is altered (a wider column, a new one, a renamed one), and two
 * statements of one connection whose results differ only in a name or a
 * type modifier; each execution describes its own columns. */
static void TestShapeAcrossExecutions(void)
{
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT other = NewStatement(&s);
    /* shape_t is an ordinary table and would outlive the session. The drop at the end removes it,
       and this one clears away what an earlier run that stopped half-way left behind. */
    Run(other, "drop table if exists shape_t");
    Run(other, "create table shape_t (a int4, b varchar(10))");
    Run(other, "insert into shape_t values (1, 'x')");
    SQLHSTMT stmt = NewStatement(&s);
    /* With "select *" the result follows the table. PostgreSQL itself answers a server-side
       prepared statement whose result type has changed with an error, and the checks below demand
       that the application never sees it. */
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)"select * from shape_t", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "prepare rc %d %s", rc, State(stmt, 1, NULL, 0));
    /* The steps build on each other, so their order matters. The first two alter nothing: a first
       execution and a repeat of the same shape. Then b grows to 20, c is added, b is renamed to bb
       and c is dropped again. A step inserted in between changes the shapes expected after it. */
    static const struct {
        const char* alter;
        const char* shape;
    } steps[] = {
        {NULL, "a:4:10:0 b:-9:10:0 varchar"},
        {NULL, "a:4:10:0 b:-9:10:0 varchar"},
        {"alter table shape_t alter column b type varchar(20)", "a:4:10:0 b:-9:20:0 varchar"},
        {"alter table shape_t add column c numeric(10,2)", "a:4:10:0 b:-9:20:0 c:2:10:2 numeric"},
        {"alter table shape_t rename column b to bb", "a:4:10:0 bb:-9:20:0 c:2:10:2 numeric"},
        {"alter table shape_t drop column c", "a:4:10:0 bb:-9:20:0 varchar"},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        if (steps[i].alter)
            Run(other, steps[i].alter);
        rc = SQLExecute(stmt);
        CHECK(SQL_SUCCESS == rc, "step %zu: execute rc %d %s", i, rc, State(stmt, 1, NULL, 0));
        const char* shape = Shape(stmt);
        CHECK(0 == strcmp(shape, steps[i].shape), "step %zu: shape %s, wanted %s", i, shape, steps[i].shape);
        CHECK(SQL_SUCCESS == SQLFetch(stmt) && SQL_NO_DATA == SQLFetch(stmt), "step %zu: one row", i);
        /* The cursor has to be closed before the next step: the ALTER TABLE runs on the same
           connection, and PostgreSQL refuses it while a query of that session still uses the
           table. */
        SQLCloseCursor(stmt);
    }
    /* Statements taking turns: the same types under other names, and the
     * same names with another length. */
    static const struct {
        const char* sql;
        const char* shape;
    } turns[] = {
        {"select 1 as x, 'a'::varchar(5) as y", "x:4:10:0 y:-9:5:0 varchar"},
        {"select 1 as z, 'a'::varchar(5) as y", "z:4:10:0 y:-9:5:0 varchar"},
        {"select 1 as x, 'a'::varchar(6) as y", "x:4:10:0 y:-9:6:0 varchar"},
        {"select 1 as x, 'a'::varchar(5) as y", "x:4:10:0 y:-9:5:0 varchar"},
        {"select 1 as x, 'a'::text as y", "x:4:10:0 y:-10:8190:0 text"},
    };
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < sizeof turns / sizeof turns[0]; ++i) {
            /* Even entries run on stmt and odd ones on other, so neighbours in the table never
               share a handle. From the last entry of round 0 to the first of round 1, stmt goes
               from a text column straight back to varchar(5). */
            SQLHSTMT h = (i % 2) ? other : stmt;
            rc = SQLExecDirect(h, (SQLCHAR*)turns[i].sql, SQL_NTS);
            CHECK(SQL_SUCCESS == rc, "%s: rc %d %s", turns[i].sql, rc, State(h, 1, NULL, 0));
            const char* shape = Shape(h);
            CHECK(0 == strcmp(shape, turns[i].shape), "round %d %s: shape %s, wanted %s", round, turns[i].sql, shape,
                  turns[i].shape);
            SQLCloseCursor(h);
        }
    Run(other, "drop table shape_t");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* Bound rowsets across re-executions of one shape: each execution reads
     * its own rows, with the bindings of the moment. */
    stmt = NewStatement(&s);
    SQLINTEGER ids[4];
    char names[4][8];
    SQLLEN idLengths[4], nameLengths[4];
    SQLULEN fetched = 0;
    SQLINTEGER low = 0;
    /* The rowset has room for four rows while the query gives three, low to low + 2, so one fetch
       takes them all and sets fetched to 3. The size is passed by value in the pointer argument. */
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)4, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    rc = SQLPrepare(stmt, (SQLCHAR*)"select g, 'n' || g from generate_series(?::int4, ?::int4 + 2) g", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "rowset prepare rc %d %s", rc, State(stmt, 1, NULL, 0));
    /* Both markers are bound to the same variable. The driver reads it at execution, so assigning
       low in the loop is enough to move the series without binding again. */
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &low, 0, NULL);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &low, 0, NULL);
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idLengths);
    for (int round = 0; round < 4; ++round) {
        const int namesBound = round != 2;
        /* A null buffer unbinds the column. Round 2 runs without names and round 3 binds them
           again, all on the same preparation, so an execution that kept the bindings of the one
           before would be caught in either direction. */
        SQLBindCol(stmt, 2, SQL_C_CHAR, namesBound ? (SQLPOINTER)names : NULL, sizeof names[0],
                   namesBound ? nameLengths : NULL);
        /* Cleared in each round so that names left from the last one cannot pass for new ones, and
           so that round 2 can tell that nothing was written. */
        memset(names, 0, sizeof names);
        /* The series starts at 10, 20, 30 and 40. In round 1 the rows must be 20, 21 and 22 with
           the names n20, n21 and n22, and no id occurs in two rounds. */
        low = 10 * (round + 1);
        rc = SQLExecute(stmt);
        CHECK(SQL_SUCCESS == rc, "round %d: execute rc %d %s", round, rc, State(stmt, 1, NULL, 0));
        rc = SQLFetch(stmt);
        CHECK(SQL_SUCCESS == rc && 3 == fetched, "round %d: fetch rc %d, %lu rows", round, rc, (unsigned long)fetched);
        for (int r = 0; r < 3; ++r) {
            char wanted[8];
            snprintf(wanted, sizeof wanted, "n%d", (int)low + r);
            CHECK(ids[r] == low + r, "round %d row %d: id %d", round, r, (int)ids[r]);
            CHECK(namesBound ? 0 == strcmp(names[r], wanted) : 0 == names[r][0], "round %d row %d: name '%s'", round,
                  r, names[r]);
        }
        CHECK(SQL_NO_DATA == SQLFetch(stmt), "round %d: end", round);
        SQLCloseCursor(stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, other);
    Close(&s);
}

/* Parameter arrays bound by column and by row, with an ignored row and one
 * row the server refuses: the statuses, the processed count and what the
 * table holds afterwards. An INSERT ... VALUES travels as one multi-row
 * statement, so its refused row takes the sets sent with it; a statement of
 * another form runs set by set and stops at the refused one. */
typedef struct {
    /* With binding by row the driver is given the addresses inside rows[0] and reaches set i by
       adding i * sizeof(ParamRow) to each of them. A value and its indicator therefore have to sit
       in the same structure. */
    SQLINTEGER id;
    SQLLEN idIndicator;
    char name[8];
    SQLLEN nameIndicator;
} ParamRow;

static void TestParameterArrays(void)
{
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT stmt = NewStatement(&s);
    Run(stmt, "create temp table dm_arr (id int4 primary key, name text not null)");
    /* An enumeration constant may size static and initialised arrays in C, which a const int may
       not. */
    enum { SETS = 6 };
    /* Row 2 is ignored (its id would collide too), row 3 repeats id 2. */
    const SQLINTEGER ids[SETS] = {1, 2, 1, 2, 5, 6};
    /* In the first two cases sets 0 and 1 are stored, set 2 is ignored and set 3 repeats id 2 and
       fails, so sets 4 and 5 never run: four sets processed, and the table holds 1,2. In the third
       the five sets that are not ignored travel together and fail together, so all five are marked
       as errors, all six count as processed and the table stays empty. */
    static const struct {
        const char* sql;
        int byRow;
        SQLRETURN rc;
        SQLUSMALLINT statuses[SETS];
        SQLULEN processed;
        const char* table;
    } cases[] = {
        {"insert into dm_arr select ?, ?", 0, SQL_ERROR,
         {SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_ERROR, SQL_PARAM_UNUSED, SQL_PARAM_UNUSED},
         4, "1,2"},
        {"insert into dm_arr select ?, ?", 1, SQL_ERROR,
         {SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_ERROR, SQL_PARAM_UNUSED, SQL_PARAM_UNUSED},
         4, "1,2"},
        {"insert into dm_arr values (?, ?)", 1, SQL_ERROR,
         {SQL_PARAM_ERROR, SQL_PARAM_ERROR, SQL_PARAM_UNUSED, SQL_PARAM_ERROR, SQL_PARAM_ERROR, SQL_PARAM_ERROR}, SETS,
         ""},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        Run(stmt, "delete from dm_arr");
        SQLINTEGER columnIds[SETS];
        char columnNames[SETS][8];
        SQLLEN nameIndicators[SETS];
        ParamRow rows[SETS];
        SQLUSMALLINT operations[SETS], statuses[SETS];
        for (int i = 0; i < SETS; ++i) {
            columnIds[i] = rows[i].id = ids[i];
            snprintf(columnNames[i], sizeof columnNames[i], "n%d", i);
            snprintf(rows[i].name, sizeof rows[i].name, "n%d", i);
            nameIndicators[i] = rows[i].nameIndicator = SQL_NTS;
            /* An integer buffer has a fixed length, so its indicator only has to avoid the special
               values such as SQL_NULL_DATA; 0 does. The binding by column passes no indicators for
               the ids at all. */
            rows[i].idIndicator = 0;
            operations[i] = 2 == i ? SQL_PARAM_IGNORE : SQL_PARAM_PROCEED;
            /* 99 is none of the status values, so an entry the driver fails to write shows up in
               the comparison below. processed starts at 99 for the same reason. */
            statuses[i] = 99;
        }
        SQLULEN processed = 99;
        /* The attribute is either the constant for binding by column or the length of one row
           structure in bytes. It has to agree with the branch below that chooses the addresses. */
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                       (SQLPOINTER)(SQLULEN)(cases[k].byRow ? sizeof(ParamRow) : SQL_PARAM_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)SETS, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        if (cases[k].byRow) {
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].id, 0,
                             &rows[0].idIndicator);
            SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, rows[0].name, 8,
                             &rows[0].nameIndicator);
        } else {
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, columnIds, 0, NULL);
            /* The buffer length 8 is also the distance from one name to the next, so it must equal
               the inner size of columnNames. A different number would make the driver read set 1
               and later from the wrong place. */
            SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, columnNames, 8, nameIndicators);
        }
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)cases[k].sql, SQL_NTS);
        char message[1024];
        CHECK(cases[k].rc == rc, "case %zu: rc %d %s", k, rc, State(stmt, 1, message, sizeof message));
        CHECK(HasState(stmt, "23505"), "case %zu: unique violation posted: %s", k, message);
        for (int i = 0; i < SETS; ++i)
            CHECK(cases[k].statuses[i] == statuses[i], "case %zu: status of row %d is %u, want %u", k, i,
                  statuses[i], cases[k].statuses[i]);
        CHECK(cases[k].processed == processed, "case %zu: processed %lu", k, (unsigned long)processed);
        SQLFreeStmt(stmt, SQL_CLOSE);
        /* The bound arrays and the status, operation and count variables are local to this pass.
           They are detached, and the set count goes back to 1, before Column runs the next query
           on the same handle; otherwise that query would run with six sets and write through these
           pointers. */
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, NULL, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, NULL, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0);
        const char* table = Column(stmt, "select id from dm_arr order by id");
        CHECK(0 == strcmp(cases[k].table, table), "case %zu: table holds %s, want %s", k, table, cases[k].table);
    }

    /* Without a refused row the multi-row INSERT stores every set but the
     * ignored one and counts the rows it inserted. */
    Run(stmt, "delete from dm_arr");
    SQLINTEGER columnIds[SETS] = {10, 11, 12, 13, 14, 15};
    char columnNames[SETS][8] = {"a", "b", "c", "d", "e", "f"};
    SQLLEN nameIndicators[SETS] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS};
    SQLUSMALLINT operations[SETS] = {SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED,
                                     SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_IGNORE};
    SQLUSMALLINT statuses[SETS];
    SQLULEN processed = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)SETS, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, columnIds, 0, NULL);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, columnNames, 8, nameIndicators);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"insert into dm_arr values (?, ?)", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "batch rc %d %s", rc, State(stmt, 1, NULL, 0));
    SQLLEN count = -1;
    /* One count per set that ran (SQL_PARC_BATCH): the ignored one gives none. */
    int counted = 0;
    /* Each pass reads one count and SQLMoreResults moves to the next. Five sets give five counts
       and four successful moves. The counted < 10 part ends the loop should the driver never
       report the end. */
    do {
        count = -1;
        CHECK(SQL_SUCCESS == SQLRowCount(stmt, &count) && 1 == count, "batch row count %ld of set %d", (long)count,
              counted + 1);
        counted++;
    } while (SQLMoreResults(stmt) == SQL_SUCCESS && counted < 10);
    CHECK(5 == counted, "batch row counts %d", counted);
    /* The ignored set counts as processed although it ran nothing: six here, against five row
       counts and five rows in the table. */
    CHECK(SETS == processed, "batch processed %lu", (unsigned long)processed);
    for (int i = 0; i < SETS; ++i)
        CHECK((i == 5 ? SQL_PARAM_UNUSED : SQL_PARAM_SUCCESS) == statuses[i], "batch status of row %d is %u", i,
              statuses[i]);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, NULL, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, NULL, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, NULL, 0);
    const char* table = Column(stmt, "select id from dm_arr order by id");
    CHECK(0 == strcmp("10,11,12,13,14", table), "batch table holds %s", table);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Close(&s);
}

/* A procedure call with bound input arguments; a default parameter is
 * refused before anything runs, and the call runs afterwards; INOUT
 * arguments come back into their buffers. */
static void TestProcedureParameters(void)
{
    Session s = Open(SQL_OV_ODBC3, "dialect");
    SQLHSTMT stmt = NewStatement(&s);
    Run(stmt, "create table public.dm_calls (a int4, b int4)");
    Run(stmt, "create procedure public.dm_log(a int4, b int4) language sql "
              "as $$ insert into public.dm_calls values (a, b) $$");
    SQLINTEGER a = 40, b = 2;
    SQLLEN aIndicator = 0, bIndicator = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &aIndicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b, 0, &bIndicator);
    /* The ODBC call escape is translated by the driver into the server's own call. This first one
       stores the row that reads 40:2 at the end. */
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"{call dm_log(?, ?)}", SQL_NTS);
    char message[1024];
    CHECK(SQL_SUCCEEDED(rc), "call rc %d %s %s", rc, State(stmt, 1, message, sizeof message), message);
    SQLFreeStmt(stmt, SQL_CLOSE);

    /* The indicator alone turns the bound parameter into a default one; the binding and the value
       of b stay as they are. a is still 40, so if the refused call had run after all, 40 would
       appear twice in the list checked below. */
    bIndicator = SQL_DEFAULT_PARAM;
    rc = SQLExecDirect(stmt, (SQLCHAR*)"{call dm_log(?, ?)}", SQL_NTS);
    CHECK(SQL_ERROR == rc && Records(stmt) >= 1 && State(stmt, 1, NULL, 0)[0], "default parameter rc %d", rc);
    SQLFreeStmt(stmt, SQL_CLOSE);
    bIndicator = SQL_NULL_DATA;
    a = 7;
    rc = SQLExecDirect(stmt, (SQLCHAR*)"{call dm_log(?, ?)}", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "after the refusal rc %d %s", rc, State(stmt, 1, NULL, 0));
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    /* Concatenating a null gives null for the whole expression, so coalesce is needed to keep the
       row with a null b visible. The order is numeric, which puts 7 before 40. */
    const char* calls = Column(stmt, "select a || ':' || coalesce(b::text, 'NULL') from public.dm_calls order by a");
    CHECK(0 == strcmp(calls, "7:NULL,40:2"), "calls %s", calls);

    /* An INOUT argument comes back into its bound buffer. */
    Run(stmt, "create procedure public.dm_bump(inout n int4, step int4) language plpgsql "
              "as $$ begin n := n + step; end $$");
    SQLINTEGER n = 40, step = 2;
    SQLLEN nIndicator = 0, stepIndicator = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &nIndicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &step, 0, &stepIndicator);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"{call dm_bump(?, ?)}", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "inout call rc %d %s %s", rc, State(stmt, 1, message, sizeof message), message);
    /* 40 + 2 comes back in the same variable that supplied the input. The indicator went in as 0
       and must come out as the length of the value, 4 bytes. */
    CHECK(42 == n && (SQLLEN)sizeof(SQLINTEGER) == nIndicator, "inout value %d (%ld)", (int)n, (long)nIndicator);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    /* Text in and out; the value comes back cut to the buffer with 01004. */
    Run(stmt, "create procedure public.dm_greet(inout t varchar) language plpgsql "
              "as $$ begin t := 'hi ' || t; end $$");
    char text[6] = "ann";
    SQLLEN textIndicator = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, text, sizeof text,
                     &textIndicator);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"{call dm_greet(?)}", SQL_NTS);
    CHECK(SQL_SUCCESS_WITH_INFO == rc && 0 == strcmp("01004", State(stmt, 1, NULL, 0)), "inout text rc %d %s", rc,
          State(stmt, 1, NULL, 0));
    /* The procedure returns "hi ann", six characters, and the buffer of six bytes has room for
       five and the terminator: "hi an". The indicator, SQL_NTS on the way in, comes back as the
       full length 6, from which an application can tell how much was cut. */
    CHECK(0 == strcmp(text, "hi an") && 6 == textIndicator, "inout text %s (%ld)", text, (long)textIndicator);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Close(&s);
}

/* Data at execution: a text in three pieces, a bytea in two, an integer
 * given twice (HY019); the statement runs again afterwards. */
static void TestDataAtExecution(void)
{
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT stmt = NewStatement(&s);
    Run(stmt, "create temp table dm_dae (t text, b bytea, n int4)");
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)"insert into dm_dae values (?, ?, ?)", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "prepare rc %d", rc);
    /* Both forms make SQLExecute stop and ask for the value. The text gives no length in advance,
       while the bytea announces the six bytes that the two pieces below add up to. */
    SQLLEN textIndicator = SQL_DATA_AT_EXEC, bytesIndicator = SQL_LEN_DATA_AT_EXEC(6), numberIndicator = 0;
    SQLINTEGER number = 7;
    /* For a parameter given at execution the value pointer is not read. SQLParamData hands it back
       as a token that tells which parameter is wanted, so the plain numbers 1 and 2 serve as well
       as addresses. */
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100, 0, (SQLPOINTER)1, 0, &textIndicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 100, 0, (SQLPOINTER)2, 0,
                     &bytesIndicator);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0, &numberIndicator);
    rc = SQLExecute(stmt);
    CHECK(SQL_NEED_DATA == rc, "execute rc %d %s", rc, State(stmt, 1, NULL, 0));
    SQLPOINTER token = NULL;
    /* The dialogue runs in a fixed order: SQLExecute asks for data, the first SQLParamData names
       parameter 1, SQLPutData supplies its pieces, and the next SQLParamData closes it and names
       parameter 2. The one after the last parameter runs the INSERT. Parameter 3 is bound normally
       and never comes up. */
    rc = SQLParamData(stmt, &token);
    CHECK(SQL_NEED_DATA == rc && (SQLPOINTER)1 == token, "first token rc %d %p", rc, token);
    /* The three pieces mix an explicit length with SQL_NTS. The quote, the $1 and the backslash
       would come back changed, or break the statement, if the text were put into SQL without
       proper quoting. */
    CHECK(SQL_SUCCESS == SQLPutData(stmt, "it's ", 5), "text piece 1");
    /* The literal is split before the e because a hexadecimal escape takes every hex digit that
       follows; unsplit, the e would become part of the last byte. */
    CHECK(SQL_SUCCESS == SQLPutData(stmt, "gr\xc3\xbc\xc3\x9f" "e", SQL_NTS), "text piece 2");
    CHECK(SQL_SUCCESS == SQLPutData(stmt, " $1\\", 4), "text piece 3");
    rc = SQLParamData(stmt, &token);
    CHECK(SQL_NEED_DATA == rc && (SQLPOINTER)2 == token, "second token rc %d %p", rc, token);
    /* Chosen to suffer from any treatment as text: a zero that would end a C string, a quote, a
       backslash and two bytes that are not valid UTF-8 where they stand. */
    const unsigned char bytes[] = {0, '\'', 0x5c, 0xff, 0x80, 'x'};
    CHECK(SQL_SUCCESS == SQLPutData(stmt, (SQLPOINTER)bytes, 2), "bytes piece 1");
    CHECK(SQL_SUCCESS == SQLPutData(stmt, (SQLPOINTER)(bytes + 2), 4), "bytes piece 2");
    rc = SQLParamData(stmt, &token);
    CHECK(SQL_SUCCESS == rc, "last param data rc %d %s", rc, State(stmt, 1, NULL, 0));
    SQLLEN count = -1;
    CHECK(SQL_SUCCESS == SQLRowCount(stmt, &count) && 1 == count, "row count %ld", (long)count);

    SQLHSTMT query = NewStatement(&s);
    rc = SQLExecDirect(query, (SQLCHAR*)"select t, b, n from dm_dae", SQL_NTS);
    CHECK(SQL_SUCCESS == rc && SQL_SUCCESS == SQLFetch(query), "read back rc %d", rc);
    char text[64] = "";
    unsigned char back[16];
    SQLLEN length = 0;
    SQLGetData(query, 1, SQL_C_CHAR, text, sizeof text, &length);
    CHECK(0 == strcmp(text, "it's gr\xc3\xbc\xc3\x9f" "e $1\\"), "text %s (%ld)", text, (long)length);
    rc = SQLGetData(query, 2, SQL_C_BINARY, back, sizeof back, &length);
    CHECK(SQL_SUCCESS == rc && 6 == length && 0 == memcmp(back, bytes, 6), "bytes rc %d (%ld)", rc, (long)length);
    SQLFreeHandle(SQL_HANDLE_STMT, query);

    /* The same statement again: a text given whole and NULL bytes, then
     * a NULL text and empty bytes. A NULL put stays NULL. */
    static const struct {
        const char* text;
        SQLLEN textLength;
        SQLLEN bytesLength;
    } again[] = {{"whole", SQL_NTS, SQL_NULL_DATA}, {NULL, SQL_NULL_DATA, 0}};
    for (size_t k = 0; k < sizeof again / sizeof again[0]; ++k) {
        /* Both indicators are set anew for each run. This time the bytes come without an announced
           length, since the pieces are a null in the first run and an empty value in the second. */
        textIndicator = SQL_DATA_AT_EXEC;
        bytesIndicator = SQL_DATA_AT_EXEC;
        /* The numbers 10 and 11 follow the 7 of the first row, so ordering by n lists the rows as
           they were inserted. */
        number = (SQLINTEGER)(10 + k);
        rc = SQLExecute(stmt);
        CHECK(SQL_NEED_DATA == rc, "again %zu rc %d %s", k, rc, State(stmt, 1, NULL, 0));
        CHECK(SQL_NEED_DATA == SQLParamData(stmt, &token) && (SQLPOINTER)1 == token, "again %zu token 1", k);
        CHECK(SQL_SUCCESS == SQLPutData(stmt, (SQLPOINTER)again[k].text, again[k].textLength), "again %zu text", k);
        CHECK(SQL_NEED_DATA == SQLParamData(stmt, &token) && (SQLPOINTER)2 == token, "again %zu token 2", k);
        CHECK(SQL_SUCCESS == SQLPutData(stmt, (SQLPOINTER)bytes, again[k].bytesLength), "again %zu bytes", k);
        rc = SQLParamData(stmt, &token);
        CHECK(SQL_SUCCESS == rc, "again %zu done rc %d %s", k, rc, State(stmt, 1, NULL, 0));
    }
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    const char* table = Column(stmt, "select coalesce(t, 'NULL') || ':' || coalesce(length(b)::text, 'NULL') "
                                     "from dm_dae order by n");
    /* The number after the colon is the length of the bytea: 6 for the first row, NULL where a
       null was put, and 0 for the empty value. The last two must not be confused with each other. */
    CHECK(0 == strcmp(table, "it's gr\xc3\xbc\xc3\x9f" "e $1\\:6,whole:NULL,NULL:0"), "table %s", table);

    /* An integer is not sent in pieces. */
    rc = SQLPrepare(stmt, (SQLCHAR*)"select ?::int4 * 2", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "prepare integer rc %d", rc);
    numberIndicator = SQL_DATA_AT_EXEC;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, (SQLPOINTER)3, 0, &numberIndicator);
    CHECK(SQL_NEED_DATA == SQLExecute(stmt), "integer execute");
    CHECK(SQL_NEED_DATA == SQLParamData(stmt, &token) && (SQLPOINTER)3 == token, "integer token");
    number = 21;
    /* For a fixed-size C type the length argument is ignored, so 0 does not mean an empty value
       here: the driver takes the whole integer from the buffer. */
    CHECK(SQL_SUCCESS == SQLPutData(stmt, &number, 0), "integer first piece");
    rc = SQLPutData(stmt, &number, 0);
    CHECK(SQL_ERROR == rc && HasState(stmt, "HY019"), "integer second piece rc %d %s", rc, State(stmt, 1, NULL, 0));
    /* The refused piece ended the dialogue; the statement runs afresh. */
    rc = SQLParamData(stmt, &token);
    CHECK(SQL_ERROR == rc && HasState(stmt, "HY010"), "integer param data rc %d %s", rc, State(stmt, 1, NULL, 0));
    CHECK(SQL_NEED_DATA == SQLExecute(stmt) && SQL_NEED_DATA == SQLParamData(stmt, &token), "integer again");
    CHECK(SQL_SUCCESS == SQLPutData(stmt, &number, 0) && SQL_SUCCESS == SQLParamData(stmt, &token),
          "integer given once");
    SQLINTEGER doubled = 0;
    CHECK(SQL_SUCCESS == SQLFetch(stmt) && SQL_SUCCESS == SQLGetData(stmt, 1, SQL_C_SLONG, &doubled, 0, NULL) &&
              42 == doubled,
          "integer result %d", (int)doubled);
    SQLFreeStmt(stmt, SQL_CLOSE);

    /* Cancel ends the dialogue; the statement then runs with bound data. */
    numberIndicator = SQL_DATA_AT_EXEC;
    /* SQLExecute has asked for data but no parameter has been named yet when the cancel comes. The
       HY010 that SQLPutData then gets shows that the statement no longer waits for data. */
    CHECK(SQL_NEED_DATA == SQLExecute(stmt), "cancel: execute");
    CHECK(SQL_SUCCESS == SQLCancel(stmt), "cancel the dialogue");
    rc = SQLPutData(stmt, &number, 0);
    CHECK(SQL_ERROR == rc && HasState(stmt, "HY010"), "put after cancel rc %d %s", rc, State(stmt, 1, NULL, 0));
    numberIndicator = 0;
    /* Binding again replaces the token by the address of number, and the indicator 0 makes it an
       ordinary parameter, so SQLExecute runs to the end without a dialogue. */
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0, &numberIndicator);
    CHECK(SQL_SUCCESS == SQLExecute(stmt) && SQL_SUCCESS == SQLFetch(stmt), "after cancel");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Close(&s);
}

/* Ten rows into bound arrays, four at a time, by column with SQLFetch and
 * by row with SQLFetchScroll, executed directly and prepared, on a fresh
 * statement and on one that ran the other ways, in every fetch mode: rows
 * fetched, row statuses, the row number of each rowset (also of the short
 * last one), then SQL_NO_DATA. Forward-only cursors refuse other
 * orientations with HY106. */
typedef struct {
    /* One row for binding by row, the counterpart of ParamRow on the fetching side: the driver
       steps by sizeof(FetchRow) from the addresses given for rows[0], so each value has its
       indicator beside it. */
    SQLINTEGER number;
    SQLLEN numberIndicator;
    char text[8];
    SQLLEN textIndicator;
} FetchRow;

/* OpenWith appends an entry to the connection string, and TestBoundRowsets runs all its checks
   once for each. The entry also appears in the failure messages to tell which mode a failed check
   belongs to. */
static const char* const FETCH_MODES[] = {"", "SingleRowMode=1", "UseDeclareFetch=1;Fetch=3",
                                          "UseMultipleStatements=1"};

static void TestBoundRowsets(void)
{
    for (size_t m = 0; m < sizeof FETCH_MODES / sizeof FETCH_MODES[0]; ++m) {
        Session s = OpenWith(SQL_OV_ODBC3, "postgres", FETCH_MODES[m]);
        SQLHSTMT stmt = NewStatement(&s);
        enum { SIZE = 4 };
        const char* sql = "select g, case when g % 3 = 0 then null else 'r' || g end from generate_series(1, 10) g";
        for (int way = 0; way < 4; ++way) {
            /* The low bit chooses the binding and the high bit the execution: way 0 is by column
               and direct, 1 by row and direct, 2 by column and prepared, 3 by row and prepared. */
            const int byRow = way & 1, prepared = way >> 1;
            SQLINTEGER numbers[SIZE];
            SQLLEN numberIndicators[SIZE];
            char texts[SIZE][8];
            SQLLEN textIndicators[SIZE];
            FetchRow rows[SIZE];
            SQLUSMALLINT statuses[SIZE];
            SQLULEN fetched = 0;
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)SIZE, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                           (SQLPOINTER)(SQLULEN)(byRow ? sizeof(FetchRow) : SQL_BIND_BY_COLUMN), 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
            if (byRow) {
                SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].number, 0, &rows[0].numberIndicator);
                SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].text, sizeof rows[0].text, &rows[0].textIndicator);
            } else {
                SQLBindCol(stmt, 1, SQL_C_SLONG, numbers, 0, numberIndicators);
                SQLBindCol(stmt, 2, SQL_C_CHAR, texts, sizeof texts[0], textIndicators);
            }
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS) : SQL_SUCCESS;
            if (SQL_SUCCEEDED(rc))
                rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            CHECK(SQL_SUCCESS == rc, "'%s' way %d: execute rc %d", FETCH_MODES[m], way, rc);
            /* Counts the rows of the whole result from 1 to 10 and runs on across the rowsets, so
               it is the expected value, the expected row number and the n of the name "rn" all at
               once. */
            int next = 1;
            for (int rowset = 0; rowset < 3; ++rowset) {
                /* The second rowset is passed over (SQL_RD_OFF): the cursor
                 * moves, and the bound buffers keep what they held. */
                const int passedOver = 1 == rowset;
                /* The buffers are filled with a pattern before each fetch, so a row the driver did
                   not write can be told from one it did. An integer made of four 0x5a bytes is the
                   0x5a5a5a5a that the passed-over rowset must still hold. */
                memset(statuses, 0xee, sizeof statuses);
                memset(numbers, 0x5a, sizeof numbers);
                memset(texts, 0x5a, sizeof texts);
                memset(rows, 0x5a, sizeof rows);
                /* The setting changes while the cursor is open, off for the second rowset and on
                   again for the third, so it has to take effect from one fetch to the next. */
                SQLSetStmtAttr(stmt, SQL_ATTR_RETRIEVE_DATA, (SQLPOINTER)(SQLULEN)(passedOver ? SQL_RD_OFF : SQL_RD_ON),
                               0);
                rc = byRow ? SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) : SQLFetch(stmt);
                /* Ten rows in rowsets of four come as 4, 4 and 2. The short rowset is still a
                   plain success, and SQL_NO_DATA comes only with the fetch after it. */
                const SQLULEN want = rowset < 2 ? SIZE : 2;
                CHECK(SQL_SUCCESS == rc && want == fetched, "'%s' way %d: rowset %d rc %d fetched %lu",
                      FETCH_MODES[m], way, rowset, rc, (unsigned long)fetched);
                SQLULEN rowNumber = 0;
                /* The row number is the position in the whole result of the first row of the
                   rowset: 1, 5 and 9. */
                rc = SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &rowNumber, 0, NULL);
                CHECK(SQL_SUCCESS == rc && (SQLULEN)next == rowNumber, "'%s' way %d: rowset %d row number %lu rc %d %s",
                      FETCH_MODES[m], way, rowset, (unsigned long)rowNumber, rc, State(stmt, 1, NULL, 0));
                for (SQLULEN i = 0; i < SIZE; ++i) {
                    if (i >= want) {
                        /* In the last rowset only entries 0 and 1 hold rows. The driver must mark
                           entries 2 and 3 as empty itself, since the fill pattern would not match
                           SQL_ROW_NOROW. */
                        CHECK(SQL_ROW_NOROW == statuses[i], "'%s' way %d: status %lu of the short rowset %u",
                              FETCH_MODES[m], way, (unsigned long)i, statuses[i]);
                        continue;
                    }
                    const SQLINTEGER number = byRow ? rows[i].number : numbers[i];
                    const SQLLEN textIndicator = byRow ? rows[i].textIndicator : textIndicators[i];
                    const char* text = byRow ? rows[i].text : texts[i];
                    if (passedOver) {
                        CHECK(SQL_ROW_SUCCESS == statuses[i] && 0x5a5a5a5a == number && 0x5a == (unsigned char)text[0],
                              "'%s' way %d: row %d passed over: status %u number %x", FETCH_MODES[m], way, next,
                              statuses[i], (unsigned)number);
                        /* Rows passed over still count, or the third rowset would be compared with
                           row 5 instead of row 9. */
                        ++next;
                        continue;
                    }
                    char want_text[8];
                    snprintf(want_text, sizeof want_text, "r%d", next);
                    CHECK(SQL_ROW_SUCCESS == statuses[i] && next == number, "'%s' way %d: row %d: status %u number %d",
                          FETCH_MODES[m], way, next, statuses[i], (int)number);
                    /* The query gives null for each third row. Of the rows whose data is read, 3
                       and 9 are null, while 10 gives "r10" with the length 3. The text buffer of a
                       null row is not compared. */
                    if (next % 3 == 0)
                        CHECK(SQL_NULL_DATA == textIndicator, "'%s' way %d: row %d: indicator %ld", FETCH_MODES[m],
                              way, next, (long)textIndicator);
                    else
                        CHECK((SQLLEN)strlen(want_text) == textIndicator && 0 == strcmp(text, want_text),
                              "'%s' way %d: row %d: %s (%ld)", FETCH_MODES[m], way, next, text, (long)textIndicator);
                    ++next;
                }
            }
            rc = byRow ? SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) : SQLFetch(stmt);
            CHECK(SQL_NO_DATA == rc, "'%s' way %d: after the last rowset rc %d", FETCH_MODES[m], way, rc);
            SQLFreeStmt(stmt, SQL_CLOSE);
            /* The bound arrays belong to this pass of the loop, so they are unbound before they go
               out of scope. Closing the cursor alone would keep the bindings. */
            SQLFreeStmt(stmt, SQL_UNBIND);
        }
        /* The status and count variables ended with the loop, so their pointers are cleared before
           the next fetch. The bind type of the last way stays set, which does no harm with a
           rowset of one: the row length matters only from the second row on. */
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);

        /* Orientations a forward-only cursor does not take. */
        const SQLSMALLINT refused[] = {SQL_FETCH_PRIOR, SQL_FETCH_FIRST, SQL_FETCH_LAST, SQL_FETCH_ABSOLUTE,
                                       SQL_FETCH_RELATIVE};
        CHECK(SQL_SUCCESS == SQLExecDirect(stmt, (SQLCHAR*)"select 1 union all select 2", SQL_NTS),
              "forward-only query");
        for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
            SQLRETURN rc = SQLFetchScroll(stmt, refused[i], 1);
            CHECK(SQL_ERROR == rc && HasState(stmt, "HY106"), "orientation %d rc %d %s", refused[i], rc,
                  State(stmt, 1, NULL, 0));
        }
        /* The cursor is where it was. */
        SQLINTEGER value = 0;
        /* Five refusals came first, and none of them may have moved the cursor, so the next row
           must be the first one. */
        CHECK(SQL_SUCCESS == SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) &&
                  SQL_SUCCESS == SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL) && 1 == value,
              "first row after refusals %d", (int)value);
        /* A row passed over by SQL_RD_OFF is still read by SQLGetData. */
        SQLINTEGER bound = -7;
        SQLLEN boundIndicator = -7;
        SQLBindCol(stmt, 1, SQL_C_SLONG, &bound, 0, &boundIndicator);
        SQLSetStmtAttr(stmt, SQL_ATTR_RETRIEVE_DATA, (SQLPOINTER)SQL_RD_OFF, 0);
        /* Still 1 from the first row; cleared so that the 2 checked below can only come from this
           SQLGetData. */
        value = 0;
        SQLRETURN rc = SQLFetch(stmt);
        CHECK(SQL_SUCCESS == rc && -7 == bound && -7 == boundIndicator &&
                  SQL_SUCCESS == SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL) && 2 == value,
              "'%s' second row passed over: rc %d, bound %d (%ld), read %d", FETCH_MODES[m], rc, (int)bound,
              (long)boundIndicator, (int)value);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        Close(&s);
    }
}

/* A 10 MB text read in 4 KB pieces: every piece cut with 01004 and the rest's
 * length, the last whole, then SQL_NO_DATA; the pieces join to the value. */
static void TestLongValueInPieces(void)
{
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT stmt = NewStatement(&s);
    /* The same number as in the query's left(): 403299 alphabets of 26 letters are 10485774
       characters, from which 14 are cut off. Change both together. */
    const long total = 10L * 1024 * 1024;
    /* Position i holds the letter 'a' + i % 26 (the server's repeat of the
     * alphabet, cut to size). */
    SQLRETURN rc = SQLExecDirect(
        stmt, (SQLCHAR*)"select left(repeat('abcdefghijklmnopqrstuvwxyz', 403299), 10485760) as big, 'after' as t",
        SQL_NTS);
    CHECK(SQL_SUCCESS == rc && SQL_SUCCESS == SQLFetch(stmt), "long query rc %d %s", rc, State(stmt, 1, NULL, 0));
    char piece[4096];
    long read = 0, pieces = 0, wrong = -1;
    for (;;) {
        SQLLEN indicator = 0;
        rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &indicator);
        if (!SQL_SUCCEEDED(rc)) {
            CHECK(0, "piece %ld rc %d %s", pieces, rc, State(stmt, 1, NULL, 0));
            break;
        }
        /* What is still unread before this call, which is also what the indicator must report.
           4095 characters fit beside the terminator, so the value comes as 2560 full pieces and a
           last one of 2560 characters. */
        const long rest = total - read;
        long got = rest;
        if (SQL_SUCCESS_WITH_INFO == rc) {
            got = (long)sizeof piece - 1;
            /* A piece may be cut only when the rest does not fit: a rest of 4095 fills the buffer
               exactly and has to come as the last piece, so a cut one needs at least 4096. */
            CHECK(rest >= (long)sizeof piece && rest == indicator,
                  "piece %ld: rest %ld, indicator %ld", pieces, rest, (long)indicator);
            if (0 == pieces)
                CHECK(HasState(stmt, "01004"), "piece 0: 01004");
        } else {
            CHECK(rest == indicator, "last piece %ld: rest %ld, indicator %ld", pieces, rest, (long)indicator);
        }
        CHECK((long)strlen(piece) == got, "piece %ld holds %zu, want %ld", pieces, strlen(piece), got);
        /* The letter expected depends on the position in the whole value, not in the piece, so a
           lost, repeated or swapped piece is noticed. Only the first wrong position is kept, and
           later pieces are then no longer compared. */
        for (long i = 0; i < got && wrong < 0; ++i)
            if (piece[i] != 'a' + (read + i) % 26)
                wrong = read + i;
        read += got;
        ++pieces;
        /* Ends the loop on the last piece, and also when more has been read than the value holds,
           should the driver never report the end. */
        if (SQL_SUCCESS == rc || read > total)
            break;
    }
    CHECK(total == read && wrong < 0, "read %ld of %ld bytes in %ld pieces, first wrong at %ld", read, total, pieces,
          wrong);
    rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, NULL);
    CHECK(SQL_NO_DATA == rc, "after the last piece rc %d", rc);
    char after[8] = "";
    /* A column read to its end, and asked once more after that, must not keep the next column of
       the same row from being read. */
    CHECK(SQL_SUCCESS == SQLGetData(stmt, 2, SQL_C_CHAR, after, sizeof after, NULL) && 0 == strcmp(after, "after"),
          "next column %s", after);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Close(&s);
}

/* A 1000-byte bytea whose byte g is (37 g + 11) mod 256, and a text after it. */
static const char k_bytea1000[] =
    "select decode(string_agg(lpad(to_hex((g * 37 + 11) % 256), 2, '0'), '' order by g), 'hex') as b, "
    "'after' as t from generate_series(0, 999) g";

/* Uses the formula of k_bytea1000 but builds the digits here, so the expected text does not come
   from the server. Byte 0 is 11 and gives "0B", byte 1 is 48 and gives "30". The digits are upper
   case, which is the form the driver must deliver. 2000 digits and the terminator fill the array. */
static void Bytea1000Hex(char out[2001])
{
    static const char digits[] = "0123456789ABCDEF";
    for (int g = 0; g < 1000; ++g) {
        const int byte = (g * 37 + 11) % 256;
        out[2 * g] = digits[byte >> 4];
        out[2 * g + 1] = digits[byte & 15];
    }
    out[2000] = 0;
}

/* A bytea read as text in pieces: each piece fills the buffer (an odd room
 * splits a byte between pieces), its length is the hex digits remaining
 * before the call, the last piece is SQL_SUCCESS; the pieces join to the hex. */
static void TestByteaAsTextInPieces(void)
{
    static const struct {
        SQLSMALLINT ctype;
        SQLLEN buffer; /* bytes */
    } cases[] = {
        {SQL_C_CHAR, 256}, {SQL_C_CHAR, 255}, {SQL_C_CHAR, 2},  {SQL_C_CHAR, 3},
        {SQL_C_WCHAR, 512}, {SQL_C_WCHAR, 2 * sizeof(SQLWCHAR)}, {SQL_C_WCHAR, 3 * sizeof(SQLWCHAR) + 1},
    };
    char hex[2001];
    Bytea1000Hex(hex);
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT stmt = NewStatement(&s);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const SQLSMALLINT ctype = cases[k].ctype;
        const SQLLEN unit = SQL_C_WCHAR == ctype ? (SQLLEN)sizeof(SQLWCHAR) : 1;
        /* Digits that fit beside the terminator. 256 bytes give 255 and 255 give 254; 2 bytes give
           a single digit, half a byte, at a time. In the last wide case 7 bytes hold three whole
           units, so two digits fit and the odd byte stays unused. */
        const long room = (long)(cases[k].buffer / unit) - 1;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)k_bytea1000, SQL_NTS);
        CHECK(SQL_SUCCESS == rc && SQL_SUCCESS == SQLFetch(stmt), "bytea query rc %d %s", rc, State(stmt, 1, NULL, 0));
        char joined[2001];
        long read = 0, pieces = 0;
        int bad = 0;
        while (!bad && read <= 2000) {
            /* Declared in wide units so that one array serves both types with the right alignment.
               512 units are more than the largest buffer of the cases needs. */
            SQLWCHAR piece[512];
            SQLLEN indicator = 0;
            rc = SQLGetData(stmt, 1, ctype, piece, cases[k].buffer, &indicator);
            /* All expectations follow from the digits left before the call. With 256 bytes the
               lengths reported are 2000, 1745, 1490 and so on, seven cut pieces, and then 215 as
               the last whole one. For the wide type the length is in bytes, so it is multiplied by
               the unit. */
            const long rest = 2000 - read;
            const long want = rest > room ? room : rest;
            const SQLRETURN wantRc = rest > room ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
            const char* text = SQL_C_WCHAR == ctype ? Narrow(piece, 512) : (const char*)piece;
            if (rc != wantRc || indicator != rest * unit || (long)strlen(text) != want ||
                (SQL_SUCCESS_WITH_INFO == rc && !HasState(stmt, "01004"))) {
                CHECK(0, "type %d buffer %ld piece %ld: rc %d %s, length %ld, %zu digits; want rc %d length %ld, %ld digits",
                      ctype, (long)cases[k].buffer, pieces, rc, State(stmt, 1, NULL, 0), (long)indicator, strlen(text),
                      wantRc, rest * unit, want);
                /* The case ends at its first wrong piece. With the 2-byte buffer a value takes
                   2000 pieces, and each would otherwise print its own failure. */
                bad = 1;
                break;
            }
            memcpy(joined + read, text, (size_t)want);
            read += want;
            ++pieces;
            if (SQL_SUCCESS == rc)
                break;
        }
        joined[read] = 0;
        CHECK(bad || 0 == strcmp(joined, hex), "type %d buffer %ld: pieces join to other text", ctype,
              (long)cases[k].buffer);
        if (bad) {
            /* The cursor is still open after a bad piece, and the next case executes on the same
               statement. */
            SQLFreeStmt(stmt, SQL_CLOSE);
            continue;
        }
        /* joined has been compared by now and serves only as room for a call that should deliver
           nothing. */
        rc = SQLGetData(stmt, 1, ctype, joined, cases[k].buffer, NULL);
        CHECK(SQL_NO_DATA == rc, "type %d buffer %ld: after the last piece rc %d", ctype, (long)cases[k].buffer, rc);
        char after[8] = "";
        CHECK(SQL_SUCCESS == SQLGetData(stmt, 2, SQL_C_CHAR, after, sizeof after, NULL) && 0 == strcmp(after, "after"),
              "type %d buffer %ld: next column %s", ctype, (long)cases[k].buffer, after);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    /* A bound column too small for the hex, row by row and in bulk: the first
     * piece SQLGetData gives, 01004 and the whole length. */
    for (SQLULEN rows = 1; rows <= 3; rows += 2) {
        /* Runs with a rowset of one and a rowset of three over the same three-row result, and has
           buffers for the larger. With a rowset of one a single row is fetched and the cursor is
           closed on the rest. */
        char cells[3][256];
        SQLLEN lengths[3] = {0, 0, 0};
        SQLULEN fetched = 0;
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rows, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLBindCol(stmt, 1, SQL_C_CHAR, cells, sizeof cells[0], lengths);
        char query[512];
        /* The one-row query is joined with a series of three, which repeats the same value in each
           row, so every row can be compared with the same hex text. */
        snprintf(query, sizeof query, "select b from (%s) v, generate_series(1, 3)", k_bytea1000);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)query, SQL_NTS);
        CHECK(SQL_SUCCESS == rc, "bound bytea query rc %d %s", rc, State(stmt, 1, NULL, 0));
        rc = SQLFetch(stmt);
        CHECK(SQL_SUCCESS_WITH_INFO == rc && HasState(stmt, "01004") && rows == fetched,
              "rowset %lu: rc %d %s, %lu rows", (unsigned long)rows, rc, State(stmt, 1, NULL, 0),
              (unsigned long)fetched);
        for (SQLULEN r = 0; r < fetched; ++r)
            CHECK(2000 == lengths[r] && 255 == strlen(cells[r]) && 0 == strncmp(cells[r], hex, 255),
                  "rowset %lu row %lu: length %ld, %zu digits", (unsigned long)rows, (unsigned long)r,
                  (long)lengths[r], strlen(cells[r]));
        SQLFreeStmt(stmt, SQL_CLOSE);
        /* cells, lengths and fetched belong to this pass, so both the bindings and the pointer to
           the count are dropped before the next one declares its own. */
        SQLFreeStmt(stmt, SQL_UNBIND);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Close(&s);
}

/* SQL_ATTR_MAX_ROWS caps every result of the statement until it is reset. */
static void TestMaxRows(void)
{
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT stmt = NewStatement(&s);
    CHECK(SQL_SUCCESS == SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)3, 0), "max rows 3");
    const char* rows = Column(stmt, "select g from generate_series(1, 10) g");
    CHECK(0 == strcmp(rows, "1,2,3"), "max rows 3: %s", rows);
    CHECK(SQL_SUCCESS == SQLPrepare(stmt, (SQLCHAR*)"select g from generate_series(1, ?) g", SQL_NTS), "prepare");
    /* One preparation is run with two values. With top = 2 the result is shorter than the cap and
       comes whole, with top = 50 it is cut to 3. The cap is set once, before the prepare, and has
       to hold for both executions. */
    SQLINTEGER top = 2;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &top, 0, NULL);
    int seen = 0;
    CHECK(SQL_SUCCESS == SQLExecute(stmt), "prepared under max rows");
    while (SQL_SUCCESS == SQLFetch(stmt))
        ++seen;
    CHECK(2 == seen, "fewer rows than the cap: %d", seen);
    SQLFreeStmt(stmt, SQL_CLOSE);
    top = 50;
    seen = 0;
    CHECK(SQL_SUCCESS == SQLExecute(stmt), "prepared again");
    while (SQL_SUCCESS == SQLFetch(stmt))
        ++seen;
    CHECK(3 == seen, "prepared capped: %d", seen);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    /* 0 means no limit. All five rows coming back shows that the earlier cap does not stay with
       the statement. */
    CHECK(SQL_SUCCESS == SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)0, 0), "max rows 0");
    rows = Column(stmt, "select g from generate_series(1, 5) g");
    CHECK(0 == strcmp(rows, "1,2,3,4,5"), "max rows 0: %s", rows);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Close(&s);
}

/* The wide forms: non-ASCII SQL text, names and data, a parameter given
 * wide, and a server error's text read wide. */
static void TestWideForms(void)
{
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT stmt = NewStatement(&s);
    SQLWCHAR sql[256];
    SQLRETURN rc = SQLPrepareW(stmt, Wide("select 'gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93'::text as \"sp\xc3\xa4lte\", ?::text || '!' as zwei",
                                          sql, 256),
                               SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "prepare wide rc %d %s", rc, State(stmt, 1, NULL, 0));
    SQLWCHAR name[32];
    SQLSMALLINT nameLength = -1, type = 0;
    rc = SQLDescribeColW(stmt, 1, name, 32, &nameLength, &type, NULL, NULL, NULL);
    /* The length counts characters: the six letters of the name, although its UTF-8 form has seven
       bytes. */
    CHECK(SQL_SUCCESS == rc && 0 == strcmp(Narrow(name, 32), "sp\xc3\xa4lte") && 6 == nameLength,
          "wide name rc %d %s (%d)", rc, Narrow(name, 32), nameLength);
    SQLSMALLINT attrLength = -1;
    /* Unlike SQLDescribeColW, this call takes its buffer size and returns its length in bytes, so
       the four letters of the name give 4 * sizeof(SQLWCHAR). */
    rc = SQLColAttributeW(stmt, 2, SQL_DESC_NAME, name, sizeof name, &attrLength, NULL);
    CHECK(SQL_SUCCESS == rc && 0 == strcmp(Narrow(name, 32), "zwei") && 4 * (SQLSMALLINT)sizeof(SQLWCHAR) == attrLength,
          "wide attribute rc %d %s (%d)", rc, Narrow(name, 32), attrLength);
    SQLWCHAR param[16];
    Wide("\xc3\xa9t\xc3\xa9", param, 16);
    /* Indicators of wide data count bytes: three characters of two bytes each, without the
       terminator. */
    SQLLEN paramLength = 3 * sizeof(SQLWCHAR);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0, param, sizeof param, &paramLength);
    rc = SQLExecute(stmt);
    CHECK(SQL_SUCCESS == rc && SQL_SUCCESS == SQLFetch(stmt), "execute wide rc %d %s", rc, State(stmt, 1, NULL, 0));
    SQLWCHAR cell[32];
    SQLLEN length = 0;
    rc = SQLGetData(stmt, 1, SQL_C_WCHAR, cell, sizeof cell, &length);
    /* Seven characters, among them one that takes three bytes in UTF-8 but a single unit here, so
       the length is 7 * sizeof(SQLWCHAR). */
    CHECK(SQL_SUCCESS == rc && 0 == strcmp(Narrow(cell, 32), "gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93") &&
              7 * (SQLLEN)sizeof(SQLWCHAR) == length,
          "wide cell rc %d %s (%ld)", rc, Narrow(cell, 32), (long)length);
    char plain[32];
    rc = SQLGetData(stmt, 2, SQL_C_CHAR, plain, sizeof plain, &length);
    /* The parameter went in wide and comes back through the narrow type as UTF-8, the narrow
       encoding that main sets, with the exclamation mark added by the server. */
    CHECK(SQL_SUCCESS == rc && 0 == strcmp(plain, "\xc3\xa9t\xc3\xa9!"), "plain cell rc %d %s", rc, plain);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    rc = SQLExecDirectW(stmt, Wide("select * from \"fehlt_\xc3\xbc\"", sql, 256), SQL_NTS);
    CHECK(SQL_ERROR == rc, "missing table rc %d", rc);
    SQLWCHAR state[6], message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT messageLength = 0;
    rc = SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &messageLength);
    /* The table's name must survive twice: in the statement on its way to the server and in the
       error text on its way back. */
    CHECK(SQL_SUCCESS == rc && 0 == strcmp(Narrow(state, 6), "42P01") &&
              strstr(Narrow(message, 512), "fehlt_\xc3\xbc") != NULL,
          "wide diagnostic rc %d %s %s", rc, Narrow(state, 6), Narrow(message, 512));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Close(&s);
}

/* An ODBC 2 application: SQLExtendedFetch over a rowset of SQL_ROWSET_SIZE,
 * ODBC 2 states, SQLColAttributes. */
static void TestOdbc2(void)
{
    Session s = Open(SQL_OV_ODBC2, "postgres");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCESS == SQLAllocStmt(s.dbc, &stmt), "alloc stmt");
    /* SQLExtendedFetch takes its rowset size from this option and not from
       SQL_ATTR_ROW_ARRAY_SIZE, which SQLFetch and SQLFetchScroll use. */
    CHECK(SQL_SUCCESS == SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 3), "rowset size");
    enum { SIZE = 3 };
    SQLINTEGER numbers[SIZE];
    SQLLEN indicators[SIZE];
    SQLBindCol(stmt, 1, SQL_C_SLONG, numbers, 0, indicators);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select g as n from generate_series(1, 7) g", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "execute rc %d", rc);
    SQLLEN type = 0;
    rc = SQLColAttributes(stmt, 1, SQL_COLUMN_TYPE, NULL, 0, NULL, &type);
    CHECK(SQL_SUCCESS == rc && SQL_INTEGER == type, "column type rc %d %ld", rc, (long)type);
    int next = 1;
    for (int rowset = 0; rowset < 3; ++rowset) {
        SQLULEN fetched = 0;
        /* 99 is no row status, so an entry the driver leaves alone fails the comparison, also for
           the rows past the end. */
        SQLUSMALLINT statuses[SIZE] = {99, 99, 99};
        rc = SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, statuses);
        /* Seven rows in rowsets of three come as 3, 3 and 1. In the last rowset the entries 1 and
           2 must be marked SQL_ROW_NOROW. */
        const SQLULEN want = rowset < 2 ? SIZE : 1;
        CHECK(SQL_SUCCESS == rc && want == fetched, "rowset %d rc %d fetched %lu", rowset, rc, (unsigned long)fetched);
        for (SQLULEN i = 0; i < want; ++i, ++next)
            CHECK(SQL_ROW_SUCCESS == statuses[i] && next == numbers[i], "row %d: status %u number %d", next,
                  statuses[i], (int)numbers[i]);
        for (SQLULEN i = want; i < SIZE; ++i)
            CHECK(SQL_ROW_NOROW == statuses[i], "row %lu past the end: status %u", (unsigned long)i, statuses[i]);
    }
    SQLULEN fetched = 0;
    SQLUSMALLINT statuses[SIZE];
    CHECK(SQL_NO_DATA == SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, statuses), "end of the rows");
    SQLFreeStmt(stmt, SQL_CLOSE);

    /* ODBC 2 states: a refused orientation is S1106, a server's state
     * stays as the server gave it. */
    CHECK(SQL_SUCCESS == SQLExecDirect(stmt, (SQLCHAR*)"select 1", SQL_NTS), "select 1");
    /* The query before this gives the statement an open cursor, so the refusal concerns the
       orientation and not the order of calls. An ODBC 3 application gets the same refusal as
       HY106. */
    rc = SQLExtendedFetch(stmt, SQL_FETCH_PRIOR, 0, &fetched, statuses);
    char state[6] = "", message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLError(SQL_NULL_HENV, SQL_NULL_HDBC, stmt, (SQLCHAR*)state, &native, (SQLCHAR*)message, sizeof message,
             &length);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "S1106"), "prior rc %d %s %s", rc, state, message);
    SQLFreeStmt(stmt, SQL_CLOSE);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"select * from dm_missing", SQL_NTS);
    /* SQLError takes each record off the statement as it returns it, so a single call reads the
       newest failure. It looks at the statement because the environment and connection handles are
       null. */
    SQLError(SQL_NULL_HENV, SQL_NULL_HDBC, stmt, (SQLCHAR*)state, &native, (SQLCHAR*)message, sizeof message,
             &length);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "42P01") && strstr(message, "dm_missing"), "missing rc %d %s %s", rc,
          state, message);
    /* The ODBC 2 way to free the handle itself, not only its cursor. It has to come before Close,
       as SQLFreeHandle does in the other tests. */
    CHECK(SQL_SUCCESS == SQLFreeStmt(stmt, SQL_DROP), "drop");
    Close(&s);
}

/* Statements that cannot go on give their diagnostics. */
static void TestRefusals(void)
{
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT stmt = NewStatement(&s);
    /* SQL_NTS is the one negative length with a meaning here; -7 is invalid and must be refused
       before the text is read. */
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select 1", -7);
    CHECK(SQL_ERROR == rc && HasState(stmt, "HY090"), "length -7 rc %d %s", rc, State(stmt, 1, NULL, 0));
    /* The refused execution must not have left anything to fetch, so this is a call out of order. */
    rc = SQLFetch(stmt);
    CHECK(SQL_ERROR == rc && HasState(stmt, "HY010"), "fetch before execute rc %d %s", rc, State(stmt, 1, NULL, 0));
    CHECK(SQL_SUCCESS == SQLPrepare(stmt, (SQLCHAR*)"select 1", SQL_NTS), "prepare");
    /* The cursor type shapes how a statement is prepared, so it can no longer change after the
       prepare above. Without that prepare the call would not be refused with HY011. */
    rc = SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
    CHECK(SQL_ERROR == rc && HasState(stmt, "HY011"), "cursor type after prepare rc %d %s", rc,
          State(stmt, 1, NULL, 0));
    rc = SQLSetStmtAttr(stmt, 98765, (SQLPOINTER)1, 0);
    CHECK(SQL_ERROR == rc && HasState(stmt, "HY092"), "unknown attribute rc %d %s", rc, State(stmt, 1, NULL, 0));
    /* The defined options run from 0 to 3 (close, drop, unbind, reset parameters), so 4 is the
       first value outside them. */
    rc = SQLFreeStmt(stmt, 4);
    CHECK(SQL_ERROR == rc && HasState(stmt, "HY092"), "free option 4 rc %d %s", rc, State(stmt, 1, NULL, 0));
    CHECK(SQL_SUCCESS == SQLFreeHandle(SQL_HANDLE_STMT, stmt), "free");
    Close(&s);
}

/* A cancel from a second thread ends a running pg_sleep(60), direct or
 * prepared: the running call returns SQL_ERROR, and the statement runs again.
 * Its first record is HY008 where the driver asked the server to cancel for
 * SQLCancel (the server's text kept in the message); a cancel that another
 * session sent (pg_cancel_backend) stays the server's 57014, also right after
 * a SQLCancel of the same statement, as does a statement_timeout. */
typedef struct {
    /* Shared between the two threads without a lock. The main thread sets the fields before
       pthread_create and reads rc after pthread_join, and in between it uses the statement only
       for SQLCancel, which ODBC allows from another thread. */
    SQLHSTMT stmt;
    int prepared;
    SQLRETURN rc;
} Running;

static void* RunSleep(void* arg)
{
    Running* running = (Running*)arg;
    /* Only the return code is taken here. The diagnostics are read by the main thread after the
       join, because State and Column keep their results in static buffers that two threads must
       not share. */
    running->rc = running->prepared ? SQLExecute(running->stmt)
                                    : SQLExecDirect(running->stmt, (SQLCHAR*)"select pg_sleep(60)", SQL_NTS);
    return NULL;
}

/* Waits until the server shows a session running pg_sleep(60); 0 when none
 * appears within two minutes. */
static int AwaitSleeper(SQLHSTMT watcher)
{
    for (int i = 0; i < 1200; ++i) {
        /* The watcher's own query contains the pattern it searches for, so its process is
           excluded. The count must be exactly 1. The watcher needs a session of its own, as the
           other connection is busy with the sleep. */
        const char* count = Column(watcher, "select count(*) from pg_stat_activity where state = 'active' and "
                                            "query like '%pg_sleep(60)%' and pid <> pg_backend_pid()");
        if (0 == strcmp(count, "1"))
            return 1;
        usleep(100 * 1000);
    }
    return 0;
}

static void TestCancelFromAnotherThread(void)
{
    static const struct {
        int bySQLCancel; /* else pg_cancel_backend from the watcher's session */
        int prepared;
        const char* state;
    } cases[] = {{1, 0, "HY008"}, {0, 0, "57014"}, {1, 1, "HY008"}, {0, 1, "57014"}, {1, 0, "HY008"}};
    Session s = Open(SQL_OV_ODBC3, "postgres");
    Session watch = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT watcher = NewStatement(&watch);
    Running running = {NewStatement(&s), 0, 0};
    /* Rounds 0 and 1 run directly and 2 and 3 prepared, each time first with SQLCancel and then
       with pg_cancel_backend. A mark left over from the SQLCancel would give the round after it
       HY008 instead of 57014. Round 4 returns to a direct SQLCancel after a foreign one. */
    for (size_t round = 0; round < sizeof cases / sizeof cases[0]; ++round) {
        running.prepared = cases[round].prepared;
        if (running.prepared)
            CHECK(SQL_SUCCESS == SQLPrepare(running.stmt, (SQLCHAR*)"select pg_sleep(60)", SQL_NTS),
                  "round %zu: prepare", round);
        pthread_t thread;
        pthread_create(&thread, NULL, RunSleep, &running);
        /* The cancel is sent only once the server shows the sleep as active; sent earlier, it
           could find nothing to interrupt, and the call would sleep its full minute. */
        CHECK(AwaitSleeper(watcher), "round %zu: the sleep never ran", round);
        if (cases[round].bySQLCancel) {
            SQLRETURN rc = SQLCancel(running.stmt);
            CHECK(SQL_SUCCESS == rc, "round %zu: cancel rc %d", round, rc);
        } else {
            /* The function returns a value for each session it is applied to, so the count is the
               number of sessions it was called for. Exactly one must match, or the round would
               have reached the wrong one. */
            const char* sent = Column(watcher, "select count(pg_cancel_backend(pid)) from pg_stat_activity where "
                                               "state = 'active' and query like '%pg_sleep(60)%' and "
                                               "pid <> pg_backend_pid()");
            CHECK(0 == strcmp(sent, "1"), "round %zu: pg_cancel_backend reached %s sessions", round, sent);
        }
        pthread_join(thread, NULL);
        /* A sleep that ran its minute would succeed: the error and its state
         * show that the cancel cut it short. */
        CHECK(SQL_ERROR == running.rc, "round %zu: cancelled call rc %d", round, running.rc);
        char message[1024];
        const char* state = State(running.stmt, 1, message, sizeof message);
        /* The server's text is the same whoever asked for the cancel. Only the state tells the two
           kinds apart, so both are checked. */
        CHECK(0 == strcmp(state, cases[round].state) && strstr(message, "canceling statement due to user request"),
              "round %zu: state %s %s, expected %s", round, state, message, cases[round].state);
        SQLFreeStmt(running.stmt, SQL_CLOSE);
        /* Runs on the statement that was just cancelled: the cancel must be used up by the call it
           ended and not hit the next one. */
        const char* again = Column(running.stmt, "select 'again'");
        CHECK(0 == strcmp(again, "again"), "round %zu: after the cancel: %s", round, again);
    }
    /* A bare number is taken as milliseconds, so the server ends the sleep by itself and no second
       thread is needed. The state is again 57014, and the text names the timeout instead of a user
       request. */
    Run(running.stmt, "set statement_timeout = 50");
    SQLRETURN rc = SQLExecDirect(running.stmt, (SQLCHAR*)"select pg_sleep(60)", SQL_NTS);
    char message[1024];
    const char* state = State(running.stmt, 1, message, sizeof message);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "57014") && strstr(message, "statement timeout"),
          "statement_timeout rc %d %s %s", rc, state, message);
    SQLFreeStmt(running.stmt, SQL_CLOSE);
    Run(running.stmt, "set statement_timeout = 0");
    SQLFreeHandle(SQL_HANDLE_STMT, running.stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, watcher);
    Close(&watch);
    Close(&s);
}

/* Asynchronous execution: SQLExecDirect, SQLPrepare beside it and SQLFetch
 * polled to the end, and a cancel of a running pg_sleep(60) collected by
 * the next poll; the statement then runs again. */
static SQLRETURN Polled(SQLRETURN rc, SQLHSTMT stmt, const char* sql)
{
    /* An asynchronous call is polled by repeating the same function on the same statement until it
       returns something else. The caller makes the first call and passes its result in, with the
       SQL text for SQLExecDirect or NULL for SQLFetch. A call that finished at once falls straight
       through, so statements without asynchrony can use this too. */
    while (SQL_STILL_EXECUTING == rc) {
        usleep(1000);
        rc = sql ? SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS) : SQLFetch(stmt);
    }
    return rc;
}

static void TestAsynchronous(void)
{
    Session s = Open(SQL_OV_ODBC3, "postgres");
    SQLUINTEGER mode = 99;
    /* Statement-level asynchrony, not SQL_AM_NONE: an application reads the
       mode, then turns SQL_ATTR_ASYNC_ENABLE on and gets asynchronous
       execution; with SQL_AM_NONE the attribute would be refused (HYC00). */
    CHECK(SQL_SUCCESS == SQLGetInfo(s.dbc, SQL_ASYNC_MODE, &mode, sizeof mode, NULL) && SQL_AM_STATEMENT == mode,
          "async mode %u", (unsigned)mode);
    SQLHSTMT stmt = NewStatement(&s);
    SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
    CHECK(SQL_SUCCESS == rc, "async on rc %d %s", rc, State(stmt, 1, NULL, 0));
    SQLULEN enabled = 0;
    CHECK(SQL_SUCCESS == SQLGetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, &enabled, 0, NULL) &&
              SQL_ASYNC_ENABLE_ON == enabled,
          "async attribute %lu", (unsigned long)enabled);

    /* The text's length varies with the row, from 0 to 49 characters, so a row that got another
       row's data is noticed: row 149 has 49 characters, and rows 50 and 3000 have none. */
    const char* sql = "select g, repeat('x', g % 50) from generate_series(1, 3000) g";
    rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_STILL_EXECUTING == rc, "first call rc %d", rc);
    rc = Polled(rc, stmt, sql);
    CHECK(SQL_SUCCESS == rc, "collected rc %d %s", rc, State(stmt, 1, NULL, 0));
    SQLSMALLINT columns = 0;
    CHECK(SQL_SUCCESS == SQLNumResultCols(stmt, &columns) && 2 == columns, "columns %d", columns);
    /* Every row through polled fetches. unixODBC keeps a statement whose
     * asynchronous SQLFetch ended in SQL_NO_DATA in its asynchronous state
     * (it then refuses even SQLFreeHandle with HY010), so the end is read
     * with the attribute off. */
    int rows = 0, wrong = 0;
    while (rows < 3000) {
        rc = Polled(SQLFetch(stmt), stmt, NULL);
        if (SQL_SUCCESS != rc)
            break;
        ++rows;
        SQLINTEGER g = 0;
        SQLLEN length = -1;
        char text[64];
        SQLGetData(stmt, 1, SQL_C_SLONG, &g, 0, NULL);
        SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length);
        /* rows was raised before this comparison, so it equals the expected g, and the text length
           follows from it. Bad rows are counted and reported once after the loop. */
        if (g != rows || length != rows % 50)
            ++wrong;
    }
    CHECK(SQL_SUCCESS == rc && 3000 == rows && 0 == wrong, "fetch rc %d after %d rows, %d wrong", rc, rows, wrong);
    CHECK(SQL_SUCCESS == SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_OFF, 0), "async off");
    CHECK(SQL_NO_DATA == SQLFetch(stmt), "the end of the rows");
    CHECK(SQL_SUCCESS == SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0), "async on");
    rc = SQLFreeStmt(stmt, SQL_CLOSE);
    char closeMessage[512];
    CHECK(SQL_SUCCESS == rc, "close rc %d %s %s", rc, State(stmt, 1, closeMessage, sizeof closeMessage), closeMessage);

    /* Preparation stays synchronous; execution of the prepared statement
     * goes to the pool. */
    rc = SQLPrepare(stmt, (SQLCHAR*)"select ?::int4 * 3", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "prepare rc %d %s %s", rc, State(stmt, 1, closeMessage, sizeof closeMessage), closeMessage);
    SQLINTEGER number = 14;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0, NULL);
    rc = SQLExecute(stmt);
    /* A loop of its own, because Polled repeats only SQLExecDirect and SQLFetch, and a poll has to
       repeat the function that was started. */
    while (SQL_STILL_EXECUTING == rc) {
        usleep(1000);
        rc = SQLExecute(stmt);
    }
    SQLINTEGER tripled = 0;
    CHECK(SQL_SUCCESS == rc && SQL_SUCCESS == Polled(SQLFetch(stmt), stmt, NULL) &&
              SQL_SUCCESS == SQLGetData(stmt, 1, SQL_C_SLONG, &tripled, 0, NULL) && 42 == tripled,
          "prepared rc %d: %d", rc, (int)tripled);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    /* The connection under test is busy with the sleep, so the watcher asks from a second session. */
    Session watch = Open(SQL_OV_ODBC3, "postgres");
    SQLHSTMT watcher = NewStatement(&watch);
    sql = "select pg_sleep(60)";
    rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_STILL_EXECUTING == rc, "sleep rc %d %s", rc, State(stmt, 1, NULL, 0));
    CHECK(SQL_STILL_EXECUTING == rc && AwaitSleeper(watcher), "the asynchronous sleep never ran");
    rc = SQLCancel(stmt);
    CHECK(SQL_SUCCESS == rc, "async cancel rc %d", rc);
    /* This is a poll and not a new execution: the cancelled call stays outstanding until its
       result has been collected with the same function. A fresh sleep would end in success after a
       minute, which the check for SQL_ERROR would catch. */
    rc = Polled(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, sql);
    char message[1024];
    const char* state = State(stmt, 1, message, sizeof message);
    CHECK(SQL_ERROR == rc && 0 == strcmp(state, "HY008"), "cancelled rc %d %s %s", rc, state, message);
    SQLFreeStmt(stmt, SQL_CLOSE);
    sql = "select 'again'";
    rc = Polled(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), stmt, sql);
    char again[16] = "";
    CHECK(SQL_SUCCESS == rc && SQL_SUCCESS == Polled(SQLFetch(stmt), stmt, NULL) &&
              SQL_SUCCESS == SQLGetData(stmt, 1, SQL_C_CHAR, again, sizeof again, NULL) && 0 == strcmp(again, "again"),
          "after the async cancel rc %d: %s", rc, again);
    SQLFreeHandle(SQL_HANDLE_STMT, watcher);
    Close(&watch);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    /* One application thread, two statements of a connection: the second
     * executes while the first's rows wait, with the same outcome whether the
     * first ran on the pool or not (and never waits for itself). */
    SQLRETURN outcome[2];
    char states[2][6];
    for (int async = 0; async < 2; ++async) {
        /* New handles for each pass, so the asynchronous setting of one cannot reach the other.
           The second statement stays synchronous in both. */
        SQLHSTMT first = NewStatement(&s), second = NewStatement(&s);
        if (async)
            SQLSetStmtAttr(first, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
        sql = "select g from generate_series(1, 3) g";
        rc = Polled(SQLExecDirect(first, (SQLCHAR*)sql, SQL_NTS), first, sql);
        CHECK(SQL_SUCCESS == rc, "async %d: first rc %d", async, rc);
        outcome[async] = SQLExecDirect(second, (SQLCHAR*)"select 2", SQL_NTS);
        /* Copied, because State returns its static buffer and the next pass would overwrite it. */
        snprintf(states[async], sizeof states[async], "%s", State(second, 1, NULL, 0));
        rows = 0;
        /* Stops after the third row without asking for the end, so the asynchronous fetch never
           returns SQL_NO_DATA and the handle can be closed and freed below. */
        while (rows < 3 && SQL_SUCCESS == Polled(SQLFetch(first), first, NULL))
            ++rows;
        CHECK(3 == rows, "async %d: first statement's rows %d", async, rows);
        CHECK(SQL_SUCCESS == SQLFreeStmt(first, SQL_CLOSE), "async %d: close", async);
        SQLFreeHandle(SQL_HANDLE_STMT, first);
        SQLFreeHandle(SQL_HANDLE_STMT, second);
    }
    CHECK(outcome[0] == outcome[1] && 0 == strcmp(states[0], states[1]),
          "second statement: rc %d %s synchronously, rc %d %s beside a pool execution", outcome[0], states[0],
          outcome[1], states[1]);
    Close(&s);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        printf("FAIL usage: dm_statements DRIVER.so MESSAGES_DIR\n");
        return 1;
    }
    setlocale(LC_ALL, "C.UTF-8");
    /* The last argument sets the narrow encoding to UTF-8, which matches the UTF-8 byte strings
       that the tests send and compare through the narrow functions. */
    g_port = WriteDataSources(argv[1], argv[2], "", "DRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n");
    LockStatementsApart();

    /* Each test opens and closes its own sessions, so settings, prepared statements and temporary
       tables do not carry over from one to the next. */
    TestDescribeAfterPrepare();
    TestShapeAcrossExecutions();
    TestStatementsTakeTurns();
    TestParameterArrays();
    TestProcedureParameters();
    TestDataAtExecution();
    TestBoundRowsets();
    TestLongValueInPieces();
    TestByteaAsTextInPieces();
    TestMaxRows();
    TestWideForms();
    TestOdbc2();
    TestRefusals();
    TestCancelFromAnotherThread();
    TestAsynchronous();
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

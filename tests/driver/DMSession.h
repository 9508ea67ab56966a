/* Connections and statements of the driver-manager programs that run under
 * with_gateway.sh: checked with DMSetup.h's CHECK. */
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "DMSetup.h"

/* The start of a program run as "PROGRAM DRIVER.so MESSAGES_DIR": the run's
 * data sources, out_conn (of in_size bytes) the connection string of the
 * gateway's scram_user, and an ODBC 3 environment; null after printing the
 * usage. */
static SQLHENV StartSession(int argc, char** argv, char* out_conn, size_t in_size)
{
    if (argc < 3) {
        printf("FAIL usage: %s DRIVER.so MESSAGES_DIR\n", argv[0]);
        return SQL_NULL_HENV;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    const char* port = WriteDataSources(argv[1], argv[2], "", "DRIVERMANAGERENCODING=UTF-16\n");
    snprintf(out_conn, in_size,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw",
             port);
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    return env;
}

/* A connection by the string in_base followed by in_extra. */
static SQLHDBC ConnectTo(SQLHENV env, const char* in_base, const char* in_extra)
{
    char text[768];
    snprintf(text, sizeof text, "%s%s", in_base, in_extra);
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCEEDED(rc), "connect %s rc %d", in_extra, rc);
    return dbc;
}

static void EndConnection(SQLHDBC dbc)
{
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static SQLHSTMT NewStatement(SQLHDBC dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)), "alloc stmt");
    return stmt;
}

/* The first record's SQLSTATE and text, for a failure message. */
static const char* Why(SQLSMALLINT kind, SQLHANDLE handle)
{
    static char text[600];
    SQLCHAR state[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(kind, handle, 1, state, &native, message, sizeof message, &length);
    snprintf(text, sizeof text, "%s %s", state, message);
    return text;
}

/* Whether one of a statement's first 20 records has the SQLSTATE. */
static int StatementHasState(SQLHSTMT stmt, const char* wanted)
{
    for (SQLSMALLINT n = 1; n < 20; ++n) {
        SQLCHAR state[6] = "", text[8];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, n, state, &native, text, sizeof text, &length)))
            return 0;
        if (0 == strcmp((const char*)state, wanted))
            return 1;
    }
    return 0;
}

/* A fresh table: the one in_name names dropped, then in_create and
 * in_fill (NULL: nothing) run; checked. */
static void FreshTable(SQLHDBC dbc, const char* in_name, const char* in_create, const char* in_fill)
{
    char drop[160];
    snprintf(drop, sizeof drop, "drop table if exists %s", in_name);
    SQLHSTMT stmt = NewStatement(dbc);
    SQLExecDirect(stmt, (SQLCHAR*)drop, SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)in_create, SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    if (SQL_SUCCEEDED(rc) && in_fill)
        rc = SQLExecDirect(stmt, (SQLCHAR*)in_fill, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "the table %s: rc %d %s", in_name, (int)rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The first column of the first row of a query as a number, -1 on failure. */
static long Number(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLINTEGER value = -1;
    SQLLEN length = 0;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc))
        SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length);
    else
        CHECK(0, "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return (long)value;
}

/* The first column of every row of a query as "a,b,c" ("NULL" for nulls). */
static const char* Column(SQLHDBC dbc, const char* sql)
{
    static char out[1024];
    out[0] = 0;
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", sql, rc, Why(SQL_HANDLE_STMT, stmt));
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) {
        char cell[128] = "";
        SQLLEN length = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, cell, sizeof cell, &length);
        if (out[0])
            strncat(out, ",", sizeof out - strlen(out) - 1);
        strncat(out, SQL_NULL_DATA == length ? "NULL" : cell, sizeof out - strlen(out) - 1);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return out;
}

/* The fetch modes of the programs that run once per mode: names and
 * connection-string keys. */
static const char* const FETCH_MODE_NAMES[] = {"default", "singlerow", "declarefetch", "multistatements"};
static const char* const FETCH_MODE_KEYS[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=2",
                                              ";UseMultipleStatements=1"};
enum { FETCH_MODE_COUNT = sizeof FETCH_MODE_NAMES / sizeof FETCH_MODE_NAMES[0] };

/* A program run as "PROGRAM DRIVER.so MESSAGES_DIR [MODE]": in_test on a
 * connection of every fetch mode, or of the one MODE names, given the
 * environment, the base connection string and the mode's index; prints the
 * count of failures and gives the exit code. */
static int RunInFetchModes(int argc, char** argv, void (*in_test)(SQLHENV, const char*, SQLHDBC, size_t))
{
    static char conn[512];
    SQLHENV env = StartSession(argc, argv, conn, sizeof conn);
    if (!env)
        return 1;
    int modes = 0;
    for (size_t m = 0; m < FETCH_MODE_COUNT; m++) {
        if (argc > 3 && strcmp(argv[3], FETCH_MODE_NAMES[m]) != 0)
            continue;
        modes++;
        SQLHDBC dbc = ConnectTo(env, conn, FETCH_MODE_KEYS[m]);
        in_test(env, conn, dbc, m);
        EndConnection(dbc);
    }
    CHECK(modes > 0, "no fetch mode named %s", argv[3]);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s: %d failures\n", argv[0], g_failures);
    return g_failures ? 1 : 0;
}

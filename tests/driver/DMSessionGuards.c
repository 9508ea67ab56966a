/* What the session keeps when applications meet the server's limits, through
 * unixODBC against PostgreSQL: a refused access mode inside and outside an
 * open transaction, statements the server runs only outside a transaction block
 * in manual-commit mode, COPY to and from the client, explicit batches with
 * parameter markers, and markers after backslash-escaped quotes with
 * standard_conforming_strings off. */
#include <stdint.h>
#include <string.h>
#include <time.h>

#include "DMSession.h"

static SQLHENV g_env;
static char g_conn[512];

/* The fetching modes every case runs in. */
static const char* const MODES[] = {"", ";UseDeclareFetch=1;Fetch=10", ";SingleRowMode=1"};
#define MODE_COUNT (sizeof MODES / sizeof MODES[0])

static SQLRETURN Run(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    if (!SQL_SUCCEEDED(rc))
        printf("  (%s: %s)\n", sql, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rc;
}

static void State(SQLSMALLINT kind, SQLHANDLE handle, char out_state[6])
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLCHAR message[512] = "";
    out_state[0] = 0;
    SQLGetDiagRec(kind, handle, 1, (SQLCHAR*)out_state, &native, message, sizeof message, &length);
}

/* The access mode asked for; its answer, and the connection's first record
 * (SQLSTATE and "SQLSTATE text"). */
static SQLRETURN SetAccess(SQLHDBC dbc, SQLULEN in_mode, char out_state[6], const char** out_text)
{
    const SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)(uintptr_t)in_mode, 0);
    State(SQL_HANDLE_DBC, dbc, out_state);
    *out_text = Why(SQL_HANDLE_DBC, dbc);
    return rc;
}

/* The server (PostgreSQL has no "readonly" setting) refuses the access mode.
 * Outside a transaction the refusal costs nothing: read-only answers 01S02
 * and the connection stays read-write, read-write answers success, and the
 * statements after it commit. Inside the application's transaction the
 * refusal aborts it on the server, and the answer says so (01S02, or 01000
 * for read-write): the next statement answers 25P02, the commit 25S03 and
 * the row is gone, as a second session sees; the connection goes on. */
static void TestAccessModeRefusal(const char* in_mode)
{
    SQLHDBC admin = ConnectTo(g_env, g_conn, "");
    Run(admin, "drop table if exists ro_refusal");
    CHECK(SQL_SUCCEEDED(Run(admin, "create table ro_refusal(a int)")), "%s create", in_mode);
    SQLHDBC dbc = ConnectTo(g_env, g_conn, in_mode);
    char state[6], sql[96];
    const char* text = "";

    SQLRETURN rc = SetAccess(dbc, SQL_MODE_READ_ONLY, state, &text);
    CHECK(rc == SQL_SUCCESS_WITH_INFO && strcmp(state, "01S02") == 0 && !strstr(text, "aborted"),
          "%s read-only, autocommit on: rc %d %s %s", in_mode, rc, state, text);
    rc = SetAccess(dbc, SQL_MODE_READ_WRITE, state, &text);
    CHECK(rc == SQL_SUCCESS, "%s read-write, autocommit on: rc %d %s %s", in_mode, rc, state, text);
    CHECK(SQL_SUCCEEDED(Run(dbc, "insert into ro_refusal values (1)")), "%s insert, autocommit on", in_mode);
    /* Autocommit off with nothing run yet: no transaction is open either. */
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    rc = SetAccess(dbc, SQL_MODE_READ_ONLY, state, &text);
    CHECK(rc == SQL_SUCCESS_WITH_INFO && strcmp(state, "01S02") == 0 && !strstr(text, "aborted"),
          "%s read-only before the first statement: rc %d %s %s", in_mode, rc, state, text);
    CHECK(SQL_SUCCEEDED(Run(dbc, "insert into ro_refusal values (2)")), "%s insert after it", in_mode);
    CHECK(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)), "%s commit: %s", in_mode,
          Why(SQL_HANDLE_DBC, dbc));
    CHECK(Number(admin, "select count(*) from ro_refusal") == 2, "%s rows outside a transaction", in_mode);

    static const struct {
        SQLULEN mode;
        const char* name;
        const char* state;
    } INSIDE[] = {{SQL_MODE_READ_ONLY, "read-only", "01S02"}, {SQL_MODE_READ_WRITE, "read-write", "01000"}};
    for (int k = 0; k < 2; ++k) {
        const int key = 10 + k;
        snprintf(sql, sizeof sql, "insert into ro_refusal values (%d)", key);
        CHECK(SQL_SUCCEEDED(Run(dbc, sql)), "%s %s: insert", in_mode, INSIDE[k].name);
        rc = SetAccess(dbc, INSIDE[k].mode, state, &text);
        CHECK(rc == SQL_SUCCESS_WITH_INFO && strcmp(state, INSIDE[k].state) == 0 && strstr(text, "aborted"),
              "%s %s in a transaction: rc %d %s %s", in_mode, INSIDE[k].name, rc, state, text);
        SQLHSTMT stmt = NewStatement(dbc);
        rc = SQLExecDirect(stmt, (SQLCHAR*)"select count(*) from ro_refusal", SQL_NTS);
        CHECK(rc == SQL_ERROR && StatementHasState(stmt, "25P02"), "%s %s: the next statement: rc %d %s", in_mode,
              INSIDE[k].name, rc, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        State(SQL_HANDLE_DBC, dbc, state);
        CHECK(rc == SQL_ERROR && strcmp(state, "25S03") == 0, "%s %s: the commit: rc %d %s", in_mode,
              INSIDE[k].name, rc, Why(SQL_HANDLE_DBC, dbc));
        snprintf(sql, sizeof sql, "select count(*) from ro_refusal where a = %d", key);
        CHECK(Number(admin, sql) == 0, "%s %s: the aborted transaction's row is kept", in_mode, INSIDE[k].name);
    }
    SQLULEN access = 99;
    SQLGetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, &access, 0, NULL);
    CHECK(access == SQL_MODE_READ_WRITE, "%s access mode after the refusals: %lu", in_mode, (unsigned long)access);
    /* The next transaction is whole. */
    CHECK(SQL_SUCCEEDED(Run(dbc, "insert into ro_refusal values (3)")), "%s insert after the refusals", in_mode);
    CHECK(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)), "%s commit after the refusals: %s", in_mode,
          Why(SQL_HANDLE_DBC, dbc));
    CHECK(Number(admin, "select count(*) from ro_refusal") == 3, "%s rows at the end", in_mode);
    EndConnection(dbc);
    Run(admin, "drop table ro_refusal");
    EndConnection(admin);
}

/* Manual-commit mode: statements the server refuses inside a transaction
 * block run when none is open, directly and prepared; ANALYZE runs inside
 * one; inside an open transaction the server's refusal (25001) stands and
 * the transaction is the application's to end; the implicit transaction of
 * later statements still opens. */
static void TestOutsideBlockStatements(const char* in_mode)
{
    SQLHDBC admin = ConnectTo(g_env, g_conn, in_mode);
    Run(admin, "drop table if exists ob_t");
    CHECK(SQL_SUCCEEDED(Run(admin, "create table ob_t(a int primary key)")), "%s create", in_mode);
    EndConnection(admin);

    static const char* const outside[] = {
        "vacuum",
        "VACUUM (ANALYZE) ob_t",
        "/* routine */ vacuum ob_t",
        "create index concurrently ob_i on ob_t(a)",
        "reindex table concurrently ob_t",
        "drop index concurrently ob_i",
        "reindex (verbose) table concurrently ob_t",
    };
    SQLHDBC dbc = ConnectTo(g_env, g_conn, in_mode);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    for (size_t i = 0; i < sizeof outside / sizeof outside[0]; ++i)
        CHECK(SQL_SUCCEEDED(Run(dbc, outside[i])), "%s direct %s", in_mode, outside[i]);
    {
        SQLHSTMT stmt = NewStatement(dbc);
        SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)"vacuum ob_t", SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecute(stmt);
        CHECK(SQL_SUCCEEDED(rc), "%s prepared vacuum: %s", in_mode, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    /* ANALYZE is no such statement: it opens the transaction, which a
     * rollback then ends with the insert beside it. */
    CHECK(SQL_SUCCEEDED(Run(dbc, "analyze ob_t")), "%s analyze", in_mode);
    CHECK(SQL_SUCCEEDED(Run(dbc, "insert into ob_t values (1)")), "%s insert", in_mode);
    {
        SQLHSTMT stmt = NewStatement(dbc);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"vacuum ob_t", SQL_NTS);
        char state[6];
        State(SQL_HANDLE_STMT, stmt, state);
        CHECK(rc == SQL_ERROR && strcmp(state, "25001") == 0, "%s vacuum in a transaction: rc %d %s",
              in_mode, rc, state);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    CHECK(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)), "%s rollback", in_mode);
    CHECK(Number(dbc, "select count(*) from ob_t") == 0, "%s rolled back", in_mode);
    /* After a VACUUM the next statement still opens the implicit transaction. */
    CHECK(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)), "%s commit", in_mode);
    CHECK(SQL_SUCCEEDED(Run(dbc, "vacuum ob_t")), "%s vacuum again", in_mode);
    CHECK(SQL_SUCCEEDED(Run(dbc, "insert into ob_t values (2)")), "%s insert 2", in_mode);
    CHECK(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)), "%s rollback 2", in_mode);
    CHECK(Number(dbc, "select count(*) from ob_t") == 0, "%s insert after vacuum rolled back", in_mode);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    EndConnection(dbc);
}

/* COPY to and from the client fails at once with HYC00 and the session
 * stays usable, in autocommit and manual-commit mode. */
static void TestCopyRefused(const char* in_mode)
{
    static const char* const copies[] = {
        "copy cp_t to stdout",
        "copy cp_t from stdin",
        "copy (select a from cp_t) to stdout with (format csv)",
    };
    SQLHDBC dbc = ConnectTo(g_env, g_conn, in_mode);
    CHECK(SQL_SUCCEEDED(Run(dbc, "create temp table cp_t(a int)")), "%s create", in_mode);
    CHECK(SQL_SUCCEEDED(Run(dbc, "insert into cp_t select generate_series(1, 3000)")), "%s fill", in_mode);
    for (int manual = 0; manual < 2; ++manual) {
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          (SQLPOINTER)(manual ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON), 0);
        for (size_t i = 0; i < sizeof copies / sizeof copies[0]; ++i) {
            for (int prepared = 0; prepared < 2; ++prepared) {
                SQLHSTMT stmt = NewStatement(dbc);
                const time_t started = time(NULL);
                SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)copies[i], SQL_NTS)
                                        : SQLExecDirect(stmt, (SQLCHAR*)copies[i], SQL_NTS);
                if (prepared && SQL_SUCCEEDED(rc))
                    rc = SQLExecute(stmt);
                char state[6];
                State(SQL_HANDLE_STMT, stmt, state);
                CHECK(rc == SQL_ERROR && strcmp(state, "HYC00") == 0,
                      "%s manual %d prepared %d %s: rc %d %s", in_mode, manual, prepared, copies[i], rc,
                      Why(SQL_HANDLE_STMT, stmt));
                /* A refused COPY never waits for data: far within two minutes. */
                CHECK(time(NULL) - started < 120, "%s %s took too long", in_mode, copies[i]);
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                if (manual)
                    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
                CHECK(Number(dbc, "select count(*) from cp_t") == 3000, "%s after %s", in_mode,
                      copies[i]);
            }
        }
        if (manual)
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    }
    EndConnection(dbc);
}

/* A COPY behind a query in one batch, still unread when a commit goes out:
 * the commit reads the statement's later results ahead for it and meets the
 * copy, which is refused there; the commit goes through, the query's rows all
 * come back, the copy's result is HYC00 and the session stays usable. */
static void TestCopyBehindQueryAtCommit(const char* in_mode)
{
    SQLHDBC dbc = ConnectTo(g_env, g_conn, in_mode);
    CHECK(SQL_SUCCEEDED(Run(dbc, "create temp table cb_t(a int)")), "%s create", in_mode);
    CHECK(SQL_SUCCEEDED(Run(dbc, "insert into cb_t select generate_series(1, 3)")), "%s fill", in_mode);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select a from cb_t order by a; copy cb_t to stdout", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s batch: %s", in_mode, Why(SQL_HANDLE_STMT, stmt));
    int rows = 0;
    if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt)))
        rows = 1;
    rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    CHECK(SQL_SUCCEEDED(rc), "%s commit: %s", in_mode, Why(SQL_HANDLE_DBC, dbc));
    while (rows > 0 && SQL_SUCCEEDED(SQLFetch(stmt)))
        ++rows;
    CHECK(rows == 3, "%s rows of the query: %d", in_mode, rows);
    rc = SQLMoreResults(stmt);
    char state[6];
    State(SQL_HANDLE_STMT, stmt, state);
    CHECK(rc == SQL_ERROR && strcmp(state, "HYC00") == 0, "%s the copy's result: rc %d %s", in_mode, rc,
          Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    CHECK(Number(dbc, "select count(*) from cb_t") == 3, "%s session after the copy", in_mode);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    EndConnection(dbc);
}

/* One statement's results: a row count, or the first column of its one row
 * as text. */
static void NextResult(SQLHSTMT stmt, const char* in_what, SQLLEN in_rowCount, const char* in_value)
{
    if (in_value) {
        char text[64] = "";
        SQLLEN length = 0;
        SQLRETURN rc = SQLFetch(stmt);
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
        CHECK(SQL_SUCCEEDED(rc) && strcmp(text, in_value) == 0, "%s: rc %d value '%s' %s", in_what, rc,
              text, Why(SQL_HANDLE_STMT, stmt));
        CHECK(SQLFetch(stmt) == SQL_NO_DATA, "%s: one row", in_what);
    } else {
        SQLLEN count = -2;
        SQLRowCount(stmt, &count);
        CHECK(count == in_rowCount, "%s: row count %ld", in_what, (long)count);
    }
}

/* An explicit batch with markers: each statement takes its own values, and
 * SQLMoreResults reaches each one's result; direct, prepared and executed
 * twice with other values. */
static void TestBatchWithMarkers(const char* in_mode, const char* in_extra)
{
    char mode[128];
    snprintf(mode, sizeof mode, "%s%s", in_mode, in_extra);
    SQLHDBC dbc = ConnectTo(g_env, g_conn, mode);
    SQLUINTEGER support = 0;
    SQLGetInfo(dbc, SQL_BATCH_SUPPORT, &support, sizeof support, NULL);
    CHECK((support & SQL_BS_SELECT_EXPLICIT) && (support & SQL_BS_ROW_COUNT_EXPLICIT),
          "%s batch support %lu", mode, (unsigned long)support);
    CHECK(SQL_SUCCEEDED(Run(dbc, "create temp table bt_t(a int, b text)")), "%s create", mode);
    /* Direct; prepared, then bound; bound, then prepared. */
    for (int run = 0; run < 3; ++run) {
        const int prepared = run != 0;
        SQLHSTMT stmt = NewStatement(dbc);
        static const char sql[] =
            "insert into bt_t values (?, ?); select ? || 'x'; update bt_t set b = ? where a = ?";
        SQLINTEGER a = 7 + 10 * run;
        char b[16] = "it's", c[16] = "o'k\\", d[16] = "new";
        SQLLEN nts = SQL_NTS, none = 0;
        SQLRETURN rc = SQL_SUCCESS;
        for (int step = 0; step < 2; ++step) {
            if (step == (run == 1)) {
                SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &none);
                SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, b, sizeof b, &nts);
                SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, c, sizeof c, &nts);
                SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, d, sizeof d, &nts);
                SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &none);
            } else if (prepared) {
                rc = SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS);
                CHECK(SQL_SUCCEEDED(rc), "%s prepare: %s", mode, Why(SQL_HANDLE_STMT, stmt));
            }
        }
        SQLSMALLINT params = 0;
        if (prepared) {
            SQLNumParams(stmt, &params);
            CHECK(params == 5, "%s params %d", mode, params);
        }
        for (int round = 0; round < (prepared ? 2 : 1); ++round) {
            if (round == 1) {
                a = 8 + 10 * run;
                strcpy(c, "two");
            }
            rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            CHECK(SQL_SUCCEEDED(rc), "%s run %d execute: rc %d %s", mode, run, rc,
                  Why(SQL_HANDLE_STMT, stmt));
            if (!SQL_SUCCEEDED(rc))
                break;
            NextResult(stmt, "insert", 1, NULL);
            CHECK(SQL_SUCCEEDED(SQLMoreResults(stmt)), "%s second result", mode);
            NextResult(stmt, "select", 0, round ? "twox" : "o'k\\x");
            CHECK(SQL_SUCCEEDED(SQLMoreResults(stmt)), "%s third result", mode);
            NextResult(stmt, "update", 1, NULL);
            CHECK(SQLMoreResults(stmt) == SQL_NO_DATA, "%s no fourth result", mode);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    CHECK(Number(dbc, "select count(*) from bt_t where b = 'new' and a in (7, 17, 18, 27, 28)") == 5,
          "%s rows written", mode);
    EndConnection(dbc);
}

/* With standard_conforming_strings off a backslash escapes a quote in a
 * plain string, and the markers after it are found where the server sees
 * them; E'' strings take backslashes in either setting. */
static void TestMarkersAfterBackslashQuotes(const char* in_mode)
{
    static const struct {
        const char* sql;
        const char* first;
        const char* second;
    } cases[] = {
        {"select 'a\\'?' as a, ? as b", "a'?", "v"},
        {"select 'a\\'' || ? as b, '?' as c", "a'v", "?"},
        {"select E'a\\'?' as a, ? as b", "a'?", "v"},
        {"select 'a\\\\' || ? as b, '?' as c", "a\\v", "?"},
    };
    SQLHDBC dbc = ConnectTo(g_env, g_conn, in_mode);
    CHECK(SQL_SUCCEEDED(Run(dbc, "set escape_string_warning = off")), "%s warning off", in_mode);
    CHECK(SQL_SUCCEEDED(Run(dbc, "set standard_conforming_strings = off")), "%s scs off", in_mode);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        for (int prepared = 0; prepared < 2; ++prepared) {
            SQLHSTMT stmt = NewStatement(dbc);
            char value[8] = "v";
            SQLLEN nts = SQL_NTS;
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, value, sizeof value,
                             &nts);
            SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)cases[i].sql, SQL_NTS)
                                    : SQLExecDirect(stmt, (SQLCHAR*)cases[i].sql, SQL_NTS);
            if (prepared && SQL_SUCCEEDED(rc))
                rc = SQLExecute(stmt);
            char first[32] = "", second[32] = "";
            SQLLEN length = 0;
            if (SQL_SUCCEEDED(rc))
                rc = SQLFetch(stmt);
            if (SQL_SUCCEEDED(rc))
                rc = SQLGetData(stmt, 1, SQL_C_CHAR, first, sizeof first, &length);
            if (SQL_SUCCEEDED(rc))
                rc = SQLGetData(stmt, 2, SQL_C_CHAR, second, sizeof second, &length);
            CHECK(SQL_SUCCEEDED(rc) && strcmp(first, cases[i].first) == 0 &&
                      strcmp(second, cases[i].second) == 0,
                  "%s prepared %d %s: rc %d '%s' '%s' %s", in_mode, prepared, cases[i].sql, rc, first,
                  second, Why(SQL_HANDLE_STMT, stmt));
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
    /* Back on: the plain string's backslash is a character again. */
    CHECK(SQL_SUCCEEDED(Run(dbc, "set standard_conforming_strings = on")), "%s scs on", in_mode);
    {
        SQLHSTMT stmt = NewStatement(dbc);
        char value[8] = "v", first[32] = "", second[32] = "";
        SQLLEN nts = SQL_NTS, length = 0;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, value, sizeof value, &nts);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select 'a\\' || ? as b, '?' as c", SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 1, SQL_C_CHAR, first, sizeof first, &length);
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 2, SQL_C_CHAR, second, sizeof second, &length);
        CHECK(SQL_SUCCEEDED(rc) && strcmp(first, "a\\v") == 0 && strcmp(second, "?") == 0,
              "%s scs on: rc %d '%s' '%s' %s", in_mode, rc, first, second, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    EndConnection(dbc);
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (g_env == SQL_NULL_HENV)
        return 1;
    for (size_t m = 0; m < MODE_COUNT; ++m) {
        printf("mode '%s'\n", MODES[m]);
        TestAccessModeRefusal(MODES[m]);
        TestOutsideBlockStatements(MODES[m]);
        TestCopyRefused(MODES[m]);
        TestCopyBehindQueryAtCommit(MODES[m]);
        TestBatchWithMarkers(MODES[m], "");
        TestBatchWithMarkers(MODES[m], ";UseMultipleStatements=1");
        TestMarkersAfterBackslashQuotes(MODES[m]);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s\n", g_failures ? "FAIL" : "ok");
    return g_failures ? 1 : 0;
}

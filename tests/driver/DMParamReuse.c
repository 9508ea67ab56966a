/* One statement handle executed again and again with its parameters changed
 * between executions, through unixODBC against PostgreSQL behind the start-up
 * gateway, in one fetch mode per run: every execution must send the values
 * bound for it, whatever the execution before it bound. The server's answer
 * is the oracle. The steps change the values, NULL indicators, C types, SQL
 * types, data at execution, the parameter-array size, rebind, and unbind with
 * SQLFreeStmt(SQL_RESET_PARAMS); each runs prepared once and executed many
 * times, and directly (a text without markers between the steps), on two
 * statements of the connection taking turns.
 * Output parameters of a call are re-executed the same way.
 * Usage: dm_param_reuse DRIVER.so MESSAGES_DIR [MODE] (under with_gateway.sh and
 * with_dialect.sh). */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <string.h>

#include "DMSession.h"

static const char QUERY[] = "select coalesce(cast(? as text), 'NULL'), coalesce(cast(? as text), 'NULL')";

/* How one parameter is bound for a step. */
enum Kind { INT_AS_INT, TEXT_AS_VARCHAR, TEXT_AS_INT, DOUBLE_AS_DOUBLE, NULL_INT, TEXT_AT_EXEC_AS_INT,
            INT_AT_EXEC_AS_INT, TEXT_AT_EXEC_AS_VARCHAR };

struct Param {
    enum Kind kind;
    int number;       /* an integer value */
    const char* text; /* a text value */
};

/* The buffers of one statement's two parameters (arrays of two sets). */
struct Buffers {
    SQLINTEGER ints[2][2];
    char texts[2][2][16];
    double doubles[2];
    SQLLEN lengths[2][2];
    const struct Param* atExec[2]; /* what SQLPutData gives, by parameter */
};

static void Bind(SQLHSTMT stmt, struct Buffers* b, int p, const struct Param* in)
{
    SQLUSMALLINT n = (SQLUSMALLINT)(p + 1);
    SQLRETURN rc = SQL_SUCCESS;
    b->atExec[p] = NULL;
    b->lengths[p][0] = b->lengths[p][1] = 0;
    switch (in->kind) {
    case INT_AS_INT:
        b->ints[p][0] = in->number;
        rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, b->ints[p], 0, NULL);
        break;
    case TEXT_AS_VARCHAR:
    case TEXT_AS_INT:
        snprintf(b->texts[p][0], sizeof b->texts[p][0], "%s", in->text);
        b->lengths[p][0] = SQL_NTS;
        rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR,
                              in->kind == TEXT_AS_INT ? SQL_INTEGER : SQL_VARCHAR, 15, 0, b->texts[p][0],
                              sizeof b->texts[p][0], b->lengths[p]);
        break;
    case DOUBLE_AS_DOUBLE:
        b->doubles[0] = (double)in->number / 2;
        rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, b->doubles, 0, NULL);
        break;
    case NULL_INT:
        b->lengths[p][0] = SQL_NULL_DATA;
        rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, b->ints[p], 0,
                              b->lengths[p]);
        break;
    case TEXT_AT_EXEC_AS_INT:
    case INT_AT_EXEC_AS_INT:
    case TEXT_AT_EXEC_AS_VARCHAR:
        b->atExec[p] = in;
        b->lengths[p][0] = SQL_LEN_DATA_AT_EXEC(0);
        rc = SQLBindParameter(stmt, n, SQL_PARAM_INPUT, in->kind == INT_AT_EXEC_AS_INT ? SQL_C_SLONG : SQL_C_CHAR,
                              in->kind == TEXT_AT_EXEC_AS_VARCHAR ? SQL_VARCHAR : SQL_INTEGER, 15, 0,
                              (SQLPOINTER)b->atExec[p], 0, b->lengths[p]);
        break;
    }
    CHECK(SQL_SUCCESS == rc, "bind parameter %d kind %d: rc %d %s", p + 1, (int)in->kind, rc,
          Why(SQL_HANDLE_STMT, stmt));
}

/* Answers SQL_NEED_DATA with the values of the parameters bound at execution. */
static SQLRETURN Feed(SQLHSTMT stmt, struct Buffers* b, SQLRETURN rc)
{
    while (SQL_NEED_DATA == rc) {
        SQLPOINTER token = NULL;
        rc = SQLParamData(stmt, &token);
        if (SQL_NEED_DATA != rc)
            break;
        const struct Param* in = (const struct Param*)token;
        CHECK(in == b->atExec[0] || in == b->atExec[1], "SQLParamData token %p", token);
        if (in != b->atExec[0] && in != b->atExec[1])
            return SQL_ERROR;
        if (in->kind == INT_AT_EXEC_AS_INT) {
            SQLINTEGER value = in->number;
            CHECK(SQL_SUCCESS == SQLPutData(stmt, &value, sizeof value), "put int");
        } else if (in->kind == TEXT_AT_EXEC_AS_INT) {
            /* A number takes its text in one piece. */
            CHECK(SQL_SUCCESS == SQLPutData(stmt, (SQLPOINTER)in->text, SQL_NTS), "put number text");
        } else {
            /* Two pieces, so that the value is joined from them. */
            const size_t half = strlen(in->text) / 2;
            CHECK(SQL_SUCCESS == SQLPutData(stmt, (SQLPOINTER)in->text, (SQLLEN)half), "put piece 1");
            CHECK(SQL_SUCCESS == SQLPutData(stmt, (SQLPOINTER)(in->text + half), SQL_NTS), "put piece 2");
        }
    }
    return rc;
}

/* The rows of the current result as "a:b" (";" between rows); "|" between
 * results. */
static const char* Answer(SQLHSTMT stmt)
{
    static char out[256];
    out[0] = 0;
    do {
        if (out[0])
            strncat(out, "|", sizeof out - strlen(out) - 1);
        int rows = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char a[32] = "", c[32] = "";
            SQLLEN la = 0, lc = 0;
            SQLGetData(stmt, 1, SQL_C_CHAR, a, sizeof a, &la);
            SQLGetData(stmt, 2, SQL_C_CHAR, c, sizeof c, &lc);
            char row[80];
            snprintf(row, sizeof row, "%s%s:%s", rows++ ? ";" : "", a, c);
            strncat(out, row, sizeof out - strlen(out) - 1);
        }
    } while (SQL_SUCCEEDED(SQLMoreResults(stmt)));
    SQLFreeStmt(stmt, SQL_CLOSE);
    return out;
}

/* One step: how both parameters are bound, the array size (two sets take
 * the second set's values as "number + 10" / "text" suffixed "2"), whether
 * the parameters are unbound first, and the server's answer expected ("" for
 * an error with the SQLSTATE in state). */
struct Step {
    struct Param p[2];
    int sets;
    int unbind;
    int bindNothing;
    const char* expected;
    const char* state;
};

static const struct Step STEPS[] = {
    {{{INT_AS_INT, 7, NULL}, {TEXT_AS_VARCHAR, 0, "abc"}}, 1, 0, 0, "7:abc", NULL},
    {{{INT_AS_INT, 8, NULL}, {NULL_INT, 0, NULL}}, 1, 0, 0, "8:NULL", NULL},
    {{{TEXT_AS_INT, 0, "42"}, {DOUBLE_AS_DOUBLE, 5, NULL}}, 1, 0, 0, "42:2.5", NULL},
    {{{TEXT_AT_EXEC_AS_INT, 0, "77"}, {INT_AS_INT, 5, NULL}}, 1, 0, 0, "77:5", NULL},
    {{{INT_AT_EXEC_AS_INT, 31, NULL}, {TEXT_AT_EXEC_AS_VARCHAR, 0, "piece"}}, 1, 0, 0, "31:piece", NULL},
    {{{INT_AS_INT, 1, NULL}, {TEXT_AS_VARCHAR, 0, "x"}}, 2, 0, 0, "1:x|11:x2", NULL},
    {{{INT_AS_INT, 7, NULL}, {TEXT_AS_VARCHAR, 0, "abc"}}, 1, 1, 1, "", "07002"},
    {{{NULL_INT, 0, NULL}, {INT_AS_INT, 9, NULL}}, 1, 1, 0, "NULL:9", NULL},
    {{{TEXT_AT_EXEC_AS_VARCHAR, 0, "long piece"}, {TEXT_AS_INT, 0, "-3"}}, 1, 0, 0, "long piece:-3", NULL},
    {{{INT_AS_INT, 7, NULL}, {TEXT_AS_VARCHAR, 0, "abc"}}, 1, 0, 0, "7:abc", NULL},
};
enum { STEP_COUNT = sizeof STEPS / sizeof STEPS[0] };

static void RunStep(SQLHSTMT stmt, struct Buffers* b, const struct Step* s, int prepared, const char* where)
{
    if (s->unbind)
        CHECK(SQL_SUCCESS == SQLFreeStmt(stmt, SQL_RESET_PARAMS), "%s: reset params", where);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)s->sets, 0);
    if (!s->bindNothing) {
        for (int p = 0; p < 2; ++p) {
            Bind(stmt, b, p, &s->p[p]);
            /* The second set of an array: the integer plus 10, the text with "2". */
            b->ints[p][1] = b->ints[p][0] + 10;
            snprintf(b->texts[p][1], sizeof b->texts[p][1], "%s2", b->texts[p][0]);
            b->lengths[p][1] = b->lengths[p][0];
        }
    }
    SQLRETURN rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)QUERY, SQL_NTS);
    rc = Feed(stmt, b, rc);
    if (!s->expected[0]) {
        CHECK(SQL_ERROR == rc && StatementHasState(stmt, s->state), "%s: rc %d %s, not %s", where, rc,
              Why(SQL_HANDLE_STMT, stmt), s->state);
        return;
    }
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", where, rc, Why(SQL_HANDLE_STMT, stmt));
    if (!SQL_SUCCEEDED(rc))
        return;
    const char* answer = Answer(stmt);
    CHECK(0 == strcmp(answer, s->expected), "%s: answer '%s', not '%s'", where, answer, s->expected);
}

/* An input/output parameter of a call executed again with new inputs: each
 * time the new sum comes back, and a NULL input gives a NULL output. */
static void TestOutputParameters(SQLHDBC dbc, const char* mode)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt,
                                 (SQLCHAR*)"create or replace procedure reuse_bump(inout n int4, step int4) "
                                           "language plpgsql as 'begin n := n + step; end'",
                                 SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: create procedure rc %d %s", mode, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    static const struct {
        int n; /* -1: NULL */
        int step;
        int output; /* -1: NULL */
    } runs[] = {{40, 2, 42}, {1, 5, 6}, {-1, 3, -1}, {3, 4, 7}};
    static const char CALL[] = "{call reuse_bump(?, ?)}";
    for (int prepared = 0; prepared < 2; ++prepared) {
        const char* how = prepared ? "prepared" : "direct";
        SQLINTEGER n = 0, step = 0;
        SQLLEN nIndicator = 0, stepIndicator = 0;
        CHECK(SQL_SUCCESS == SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n,
                                              0, &nIndicator),
              "%s %s: bind n", mode, how);
        CHECK(SQL_SUCCESS == SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &step, 0,
                                              &stepIndicator),
              "%s %s: bind step", mode, how);
        if (prepared)
            CHECK(SQL_SUCCESS == SQLPrepare(stmt, (SQLCHAR*)CALL, SQL_NTS), "%s: prepare call %s", mode,
                  Why(SQL_HANDLE_STMT, stmt));
        for (size_t k = 0; k < sizeof runs / sizeof runs[0]; ++k) {
            n = runs[k].n;
            nIndicator = runs[k].n < 0 ? SQL_NULL_DATA : 0;
            step = runs[k].step;
            rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)CALL, SQL_NTS);
            CHECK(SQL_SUCCEEDED(rc), "%s %s run %zu: rc %d %s", mode, how, k, rc, Why(SQL_HANDLE_STMT, stmt));
            if (runs[k].output < 0)
                CHECK(SQL_NULL_DATA == nIndicator, "%s %s run %zu: n %d (%ld), not NULL", mode, how, k, (int)n,
                      (long)nIndicator);
            else
                CHECK(runs[k].output == n && nIndicator == (SQLLEN)sizeof n, "%s %s run %zu: n %d (%ld), not %d",
                      mode, how, k, (int)n, (long)nIndicator, runs[k].output);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void TestMode(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    const char* name = FETCH_MODE_NAMES[mode];
    for (int prepared = 0; prepared < 2; ++prepared) {
        /* Two statements take turns, each a few steps apart, so that every
         * step follows a different one on each. */
        SQLHSTMT stmts[2] = {NewStatement(dbc), NewStatement(dbc)};
        static struct Buffers buffers[2];
        memset(buffers, 0, sizeof buffers);
        if (prepared)
            for (int h = 0; h < 2; ++h)
                CHECK(SQL_SUCCESS == SQLPrepare(stmts[h], (SQLCHAR*)QUERY, SQL_NTS), "%s: prepare %s", name,
                      Why(SQL_HANDLE_STMT, stmts[h]));
        for (int round = 0; round < 2; ++round) {
            for (int k = 0; k < STEP_COUNT; ++k) {
                for (int h = 0; h < 2; ++h) {
                    const int step = (k + h * 3 + round * 5) % STEP_COUNT;
                    char where[96];
                    snprintf(where, sizeof where, "%s %s statement %d round %d step %d", name,
                             prepared ? "prepared" : "direct", h + 1, round, step);
                    RunStep(stmts[h], &buffers[h], &STEPS[step], prepared, where);
                    if (!prepared) {
                        /* A text without markers between two with markers, the
                         * parameters still bound: none of them is sent. */
                        SQLRETURN rc = SQLExecDirect(stmts[h], (SQLCHAR*)"select 'x', 'y'", SQL_NTS);
                        CHECK(SQL_SUCCEEDED(rc), "%s, no markers: rc %d %s", where, rc,
                              Why(SQL_HANDLE_STMT, stmts[h]));
                        if (SQL_SUCCEEDED(rc)) {
                            const char* answer = Answer(stmts[h]);
                            CHECK(0 == strcmp(answer, "x:y"), "%s, no markers: answer '%s'", where, answer);
                        }
                    }
                }
            }
        }
        for (int h = 0; h < 2; ++h)
            SQLFreeHandle(SQL_HANDLE_STMT, stmts[h]);
    }
    /* The procedure's parameter modes come from the service's catalog view,
     * which the dialect database holds. */
    char dialect[600];
    const char* database = strstr(conn, "Database=postgres");
    CHECK(database != NULL, "no database in %s", conn);
    if (!database)
        return;
    snprintf(dialect, sizeof dialect, "%.*sDatabase=dialect%s", (int)(database - conn), conn,
             database + strlen("Database=postgres"));
    SQLHDBC calls = ConnectTo(env, dialect, FETCH_MODE_KEYS[mode]);
    TestOutputParameters(calls, name);
    EndConnection(calls);
}

int main(int argc, char** argv)
{
    return RunInFetchModes(argc, argv, TestMode);
}

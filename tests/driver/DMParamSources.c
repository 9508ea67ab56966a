/* One statement handle runs insert after insert with SQLExecDirect, each with
 * other parameters than the one before: more or fewer markers, other C and
 * SQL types on the same marker, NULL, data at execution, a shorter text where
 * a longer one of the same type was, a value where NULL was, an empty text,
 * arrays of parameter sets, SQLFreeStmt(SQL_RESET_PARAMS) and a prepared
 * insert in between. Two handles of one
 * connection take turns. What the table holds at the end, as the server
 * gives it back, must be exactly what each step bound: nothing of a previous
 * execution may reach a later one. Runs in every fetch mode.
 * Usage: dm_param_sources DRIVER.so MESSAGES_DIR [MODE] (under with_gateway.sh). */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <string.h>

#include "DMSession.h"

/* The values of one handle's steps; they stay bound between steps. */
struct Values {
    SQLINTEGER key[2];
    SQLINTEGER number;
    double real;
    char texts[3][2][24];
    SQLLEN lengths[3][2];
    SQLLEN keyLength[2];
};

static int Ok(SQLHSTMT stmt, SQLRETURN rc, const char* where)
{
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", where, rc, Why(SQL_HANDLE_STMT, stmt));
    return SQL_SUCCEEDED(rc);
}

static void BindKey(SQLHSTMT stmt, struct Values* v)
{
    Ok(stmt, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, v->key, 0, v->keyLength),
       "bind key");
}

/* Marker n as text of SQL type in_sqlType from text slot in_slot. */
static void BindText(SQLHSTMT stmt, struct Values* v, SQLUSMALLINT n, int in_slot, SQLSMALLINT in_sqlType,
                     const char* in_text)
{
    snprintf(v->texts[in_slot][0], sizeof v->texts[in_slot][0], "%s", in_text);
    v->lengths[in_slot][0] = SQL_NTS;
    Ok(stmt, SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, in_sqlType, 20, 4, v->texts[in_slot],
                              sizeof v->texts[in_slot][0], v->lengths[in_slot]),
       "bind text");
}

static void Run(SQLHSTMT stmt, const char* sql, const char* where)
{
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    while (SQL_NEED_DATA == rc) {
        SQLPOINTER token = NULL;
        rc = SQLParamData(stmt, &token);
        if (SQL_NEED_DATA == rc) {
            /* The one marker bound at execution takes its text in two pieces. */
            SQLPutData(stmt, (SQLPOINTER) "pie", 3);
            SQLPutData(stmt, (SQLPOINTER) "ces", SQL_NTS);
        }
    }
    Ok(stmt, rc, where);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

/* The steps of one handle; its keys start at in_base. */
static void Steps(SQLHSTMT stmt, struct Values* v, int in_base, int in_step)
{
    static const char FOUR[] = "insert into param_sources values (?, ?, ?, ?)";
    v->key[0] = in_base + in_step;
    v->keyLength[0] = 0;
    switch (in_step) {
    case 0: /* integer, long text, numeric text */
        BindKey(stmt, v);
        v->number = 5;
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &v->number, 0, NULL);
        BindText(stmt, v, 3, 1, SQL_VARCHAR, "a long text value");
        BindText(stmt, v, 4, 2, SQL_NUMERIC, "12.25");
        Run(stmt, FOUR, "step 0");
        break;
    case 1: /* three markers: marker 2 changes type, marker 3 takes a shorter text of its type */
        BindText(stmt, v, 2, 0, SQL_VARCHAR, "abc");
        BindText(stmt, v, 3, 1, SQL_VARCHAR, "short");
        Run(stmt, "insert into param_sources values (?, ?, null, ?)", "step 1");
        break;
    case 2: /* one marker */
        Run(stmt, "insert into param_sources (k) values (?)", "step 2");
        break;
    case 3: /* four again: NULL, data at execution, a short text where a long one was */
        v->lengths[0][0] = SQL_NULL_DATA;
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, v->texts[0], 0, v->lengths[0]);
        v->lengths[1][0] = SQL_LEN_DATA_AT_EXEC(0);
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, (SQLPOINTER)1, 0,
                         v->lengths[1]);
        BindText(stmt, v, 4, 2, SQL_VARCHAR, "x");
        Run(stmt, FOUR, "step 3");
        break;
    case 4: /* unbound, then bound anew with other types; an empty text */
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        BindKey(stmt, v);
        v->real = 2.5;
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &v->real, 0, NULL);
        BindText(stmt, v, 3, 1, SQL_INTEGER, "42");
        BindText(stmt, v, 4, 2, SQL_VARCHAR, "");
        Run(stmt, FOUR, "step 4");
        break;
    case 5: { /* prepared in between, then two sets, then one set */
        BindText(stmt, v, 2, 0, SQL_VARCHAR, "p");
        BindText(stmt, v, 3, 1, SQL_VARCHAR, "q");
        Ok(stmt, SQLPrepare(stmt, (SQLCHAR*)FOUR, SQL_NTS), "step 5 prepare");
        Ok(stmt, SQLExecute(stmt), "step 5 execute");
        SQLFreeStmt(stmt, SQL_CLOSE);
        v->key[0] = in_base + 6;
        v->key[1] = in_base + 7;
        v->keyLength[1] = 0;
        for (int slot = 0; slot < 3; ++slot) {
            snprintf(v->texts[slot][1], sizeof v->texts[slot][1], "set2-%d", slot);
            v->lengths[slot][1] = SQL_NTS;
        }
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)2, 0);
        Run(stmt, FOUR, "step 5 two sets");
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
        v->key[0] = in_base + 8;
        v->lengths[1][0] = SQL_NULL_DATA;
        Run(stmt, FOUR, "step 5 one set");
        /* A value again where NULL was. */
        v->key[0] = in_base + 9;
        v->lengths[1][0] = SQL_NTS;
        Run(stmt, FOUR, "step 5 after NULL");
        break;
    }
    }
}

static const char* Table(SQLHDBC dbc)
{
    static char out[1024];
    out[0] = 0;
    SQLHSTMT stmt = NewStatement(dbc);
    if (Ok(stmt,
           SQLExecDirect(stmt,
                         (SQLCHAR*)"select k, coalesce(a, '~'), coalesce(b, '~'), coalesce(c, '~') "
                                   "from param_sources order by k",
                         SQL_NTS),
           "read table")) {
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char row[4][32];
            SQLLEN length = 0;
            for (SQLUSMALLINT c = 0; c < 4; ++c) {
                row[c][0] = 0;
                SQLGetData(stmt, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, row[c], sizeof row[c], &length);
            }
            char line[140];
            snprintf(line, sizeof line, "%s%s:%s:%s:%s", out[0] ? ";" : "", row[0], row[1], row[2], row[3]);
            strncat(out, line, sizeof out - strlen(out) - 1);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return out;
}

static void TestMode(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    (void)env;
    (void)conn;
    SQLHSTMT stmts[2] = {NewStatement(dbc), NewStatement(dbc)};
    Ok(stmts[0],
       SQLExecDirect(stmts[0],
                     (SQLCHAR*)"create temporary table param_sources (k int, a text, b text, c text)", SQL_NTS),
       "create table");
    SQLFreeStmt(stmts[0], SQL_CLOSE);
    static struct Values values[2];
    memset(values, 0, sizeof values);
    for (int step = 0; step < 6; ++step)
        for (int h = 0; h < 2; ++h)
            Steps(stmts[h], &values[h], 10 + 10 * h, step);
    static const char HALF[] = "%d:5:a long text value:12.25;%d:abc:~:short;%d:~:~:~;%d:~:pieces:x;"
                               "%d:2.5:42:;%d:p:q:;%d:p:q:;%d:set2-0:set2-1:set2-2;%d:p:~:;%d:p:q:";
    char expected[1024], second[512];
    snprintf(expected, sizeof expected, HALF, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19);
    snprintf(second, sizeof second, HALF, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29);
    strncat(expected, ";", sizeof expected - strlen(expected) - 1);
    strncat(expected, second, sizeof expected - strlen(expected) - 1);
    const char* table = Table(dbc);
    CHECK(0 == strcmp(table, expected), "%s: the table holds\n  %s\nnot\n  %s", FETCH_MODE_NAMES[mode], table,
          expected);
    for (int h = 0; h < 2; ++h)
        SQLFreeHandle(SQL_HANDLE_STMT, stmts[h]);
}

int main(int argc, char** argv)
{
    return RunInFetchModes(argc, argv, TestMode);
}

/* One statement handle serving a rotation of statements of different shapes,
 * types, texts and parameters, direct and prepared, with a failing statement,
 * a row count, a cursor closed half-read and bound columns that come and go
 * between executions, in every fetch mode. Each step's answer (return codes,
 * SQLSTATE, column count, row count, every value as text) is compared with the
 * same step run on a fresh handle: whatever the reused handle keeps from one
 * execution must never show in the next. */
#include "DMSession.h"

#include <stdlib.h>

typedef struct {
    const char* sql;
    const char* parameter; /* text bound as parameter 1, or null */
    int prepared;
    int bindFirst; /* bind column 1 as text, instead of SQLGetData */
    int readRows;  /* rows read before SQLCloseCursor; -1 reads all */
} Step;

static const Step STEPS[] = {
    {"select 1", NULL, 0, 0, -1},
    {"select 'ab'::text, 2.5::float8, null::int, true", NULL, 0, 0, -1},
    {"select g, g * 10 from generate_series(1, 5) g", NULL, 0, 1, -1},
    {"select 1/0", NULL, 0, 0, -1},
    {"select 1", NULL, 0, 0, -1},
    {"select ?::int + 1", "41", 1, 0, -1},
    {"select ?::text || 'z', 7", "y", 1, 1, -1},
    {"select g from generate_series(1, 4) g", NULL, 0, 0, 1},
    {"update reuse_t set v = v where k < 3", NULL, 0, 0, -1},
    {"select ?::int + 1", "1", 1, 0, -1},
    {"select k, v from reuse_t order by k", NULL, 1, 0, -1},
    {"select 1", NULL, 0, 0, -1},
    {"select 'x' where false", NULL, 0, 0, -1},
    {"select ?::text || 'z', 7", "q", 1, 0, -1},
    {"select 1", NULL, 0, 1, -1},
};
enum { STEP_COUNT = sizeof STEPS / sizeof STEPS[0] };

/* Appends the printf-formatted text to the answer. */
static void Add(char* io_answer, size_t in_size, const char* in_format, const char* in_text, long in_number)
{
    size_t used = strlen(io_answer);
    if (used < in_size)
        snprintf(io_answer + used, in_size - used, in_format, in_text, in_number);
}

/* The step's answer on stmt as one text. */
static void Run(SQLHSTMT stmt, const Step* in_step, char* out_answer, size_t in_size)
{
    out_answer[0] = '\0';
    static char parameter[64];
    static SQLLEN parameterLength;
    static char bound[128];
    static SQLLEN boundLength;
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLFreeStmt(stmt, SQL_UNBIND);
    if (in_step->parameter) {
        snprintf(parameter, sizeof parameter, "%s", in_step->parameter);
        parameterLength = SQL_NTS;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 60, 0, parameter, sizeof parameter,
                         &parameterLength);
    }
    if (in_step->bindFirst)
        SQLBindCol(stmt, 1, SQL_C_CHAR, bound, sizeof bound, &boundLength);
    SQLRETURN rc;
    if (in_step->prepared) {
        rc = SQLPrepare(stmt, (SQLCHAR*)in_step->sql, SQL_NTS);
        Add(out_answer, in_size, "prepare %s%ld ", "", rc);
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecute(stmt);
    } else {
        rc = SQLExecDirect(stmt, (SQLCHAR*)in_step->sql, SQL_NTS);
    }
    Add(out_answer, in_size, "exec %s%ld ", "", rc);
    if (rc == SQL_ERROR) {
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, NULL, 0, &length);
        Add(out_answer, in_size, "state %s%ld", (const char*)state, 0);
        return;
    }
    SQLSMALLINT columns = -1;
    SQLNumResultCols(stmt, &columns);
    SQLLEN count = -2;
    SQLRowCount(stmt, &count);
    Add(out_answer, in_size, "columns %s%ld ", "", columns);
    Add(out_answer, in_size, "rowcount %s%ld ", "", (long)count);
    if (columns == 0) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return;
    }
    int rows = 0;
    while (in_step->readRows < 0 || rows < in_step->readRows) {
        rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            Add(out_answer, in_size, "fetch %s%ld ", Why(SQL_HANDLE_STMT, stmt), rc);
            break;
        }
        rows++;
        for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)columns; c++) {
            char value[128] = "";
            SQLLEN length = 0;
            if (c == 1 && in_step->bindFirst) {
                length = boundLength;
                snprintf(value, sizeof value, "%s", bound);
            } else {
                rc = SQLGetData(stmt, c, SQL_C_CHAR, value, sizeof value, &length);
                if (!SQL_SUCCEEDED(rc))
                    snprintf(value, sizeof value, "getdata %d", rc);
            }
            Add(out_answer, in_size, "[%s]%ld ", length == SQL_NULL_DATA ? "NULL" : value,
                length == SQL_NULL_DATA ? -1 : (long)length);
        }
    }
    Add(out_answer, in_size, "rows %s%ld", "", rows);
    rc = SQLCloseCursor(stmt);
    Add(out_answer, in_size, " close %s%ld", "", rc);
}

static void Test(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    (void)env;
    (void)conn;
    const char* name = FETCH_MODE_NAMES[mode];
    SQLHSTMT setup = NewStatement(dbc);
    SQLExecDirect(setup, (SQLCHAR*)"drop table if exists reuse_t", SQL_NTS);
    SQLRETURN rc = SQLExecDirect(
        setup, (SQLCHAR*)"create temp table reuse_t as select k, 'v' || k as v from generate_series(1, 4) k", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "'%s' create: rc %d %s", name, rc, Why(SQL_HANDLE_STMT, setup));
    SQLFreeHandle(SQL_HANDLE_STMT, setup);

    /* The oracle: each step on a handle of its own. */
    static char expected[STEP_COUNT][2048];
    for (size_t i = 0; i < STEP_COUNT; i++) {
        SQLHSTMT fresh = NewStatement(dbc);
        Run(fresh, &STEPS[i], expected[i], sizeof expected[i]);
        SQLFreeHandle(SQL_HANDLE_STMT, fresh);
    }
    /* Twice round on one handle, the second time from the other end, so
     * that each step follows a different one. */
    SQLHSTMT stmt = NewStatement(dbc);
    for (int round = 0; round < 2; round++) {
        for (size_t n = 0; n < STEP_COUNT; n++) {
            const size_t i = round == 0 ? n : STEP_COUNT - 1 - n;
            char answer[2048];
            Run(stmt, &STEPS[i], answer, sizeof answer);
            CHECK(strcmp(answer, expected[i]) == 0, "'%s' round %d step %zu \"%s\": reused handle \"%s\", fresh \"%s\"",
                  name, round, i, STEPS[i].sql, answer, expected[i]);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv) { return RunInFetchModes(argc, argv, Test); }

/* The server's warnings of a batch's results, through unixODBC against
 * PostgreSQL behind the gateway, with autocommit on, in one fetch mode (or
 * every one): each warning reaches the application exactly once, as
 * SQL_SUCCESS_WITH_INFO and 01000 with the server's text, answered by the
 * execution, by the SQLMoreResults that makes its result current, or by the
 * close that drops its result; never by a fetch of an earlier result, whose
 * rows it does not concern, nor by a call after its result. The batches are
 * walked as applications walk them (each result read to SQL_NO_DATA, results
 * skipped unread, the statement closed after the first row), executed directly
 * and prepared, on a fresh handle and on one reused for every case.
 * Usage: dm_result_warnings DRIVER.so MESSAGES_DIR [MODE] (under
 * with_gateway.sh). */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <string.h>

#include "DMSession.h"

typedef struct {
    const char* sql;
    const char* text; /* in the warning's message */
    int result;       /* 0-based: the result the warning belongs to */
} Case;

static const Case CASES[] = {
    {"select 1; commit", "there is no transaction in progress", 1},
    {"commit; select 1", "there is no transaction in progress", 0},
    {"select x from generate_series(1,3) x; commit; select 3", "there is no transaction in progress", 1},
    {"select 1; do $$ begin raise warning 'second of three'; end $$; select 3", "second of three", 1},
    {"select 1; select 2; do $$ begin raise warning 'third of three'; end $$", "third of three", 2},
};
#define CASE_COUNT (sizeof CASES / sizeof CASES[0])

enum Walk { W_READ, W_SKIP, W_CLOSE, WALK_COUNT };
static const char* const WALKS[] = {"each result read", "results skipped", "closed after a row"};

/* What the walk saw of the warning: how many calls answered it, and the last
 * one's name. */
typedef struct {
    int answers;
    char by[64];
    int wrong; /* a call that answered it where it does not belong */
} Seen;

/* Whether the call's diagnostics hold the warning; a call that holds it must
 * answer SQL_SUCCESS_WITH_INFO with 01000. */
static int HoldsWarning(SQLHSTMT stmt, SQLRETURN rc, const char* text)
{
    for (SQLSMALLINT n = 1;; ++n) {
        SQLCHAR state[6] = "", message[512] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, n, state, &native, message, sizeof message, &length)))
            return 0;
        if (strstr((const char*)message, text)) {
            CHECK(rc == SQL_SUCCESS_WITH_INFO && strcmp((const char*)state, "01000") == 0,
                  "the warning \"%s\" came with rc %d and %s", text, rc, state);
            return 1;
        }
    }
}

static void Note(Seen* seen, SQLHSTMT stmt, SQLRETURN rc, const char* text, const char* call, int allowed)
{
    if (!HoldsWarning(stmt, rc, text))
        return;
    seen->answers++;
    snprintf(seen->by, sizeof seen->by, "%s", call);
    if (!allowed)
        seen->wrong = 1;
}

static void Walk(SQLHSTMT stmt, const Case* c, int walk, int prepared, const char* mode, int reused)
{
    Seen seen = {0, "", 0};
    SQLRETURN rc;
    if (prepared) {
        rc = SQLPrepare(stmt, (SQLCHAR*)c->sql, SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "'%s' prepare \"%s\": %s", mode, c->sql, Why(SQL_HANDLE_STMT, stmt));
        Note(&seen, stmt, rc, c->text, "SQLPrepare", 0);
        rc = SQLExecute(stmt);
    } else {
        rc = SQLExecDirect(stmt, (SQLCHAR*)c->sql, SQL_NTS);
    }
    CHECK(SQL_SUCCEEDED(rc), "'%s' execute \"%s\": %s", mode, c->sql, Why(SQL_HANDLE_STMT, stmt));
    Note(&seen, stmt, rc, c->text, "the execution", 1);
    int current = 0;
    if (walk == W_CLOSE) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        if (columns > 0) {
            rc = SQLFetch(stmt);
            Note(&seen, stmt, rc, c->text, "the first fetch", 0);
        }
        /* Also where the first result is a count, without a cursor to close. */
        rc = SQLFreeStmt(stmt, SQL_CLOSE);
        CHECK(SQL_SUCCEEDED(rc), "'%s' \"%s\": close rc %d %s", mode, c->sql, rc, Why(SQL_HANDLE_STMT, stmt));
        Note(&seen, stmt, rc, c->text, "SQLFreeStmt(SQL_CLOSE)", 1);
    } else {
        for (;;) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            if (walk == W_READ && columns > 0) {
                int rows = 0;
                while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
                    char call[64];
                    snprintf(call, sizeof call, "fetch %d of result %d", ++rows, current);
                    Note(&seen, stmt, rc, c->text, call, 0);
                }
                CHECK(rc == SQL_NO_DATA, "'%s' \"%s\": fetch rc %d %s", mode, c->sql, rc, Why(SQL_HANDLE_STMT, stmt));
            }
            rc = SQLMoreResults(stmt);
            if (rc == SQL_NO_DATA)
                break;
            CHECK(SQL_SUCCEEDED(rc), "'%s' \"%s\": SQLMoreResults rc %d %s", mode, c->sql, rc,
                  Why(SQL_HANDLE_STMT, stmt));
            if (!SQL_SUCCEEDED(rc))
                break;
            ++current;
            char call[64];
            snprintf(call, sizeof call, "SQLMoreResults to result %d", current);
            Note(&seen, stmt, rc, c->text, call, current == c->result);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    /* A close in a streaming mode may stop the batch on the server before
     * a later statement runs: its warning is then never raised. */
    const int mayStop = walk == W_CLOSE && strcmp(mode, "singlerow") == 0;
    CHECK((seen.answers == 1 || (mayStop && seen.answers == 0)) && !seen.wrong,
          "'%s' %s %s on a %s handle, \"%s\": the warning of result %d answered %d times, the last by %s", mode,
          prepared ? "prepared" : "direct", WALKS[walk], reused ? "reused" : "fresh", c->sql, c->result,
          seen.answers, seen.answers ? seen.by : "no call");
}

static void Run(SQLHENV env, const char* conn, SQLHDBC dbc, size_t mode)
{
    (void)env;
    (void)conn;
    SQLHSTMT kept = NewStatement(dbc);
    for (size_t i = 0; i < CASE_COUNT; i++)
        for (int walk = 0; walk < WALK_COUNT; walk++)
            for (int prepared = 0; prepared < 2; prepared++) {
                SQLHSTMT fresh = NewStatement(dbc);
                Walk(fresh, &CASES[i], walk, prepared, FETCH_MODE_NAMES[mode], 0);
                SQLFreeHandle(SQL_HANDLE_STMT, fresh);
                Walk(kept, &CASES[i], walk, prepared, FETCH_MODE_NAMES[mode], 1);
            }
    SQLFreeHandle(SQL_HANDLE_STMT, kept);
}

int main(int argc, char** argv)
{
    return RunInFetchModes(argc, argv, Run);
}

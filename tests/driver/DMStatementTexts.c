/* Statement texts read by the server's lexical rules, through unixODBC
 * against PostgreSQL behind the gateway: a ";" or a "?" inside every kind of
 * string, quoted identifier and comment (dollar quotes with and without a
 * tag, nested block comments, E'' and U&'' strings, plain strings with
 * standard_conforming_strings off) and a "$" with digits inside a name, alone
 * and in a batch, with and without a bound parameter, executed directly and prepared, in every fetch mode; and
 * one text executed again on one handle as the setting changes. The
 * first value and the number of results expected of each text are the
 * server's own: psql sends the same text (the parameter written in) first.
 * Usage: dm_statement_texts DRIVER.so MESSAGES_DIR [MODE] (under
 * with_gateway.sh); MODE is one of default, singlerow, declarefetch and
 * multistatements, every mode when none is named. */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "DMSession.h"

static SQLHENV g_env;
static char g_conn[512];

static const char* const MODE_NAMES[] = {"default", "singlerow", "declarefetch", "multistatements"};
static const char* const MODES[] = {"", ";SingleRowMode=1", ";UseDeclareFetch=1;Fetch=2",
                                    ";UseMultipleStatements=1"};
#define MODE_COUNT (sizeof MODES / sizeof MODES[0])

/* The bound value of a text with a marker. */
#define PARAM_VALUE 6

typedef struct {
    const char* odbc;  /* the text the application sends */
    const char* psql;  /* the same with the parameter written in (null: odbc) */
    int backslash;     /* run with standard_conforming_strings off */
    /* From psql: */
    char first[64];    /* the first column of the first row of the first result */
    int results;
} Case;

static Case CASES[] = {
    /* What applications met. */
    {"select $$a;b$$ as t", NULL, 0},
    {"select $tag$a;$$b$tag$ as t", NULL, 0},
    {"do $$ begin perform 1; end $$", NULL, 0},
    {"create or replace function pg_temp.scan_f() returns int as $$ select 1; $$ language sql", NULL, 0},
    {"select 1 /* /* ; */ ; */ as a", NULL, 0},
    {"select $$a;b$$ as t; select 2", NULL, 0},
    {"select $$x;?$$ as b, ?::int as a", "select $$x;?$$ as b, 6::int as a", 0},
    {"select $$x;y$$ as b; select ?::int as a", "select $$x;y$$ as b; select 6::int as a", 0},
    /* A ";" and a "?" inside each kind, alone and in a batch. */
    {"select 'a;?''' as t", NULL, 0},
    {"select 'a;?''' as t; select 2", NULL, 0},
    {"select 'a;?' as t, ?::int as a; select 2", "select 'a;?' as t, 6::int as a; select 2", 0},
    {"select E'a\\';?' as t", NULL, 0},
    {"select E'a\\';?' as t, ?::int; select 2", "select E'a\\';?' as t, 6::int; select 2", 0},
    {"select U&'a;?' as t; select 2", NULL, 0},
    {"select 1 as \"a;?\"; select 2", NULL, 0},
    {"select ?::int as U&\"a;?\"", "select 6::int as U&\"a;?\"", 0},
    {"select $q$;?$q$ as t, ?::int; select 2", "select $q$;?$q$ as t, 6::int; select 2", 0},
    {"select $$;$x$?$$ as t; select $_1$ $$ ; $_1$", NULL, 0},
    {"select 1 as a -- ;?\n", NULL, 0},
    {"select ?::int as a -- ;?\n; select 2", "select 6::int as a -- ;?\n; select 2", 0},
    {"select 1 /* ;? */ as a; select 2", NULL, 0},
    {"select ?::int /* /* ? */ ; */ as a; select 2", "select 6::int /* /* ? */ ; */ as a; select 2", 0},
    /* A "$" and digits inside a name are the name's: no marker, also where
     * the value is written into the text. */
    {"select ?::int as v, '1' a$1", "select 6::int as v, '1' a$1", 0},
    {"select ?::int AS a$1", "select 6::int AS a$1", 0},
    {"select '1' AS c$1, ?::int as x_1$1$1; select 2", "select '1' AS c$1, 6::int as x_1$1$1; select 2", 0},
    {"select ?::int as \"n$1\", 2 as u$1", "select 6::int as \"n$1\", 2 as u$1", 0},
    /* A plain string as a session without standard_conforming_strings reads it. */
    {"select 'a\\';?' as t, ?::int as a", "select 'a\\';?' as t, 6::int as a", 1},
    {"select 'a\\';?' as t; select 2", NULL, 1},
};
#define CASE_COUNT (sizeof CASES / sizeof CASES[0])

/* One text that each setting reads otherwise (a marker, or a string that
 * holds the "?"), executed directly on one handle as the setting changes. */
#define FLIP_TEXT "select '\\' as a, ?::int as b --'"
static Case FLIPS[] = {
    {FLIP_TEXT, "select '\\' as a, 6::int as b --'", 0},
    {FLIP_TEXT, NULL, 1},
};

static const char* PsqlPath(void)
{
    static const char* const candidates[] = {"/usr/lib/postgresql/15/bin/psql", "/usr/bin/psql"};
    for (size_t i = 0; i < sizeof candidates / sizeof candidates[0]; i++)
        if (access(candidates[i], X_OK) == 0)
            return candidates[i];
    return "psql";
}

static int IsCommandTag(const char* line)
{
    static const char* const tags[] = {"DO", "CREATE FUNCTION", "SET"};
    for (size_t i = 0; i < sizeof tags / sizeof tags[0]; i++)
        if (strcmp(line, tags[i]) == 0)
            return 1;
    return 0;
}

static int IsFooter(const char* line)
{
    int n = 0;
    char rest[16] = "";
    return sscanf(line, "(%d row%15[s)]", &n, rest) == 2;
}

/* The server's reading of a case: psql sends the text as one query (and the
 * setting first, as a query of its own); with unaligned output each row
 * result is a header, its rows and a "(n rows)" footer, each command its tag. */
static void AskServer(Case* c)
{
    const char* dir = getenv("PLENTH_TEST_DIR");
    const char* sock = getenv("PGPEER_SOCKDIR");
    const char* port = getenv("PGPEER_PORT");
    if (!dir || !sock || !port) {
        printf("FAIL run under with_gateway.sh\n");
        exit(1);
    }
    WriteFile(dir, "case.sql", c->psql ? c->psql : c->odbc);
    char command[2048];
    snprintf(command, sizeof command,
             "cd / && %s %s -X -A -h '%s' -p '%s' -U postgres -d postgres -v ON_ERROR_STOP=1 "
             "-c 'set standard_conforming_strings = %s' -c \"$(cat '%s/case.sql')\" 2>'%s/case.err'",
             getuid() == 0 ? "runuser -u postgres --" : "", PsqlPath(), sock, port,
             c->backslash ? "off" : "on", dir, dir);
    FILE* out = popen(command, "r");
    if (!out) {
        printf("FAIL cannot run psql\n");
        exit(1);
    }
    char line[512];
    int results = -1; /* the SET comes first */
    int inRows = 0;
    c->first[0] = 0;
    while (fgets(line, sizeof line, out)) {
        line[strcspn(line, "\n")] = 0;
        if (inRows) {
            if (IsFooter(line))
                inRows = 0;
            else if (results == 1 && !c->first[0])
                snprintf(c->first, sizeof c->first, "%.*s", (int)strcspn(line, "|"), line);
        } else if (IsCommandTag(line)) {
            results++;
        } else {
            /* the header line of a row result */
            results++;
            inRows = 1;
        }
    }
    const int status = pclose(out);
    char err[512];
    snprintf(err, sizeof err, "%s/case.err", dir);
    FILE* e = fopen(err, "r");
    char errLine[512] = "";
    int refused = 0;
    while (e && fgets(errLine, sizeof errLine, e))
        if (strstr(errLine, "ERROR"))
            refused = 1;
    if (e)
        fclose(e);
    CHECK(status == 0 && !refused && results >= 1, "psql on \"%s\": status %d, %d results %s", c->odbc, status,
          results, errLine);
    c->results = results;
}

/* The first value and number of results of one execution through the driver. */
static void RunCase(SQLHDBC dbc, const Case* c, const char* mode, int prepared)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLINTEGER value = PARAM_VALUE;
    SQLLEN indicator = 0;
    const char* way = prepared ? "prepared" : "direct";
    if (c->psql)
        CHECK(SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                                             &indicator)),
              "bind for \"%s\"", c->odbc);
    SQLRETURN rc;
    if (prepared) {
        rc = SQLPrepare(stmt, (SQLCHAR*)c->odbc, SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "'%s' %s \"%s\": SQLPrepare rc %d %s", mode, way, c->odbc, rc,
              Why(SQL_HANDLE_STMT, stmt));
        if (SQL_SUCCEEDED(rc))
            rc = SQLExecute(stmt);
    } else {
        rc = SQLExecDirect(stmt, (SQLCHAR*)c->odbc, SQL_NTS);
    }
    if (!SQL_SUCCEEDED(rc)) {
        CHECK(0, "'%s' %s \"%s\": execute rc %d %s", mode, way, c->odbc, rc, Why(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return;
    }
    char first[64] = "";
    int results = 1;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    if (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLLEN length = 0;
        rc = SQLGetData(stmt, 1, SQL_C_CHAR, first, sizeof first, &length);
        CHECK(SQL_SUCCEEDED(rc), "'%s' %s \"%s\": SQLGetData rc %d %s", mode, way, c->odbc, rc,
              Why(SQL_HANDLE_STMT, stmt));
    }
    while ((rc = SQLMoreResults(stmt)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) {
            CHECK(0, "'%s' %s \"%s\": SQLMoreResults rc %d %s", mode, way, c->odbc, rc,
                  Why(SQL_HANDLE_STMT, stmt));
            break;
        }
        results++;
    }
    CHECK(strcmp(first, c->first) == 0 && results == c->results,
          "'%s' %s \"%s\": first value \"%s\" and %d results, the server's \"%s\" and %d", mode, way, c->odbc,
          first, results, c->first, c->results);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

static void Exec(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = NewStatement(dbc);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)), "%s: %s", sql, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* The flip text on one handle, with the setting on, off and on again: each
 * execution reads the text as the session reads it then. */
static void RunFlips(SQLHDBC dbc, const char* mode)
{
    static const int ORDER[] = {0, 1, 0};
    SQLHSTMT stmt = NewStatement(dbc);
    SQLINTEGER value = PARAM_VALUE;
    SQLLEN indicator = 0;
    for (size_t k = 0; k < sizeof ORDER / sizeof ORDER[0]; k++) {
        const Case* c = &FLIPS[ORDER[k]];
        Exec(dbc, c->backslash ? "set standard_conforming_strings = off" : "set standard_conforming_strings = on");
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        if (c->psql)
            CHECK(SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value,
                                                 0, &indicator)),
                  "bind for the flip text");
        const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)c->odbc, SQL_NTS);
        char first[64] = "";
        SQLLEN length = 0;
        if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt)))
            SQLGetData(stmt, 1, SQL_C_CHAR, first, sizeof first, &length);
        CHECK(SQL_SUCCEEDED(rc) && strcmp(first, c->first) == 0,
              "'%s' flip text, execution %zu (backslash %d): rc %d, first value \"%s\", the server's \"%s\" %s", mode,
              k + 1, c->backslash, rc, first, c->first, SQL_SUCCEEDED(rc) ? "" : Why(SQL_HANDLE_STMT, stmt));
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char** argv)
{
    g_env = StartSession(argc, argv, g_conn, sizeof g_conn);
    if (!g_env)
        return 1;
    for (size_t i = 0; i < CASE_COUNT; i++)
        AskServer(&CASES[i]);
    for (size_t i = 0; i < sizeof FLIPS / sizeof FLIPS[0]; i++)
        AskServer(&FLIPS[i]);
    int modes = 0;
    for (size_t m = 0; m < MODE_COUNT; m++) {
        if (argc > 3 && strcmp(argv[3], MODE_NAMES[m]) != 0)
            continue;
        modes++;
        SQLHDBC dbc = ConnectTo(g_env, g_conn, MODES[m]);
        for (size_t i = 0; i < CASE_COUNT; i++) {
            Exec(dbc, CASES[i].backslash ? "set standard_conforming_strings = off"
                                         : "set standard_conforming_strings = on");
            for (int prepared = 0; prepared < 2; prepared++)
                RunCase(dbc, &CASES[i], MODES[m], prepared);
        }
        RunFlips(dbc, MODES[m]);
        EndConnection(dbc);
    }
    CHECK(modes > 0, "no fetch mode named %s", argv[3]);
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%s: %zu texts, %d failures\n", argv[0], CASE_COUNT, g_failures);
    return g_failures ? 1 : 0;
}

/* How often the session reads a table's columns from the catalog for the
 * origins of result columns (a server that does not describe them), through
 * unixODBC against PostgreSQL behind the gateway, the server logging every
 * statement (log_statement = all): the count of column-catalog queries the
 * server received between two marker statements. Two statements' results of
 * one table, both made before either is described, read its columns once,
 * and both answer their base names; a column the table gained since (added
 * by another connection) reads them once more. Usage: dm_origin_reads
 * DRIVER.so MESSAGES_DIR MODE, under with_gateway.sh with the server's
 * statements logged; MODE is default, singlerow, declarefetch or
 * multistatements. */
#include <stdlib.h>

#include "DMSession.h"

/* The column-catalog query's head, as the server logs it. */
#define ORIGIN_QUERY "statement: (select n.nspname, c.oid, c.relname, a.attnum"

static int g_marker;

/* A marker statement; its number. */
static int Mark(SQLHDBC dbc)
{
    char sql[64];
    snprintf(sql, sizeof sql, "select %d as origin_reads_mark", ++g_marker);
    Number(dbc, sql);
    return g_marker;
}

/* The column-catalog queries the server logged between markers in_from and
 * in_to; -1 when the log cannot be read or a marker is missing. */
static int OriginQueries(int in_from, int in_to)
{
    char path[512];
    snprintf(path, sizeof path, "%s/../srv/server.log", getenv("PLENTH_TEST_DIR"));
    FILE* log = fopen(path, "r");
    if (!log)
        return -1;
    char from[64], to[64];
    snprintf(from, sizeof from, "select %d as origin_reads_mark", in_from);
    snprintf(to, sizeof to, "select %d as origin_reads_mark", in_to);
    char line[4096];
    int inside = 0, count = 0, ended = 0;
    while (fgets(line, sizeof line, log)) {
        if (strstr(line, from))
            inside = 1;
        else if (inside && strstr(line, to)) {
            ended = 1;
            break;
        } else if (inside && strstr(line, ORIGIN_QUERY))
            count++;
    }
    fclose(log);
    return ended ? count : -1;
}

/* The statement's query, read to its end with its cursor left open. */
static SQLHSTMT Query(const char* in_mode, SQLHDBC dbc, const char* sql)
{
    SQLHSTMT s = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: %s: rc %d %s", in_mode, sql, (int)rc, Why(SQL_HANDLE_STMT, s));
    while (SQL_SUCCEEDED(rc))
        rc = SQLFetch(s);
    CHECK(rc == SQL_NO_DATA, "%s: %s: the end rc %d %s", in_mode, sql, (int)rc, Why(SQL_HANDLE_STMT, s));
    return s;
}

static void ExpectBaseName(const char* in_mode, SQLHSTMT s, SQLUSMALLINT in_column, const char* in_name)
{
    char name[64] = "?";
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLColAttribute(s, in_column, SQL_DESC_BASE_COLUMN_NAME, name, sizeof name, &length, NULL);
    CHECK(SQL_SUCCEEDED(rc) && strcmp(name, in_name) == 0, "%s: column %u base name '%s' rc %d, expected '%s'",
          in_mode, (unsigned)in_column, name, (int)rc, in_name);
}

static void Test(SQLHENV env, const char* in_conn, SQLHDBC dbc, size_t in_mode)
{
    const char* mode = FETCH_MODE_NAMES[in_mode];
    SQLHDBC other = ConnectTo(env, in_conn, "");
    FreshTable(other, "origin_reads", "create table origin_reads (id int primary key, v text)",
               "insert into origin_reads values (1, 'a')");

    int from = Mark(dbc);
    SQLHSTMT first = Query(mode, dbc, "select id, v from origin_reads");
    SQLHSTMT second = Query(mode, dbc, "select v, id from origin_reads");
    ExpectBaseName(mode, first, 2, "v");
    ExpectBaseName(mode, second, 1, "v");
    ExpectBaseName(mode, second, 2, "id");
    int to = Mark(dbc);
    int queries = OriginQueries(from, to);
    CHECK(queries == 1, "%s: two results of one table read its columns %d times", mode, queries);
    SQLFreeHandle(SQL_HANDLE_STMT, first);
    SQLFreeHandle(SQL_HANDLE_STMT, second);

    /* A column added by another connection is read anew, once. */
    SQLHSTMT s = NewStatement(other);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"alter table origin_reads add column w int", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: alter rc %d %s", mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    from = Mark(dbc);
    first = Query(mode, dbc, "select w, id from origin_reads");
    second = Query(mode, dbc, "select id, w from origin_reads");
    ExpectBaseName(mode, first, 1, "w");
    ExpectBaseName(mode, second, 2, "w");
    ExpectBaseName(mode, first, 2, "id");
    to = Mark(dbc);
    queries = OriginQueries(from, to);
    CHECK(queries == 1, "%s: a column added since read the table's columns %d times", mode, queries);
    SQLFreeHandle(SQL_HANDLE_STMT, first);
    SQLFreeHandle(SQL_HANDLE_STMT, second);
    EndConnection(other);
}

int main(int argc, char** argv) { return RunInFetchModes(argc, argv, Test); }

/* What the driver sends around the application's statements, through
 * unixODBC against PostgreSQL behind a gateway that refuses savepoints as a
 * warehouse does (startup_gateway.py --refuse-savepoints: 0A000 "SAVEPOINT
 * is not supported"), with autocommit off, in one fetch mode; the server
 * (pg_stat_activity, the rows and their locks, read on a second connection)
 * is the oracle.
 * - Plain queries run, read to their end and to one row and closed early.
 * - A query whose function writes a row per row, closed after one row,
 *   keeps every row at the commit; a FOR SHARE query closed after 10 rows
 *   keeps its row locks: the second session's delete and update wait, and
 *   their lock_timeout ends them (55P03).
 * - The first statement's error quotes the application's text alone
 *   ("LINE 1: selec 1"), executed directly and prepared.
 * - A catalog call read and freed inside the application's transaction
 *   (after its first statement, or after a "begin" text with autocommit on)
 *   leaves no snapshot (backend_xmin null).
 * - A COPY from the client, refused (HYC00), says that the server aborted
 *   the transaction; one to the client, refused, keeps it.
 * Usage: dm_driver_commands DRIVER.so MESSAGES_DIR MODE, under
 * with_gateway.sh (with PLENTH_GATEWAY_OPTIONS=--refuse-savepoints) and
 * with_dialect.sh. */
#include <stdint.h>

#include "DMSession.h"

/* Rows of the writing query and of the locked table: each row carries a few
 * kilobytes, so that the server is still sending when the cursor closes. */
enum { NOTED_ROWS = 5000, LOCKED_ROWS = 5000 };

static int IsMode(const char* in_mode, const char* in_name) { return strcmp(in_mode, in_name) == 0; }

static SQLRETURN Exec(SQLHDBC dbc, const char* in_sql)
{
    SQLHSTMT s = NewStatement(dbc);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)in_sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", in_sql, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return rc;
}

static SQLHDBC ConnectOff(SQLHENV env, const char* in_conn)
{
    SQLHDBC dbc = ConnectTo(env, in_conn, "");
    const SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    CHECK(rc == SQL_SUCCESS, "autocommit off rc %d", (int)rc);
    return dbc;
}

static void Commit(const char* in_what, SQLHDBC dbc)
{
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    CHECK(rc == SQL_SUCCESS, "%s: commit rc %d %s", in_what, (int)rc, Why(SQL_HANDLE_DBC, dbc));
}

/* Every record's text of a handle, joined. */
static const char* AllTexts(SQLSMALLINT in_kind, SQLHANDLE in_handle)
{
    static char all[4096];
    all[0] = 0;
    for (SQLSMALLINT n = 1; n < 10; n++) {
        SQLCHAR state[6] = "", text[1024] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(in_kind, in_handle, n, state, &native, text, sizeof text, &length)))
            break;
        const size_t used = strlen(all);
        snprintf(all + used, sizeof all - used, "[%s] %s | ", state, text);
    }
    return all;
}

/* The relay is what the cells run through: a savepoint is refused, and the
 * block is aborted by the refusal as by any error. */
static void RelayCell(SQLHENV env, const char* in_conn, const char* in_mode)
{
    SQLHDBC dbc = ConnectOff(env, in_conn);
    Exec(dbc, "select 1");
    SQLHSTMT s = NewStatement(dbc);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"savepoint s", SQL_NTS);
    CHECK(rc == SQL_ERROR && StatementHasState(s, "0A000"), "%s: the relay let a savepoint through: rc %d %s",
          in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    EndConnection(dbc);
}

static const char* const PLAIN_QUERIES[] = {"select 1", "select x from generate_series(1, 3) x",
                                            "select 'a' as t union all select 'b'"};

/* Three plain queries, read to their end, and then again closed after one
 * row, all in one transaction that commits. */
static void PlainQueryCell(SQLHENV env, const char* in_conn, const char* in_mode)
{
    SQLHDBC dbc = ConnectOff(env, in_conn);
    for (int early = 0; early <= 1; early++) {
        int ran = 0;
        for (size_t q = 0; q < sizeof PLAIN_QUERIES / sizeof PLAIN_QUERIES[0]; q++) {
            SQLHSTMT s = NewStatement(dbc);
            SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)PLAIN_QUERIES[q], SQL_NTS);
            int rows = 0;
            while (SQL_SUCCEEDED(rc) && (!early || rows < 1)) {
                rc = SQLFetch(s);
                rows += SQL_SUCCEEDED(rc);
            }
            const int read = early ? rows == 1 : rc == SQL_NO_DATA && rows > 0;
            CHECK(read, "%s: \"%s\"%s: %d rows, rc %d %s", in_mode, PLAIN_QUERIES[q], early ? " closed early" : "",
                  rows, (int)rc, Why(SQL_HANDLE_STMT, s));
            rc = SQLCloseCursor(s);
            CHECK(rc == SQL_SUCCESS, "%s: \"%s\": close rc %d %s", in_mode, PLAIN_QUERIES[q], (int)rc,
                  Why(SQL_HANDLE_STMT, s));
            ran += read && rc == SQL_SUCCESS;
            SQLFreeHandle(SQL_HANDLE_STMT, s);
        }
        CHECK(ran == 3, "%s: %d of 3 plain queries%s", in_mode, ran, early ? " closed early" : "");
        Commit(in_mode, dbc);
    }
    EndConnection(dbc);
}

/* A query whose function inserts a row for each of its rows, closed after
 * one row: the commit keeps them all, as the statement ran them. A declared
 * cursor runs only the rows it fetched. */
static void WritingFunctionCell(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode)
{
    Exec(look, "truncate noted");
    SQLHDBC dbc = ConnectOff(env, in_conn);
    SQLHSTMT s = NewStatement(dbc);
    char sql[160];
    snprintf(sql, sizeof sql, "select note_it(i), repeat('x', 3000) from generate_series(1, %d) i", NOTED_ROWS);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: note_it rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    rc = SQLFetch(s);
    CHECK(SQL_SUCCEEDED(rc), "%s: note_it fetch rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    rc = SQLCloseCursor(s);
    CHECK(rc == SQL_SUCCESS, "%s: note_it close rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    Commit(in_mode, dbc);
    const long kept = Number(look, "select count(*) from noted");
    if (IsMode(in_mode, "declarefetch"))
        CHECK(kept >= 1, "%s: note_it closed early kept %ld rows", in_mode, kept);
    else
        CHECK(kept == NOTED_ROWS, "%s: note_it closed early kept %ld of its %d rows", in_mode, kept, NOTED_ROWS);
    EndConnection(dbc);
}

/* The second session's write of a row the first has locked: it waits for
 * the lock until its lock_timeout ends it. */
static void ExpectLockWait(const char* in_mode, SQLHDBC look, const char* in_sql)
{
    SQLHSTMT s = NewStatement(look);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)in_sql, SQL_NTS);
    CHECK(rc == SQL_ERROR && StatementHasState(s, "55P03"), "%s: \"%s\" did not wait for the lock: rc %d %s",
          in_mode, in_sql, (int)rc, Why(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

/* FOR SHARE over rows well past the server's send buffer, 10 fetched, the
 * cursor closed: the transaction still holds every row's lock. A cursor
 * WITH HOLD cannot lock rows (the server refuses it), so the declared
 * cursor's mode has no such query. */
static void ShareLockCell(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode)
{
    if (IsMode(in_mode, "declarefetch"))
        return;
    SQLHDBC dbc = ConnectOff(env, in_conn);
    SQLHSTMT s = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"select id, pad from locked order by id for share", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: for share rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    for (int i = 0; i < 10 && SQL_SUCCEEDED(rc); i++) {
        rc = SQLFetch(s);
        CHECK(SQL_SUCCEEDED(rc), "%s: for share fetch %d rc %d %s", in_mode, i + 1, (int)rc, Why(SQL_HANDLE_STMT, s));
    }
    rc = SQLFreeStmt(s, SQL_CLOSE);
    CHECK(rc == SQL_SUCCESS, "%s: for share close rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    Exec(look, "set lock_timeout = '500ms'");
    ExpectLockWait(in_mode, look, "delete from locked where id = 5");
    ExpectLockWait(in_mode, look, "update locked set pad = 'y' where id = 1");
    Exec(look, "reset lock_timeout");
    Commit(in_mode, dbc);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    CHECK(Number(look, "select count(*) from locked where id = 5 and pad <> 'y'") == 1, "%s: row 5 changed",
          in_mode);
    EndConnection(dbc);
}

/* in_sql's execution fails, and its texts quote the application's text
 * alone: in_line, the server's "LINE 1:" (not where the declared cursor's
 * own declaration stands in front of it), and no "BEGIN". */
static void ExpectOwnText(const char* in_what, SQLHSTMT s, SQLRETURN in_rc, const char* in_mode,
                          const char* in_line)
{
    const char* texts = AllTexts(SQL_HANDLE_STMT, s);
    CHECK(in_rc == SQL_ERROR, "%s: rc %d %s", in_what, (int)in_rc, texts);
    CHECK(!strstr(texts, "BEGIN") && !strstr(texts, "SAVEPOINT"), "%s: the driver's text in the error: %s",
          in_what, texts);
    if (!IsMode(in_mode, "declarefetch"))
        CHECK(strstr(texts, in_line) != NULL, "%s: \"%s\" missing: %s", in_what, in_line, texts);
}

/* The first statement of a transaction fails: executed directly, and
 * prepared (the table dropped after SQLPrepare described it, so that the
 * execution's own text fails). */
static void ErrorTextCell(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode)
{
    char what[96];
    SQLHDBC dbc = ConnectOff(env, in_conn);
    SQLHSTMT s = NewStatement(dbc);
    snprintf(what, sizeof what, "%s: direct selec 1", in_mode);
    ExpectOwnText(what, s, SQLExecDirect(s, (SQLCHAR*)"selec 1", SQL_NTS), in_mode, "LINE 1: selec 1");
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    EndConnection(dbc);

    Exec(look, "create table gone (a int)");
    dbc = ConnectOff(env, in_conn);
    s = NewStatement(dbc);
    const SQLRETURN rc = SQLPrepare(s, (SQLCHAR*)"select a from gone", SQL_NTS);
    CHECK(rc == SQL_SUCCESS, "%s: prepare rc %d %s", in_mode, (int)rc, Why(SQL_HANDLE_STMT, s));
    Exec(look, "drop table gone");
    snprintf(what, sizeof what, "%s: prepared select a from gone", in_mode);
    ExpectOwnText(what, s, SQLExecute(s), in_mode, "LINE 1: select a from gone");
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    EndConnection(dbc);
}

/* The session of pid is idle inside its transaction, and holds no
 * snapshot. */
static void ExpectNoSnapshot(const char* in_what, SQLHDBC look, long in_pid)
{
    char sql[256];
    snprintf(sql, sizeof sql,
             "select coalesce(max(case when state <> 'idle in transaction' then 2 when backend_xmin is null then 0 "
             "else 1 end), -1) from pg_stat_activity where pid = %ld",
             in_pid);
    const long held = Number(look, sql);
    CHECK(held == 0, "%s: the session %s", in_what,
          held == 1 ? "holds a snapshot (backend_xmin)" : held == 2 ? "is not idle in a transaction" : "is gone");
}

/* SQLTables and SQLSpecialColumns read to their end and freed. */
static void CatalogCalls(const char* in_what, SQLHDBC dbc, SQLHDBC look, long in_pid)
{
    for (int call = 0; call < 2; call++) {
        SQLHSTMT s = NewStatement(dbc);
        SQLRETURN rc = call == 0 ? SQLTables(s, NULL, 0, NULL, 0, (SQLCHAR*)"%", SQL_NTS, NULL, 0)
                                 : SQLSpecialColumns(s, SQL_BEST_ROWID, NULL, 0, NULL, 0, (SQLCHAR*)"locked",
                                                     SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE);
        char what[128];
        snprintf(what, sizeof what, "%s, %s", in_what, call == 0 ? "SQLTables" : "SQLSpecialColumns");
        CHECK(SQL_SUCCEEDED(rc), "%s: rc %d %s", what, (int)rc, Why(SQL_HANDLE_STMT, s));
        int rows = 0;
        while (SQL_SUCCEEDED(rc)) {
            rc = SQLFetch(s);
            rows += SQL_SUCCEEDED(rc);
        }
        CHECK(rc == SQL_NO_DATA && rows > 0, "%s: %d rows, rc %d %s", what, rows, (int)rc, Why(SQL_HANDLE_STMT, s));
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        ExpectNoSnapshot(what, look, in_pid);
    }
}

static void CatalogCell(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode)
{
    char what[96];
    SQLHDBC dbc = ConnectOff(env, in_conn);
    const long pid = Number(dbc, "select pg_backend_pid()");
    snprintf(what, sizeof what, "%s: after the first statement", in_mode);
    CatalogCalls(what, dbc, look, pid);
    Commit(what, dbc);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    Exec(dbc, "begin");
    snprintf(what, sizeof what, "%s: after a begin text", in_mode);
    CatalogCalls(what, dbc, look, pid);
    Exec(dbc, "commit");
    EndConnection(dbc);
}

/* A COPY refused inside the application's transaction: HYC00, and the
 * answer says what became of the transaction. */
static void CopyCell(SQLHENV env, const char* in_conn, SQLHDBC look, const char* in_mode)
{
    static const struct {
        const char* copy;
        int aborts;
    } copies[] = {{"copy noted from stdin", 1}, {"copy (select 1) to stdout", 0}};
    Exec(look, "truncate noted");
    SQLHDBC dbc = ConnectOff(env, in_conn);
    for (size_t c = 0; c < sizeof copies / sizeof copies[0]; c++) {
        char sql[64];
        snprintf(sql, sizeof sql, "insert into noted values (%d)", (int)c + 1);
        Exec(dbc, sql);
        SQLHSTMT s = NewStatement(dbc);
        SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)copies[c].copy, SQL_NTS);
        const char* texts = AllTexts(SQL_HANDLE_STMT, s);
        CHECK(rc == SQL_ERROR && strstr(texts, "[HYC00]") && strstr(texts, "nothing was copied"),
              "%s: %s: rc %d %s", in_mode, copies[c].copy, (int)rc, texts);
        CHECK(!strstr(texts, "aborted the transaction") == !copies[c].aborts, "%s: %s: %s", in_mode, copies[c].copy,
              texts);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        CHECK(copies[c].aborts ? rc == SQL_ERROR : rc == SQL_SUCCESS, "%s: commit after %s: rc %d %s", in_mode,
              copies[c].copy, (int)rc, Why(SQL_HANDLE_DBC, dbc));
        snprintf(sql, sizeof sql, "select count(*) from noted where i = %d", (int)c + 1);
        CHECK(Number(look, sql) == !copies[c].aborts, "%s: the insert before %s", in_mode, copies[c].copy);
    }
    EndConnection(dbc);
}

int main(int argc, char** argv)
{
    static char base[512], conn[768];
    SQLHENV env = StartSession(argc, argv, base, sizeof base);
    if (!env)
        return 1;
    size_t mode = 0;
    while (argc > 3 && mode < FETCH_MODE_COUNT && strcmp(argv[3], FETCH_MODE_NAMES[mode]) != 0)
        mode++;
    if (argc < 4 || mode == FETCH_MODE_COUNT) {
        printf("FAIL usage: %s DRIVER.so MESSAGES_DIR MODE\n", argv[0]);
        return 1;
    }
    const char* database = strstr(base, "Database=postgres");
    snprintf(conn, sizeof conn, "%.*sDatabase=dialect%s%s", (int)(database - base), base,
             database + strlen("Database=postgres"), FETCH_MODE_KEYS[mode]);
    const char* name = FETCH_MODE_NAMES[mode];
    SQLHDBC look = ConnectTo(env, conn, "");
    Exec(look, "drop table if exists noted, locked, gone");
    Exec(look, "create table noted (i int)");
    Exec(look, "create or replace function note_it(i int) returns int language sql as "
               "$$ insert into noted values (i) returning i $$");
    char sql[192];
    snprintf(sql, sizeof sql,
             "create table locked as select g as id, repeat('x', 2000) as pad from generate_series(1, %d) g",
             LOCKED_ROWS);
    Exec(look, sql);
    Exec(look, "alter table locked add primary key (id)");
    RelayCell(env, conn, name);
    PlainQueryCell(env, conn, name);
    WritingFunctionCell(env, conn, look, name);
    ShareLockCell(env, conn, look, name);
    ErrorTextCell(env, conn, look, name);
    CatalogCell(env, conn, look, name);
    CopyCell(env, conn, look, name);
    EndConnection(look);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s: %d failures\n", argv[0], g_failures);
    return g_failures ? 1 : 0;
}

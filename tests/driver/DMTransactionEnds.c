/* The application's transaction ends as it set it, whichever way a cursor
 * ended beside it, through unixODBC against PostgreSQL behind the gateway.
 * Each cell runs a query of 50 rows and ends its cursor one way: SQLMoreResults,
 * SQLFreeStmt(SQL_CLOSE), SQLCloseCursor, fetches to SQL_NO_DATA (the cursor
 * left open), or one fetch, then SQLFreeHandle and a new statement; autocommit
 * is switched off before the query, while its cursor is open or after it ended.
 * Then the application inserts a row and ends with SQL_COMMIT or SQL_ROLLBACK,
 * and switches autocommit on again, runs the query and ends its cursor the same
 * way once more and inserts another row. A second connection checks that the
 * first row is not seen before the end and is there after it if and only if it
 * committed, that the second is there at once, and that the session is inside
 * a transaction exactly while the application's is open (pg_stat_activity);
 * SQLEndTran must answer SQL_SUCCESS and every other call succeed. Beside
 * them, with autocommit off, statements whose own text commits or rolls
 * back: the application's next statements are in a transaction still.
 * Usage: dm_transaction_ends DRIVER.so MESSAGES_DIR MODE [PSQLODBC.so], under
 * with_gateway.sh; MODE is default, singlerow, declarefetch or
 * multistatements. With PSQLODBC.so the same cells run against it too (its
 * UseDeclareFetch reads the same key; it has no other of the modes, which it
 * ignores): it answers every cell as the application set it. */
#include <sql.h>
#include <sqlext.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "DMSession.h"

#define ROWS 50

typedef enum { END_MORE_RESULTS, END_FREE_CLOSE, END_CLOSE_CURSOR, END_FETCH_TO_END, END_NEW_STATEMENT, END_COUNT } End;
static const char* const END_NAMES[] = {"SQLMoreResults", "SQLFreeStmt(SQL_CLOSE)", "SQLCloseCursor",
                                        "fetches to SQL_NO_DATA", "one fetch, SQLFreeHandle and a new statement"};

typedef enum { OFF_BEFORE, OFF_WHILE, OFF_AFTER, OFF_COUNT } Off;
static const char* const OFF_NAMES[] = {"before the query", "while its cursor is open", "after its cursor ended"};

typedef struct {
    SQLHENV env;
    const char* driver; /* the label of the driver under test */
    char conn[512];     /* its connection string, the mode's keys included */
    SQLHDBC look;       /* a connection of its own, autocommit on */
    int key;
} Run;

static int Succeeded(const char* in_cell, SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle,
                     const char* in_what)
{
    if (SQL_SUCCEEDED(in_rc))
        return 1;
    CHECK(0, "%s: %s: rc %d %s", in_cell, in_what, (int)in_rc, Why(in_type, in_handle));
    return 0;
}

static int SetAutocommit(const char* in_cell, SQLHDBC in_dbc, SQLULEN in_value)
{
    const SQLRETURN rc = SQLSetConnectAttr(in_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(uintptr_t)in_value, 0);
    CHECK(rc == SQL_SUCCESS, "%s: autocommit %s: rc %d %s", in_cell, in_value == SQL_AUTOCOMMIT_ON ? "on" : "off",
          (int)rc, rc == SQL_SUCCESS ? "" : Why(SQL_HANDLE_DBC, in_dbc));
    return rc == SQL_SUCCESS;
}

/* How many rows of the key the other connection sees. */
static long Rows(Run* r, int in_key)
{
    char sql[96];
    snprintf(sql, sizeof sql, "select count(*) from tx_ends where k = %d", in_key);
    return Number(r->look, sql);
}

/* Whether the session of the backend is inside a transaction block, as its
 * last ReadyForQuery told: 1 inside, 0 idle, -1 unknown. */
static int InTransaction(Run* r, long in_pid)
{
    char sql[160];
    snprintf(sql, sizeof sql,
             "select case state when 'idle' then 0 when 'idle in transaction' then 1 else -1 end "
             "from pg_stat_activity where pid = %ld",
             in_pid);
    return (int)Number(r->look, sql);
}

/* Runs the query on *io_stmt and ends its cursor the cell's way, switching
 * autocommit off between its first fetch and its end when in_offWhile; false
 * after a failure. The new statement replaces *io_stmt. */
static int CursorEnds(const char* in_cell, SQLHDBC in_dbc, SQLHSTMT* io_stmt, End in_end, int in_offWhile)
{
    SQLHSTMT s = *io_stmt;
    if (!Succeeded(in_cell, SQLExecDirect(s, (SQLCHAR*)"select g from generate_series(1, 50) g", SQL_NTS),
                   SQL_HANDLE_STMT, s, "the query"))
        return 0;
    int rows = 0;
    if (in_end != END_MORE_RESULTS) {
        SQLINTEGER value = -1;
        SQLLEN ind = 0;
        if (!Succeeded(in_cell, SQLFetch(s), SQL_HANDLE_STMT, s, "the first fetch") ||
            !Succeeded(in_cell, SQLGetData(s, 1, SQL_C_SLONG, &value, 0, &ind), SQL_HANDLE_STMT, s, "its value"))
            return 0;
        CHECK(value == 1, "%s: the first row holds %d", in_cell, (int)value);
        rows = 1;
    }
    if (in_offWhile && !SetAutocommit(in_cell, in_dbc, SQL_AUTOCOMMIT_OFF))
        return 0;
    SQLRETURN rc;
    switch (in_end) {
    case END_MORE_RESULTS:
        rc = SQLMoreResults(s);
        CHECK(rc == SQL_NO_DATA, "%s: SQLMoreResults: rc %d %s", in_cell, (int)rc, Why(SQL_HANDLE_STMT, s));
        return rc == SQL_NO_DATA;
    case END_FREE_CLOSE:
        return Succeeded(in_cell, SQLFreeStmt(s, SQL_CLOSE), SQL_HANDLE_STMT, s, "SQLFreeStmt(SQL_CLOSE)");
    case END_CLOSE_CURSOR:
        return Succeeded(in_cell, SQLCloseCursor(s), SQL_HANDLE_STMT, s, "SQLCloseCursor");
    case END_FETCH_TO_END:
        while (SQL_SUCCEEDED(rc = SQLFetch(s)))
            rows++;
        CHECK(rc == SQL_NO_DATA, "%s: fetch %d: rc %d %s", in_cell, rows + 1, (int)rc, Why(SQL_HANDLE_STMT, s));
        CHECK(rows == ROWS, "%s: %d rows of %d", in_cell, rows, ROWS);
        return rc == SQL_NO_DATA;
    case END_NEW_STATEMENT:
        if (!Succeeded(in_cell, SQLFreeHandle(SQL_HANDLE_STMT, s), SQL_HANDLE_STMT, s, "SQLFreeHandle"))
            return 0;
        *io_stmt = NewStatement(in_dbc);
        return 1;
    case END_COUNT:
        break;
    }
    return 0;
}

static int Insert(const char* in_cell, SQLHSTMT in_stmt, int in_key)
{
    char sql[96];
    snprintf(sql, sizeof sql, "insert into tx_ends (k) values (%d)", in_key);
    const int ok = Succeeded(in_cell, SQLExecDirect(in_stmt, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, in_stmt,
                             "the insert");
    SQLFreeStmt(in_stmt, SQL_CLOSE);
    return ok;
}

static void RunCell(Run* r, const char* in_mode, End in_end, Off in_off, SQLSMALLINT in_completion)
{
    char cell[256];
    snprintf(cell, sizeof cell, "%s %s: %s, autocommit off %s, %s", r->driver, in_mode, END_NAMES[in_end],
             OFF_NAMES[in_off], in_completion == SQL_COMMIT ? "SQL_COMMIT" : "SQL_ROLLBACK");
    const int key = ++r->key;
    SQLHDBC dbc = ConnectTo(r->env, r->conn, "");
    const long pid = Number(dbc, "select pg_backend_pid()");
    SQLHSTMT s = NewStatement(dbc);
    SQLHSTMT t = NewStatement(dbc);

    if (in_off == OFF_BEFORE && !SetAutocommit(cell, dbc, SQL_AUTOCOMMIT_OFF))
        goto done;
    if (!CursorEnds(cell, dbc, &s, in_end, in_off == OFF_WHILE))
        goto done;
    if (in_off == OFF_AFTER && !SetAutocommit(cell, dbc, SQL_AUTOCOMMIT_OFF))
        goto done;
    if (!Insert(cell, in_end == END_NEW_STATEMENT ? s : t, key))
        goto done;
    CHECK(Rows(r, key) == 0, "%s: the row is seen before the end", cell);
    CHECK(InTransaction(r, pid) == 1, "%s: the session is not inside the application's transaction", cell);

    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, in_completion);
    CHECK(rc == SQL_SUCCESS, "%s: SQLEndTran rc %d %s", cell, (int)rc, Why(SQL_HANDLE_DBC, dbc));
    const long rows = Rows(r, key);
    CHECK(rows == (in_completion == SQL_COMMIT), "%s: %ld rows after the end", cell, rows);
    CHECK(InTransaction(r, pid) == 0, "%s: the session is inside a transaction after the end", cell);
    SQLFreeStmt(s, SQL_CLOSE);

    /* Autocommit on again: the cursor's own transaction, if any, ends with
     * it, and the next row is committed at once. */
    if (!SetAutocommit(cell, dbc, SQL_AUTOCOMMIT_ON) || !CursorEnds(cell, dbc, &s, in_end, 0))
        goto done;
    SQLFreeStmt(s, SQL_CLOSE);
    if (!Insert(cell, t, -key))
        goto done;
    CHECK(Rows(r, -key) == 1, "%s: the row inserted with autocommit on again is not committed", cell);
    CHECK(InTransaction(r, pid) == 0, "%s: the session is inside a transaction with autocommit on again", cell);
done:
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    SQLFreeHandle(SQL_HANDLE_STMT, t);
    const SQLRETURN disconnected = SQLDisconnect(dbc);
    CHECK(disconnected == SQL_SUCCESS, "%s: SQLDisconnect rc %d %s", cell, (int)disconnected,
          Why(SQL_HANDLE_DBC, dbc));
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* Autocommit off, a statement whose own text ends the transaction between
 * two inserts: the first row is committed if and only if the text commits,
 * and the second belongs to the application's transaction still, which its
 * rollback ends with SQL_SUCCESS. */
static void RunTextEnds(Run* r, const char* in_mode)
{
    static const struct {
        const char* text;
        int commits;
    } TEXTS[] = {{"commit", 1}, {"end", 1}, {"rollback", 0}, {"commit; select 1", 1}};
    for (size_t i = 0; i < sizeof TEXTS / sizeof TEXTS[0]; i++) {
        char cell[160];
        snprintf(cell, sizeof cell, "%s %s: the text '%s' with autocommit off", r->driver, in_mode, TEXTS[i].text);
        const int key = ++r->key;
        SQLHDBC dbc = ConnectTo(r->env, r->conn, "");
        const long pid = Number(dbc, "select pg_backend_pid()");
        SQLHSTMT t = NewStatement(dbc);
        if (SetAutocommit(cell, dbc, SQL_AUTOCOMMIT_OFF) && Insert(cell, t, key)) {
            Succeeded(cell, SQLExecDirect(t, (SQLCHAR*)TEXTS[i].text, SQL_NTS), SQL_HANDLE_STMT, t, "the text");
            SQLFreeStmt(t, SQL_CLOSE);
            CHECK(Rows(r, key) == TEXTS[i].commits, "%s: the first row %s", cell,
                  TEXTS[i].commits ? "is not committed" : "is committed");
            if (Insert(cell, t, -key)) {
                CHECK(InTransaction(r, pid) == 1, "%s: the second row is not inside a transaction", cell);
                const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
                CHECK(rc == SQL_SUCCESS, "%s: SQLEndTran rc %d %s", cell, (int)rc, Why(SQL_HANDLE_DBC, dbc));
                CHECK(Rows(r, -key) == 0, "%s: the second row outlived the rollback", cell);
                CHECK(InTransaction(r, pid) == 0, "%s: the session is inside a transaction after the end", cell);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, t);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

/* Autocommit off, a query whose cursor is left open, the transaction ended,
 * then the same statement executed again without closing it: the new
 * transaction begins for it as the holder of its own rows, it answers its
 * value, and a row inserted after it is the new transaction's. */
static void RunReexecution(Run* r, const char* in_mode)
{
    static const SQLSMALLINT COMPLETIONS[] = {SQL_COMMIT, SQL_ROLLBACK};
    for (int c = 0; c < 2; c++) {
        char cell[160];
        snprintf(cell, sizeof cell, "%s %s: the cursor's statement again after %s", r->driver, in_mode,
                 COMPLETIONS[c] == SQL_COMMIT ? "SQL_COMMIT" : "SQL_ROLLBACK");
        const int key = ++r->key;
        SQLHDBC dbc = ConnectTo(r->env, r->conn, "");
        SQLHSTMT s = NewStatement(dbc);
        SQLHSTMT t = NewStatement(dbc);
        if (SetAutocommit(cell, dbc, SQL_AUTOCOMMIT_OFF) &&
            Succeeded(cell, SQLExecDirect(s, (SQLCHAR*)"select 1 as one", SQL_NTS), SQL_HANDLE_STMT, s, "the query")) {
            const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, COMPLETIONS[c]);
            CHECK(rc == SQL_SUCCESS, "%s: SQLEndTran rc %d %s", cell, (int)rc, Why(SQL_HANDLE_DBC, dbc));
            /* Not closed first: where the end kept the cursor the execution
             * is refused for it (24000; psqlODBC answers HY010), never for
             * another statement's rows. */
            const SQLRETURN again = SQLExecDirect(s, (SQLCHAR*)"select 7", SQL_NTS);
            if (!SQL_SUCCEEDED(again)) {
                SQLCHAR state[6] = "";
                SQLINTEGER native = 0;
                SQLSMALLINT length = 0;
                SQLGetDiagRec(SQL_HANDLE_STMT, s, 1, state, &native, NULL, 0, &length);
                const int peer = strcmp(r->driver, "psqlODBC") == 0;
                CHECK(strcmp((char*)state, "24000") == 0 || (peer && strcmp((char*)state, "HY010") == 0),
                      "%s: the statement again, its cursor open: rc %d %s", cell, (int)again,
                      Why(SQL_HANDLE_STMT, s));
            }
            SQLFreeStmt(s, SQL_CLOSE);
            if (Succeeded(cell, SQLExecDirect(s, (SQLCHAR*)"select 7", SQL_NTS), SQL_HANDLE_STMT, s,
                          "the statement again") &&
                Succeeded(cell, SQLFetch(s), SQL_HANDLE_STMT, s, "its row")) {
                SQLINTEGER value = 0;
                SQLLEN indicator = 0;
                SQLGetData(s, 1, SQL_C_SLONG, &value, 0, &indicator);
                CHECK(value == 7, "%s: the statement again read %d", cell, (int)value);
            }
            SQLFreeStmt(s, SQL_CLOSE);
            if (Insert(cell, t, key)) {
                CHECK(Rows(r, key) == 0, "%s: the row is committed at once", cell);
                CHECK(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT) == SQL_SUCCESS, "%s: the commit failed", cell);
                CHECK(Rows(r, key) == 1, "%s: the committed row is not there", cell);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        SQLFreeHandle(SQL_HANDLE_STMT, t);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

static void RunCells(Run* r, const char* in_mode)
{
    static const SQLSMALLINT COMPLETIONS[] = {SQL_COMMIT, SQL_ROLLBACK};
    const int before = g_failures;
    r->look = ConnectTo(r->env, r->conn, "");
    SQLHSTMT stmt = NewStatement(r->look);
    Succeeded(r->driver, SQLExecDirect(stmt, (SQLCHAR*)"create table if not exists tx_ends (k int)", SQL_NTS),
              SQL_HANDLE_STMT, stmt, "create the table");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    for (int e = 0; e < END_COUNT; e++)
        for (int o = 0; o < OFF_COUNT; o++)
            for (int c = 0; c < 2; c++)
                RunCell(r, in_mode, (End)e, (Off)o, COMPLETIONS[c]);
    RunTextEnds(r, in_mode);
    RunReexecution(r, in_mode);
    EndConnection(r->look);
    printf("%s %s: %d cells, %d failures\n", r->driver, in_mode, END_COUNT * OFF_COUNT * 2, g_failures - before);
}

int main(int argc, char** argv)
{
    static char base[512];
    if (argc < 4) {
        printf("FAIL usage: %s DRIVER.so MESSAGES_DIR MODE [PSQLODBC.so]\n", argv[0]);
        return 1;
    }
    SQLHENV env = StartSession(argc, argv, base, sizeof base);
    if (!env)
        return 1;
    size_t mode = FETCH_MODE_COUNT;
    for (size_t m = 0; m < FETCH_MODE_COUNT; m++)
        if (strcmp(argv[3], FETCH_MODE_NAMES[m]) == 0)
            mode = m;
    if (mode == FETCH_MODE_COUNT) {
        printf("FAIL no fetch mode named %s\n", argv[3]);
        return 1;
    }
    Run r = {.env = env, .driver = "Orvane Plenth"};
    snprintf(r.conn, sizeof r.conn, "%s%s", base, FETCH_MODE_KEYS[mode]);
    RunCells(&r, FETCH_MODE_NAMES[mode]);
    if (argc > 4) {
        char entry[512];
        snprintf(entry, sizeof entry, "\n[Peer]\nDriver=%s\n", argv[4]);
        AppendDriverEntries(entry);
        r.driver = "psqlODBC";
        snprintf(r.conn, sizeof r.conn,
                 "DRIVER={Peer};Servername=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
                 "UID=scram_user;PWD=scram_user_pw%s",
                 getenv("PLENTH_GATEWAY_PORT"), FETCH_MODE_KEYS[mode]);
        RunCells(&r, FETCH_MODE_NAMES[mode]);
    } else {
        printf("psqlODBC not given: its cells are skipped\n");
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

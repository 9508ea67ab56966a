/* Where the application's transaction begins and who ends it, through
 * unixODBC against PostgreSQL behind the gateway, with the server as the
 * oracle: a second connection reads the session's pg_stat_activity row (its
 * state and the last command it ran) and the rows of the table.
 * With autocommit off, calls that the driver answers without a command of
 * the application (SQLGetTypeInfo, SQLGetInfo, attribute reads), SQLPrepare,
 * SQLMoreResults and a statement whose own text ends the transaction leave
 * the session idle, and an SQLEndTran then sends nothing, the isolation level
 * is set and SQLDisconnect succeeds; the next command for the application (a
 * query, an execution) begins the transaction, and VACUUM after a text's
 * COMMIT runs. A catalog call runs outside any transaction while the
 * application has none open (idle, no snapshot, VACUUM and SQLDisconnect
 * after it succeed) and inside the application's when one is. With
 * autocommit on, a block the application's own text began is committed or
 * rolled back by SQLEndTran, and is the application's transaction once
 * autocommit goes off; a commit of a failed block answers 25S03. A cursor
 * opened with autocommit on and ended after the switch leaves the session
 * idle, its rows read.
 * Usage: dm_transaction_begins DRIVER.so MESSAGES_DIR MODE [PSQLODBC.so],
 * under with_gateway.sh and with_dialect.sh (the service's catalog views the
 * catalog calls read, in the database "dialect"); MODE is default, singlerow, declarefetch or
 * multistatements. With PSQLODBC.so the same cells run against it too. */
#include <sql.h>
#include <sqlext.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "DMSession.h"

typedef struct {
    SQLHENV env;
    const char* driver; /* the label of the driver under test */
    char conn[512];     /* its connection string, the mode's keys included */
    SQLHDBC look;       /* a connection of its own, autocommit on */
    int key;
} Run;

/* The session under test: its connection, a statement and its backend. */
typedef struct {
    Run* run;
    char cell[200];
    SQLHDBC dbc;
    SQLHSTMT stmt;
    long pid;
} Session;

static int Ok(Session* s, SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_what)
{
    if (SQL_SUCCEEDED(in_rc))
        return 1;
    CHECK(0, "%s: %s: rc %d %s", s->cell, in_what, (int)in_rc, Why(in_type, in_handle));
    return 0;
}

static int Run_(Session* s, const char* in_sql)
{
    const int ok = Ok(s, SQLExecDirect(s->stmt, (SQLCHAR*)in_sql, SQL_NTS), SQL_HANDLE_STMT, s->stmt, in_sql);
    SQLFreeStmt(s->stmt, SQL_CLOSE);
    return ok;
}

/* The session's state in pg_stat_activity: 0 idle, 1 idle in transaction,
 * 2 idle in a failed transaction, -1 else. */
static int State(Session* s)
{
    char sql[200];
    snprintf(sql, sizeof sql,
             "select case state when 'idle' then 0 when 'idle in transaction' then 1 "
             "when 'idle in transaction (aborted)' then 2 else -1 end from pg_stat_activity where pid = %ld",
             s->pid);
    return (int)Number(s->run->look, sql);
}

/* When the session's last command was sent, as a hash: it changes when
 * one is sent. */
static long LastCommand(Session* s)
{
    char sql[160];
    snprintf(sql, sizeof sql, "select hashtext(query_start::text) from pg_stat_activity where pid = %ld", s->pid);
    return Number(s->run->look, sql);
}

/* Whether the session holds a snapshot (backend_xmin): 1 yes, 0 no. */
static int Snapshot(Session* s)
{
    char sql[160];
    snprintf(sql, sizeof sql, "select (backend_xmin is not null)::int from pg_stat_activity where pid = %ld", s->pid);
    return (int)Number(s->run->look, sql);
}

static long Rows(Session* s, int in_key)
{
    char sql[96];
    snprintf(sql, sizeof sql, "select count(*) from tx_begins where k = %d", in_key);
    return Number(s->run->look, sql);
}

static int Insert(Session* s, int in_key)
{
    char sql[96];
    snprintf(sql, sizeof sql, "insert into tx_begins (k) values (%d)", in_key);
    return Run_(s, sql);
}

/* A new connection; its backend's pid is read with autocommit on, then
 * autocommit is switched as asked. */
static int Open(Session* s, Run* r, const char* in_what, int in_autocommit)
{
    memset(s, 0, sizeof *s);
    s->run = r;
    snprintf(s->cell, sizeof s->cell, "%s: %s", r->driver, in_what);
    s->dbc = ConnectTo(r->env, r->conn, "");
    s->pid = Number(s->dbc, "select pg_backend_pid()");
    s->stmt = NewStatement(s->dbc);
    const SQLRETURN rc = SQLSetConnectAttr(
        s->dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)(uintptr_t)(in_autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
        0);
    return Ok(s, rc, SQL_HANDLE_DBC, s->dbc, "autocommit");
}

static void Close(Session* s)
{
    SQLFreeHandle(SQL_HANDLE_STMT, s->stmt);
    SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_ROLLBACK);
    SQLDisconnect(s->dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, s->dbc);
}

/* Disconnects without an end first: SQLDisconnect must succeed; after a
 * failure the session is rolled back and closed. */
static void Disconnect(Session* s, const char* in_after)
{
    SQLFreeHandle(SQL_HANDLE_STMT, s->stmt);
    const SQLRETURN rc = SQLDisconnect(s->dbc);
    CHECK(rc == SQL_SUCCESS, "%s: SQLDisconnect after %s: rc %d %s", s->cell, in_after, (int)rc,
          Why(SQL_HANDLE_DBC, s->dbc));
    if (rc != SQL_SUCCESS) {
        SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_ROLLBACK);
        SQLDisconnect(s->dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, s->dbc);
}

static void ExpectState(Session* s, int in_state, const char* in_after)
{
    const int state = State(s);
    CHECK(state == in_state, "%s: after %s the session is %s", s->cell, in_after,
          state == 0 ? "idle" : state == 1 ? "idle in transaction" : state == 2 ? "in a failed transaction" : "?");
}

/* Reads each of a statement's results to its end, by SQLMoreResults. */
static int Drain(Session* s, const char* in_what)
{
    SQLRETURN rc;
    do {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(s->stmt, &columns);
        while (columns > 0 && SQL_SUCCEEDED(rc = SQLFetch(s->stmt)))
            ;
        if (columns > 0 && rc != SQL_NO_DATA)
            return Ok(s, rc, SQL_HANDLE_STMT, s->stmt, in_what);
    } while (SQL_SUCCEEDED(rc = SQLMoreResults(s->stmt)));
    CHECK(rc == SQL_NO_DATA, "%s: %s: SQLMoreResults rc %d %s", s->cell, in_what, (int)rc,
          Why(SQL_HANDLE_STMT, s->stmt));
    return rc == SQL_NO_DATA;
}

/* Autocommit off, nothing of the application's sent yet: an SQLEndTran
 * answers SQL_SUCCESS and sends nothing, the session stays idle. */
static void EndNothing(Session* s, SQLSMALLINT in_completion, const char* in_after)
{
    const long before = LastCommand(s);
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, s->dbc, in_completion);
    CHECK(rc == SQL_SUCCESS, "%s: SQLEndTran after %s: rc %d %s", s->cell, in_after, (int)rc,
          Why(SQL_HANDLE_DBC, s->dbc));
    CHECK(LastCommand(s) == before, "%s: SQLEndTran after %s sent a command", s->cell, in_after);
    ExpectState(s, 0, "SQLEndTran");
}

/* The application's next insert begins its transaction, which a rollback
 * ends: the row is not kept. */
static void NextInsertBegins(Session* s, const char* in_after)
{
    const int key = ++s->run->key;
    if (!Insert(s, key))
        return;
    ExpectState(s, 1, in_after);
    CHECK(Rows(s, key) == 0, "%s: the insert after %s is committed at once", s->cell, in_after);
    CHECK(SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_ROLLBACK) == SQL_SUCCESS, "%s: the rollback after %s: %s", s->cell,
          in_after, Why(SQL_HANDLE_DBC, s->dbc));
    CHECK(Rows(s, key) == 0, "%s: the insert after %s outlived the rollback", s->cell, in_after);
    ExpectState(s, 0, "the rollback");
}

typedef enum {
    STEP_NOTHING,
    STEP_TYPE_INFO,
    STEP_INFO_AND_ATTRIBUTES,
    STEP_PREPARE,
    STEP_TEXT_COMMIT,
    STEP_TEXT_END,
    STEP_TEXT_COMMIT_SELECT,
    STEP_COUNT
} Step;
static const char* const STEP_NAMES[] = {"a bare connect",
                                         "SQLGetTypeInfo",
                                         "SQLGetInfo and attribute reads",
                                         "SQLPrepare",
                                         "a 'commit' text and SQLMoreResults",
                                         "an 'end' text and SQLMoreResults",
                                         "a 'commit; select 1' text and SQLMoreResults"};

/* Runs the step; false after a failure. */
static int RunStep(Session* s, Step in_step)
{
    switch (in_step) {
    case STEP_NOTHING:
        return 1;
    case STEP_TYPE_INFO:
        return Ok(s, SQLGetTypeInfo(s->stmt, SQL_ALL_TYPES), SQL_HANDLE_STMT, s->stmt, "SQLGetTypeInfo") &&
               Drain(s, "SQLGetTypeInfo");
    case STEP_INFO_AND_ATTRIBUTES: {
        char name[64];
        SQLSMALLINT length = 0;
        SQLUINTEGER value = 0;
        return Ok(s, SQLGetInfo(s->dbc, SQL_DBMS_NAME, name, sizeof name, &length), SQL_HANDLE_DBC, s->dbc,
                  "SQLGetInfo") &&
               Ok(s, SQLGetConnectAttr(s->dbc, SQL_ATTR_TXN_ISOLATION, &value, 0, NULL), SQL_HANDLE_DBC, s->dbc,
                  "the isolation read") &&
               Ok(s, SQLGetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, NULL), SQL_HANDLE_DBC, s->dbc,
                  "the autocommit read");
    }
    case STEP_PREPARE:
        return Ok(s, SQLPrepare(s->stmt, (SQLCHAR*)"insert into tx_begins (k) values (?)", SQL_NTS), SQL_HANDLE_STMT,
                  s->stmt, "SQLPrepare");
    case STEP_TEXT_COMMIT:
    case STEP_TEXT_END:
    case STEP_TEXT_COMMIT_SELECT: {
        const char* text = in_step == STEP_TEXT_COMMIT ? "commit" : in_step == STEP_TEXT_END ? "end" : "commit; select 1";
        const int key = ++s->run->key;
        if (!Insert(s, key) ||
            !Ok(s, SQLExecDirect(s->stmt, (SQLCHAR*)text, SQL_NTS), SQL_HANDLE_STMT, s->stmt, text))
            return 0;
        const int ok = Drain(s, text);
        SQLFreeStmt(s->stmt, SQL_CLOSE);
        CHECK(Rows(s, key) == 1, "%s: the text did not commit the row", s->cell);
        return ok;
    }
    case STEP_COUNT:
        break;
    }
    return 0;
}

/* Autocommit off: after the step the session is idle, an SQLEndTran sends
 * nothing, and the next insert begins the transaction. */
static void RunIdleCells(Run* r)
{
    static const SQLSMALLINT COMPLETIONS[] = {SQL_COMMIT, SQL_ROLLBACK};
    for (int step = 0; step < STEP_COUNT; step++)
        for (int c = 0; c < 2; c++) {
            char what[160];
            snprintf(what, sizeof what, "autocommit off, %s, %s", STEP_NAMES[step],
                     COMPLETIONS[c] == SQL_COMMIT ? "SQL_COMMIT" : "SQL_ROLLBACK");
            Session s;
            if (Open(&s, r, what, 0) && RunStep(&s, (Step)step)) {
                ExpectState(&s, 0, STEP_NAMES[step]);
                EndNothing(&s, COMPLETIONS[c], STEP_NAMES[step]);
                if (step == STEP_PREPARE) {
                    /* The prepared insert's execution begins it. */
                    const int key = ++r->key;
                    SQLINTEGER value = key;
                    SQLLEN indicator = 0;
                    SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &indicator);
                    if (Ok(&s, SQLExecute(s.stmt), SQL_HANDLE_STMT, s.stmt, "the prepared insert")) {
                        ExpectState(&s, 1, "the prepared insert");
                        CHECK(SQLEndTran(SQL_HANDLE_DBC, s.dbc, COMPLETIONS[c]) == SQL_SUCCESS, "%s: the end: %s",
                              s.cell, Why(SQL_HANDLE_DBC, s.dbc));
                        CHECK(Rows(&s, key) == (COMPLETIONS[c] == SQL_COMMIT), "%s: the prepared insert %s", s.cell,
                              COMPLETIONS[c] == SQL_COMMIT ? "is lost" : "outlived the rollback");
                        ExpectState(&s, 0, "the end");
                    }
                    SQLFreeStmt(s.stmt, SQL_RESET_PARAMS);
                    SQLFreeStmt(s.stmt, SQL_CLOSE);
                }
                NextInsertBegins(&s, STEP_NAMES[step]);
            }
            Close(&s);
        }

    /* The transaction only due: the isolation level is set, and the session
     * disconnects without an end. */
    for (int step = 0; step < STEP_COUNT; step++) {
        char what[160];
        snprintf(what, sizeof what, "autocommit off, %s, the isolation level and SQLDisconnect", STEP_NAMES[step]);
        Session s;
        if (!Open(&s, r, what, 0) || !RunStep(&s, (Step)step)) {
            Close(&s);
            continue;
        }
        const SQLRETURN rc = SQLSetConnectAttr(s.dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0);
        CHECK(rc == SQL_SUCCESS, "%s: the isolation level: rc %d %s", s.cell, (int)rc, Why(SQL_HANDLE_DBC, s.dbc));
        SQLUINTEGER level = 0;
        SQLGetConnectAttr(s.dbc, SQL_ATTR_TXN_ISOLATION, &level, 0, NULL);
        CHECK(level == SQL_TXN_SERIALIZABLE, "%s: the level reads %lu", s.cell, (unsigned long)level);
        ExpectState(&s, 0, "the isolation level");
        Disconnect(&s, STEP_NAMES[step]);
    }

    /* VACUUM after a text's COMMIT runs outside any transaction; the insert
     * after it begins one. */
    Session s;
    if (Open(&s, r, "autocommit off, VACUUM after a 'commit' text", 0) && RunStep(&s, STEP_TEXT_COMMIT) &&
        Run_(&s, "vacuum tx_begins")) {
        ExpectState(&s, 0, "VACUUM");
        NextInsertBegins(&s, "VACUUM");
    }
    Close(&s);
}

typedef enum {
    CAT_TABLES,
    CAT_COLUMNS,
    CAT_PRIMARY_KEYS,
    CAT_FOREIGN_KEYS,
    CAT_SPECIAL_COLUMNS,
    CAT_STATISTICS,
    CAT_PROCEDURES,
    CAT_PROCEDURE_COLUMNS,
    CAT_TABLE_PRIVILEGES,
    CAT_COLUMN_PRIVILEGES,
    CAT_TYPE_INFO,
    CAT_COUNT
} Catalog;
static const char* const CATALOG_NAMES[] = {"SQLTables",          "SQLColumns",         "SQLPrimaryKeys",
                                            "SQLForeignKeys",     "SQLSpecialColumns",  "SQLStatistics",
                                            "SQLProcedures",      "SQLProcedureColumns", "SQLTablePrivileges",
                                            "SQLColumnPrivileges", "SQLGetTypeInfo"};

/* The catalog call on the table of schema public; its rows are read to
 * their end, out_rows their count. */
static int RunCatalog(Session* s, Catalog in_call, const char* in_table, int* out_rows)
{
    SQLHSTMT h = s->stmt;
    SQLCHAR* schema = (SQLCHAR*)"public";
    SQLCHAR* table = (SQLCHAR*)in_table;
    SQLCHAR* all = (SQLCHAR*)"%";
    SQLRETURN rc = SQL_ERROR;
    switch (in_call) {
    case CAT_TABLES:
        rc = SQLTables(h, NULL, 0, schema, SQL_NTS, table, SQL_NTS, NULL, 0);
        break;
    case CAT_COLUMNS:
        rc = SQLColumns(h, NULL, 0, schema, SQL_NTS, table, SQL_NTS, NULL, 0);
        break;
    case CAT_PRIMARY_KEYS:
        rc = SQLPrimaryKeys(h, NULL, 0, schema, SQL_NTS, table, SQL_NTS);
        break;
    case CAT_FOREIGN_KEYS:
        rc = SQLForeignKeys(h, NULL, 0, schema, SQL_NTS, table, SQL_NTS, NULL, 0, NULL, 0, NULL, 0);
        break;
    case CAT_SPECIAL_COLUMNS:
        rc = SQLSpecialColumns(h, SQL_BEST_ROWID, NULL, 0, schema, SQL_NTS, table, SQL_NTS, SQL_SCOPE_SESSION,
                               SQL_NULLABLE);
        break;
    case CAT_STATISTICS:
        rc = SQLStatistics(h, NULL, 0, schema, SQL_NTS, table, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
        break;
    case CAT_PROCEDURES:
        rc = SQLProcedures(h, NULL, 0, schema, SQL_NTS, all, SQL_NTS);
        break;
    case CAT_PROCEDURE_COLUMNS:
        rc = SQLProcedureColumns(h, NULL, 0, schema, SQL_NTS, all, SQL_NTS, all, SQL_NTS);
        break;
    case CAT_TABLE_PRIVILEGES:
        rc = SQLTablePrivileges(h, NULL, 0, schema, SQL_NTS, table, SQL_NTS);
        break;
    case CAT_COLUMN_PRIVILEGES:
        rc = SQLColumnPrivileges(h, NULL, 0, schema, SQL_NTS, table, SQL_NTS, all, SQL_NTS);
        break;
    case CAT_TYPE_INFO:
        rc = SQLGetTypeInfo(h, SQL_ALL_TYPES);
        break;
    case CAT_COUNT:
        break;
    }
    if (!Ok(s, rc, SQL_HANDLE_STMT, h, CATALOG_NAMES[in_call]))
        return 0;
    *out_rows = 0;
    while (SQL_SUCCEEDED(rc = SQLFetch(h)))
        ++*out_rows;
    CHECK(rc == SQL_NO_DATA, "%s: %s: fetch %d: rc %d %s", s->cell, CATALOG_NAMES[in_call], *out_rows + 1, (int)rc,
          Why(SQL_HANDLE_STMT, h));
    SQLFreeStmt(h, SQL_CLOSE);
    return rc == SQL_NO_DATA;
}

/* Autocommit off: a catalog call runs outside any transaction while the
 * application has none open (the session stays idle, holds no snapshot,
 * VACUUM runs and SQLDisconnect succeeds without an end), and inside the
 * application's when it has one (it finds a table the transaction created,
 * which the rollback then drops). */
static void RunCatalogCells(Run* r)
{
    for (int c = 0; c < CAT_COUNT; c++) {
        /* unixODBC answers IM001 for psqlODBC's. */
        if (c == CAT_COLUMN_PRIVILEGES && strcmp(r->driver, "psqlODBC") == 0)
            continue;
        char what[160];
        int rows = 0;
        snprintf(what, sizeof what, "autocommit off, %s alone", CATALOG_NAMES[c]);
        Session s;
        if (Open(&s, r, what, 0) && RunCatalog(&s, (Catalog)c, "tx_begins", &rows)) {
            ExpectState(&s, 0, CATALOG_NAMES[c]);
            CHECK(Snapshot(&s) == 0, "%s: the session holds a snapshot after the rows are read", s.cell);
            if (Run_(&s, "vacuum tx_begins"))
                ExpectState(&s, 0, "VACUUM");
        }
        Disconnect(&s, CATALOG_NAMES[c]);

        snprintf(what, sizeof what, "autocommit off, %s inside the application's transaction", CATALOG_NAMES[c]);
        const int key = ++r->key;
        char table[48], sql[96];
        snprintf(table, sizeof table, "tx_begins_c%d", key);
        snprintf(sql, sizeof sql, "create table %s (k int primary key)", table);
        if (Open(&s, r, what, 0) && Run_(&s, sql) && RunCatalog(&s, (Catalog)c, table, &rows)) {
            if (c == CAT_TABLES || c == CAT_COLUMNS || c == CAT_PRIMARY_KEYS)
                CHECK(rows == 1, "%s: %d rows of the transaction's own table", s.cell, rows);
            ExpectState(&s, 1, CATALOG_NAMES[c]);
            CHECK(SQLEndTran(SQL_HANDLE_DBC, s.dbc, SQL_ROLLBACK) == SQL_SUCCESS, "%s: the rollback: %s", s.cell,
                  Why(SQL_HANDLE_DBC, s.dbc));
            snprintf(sql, sizeof sql, "select count(*) from pg_class where relname = '%s'", table);
            CHECK(Number(r->look, sql) == 0, "%s: the table outlived the rollback", s.cell);
        }
        Close(&s);
    }
}

/* Autocommit on, a 'begin' text and an insert, then autocommit off: the
 * block is the application's transaction, which the next SQLEndTran ends as
 * asked (psqlODBC commits it at the switch: its rollback finds the row
 * committed), and autocommit switched on again commits. */
static void RunSwitchCells(Run* r)
{
    static const char* const ENDS[] = {"SQL_COMMIT", "SQL_ROLLBACK", "autocommit on"};
    const int peer = strcmp(r->driver, "psqlODBC") == 0;
    for (int e = 0; e < 3; e++) {
        char what[160];
        snprintf(what, sizeof what, "autocommit on, 'begin' and an insert, autocommit off, %s", ENDS[e]);
        Session s;
        const int key = ++r->key;
        if (!Open(&s, r, what, 1) || !Run_(&s, "begin") || !Insert(&s, key) ||
            !Ok(&s, SQLSetConnectAttr(s.dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_HANDLE_DBC,
                s.dbc, "autocommit off")) {
            Close(&s);
            continue;
        }
        if (!peer) {
            ExpectState(&s, 1, "the switch");
            CHECK(Rows(&s, key) == 0, "%s: the row is committed at the switch", s.cell);
            /* The open transaction keeps the session: the row is never lost
             * with success answered. */
            const SQLRETURN early = SQLDisconnect(s.dbc);
            const char* why = Why(SQL_HANDLE_DBC, s.dbc);
            CHECK(early == SQL_ERROR && strncmp(why, "25000", 5) == 0, "%s: SQLDisconnect inside the transaction: rc %d %s",
                  s.cell, (int)early, why);
        }
        const SQLRETURN rc =
            e == 2 ? SQLSetConnectAttr(s.dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0)
                   : SQLEndTran(SQL_HANDLE_DBC, s.dbc, e == 0 ? SQL_COMMIT : SQL_ROLLBACK);
        CHECK(rc == SQL_SUCCESS, "%s: the end: rc %d %s", s.cell, (int)rc, Why(SQL_HANDLE_DBC, s.dbc));
        const long kept = e != 1 || peer;
        CHECK(Rows(&s, key) == kept, "%s: %ld rows after the end", s.cell, Rows(&s, key));
        ExpectState(&s, 0, "the end");
        if (e != 2)
            NextInsertBegins(&s, "the end");
        Disconnect(&s, "the end");
    }
}

/* Autocommit on, a cursor of 50 rows opened and one row read, autocommit
 * off, then the cursor ended by SQLMoreResults, at once or after reading
 * its rows: the cursor keeps its rows, and the session is left idle with no
 * snapshot (with UseDeclareFetch the cursor's own block ends at the switch). */
static void RunCursorSwitchCells(Run* r)
{
    for (int rest = 0; rest < 2; rest++) {
        char what[160];
        snprintf(what, sizeof what, "autocommit on, a cursor, autocommit off, %sSQLMoreResults",
                 rest ? "its rows read, " : "");
        Session s;
        SQLINTEGER value = 0;
        SQLLEN indicator = 0;
        if (!Open(&s, r, what, 1) ||
            !Ok(&s, SQLExecDirect(s.stmt, (SQLCHAR*)"select g from generate_series(1, 50) g", SQL_NTS),
                SQL_HANDLE_STMT, s.stmt, "the query") ||
            !Ok(&s, SQLFetch(s.stmt), SQL_HANDLE_STMT, s.stmt, "the first fetch") ||
            !Ok(&s, SQLSetConnectAttr(s.dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_HANDLE_DBC,
                s.dbc, "autocommit off")) {
            Close(&s);
            continue;
        }
        if (rest) {
            int rows = 1;
            SQLRETURN rc;
            while (SQL_SUCCEEDED(rc = SQLFetch(s.stmt))) {
                SQLGetData(s.stmt, 1, SQL_C_SLONG, &value, 0, &indicator);
                rows++;
            }
            CHECK(rc == SQL_NO_DATA && rows == 50 && value == 50, "%s: %d rows, the last %d: rc %d %s", s.cell, rows,
                  (int)value, (int)rc, Why(SQL_HANDLE_STMT, s.stmt));
        }
        const SQLRETURN rc = SQLMoreResults(s.stmt);
        CHECK(rc == SQL_NO_DATA, "%s: SQLMoreResults rc %d %s", s.cell, (int)rc, Why(SQL_HANDLE_STMT, s.stmt));
        SQLFreeStmt(s.stmt, SQL_CLOSE);
        ExpectState(&s, 0, "SQLMoreResults");
        CHECK(Snapshot(&s) == 0, "%s: the session holds a snapshot after SQLMoreResults", s.cell);
        if (Run_(&s, "vacuum tx_begins"))
            ExpectState(&s, 0, "VACUUM");
        NextInsertBegins(&s, "the cursor");
        Disconnect(&s, "the cursor");
    }
}

/* Autocommit on, a block the application's own text begins: SQLEndTran ends
 * it as asked, and after an error inside it a rollback lets the next
 * statement run. */
static void RunTextBlockCells(Run* r)
{
    static const char* const BEGINS[] = {"begin", "start transaction", "begin; insert into tx_begins (k) values (%d)"};
    static const SQLSMALLINT COMPLETIONS[] = {SQL_COMMIT, SQL_ROLLBACK};
    for (size_t b = 0; b < sizeof BEGINS / sizeof BEGINS[0]; b++)
        for (int c = 0; c < 2; c++)
            /* psqlODBC rolls a failed statement back to a savepoint of its
             * own: its block never fails, so it has no failing cells. */
            for (int failed = 0; failed < (strcmp(r->driver, "psqlODBC") == 0 ? 1 : 2); failed++) {
                char what[200];
                snprintf(what, sizeof what, "autocommit on, '%s'%s, %s", BEGINS[b],
                         failed ? " and a failing statement" : "",
                         COMPLETIONS[c] == SQL_COMMIT ? "SQL_COMMIT" : "SQL_ROLLBACK");
                Session s;
                const int key = ++r->key;
                char text[120];
                snprintf(text, sizeof text, BEGINS[b], key);
                if (!Open(&s, r, what, 1) || !Run_(&s, text) || (!strchr(text, ';') && !Insert(&s, key))) {
                    Close(&s);
                    continue;
                }
                ExpectState(&s, 1, "the text's block");
                CHECK(Rows(&s, key) == 0, "%s: the row is seen inside the block", s.cell);
                if (failed) {
                    const SQLRETURN rc = SQLExecDirect(s.stmt, (SQLCHAR*)"select 1/0", SQL_NTS);
                    CHECK(rc == SQL_ERROR, "%s: the failing statement: rc %d", s.cell, (int)rc);
                    SQLFreeStmt(s.stmt, SQL_CLOSE);
                    ExpectState(&s, 2, "the failing statement");
                }
                const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, s.dbc, COMPLETIONS[c]);
                if (failed && COMPLETIONS[c] == SQL_COMMIT) {
                    /* The server rolled the block back. */
                    SQLCHAR state[6] = "";
                    SQLINTEGER native = 0;
                    SQLSMALLINT length = 0;
                    SQLGetDiagRec(SQL_HANDLE_DBC, s.dbc, 1, state, &native, NULL, 0, &length);
                    CHECK(rc == SQL_ERROR && strcmp((char*)state, "25S03") == 0,
                          "%s: the commit of a failed block: rc %d %s", s.cell, (int)rc, Why(SQL_HANDLE_DBC, s.dbc));
                } else {
                    CHECK(rc == SQL_SUCCESS, "%s: SQLEndTran rc %d %s", s.cell, (int)rc, Why(SQL_HANDLE_DBC, s.dbc));
                }
                const long kept = !failed && COMPLETIONS[c] == SQL_COMMIT;
                CHECK(Rows(&s, key) == kept, "%s: %ld rows after the end", s.cell, Rows(&s, key));
                ExpectState(&s, 0, "SQLEndTran");
                /* The next statement runs, committed at once. */
                if (Insert(&s, -key)) {
                    CHECK(Rows(&s, -key) == 1, "%s: the next insert is not committed", s.cell);
                    ExpectState(&s, 0, "the next insert");
                }
                Close(&s);
            }
}

static void RunCells(Run* r, const char* in_mode)
{
    const int before = g_failures;
    r->look = ConnectTo(r->env, r->conn, "");
    SQLHSTMT stmt = NewStatement(r->look);
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"create table if not exists tx_begins (k int)", SQL_NTS)),
          "%s: create the table: %s", r->driver, Why(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    RunIdleCells(r);
    RunCatalogCells(r);
    RunTextBlockCells(r);
    RunSwitchCells(r);
    RunCursorSwitchCells(r);
    EndConnection(r->look);
    printf("%s %s: %d failures\n", r->driver, in_mode, g_failures - before);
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
    const char* database = strstr(base, "Database=postgres");
    snprintf(r.conn, sizeof r.conn, "%.*sDatabase=dialect%s%s", (int)(database - base), base,
             database + strlen("Database=postgres"), FETCH_MODE_KEYS[mode]);
    RunCells(&r, FETCH_MODE_NAMES[mode]);
    if (argc > 4) {
        char entry[512];
        snprintf(entry, sizeof entry, "\n[Peer]\nDriver=%s\n", argv[4]);
        AppendDriverEntries(entry);
        r.driver = "psqlODBC";
        r.key += 1000;
        snprintf(r.conn, sizeof r.conn,
                 "DRIVER={Peer};Servername=127.0.0.1;Port=%s;Database=dialect;SSLmode=disable;"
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

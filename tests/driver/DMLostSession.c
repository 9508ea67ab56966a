/* The server ends a session (pg_terminate_backend from a second connection)
 * while a query's rows are being read, through unixODBC against PostgreSQL
 * behind the gateway, autocommit on and off. A close (SQLCloseCursor,
 * SQLFreeStmt(SQL_CLOSE)) is the first call to meet the end where it still
 * talks to the server (the streaming rows of SingleRowMode, the declared
 * cursor of UseDeclareFetch): it fails with 08S01 (SQL_ERROR, never a
 * warning alone), and closing again succeeds; where the rows are all in
 * memory it succeeds, and SQLFreeHandle frees the statement whatever it
 * meets. Every execution after it answers 08S01: the first to meet the end
 * with the server's text of it, the others with the driver's message, which
 * says in words what happened; no text shows a status name of the wire
 * client. Usage: dm_lost_session DRIVER.so MESSAGES_DIR MODE, under
 * with_gateway.sh; MODE is default, singlerow, declarefetch or
 * multistatements. */
#include <stdint.h>

#include "DMSession.h"

/* The first record of a handle: SQLSTATE, native code and text. */
static void FirstRecord(SQLSMALLINT in_kind, SQLHANDLE in_handle, char* out_state, SQLINTEGER* out_native,
                        char* out_text, SQLSMALLINT in_size)
{
    SQLSMALLINT length = 0;
    out_state[0] = 0;
    out_text[0] = 0;
    *out_native = 0;
    SQLGetDiagRec(in_kind, in_handle, 1, (SQLCHAR*)out_state, out_native, (SQLCHAR*)out_text, in_size, &length);
}

/* A call that meets the end: SQL_ERROR with 08S01, in the driver's words
 * (the server's text of the end where the call read it, in_words the
 * driver's own text of a lost session); never a status name. */
static void ExpectLost(const char* in_cell, const char* in_call, SQLRETURN in_rc, SQLSMALLINT in_kind,
                       SQLHANDLE in_handle, int in_words)
{
    char state[6], text[512];
    SQLINTEGER native = 0;
    FirstRecord(in_kind, in_handle, state, &native, text, sizeof text);
    CHECK(in_rc == SQL_ERROR && strcmp(state, "08S01") == 0, "%s: %s rc %d %s %s", in_cell, in_call, (int)in_rc,
          state, text);
    CHECK(strstr(text, "CONNECTION_") == NULL, "%s: %s says: %s", in_cell, in_call, text);
    if (in_words)
        CHECK(native == 1010105 && strstr(text, "the server ended the session") != NULL, "%s: %s says: %d %s",
              in_cell, in_call, (int)native, text);
}

typedef enum { CLOSE_CURSOR, FREE_CLOSE, FREE_HANDLE } Close;
static const char* const CLOSE_NAMES[] = {"SQLCloseCursor", "SQLFreeStmt(SQL_CLOSE)", "SQLFreeHandle"};

static SQLRETURN CloseWith(Close in_close, SQLHSTMT s)
{
    switch (in_close) {
    case CLOSE_CURSOR:
        return SQLCloseCursor(s);
    case FREE_CLOSE:
        return SQLFreeStmt(s, SQL_CLOSE);
    default:
        return SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
}

static void RunCell(SQLHENV env, const char* in_conn, SQLHDBC other, size_t in_mode, int in_autocommit,
                    Close in_close)
{
    const char* mode = FETCH_MODE_NAMES[in_mode];
    char cell[128];
    snprintf(cell, sizeof cell, "%s, autocommit %s, %s", mode, in_autocommit ? "on" : "off",
             CLOSE_NAMES[in_close]);
    SQLHDBC dbc = ConnectTo(env, in_conn, FETCH_MODE_KEYS[in_mode]);
    const long pid = Number(dbc, "select pg_backend_pid()");
    if (!in_autocommit)
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLHSTMT s = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)"select x from generate_series(1, 1000000) x", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(s);
    CHECK(SQL_SUCCEEDED(rc), "%s: the first row rc %d %s", cell, (int)rc, Why(SQL_HANDLE_STMT, s));
    char sql[96];
    snprintf(sql, sizeof sql, "select pg_terminate_backend(%ld, 60000)::int", pid);
    CHECK(1 == Number(other, sql), "%s: the session is ended", cell);
    /* Only a close that still reads or sends meets the end; a free never
     * fails. */
    const int meets = in_close != FREE_HANDLE &&
                      (strcmp(mode, "singlerow") == 0 || strcmp(mode, "declarefetch") == 0);
    rc = CloseWith(in_close, s);
    if (in_close == FREE_HANDLE)
        s = NewStatement(dbc);
    if (meets) {
        ExpectLost(cell, CLOSE_NAMES[in_close], rc, SQL_HANDLE_STMT, s, 0);
        /* The driver manager keeps the cursor of a failed close: the
         * application closes it again, which answers as the cursor is. */
        rc = SQLFreeStmt(s, SQL_CLOSE);
        CHECK(rc == SQL_SUCCESS, "%s: SQLFreeStmt(SQL_CLOSE) again rc %d %s", cell, (int)rc,
              Why(SQL_HANDLE_STMT, s));
    } else {
        CHECK(rc == SQL_SUCCESS, "%s: rc %d %s", cell, (int)rc,
              in_close == FREE_HANDLE ? "" : Why(SQL_HANDLE_STMT, s));
    }
    /* The first execution to meet the end reads the server's text of it. */
    rc = SQLExecDirect(s, (SQLCHAR*)"select 1", SQL_NTS);
    ExpectLost(cell, "the next execution", rc, SQL_HANDLE_STMT, s, meets);
    rc = SQLExecDirect(s, (SQLCHAR*)"select 2", SQL_NTS);
    ExpectLost(cell, "the execution after it", rc, SQL_HANDLE_STMT, s, 1);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    EndConnection(dbc);
}

static void Test(SQLHENV env, const char* in_conn, SQLHDBC other, size_t in_mode)
{
    for (int autocommit = 0; autocommit <= 1; autocommit++)
        for (Close close = CLOSE_CURSOR; close <= FREE_HANDLE; close++)
            RunCell(env, in_conn, other, in_mode, autocommit, close);
}

int main(int argc, char** argv) { return RunInFetchModes(argc, argv, Test); }

/* Closing a statement whose rows still stream from the server, through
 * unixODBC behind the start-up gateway: the close sends one cancel request,
 * and none once the statement's command has ended, so no request can reach
 * the query that the connection runs next (another thread's statement, which
 * takes the turn as soon as the close has drained the rows). The gateway
 * logs each cancel request once the server has taken it, before the driver
 * sees the request's connection close, so the count is known when the call
 * returns. */
#include "DMSession.h"

static int CancelsLogged(void)
{
    const char* path = getenv("PLENTH_GATEWAY_LOG");
    FILE* f = path ? fopen(path, "r") : NULL;
    if (!f) {
        printf("FAIL cannot read the gateway log %s\n", path ? path : "(unset)");
        exit(1);
    }
    int count = 0;
    char line[256];
    while (fgets(line, sizeof line, f))
        count += strncmp(line, "cancel: ", 8) == 0;
    fclose(f);
    return count;
}

static SQLRETURN FetchNumber(SQLHSTMT stmt, SQLINTEGER* out_value)
{
    SQLLEN length = 0;
    SQLRETURN rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(stmt, 1, SQL_C_SLONG, out_value, 0, &length);
    return rc;
}

enum Close { C_CLOSECURSOR, C_FREECLOSE, C_CANCEL_ODBC2, CLOSE_COUNT };
static const char* const CLOSE_NAMES[CLOSE_COUNT] = {"SQLCloseCursor", "SQLFreeStmt(SQL_CLOSE)",
                                                     "SQLCancel of an ODBC 2 application"};

/* in_fetched rows of 1000 read (all 1000: up to SQL_NO_DATA), then closed as in_close: in_expected cancel
 * requests, and the connection's next query answers. */
static void CloseAfter(SQLHDBC dbc, const char* in_mode, int in_fetched, enum Close in_close, int in_expected)
{
    char label[200];
    snprintf(label, sizeof label, "'%s', %d rows read, %s", in_mode, in_fetched, CLOSE_NAMES[in_close]);
    SQLHSTMT stmt = NewStatement(dbc);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select x from generate_series(1, 1000) x", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "%s: execute rc %d %s", label, rc, Why(SQL_HANDLE_STMT, stmt));
    SQLINTEGER value = 0;
    for (int i = 0; i < in_fetched; i++) {
        rc = FetchNumber(stmt, &value);
        CHECK(SQL_SUCCEEDED(rc) && value == i + 1, "%s: row %d rc %d value %d", label, i + 1, rc, (int)value);
    }
    if (in_fetched == 1000) {
        rc = SQLFetch(stmt);
        CHECK(rc == SQL_NO_DATA, "%s: after the last row rc %d", label, rc);
    }
    const int before = CancelsLogged();
    if (in_close == C_CLOSECURSOR)
        rc = SQLCloseCursor(stmt);
    else if (in_close == C_FREECLOSE)
        rc = SQLFreeStmt(stmt, SQL_CLOSE);
    else
        rc = SQLCancel(stmt);
    CHECK(SQL_SUCCEEDED(rc), "%s: close rc %d %s", label, rc, Why(SQL_HANDLE_STMT, stmt));
    /* A later close of the closed statement and its end send nothing. */
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    const int sent = CancelsLogged() - before;
    CHECK(sent == in_expected, "%s: %d cancel requests, expected %d", label, sent, in_expected);
    CHECK(Number(dbc, "select 42") == 42, "%s: the next query", label);
}

int main(int argc, char** argv)
{
    char conn[512];
    SQLHENV env = StartSession(argc, argv, conn, sizeof conn);
    if (!env)
        return 1;
    /* SQLCancel closes the cursor for an ODBC 2 application only. */
    SQLHENV env2 = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env2);
    SQLSetEnvAttr(env2, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC2, 0);
    static const struct {
        const char* mode;
        int streams;
    } MODES[] = {{";SingleRowMode=1", 1}, {"", 0}};
    for (size_t m = 0; m < sizeof MODES / sizeof MODES[0]; m++) {
        for (int c = 0; c < CLOSE_COUNT; c++) {
            SQLHDBC dbc = ConnectTo(c == C_CANCEL_ODBC2 ? env2 : env, conn, MODES[m].mode);
            /* Rows unread: the streaming close cancels the query once. */
            CloseAfter(dbc, MODES[m].mode, 2, (enum Close)c, MODES[m].streams);
            /* Every row read: the command has ended, nothing is cancelled. */
            CloseAfter(dbc, MODES[m].mode, 1000, (enum Close)c, 0);
            EndConnection(dbc);
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env2);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%s: %d failures\n", argv[0], g_failures);
    return g_failures ? 1 : 0;
}

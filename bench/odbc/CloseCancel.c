/* SQLCancel from a second thread while a cursor's close runs, timed as an
 * application meets it: autocommit off, "select g, pg_sleep(0.001) from
 * generate_series(1, 3000) g" (about 5 s of rows), 10 rows read, then the
 * close (SQLCloseCursor or SQLFreeStmt(SQL_CLOSE)) on one thread and, 300 ms
 * into it, SQLCancel on another. One line per run: when SQLCancel returned
 * (from the close's start) and how long it took, the close's answer (return
 * code and first SQLSTATE) and its length, and the answers of the next
 * statement and of the commit. With "timeout" the statement's query timeout
 * of 1 s ends the close's read instead, and nothing is canceled.
 *
 *   close_cancel ENTRIES CONNECTION MODE CLOSE RUNS
 *     ENTRIES     libodbc.so.2 (unixODBC; its driver entry needs Threading=1)
 *                 or the driver's .so (its own entries)
 *     CONNECTION  the connection string, without the fetch mode
 *     MODE        singlerow or default
 *     CLOSE       closecursor, freestmt or timeout
 * bench/odbc/close_cancel.sh runs it on both roads. */
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static struct {
    SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    SQLRETURN (*FreeHandle)(SQLSMALLINT, SQLHANDLE);
    SQLRETURN (*SetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*DriverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                               SQLUSMALLINT);
    SQLRETURN (*Disconnect)(SQLHDBC);
    SQLRETURN (*SetConnectAttr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*SetStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*GetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*);
    SQLRETURN (*ExecDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
    SQLRETURN (*Fetch)(SQLHSTMT);
    SQLRETURN (*CloseCursor)(SQLHSTMT);
    SQLRETURN (*FreeStmt)(SQLHSTMT, SQLUSMALLINT);
    SQLRETURN (*Cancel)(SQLHSTMT);
    SQLRETURN (*EndTran)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
} api;

static void Load(const char* in_path)
{
    void* lib = dlopen(in_path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "cannot load %s: %s\n", in_path, dlerror());
        exit(2);
    }
#define LOAD(member, name)                                         \
    do {                                                           \
        *(void**)&api.member = dlsym(lib, name);                   \
        if (!api.member) {                                         \
            fprintf(stderr, "%s has no %s\n", in_path, name);      \
            exit(2);                                               \
        }                                                          \
    } while (0)
    LOAD(AllocHandle, "SQLAllocHandle");
    LOAD(FreeHandle, "SQLFreeHandle");
    LOAD(SetEnvAttr, "SQLSetEnvAttr");
    LOAD(DriverConnect, "SQLDriverConnect");
    LOAD(Disconnect, "SQLDisconnect");
    LOAD(SetConnectAttr, "SQLSetConnectAttr");
    LOAD(SetStmtAttr, "SQLSetStmtAttr");
    LOAD(GetDiagRec, "SQLGetDiagRec");
    LOAD(ExecDirect, "SQLExecDirect");
    LOAD(Fetch, "SQLFetch");
    LOAD(CloseCursor, "SQLCloseCursor");
    LOAD(FreeStmt, "SQLFreeStmt");
    LOAD(Cancel, "SQLCancel");
    LOAD(EndTran, "SQLEndTran");
#undef LOAD
}

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* The first record's SQLSTATE, "-" without one. */
static const char* StateOf(SQLSMALLINT in_type, SQLHANDLE in_handle, char out_state[6])
{
    SQLCHAR text[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(api.GetDiagRec(in_type, in_handle, 1, (SQLCHAR*)out_state, &native, text, sizeof text,
                                      &length)))
        strcpy(out_state, "-");
    return out_state;
}

typedef struct {
    SQLHSTMT stmt;
    int freeStmt;
    double start, end;
    SQLRETURN rc;
} Close;

static void* RunClose(void* in_close)
{
    Close* c = (Close*)in_close;
    c->rc = c->freeStmt ? api.FreeStmt(c->stmt, SQL_CLOSE) : api.CloseCursor(c->stmt);
    c->end = Now();
    return NULL;
}

static int Run(const char* in_conn, const char* in_mode, const char* in_close)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    char conn[1024], state[6];
    snprintf(conn, sizeof conn, "%s%s", in_conn, strcmp(in_mode, "singlerow") == 0 ? ";SingleRowMode=1" : "");
    api.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    api.SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    api.AllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(api.DriverConnect(dbc, NULL, (SQLCHAR*)conn, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT))) {
        fprintf(stderr, "connect: %s\n", StateOf(SQL_HANDLE_DBC, dbc, state));
        return 1;
    }
    api.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    api.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const int timeout = strcmp(in_close, "timeout") == 0;
    /* In effect from the execution on; the server sends the first rows
     * once its buffer is full, close to a second later, which a busy
     * machine may stretch past it (the run is then reported and dropped). */
    if (timeout)
        api.SetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)(uintptr_t)1, 0);
    const double executed = Now();
    SQLRETURN rc = api.ExecDirect(stmt, (SQLCHAR*)"select g, pg_sleep(0.001) from generate_series(1, 3000) g",
                                  SQL_NTS);
    for (int i = 0; i < 10 && SQL_SUCCEEDED(rc); i++)
        rc = api.Fetch(stmt);
    if (!SQL_SUCCEEDED(rc)) {
        printf("%s %s: the query or its rows: rc %d %s (run dropped)\n", in_mode, in_close, (int)rc,
               StateOf(SQL_HANDLE_STMT, stmt, state));
        api.FreeHandle(SQL_HANDLE_STMT, stmt);
        api.EndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        api.Disconnect(dbc);
        api.FreeHandle(SQL_HANDLE_DBC, dbc);
        api.FreeHandle(SQL_HANDLE_ENV, env);
        return 0;
    }
    const double read = Now() - executed;
    Close close = {stmt, strcmp(in_close, "freestmt") == 0, 0, 0, SQL_ERROR};
    pthread_t thread;
    close.start = Now();
    pthread_create(&thread, NULL, RunClose, &close);
    double canceled = -1, cancelTook = -1;
    SQLRETURN cancelRc = SQL_SUCCESS;
    if (!timeout) {
        struct timespec pause = {0, 300 * 1000 * 1000};
        nanosleep(&pause, NULL);
        const double before = Now();
        cancelRc = api.Cancel(stmt);
        const double after = Now();
        cancelTook = after - before;
        canceled = after - close.start;
    }
    pthread_join(thread, NULL);
    char closeState[6];
    StateOf(SQL_HANDLE_STMT, stmt, closeState);
    api.FreeHandle(SQL_HANDLE_STMT, stmt);
    /* The transaction as the server has it. */
    SQLHSTMT next = SQL_NULL_HSTMT;
    api.AllocHandle(SQL_HANDLE_STMT, dbc, &next);
    const SQLRETURN nextRc = api.ExecDirect(next, (SQLCHAR*)"select 1", SQL_NTS);
    char nextState[6];
    StateOf(SQL_HANDLE_STMT, next, nextState);
    api.FreeHandle(SQL_HANDLE_STMT, next);
    const SQLRETURN commitRc = api.EndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    char commitState[6];
    StateOf(SQL_HANDLE_DBC, dbc, commitState);
    printf("%s %s: 10 rows in %.0f ms; SQLCancel rc %d returned at %.1f ms into the close (took %.1f ms); "
           "close rc %d %s in %.1f ms; next statement rc %d %s; commit rc %d %s\n",
           in_mode, in_close, read, (int)cancelRc, canceled, cancelTook, (int)close.rc, closeState,
           close.end - close.start, (int)nextRc, nextState, (int)commitRc, commitState);
    api.Disconnect(dbc);
    api.FreeHandle(SQL_HANDLE_DBC, dbc);
    api.FreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: %s ENTRIES CONNECTION MODE CLOSE RUNS\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    Load(argv[1]);
    const int runs = atoi(argv[5]);
    for (int i = 0; i < runs; i++)
        if (Run(argv[2], argv[3], argv[4]) != 0)
            return 1;
    return 0;
}

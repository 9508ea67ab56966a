/* Reliability under bad input and a hostile server, through unixODBC: the query
 * timeout (PostgreSQL behind the gateway, also with declare/fetch, and a fake
 * server that stalls), the state after a malformed data row that follows a
 * server error, SQLGetInfo, SQLColAttribute, interval escapes, SQLGetData
 * with no buffer, the login timeout, a long password and a long connection string.
 * Usage: dm_reliability DRIVER.so MESSAGES_DIR FAKE_BACKEND.py (under
 * with_gateway.sh). Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>

#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "DMSetup.h"

static SQLHENV g_env;
static char g_dir[512];
static const char* g_fake;

static double Now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* The first record's SQLSTATE ("" without one) and its text. */
static void Diag(SQLSMALLINT type, SQLHANDLE handle, char state[6], char* message, SQLSMALLINT size)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    state[0] = 0;
    message[0] = 0;
    SQLGetDiagRec(type, handle, 1, (SQLCHAR*)state, &native, (SQLCHAR*)message, size, &length);
}

static SQLRETURN TryConnect(SQLHDBC* dbc, const char* text)
{
    *dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, dbc);
    return SQLDriverConnect(*dbc, NULL, (SQLCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
}

static SQLHDBC Connect(const char* extra)
{
    char text[1024];
    snprintf(text, sizeof text, "DSN=plenth;UID=scram_user;PWD=scram_user_pw;%s", extra);
    SQLHDBC dbc;
    SQLRETURN rc = TryConnect(&dbc, text);
    if (!SQL_SUCCEEDED(rc)) {
        char state[6], message[1024];
        Diag(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
        CHECK(0, "connect %s: rc %d %s %s", extra, rc, state, message);
    }
    return dbc;
}

static void EndConnection(SQLHDBC dbc)
{
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static SQLHSTMT NewStatement(SQLHDBC dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    CHECK(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)), "alloc stmt");
    return stmt;
}

/* The first column of "select 41 + 1" on a new statement: the connection works. */
static int Answers(SQLHDBC dbc)
{
    SQLHSTMT stmt = NewStatement(dbc);
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select 41 + 1", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return SQL_SUCCEEDED(rc) && value == 42;
}

/* Runs sql with the query timeout; the return code, the state and the seconds taken. */
static SQLRETURN Timed(SQLHSTMT stmt, SQLULEN timeout, const char* sql, char state[6], double* seconds)
{
    char message[1024];
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)timeout, 0);
    const double start = Now();
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    while (SQL_SUCCEEDED(rc) && (rc = SQLFetch(stmt)) != SQL_NO_DATA && SQL_SUCCEEDED(rc)) {
    }
    *seconds = Now() - start;
    state[0] = 0;
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        Diag(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    SQLCloseCursor(stmt);
    return rc;
}

/* A 1-second timeout ends a 300-second sleep with HYT00 on the server; the connection
 * then runs queries. HYT00 shows the timeout; the bound is loose, the timeout plus a
 * minute that no busy machine reaches, where the sleep would run five. */
static void QueryTimeout(const char* extra)
{
    SQLHDBC dbc = Connect(extra);
    SQLHSTMT stmt = NewStatement(dbc);
    char state[6];
    double seconds = 0;
    SQLRETURN rc = Timed(stmt, 1, "select pg_sleep(300)", state, &seconds);
    CHECK(rc == SQL_ERROR && strcmp(state, "HYT00") == 0, "%s: rc %d state %s", extra, rc, state);
    CHECK(seconds < 61, "%s: the timeout took %.1f s", extra, seconds);
    printf("query timeout %s: %.2f s\n", extra, seconds);
    CHECK(Answers(dbc), "%s: the connection answers after the timeout", extra);
    /* The same statement runs again; 0 is no limit. */
    rc = Timed(stmt, 0, "select pg_sleep(1.2)", state, &seconds);
    CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "%s: no limit: rc %d state %s", extra, rc, state);
    rc = Timed(stmt, 5, "select 1", state, &seconds);
    CHECK(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, "%s: under the limit: rc %d state %s", extra, rc, state);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

/* Starts the fake backend with a scenario; its port, or 0. */
static int StartFake(const char* scenario, pid_t* pid)
{
    char portFile[600];
    snprintf(portFile, sizeof portFile, "%s/port-%s", g_dir, scenario);
    unlink(portFile);
    *pid = fork();
    if (*pid < 0)
        return 0;
    if (0 == *pid) {
        execlp("python3", "python3", g_fake, "--scenario", scenario, "--port-file", portFile, "--timeout", "60",
               (char*)NULL);
        _exit(127);
    }
    for (int i = 0; i < 1200; ++i) {
        FILE* f = fopen(portFile, "r");
        int port = 0;
        if (f) {
            if (1 != fscanf(f, "%d", &port))
                port = 0;
            fclose(f);
            if (port > 0)
                return port;
        }
        int status;
        if (waitpid(*pid, &status, WNOHANG) == *pid) {
            *pid = -1;
            return 0;
        }
        usleep(100000);
    }
    return 0;
}

static void StopFake(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
}

static SQLHDBC ConnectFake(int port, const char* password, const char* extra, SQLRETURN* rc)
{
    char text[12000];
    snprintf(text, sizeof text, "Driver=Orvane Plenth;Server=127.0.0.1;Port=%d;Database=d;UID=u;PWD=%s;SSLmode=disable;%s",
             port, password, extra);
    SQLHDBC dbc;
    *rc = TryConnect(&dbc, text);
    return dbc;
}

/* A server that stalls with the connection open (five minutes): HYT00 after the
 * timeout and the cancel's grace, well within a minute however busy the machine,
 * the connection then reported lost. */
static void StallingServer(void)
{
    pid_t pid;
    const int port = StartFake("stall_on_query", &pid);
    CHECK(port > 0, "the stalling fake did not start");
    if (port <= 0)
        return;
    SQLRETURN rc;
    SQLHDBC dbc = ConnectFake(port, "p", "ConnectionTimeout=1", &rc);
    CHECK(SQL_SUCCEEDED(rc), "connect to the stalling fake: rc %d", rc);
    if (SQL_SUCCEEDED(rc)) {
        SQLHSTMT stmt = NewStatement(dbc);
        char state[6];
        double seconds = 0;
        rc = Timed(stmt, 1, "select 'stall'", state, &seconds);
        CHECK(rc == SQL_ERROR && strcmp(state, "HYT00") == 0, "stall: rc %d state %s", rc, state);
        CHECK(seconds < 61, "stall: the timeout took %.1f s", seconds);
        printf("stalling server: %.2f s\n", seconds);
        rc = Timed(stmt, 1, "select 1", state, &seconds);
        CHECK(rc == SQL_ERROR && strcmp(state, "08S01") == 0, "after the stall: rc %d state %s", rc, state);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    StopFake(pid);
}

/* A malformed "D" message after an unrelated server error: 08S01 or HY000, never the
 * earlier 22012. */
static void BadRowAfterError(void)
{
    pid_t pid;
    const int port = StartFake("error_then_bad_row", &pid);
    CHECK(port > 0, "the bad-row fake did not start");
    if (port <= 0)
        return;
    SQLRETURN rc;
    SQLHDBC dbc = ConnectFake(port, "p", "", &rc);
    CHECK(SQL_SUCCEEDED(rc), "connect to the bad-row fake: rc %d", rc);
    if (SQL_SUCCEEDED(rc)) {
        SQLHSTMT stmt = NewStatement(dbc);
        char state[6];
        double seconds = 0;
        rc = Timed(stmt, 0, "select 1/0", state, &seconds);
        CHECK(rc == SQL_ERROR && strcmp(state, "22012") == 0, "1/0: rc %d state %s", rc, state);
        rc = Timed(stmt, 0, "select 'bad_row'", state, &seconds);
        CHECK(rc == SQL_ERROR && (strcmp(state, "08S01") == 0 || strcmp(state, "HY000") == 0),
              "bad row: rc %d state %s", rc, state);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    StopFake(pid);
}

/* A 10,000-character password: the server refuses it (SCRAM at the fake), never
 * "out of memory". */
static void LongPassword(void)
{
    pid_t pid;
    const int port = StartFake("scram_good", &pid);
    CHECK(port > 0, "the SCRAM fake did not start");
    if (port <= 0)
        return;
    static char password[10001];
    memset(password, 'p', 10000);
    password[10000] = 0;
    SQLRETURN rc;
    SQLHDBC dbc = ConnectFake(port, password, "", &rc);
    char state[6], message[2048];
    Diag(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
    CHECK(rc == SQL_ERROR, "long password: rc %d", rc);
    CHECK(strstr(message, "out of memory") == NULL, "long password: %s %s", state, message);
    CHECK(strstr(message, "password authentication failed") != NULL || strcmp(state, "HY090") == 0,
          "long password: %s %s", state, message);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    StopFake(pid);
}

/* A port that accepts the connection but never answers: the login timeout gives HYT00. */
static void LoginTimeout(void)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    CHECK(bind(listener, (struct sockaddr*)&addr, sizeof addr) == 0 && listen(listener, 4) == 0 &&
              getsockname(listener, (struct sockaddr*)&addr, &size) == 0,
          "silent listener");
    char text[512];
    snprintf(text, sizeof text, "Driver=Orvane Plenth;Server=127.0.0.1;Port=%d;Database=d;UID=u;PWD=p;SSLmode=disable",
             ntohs(addr.sin_port));
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc);
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)1, 0);
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    char state[6], message[1024];
    Diag(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
    CHECK(rc == SQL_ERROR && strcmp(state, "HYT00") == 0, "login timeout: rc %d %s %s", rc, state, message);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    close(listener);
}

/* A 60,000-character connection string: a clear diagnostic, no source path or type code. */
static void LongConnectionString(void)
{
    static char text[60100];
    strcpy(text, "DSN=plenth;UID=scram_user;PWD=scram_user_pw;ApplicationName=");
    size_t at = strlen(text);
    memset(text + at, 'a', 60000);
    text[at + 60000] = 0;
    SQLHDBC dbc;
    SQLRETURN rc = TryConnect(&dbc, text);
    char state[6], message[2048];
    Diag(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
    if (!SQL_SUCCEEDED(rc)) {
        CHECK(strstr(message, "../") == NULL && strstr(message, "of type") == NULL && strstr(message, ".cpp") == NULL,
              "long connection string: %s %s", state, message);
        CHECK(strcmp(state, "HY000") != 0, "long connection string: %s %s", state, message);
    } else {
        SQLDisconnect(dbc);
    }
    printf("long connection string: rc %d %s %s\n", rc, state, message);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* SQLGetInfo, SQLColAttribute, SQLGetData with no buffer and the interval escape. */
static void SmallDiagnostics(void)
{
    SQLHDBC dbc = Connect("");
    char state[6], message[1024];
    SQLUINTEGER value = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetInfo(dbc, 9999, &value, sizeof value, &length);
    Diag(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
    CHECK(rc == SQL_ERROR && strcmp(state, "HY096") == 0, "SQLGetInfo 9999: rc %d %s %s", rc, state, message);

    SQLHSTMT stmt = NewStatement(dbc);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"select 'hello'::varchar(20) as v", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "select hello: rc %d", rc);
    SQLLEN numeric = 0;
    for (int withPointer = 0; withPointer < 2; ++withPointer) {
        rc = SQLColAttribute(stmt, 1, 9999, NULL, 0, NULL, withPointer ? &numeric : NULL);
        Diag(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
        CHECK(rc == SQL_ERROR && strcmp(state, "HY091") == 0, "SQLColAttribute 9999 (pointer %d): rc %d %s",
              withPointer, rc, state);
    }
    rc = SQLFetch(stmt);
    CHECK(SQL_SUCCEEDED(rc), "fetch hello: rc %d", rc);
    /* BufferLength 0 answers the length, known here, then the value is read whole. */
    char buffer[8];
    SQLLEN indicator = 0;
    rc = SQLGetData(stmt, 1, SQL_C_CHAR, buffer, 0, &indicator);
    CHECK(rc == SQL_SUCCESS_WITH_INFO && indicator == 5, "SQLGetData BufferLength 0: rc %d length %ld", rc,
          (long)indicator);
    SQLWCHAR wide[8];
    rc = SQLGetData(stmt, 1, SQL_C_WCHAR, wide, 0, &indicator);
    CHECK(rc == SQL_SUCCESS_WITH_INFO && indicator == 5 * (SQLLEN)sizeof(SQLWCHAR),
          "SQLGetData SQL_C_WCHAR BufferLength 0: rc %d length %ld", rc, (long)indicator);
    rc = SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
    CHECK(SQL_SUCCEEDED(rc) && indicator == 5 && strcmp(buffer, "hello") == 0, "SQLGetData after: rc %d %s", rc,
          buffer);
    SQLCloseCursor(stmt);

    rc = SQLExecDirect(stmt, (SQLCHAR*)"select {interval '1' bogus}", SQL_NTS);
    Diag(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    CHECK(rc == SQL_ERROR && strcmp(state, "42000") == 0, "interval '1' bogus: rc %d %s %s", rc, state, message);
    SQLCloseCursor(stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EndConnection(dbc);
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        printf("FAIL usage: dm_reliability DRIVER.so MESSAGES_DIR FAKE_BACKEND.py\n");
        return 1;
    }
    g_fake = argv[3];
    WriteDataSources(argv[1], argv[2], "", "");
    snprintf(g_dir, sizeof g_dir, "%s", getenv("PLENTH_TEST_DIR"));
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);

    QueryTimeout("");
    QueryTimeout("UseDeclareFetch=1");
    StallingServer();
    BadRowAfterError();
    LongPassword();
    LoginTimeout();
    LongConnectionString();
    SmallDiagnostics();

    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    printf("%d failures\n", g_failures);
    return g_failures ? 1 : 0;
}

/* Procedure calls through unixODBC against the scripted fake backend
 * (tests/peers/fake_scenarios_procedures.py), whose CALL takes only the input
 * and input/output arguments and answers with a row of the output values:
 * OUT arguments come back into their bound buffers, in the plain and the
 * return-value form, and every check against the procedure catalog refuses
 * the call with its text before anything is sent.
 * Usage: dm_procedures DRIVER.so MESSAGES_DIR FAKE_BACKEND.py
 * Prints "FAIL ..." for every failed check. */
#include <sql.h>
#include <sqlext.h>

#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DMSetup.h"

static char g_dir[256];

/* Starts the fake backend's procedure scenario; its port, or 0. */
static int StartFake(const char* script, pid_t* pid)
{
    char portFile[512], record[512];
    snprintf(portFile, sizeof portFile, "%s/port", g_dir);
    snprintf(record, sizeof record, "%s/received", g_dir);
    *pid = fork();
    if (*pid < 0)
        return 0;
    if (0 == *pid) {
        execlp("python3", "python3", script, "--scenario", "procedure_out_args", "--port-file", portFile,
               "--record", record, "--timeout", "60", (char*)NULL);
        _exit(127);
    }
    /* Python starts slowly on a loaded machine: wait as long as it lives. */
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

/* The SQLSTATE of the statement's first record, its message in message. */
static const char* State(SQLHSTMT stmt, char* message, size_t size)
{
    static char state[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    state[0] = 0;
    message[0] = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)state, &native, (SQLCHAR*)message,
                                     (SQLSMALLINT)size, &length)))
        state[0] = 0;
    return state;
}

static int EndsWith(const char* text, const char* tail)
{
    const size_t n = strlen(text), m = strlen(tail);
    return n >= m && 0 == strcmp(text + n - m, tail);
}

/* Output arguments come back from the answer row of the rebuilt CALL. */
static void TestOutputArguments(SQLHDBC dbc)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    char message[1024];

    /* (a int, OUT r int): r = a * 7 */
    SQLINTEGER a = 6, r = -1;
    SQLLEN aIndicator = 0, rIndicator = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &aIndicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r, 0, &rIndicator);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"{call dm_out(?, ?)}", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "out call rc %d %s %s", rc, State(stmt, message, sizeof message), message);
    CHECK(42 == r && (SQLLEN)sizeof(SQLINTEGER) == rIndicator, "out value %d (%ld)", (int)r, (long)rIndicator);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    /* {? = call ...} on (OUT r int, a int): r = a + 100 */
    a = 5;
    r = -1;
    SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r, 0, &rIndicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &aIndicator);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"{? = call dm_ret(?)}", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "return value call rc %d %s %s", rc, State(stmt, message, sizeof message), message);
    CHECK(105 == r && (SQLLEN)sizeof(SQLINTEGER) == rIndicator, "return value %d (%ld)", (int)r, (long)rIndicator);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    /* (a int, OUT r int, INOUT n int, OUT t text), prepared and run twice:
     * r = a + n, n = n * 2, t = "a:n". */
    SQLINTEGER n = 4;
    char t[16] = "";
    SQLLEN nIndicator = 0, tIndicator = 0;
    rc = SQLPrepare(stmt, (SQLCHAR*)"{call dm_two(?, ?, ?, ?)}", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "prepare rc %d %s %s", rc, State(stmt, message, sizeof message), message);
    a = 3;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &aIndicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r, 0, &rIndicator);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &nIndicator);
    SQLBindParameter(stmt, 4, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, t, sizeof t, &tIndicator);
    for (int round = 0; round < 2; ++round) {
        rc = SQLExecute(stmt);
        CHECK(SQL_SUCCESS == rc, "round %d: rc %d %s %s", round, rc, State(stmt, message, sizeof message), message);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    /* Round one: r 7, n 8, t "3:4"; round two starts from n 8. */
    CHECK(11 == r && 16 == n && 0 == strcmp("3:8", t) && 3 == tIndicator, "two: r %d n %d t %s (%ld)", (int)r,
          (int)n, t, (long)tIndicator);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    /* A call answered without a row gives no output value: NULL. */
    r = -1;
    rIndicator = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &aIndicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &r, 0, &rIndicator);
    rc = SQLExecDirect(stmt, (SQLCHAR*)"{call dm_silent(?, ?)}", SQL_NTS);
    CHECK(SQL_SUCCESS == rc, "rowless call rc %d %s %s", rc, State(stmt, message, sizeof message), message);
    CHECK(-1 == r && SQL_NULL_DATA == rIndicator, "rowless call wrote %d (%ld)", (int)r, (long)rIndicator);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Calls that do not fit the procedure's catalog row are refused with
 * HY000 and their text. */
static void TestRefusedCalls(SQLHDBC dbc)
{
    static const struct {
        const char* sql;
        int params;
        const char* text;
    } cases[] = {
        {"{call dm_twice(?)}", 1,
         "There is more than one procedures of different argument types but share the same name."},
        {"{? = call dm_two_out(?)}", 2,
         "Only one output parameter is allowed if the syntax {? = call "
         "procedure_name([parameter][,[parameter]]...)} is used."},
        {"{? = call dm_out(?)}", 2,
         "The OUT parameter has to be declared first in the stored procedure signature if the syntax "
         "{? = call procedure_name([parameter][,[parameter]]...)} is used."},
        {"{call dm_out(?)}", 1, "The number of parameters does not match the number of arguments of the stored "
                                "procedure. "},
        {"{call dm_in(?, ?)}", 2, "The number of parameters does not match the number of arguments of the stored "
                                  "procedure. "},
        {"{call dm_out(?, , ?)}", 2, "Default parameter is not yet supported in procedure calls."},
    };
    SQLINTEGER values[2] = {1, 2};
    SQLLEN indicators[2] = {0, 0};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        for (int p = 0; p < cases[i].params; ++p)
            SQLBindParameter(stmt, (SQLUSMALLINT)(p + 1), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                             &values[p], 0, &indicators[p]);
        char message[1024], tail[512];
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)cases[i].sql, SQL_NTS);
        const char* state = State(stmt, message, sizeof message);
        snprintf(tail, sizeof tail, "The statement could not be prepared: [SQLState HY000] %s", cases[i].text);
        CHECK(SQL_ERROR == rc && 0 == strcmp("HY000", state) && EndsWith(message, tail), "%s: rc %d %s %s",
              cases[i].sql, rc, state, message);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* What reached the fake backend: the rebuilt calls without their output
 * arguments, and no call that was refused (six texts: the prepared call is
 * described once and sent at each of its two executions). */
static void CheckWire(void)
{
    char path[512];
    snprintf(path, sizeof path, "%s/received", g_dir);
    FILE* f = fopen(path, "rb");
    static char wire[1 << 16];
    size_t n = f ? fread(wire, 1, sizeof wire - 1, f) : 0;
    if (f)
        fclose(f);
    /* The record holds NUL bytes: make them blanks to search it as text. */
    for (size_t i = 0; i < n; ++i)
        if (!wire[i])
            wire[i] = ' ';
    wire[n] = 0;
    static const char* const sent[] = {"CALL dm_out(($1));", "CALL dm_ret(($1));", "CALL dm_two(($1),($2));"};
    int calls = 0;
    for (const char* p = wire; (p = strstr(p, "CALL ")); ++p)
        ++calls;
    for (size_t i = 0; i < sizeof sent / sizeof sent[0]; ++i)
        CHECK(strstr(wire, sent[i]), "%s not sent", sent[i]);
    CHECK(6 == calls, "%d calls sent", calls);
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        printf("FAIL usage: dm_procedures DRIVER.so MESSAGES_DIR FAKE_BACKEND.py\n");
        return 1;
    }
    setlocale(LC_ALL, "C.UTF-8");
    const char* tmp = getenv("TMPDIR");
    snprintf(g_dir, sizeof g_dir, "%s/plenth-dmproc.XXXXXX", tmp && tmp[0] ? tmp : "/tmp");
    if (!mkdtemp(g_dir)) {
        printf("FAIL no temporary folder\n");
        return 1;
    }
    pid_t fake = -1;
    const int port = StartFake(argv[3], &fake);
    if (!port) {
        printf("FAIL the fake backend did not start\n");
        return 1;
    }
    char text[32];
    snprintf(text, sizeof text, "%d", port);
    setenv("PLENTH_TEST_DIR", g_dir, 1);
    setenv("PLENTH_GATEWAY_PORT", text, 1);
    WriteDataSources(argv[1], argv[2], "UID=u\nPWD=p\n", "");

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(SQLLEN)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)"plenth", SQL_NTS, NULL, 0, NULL, 0);
    CHECK(SQL_SUCCEEDED(rc), "connect rc %d", rc);
    if (SQL_SUCCEEDED(rc)) {
        TestOutputArguments(dbc);
        TestRefusedCalls(dbc);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);

    /* The fake ends once its connection closes. */
    int status = 0;
    if (fake > 0 && waitpid(fake, &status, 0) != fake)
        kill(fake, SIGKILL);
    if (SQL_SUCCEEDED(rc))
        CheckWire();
    static const char* const files[] = {"port", "received", "odbc.ini", "odbcinst.ini", "driver.ini"};
    for (size_t i = 0; i < sizeof files / sizeof files[0]; ++i) {
        char path[512];
        snprintf(path, sizeof path, "%s/%s", g_dir, files[i]);
        unlink(path);
    }
    rmdir(g_dir);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

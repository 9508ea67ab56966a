/* Loads the driver with dlopen, no driver manager in between, and checks the
 * entry frame: the driver's life, handle checks, the diagnostics exports and
 * the caller's floating-point environment.
 *
 *   entry_harness <driver.so> main <UTF-16|UTF-32>
 *   entry_harness <driver.so> exit <0|1>     (relaxed-unload setting)
 *
 * Prints "FAIL ..." lines and exits 1 on a failed check; "exit" prints what
 * the exports answered from an exit handler. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fenv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

/* Resolves the driver's exports by name and checks their return codes, diagnostic records, log
   lines and floating-point side effects. The settings file and environment variables are written
   first, then the library is loaded, then either the full run of checks or the exit-handler probe
   follows. The full run depends on its order: the first calls need a process that has no
   environment yet, and later helpers reuse the environment it made. A failed check is printed and
   counted in g_failures and the run goes on, whereas a missing export ends it at once. */
typedef SQLRETURN (*AllocFn)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
typedef SQLRETURN (*FreeFn)(SQLSMALLINT, SQLHANDLE);
typedef SQLRETURN (*GetEnvAttrFn)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
typedef SQLRETURN (*SetEnvAttrFn)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
typedef SQLRETURN (*DiagFieldFn)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                 SQLSMALLINT, SQLSMALLINT*);
typedef SQLRETURN (*DiagRecFn)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*,
                               SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);
typedef SQLRETURN (*DiagRecWFn)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLWCHAR*, SQLINTEGER*,
                                SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*);

static AllocFn pAlloc;
static FreeFn pFree;
static GetEnvAttrFn pGetEnvAttr;
static SetEnvAttrFn pSetEnvAttr;
/* Both field exports fit one type because the value is an untyped pointer; the record exports
   differ in their character types and need two. */
static DiagFieldFn pDiagField, pDiagFieldW;
static DiagRecFn pDiagRec;
static DiagRecWFn pDiagRecW;

static int g_failures;
static char g_dir[256];
static char g_stderrPath[300];
static int g_unit = 2; /* bytes per driver-manager code unit */
/* Global because an atexit handler takes no arguments. */
static SQLHENV g_exitEnv;
static void* g_lib;

/* The do/while makes this a single statement, so it can stand under an if without braces. The
   condition is evaluated once and may hold the driver call itself; the message arguments are
   evaluated only on failure. */
#define CHECK(cond, ...)                                   \
    do {                                                   \
        if (!(cond)) {                                     \
            ++g_failures;                                  \
            printf("FAIL line %d: ", __LINE__);            \
            printf(__VA_ARGS__);                           \
            printf("\n");                                  \
        }                                                  \
    } while (0)

/* Stops the program on a missing name, because later checks would otherwise call through a null
   pointer. */
static void* Sym(void* lib, const char* name)
{
    void* p = dlsym(lib, name);
    if (!p) {
        printf("FAIL missing export %s\n", name);
        exit(1);
    }
    return p;
}

/* The extra text lands at the end of the [Driver] section, so it must be complete key=value lines.
   LogHas relies on the log level and path written here. */
static void WriteIni(const char* extra)
{
    char path[320];
    snprintf(path, sizeof path, "%s/driver.ini", g_dir);
    FILE* f = fopen(path, "w");
    fprintf(f, "[Driver]\nLogLevel=6\nLogPath=%s\nErrorMessagesPath=%s\n%s", g_dir, PLENTH_MESSAGES_DIR,
            extra);
    fclose(f);
    setenv("TALVIK_ORVANEPLENTH_ODBC_INI", path, 1);
    /* A value inherited from the calling shell would otherwise stay visible to the driver. */
    unsetenv("TALVIKORVANEPLENTHODBCINI");
    setenv("HOME", g_dir, 1);
    setenv("TMPDIR", g_dir, 1);
    setenv("ODBCSYSINI", g_dir, 1);
    setenv("ODBCINI", path, 1);
}

/* Standard error goes to a file between Capture() and Captured(). */
static int g_savedStderr = -1;
/* The duplicate keeps the real standard error open while the stream points at the file. There is
   one saved descriptor, so each call needs its Captured() before the next Capture(). */
static void Capture(void)
{
    fflush(stderr);
    g_savedStderr = dup(2);
    /* Mode "w" empties the file, so a capture never shows text from the one before. */
    FILE* f = freopen(g_stderrPath, "w", stderr);
    (void)f;
}
/* Returns a static buffer that the next call overwrites, with at most 4095 bytes of the text; a
   file that cannot be opened gives an empty string. */
static const char* Captured(void)
{
    static char text[4096];
    /* Must come before dup2, or text still buffered would go to the restored standard error
       instead of the file. */
    fflush(stderr);
    dup2(g_savedStderr, 2);
    close(g_savedStderr);
    FILE* f = fopen(g_stderrPath, "r");
    size_t n = f ? fread(text, 1, sizeof text - 1, f) : 0;
    text[n] = 0;
    if (f)
        fclose(f);
    return text;
}

/* Whether any log file in the folder holds the text. */
static int LogHas(const char* needle)
{
    /* The search covers everything logged so far in the run, not just the last call, so a needle
       proves something only if no earlier step logs it. A folder that cannot be opened counts as
       "not found". */
    DIR* d = opendir(g_dir);
    struct dirent* e;
    int found = 0;
    while (d && !found && (e = readdir(d))) {
        if (!strstr(e->d_name, ".log"))
            continue;
        char path[600];
        snprintf(path, sizeof path, "%s/%s", g_dir, e->d_name);
        FILE* f = fopen(path, "r");
        /* Static to keep a megabyte off the stack. Text past the first 1048575 bytes of a file is
           not searched. */
        static char buf[1 << 20];
        size_t n = f ? fread(buf, 1, sizeof buf - 1, f) : 0;
        buf[n] = 0;
        if (f)
            fclose(f);
        found = strstr(buf, needle) != NULL;
    }
    if (d)
        closedir(d);
    return found;
}

/* Wide text of the driver-manager encoding as ASCII. */
static void Narrow(const void* wide, int units, char* out)
{
    /* Takes the first byte of each unit, which is the character for ASCII text in little-endian
       order: with 4-byte units, character 3 is read from byte 12. The output needs room for units
       + 1 bytes. */
    const unsigned char* b = (const unsigned char*)wide;
    int i;
    for (i = 0; i < units; ++i)
        out[i] = (char)b[i * g_unit];
    out[units] = 0;
}

static void CheckNotAlive(const char* fn, const char* text)
{
    char expect[128];
    snprintf(expect, sizeof expect, "CInterface/CInterface:%s:", fn);
    CHECK(strstr(text, expect) && strstr(text, text[0] ? "Driver" : "x"), "%s line missing: %s", fn, text);
}

/* Reads of one environment's diagnostics; none may change the records. */
static void CheckDiagnostics(SQLHENV env)
{
    SQLINTEGER value = 0;
    /* This failure leaves the single record that the reads below all work on. */
    SQLRETURN rc = pSetEnvAttr(env, 99999, (SQLPOINTER)1, 0);
    CHECK(rc == SQL_ERROR, "SetEnvAttr of an unknown attribute: %d", rc);

    /* The start value -1 keeps an output the driver never wrote from passing as a count. */
    SQLINTEGER count = -1;
    rc = pDiagField(SQL_HANDLE_ENV, env, 0, SQL_DIAG_NUMBER, &count, 0, NULL);
    CHECK(rc == SQL_SUCCESS && count == 1, "records: rc %d count %d", rc, (int)count);

    /* The full message, read wide with room to spare. */
    unsigned char wstate[6 * 4 + 4] = {0};
    /* Sized for 4-byte units, so it holds 1024 characters in either encoding; the length passed to
       the wide record call counts characters, not bytes. */
    unsigned char wmsg[1024 * 4] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT wlen = -1;
    rc = pDiagRecW(SQL_HANDLE_ENV, env, 1, (SQLWCHAR*)wstate, &native, (SQLWCHAR*)wmsg, 1024, &wlen);
    char state[8], full[1100];
    Narrow(wstate, 5, state);
    /* A message longer than 12 characters makes sure that the "ten" case below really cuts the
       text. */
    CHECK(rc == SQL_SUCCESS && wlen > 12, "wide record: rc %d len %d", rc, wlen);
    Narrow(wmsg, wlen, full);
    /* The reference length for all four forms. The plain and wide lengths can be compared with it
       only while the message is ASCII. */
    const int n = (int)strlen(full);

    struct {
        const char* name;
        int length;     /* buffer length given; -1 negative */
        int nullBuffer; /* value pointer null */
        SQLRETURN rc;
    } cases[] = {
        {"zero", 0, 0, SQL_SUCCESS_WITH_INFO},
        {"ten", 10, 0, SQL_SUCCESS_WITH_INFO},
        {"exact", 0 /* n + 1 */, 0, SQL_SUCCESS},
        {"one short", 0 /* n */, 0, SQL_SUCCESS_WITH_INFO},
        {"null", 10, 1, SQL_SUCCESS},
        {"negative", -1, 0, SQL_ERROR},
    };
    /* These two depend on the message. With n = 50, a length of 51 holds the text and its
       terminator and gives plain success, while 50 keeps 49 characters and must report the cut. */
    cases[2].length = n + 1;
    cases[3].length = n;
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const int cap = cases[i].length;
        int form;
        for (form = 0; form < 4; ++form) { /* plain rec, plain field, wide rec, wide field */
            /* Must stay larger than (n + 1) * g_unit, because the byte just after the given length
               is read as a guard: 50 characters in UTF-32 take 204 bytes with the terminator, and
               buf[204] is checked. */
            unsigned char buf[2048];
            /* The fill marks bytes the driver did not touch; likewise -7 marks a length it never
               set. */
            memset(buf, 0x7e, sizeof buf);
            SQLSMALLINT len = -7;
            const int wide = form >= 2;
            /* The wide field call takes its length in bytes, the wide record call in characters. A
               cap of 10 with 4-byte units is passed as 40 to form 3 and as 10 to form 2. */
            const SQLSMALLINT bufLen =
                cap < 0 ? -1 : (SQLSMALLINT)((form == 3) ? cap * g_unit : cap);
            void* p = cases[i].nullBuffer ? NULL : buf;
            if (form == 0)
                rc = pDiagRec(SQL_HANDLE_ENV, env, 1, NULL, NULL, p, bufLen, &len);
            else if (form == 1 || form == 3)
                rc = (form == 1 ? pDiagField : pDiagFieldW)(SQL_HANDLE_ENV, env, 1, SQL_DIAG_MESSAGE_TEXT,
                                                            p, bufLen, &len);
            else
                rc = pDiagRecW(SQL_HANDLE_ENV, env, 1, NULL, NULL, p, bufLen, &len);
            const int unit = wide ? g_unit : 1;
            /* Form 3 also reports bytes, so its length is brought back to characters before
               comparing. */
            const int reported = (form == 3) ? len / g_unit : len;
            CHECK(rc == cases[i].rc, "%s form %d: rc %d", cases[i].name, form, rc);
            /* The negative case ends here; going on would use the negative cap as an index. */
            if (rc == SQL_ERROR) {
                CHECK(buf[0] == 0x7e, "%s form %d wrote on error", cases[i].name, form);
                continue;
            }
            /* The full length is expected even when the copy is cut or there is no buffer at all. */
            CHECK(reported == n, "%s form %d: length %d, want %d", cases[i].name, form, len, n);
            if (cases[i].nullBuffer)
                continue;
            /* Nothing past the buffer, and a terminated (maybe cut) copy. */
            CHECK(buf[cap * unit] == 0x7e, "%s form %d wrote past the buffer", cases[i].name, form);
            /* There is no terminator to look for, and kept would come out as -1. */
            if (cap == 0)
                continue;
            /* The last place goes to the terminator: a cap of 10 keeps 9 characters, and a cap of
               n + 1 keeps all n. */
            const int kept = cap - 1 < n ? cap - 1 : n;
            char got[1100];
            if (wide)
                Narrow(buf, kept, got);
            else
                memcpy(got, buf, (size_t)kept), got[kept] = 0;
            CHECK(strncmp(got, full, (size_t)kept) == 0, "%s form %d text '%s'", cases[i].name, form, got);
            int z;
            /* The terminator is a whole unit, so in UTF-32 four zero bytes are required. */
            for (z = 0; z < unit; ++z)
                CHECK(buf[kept * unit + z] == 0, "%s form %d not terminated", cases[i].name, form);
        }
    }

    /* The plain SQLSTATE, with a null message buffer. */
    SQLCHAR pstate[6] = "xxxxx";
    /* The buffer starts as "xxxxx", so a state that was not written cannot match. */
    rc = pDiagRec(SQL_HANDLE_ENV, env, 1, pstate, &native, NULL, 0, NULL);
    CHECK(rc == SQL_SUCCESS && strcmp((char*)pstate, state) == 0, "plain state %d '%s' vs '%s'", rc,
          (char*)pstate, state);

    /* Row and column numbers exist for statements only. */
    SQLLEN row = 77;
    rc = pDiagField(SQL_HANDLE_ENV, env, 1, SQL_DIAG_ROW_NUMBER, &row, 0, NULL);
    /* The refused call must also leave the output alone, hence the 77. */
    CHECK(rc == SQL_ERROR && row == 77, "row number off a statement: %d", rc);
    rc = pDiagFieldW(SQL_HANDLE_ENV, env, 1, SQL_DIAG_COLUMN_NUMBER, &value, 0, NULL);
    CHECK(rc == SQL_ERROR, "column number off a statement: %d", rc);

    /* Past the last record; and the record is still there, alone. */
    rc = pDiagRec(SQL_HANDLE_ENV, env, 2, pstate, &native, NULL, 0, NULL);
    CHECK(rc == SQL_NO_DATA, "second record: %d", rc);
    count = -1;
    /* Reading diagnostics must not clear them, unlike other calls on the handle. */
    pDiagField(SQL_HANDLE_ENV, env, 0, SQL_DIAG_NUMBER, &count, 0, NULL);
    CHECK(count == 1, "records after the reads: %d", (int)count);
}

/* Plants known exception flags and traps, calls into the driver and expects both back unchanged.
   While the traps are on, a division by zero, invalid operation or overflow that reaches the
   processor unmasked raises SIGFPE and ends the program. The environment must already have its
   ODBC version set. */
static void CheckFloatingPoint(SQLHENV env)
{
    feclearexcept(FE_ALL_EXCEPT);
    feraiseexcept(FE_INEXACT);
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    SQLINTEGER version = 0;
    SQLRETURN rc = pGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &version, 0, NULL);
    SQLCHAR text[64];
    pDiagRec(SQL_HANDLE_ENV, env, 1, NULL, NULL, text, sizeof text, NULL);
    /* Flags and traps are saved and the traps switched off before the first CHECK, so that the
       formatting and printing of a failure cannot disturb what is measured. */
    const int flags = fetestexcept(FE_ALL_EXCEPT);
    const int traps = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    CHECK(rc == SQL_SUCCESS, "GetEnvAttr: %d", rc);
    CHECK(flags == FE_INEXACT, "flags after the calls: %#x", flags);
    CHECK(traps == (FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), "traps after the calls: %#x", traps);

    /* No trap enabled: the caller's flags alone, through a failing call too. */
    feraiseexcept(FE_UNDERFLOW | FE_INEXACT);
    /* An ODBC version of 12345 takes the driver down its error path; only the flags are judged,
       not the return code. */
    pSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)12345, 0);
    pDiagRec(SQL_HANDLE_ENV, env, 1, NULL, NULL, text, sizeof text, NULL);
    const int plainFlags = fetestexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    CHECK(plainFlags == (FE_UNDERFLOW | FE_INEXACT), "flags without traps: %#x", plainFlags);
    CHECK(fegetexcept() == 0, "traps appeared: %#x", fegetexcept());
}

typedef SQLRETURN (*EndTranFn)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
typedef SQLRETURN (*GetFunctionsFn)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*);
typedef SQLRETURN (*GetInfoFn)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);

/* SQLEndTran's handle types and the invalid-handle outputs of the
 * information exports. */
static void CheckConnectionEntries(void* lib)
{
    EndTranFn endTran = (EndTranFn)Sym(lib, "SQLEndTran");
    GetFunctionsFn getFunctions = (GetFunctionsFn)Sym(lib, "SQLGetFunctions");
    GetInfoFn getInfoW = (GetInfoFn)Sym(lib, "SQLGetInfoW");
    SQLHANDLE env = NULL, dbc = NULL;
    /* Works on an environment of its own, so the record counts are not mixed up with those left by
       the earlier checks. */
    CHECK(pAlloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_SUCCESS, "environment");
    CHECK(pSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0) == SQL_SUCCESS, "version");
    SQLINTEGER count = -1;
    SQLRETURN rc = endTran(SQL_HANDLE_ENV, env, SQL_COMMIT);
    pDiagField(SQL_HANDLE_ENV, env, 0, SQL_DIAG_NUMBER, &count, 0, NULL);
    /* The call must fail without leaving a record, which is why an error goes together with a
       count of 0. */
    CHECK(rc == SQL_ERROR && count == 0, "EndTran on an environment without connections: %d, %ld records", rc,
          (long)count);
    CHECK(endTran(SQL_HANDLE_STMT, env, SQL_COMMIT) == SQL_INVALID_HANDLE, "EndTran with handle type 3");
    pDiagField(SQL_HANDLE_ENV, env, 0, SQL_DIAG_NUMBER, &count, 0, NULL);
    CHECK(count == 0, "EndTran with handle type 3 left %ld records", (long)count);

    /* Both start at 7, so the zeros expected below can only have been written by the driver. */
    SQLUSMALLINT supported = 7;
    SQLSMALLINT length = 7;
    CHECK(getFunctions((SQLHDBC)0x5, SQL_API_SQLGETINFO, &supported) == SQL_INVALID_HANDLE && supported == 0,
          "GetFunctions on an unknown handle: %u", supported);
    CHECK(getInfoW((SQLHDBC)0x5, SQL_DBMS_NAME, NULL, 0, &length) == SQL_INVALID_HANDLE && length == 0,
          "GetInfoW on an unknown handle: %d", length);
    /* Before connecting the function list is refused. */
    CHECK(pAlloc(SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS, "connection");
    rc = getFunctions(dbc, SQL_API_SQLGETINFO, &supported);
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    pDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, NULL, 0, NULL);
    /* HY010 is ODBC's function sequence error. */
    CHECK(rc == SQL_ERROR && 0 == strcmp((char*)state, "HY010"), "GetFunctions before connecting: %d %s", rc,
          state);

    /* The plain connect bodies: a user name of 40000 bytes does not fit the
     * wide length and fails before connecting with HY090; an
     * output buffer past the wide capacity is used up to it (the connection
     * then fails for want of a server, not for the buffer). */
    typedef SQLRETURN (*ConnectFn)(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT);
    typedef SQLRETURN (*DriverConnectFn)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                         SQLSMALLINT*, SQLUSMALLINT);
    ConnectFn connect = (ConnectFn)Sym(lib, "SQLConnect");
    DriverConnectFn driverConnect = (DriverConnectFn)Sym(lib, "SQLDriverConnect");
    /* 40000 is above 32767, the most an SQLSMALLINT holds, so the name is passed as SQL_NTS and
       the driver has to measure it. */
    static SQLCHAR user[40001];
    memset(user, 'u', 40000);
    user[40000] = 0;
    SQLCHAR message[512] = "";
    rc = connect(dbc, (SQLCHAR*)"none", SQL_NTS, user, SQL_NTS, (SQLCHAR*)"pw", SQL_NTS);
    pDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, NULL);
    /* Past what SQLSMALLINT holds: HY090, with no source location or type
     * code (the range-tested cast's HY000 record would show both, where bad
     * input gets a clear diagnostic). */
    CHECK(rc == SQL_ERROR && 0 == strcmp((char*)state, "HY090") && !strstr((char*)message, "DoSynchronously") &&
              !strstr((char*)message, "CInterface/") && !strstr((char*)message, "of type"),
          "SQLConnect with a 40000-byte user name: %d %s %s", rc, state, message);
    static SQLCHAR out[20001];
    /* The fill shows afterwards whether the failed connect touched the buffer, at its first byte
       or at its last. */
    memset(out, '#', sizeof out);
    SQLSMALLINT outLength = 0;
    rc = driverConnect(dbc, NULL, (SQLCHAR*)"Server=127.0.0.1;Port=1;Database=none;UID=u;PWD=p", SQL_NTS, out,
                       20000, &outLength, SQL_DRIVER_NOPROMPT);
    /* Emptied so that the message of the SQLConnect failure is not examined again if this call
       leaves no record. */
    message[0] = 0;
    pDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, NULL);
    CHECK(rc == SQL_ERROR && !strstr((char*)message, "cannot be cast"),
          "SQLDriverConnect with BufferLength 20000: %d %s %s", rc, state, message);
    /* A failed attempt copies nothing back into the application's buffer. */
    CHECK(out[0] == '#' && out[19999] == '#', "SQLDriverConnect failure wrote the output buffer");
    /* The connection goes first, because an environment cannot be freed while it still has one. */
    CHECK(pFree(SQL_HANDLE_DBC, dbc) == SQL_SUCCESS, "free connection");
    CHECK(pFree(SQL_HANDLE_ENV, env) == SQL_SUCCESS, "free environment");
}

/* Walks through the driver's life: calls with no environment, two environments at once, bad and
   freed handles, the helper checks, then release and a new start. The order carries meaning, since
   the same bad call gives SQL_ERROR while no driver exists and SQL_INVALID_HANDLE once one does. */
static int Main(void)
{
    /* The value 0x1 is merely a non-null pointer for the calls made before the driver exists. */
    SQLHANDLE env = NULL, env2 = NULL, dbc = NULL, h = (SQLHANDLE)0x1;
    SQLINTEGER value = 0;
    SQLRETURN rc;

    /* Before any environment. */
    Capture();
    /* Without an environment there is no handle to hold a record, so the complaint is looked for
       on standard error. */
    rc = pGetEnvAttr(NULL, SQL_ATTR_ODBC_VERSION, &value, 0, NULL);
    const char* text = Captured();
    CHECK(rc == SQL_ERROR, "GetEnvAttr before an environment: %d", rc);
    CHECK(strstr(text, "CInterface/CInterface:SQLGetEnvAttr:") && strstr(text, "Driver not yet initialized!"),
          "stderr: %s", text);
    Capture();
    rc = pAlloc(SQL_HANDLE_DBC, h, &dbc);
    text = Captured();
    CHECK(rc == SQL_ERROR && strstr(text, ":SQLAllocHandle:") && strstr(text, "not yet initialized"),
          "AllocHandle(DBC) before an environment: %d %s", rc, text);
    Capture();
    rc = pFree(SQL_HANDLE_ENV, h);
    text = Captured();
    CHECK(rc == SQL_ERROR && strstr(text, ":SQLFreeHandle_IMPL:"), "FreeHandle before: %d %s", rc, text);

    /* The first environment makes the driver; a second leaves it be. */
    rc = pAlloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    CHECK(rc == SQL_SUCCESS && env, "first environment: %d", rc);
    rc = pAlloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env2);
    CHECK(rc == SQL_SUCCESS && env2 && env2 != env, "second environment: %d", rc);
    /* ODBC wants the version set before a connection is allocated, and CheckFloatingPoint later
       expects reading it to succeed. */
    CHECK(pSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0) == SQL_SUCCESS, "version");

    /* Bad handle types and handles. */
    h = (SQLHANDLE)0x5;
    /* The output starts as 0x5, so finding NULL shows that the driver cleared it on failure. */
    rc = pAlloc(5, env, &h);
    CHECK(rc == SQL_ERROR && h == NULL, "handle type 5: %d %p", rc, h);
    rc = pAlloc(SQL_HANDLE_ENV, env, &h);
    CHECK(rc == SQL_INVALID_HANDLE && h == NULL, "environment on a non-null input: %d", rc);
    CHECK(LogHas("Invalid non-null handle."), "no 'Invalid non-null handle.' line");
    rc = pAlloc(SQL_HANDLE_DBC, env, NULL);
    CHECK(rc == SQL_ERROR, "null output pointer: %d", rc);
    SQLCHAR st[6] = "";
    rc = pDiagRec(SQL_HANDLE_ENV, env, 1, st, NULL, NULL, 0, NULL);
    /* HY009 is ODBC's state for an invalid null pointer; here the error belongs to a valid
       environment, so it can be kept as a record there. */
    CHECK(rc == SQL_SUCCESS && strcmp((char*)st, "HY009") == 0, "null output pointer record %d %s", rc, st);
    rc = pSetEnvAttr(NULL, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    CHECK(rc == SQL_INVALID_HANDLE, "SetEnvAttr(NULL): %d", rc);
    CHECK(LogHas("Invalid environment handle."), "no 'Invalid environment handle.' line");

    /* The data store may not make connections yet: then the failure is the
     * environment's one record and no handle is left. */
    rc = pAlloc(SQL_HANDLE_DBC, env, &dbc);
    SQLINTEGER count = -1;
    if (rc == SQL_SUCCESS) {
        CHECK(dbc != NULL, "connection handle");
        /* A connection handle is no environment: -2 and no record anywhere. */
        rc = pGetEnvAttr(dbc, SQL_ATTR_ODBC_VERSION, &value, 0, NULL);
        CHECK(rc == SQL_INVALID_HANDLE, "GetEnvAttr on a connection: %d", rc);
        pDiagField(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_NUMBER, &count, 0, NULL);
        CHECK(count == 0, "connection records: %d", (int)count);
    } else {
        /* Failure must also leave the output null, because the release below frees dbc whenever it
           is set. */
        CHECK(rc == SQL_ERROR && dbc == NULL, "connection: %d %p", rc, dbc);
        pDiagField(SQL_HANDLE_ENV, env, 0, SQL_DIAG_NUMBER, &count, 0, NULL);
        CHECK(count == 1, "environment records after the failed connection: %d", (int)count);
    }
    /* A pointer that is no handle. */
    rc = pGetEnvAttr((SQLHANDLE)0x7777, SQL_ATTR_ODBC_VERSION, &value, 0, NULL);
    CHECK(rc == SQL_INVALID_HANDLE, "GetEnvAttr on a stray pointer: %d", rc);
    rc = pAlloc(SQL_HANDLE_STMT, env, &h);
    CHECK(rc == SQL_INVALID_HANDLE && h == NULL, "statement on an environment: %d", rc);
    CHECK(LogHas("Invalid connection handle."), "no 'Invalid connection handle.' line");
    /* A valid environment passed under the connection type. Its return code is checked last, after
       env2, which has had no failing call, has been shown to have no records. */
    rc = pDiagRecW(SQL_HANDLE_DBC, env, 1, NULL, NULL, NULL, 0, NULL);
    count = -1;
    pDiagField(SQL_HANDLE_ENV, env2, 0, SQL_DIAG_NUMBER, &count, 0, NULL);
    CHECK(count == 0, "records on the untouched environment: %d", (int)count);
    CHECK(rc == SQL_INVALID_HANDLE && LogHas("Invalid handle."), "DiagRecW on a wrong handle: %d", rc);

    /* A freed handle. */
    rc = pFree(SQL_HANDLE_ENV, env2);
    CHECK(rc == SQL_SUCCESS, "free second environment: %d", rc);
    /* The driver is still alive through env, so the stale handle is answered with
       SQL_INVALID_HANDLE and not with the "not yet initialized" error. */
    rc = pGetEnvAttr(env2, SQL_ATTR_ODBC_VERSION, &value, 0, NULL);
    CHECK(rc == SQL_INVALID_HANDLE, "GetEnvAttr on a freed environment: %d", rc);
    rc = pFree(SQL_HANDLE_ENV, env2);
    CHECK(rc == SQL_INVALID_HANDLE, "second free: %d", rc);

    /* These run while env is the only environment left from above, and CheckConnectionEntries
       frees its own, so the release below really is the last one. */
    CheckDiagnostics(env);
    CheckFloatingPoint(env);
    CheckConnectionEntries(g_lib);

    /* The last environment takes the driver; the next one makes it anew. */
    if (dbc)
        CHECK(pFree(SQL_HANDLE_DBC, dbc) == SQL_SUCCESS, "free connection");
    CHECK(pFree(SQL_HANDLE_ENV, env) == SQL_SUCCESS, "free last environment");
    Capture();
    /* The stale pointer is passed on purpose: with the driver gone, the answer must be the same
       error as before the first environment. */
    rc = pGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &value, 0, NULL);
    text = Captured();
    CHECK(rc == SQL_ERROR && strstr(text, "not yet initialized"), "after the last environment: %d %s", rc,
          text);
    /* Cleared so that the non-null test after the call proves a new handle was written. */
    env = NULL;
    rc = pAlloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    CHECK(rc == SQL_SUCCESS && env, "environment after release: %d", rc);
    CHECK(pGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &value, 0, NULL) == SQL_SUCCESS, "new driver answers");
    CHECK(pFree(SQL_HANDLE_ENV, env) == SQL_SUCCESS, "free again");
    /* Reduced to 0 or 1 because an exit status keeps only eight bits, and 256 failures would read
       as success. */
    return g_failures ? 1 : 0;
}

/* Runs after the driver's exit handler (registered later, run earlier). */
static void AtExit(void)
{
    SQLINTEGER value = 0;
    /* The three calls are only reported, not judged here: the printed codes are the result of the
       exit mode, and its expected values depend on the setting given. */
    const SQLRETURN freed = pFree(SQL_HANDLE_ENV, g_exitEnv);
    const SQLRETURN attr = pGetEnvAttr(g_exitEnv, SQL_ATTR_ODBC_VERSION, &value, 0, NULL);
    const SQLRETURN alloc = pAlloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_exitEnv);
    fflush(stderr);
    printf("at exit: free=%d getenvattr=%d allocenv=%d\n", freed, attr, alloc);
    /* Flushed at once, so the line is out even if the rest of the shutdown ends the process
       abruptly. */
    fflush(stdout);
}

int main(int argc, char** argv)
{
    /* Status 2 means that the run could not be set up, as opposed to 1 for a failed check. */
    if (argc < 4)
        return 2;
    /* mkdtemp replaces the six X characters in place, so g_dir is usable only after it succeeds. */
    snprintf(g_dir, sizeof g_dir, "/tmp/entryharnessXXXXXX");
    if (!mkdtemp(g_dir))
        return 2;
    snprintf(g_stderrPath, sizeof g_stderrPath, "%s/stderr.txt", g_dir);
    const int exitMode = strcmp(argv[2], "exit") == 0;
    char extra[200];
    if (exitMode) {
        snprintf(extra, sizeof extra, "RelaxedErrorReportingDuringUnload=%s\n", argv[3]);
    } else {
        snprintf(extra, sizeof extra, "DRIVERMANAGERENCODING=%s\n", argv[3]);
        /* Must match the encoding named in the ini, since it is the step by which Narrow and the
           wide checks walk the text. */
        g_unit = strcmp(argv[3], "UTF-32") == 0 ? 4 : 2;
    }
    /* Comes before dlopen, so the settings are in place even for code that runs while the library
       loads. */
    WriteIni(extra);

    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    g_lib = lib;
    if (!lib) {
        printf("FAIL dlopen: %s\n", dlerror());
        return 1;
    }
    pAlloc = (AllocFn)Sym(lib, "SQLAllocHandle");
    pFree = (FreeFn)Sym(lib, "SQLFreeHandle");
    pGetEnvAttr = (GetEnvAttrFn)Sym(lib, "SQLGetEnvAttr");
    pSetEnvAttr = (SetEnvAttrFn)Sym(lib, "SQLSetEnvAttr");
    pDiagField = (DiagFieldFn)Sym(lib, "SQLGetDiagField");
    pDiagFieldW = (DiagFieldFn)Sym(lib, "SQLGetDiagFieldW");
    pDiagRec = (DiagRecFn)Sym(lib, "SQLGetDiagRec");
    pDiagRecW = (DiagRecWFn)Sym(lib, "SQLGetDiagRecW");

    if (exitMode) {
        /* Handlers run in reverse order of registration, so this must precede the allocation: a
           handler the driver registers while making its first environment then runs before AtExit. */
        atexit(AtExit);
        if (pAlloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_exitEnv) != SQL_SUCCESS) {
            printf("FAIL environment\n");
            return 1;
        }
        /* Leaves the environment allocated on purpose; returning from main starts the exit
           handlers, and AtExit then tries to free it. */
        return 0;
    }
    const int result = Main();
    /* The success text has no conversion, and C ignores the surplus argument. */
    printf(result ? "entry harness: %d failures\n" : "entry harness: all checks passed\n", g_failures);
    return result;
}

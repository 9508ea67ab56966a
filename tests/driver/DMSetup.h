/* What the driver-manager programs share: the check macro and the data
 * sources of a run under with_gateway.sh. */
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int g_failures;
#define CHECK(cond, ...)                                           \
    do {                                                           \
        if (!(cond)) {                                             \
            printf("FAIL %s:%d: %s: ", __FILE__, __LINE__, #cond); \
            printf(__VA_ARGS__);                                   \
            printf("\n");                                          \
            g_failures++;                                          \
        }                                                          \
    } while (0)

static void WriteFile(const char* dir, const char* name, const char* text)
{
    char path[512];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = fopen(path, "w");
    if (!f) {
        printf("FAIL cannot write %s\n", path);
        exit(1);
    }
    fputs(text, f);
    fclose(f);
}

/* Writes the driver entry "Orvane Plenth", the data source "plenth" on the
 * gateway (with in_dsnLines added) and the driver's settings (with
 * in_driverLines added) into the run's folder, and points the managers and
 * the driver at them. Returns the gateway's port. */
static const char* WriteDataSources(const char* in_so, const char* in_messages, const char* in_dsnLines,
                                    const char* in_driverLines)
{
    const char* dir = getenv("PLENTH_TEST_DIR");
    const char* port = getenv("PLENTH_GATEWAY_PORT");
    if (!dir || !port) {
        printf("FAIL run under with_gateway.sh\n");
        exit(1);
    }
    char text[2048];
    snprintf(text, sizeof text, "[ODBC Drivers]\nOrvane Plenth=Installed\n\n[Orvane Plenth]\nDriver=%s\n", in_so);
    WriteFile(dir, "odbcinst.ini", text);
    snprintf(text, sizeof text,
             "[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\nServer=127.0.0.1\n"
             "Port=%s\nDatabase=postgres\nSSLmode=disable\n%s",
             port, in_dsnLines);
    WriteFile(dir, "odbc.ini", text);
    snprintf(text, sizeof text, "[Driver]\nErrorMessagesPath=%s\n%s", in_messages, in_driverLines);
    WriteFile(dir, "driver.ini", text);
    snprintf(text, sizeof text, "%s/driver.ini", dir);
    setenv("TALVIK_ORVANEPLENTH_ODBC_INI", text, 1);
    snprintf(text, sizeof text, "%s/odbc.ini", dir);
    setenv("ODBCINI", text, 1);
    setenv("ODBCSYSINI", dir, 1);
    setenv("HOME", dir, 1);
    setenv("TMPDIR", dir, 1);
    return port;
}

/* Appends the text to the driver's entry in the run's odbcinst.ini. */
static inline void AppendToDriverEntry(const char* in_text)
{
    char path[512];
    snprintf(path, sizeof path, "%s/odbcinst.ini", getenv("PLENTH_TEST_DIR"));
    FILE* f = fopen(path, "a");
    if (!f) {
        printf("FAIL cannot extend %s\n", path);
        exit(1);
    }
    fputs(in_text, f);
    fclose(f);
}

/* unixODBC keeps its locks to each statement (Threading=1 in the driver's
 * entry), so that several threads' statements are inside the driver at once,
 * and SQLCancel reaches it while another thread runs the statement. */
static inline void LockStatementsApart(void) { AppendToDriverEntry("Threading=1\n"); }

/* The driver's entry locked per statement by unixODBC (Threading=1), and a
 * second entry "Orvane Plenth unlocked" of the same driver without its locks
 * (Threading=0). */
static inline void AddUnlockedEntry(const char* in_so)
{
    char text[1024];
    snprintf(text, sizeof text, "Threading=1\n\n[Orvane Plenth unlocked]\nDriver=%s\nThreading=0\n", in_so);
    AppendToDriverEntry(text);
}

/* A driver manager loaded at run time (unixODBC's libodbc with 2-byte
 * SQLWCHAR, iODBC's libiodbc with 4-byte), and its functions by name. */
static inline void* OpenManager(const char* in_path)
{
    void* lib = dlopen(in_path, RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        printf("FAIL cannot load %s: %s\n", in_path, dlerror());
        exit(1);
    }
    return lib;
}

static inline void* NeedFunction(void* in_lib, const char* in_name)
{
    void* f = dlsym(in_lib, in_name);
    if (!f) {
        printf("FAIL the manager has no %s\n", in_name);
        exit(1);
    }
    return f;
}

/* The data sources for the manager of in_wcharBytes; iODBC takes its
 * installer file as a path and its installer library by name. */
static inline void WriteManagerDataSources(const char* in_so, const char* in_messages, int in_wcharBytes)
{
    const int iodbc = 4 == in_wcharBytes;
    WriteDataSources(in_so, in_messages, "",
                     iodbc ? "DRIVERMANAGERENCODING=UTF-32\nANSIENCODING=UTF-8\nODBCInstLib=libiodbcinst.so.2\n"
                           : "DRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n");
    if (iodbc) {
        char path[512];
        snprintf(path, sizeof path, "%s/odbcinst.ini", getenv("PLENTH_TEST_DIR"));
        setenv("ODBCINSTINI", path, 1);
    }
}

/* The start of a program run as "PROGRAM MANAGER.so WCHAR_BYTES DRIVER.so
 * MESSAGES_DIR": the data sources, the manager loaded, an ODBC 3 environment
 * and a connection to "plenth". Returns the manager; exits on failure. */
static inline void* StartManagerSession(int argc, char** argv, const char* in_name, int* out_wcharBytes,
                                        SQLHENV* out_env, SQLHDBC* out_dbc)
{
    if (argc < 5) {
        printf("FAIL usage: %s MANAGER.so WCHAR_BYTES DRIVER.so MESSAGES_DIR\n", in_name);
        exit(1);
    }
    setlocale(LC_ALL, "C.UTF-8");
    *out_wcharBytes = atoi(argv[2]);
    WriteManagerDataSources(argv[3], argv[4], *out_wcharBytes);
    void* lib = OpenManager(argv[1]);
    SQLRETURN (*allocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    SQLRETURN (*setEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*driverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                               SQLUSMALLINT);
    SQLRETURN (*getDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*);
    *(void**)&allocHandle = NeedFunction(lib, "SQLAllocHandle");
    *(void**)&setEnvAttr = NeedFunction(lib, "SQLSetEnvAttr");
    *(void**)&driverConnect = NeedFunction(lib, "SQLDriverConnect");
    *(void**)&getDiagRec = NeedFunction(lib, "SQLGetDiagRec");
    *out_env = SQL_NULL_HENV;
    *out_dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, out_env))) {
        printf("FAIL no environment\n");
        exit(1);
    }
    setEnvAttr(*out_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    allocHandle(SQL_HANDLE_DBC, *out_env, out_dbc);
    const char* conn = "DSN=plenth;UID=scram_user;PWD=scram_user_pw";
    char out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = driverConnect(*out_dbc, NULL, (SQLCHAR*)conn, SQL_NTS, (SQLCHAR*)out, sizeof out, &outLength,
                                 SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        SQLCHAR state[6] = {0}, message[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        getDiagRec(SQL_HANDLE_DBC, *out_dbc, 1, state, &native, message, sizeof message, &length);
        printf("FAIL connect rc %d: %s %s\n", rc, state, message);
        exit(1);
    }
    return lib;
}

/* Disconnects, frees the handles and reports the failures; the exit code. */
static inline int EndManagerSession(void* in_lib, SQLHENV in_env, SQLHDBC in_dbc)
{
    SQLRETURN (*disconnect)(SQLHDBC);
    SQLRETURN (*freeHandle)(SQLSMALLINT, SQLHANDLE);
    *(void**)&disconnect = NeedFunction(in_lib, "SQLDisconnect");
    *(void**)&freeHandle = NeedFunction(in_lib, "SQLFreeHandle");
    disconnect(in_dbc);
    freeHandle(SQL_HANDLE_DBC, in_dbc);
    freeHandle(SQL_HANDLE_ENV, in_env);
    printf("%s: %d failures\n", g_failures ? "FAIL" : "ok", g_failures);
    return g_failures ? 1 : 0;
}

typedef SQLRETURN (*GetDiagRecFunction)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,
                                        SQLSMALLINT, SQLSMALLINT*);

/* The SQLSTATEs of a handle's records, joined by spaces (a static buffer). */
static inline const char* JoinStates(GetDiagRecFunction in_getDiagRec, SQLSMALLINT in_type, SQLHANDLE in_handle)
{
    static char states[128];
    states[0] = 0;
    for (SQLSMALLINT n = 1; n < 10; ++n) {
        SQLCHAR state[6] = {0}, message[512];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(in_getDiagRec(in_type, in_handle, n, state, &native, message, sizeof message, &length)))
            break;
        if (states[0])
            strcat(states, " ");
        strncat(states, (const char*)state, 5);
    }
    return states;
}

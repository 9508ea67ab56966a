/* What the driver-manager programs share: the check macro and the data
 * sources of a run under with_gateway.sh. */
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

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

/* What the threaded whole-driver programs share: the fetch modes they run
 * in, a FAIL line that threads print whole, and a handle's records read
 * into one line. Include after DMSetup.h. */
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <locale.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A fetch mode: the name the command line gives, the connection-string text
 * that selects it, and whether a statement's rows stream from the server
 * (the connection is one statement's while they do). */
typedef struct {
    const char* name;
    const char* connection;
    int streams;
} FetchMode;

static const FetchMode FETCH_MODES[] = {
    {"default", "", 0},
    {"singlerow", ";SingleRowMode=1", 1},
    {"declarefetch", ";UseDeclareFetch=1;Fetch=3", 1},
    {"multistatements", ";UseMultipleStatements=1", 0},
};
#define FETCH_MODE_COUNT (sizeof FETCH_MODES / sizeof FETCH_MODES[0])

/* The mode named by the command line DRIVER.so MESSAGES_DIR MODE, with the
 * output unbuffered and the C.UTF-8 locale set; a FAIL line and exit
 * otherwise. */
static size_t FetchModeOf(int argc, char** argv)
{
    if (argc < 4) {
        printf("FAIL usage: %s DRIVER.so MESSAGES_DIR MODE\n", argv[0]);
        exit(1);
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    setlocale(LC_ALL, "C.UTF-8");
    for (size_t mode = 0; mode < FETCH_MODE_COUNT; mode++)
        if (strcmp(argv[3], FETCH_MODES[mode].name) == 0)
            return mode;
    printf("FAIL no fetch mode named %s\n", argv[3]);
    exit(1);
}

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

/* A FAIL line, counted, whole among the threads' lines. */
static inline void Fail(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    pthread_mutex_lock(&g_lock);
    printf("FAIL ");
    vprintf(in_format, args);
    printf("\n");
    g_failures++;
    pthread_mutex_unlock(&g_lock);
    va_end(args);
}

/* A handle's records: their SQLSTATEs joined by spaces and the first text. */
typedef struct {
    char states[64];
    char text[512];
} Diag;

static inline void ReadRecords(SQLSMALLINT in_type, SQLHANDLE in_handle, Diag* out_diag)
{
    out_diag->states[0] = 0;
    out_diag->text[0] = 0;
    for (SQLSMALLINT n = 1; n < 8; ++n) {
        SQLCHAR state[6] = "", message[512] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(in_type, in_handle, n, state, &native, message, sizeof message, &length)))
            break;
        if (n == 1)
            snprintf(out_diag->text, sizeof out_diag->text, "%s", (const char*)message);
        size_t used = strlen(out_diag->states);
        snprintf(out_diag->states + used, sizeof out_diag->states - used, "%s%s", used ? " " : "",
                 (const char*)state);
    }
}

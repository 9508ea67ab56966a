/* One short process through unixODBC, as a cron job or a shell script's
 * client call pays it at every run: load the driver, connect, "select 1",
 * fetch the value, disconnect, exit. bench/odbc/oneshot.sh compares drivers
 * with it.
 *   oneshot run CONNECTION_STRING
 *       one such process; exits 1 when a call fails or the value is wrong
 *   oneshot compare ROUNDS CONNECTION_A CONNECTION_B [CONNECTION_C ...]
 *       runs "oneshot run" ROUNDS times for each connection string, A B A B ...,
 *       each in a fresh process, and prints one line per run:
 *       "LABEL WALL_US CPU_US PEAK_KIB" (LABEL A for the first string, B for the
 *       second, ...), CPU time being user plus system time and the peak the
 *       process's largest resident set (wait4's rusage). */
#define _GNU_SOURCE
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int Failed(SQLRETURN in_rc, SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_what)
{
    if (SQL_SUCCEEDED(in_rc))
        return 0;
    SQLCHAR state[6] = {0}, message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(in_type, in_handle, 1, state, &native, message, sizeof message, &length);
    fprintf(stderr, "%s failed: %s %s\n", in_what, state, message);
    return 1;
}

static int Run(const char* in_connection)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLINTEGER value = 0;
    SQLLEN length = 0;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (Failed(SQLDriverConnect(dbc, NULL, (SQLCHAR*)in_connection, SQL_NTS, NULL, 0, NULL,
                                SQL_DRIVER_NOPROMPT),
               SQL_HANDLE_DBC, dbc, "connect"))
        return 1;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (Failed(SQLExecDirect(stmt, (SQLCHAR*)"select 1", SQL_NTS), SQL_HANDLE_STMT, stmt,
               "SQLExecDirect") ||
        Failed(SQLFetch(stmt), SQL_HANDLE_STMT, stmt, "SQLFetch") ||
        Failed(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length), SQL_HANDLE_STMT, stmt,
               "SQLGetData"))
        return 1;
    if (value != 1) {
        fprintf(stderr, "fetched %d, expected 1\n", (int)value);
        return 1;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}

static long long Microseconds(const struct timeval* in_tv)
{
    return (long long)in_tv->tv_sec * 1000000 + in_tv->tv_usec;
}

/* One child that runs this program's "run" with the connection string. */
static int Measure(const char* in_self, const char* in_label, const char* in_connection)
{
    struct timespec start, end;
    struct rusage usage;
    int status = 0;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 1;
    }
    if (child == 0) {
        execl(in_self, in_self, "run", in_connection, (char*)NULL);
        perror("exec");
        _exit(127);
    }
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "the run on %s failed (status %d)\n", in_label, status);
        return 1;
    }
    long long wall = (long long)(end.tv_sec - start.tv_sec) * 1000000 +
                     (end.tv_nsec - start.tv_nsec) / 1000;
    printf("%s %lld %lld %ld\n", in_label, wall,
           Microseconds(&usage.ru_utime) + Microseconds(&usage.ru_stime), usage.ru_maxrss);
    fflush(stdout);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "run") == 0)
        return Run(argv[2]);
    if (argc >= 5 && argc <= 3 + 26 && strcmp(argv[1], "compare") == 0) {
        const int rounds = atoi(argv[2]);
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            perror("readlink /proc/self/exe");
            return 1;
        }
        self[n] = '\0';
        for (int i = 0; i < rounds; ++i)
            for (int c = 3; c < argc; ++c) {
                const char label[2] = {(char)('A' + c - 3), '\0'};
                if (Measure(self, label, argv[c]))
                    return 1;
            }
        return 0;
    }
    fprintf(stderr,
            "usage: oneshot run CONNECTION_STRING\n"
            "       oneshot compare ROUNDS CONNECTION_A CONNECTION_B [CONNECTION_C ...]\n");
    return 2;
}

/* A statement's allocation and free on one connection, alone and beside
 * other threads fetching on connections of their own, and a disconnect
 * beside a thread that keeps calling on one of its statements.
 *
 *   free_beside LIBRARY CONNECTION free SECONDS FETCHERS
 *     LIBRARY "dm" for unixODBC, else a driver's shared object whose own
 *     entries are called. One thread allocates and frees statements on its
 *     connection for SECONDS alone, then for SECONDS while FETCHERS threads
 *     each fetch on a connection of their own (SQLFetch + SQLGetData over a
 *     result executed again when it ends). Prints one line of
 *     "key=value" pairs: frees a second and the frees' p99.9 and longest
 *     time (microseconds) alone and beside, the fetching threads' calls a
 *     second, and frees a second of the freeing thread's own processor
 *     time alone and beside.
 *   free_beside LIBRARY CONNECTION compute SECONDS THREADS
 *     The same frees beside THREADS threads that make no call and share
 *     nothing (each writes a small buffer of its own): the share of the
 *     frees that the machine alone takes (cores, their clocks, other load).
 *     fetch_calls_per_s counts their rounds.
 *   free_beside LIBRARY CONNECTION disconnect ROUNDS
 *     Each round connects, executes a statement, starts a thread calling
 *     SQLNumResultCols on it back to back, and disconnects; the thread stops
 *     at the driver's SQL_INVALID_HANDLE. Through the driver's own entries
 *     only: unixODBC unloads the driver as the disconnect returns. Prints
 *     the disconnect's median and longest time (milliseconds). */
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
    SQLRETURN (*ExecDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
    SQLRETURN (*Fetch)(SQLHSTMT);
    SQLRETURN (*GetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
    SQLRETURN (*CloseCursor)(SQLHSTMT);
    SQLRETURN (*NumResultCols)(SQLHSTMT, SQLSMALLINT*);
} api;
static int g_direct;

static void* Need(void* in_lib, const char* in_name)
{
    void* f = dlsym(in_lib, in_name);
    if (!f) {
        fprintf(stderr, "%s missing\n", in_name);
        exit(2);
    }
    return f;
}

static void Load(const char* in_library)
{
    void* lib = NULL;
    if (strcmp(in_library, "dm") != 0) {
        g_direct = 1;
        lib = dlopen(in_library, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            fprintf(stderr, "%s\n", dlerror());
            exit(2);
        }
    } else {
        /* unixODBC's own entries. */
        lib = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            fprintf(stderr, "%s\n", dlerror());
            exit(2);
        }
    }
    *(void**)&api.AllocHandle = Need(lib, "SQLAllocHandle");
    *(void**)&api.FreeHandle = Need(lib, "SQLFreeHandle");
    *(void**)&api.SetEnvAttr = Need(lib, "SQLSetEnvAttr");
    *(void**)&api.DriverConnect = Need(lib, "SQLDriverConnect");
    *(void**)&api.Disconnect = Need(lib, "SQLDisconnect");
    *(void**)&api.ExecDirect = Need(lib, "SQLExecDirect");
    *(void**)&api.Fetch = Need(lib, "SQLFetch");
    *(void**)&api.GetData = Need(lib, "SQLGetData");
    *(void**)&api.CloseCursor = Need(lib, "SQLCloseCursor");
    *(void**)&api.NumResultCols = Need(lib, "SQLNumResultCols");
}

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static SQLHENV g_env;
static const char* g_connection;

static SQLHDBC Connect(void)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    api.AllocHandle(SQL_HANDLE_DBC, g_env, &dbc);
    if (!SQL_SUCCEEDED(api.DriverConnect(dbc, NULL, (SQLCHAR*)g_connection, SQL_NTS, NULL, 0, NULL,
                                         SQL_DRIVER_NOPROMPT))) {
        fprintf(stderr, "connect failed\n");
        exit(3);
    }
    return dbc;
}

static volatile int g_stop;

typedef struct {
    SQLHDBC dbc;
    long calls;
} Fetcher;

static int g_compute;

/* A thread that makes no call and shares nothing: what the machine alone
 * takes from the frees when as many threads run beside them. */
static void* RunComputer(void* in_fetcher)
{
    Fetcher* f = (Fetcher*)in_fetcher;
    static __thread volatile long cells[4096];
    long rounds = 0;
    while (!__atomic_load_n(&g_stop, __ATOMIC_RELAXED)) {
        for (int i = 0; i < 4096; i += 8)
            cells[i] += i;
        ++rounds;
    }
    __atomic_store_n(&f->calls, rounds, __ATOMIC_SEQ_CST);
    return NULL;
}

static void* RunFetcher(void* in_fetcher)
{
    Fetcher* f = (Fetcher*)in_fetcher;
    if (g_compute)
        return RunComputer(in_fetcher);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    api.AllocHandle(SQL_HANDLE_STMT, f->dbc, &stmt);
    long calls = 0;
    while (!__atomic_load_n(&g_stop, __ATOMIC_RELAXED)) {
        if (!SQL_SUCCEEDED(api.ExecDirect(stmt, (SQLCHAR*)"select g from generate_series(1, 20000) g", SQL_NTS))) {
            fprintf(stderr, "fetcher's execution failed\n");
            exit(3);
        }
        while (!__atomic_load_n(&g_stop, __ATOMIC_RELAXED)) {
            if (api.Fetch(stmt) != SQL_SUCCESS)
                break;
            SQLINTEGER value = 0;
            api.GetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL);
            calls += 2;
        }
        api.CloseCursor(stmt);
    }
    __atomic_store_n(&f->calls, calls, __ATOMIC_SEQ_CST);
    api.FreeHandle(SQL_HANDLE_STMT, stmt);
    return NULL;
}

static int CompareDouble(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double ThreadCpuNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* Allocations and frees for in_seconds: frees a second, frees a second of
 * the thread's own processor time (what a wait for a core leaves out), p99.9
 * and the longest free in microseconds. */
static void Frees(SQLHDBC in_dbc, double in_seconds, double* out_rate, double* out_cpuRate, double* out_p999,
                  double* out_max)
{
    size_t cap = 1 << 20, n = 0;
    double* times = malloc(cap * sizeof *times);
    const double start = Now();
    const double cpuStart = ThreadCpuNow();
    double now = start;
    while (now - start < in_seconds) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        api.AllocHandle(SQL_HANDLE_STMT, in_dbc, &stmt);
        const double before = Now();
        api.FreeHandle(SQL_HANDLE_STMT, stmt);
        now = Now();
        if (n == cap) {
            cap *= 2;
            times = realloc(times, cap * sizeof *times);
        }
        times[n++] = (now - before) * 1e6;
    }
    *out_rate = n / (now - start);
    *out_cpuRate = n / (ThreadCpuNow() - cpuStart);
    qsort(times, n, sizeof *times, CompareDouble);
    *out_p999 = times[(size_t)(n * 0.999)];
    *out_max = times[n - 1];
    free(times);
}

static int RunFree(double in_seconds, int in_fetchers)
{
    SQLHDBC dbc = Connect();
    double aloneRate, aloneCpu, aloneP999, aloneMax, besideRate, besideCpu, besideP999, besideMax;
    Frees(dbc, 0.2, &aloneRate, &aloneCpu, &aloneP999, &aloneMax); /* warm-up */
    Frees(dbc, in_seconds, &aloneRate, &aloneCpu, &aloneP999, &aloneMax);
    Fetcher* fetchers = calloc(in_fetchers, sizeof *fetchers);
    pthread_t* threads = calloc(in_fetchers, sizeof *threads);
    for (int i = 0; i < in_fetchers; i++) {
        fetchers[i].dbc = g_compute ? SQL_NULL_HDBC : Connect();
        pthread_create(&threads[i], NULL, RunFetcher, &fetchers[i]);
    }
    Frees(dbc, 0.2, &besideRate, &besideCpu, &besideP999, &besideMax); /* the fetchers under way */
    const double start = Now();
    Frees(dbc, in_seconds, &besideRate, &besideCpu, &besideP999, &besideMax);
    const double fetchStart = start;
    __atomic_store_n(&g_stop, 1, __ATOMIC_SEQ_CST);
    const double fetchEnd = Now();
    long calls = 0;
    for (int i = 0; i < in_fetchers; i++) {
        pthread_join(threads[i], NULL);
        calls += fetchers[i].calls;
        if (g_compute)
            continue;
        api.Disconnect(fetchers[i].dbc);
        api.FreeHandle(SQL_HANDLE_DBC, fetchers[i].dbc);
    }
    /* The fetchers' calls include the 0.2 s before the measured frees. */
    const double fetchSeconds = fetchEnd - fetchStart + 0.2;
    printf("frees_alone=%.0f p999_alone_us=%.1f max_alone_us=%.1f frees_beside=%.0f p999_beside_us=%.1f "
           "max_beside_us=%.1f fetch_calls_per_s=%.0f cpu_frees_alone=%.0f cpu_frees_beside=%.0f\n",
           aloneRate, aloneP999, aloneMax, besideRate, besideP999, besideMax, calls / fetchSeconds, aloneCpu,
           besideCpu);
    api.Disconnect(dbc);
    api.FreeHandle(SQL_HANDLE_DBC, dbc);
    free(fetchers);
    free(threads);
    return 0;
}

typedef struct {
    SQLHSTMT stmt;
    int stop;
    long calls;
} Looper;

static void* RunLooper(void* in_looper)
{
    Looper* l = (Looper*)in_looper;
    while (!__atomic_load_n(&l->stop, __ATOMIC_SEQ_CST)) {
        SQLSMALLINT columns = 0;
        const SQLRETURN rc = api.NumResultCols(l->stmt, &columns);
        __atomic_add_fetch(&l->calls, 1, __ATOMIC_SEQ_CST);
        /* The refused calls go on until the handle is gone. */
        if (rc == SQL_INVALID_HANDLE)
            break;
    }
    return NULL;
}

static int RunDisconnect(int in_rounds)
{
    double* times = calloc(in_rounds, sizeof *times);
    for (int r = 0; r < in_rounds; r++) {
        SQLHDBC dbc = Connect();
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        api.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        api.ExecDirect(stmt, (SQLCHAR*)"select 1, 2", SQL_NTS);
        Looper l = {stmt, 0, 0};
        pthread_t thread;
        pthread_create(&thread, NULL, RunLooper, &l);
        while (__atomic_load_n(&l.calls, __ATOMIC_SEQ_CST) < 1000)
            ;
        const double before = Now();
        const SQLRETURN rc = api.Disconnect(dbc);
        times[r] = (Now() - before) * 1e3;
        if (rc != SQL_SUCCESS)
            fprintf(stderr, "round %d: the disconnect answered %d\n", r, rc);
        __atomic_store_n(&l.stop, 1, __ATOMIC_SEQ_CST);
        pthread_join(thread, NULL);
        api.FreeHandle(SQL_HANDLE_DBC, dbc);
    }
    qsort(times, in_rounds, sizeof *times, CompareDouble);
    printf("rounds=%d disconnect_median_ms=%.2f disconnect_max_ms=%.2f\n", in_rounds, times[in_rounds / 2],
           times[in_rounds - 1]);
    free(times);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: free_beside LIBRARY CONNECTION free|compute SECONDS THREADS | disconnect ROUNDS\n");
        return 2;
    }
    Load(argv[1]);
    if (strcmp(argv[3], "disconnect") == 0 && !g_direct) {
        fprintf(stderr, "the disconnect's rounds run on a driver's own entries\n");
        return 2;
    }
    g_connection = argv[2];
    api.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    api.SetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    g_compute = strcmp(argv[3], "compute") == 0;
    if (strcmp(argv[3], "free") == 0 || g_compute)
        return RunFree(atof(argv[4]), argc > 5 ? atoi(argv[5]) : 8);
    return RunDisconnect(atoi(argv[4]));
}

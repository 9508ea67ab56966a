/* Connect, query and disconnect through unixODBC in several threads, many
 * times, and print the process's resident memory before and after: a driver
 * that keeps something per connection grows by it.
 *   connect_soak CONNECTION_STRING [CONNECTS] [THREADS]   (defaults 10000, 4)
 * Prints resident memory before and after, its growth, the growth of the heap
 * in use and that per connect; exits 1 when a connect or query fails. */
#include <sql.h>
#include <sqlext.h>

#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static SQLHENV g_env;
static const char* g_connection;
static int g_each;
static int g_failed;

static long RssKb(void)
{
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, "VmRSS:", 6) == 0)
            kb = strtol(line + 6, NULL, 10);
    if (f)
        fclose(f);
    return kb;
}

/* Bytes the allocator has handed out and not had back: memory kept per
 * connect shows here at once, while resident memory first fills the holes
 * that connections leave behind. */
static long HeapInUseKb(void)
{
    struct mallinfo2 info = mallinfo2();
    return (long)(info.uordblks / 1024);
}

static int Once(void)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    int ok = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc)) &&
             SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)g_connection, SQL_NTS, NULL, 0, NULL,
                                            SQL_DRIVER_NOPROMPT));
    if (ok) {
        ok = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)) &&
             SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"select 1", SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt));
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    if (dbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return ok;
}

static void* Worker(void* unused)
{
    (void)unused;
    for (int i = 0; i < g_each; ++i)
        if (!Once())
            __atomic_store_n(&g_failed, 1, __ATOMIC_RELAXED);
    return NULL;
}

static void Run(int threads, int each)
{
    pthread_t ids[64];
    g_each = each;
    for (int t = 0; t < threads; ++t)
        pthread_create(&ids[t], NULL, Worker, NULL);
    for (int t = 0; t < threads; ++t)
        pthread_join(ids[t], NULL);
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: connect_soak CONNECTION_STRING [CONNECTS] [THREADS]\n");
        return 2;
    }
    g_connection = argv[1];
    const int connects = argc > 2 ? atoi(argv[2]) : 10000;
    int threads = argc > 3 ? atoi(argv[3]) : 4;
    if (threads < 1 || threads > 64)
        threads = 4;
    /* One arena for every thread, so that the heap figure covers them all. */
    mallopt(M_ARENA_MAX, 1);
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    /* Caches, pools and the allocator's arenas settle first. */
    Run(threads, 100);
    const long before = RssKb();
    const long heapBefore = HeapInUseKb();
    Run(threads, connects / threads);
    const long after = RssKb();
    const long heapAfter = HeapInUseKb();
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    const int done = (connects / threads) * threads;
    printf("rss_before_kb=%ld rss_after_kb=%ld growth_kb=%ld heap_growth_kb=%ld heap_bytes_per_connect=%.0f "
           "connects=%d\n",
           before, after, after - before, heapAfter - heapBefore,
           done ? (heapAfter - heapBefore) * 1024.0 / done : 0.0, done);
    return g_failed ? 1 : 0;
}

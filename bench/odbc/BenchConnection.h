// What the thread benchmarks through unixODBC share: an ODBC 3 environment
// and connection of their own, and threads that start together.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

struct BenchConnection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool ok = false;

    explicit BenchConnection(const char* in_conn)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)in_conn, SQL_NTS, nullptr, 0,
                                              nullptr, SQL_DRIVER_NOPROMPT);
        ok = SQL_SUCCEEDED(rc);
        if (!ok)
            std::fprintf(stderr, "connect failed: %s\n", in_conn);
    }
    ~BenchConnection()
    {
        if (ok)
            SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    BenchConnection(const BenchConnection&) = delete;
    BenchConnection& operator=(const BenchConnection&) = delete;
};

// in_body(t) for t = 0 .. in_threads - 1, each on a thread of its own, all
// started together once every thread is up; the wall time in seconds.
template <typename TBody>
double RunTogether(unsigned in_threads, const TBody& in_body)
{
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < in_threads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            in_body(t);
        });
    }
    while (ready.load() < in_threads)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go = true;
    for (std::thread& th : threads)
        th.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

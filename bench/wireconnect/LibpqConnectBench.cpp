// Connect latency through the system's PostgreSQL client library (a separate program:
// it is never linked together with this client).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include "ConnectBenchCases.h"

CONNECT_BENCH_CASES(Libpq, PQconnectdb(conninfo.c_str()), PQstatus(conn) == CONNECTION_OK, PQerrorMessage(conn),
                    PQfinish(conn))

BENCHMARK_MAIN();

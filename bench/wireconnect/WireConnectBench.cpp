// Connect latency through this client.
#include <benchmark/benchmark.h>

#include "ConnectBenchCases.h"
#include "WireClient.h"

// Expands the shared cases for this client, timing connect, status check and finish together.
CONNECT_BENCH_CASES(Wire, PQconnectdb(conninfo.c_str()), PQstatus(conn) == CONN_OK, PQerrorMessage(conn),
                    PQfinish(conn))

BENCHMARK_MAIN();

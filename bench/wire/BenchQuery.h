// Shared by both fetch programs: the query, the connection string and peak memory.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <string>

namespace wire_bench {

// One million rows of eight mixed columns, made by run.sh.
inline const char* Query() { return "select * from bench_rows"; }

inline std::string ConnInfo() {
  const char* c = std::getenv("PLENTH_BENCH_CONNINFO");
  return c ? c : "host=127.0.0.1 dbname=postgres user=trust_user sslmode=disable";
}

// Peak resident set of the process in MiB.
inline double PeakRssMiB() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace wire_bench

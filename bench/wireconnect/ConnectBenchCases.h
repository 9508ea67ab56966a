// Connect-latency cases shared by the two connect benchmark programs: SCRAM login in
// the clear and over TLS, and a trust login for the cost of the connect itself.
#pragma once

#include <cstdlib>
#include <string>

namespace connect_bench {

// Base conninfo from PLENTH_BENCH_CONNINFO (host, port, dbname), set by run.sh.
inline std::string Base() {
  const char* s = std::getenv("PLENTH_BENCH_CONNINFO");
  return s ? s : "";
}

inline std::string ScramPlain() { return Base() + " user=scram_user password=scram_user_pw sslmode=disable"; }
inline std::string ScramTls() { return Base() + " user=scram_user password=scram_user_pw sslmode=require"; }
inline std::string TrustPlain() { return Base() + " user=trust_user sslmode=disable"; }

}  // namespace connect_bench

// Defines BM_<prefix>_<case> for a client whose connect, status check and finish are
// given as expressions over `conninfo` / `conn`.
#define CONNECT_BENCH_CASES(prefix, CONNECT, OK, MESSAGE, FINISH)                        \
  static void BM_##prefix##Connect(benchmark::State& state, std::string conninfo) {      \
    for (auto _ : state) {                                                               \
      auto conn = CONNECT;                                                               \
      if (!(OK)) {                                                                       \
        state.SkipWithError(MESSAGE);                                                    \
        FINISH;                                                                          \
        break;                                                                           \
      }                                                                                  \
      FINISH;                                                                            \
    }                                                                                    \
  }                                                                                      \
  BENCHMARK_CAPTURE(BM_##prefix##Connect, scram_plain, connect_bench::ScramPlain())      \
      ->Unit(benchmark::kMillisecond);                                                   \
  BENCHMARK_CAPTURE(BM_##prefix##Connect, scram_tls, connect_bench::ScramTls())          \
      ->Unit(benchmark::kMillisecond);                                                   \
  BENCHMARK_CAPTURE(BM_##prefix##Connect, trust_plain, connect_bench::TrustPlain())      \
      ->Unit(benchmark::kMillisecond);

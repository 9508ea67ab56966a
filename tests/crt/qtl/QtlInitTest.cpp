// Library start-up and clean-up, each case in a process of its own: the
// runtime's configuration sequence, restarts, and the global clean-up.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <thread>

#include "QtlTlsTestSupport.h"
#include "tls/qtl_init.h"

namespace {

using qtl_test::ReadText;

// The count includes the "." and ".." entries and the descriptor that opendir itself holds, so
// three open files give 6. The surplus is the same on each call, which makes differences between
// two counts exact.
int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// What the runtime's TLS context does with each policy, key type and
// verification setting, as in its start-up.
void RuntimeSequence() {
  const char* policies[] = {"ZYL-CRT-SDK-SSLv3.0", "ZYL-CRT-SDK-TLSv1.0", "ZYL-CRT-SDK-TLSv1.1",
                            "ZYL-CRT-SDK-TLSv1.2", "ZYL-CRT-SDK-TLSv1.3"};
  const char* chains[] = {"leaf", "leafpss", "leafec"};
  const int fragments[] = {512, 1024, 2048, 4096, 8192};
  // The counter picks the variant for each of the 15 policy and chain pairs. With three chains,
  // round % 3 is the chain's index, so "leaf" gets the file-and-directory trust setup and the
  // other two get the wiped store. Client and server mode alternate, and since three is odd each
  // chain sees both.
  int round = 0;
  for (const char* policy : policies) {
    for (const char* chain : chains) {
      const bool client_mode = round % 2 == 0;
      const bool ca_from_app = round % 3 != 0;
      ++round;
      qtl_config* config = qtl_config_new();
      ASSERT_NE(config, nullptr) << qtl_strerror_name(qtl_errno);
      // Seconds are scaled to nanoseconds. The config is handed the address of this local, so it
      // must be freed before the loop body ends, as it is below.
      qtl_test::FixedClock clock{static_cast<uint64_t>(time(nullptr)) * 1000000000ULL};
      ASSERT_EQ(qtl_config_set_wall_clock(config, qtl_test::FixedClock::Read, &clock), 0);
      ASSERT_EQ(qtl_config_set_monotonic_clock(config, qtl_test::FixedClock::Read, &clock), 0);
      qtl_config_set_cipher_preferences(config, policy);
      ASSERT_EQ(qtl_config_add_cert_chain_and_key(config, ReadText(std::string(chain) + ".pem").c_str(),
                                                  ReadText(std::string(chain) + ".key").c_str()),
                0)
          << qtl_strerror_name(qtl_errno);
      // Client authentication is required in both modes, but set before the trust store for
      // clients and after it for servers, so both orders of the calls are exercised.
      if (client_mode) {
        ASSERT_EQ(qtl_config_set_client_auth_type(config, QTL_CERT_AUTH_REQUIRED), 0);
      }
      ASSERT_EQ(qtl_config_set_check_stapled_ocsp_response(config, 1), 0);
      ASSERT_EQ(qtl_config_set_status_request_type(config, QTL_STATUS_REQUEST_OCSP), 0);
      if (ca_from_app) {
        // Wiping comes first; done later it would throw away the locations and the root added by
        // the next two calls.
        ASSERT_EQ(qtl_config_wipe_trust_store(config), 0);
        ASSERT_EQ(qtl_config_set_verification_ca_location(config, nullptr, qtl_test::PkiPath("cadir").c_str()), 0);
        ASSERT_EQ(qtl_config_add_pem_to_trust_store(config, ReadText("root.pem").c_str()), 0);
      } else {
        ASSERT_EQ(qtl_config_set_verification_ca_location(config, qtl_test::PkiPath("root.pem").c_str(),
                                                          qtl_test::PkiPath("cadir").c_str()),
                  0);
      }
      if (!client_mode) {
        ASSERT_EQ(qtl_config_set_client_auth_type(config, QTL_CERT_AUTH_REQUIRED), 0);
      }
      const char* alpn[] = {"h2", "http/1.1"};
      ASSERT_EQ(qtl_config_set_protocol_preferences(config, alpn, 2), 0);
      // The counter has already been advanced, so the first pass uses fragments[1], 1024. Fifteen
      // passes use each size three times; 8192 has no code of its own and falls through to the
      // "none" value.
      const int fragment = fragments[round % 5];
      const qtl_max_frag_len code = fragment == 512    ? QTL_TLS_MAX_FRAG_LEN_512
                                    : fragment == 1024 ? QTL_TLS_MAX_FRAG_LEN_1024
                                    : fragment == 2048 ? QTL_TLS_MAX_FRAG_LEN_2048
                                    : fragment == 4096 ? QTL_TLS_MAX_FRAG_LEN_4096
                                                       : QTL_TLS_MAX_FRAG_LEN_EXT_NONE;
      qtl_config_send_max_fragment_length(config, code);

      // The channel side: one connection per channel.
      qtl_connection* conn = qtl_connection_new(client_mode ? QTL_CLIENT : QTL_SERVER);
      ASSERT_NE(conn, nullptr);
      if (client_mode) {
        ASSERT_EQ(qtl_set_server_name(conn, "localhost"), 0);
      }
      conn->blinding = QTL_SELF_SERVICE_BLINDING;
      ASSERT_EQ(qtl_connection_set_protocol_preferences(conn, alpn, 2), 0);
      ASSERT_EQ(qtl_connection_set_config(conn, config), 0) << qtl_strerror_name(qtl_errno);
      // The connection goes before the config it was given.
      EXPECT_EQ(qtl_connection_free(conn), 0);
      EXPECT_EQ(qtl_config_free(config), 0);
    }
  }
}

// The variables are set ahead of qtl_init so that they are in place during start-up. The result is
// not returned; callers look at qtl_is_initialized instead.
void RuntimeStartup() {
  setenv("QTL_ENABLE_CLIENT_MODE", "1", 1);
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_init();
}

TEST(QtlInit, RestartsWithTheAtExitCleanUpLeaveNothingBehind) {
  // The test certificates are prepared before the first count, so files touched on the way do not
  // disturb it.
  qtl_test::Pki();
  EXPECT_EQ(qtl_get_openssl_version(), 0x101010CFUL);
  const int before = OpenDescriptors();
  RuntimeStartup();
  ASSERT_TRUE(qtl_is_initialized());
  const int after_first = OpenDescriptors();
  EXPECT_EQ(after_first, before + 1);  // the entropy source
  RuntimeSequence();
  // Each pass is one restart: clean up, show that allocation still works, start again, draw random
  // bytes and run the whole configuration sequence.
  for (int restart = 0; restart < 3; ++restart) {
    EXPECT_EQ(qtl_cleanup(), 0);
    // Global state stays for the at-exit handler; the restart only gives
    // this thread new generators.
    qtl_blob b{};
    EXPECT_EQ(qtl_alloc(&b, 8), 0);
    qtl_free(&b);
    EXPECT_EQ(qtl_init(), 0) << qtl_strerror_name(qtl_errno);
    // The count must equal the one after the first start: a restart neither closes the entropy
    // source nor opens a second one.
    EXPECT_EQ(OpenDescriptors(), after_first);
    qtl_blob r{};
    ASSERT_EQ(qtl_alloc(&r, 16), 0);
    EXPECT_EQ(qtl_get_public_random_data(&r), 0) << qtl_strerror_name(qtl_errno);
    qtl_free(&r);
    RuntimeSequence();
  }
  // The at-exit switch is refused once the library has started, even after several clean-ups.
  EXPECT_QTL_ERROR(qtl_disable_atexit(), QTL_ERR_INITIALIZED);
}

TEST(QtlInit, GlobalCleanUpWithoutAtExit) {
  // The switch must precede the first start-up of the process.
  if (qtl_is_initialized()) GTEST_SKIP() << "needs a process of its own (ctest runs each case alone)";
  qtl_test::Pki();
  const int before = OpenDescriptors();
  // With the handler disabled, the main thread's qtl_cleanup tears down the global state itself,
  // which the checks further down depend on.
  ASSERT_EQ(qtl_disable_atexit(), 0);
  setenv("QTL_PRINT_STACKTRACE", "", 1);
  RuntimeStartup();
  ASSERT_TRUE(qtl_is_initialized());
  EXPECT_TRUE(qtl_stack_traces_enabled());
  // Turned off again so that the sequence below runs without stack traces.
  qtl_stack_traces_enabled_set(false);
  RuntimeSequence();

  // Another thread only drops its own generators.
  std::thread other([] {
    qtl_blob r{};
    ASSERT_EQ(qtl_alloc(&r, 16), 0);
    EXPECT_EQ(qtl_get_public_random_data(&r), 0);
    qtl_free(&r);
    // This clean-up runs while the main thread still uses the library. The allocation after the
    // join shows that it left the global state alone.
    EXPECT_EQ(qtl_cleanup(), 0);
  });
  other.join();
  qtl_blob b{};
  EXPECT_EQ(qtl_alloc(&b, 8), 0);
  qtl_free(&b);

  EXPECT_EQ(qtl_cleanup(), 0) << qtl_strerror_name(qtl_errno);
  // Back to the count from before start-up: the entropy source is closed, and allocation is
  // refused until the next start.
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_QTL_ERROR(qtl_alloc(&b, 8), QTL_ERR_NOT_INITIALIZED);
  // The switch stays locked after a full clean-up too; having been started once is enough.
  EXPECT_QTL_ERROR(qtl_disable_atexit(), QTL_ERR_INITIALIZED);

  // The runtime starts again: everything comes back, and goes again.
  RuntimeStartup();
  // Exactly one descriptor comes back, as on a first start, so the earlier clean-up left nothing
  // half open.
  EXPECT_EQ(OpenDescriptors(), before + 1);
  RuntimeSequence();
  EXPECT_EQ(qtl_cleanup(), 0);
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace

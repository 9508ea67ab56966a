// The default chain from a clean environment, against the metadata fake and
// the container endpoint fake (plain and TLS) on loopback: which provider
// answers for each set of variables, and the counted shutdown.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "EndpointTestSupport.h"
#include "HttpTestSupport.h"
#include "chain_selection.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/chain_default.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/common/error.h"
#include "zyl/io/tls_channel_handler.h"

using auth_test::FakeProcess;
using auth_test::Fetch;
using auth_test::Fetched;
using auth_test::ShutdownProbe;

namespace {

// SetUp saves and clears each of these and TearDown restores them. A variable the chain reads but
// that is not listed here would let the host's environment change the results.
const char* const kVariables[] = {
    "ZYL_ACCESS_KEY_ID", "ZYL_SECRET_ACCESS_KEY", "ZYL_SESSION_TOKEN", "ZYL_PROFILE", "ZYL_CONFIG_FILE",
    "ZYL_SHARED_CREDENTIALS_FILE", "ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "ZYL_CONTAINER_CREDENTIALS_FULL_URI",
    "ZYL_NODEX_METADATA_DISABLED", "ZYL_CONTAINER_AUTHORIZATION_TOKEN", "HOME"};

// The end of the line the container fake records for a request; a test puts the request line, Host
// and any Authorization in front of it.
constexpr char kKontelHeaders[] =
    "Accept: application/json | Accept-Encoding: identity | User-Agent: zyl-sdk-crt/kontel-credentials-provider";

class ChainDefaultTest : public http_test::RuntimeTest {
 protected:
  void SetUp() override {
    // Checked before the base set-up, so that a skipped test has started nothing. TearDown
    // recognises this by group_ still being null.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl not installed";
    http_test::RuntimeTest::SetUp();
    zyl_auth_library_init(zyl_default_allocator());
    for (const char* name : kVariables) {
      const char* value = getenv(name);
      // Only variables that were set are remembered, which keeps an unset one distinct from an
      // empty one when restoring.
      if (value != nullptr) saved_[name] = value;
      unsetenv(name);
    }
    // An empty home directory keeps the real user's profile files from answering in the chain's
    // second position.
    home_ = io_test::TempDir();
    setenv("HOME", home_.c_str(), 1);  // no profile files
    tls_ctx_ = auth_test::TestClientContext(true, false);
    ASSERT_NE(nullptr, tls_ctx_);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a skip in SetUp, when there is nothing to release.
    if (group_ == nullptr) return;  // skipped
    zyl_tls_ctx_release(tls_ctx_);
    // The overrides outlive a single provider, so they are reset here; otherwise later tests would
    // be sent to the port of a fake that is gone.
    zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_CONTAINER, zyl_byte_cursor{}, 0);
    zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor{}, 0);
    // Everything is unset first, so variables a test added don't survive, and then the saved
    // values return.
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& v : saved_) setenv(v.first.c_str(), v.second.c_str(), 1);
    http_test::RuntimeTest::TearDown();
  }

  void PointAt(zyl_auth_endpoint endpoint, uint16_t port) {
    ASSERT_EQ(0, zyl_auth_set_endpoint_override(endpoint, zyl_byte_cursor_from_c_str("127.0.0.1"), port));
  }

  // The probe receives the chain's shutdown callback, so it must live until that has run. A null
  // tls_ctx is allowed and makes the chain create its own.
  zyl_credentials_provider* NewChain(ShutdownProbe* probe, zyl_tls_ctx* tls_ctx) {
    zyl_credentials_provider_chain_default_options options = {};
    options.shutdown_options = probe->Options();
    options.bootstrap = client_bootstrap_;
    options.tls_ctx = tls_ctx;
    return zyl_credentials_provider_new_chain_default(zyl_default_allocator(), &options);
  }

  std::map<std::string, std::string> saved_;
  std::string home_;
  zyl_tls_ctx* tls_ctx_ = nullptr;
};

TEST_F(ChainDefaultTest, ThirdPositionByVariable) {
  // Installed before any chain is made, as the check for the plain http warning comes after all
  // cases.
  logger_.reset(new http_test::CapturingLogger());
  FakeProcess imds;
  FakeProcess plain;
  FakeProcess tls;
  PointAt(ZYL_AUTH_ENDPOINT_IMDS, imds.Start(IMDS_FAKE " v2"));
  // The same container fake runs twice, plain and with TLS, so the port that gets the request
  // shows which transport was used.
  const uint16_t plain_port = plain.Start(auth_test::FakeScript() + " container");
  const uint16_t tls_port = tls.Start(auth_test::FakeScript() + " container --cert " + auth_test::ServerChainPath() +
                                      " --key " + auth_test::ServerKeyPath());
  // This name isn't one the profile provider finds by itself, so only the case that sets
  // ZYL_SHARED_CREDENTIALS_FILE reads it. The string must outlive the table, which keeps its
  // c_str().
  const std::string credentials_file = home_ + "/credentials-file";
  std::ofstream(credentials_file) << "[default]\nzyl_access_key_id=PROFILEACCESS\nzyl_secret_access_key=ps\n";
  // An empty ZYL_NODEX_METADATA_DISABLED turns metadata off just as "true" does, while "FALSE"
  // leaves it on. A relative URI wins before the full one is parsed, and a refused full URI ends
  // in "none" instead of falling back to metadata.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
    const char* answers;  // "imds", "plain", "tls", "environment", "profile" or "none"
    const char* line;     // the container fake's request, when it answers
  } cases[] = {
      {"clean", {}, "imds", nullptr},
      {"metadata FALSE", {{"ZYL_NODEX_METADATA_DISABLED", "FALSE"}}, "imds", nullptr},
      {"metadata true", {{"ZYL_NODEX_METADATA_DISABLED", "true"}}, "none", nullptr},
      {"metadata empty", {{"ZYL_NODEX_METADATA_DISABLED", ""}}, "none", nullptr},
      {"relative wins, full not parsed",
       {{"ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "/creds"}, {"ZYL_CONTAINER_CREDENTIALS_FULL_URI", "http:/bad"}},
       "plain", "GET /creds | Host: " ZYL_CONTAINER_CREDENTIALS_HOST " | "},
      {"relative with token",
       {{"ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "/creds"}, {"ZYL_CONTAINER_AUTHORIZATION_TOKEN", "tok-1"}},
       "plain", "GET /creds | Host: " ZYL_CONTAINER_CREDENTIALS_HOST " | Authorization: tok-1 | "},
      {"empty token",
       {{"ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "/creds"}, {"ZYL_CONTAINER_AUTHORIZATION_TOKEN", ""}},
       "plain", "GET /creds | Host: " ZYL_CONTAINER_CREDENTIALS_HOST " | "},
      {"full http loopback", {{"ZYL_CONTAINER_CREDENTIALS_FULL_URI", "http://127.0.0.1:9/creds"}}, "plain",
       "GET /creds | Host: 127.0.0.1 | "},
      {"full HTTPS",
       {{"ZYL_CONTAINER_CREDENTIALS_FULL_URI", "HTTPS://localhost:8443/creds?x=1"},
        {"ZYL_CONTAINER_AUTHORIZATION_TOKEN", "tok-2"}},
       "tls", "GET /creds?x=1 | Host: localhost | Authorization: tok-2 | "},
      {"full http elsewhere",
       {{"ZYL_CONTAINER_CREDENTIALS_FULL_URI", "http://example.com/creds"},
        {"ZYL_CONTAINER_AUTHORIZATION_TOKEN", "tok-3"}},
       "none", nullptr},
      {"full unparsable", {{"ZYL_CONTAINER_CREDENTIALS_FULL_URI", "http:/creds"}}, "none", nullptr},
      {"environment first",
       {{"ZYL_ACCESS_KEY_ID", "ENVACCESS"}, {"ZYL_SECRET_ACCESS_KEY", "es"},
        {"ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "/creds"}},
       "environment", nullptr},
      {"profile second",
       {{"ZYL_SHARED_CREDENTIALS_FILE", credentials_file.c_str()},
        {"ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "/creds"}},
       "profile", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // HOME stays, so the profile lookup keeps seeing the empty directory. The rest is cleared to
    // keep one case's variables out of the next.
    for (const char* name : kVariables) {
      if (std::string(name) != "HOME") unsetenv(name);
    }
    for (const auto& v : c.variables) setenv(v.first, v.second, 1);
    const std::string answers = c.answers;
    // The override changes where the connection goes, not the request: a URI with port 9 still
    // reaches the fake, and Host follows the URI. Cases that expect no container request also
    // point at the plain fake, where a stray one would be recorded.
    PointAt(ZYL_AUTH_ENDPOINT_CONTAINER, answers == "tls" ? tls_port : plain_port);
    // The fakes live through all cases, so each case compares against the counts from before it.
    const size_t imds_before = imds.Starting("GET ").size();
    const size_t plain_before = plain.Starting("GET ").size();
    const size_t tls_before = tls.Starting("GET ").size();
    ShutdownProbe probe;
    zyl_credentials_provider* chain = NewChain(&probe, tls_ctx_);
    ASSERT_NE(nullptr, chain);
    Fetched out;
    Fetch(chain, &out);
    // Both container fakes hand out the same access key, so the key alone can't tell plain from
    // TLS; the request counts below do.
    const std::map<std::string, std::string> access = {
        {"imds", "FAKEIMDSACCESS"},        {"plain", "FAKECONTAINERACCESS"}, {"tls", "FAKECONTAINERACCESS"},
        {"environment", "ENVACCESS"}, {"profile", "PROFILEACCESS"}};
    if (answers == "none") {
      // The environment provider is the last one asked.
      EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT, out.error) << zyl_error_name(out.error);
      EXPECT_FALSE(out.has_credentials);
    } else {
      EXPECT_EQ(0, out.error) << zyl_error_name(out.error);
      EXPECT_EQ(access.at(answers), out.access_key_id);
    }
    zyl_credentials_provider_release(chain);
    // Release only starts the shutdown. The probe is local to this round, so the callback must
    // have run before the round ends.
    ASSERT_TRUE(probe.gone.Wait());
    EXPECT_EQ(1, probe.calls.load());
    // A metadata fetch takes two GETs where a container fetch takes one, hence the 2.
    EXPECT_TRUE(imds.SeesStarting("GET ", imds_before + (answers == "imds" ? 2 : 0)));
    EXPECT_TRUE(plain.SeesStarting("GET ", plain_before + (answers == "plain" ? 1 : 0)));
    EXPECT_TRUE(tls.SeesStarting("GET ", tls_before + (answers == "tls" ? 1 : 0)));
    if (c.line != nullptr) {
      FakeProcess& fake = answers == "tls" ? tls : plain;
      // The whole line is compared, so an Authorization header sent for an empty token would fail
      // here as surely as a missing one for "tok-1".
      EXPECT_EQ(std::string(c.line) + kKontelHeaders, fake.Starting("GET ").back());
    }
  }
  // Comes from the "full http elsewhere" case, whose host is not loopback.
  EXPECT_TRUE(logger_->Has("The container credentials full URI uses plain http to host \"example.com\""));
  EXPECT_TRUE(imds.AllClosed());
  EXPECT_TRUE(plain.AllClosed());
  EXPECT_TRUE(tls.AllClosed());
}

// Released while its container request is held by the fake: the caller's
// shutdown callback waits for the answer and the container provider's
// connections, then runs once.
TEST_F(ChainDefaultTest, ShutdownWaitsForTheContainerProvider) {
  // The fake keeps its answer back until this file exists, which lets the test choose the moment.
  const std::string hold = home_ + "/hold";
  FakeProcess fake;
  PointAt(ZYL_AUTH_ENDPOINT_CONTAINER, fake.Start(auth_test::FakeScript() + " container --hold-file " + hold));
  setenv("ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "/hold", 1);
  ShutdownProbe probe;
  zyl_credentials_provider* chain = NewChain(&probe, tls_ctx_);
  ASSERT_NE(nullptr, chain);
  Fetched out;
  ASSERT_EQ(0, zyl_credentials_provider_get_credentials(chain, Fetched::On, &out));
  // The request must have reached the fake before the release; otherwise the test might release a
  // chain with nothing in flight.
  ASSERT_TRUE(io_test::Eventually([&] { return fake.Starting("GET /hold").size() == 1; }));
  zyl_credentials_provider_release(chain);
  EXPECT_EQ(0, probe.calls.load());  // the fake has not answered yet
  std::ofstream(hold) << "go";
  // Releasing the chain doesn't cancel the fetch: the held answer still arrives as a success, and
  // exactly once.
  ASSERT_TRUE(out.done.Wait());
  EXPECT_EQ(0, out.error) << zyl_error_name(out.error);
  EXPECT_EQ("FAKECONTAINERACCESS", out.access_key_id);
  ASSERT_TRUE(probe.gone.Wait());
  EXPECT_EQ(1, probe.calls.load());
  EXPECT_EQ(1, out.calls.load());
  EXPECT_TRUE(fake.AllClosed());
  // A single connection was opened for the fetch, and it was closed during shutdown.
  EXPECT_EQ(1, fake.Count("close"));
}

// Every allocation of the constructor failing in turn, with all three
// positions present: a failed constructor returns null and never calls the
// caller, a shortened chain still shuts down once, and nothing is left over
// once the sub-providers' own shutdowns have run.
TEST_F(ChainDefaultTest, OutOfMemoryAtEachAllocation) {
  const std::string credentials_file = home_ + "/credentials-file";
  std::ofstream(credentials_file) << "[default]\nzyl_access_key_id=PROFILEACCESS\nzyl_secret_access_key=ps\n";
  setenv("ZYL_SHARED_CREDENTIALS_FILE", credentials_file.c_str(), 1);
  // The empty string counts as no relative URI, so the second pass builds the metadata provider in
  // third position.
  for (const char* relative : {"/creds", ""}) {  // container, then metadata
    SCOPED_TRACE(relative);
    setenv("ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", relative, 1);
    int failures = 0;
    // Round n makes the nth allocation fail. If the constructor needs 40, rounds 1 to 40 each hit
    // a different one and round 41 is the first that fails none, which ends the sweep.
    for (size_t n = 1;; ++n) {
      SCOPED_TRACE(n);
      auth_test::SweepAllocator allocator(n);
      ShutdownProbe probe;
      zyl_credentials_provider_chain_default_options options = {};
      options.shutdown_options = probe.Options();
      options.bootstrap = client_bootstrap_;
      options.tls_ctx = tls_ctx_;
      zyl_credentials_provider* chain = zyl_credentials_provider_new_chain_default(&allocator.base, &options);
      // Read before the release, so that it covers the constructor's allocations alone.
      const bool failed_none = allocator.acquires.load() < n;
      // Not every failed allocation gives null: the chain may come back without one of its
      // providers, and it must then shut down like a complete one.
      if (chain == nullptr) {
        ++failures;
      } else {
        zyl_credentials_provider_release(chain);
        EXPECT_TRUE(probe.gone.Wait());
      }
      // Waits rather than checks once, because sub-providers of a failed constructor may finish
      // shutting down later. It also keeps the allocator, local to this round, alive until its
      // last block is returned.
      EXPECT_TRUE(io_test::Eventually([&] { return allocator.live.load() == 0; })) << allocator.live.load();
      EXPECT_EQ(chain == nullptr ? 0 : 1, probe.calls.load());
      // A failure stops the sweep too, so one defect isn't reported again for each further n.
      if (failed_none || HasFailure()) break;
    }
    // Guards against a sweep that never reached the constructor's own failure path.
    EXPECT_GT(failures, 0);
  }
}

TEST_F(ChainDefaultTest, MakesItsOwnTlsContextWhenGivenNone) {
  logger_.reset(new http_test::CapturingLogger());
  // With metadata off and no other variable set, no provider can answer, so the fetch needs no
  // fake.
  setenv("ZYL_NODEX_METADATA_DISABLED", "1", 1);
  ShutdownProbe probe;
  zyl_credentials_provider* chain = NewChain(&probe, nullptr);
  ASSERT_NE(nullptr, chain);
  EXPECT_TRUE(logger_->Has("TLS context not provided, initializing a new one for credentials provider."));
  Fetched out;
  Fetch(chain, &out);
  // The chain reports the error of the provider it asked last, here the environment one. Reaching
  // it shows that the chain with its own TLS context works through to the end.
  EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT, out.error) << zyl_error_name(out.error);
  zyl_credentials_provider_release(chain);
  ASSERT_TRUE(probe.gone.Wait());
  EXPECT_EQ(1, probe.calls.load());
}

}  // namespace

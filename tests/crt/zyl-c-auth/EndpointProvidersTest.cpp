// The container and device-credentials providers against the endpoint fake
// on loopback, plain and over the TLS library: headers on the wire, the
// token, body limits at their boundaries, status and reply failures, the
// client certificate, the connection settings and shutdown.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "EndpointTestSupport.h"
#include "HttpTestSupport.h"
#include "chain_selection.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/auth/kontel_provider.h"
#include "zyl/auth/x509_provider.h"
#include "zyl/common/error.h"
#include "zyl/http/connection_manager.h"
#include "zyl/http/proxy.h"
#include "zyl/io/io.h"
#include "zyl/io/socket.h"
#include "zyl/io/tls_channel_handler.h"

using auth_test::FakeProcess;
using auth_test::Fetch;
using auth_test::Fetched;
using auth_test::ShutdownProbe;

namespace {

// Runs credentials providers against a scripted fake endpoint and compares what the caller gets
// with what the fake logged. A test starts a FakeProcess, redirects the endpoint kind to its port
// with PointAt, builds a provider, fetches through a Fetched latch and hands the provider to
// Release, which waits for the shutdown callback. The endpoint override is shared state set
// through a free function, so TearDown clears it. Two tests swap in their own parts instead: a
// function table that records connection settings, and an allocator that searches freed blocks.
constexpr char kKontelHeaders[] =
    "Accept: application/json | Accept-Encoding: identity | User-Agent: zyl-sdk-crt/kontel-credentials-provider";

class EndpointProvidersTest : public http_test::RuntimeTest {
 protected:
  void SetUp() override {
    // The skip returns before the base SetUp runs, which leaves group_ null. TearDown still runs
    // after a skip and uses that null to tell that there is nothing to undo.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl not installed";
    http_test::RuntimeTest::SetUp();
    zyl_auth_library_init(zyl_default_allocator());
  }
  void TearDown() override {
    if (group_ == nullptr) return;  // skipped
    // An empty host with port 0 takes the override away again. Without this, a later test in the
    // same process would still be sent to a port whose fake has ended.
    zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_CONTAINER, zyl_byte_cursor{}, 0);
    zyl_auth_set_endpoint_override(ZYL_AUTH_ENDPOINT_X509, zyl_byte_cursor{}, 0);
    http_test::RuntimeTest::TearDown();
  }

  // Returns void because ASSERT_EQ needs it. A failed assertion leaves only this helper, and the
  // calling test goes on.
  void PointAt(zyl_auth_endpoint endpoint, uint16_t port) {
    ASSERT_EQ(0, zyl_auth_set_endpoint_override(endpoint, zyl_byte_cursor_from_c_str("127.0.0.1"), port));
  }

  // The host goes into the Host header and, over TLS, into the server name, while the connection
  // itself follows the override set by PointAt. An empty token means no Authorization header, and
  // a null tls means plain HTTP.
  zyl_credentials_provider* NewKontel(const char* host, const char* path, const char* token, zyl_tls_ctx* tls,
                                      ShutdownProbe* probe, zyl_allocator* allocator = zyl_default_allocator()) {
    zyl_credentials_provider_kontel_options options = {};
    options.shutdown_options = probe->Options();
    options.bootstrap = client_bootstrap_;
    options.host = zyl_byte_cursor_from_c_str(host);
    options.path_and_query = zyl_byte_cursor_from_c_str(path);
    options.auth_token = zyl_byte_cursor_from_c_str(token);
    options.tls_ctx = tls;
    return zyl_credentials_provider_new_kontel(allocator, &options);
  }

  // No server name is set on the TLS options here. ConnectionSettings shows that the provider
  // fills it in from the endpoint, so "localhost" is also the name used for the TLS connection.
  zyl_credentials_provider* NewX509(const char* alias, zyl_tls_ctx* ctx, ShutdownProbe* probe) {
    zyl_tls_connection_options tls;
    zyl_tls_connection_options_init_from_ctx(&tls, ctx);
    zyl_credentials_provider_x509_options options = {};
    options.shutdown_options = probe->Options();
    options.bootstrap = client_bootstrap_;
    options.tls_connection_options = &tls;
    options.thing_name = zyl_byte_cursor_from_c_str("thing-1");
    options.role_alias = zyl_byte_cursor_from_c_str(alias);
    options.endpoint = zyl_byte_cursor_from_c_str("localhost");
    zyl_credentials_provider* provider = zyl_credentials_provider_new_x509(zyl_default_allocator(), &options);
    zyl_tls_connection_options_clean_up(&tls);  // the provider keeps its own copy
    return provider;
  }

  // Releases the provider; its shutdown callback must run exactly once.
  static void Release(zyl_credentials_provider* provider, ShutdownProbe* probe) {
    zyl_credentials_provider_release(provider);
    // The wait must come before the probe leaves the caller's scope, since the callback writes to
    // it. ShutdownProbe::On raises calls before it opens the latch, so the count read next already
    // includes that call.
    EXPECT_TRUE(probe->gone.Wait());
    EXPECT_EQ(1, probe->calls.load());
  }
};

TEST_F(EndpointProvidersTest, ContainerRepliesStatusesAndBodyLimit) {
  FakeProcess fake;
  PointAt(ZYL_AUTH_ENDPOINT_CONTAINER, fake.Start(auth_test::FakeScript() + " container"));
  // An error of 0 marks a reply that must yield credentials. The size rows pin the limit as
  // inclusive: a body of 10000 is accepted and 10001 ends in ZYL_ERROR_SHORT_BUFFER. The last two
  // rows keep apart a reply that lacks a field and one that is not JSON, because they map to
  // different errors.
  struct Case {
    const char* path;
    int error;
  } cases[] = {
      {"/creds", 0},
      {"/size-10000", 0},
      {"/size-10001", ZYL_ERROR_SHORT_BUFFER},
      // The body holds valid credentials: a failed status is never read.
      {"/status-404", ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE},
      {"/status-500", ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE},
      {"/no-token", ZYL_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE},
      {"/not-json", ZYL_AUTH_CREDENTIALS_PROVIDER_KONTEL_SOURCE_FAILURE},
  };
  // A new provider per path keeps one case from answering with the credentials of another. The
  // paths differ, so each request line must appear exactly once in the fake's log.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ShutdownProbe probe;
    zyl_credentials_provider* provider = NewKontel(ZYL_CONTAINER_CREDENTIALS_HOST, c.path, "", nullptr, &probe);
    ASSERT_NE(nullptr, provider);
    Fetched out;
    Fetch(provider, &out);
    EXPECT_EQ(c.error, out.error) << zyl_error_name(out.error);
    // Fetched sets has_credentials only for a non-null pointer, so this checks both directions:
    // credentials on success, null on failure.
    EXPECT_EQ(c.error == 0, out.has_credentials);
    if (c.error == 0) {
      EXPECT_EQ("FAKECONTAINERACCESS", out.access_key_id);
      EXPECT_EQ("fakeSecretKey/endpoint+0123456789", out.secret_access_key);
      EXPECT_EQ("fakeSessionToken-endpoint-abcdef", out.session_token);
      EXPECT_EQ(1893456000u, out.expiration);
    }
    // Plain HTTP, no token: no "Authorization".
    EXPECT_TRUE(fake.Sees(std::string("GET ") + c.path + " | Host: " ZYL_CONTAINER_CREDENTIALS_HOST " | " +
                              kKontelHeaders,
                          1));
    Release(provider, &probe);
  }
  // Checked after the providers are gone, when no connection to the fake may be left open.
  EXPECT_TRUE(fake.AllClosed());
}

TEST_F(EndpointProvidersTest, ContainerTokenIsSentUnchanged) {
  FakeProcess fake;
  // The command goes through a shell, so the single quotes keep the token with its space as one
  // argument.
  PointAt(ZYL_AUTH_ENDPOINT_CONTAINER, fake.Start(auth_test::FakeScript() + " container --token 'Bearer abc=='"));
  // The last token differs from the right one in a single letter. It shows that the fake really
  // compares the value, so the success of the first token means it arrived unaltered.
  for (const char* token : {"Bearer abc==", "", "Bearer abd=="}) {
    SCOPED_TRACE(token);
    ShutdownProbe probe;
    zyl_credentials_provider* provider = NewKontel("localhost", "/creds", token, nullptr, &probe);
    ASSERT_NE(nullptr, provider);
    Fetched out;
    Fetch(provider, &out);
    const bool right = std::string(token) == "Bearer abc==";
    EXPECT_EQ(right ? 0 : ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, out.error) << zyl_error_name(out.error);
    // With an empty token the whole field disappears, giving "GET /creds | Host: localhost |
    // Accept: ...". An Authorization header with an empty value would not match.
    const std::string authorization = *token == '\0' ? "" : std::string(" | Authorization: ") + token;
    EXPECT_TRUE(fake.Sees("GET /creds | Host: localhost" + authorization + " | " + kKontelHeaders, 1));
    Release(provider, &probe);
  }
  // Three tokens make three requests in total, so a rejected request is not sent a second time.
  EXPECT_TRUE(fake.SeesStarting("GET ", 3));
  EXPECT_TRUE(fake.AllClosed());
}

TEST_F(EndpointProvidersTest, ContainerOverTlsChecksTheServer) {
  FakeProcess fake;
  PointAt(ZYL_AUTH_ENDPOINT_CONTAINER,
          fake.Start(auth_test::FakeScript() + " container --token tls-token --cert " + auth_test::ServerChainPath() +
                     " --key " + auth_test::ServerKeyPath()));
  // Both contexts come without a client certificate. They differ only in whether the test root
  // replaces the default trust store, so the two outcomes below come down to trust in the server.
  zyl_tls_ctx* trusted = auth_test::TestClientContext(true, false);
  zyl_tls_ctx* untrusted = auth_test::TestClientContext(false, false);
  ASSERT_NE(nullptr, trusted);
  ASSERT_NE(nullptr, untrusted);
  {
    ShutdownProbe probe;
    zyl_credentials_provider* provider = NewKontel("localhost", "/creds", "tls-token", trusted, &probe);
    ASSERT_NE(nullptr, provider);
    Fetched out;
    Fetch(provider, &out);
    EXPECT_EQ(0, out.error) << zyl_error_name(out.error);
    EXPECT_EQ("FAKECONTAINERACCESS", out.access_key_id);
    EXPECT_TRUE(fake.Sees(std::string("GET /creds | Host: localhost | Authorization: tls-token | ") + kKontelHeaders,
                          1));
    Release(provider, &probe);
  }
  {
    // The fake's certificate does not chain to the default trust store:
    // nothing is sent. The failure comes after the TLS library's blinding
    // delay (10 to 30 s), so the answer gets two latch bounds.
    ShutdownProbe probe;
    zyl_credentials_provider* provider = NewKontel("localhost", "/creds", "tls-token", untrusted, &probe);
    ASSERT_NE(nullptr, provider);
    Fetched out;
    // Fetch waits for one latch bound only, so the request is made directly here and the call
    // count is checked by hand.
    ASSERT_EQ(0, zyl_credentials_provider_get_credentials(provider, Fetched::On, &out));
    // The second Wait runs only if the first one timed out, which doubles the time allowed without
    // slowing a quick answer.
    ASSERT_TRUE(out.done.Wait() || out.done.Wait());
    EXPECT_EQ(1, out.calls.load());
    EXPECT_EQ(ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE, out.error) << zyl_error_name(out.error);
    EXPECT_FALSE(out.has_credentials);
    Release(provider, &probe);
  }
  // The single GET is the one from the trusted provider. It proves that the untrusted one failed
  // before its token left the process.
  EXPECT_TRUE(fake.SeesStarting("GET ", 1));
  EXPECT_TRUE(fake.AllClosed());
  // Released only after both providers have shut down, since they were built on these contexts.
  zyl_tls_ctx_release(trusted);
  zyl_tls_ctx_release(untrusted);
}

TEST_F(EndpointProvidersTest, RefusedConnectionAnswersOnce) {
  // No fake is started in this test; the override points at a port that should have no listener.
  PointAt(ZYL_AUTH_ENDPOINT_CONTAINER, FreePort());
  ShutdownProbe probe;
  zyl_credentials_provider* provider = NewKontel(ZYL_CONTAINER_CREDENTIALS_HOST, "/creds", "", nullptr, &probe);
  ASSERT_NE(nullptr, provider);
  Fetched out;
  Fetch(provider, &out);
  // Only the fact of a failure is checked, not its code. What matters is that the callback still
  // comes, and Fetch checks that it comes once.
  EXPECT_NE(0, out.error);
  EXPECT_FALSE(out.has_credentials);
  Release(provider, &probe);
}

TEST_F(EndpointProvidersTest, DeviceRepliesAndBodyLimit) {
  FakeProcess fake;
  // The client CA makes the fake ask for a certificate from the client, which the context below
  // supplies.
  PointAt(ZYL_AUTH_ENDPOINT_X509, fake.Start(auth_test::FakeScript() + " device --cert " +
                                             auth_test::ServerChainPath() + " --key " + auth_test::ServerKeyPath() +
                                             " --client-ca " + auth_test::RootPath()));
  zyl_tls_ctx* ctx = auth_test::TestClientContext(true, true);
  ASSERT_NE(nullptr, ctx);
  // The limit is inclusive here too, but smaller: 2048 passes and 2049 fails. A reply without an
  // expiration is still valid and reports UINT64_MAX. The expiration of the failing rows is not
  // compared.
  struct Case {
    const char* alias;
    int error;
    uint64_t expiration;
  } cases[] = {
      {"r1", 0, 1893456000u},
      {"noexp", 0, UINT64_MAX},
      {"size-2048", 0, 1893456000u},
      {"size-2049", ZYL_ERROR_SHORT_BUFFER, 0},
      {"notoken", ZYL_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE, 0},
      {"flat", ZYL_AUTH_CREDENTIALS_PROVIDER_X509_SOURCE_FAILURE, 0},
      {"status-404", ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    ShutdownProbe probe;
    zyl_credentials_provider* provider = NewX509(c.alias, ctx, &probe);
    ASSERT_NE(nullptr, provider);
    Fetched out;
    Fetch(provider, &out);
    EXPECT_EQ(c.error, out.error) << zyl_error_name(out.error);
    if (c.error == 0) {
      EXPECT_EQ("FAKECONTAINERACCESS", out.access_key_id);
      EXPECT_EQ("fakeSessionToken-endpoint-abcdef", out.session_token);
      EXPECT_EQ(c.expiration, out.expiration);
    }
    // The log line is compared as a whole, so the header order counts as well: Host comes last
    // here, while the container provider sends it first. A change to either the set or the order
    // of headers fails this check.
    EXPECT_TRUE(fake.Sees(std::string("GET /role-aliases/") + c.alias +
                            "/credentials | x-vrzn-iot-thingname: thing-1 | Accept: */* | User-Agent: "
                            "zyl-sdk-crt/x509-credentials-provider | Connection: keep-alive | Host: localhost",
                          1));
    Release(provider, &probe);
  }
  // Guards the test's own setup: a rejected client certificate would otherwise show up only as
  // puzzling fetch errors.
  EXPECT_EQ(0, fake.Count("handshake-failed"));
  EXPECT_TRUE(fake.AllClosed());
  zyl_tls_ctx_release(ctx);
}

TEST_F(EndpointProvidersTest, DeviceEndpointRefusesAClientWithoutCertificate) {
  FakeProcess fake;
  PointAt(ZYL_AUTH_ENDPOINT_X509, fake.Start(auth_test::FakeScript() + " device --cert " +
                                             auth_test::ServerChainPath() + " --key " + auth_test::ServerKeyPath() +
                                             " --client-ca " + auth_test::RootPath()));
  // Trusts the server but has no client certificate, so the refusal can only come from the fake's
  // side.
  zyl_tls_ctx* ctx = auth_test::TestClientContext(true, false);
  ASSERT_NE(nullptr, ctx);
  ShutdownProbe probe;
  zyl_credentials_provider* provider = NewX509("r1", ctx, &probe);
  ASSERT_NE(nullptr, provider);
  Fetched out;
  Fetch(provider, &out);
  // The code is left open because in TLS 1.3 a client can finish its own handshake before the
  // server rejects the missing certificate. The failure may then surface as a closed connection
  // instead of a negotiation error.
  EXPECT_NE(0, out.error);
  EXPECT_FALSE(out.has_credentials);
  Release(provider, &probe);
  // The fake's output arrives through the reader thread, so the line may trail the client's error
  // and has to be polled for.
  EXPECT_TRUE(io_test::Eventually([&] { return fake.Count("handshake-failed") == 1; }));
  EXPECT_TRUE(fake.Starting("GET ").empty());
  EXPECT_TRUE(fake.AllClosed());
  zyl_tls_ctx_release(ctx);
}

TEST_F(EndpointProvidersTest, DeviceProviderNeedsTlsThingAndAlias) {
  zyl_tls_ctx* ctx = auth_test::TestClientContext(true, true);
  ASSERT_NE(nullptr, ctx);
  zyl_tls_connection_options tls;
  zyl_tls_connection_options_init_from_ctx(&tls, ctx);
  // Each pass leaves out one option and keeps the others valid: 0 drops the TLS options, 1 empties
  // the thing name, 2 empties the role alias. A refusal can therefore be traced to that one
  // option.
  for (int missing = 0; missing < 3; ++missing) {
    zyl_credentials_provider_x509_options options = {};
    options.bootstrap = client_bootstrap_;
    options.tls_connection_options = missing == 0 ? nullptr : &tls;
    options.thing_name = zyl_byte_cursor_from_c_str(missing == 1 ? "" : "thing");
    options.role_alias = zyl_byte_cursor_from_c_str(missing == 2 ? "" : "alias");
    options.endpoint = zyl_byte_cursor_from_c_str("localhost");
    // Clears the code left by the previous pass, which would otherwise satisfy the check below
    // even if this call set none.
    zyl_reset_error();
    EXPECT_EQ(nullptr, zyl_credentials_provider_new_x509(zyl_default_allocator(), &options)) << missing;
    EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error()) << missing;
  }
  zyl_tls_connection_options_clean_up(&tls);
  zyl_tls_ctx_release(ctx);
}

// Each allocation of a container provider's construction and request
// failing in turn: either the request is refused (-1, no answer) or it is
// answered once; the provider shuts down once and leaves nothing behind.
TEST_F(EndpointProvidersTest, ContainerOutOfMemoryAtEachAllocation) {
  FakeProcess fake;
  PointAt(ZYL_AUTH_ENDPOINT_CONTAINER, fake.Start(auth_test::FakeScript() + " container --token t"));
  int failures = 0;
  // The n-th allocation is the one that fails, and the loop has no fixed end because the number of
  // allocations is not known beforehand. If a full run needed 40 blocks, the pass with n = 41
  // would see 40 acquires, and 40 < 41 would end the sweep.
  for (size_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    auth_test::SweepAllocator allocator(n);
    ShutdownProbe probe;
    zyl_credentials_provider* provider =
        NewKontel(ZYL_CONTAINER_CREDENTIALS_HOST, "/creds", "t", nullptr, &probe, &allocator.base);
    if (provider != nullptr) {
      Fetched out;
      // A nonzero result means the request was refused and no callback will come, so waiting on
      // the latch is right only after 0.
      if (zyl_credentials_provider_get_credentials(provider, Fetched::On, &out) == 0) {
        EXPECT_TRUE(out.done.Wait());
        EXPECT_EQ(1, out.calls.load());
        EXPECT_EQ(out.error == 0, out.has_credentials);
      }
      failures += out.error != 0;
      Release(provider, &probe);
    } else {
      ++failures;
      // When construction fails the caller never had a provider, so the shutdown callback must
      // stay silent.
      EXPECT_EQ(0, probe.calls.load());
    }
    // Blocks can still be given back on another thread after the shutdown callback, so the count
    // is polled. It must reach 0 before the allocator, a local of this pass, goes away.
    EXPECT_TRUE(io_test::Eventually([&] { return allocator.live.load() == 0; })) << allocator.live.load();
    // HasFailure also ends the loop, so a broken pass is reported once and not repeated for the
    // larger n.
    if (allocator.acquires.load() < n || HasFailure()) break;
  }
  // Shows that the sweep really hit something; with an allocator that never failed, the checks
  // above would pass without testing anything.
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(fake.AllClosed());
}

// The connection manager each provider asks for, seen through a function
// table that records the options and then makes the real manager.
struct ManagerSeen {
  std::string host;
  uint16_t port = 0;
  size_t window = 0;
  size_t max_connections = 0;
  int domain = -1;
  uint32_t connect_timeout_ms = 0;
  std::string server_name;  // empty without TLS
  bool proxy = false;
};

// Guards g_seen. The record is global because a function table holds plain function pointers,
// which cannot carry a pointer to the test's own state.
std::mutex g_seen_mutex;
ManagerSeen g_seen;

// Copies the values out while the options are valid, then passes the same options on. The provider
// gets a working manager and can be released in the usual way.
zyl_http_connection_manager* RecordingManagerNew(zyl_allocator* allocator,
                                                 const zyl_http_connection_manager_options* options) {
  {
    std::lock_guard<std::mutex> lock(g_seen_mutex);
    // Starts from an empty record so that a server name or proxy from the previous provider cannot
    // show up in this one.
    g_seen = ManagerSeen();
    g_seen.host.assign(reinterpret_cast<const char*>(options->host.ptr), options->host.len);
    g_seen.port = options->port;
    g_seen.window = options->initial_window_size;
    g_seen.max_connections = options->max_connections;
    g_seen.domain = options->socket_options->domain;
    g_seen.connect_timeout_ms = options->socket_options->connect_timeout_ms;
    if (options->tls_connection_options != nullptr) {
      // "(none)" keeps TLS without a server name apart from no TLS at all, which leaves the string
      // empty and prints as "-".
      g_seen.server_name = options->tls_connection_options->server_name == nullptr
                               ? std::string("(none)")
                               : zyl_string_c_str(options->tls_connection_options->server_name);
    }
    g_seen.proxy = options->proxy_options != nullptr;
  }
  return zyl_http_connection_manager_new(allocator, options);
}

TEST_F(EndpointProvidersTest, ConnectionSettings) {
  // A copy of the default table, so replacing one entry leaves the defaults alone. It is declared
  // ahead of the loops and so outlives the providers that point to it.
  zyl_auth_http_function_table table = *zyl_auth_http_default_function_table();
  table.zyl_http_connection_manager_new = RecordingManagerNew;
  zyl_tls_ctx* ctx = auth_test::TestClientContext(true, true);
  ASSERT_NE(nullptr, ctx);
  // Folds the record into one string, so a mismatch prints the settings together. The lock is held
  // while the string is built.
  auto seen = [] {
    std::lock_guard<std::mutex> lock(g_seen_mutex);
    const ManagerSeen& s = g_seen;
    return s.host + ":" + std::to_string(s.port) + " window " + std::to_string(s.window) + " max " +
           std::to_string(s.max_connections) + (s.domain == ZYL_SOCKET_IPV4 ? " ipv4 " : " other ") +
           std::to_string(s.connect_timeout_ms) + "ms tls " + (s.server_name.empty() ? "-" : s.server_name) +
           (s.proxy ? " proxy" : "");
  };
  // The options name no port: without TLS the provider must choose 80, with TLS 443. The record is
  // read right after construction, so the manager has to be made there and not at the first
  // request.
  for (bool tls : {false, true}) {
    ShutdownProbe probe;
    zyl_credentials_provider_kontel_options options = {};
    options.shutdown_options = probe.Options();
    options.bootstrap = client_bootstrap_;
    options.host = zyl_byte_cursor_from_c_str("creds.example");
    options.path_and_query = zyl_byte_cursor_from_c_str("/x");
    options.tls_ctx = tls ? ctx : nullptr;
    options.function_table = &table;
    zyl_credentials_provider* provider = zyl_credentials_provider_new_kontel(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, provider);
    EXPECT_EQ(tls ? "creds.example:443 window 10000 max 2 ipv4 2000ms tls creds.example"
                  : "creds.example:80 window 10000 max 2 ipv4 2000ms tls -",
              seen());
    Release(provider, &probe);
  }
  zyl_http_proxy_options proxy = {};
  proxy.host = zyl_byte_cursor_from_c_str("proxy.example");
  proxy.port = 3128;
  // The proxy must change only the proxy setting. Host, port and server name still describe the
  // device endpoint, not proxy.example:3128.
  for (bool with_proxy : {false, true}) {
    ShutdownProbe probe;
    zyl_tls_connection_options tls;
    zyl_tls_connection_options_init_from_ctx(&tls, ctx);
    zyl_credentials_provider_x509_options options = {};
    options.shutdown_options = probe.Options();
    options.bootstrap = client_bootstrap_;
    options.tls_connection_options = &tls;
    options.thing_name = zyl_byte_cursor_from_c_str("thing");
    options.role_alias = zyl_byte_cursor_from_c_str("alias");
    options.endpoint = zyl_byte_cursor_from_c_str("device.example");
    options.proxy_options = with_proxy ? &proxy : nullptr;
    options.function_table = &table;
    zyl_credentials_provider* provider = zyl_credentials_provider_new_x509(zyl_default_allocator(), &options);
    // Cleaned up before the provider is used or released, which works only if the provider holds
    // its own copy.
    zyl_tls_connection_options_clean_up(&tls);
    ASSERT_NE(nullptr, provider);
    EXPECT_EQ(std::string("device.example:443 window 2048 max 2 ipv4 2000ms tls device.example") +
                  (with_proxy ? " proxy" : ""),
              seen());
    Release(provider, &probe);
  }
  zyl_tls_ctx_release(ctx);
}

// Looks into every block handed back for the fake's secrets before freeing
// it; blocks go back on the loop's thread.
struct ScanningAllocator {
  zyl_allocator base;
  std::mutex mutex;
  // Release is given a pointer without a length, so the size of each live block is kept here. The
  // map also serves as the leak count for Live.
  std::map<void*, size_t> sizes;
  std::vector<std::string> secrets;
  int hits = 0;

  // The last member is the impl pointer from which Acquire and Release get back to this object, so
  // it must stay at its address while blocks are out.
  ScanningAllocator() : base{Acquire, Release, nullptr, nullptr, this} {}

  static void* Acquire(zyl_allocator* a, size_t size) {
    auto* self = static_cast<ScanningAllocator*>(a->impl);
    // malloc(0) may return null, which a caller could take for a failure, so at least one byte is
    // requested.
    void* p = std::malloc(size == 0 ? 1 : size);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->sizes[p] = size;
    return p;
  }
  // The search has to come before the free, as the memory may not be read afterwards. Acquire and
  // Release can run on different threads, so the map and the hit count change only under the
  // mutex.
  static void Release(zyl_allocator* a, void* p) {
    auto* self = static_cast<ScanningAllocator*>(a->impl);
    std::lock_guard<std::mutex> lock(self->mutex);
    const size_t size = self->sizes[p];
    self->sizes.erase(p);
    for (const auto& secret : self->secrets) {
      // Finds a secret at any offset in the block, even inside a larger body buffer. A block
      // holding both secrets counts twice.
      if (size >= secret.size() && memmem(p, size, secret.data(), secret.size()) != nullptr) ++self->hits;
    }
    std::free(p);
  }
  size_t Live() {
    std::lock_guard<std::mutex> lock(mutex);
    return sizes.size();
  }
};

TEST_F(EndpointProvidersTest, ReleasedBlocksHoldNoSecrets) {
  FakeProcess fake;
  PointAt(ZYL_AUTH_ENDPOINT_CONTAINER, fake.Start(auth_test::FakeScript() + " container"));
  ScanningAllocator scanning;
  scanning.secrets = {"fakeSecretKey/endpoint+0123456789", "fakeSessionToken-endpoint-abcdef"};
  // Covers two ways out: a reply that is parsed into credentials, and one dropped for its size
  // with part of the body already received.
  for (const char* path : {"/creds", "/size-10001"}) {
    SCOPED_TRACE(path);
    ShutdownProbe probe;
    zyl_credentials_provider* provider =
        NewKontel(ZYL_CONTAINER_CREDENTIALS_HOST, path, "", nullptr, &probe, &scanning.base);
    ASSERT_NE(nullptr, provider);
    Fetched out;
    // The copies that Fetched keeps are std::string objects on the normal heap. They do not pass
    // through the scanning allocator and so cannot cause a hit.
    Fetch(provider, &out);
    Release(provider, &probe);
  }
  EXPECT_TRUE(fake.AllClosed());
  // Must come before the hits are read, since a block not yet released has not been searched. Live
  // takes the same mutex as Release, so a count of 0 also means the last search is finished.
  EXPECT_TRUE(io_test::Eventually([&] { return scanning.Live() == 0; }));
  EXPECT_EQ(0, scanning.hits);
}

}  // namespace

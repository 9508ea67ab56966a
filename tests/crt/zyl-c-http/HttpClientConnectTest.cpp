// The runtime's client connect: its options check, the socket-channel
// request behind the replaceable system table, and the set-up and shut-down
// reports of failed attempts.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "HttpTestSupport.h"
#include "zyl/http/connection.h"
#include "zyl/http/connection_monitor.h"
#include "zyl/http/private/connection_impl.h"

namespace {

// What the replaced channel opener was asked for.
struct Opened {
  int calls = 0;
  // Zero lets the request succeed. Any other value is raised as the error, and the call then
  // returns before the fields below are filled.
  int fail_with = 0;
  std::string host_name;
  uint16_t port = 0;
  // Kept as a bare pointer and compared with null, so the TLS options behind it are not looked at.
  const zyl_tls_connection_options* tls = nullptr;
  bool back_pressure = false;
  zyl_socket_channel_bootstrap_options options = {};
};
// Global because the replaced function receives nothing but the channel options, with no room for
// test state. SetUp assigns a fresh value so that counts and a set fail_with do not carry over
// into the next test.
Opened g_opened;

// Counts the call first, so a refused request shows up in calls too, then either raises fail_with
// or keeps a copy of the request. It opens no channel and runs no callback. The tests play the
// channel's part by calling setup_callback or shutdown_callback from the saved options.
int FakeNewSocketChannel(zyl_socket_channel_bootstrap_options* options) {
  ++g_opened.calls;
  if (g_opened.fail_with != 0) return zyl_raise_error(g_opened.fail_with);
  g_opened.host_name = options->host_name;
  g_opened.port = options->port;
  g_opened.tls = options->tls_options;
  g_opened.back_pressure = options->enable_read_back_pressure;
  g_opened.options = *options;
  g_opened.options.host_name = nullptr;  // freed once the call returns
  return 0;
}

// Tests that install this table stay off the network. The refused-connect test leaves it out and
// goes through the real opener.
const zyl_http_connection_system_vtable kFakeSystem = {FakeNewSocketChannel};

// Travels to the callbacks as user_data. The members are atomic because, with the real opener, the
// callbacks can run on the event loop's thread while the test thread reads them.
struct Reports {
  std::atomic<int> setups{0};
  std::atomic<int> shutdowns{0};
  // Starts at -1 so that a callback that has not run can be told from one that reported success
  // with 0.
  std::atomic<int> setup_error{-1};
  std::atomic<zyl_http_connection*> connection{nullptr};
  io_test::Latch setup_latch{1};
};

// Builds one set of options that passes the check, which the tests copy and spoil a field at a
// time or use as they are. Both callbacks write to reports_, so it has to outlive any attempt
// still in progress.
class HttpClientConnectTest : public http_test::RuntimeTest {
 protected:
  void SetUp() override {
    http_test::RuntimeTest::SetUp();
    g_opened = Opened();
    // Has to be filled in by the caller: a size of 0 is refused, as the "self size" case shows.
    options_.self_size = sizeof(options_);
    options_.allocator = zyl_default_allocator();
    options_.bootstrap = client_bootstrap_;
    options_.host_name = zyl_byte_cursor_from_c_str("127.0.0.1");
    // The refused-connect test relies on nobody listening on this port. The tests with the fake
    // opener just compare the number.
    options_.port = FreePort();
    options_.socket_options = &socket_options_;
    options_.user_data = &reports_;
    // The lambda captures nothing, so it converts to the plain function pointer the options hold.
    // Its state comes in through ud.
    options_.on_setup = [](zyl_http_connection* connection, int error, void* ud) {
      auto* r = static_cast<Reports*>(ud);
      r->connection = connection;
      r->setup_error = error;
      ++r->setups;
      // Comes last: a test woken by the latch reads the connection, the error and the count, which
      // must be stored by then.
      r->setup_latch.CountDown();
    };
    options_.on_shutdown = [](zyl_http_connection*, int, void* ud) { ++static_cast<Reports*>(ud)->shutdowns; };
  }
  void TearDown() override {
    // Undone before the base class tears down. The table is not tied to one connection, so a fake
    // left behind would also serve later tests.
    zyl_http_connection_set_system_vtable(nullptr);
    http_test::RuntimeTest::TearDown();
  }

  zyl_http_client_connection_options options_ = {};
  Reports reports_;
};

// Each row spoils one copy of good options and expects -1, the error code and a log line. The
// second half connects with options that look similar but are valid, then plays a channel that
// fails before set-up.
TEST_F(HttpClientConnectTest, OptionsAreCheckedBeforeAnyChannelIsRequested) {
  zyl_http_connection_set_system_vtable(&kFakeSystem);
  int dummy = 0;
  // The address of an int dressed up as proxy options. It just has to be non-null, because connect
  // must refuse the request without reading through it.
  const auto* proxy = reinterpret_cast<const zyl_http_proxy_options*>(&dummy);
  zyl_tls_connection_options tls = {};
  const zyl_http2_setting settings[2] = {{ZYL_HTTP2_SETTINGS_ENABLE_PUSH, 0},
                                         {ZYL_HTTP2_SETTINGS_MAX_FRAME_SIZE, 16384}};
  // Two settings announced while the array pointer stays null, which has to be caught before
  // anything walks the array.
  zyl_http2_connection_options null_settings = {};
  null_settings.num_initial_settings = 2;
  // This one and the next differ in the second number alone: with 0 the options are invalid, with
  // 5 they pass that check and end at ZYL_ERROR_UNIMPLEMENTED.
  zyl_http_connection_monitoring_options no_interval = {1000, 0, nullptr, nullptr};
  zyl_http_connection_monitoring_options monitoring = {1000, 5, nullptr, nullptr};
  zyl_proxy_env_var_settings from_env = {ZYL_HPEV_ENABLE, ZYL_HPCT_HTTP_LEGACY, nullptr};
  struct Case {
    const char* what;
    std::function<void(zyl_http_client_connection_options*)> change;
    int error;
    const char* log;
  } cases[] = {
      {"prior knowledge with TLS, before the proxy decision",
       [&](zyl_http_client_connection_options* o) {
         // Sets three fields at once. A proxy alone gives ZYL_ERROR_UNIMPLEMENTED, so getting
         // ZYL_ERROR_INVALID_ARGUMENT here shows that the TLS conflict is decided first.
         o->prior_knowledge_http2 = true;
         o->tls_options = &tls;
         o->proxy_options = proxy;
       },
       ZYL_ERROR_INVALID_ARGUMENT, "static: HTTP/2 prior knowledge only works with cleartext TCP."},
      {"self size", [](zyl_http_client_connection_options* o) { o->self_size = 0; }, ZYL_ERROR_INVALID_ARGUMENT,
       "static: Invalid connection options, self size not initialized"},
      {"allocator", [](zyl_http_client_connection_options* o) { o->allocator = nullptr; },
       ZYL_ERROR_INVALID_ARGUMENT, "static: Invalid connection options, no allocator supplied"},
      {"host name", [](zyl_http_client_connection_options* o) { o->host_name = zyl_byte_cursor_from_c_str(""); },
       ZYL_ERROR_INVALID_ARGUMENT, "static: Invalid connection options, empty host name."},
      {"socket options", [](zyl_http_client_connection_options* o) { o->socket_options = nullptr; },
       ZYL_ERROR_INVALID_ARGUMENT, "static: Invalid connection options, socket options are null."},
      {"setup callback", [](zyl_http_client_connection_options* o) { o->on_setup = nullptr; },
       ZYL_ERROR_INVALID_ARGUMENT, "static: Invalid connection options, setup callback is null"},
      {"h2 settings count without an array",
       [&](zyl_http_client_connection_options* o) { o->http2_options = &null_settings; }, ZYL_ERROR_INVALID_ARGUMENT,
       "static: Invalid connection options, h2 settings count is non-zero but settings array is null"},
      {"monitoring without an interval",
       [&](zyl_http_client_connection_options* o) { o->monitoring_options = &no_interval; },
       ZYL_ERROR_INVALID_ARGUMENT, "static: Invalid connection options, invalid monitoring options"},
      {"monitoring, not built", [&](zyl_http_client_connection_options* o) { o->monitoring_options = &monitoring; },
       ZYL_ERROR_UNIMPLEMENTED, "monitoring is not supported yet"},
      {"proxy, not built", [&](zyl_http_client_connection_options* o) { o->proxy_options = proxy; },
       ZYL_ERROR_UNIMPLEMENTED, "through an HTTP proxy are not supported yet"},
      {"proxy from the environment, not built",
       [&](zyl_http_client_connection_options* o) { o->proxy_ev_settings = &from_env; }, ZYL_ERROR_UNIMPLEMENTED,
       "through an HTTP proxy are not supported yet"},
  };
  logger_.reset(new http_test::CapturingLogger());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row, so one row's change cannot cause the next row's failure.
    zyl_http_client_connection_options options = options_;
    c.change(&options);
    EXPECT_EQ(-1, zyl_http_client_connect(&options));
    EXPECT_EQ(c.error, zyl_last_error());
    EXPECT_TRUE(logger_->Has(c.log));
  }
  EXPECT_EQ(-1, zyl_http_client_connect(nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  // Neither the opener nor on-setup was reached by any rejected call: a failure returned by
  // connect itself is not reported a second time through the callback.
  EXPECT_EQ(0, g_opened.calls);
  EXPECT_EQ(0, reports_.setups.load());

  // A settings count with its array, and environment settings that leave
  // the environment alone, pass.
  zyl_http2_connection_options with_settings = {};
  with_settings.initial_settings_array = settings;
  with_settings.num_initial_settings = 2;
  zyl_proxy_env_var_settings env_off = {ZYL_HPEV_DISABLE, ZYL_HPCT_HTTP_LEGACY, nullptr};
  zyl_http_client_connection_options options = options_;
  options.http2_options = &with_settings;
  options.proxy_ev_settings = &env_off;
  // Expected to reach the channel request as enable_read_back_pressure, checked below.
  options.manual_window_management = true;
  options.host_name = zyl_byte_cursor_from_c_str("127.0.0.1:x");
  options.host_name.len = 9;  // a cursor, not a C string
  // Must stop the test on failure, since the callback called further down is taken from the
  // request recorded here.
  ASSERT_EQ(0, zyl_http_client_connect(&options));
  EXPECT_EQ(1, g_opened.calls);
  EXPECT_EQ("127.0.0.1", g_opened.host_name);
  EXPECT_EQ(options_.port, g_opened.port);
  EXPECT_EQ(nullptr, g_opened.tls);
  EXPECT_TRUE(g_opened.back_pressure);
  // The channel fails before it is set up: on-setup once, with the error.
  g_opened.options.setup_callback(client_bootstrap_, ZYL_IO_SOCKET_CONNECTION_REFUSED, nullptr,
                                  g_opened.options.user_data);
  EXPECT_EQ(1, reports_.setups.load());
  EXPECT_EQ(ZYL_IO_SOCKET_CONNECTION_REFUSED, reports_.setup_error.load());
  EXPECT_EQ(nullptr, reports_.connection.load());
  // An attempt that did not give the user a connection has nothing to shut down, so on-shutdown
  // stays silent.
  EXPECT_EQ(0, reports_.shutdowns.load());
}

TEST_F(HttpClientConnectTest, ShutdownBeforeSetupReportsSetupWithAnError) {
  zyl_http_connection_set_system_vtable(&kFakeSystem);
  ASSERT_EQ(0, zyl_http_client_connect(&options_));
  // A shutdown without error before set-up was reported still fails it.
  g_opened.options.shutdown_callback(client_bootstrap_, 0, nullptr, g_opened.options.user_data);
  EXPECT_EQ(1, reports_.setups.load());
  // The channel passed error 0, but on-setup with a null connection and 0 would look like success,
  // so the code is replaced by ZYL_ERROR_UNKNOWN.
  EXPECT_EQ(ZYL_ERROR_UNKNOWN, reports_.setup_error.load());
  EXPECT_EQ(0, reports_.shutdowns.load());

  // A channel request that fails at once is the caller's error, with no
  // callback.
  g_opened.fail_with = ZYL_IO_DNS_INVALID_NAME;
  EXPECT_EQ(-1, zyl_http_client_connect(&options_));
  EXPECT_EQ(ZYL_IO_DNS_INVALID_NAME, zyl_last_error());
  // Still 1 from the first attempt: the second one failed inside connect and added no report.
  EXPECT_EQ(1, reports_.setups.load());
}

// Runs the whole path with the real opener, so the report comes from the event loop and the test
// has to wait for it. Any non-zero error is accepted.
TEST_F(HttpClientConnectTest, RefusedConnectGivesOneSetupAndNoShutdown) {
  ASSERT_EQ(0, zyl_http_client_connect(&options_));
  ASSERT_TRUE(reports_.setup_latch.Wait());
  EXPECT_NE(0, reports_.setup_error.load());
  EXPECT_EQ(nullptr, reports_.connection.load());
  io_test::RunOnLoop(Loop(), [] {});  // lets any stray callback arrive
  EXPECT_EQ(1, reports_.setups.load());
  EXPECT_EQ(0, reports_.shutdowns.load());
}

}  // namespace

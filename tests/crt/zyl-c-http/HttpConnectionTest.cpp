// Connection operations shared by both protocols: stream ids, the ALPN map
// and version choice, handler creation in a channel, wrong-kind calls.
#include <gtest/gtest.h>

#include <functional>

#include "IoTestSupport.h"
#include "RecordingConnection.h"
#include "zyl/common/hash_table.h"
#include "zyl/common/string.h"
#include "zyl/http/connection.h"
#include "zyl/http/private/h1_connection.h"

using io_test::RunOnLoop;

namespace {

// Creates HTTP connections, some standing alone and some inside a live channel, and checks the
// calls that both protocol versions share. The fixture starts the HTTP library before the event
// loop and stops them in the opposite order. Connections made without a channel are destroyed
// through their handler's vtable, while those placed in a channel are released, after which the
// channel shuts down. Most refusals are read from the last error, which is reset first where an
// older code could be mistaken for the new one.
class HttpConnectionTest : public io_test::LoopTest {
 protected:
  void SetUp() override {
    zyl_http_library_init(zyl_default_allocator());
    io_test::LoopTest::SetUp();
  }
  void TearDown() override {
    // The loop goes first, so that nothing still running on it needs the library after its
    // clean-up.
    io_test::LoopTest::TearDown();
    zyl_http_library_clean_up();
  }
};

// Walks the id counter at its start and at its upper end, then tries calls that do not fit an
// HTTP/1.1 client. A server connection at the end shows the other starting number.
TEST_F(HttpConnectionTest, StreamIdsStepByTwoUntilExhausted) {
  zyl_http_connection* client =
      zyl_http_connection_new_http1_1_client(zyl_default_allocator(), false, 0, nullptr);
  ASSERT_NE(nullptr, client);
  EXPECT_TRUE(zyl_http_connection_is_client(client));
  EXPECT_FALSE(zyl_http_connection_is_server(client));
  EXPECT_EQ(ZYL_HTTP_VERSION_1_1, zyl_http_connection_get_version(client));
  EXPECT_EQ(1u, zyl_http_connection_get_next_stream_id(client));
  EXPECT_EQ(3u, zyl_http_connection_get_next_stream_id(client));
  // Jumps to the last usable id, 2147483647, which is odd and so belongs to the client's series 1,
  // 3, 5. It is handed out once. The next step would leave the 31-bit range, so the call returns
  // 0, which is no valid id, and raises the exhausted error.
  client->next_stream_id = INT32_MAX;
  EXPECT_EQ(static_cast<uint32_t>(INT32_MAX), zyl_http_connection_get_next_stream_id(client));
  EXPECT_EQ(0u, zyl_http_connection_get_next_stream_id(client));
  EXPECT_EQ(ZYL_ERROR_HTTP_STREAM_IDS_EXHAUSTED, zyl_last_error());

  zyl_http_server_connection_options options = {};
  options.self_size = sizeof(options);
  options.on_incoming_request = [](zyl_http_connection*, void*) {};
  // The options are complete here, so the refusal comes from the connection being a client.
  EXPECT_EQ(-1, zyl_http_connection_configure_server(client, &options));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  options.on_incoming_request = nullptr;
  // The connection is still a client, yet the error is now ZYL_ERROR_INVALID_ARGUMENT: the missing
  // callback is found before the side is looked at.
  EXPECT_EQ(-1, zyl_http_connection_configure_server(client, &options));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  // The window update is judged by the last error alone, so the code left by the call above is
  // cleared first.
  zyl_reset_error();
  zyl_http_connection_update_window(client, 10);
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  // The connection was not put into a channel, so no channel will destroy its handler and the test
  // does it directly.
  client->channel_handler.vtable->destroy(&client->channel_handler);

  zyl_http_connection* server =
      zyl_http_connection_new_http1_1_server(zyl_default_allocator(), false, 0, nullptr);
  ASSERT_NE(nullptr, server);
  EXPECT_TRUE(zyl_http_connection_is_server(server));
  // Servers count in even numbers from 2, so ids from the two sides cannot collide.
  EXPECT_EQ(2u, zyl_http_connection_get_next_stream_id(server));
  server->channel_handler.vtable->destroy(&server->channel_handler);
}

// Makes each HTTP/2 call on an HTTP/1.1 client and expects ZYL_ERROR_INVALID_STATE with the
// out-parameters left alone.
TEST_F(HttpConnectionTest, Http2OnlyCallsAreRefusedOnHttp11) {
  zyl_http_connection* client =
      zyl_http_connection_new_http1_1_client(zyl_default_allocator(), false, 0, nullptr);
  ASSERT_NE(nullptr, client);
  // Both start at 7 so that a refused getter writing to them would be noticed at the end.
  uint32_t error = 7;
  uint32_t last_id = 7;
  zyl_http2_setting settings[ZYL_HTTP2_SETTINGS_END_RANGE] = {};
  // Eight bytes, the size HTTP/2 prescribes for ping data, so the length cannot be the reason for
  // the refusal.
  const zyl_byte_cursor data = zyl_byte_cursor_from_c_str("12345678");
  const std::function<int()> calls[] = {
      [&] { return zyl_http2_connection_change_settings(client, settings, 1, nullptr, nullptr); },
      [&] { return zyl_http2_connection_ping(client, &data, nullptr, nullptr); },
      [&] { return zyl_http2_connection_send_goaway(client, 0, false, nullptr); },
      [&] { return zyl_http2_connection_get_sent_goaway(client, &error, &last_id); },
      [&] { return zyl_http2_connection_get_received_goaway(client, &error, &last_id); },
      [&] { return zyl_http2_connection_get_local_settings(client, settings); },
      [&] { return zyl_http2_connection_get_remote_settings(client, settings); },
  };
  for (size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); ++i) {
    SCOPED_TRACE(i);
    // Without this, the identical code left by the previous call would hide a call that failed
    // without raising one.
    zyl_reset_error();
    EXPECT_EQ(-1, calls[i]());
    EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  }
  EXPECT_EQ(7u, error);
  EXPECT_EQ(7u, last_id);
  client->channel_handler.vtable->destroy(&client->channel_handler);
}

// Builds a custom protocol map, copies it and compares version choice with the copy against choice
// without a map.
TEST_F(HttpConnectionTest, AlpnTable) {
  zyl_hash_table map;
  ASSERT_EQ(0, zyl_http_alpn_map_init(zyl_default_allocator(), &map));
  // The version number itself is stored in the value pointer, so there is no value object to free.
  // The key is a new string handed over to the table.
  ASSERT_EQ(0, zyl_hash_table_put(&map, zyl_string_new_from_c_str(zyl_default_allocator(), "http/1.1"),
                                  reinterpret_cast<void*>(static_cast<size_t>(ZYL_HTTP_VERSION_1_1)), nullptr));
  // A custom map that refuses h2 by mapping it to no version.
  ASSERT_EQ(0, zyl_hash_table_put(&map, zyl_string_new_from_c_str(zyl_default_allocator(), "h2"),
                                  reinterpret_cast<void*>(static_cast<size_t>(ZYL_HTTP_VERSION_UNKNOWN)), nullptr));
  zyl_hash_table copy;
  ASSERT_EQ(0, zyl_http_alpn_map_init_copy(zyl_default_allocator(), &copy, &map));
  // The original goes away before the copy is used, so the copy must not lean on the original's
  // entries.
  zyl_hash_table_clean_up(&map);

  // Without a map, "h2" gives HTTP/2 and the other names, even "spdy/3", fall back to HTTP/1.1.
  // With a map, a name that is absent and a name mapped to no version both fail. An empty
  // protocol, meaning nothing was negotiated, gives HTTP/1.1 either way.
  struct Case {
    bool with_map;
    const char* protocol;
    int result;
    zyl_http_version version;
  } cases[] = {
      {false, "", 0, ZYL_HTTP_VERSION_1_1},
      {false, "http/1.1", 0, ZYL_HTTP_VERSION_1_1},
      {false, "h2", 0, ZYL_HTTP_VERSION_2},
      {false, "spdy/3", 0, ZYL_HTTP_VERSION_1_1},
      {true, "", 0, ZYL_HTTP_VERSION_1_1},
      {true, "http/1.1", 0, ZYL_HTTP_VERSION_1_1},
      {true, "h2", ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL, ZYL_HTTP_VERSION_UNKNOWN},
      {true, "spdy/3", ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL, ZYL_HTTP_VERSION_UNKNOWN},
  };
  for (const Case& c : cases) {
    // Starts as unknown, so a successful row proves that the version was written.
    zyl_http_version version = ZYL_HTTP_VERSION_UNKNOWN;
    const int rc = zyl_http_connection_version_from_alpn(c.with_map ? &copy : nullptr,
                                                         zyl_byte_cursor_from_c_str(c.protocol), &version);
    SCOPED_TRACE(c.protocol);
    if (c.result == 0) {
      EXPECT_EQ(0, rc);
      EXPECT_EQ(c.version, version);
    } else {
      EXPECT_EQ(-1, rc);
      EXPECT_EQ(c.result, zyl_last_error());
    }
  }
  zyl_hash_table_clean_up(&copy);
}

// Puts a handler into a real channel for three combinations of side and prior knowledge. Each
// round makes its own channel and latches and takes the channel down again.
TEST_F(HttpConnectionTest, NewChannelHandlerPicksTheVersion) {
  struct Case {
    bool is_server;
    bool prior_knowledge_http2;
    zyl_http_version version;
  } const cases[] = {
      {true, false, ZYL_HTTP_VERSION_1_1},
      {false, false, ZYL_HTTP_VERSION_1_1},
      {false, true, ZYL_HTTP_VERSION_2},
  };
  for (const Case& c : cases) {
    io_test::Latch setup;
    io_test::Latch shutdown;
    zyl_channel_options options = {};
    options.event_loop = loop_;
    options.setup_user_data = &setup;
    options.shutdown_user_data = &shutdown;
    options.on_setup_completed = [](zyl_channel*, int, void* ud) { static_cast<io_test::Latch*>(ud)->CountDown(); };
    options.on_shutdown_completed = [](zyl_channel*, int, void* ud) {
      static_cast<io_test::Latch*>(ud)->CountDown();
    };
    zyl_channel* channel = nullptr;
    // Channel work is done on the loop's own thread. Set-up finishes later, which is why the latch
    // is awaited before a handler goes in.
    RunOnLoop(loop_, [&] { channel = zyl_channel_new(zyl_default_allocator(), &options); });
    ASSERT_TRUE(setup.Wait());
    zyl_http_connection* connection = nullptr;
    RunOnLoop(loop_, [&] {
      // TLS asked for, with no TLS handler to the left.
      EXPECT_EQ(nullptr, zyl_http_connection_new_channel_handler(zyl_default_allocator(), channel, c.is_server, true,
                                                                 false, false, 0, nullptr, nullptr, nullptr));
      EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
      // The refused attempt must leave no slot behind, or the second attempt would join a channel
      // that is already partly filled.
      EXPECT_EQ(nullptr, zyl_channel_get_first_slot(channel));
      connection = zyl_http_connection_new_channel_handler(zyl_default_allocator(), channel, c.is_server, false, false,
                                                           c.prior_knowledge_http2, 0, nullptr, nullptr, nullptr);
      ASSERT_NE(nullptr, connection);
      EXPECT_EQ(c.version, zyl_http_connection_get_version(connection));
      EXPECT_EQ(c.is_server, zyl_http_connection_is_server(connection));
      EXPECT_EQ(channel, zyl_http_connection_get_channel(connection));
    });
    // Giving up the connection is what starts the channel's shutdown, and the latch below waits
    // for it. Destroying the channel has to come after that.
    zyl_http_connection_release(connection);
    ASSERT_TRUE(shutdown.Wait());
    RunOnLoop(loop_, [&] { zyl_channel_destroy(channel); });
  }
}

}  // namespace

// The stream operations over recording connections installed in a real
// channel: options checks, reference counting down to the channel's shutdown
// and hold release, and the protocol-only slots.
#include <gtest/gtest.h>

#include "IoTestSupport.h"
#include "RecordingConnection.h"
#include "zyl/http/http.h"
#include "zyl/io/channel.h"

using http_test::NewRecordingConnection;
using http_test::RecordingConnection;
using io_test::Latch;
using io_test::RunOnLoop;

namespace {

class HttpStreamTest : public io_test::LoopTest {
 protected:
  void SetUp() override {
    zyl_http_library_init(zyl_default_allocator());
    io_test::LoopTest::SetUp();
  }

  void TearDown() override {
    io_test::LoopTest::TearDown();
    zyl_http_library_clean_up();
  }

  // A channel whose only slot holds the connection's handler, with the hold
  // that an installed handler takes.
  void Install(RecordingConnection* connection) {
    zyl_channel_options options = {};
    options.event_loop = loop_;
    options.on_setup_completed = [](zyl_channel*, int, void* ud) { static_cast<Latch*>(ud)->CountDown(); };
    options.on_shutdown_completed = [](zyl_channel*, int err, void* ud) {
      auto* self = static_cast<HttpStreamTest*>(ud);
      self->shutdown_error_ = err;
      self->shutdown_.CountDown();
    };
    options.setup_user_data = &setup_;
    options.shutdown_user_data = this;
    channel_ = zyl_channel_new(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, channel_);
    ASSERT_TRUE(setup_.Wait());
    connection->destroyed = &destroyed_;
    RunOnLoop(loop_, [&] {
      zyl_channel_slot* slot = zyl_channel_slot_new(channel_);
      ASSERT_NE(nullptr, slot);
      ASSERT_EQ(0, zyl_channel_slot_set_handler(slot, &connection->base.channel_handler));
      connection->base.channel_slot = slot;
      zyl_channel_acquire_hold(channel_);
    });
  }

  // Drops the owner's hold as a bootstrap does after the shutdown callback.
  void ExpectShutDownAndDestroyed() {
    ASSERT_TRUE(shutdown_.Wait());
    EXPECT_EQ(0, shutdown_error_);
    zyl_channel_destroy(channel_);
    ASSERT_TRUE(io_test::Eventually([&] { return destroyed_; }));
  }

  zyl_http_message* NewGet() {
    zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
    EXPECT_EQ(0, zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str("GET")));
    return request;
  }

  Latch setup_;
  Latch shutdown_;
  int shutdown_error_ = -1;
  bool destroyed_ = false;
  zyl_channel* channel_ = nullptr;
};

TEST_F(HttpStreamTest, StreamHoldsTheConnectionAndTheLastReleaseShutsTheChannelDown) {
  RecordingConnection* c = NewRecordingConnection(ZYL_HTTP_VERSION_1_1, false);
  Install(c);
  zyl_http_message* request = NewGet();
  zyl_http_make_request_options options = {sizeof(options), request, nullptr, nullptr, nullptr, nullptr, nullptr};
  zyl_http_stream* stream = zyl_http_connection_make_request(&c->base, &options);
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(2u, zyl_atomic_load_int(&c->base.refcount));
  EXPECT_EQ(&c->base, zyl_http_stream_get_connection(stream));
  EXPECT_EQ(0, zyl_http_stream_activate(stream));
  zyl_http_stream_update_window(stream, 10);

  int status = 0;
  EXPECT_EQ(-1, zyl_http_stream_get_incoming_response_status(stream, &status));
  EXPECT_EQ(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, zyl_last_error());
  stream->client_data->response_status = 204;
  ASSERT_EQ(0, zyl_http_stream_get_incoming_response_status(stream, &status));
  EXPECT_EQ(204, status);
  zyl_byte_cursor out;
  EXPECT_EQ(-1, zyl_http_stream_get_incoming_request_method(stream, &out));
  EXPECT_EQ(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, zyl_last_error());

  // HTTP/1.1 stream: the HTTP/2 slots are empty.
  EXPECT_EQ(0, zyl_http1_stream_write_chunk(stream, nullptr));
  uint32_t code = 0;
  EXPECT_EQ(-1, zyl_http2_stream_reset(stream, 1));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  EXPECT_EQ(-1, zyl_http2_stream_get_received_reset_error_code(stream, &code));
  EXPECT_EQ(-1, zyl_http2_stream_get_sent_reset_error_code(stream, &code));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());

  // The user's reference: the connection lives on with the stream's.
  zyl_http_connection_release(&c->base);
  EXPECT_FALSE(destroyed_);
  zyl_http_message_release(request);
  EXPECT_EQ((std::vector<std::string>{"make_request", "activate", "update_window 10", "write_chunk"}), c->journal);
  zyl_http_stream_release(stream);
  ExpectShutDownAndDestroyed();
}

TEST_F(HttpStreamTest, InvalidOptionsAndFailedCreationDropTheReference) {
  RecordingConnection* c = NewRecordingConnection(ZYL_HTTP_VERSION_2, false);
  Install(c);
  zyl_http_message* request = NewGet();
  zyl_http_message* response = zyl_http_message_new_response(zyl_default_allocator());
  zyl_http_make_request_options no_size = {0, request, nullptr, nullptr, nullptr, nullptr, nullptr};
  zyl_http_make_request_options not_request = {sizeof(no_size), response, nullptr, nullptr, nullptr, nullptr,
                                               nullptr};
  zyl_http_make_request_options no_message = {sizeof(no_size), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  for (const auto* options : {&no_size, &not_request, &no_message}) {
    EXPECT_EQ(nullptr, zyl_http_connection_make_request(&c->base, options));
    EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  }
  EXPECT_TRUE(c->journal.empty());

  c->fail_make_request = true;
  zyl_http_make_request_options good = {sizeof(good), request, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(nullptr, zyl_http_connection_make_request(&c->base, &good));
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_CLOSED, zyl_last_error());
  EXPECT_EQ(1u, zyl_atomic_load_int(&c->base.refcount));

  // HTTP/2 stream: the HTTP/1 slot is empty, the others dispatch.
  c->fail_make_request = false;
  zyl_http_stream* stream = zyl_http_connection_make_request(&c->base, &good);
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(-1, zyl_http1_stream_write_chunk(stream, nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  EXPECT_EQ(0, zyl_http2_stream_reset(stream, 5));
  uint32_t code = 0;
  EXPECT_EQ(0, zyl_http2_stream_get_received_reset_error_code(stream, &code));
  EXPECT_EQ(7u, code);
  EXPECT_EQ(0, zyl_http2_stream_get_sent_reset_error_code(stream, &code));
  EXPECT_EQ(8u, code);
  // No server side on this connection.
  zyl_http_request_handler_options server_options = {sizeof(server_options), &c->base, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(nullptr, zyl_http_stream_new_server_request_handler(&server_options));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_EQ(-1, zyl_http_stream_send_response(stream, response));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());

  zyl_http_stream_release(stream);
  zyl_http_stream_release(nullptr);
  EXPECT_EQ((std::vector<std::string>{"make_request", "make_request", "reset 5", "stream destroy"}), c->journal);
  zyl_http_message_release(request);
  zyl_http_message_release(response);
  zyl_http_connection_release(&c->base);
  ExpectShutDownAndDestroyed();
}

TEST_F(HttpStreamTest, ServerRequestHandlerStreams) {
  RecordingConnection* c = NewRecordingConnection(ZYL_HTTP_VERSION_1_1, true);
  Install(c);
  zyl_http_request_handler_options no_size = {0, &c->base, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(nullptr, zyl_http_stream_new_server_request_handler(&no_size));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  zyl_http_request_handler_options no_connection = {sizeof(no_size), nullptr, nullptr, nullptr,
                                                    nullptr,          nullptr, nullptr, nullptr};
  EXPECT_EQ(nullptr, zyl_http_stream_new_server_request_handler(&no_connection));
  EXPECT_EQ(nullptr, zyl_http_stream_new_server_request_handler(nullptr));

  zyl_http_request_handler_options options = {sizeof(options), &c->base, nullptr, nullptr,
                                              nullptr,         nullptr,  nullptr, nullptr};
  zyl_http_stream* stream = zyl_http_stream_new_server_request_handler(&options);
  ASSERT_NE(nullptr, stream);
  zyl_byte_cursor out;
  EXPECT_EQ(-1, zyl_http_stream_get_incoming_request_method(stream, &out));
  EXPECT_EQ(-1, zyl_http_stream_get_incoming_request_uri(stream, &out));
  EXPECT_EQ(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, zyl_last_error());
  int status = 0;
  EXPECT_EQ(-1, zyl_http_stream_get_incoming_response_status(stream, &status));
  stream->server_data->request_method_str = zyl_byte_cursor_from_c_str("PUT");
  stream->server_data->request_path = zyl_byte_cursor_from_c_str("/x");
  ASSERT_EQ(0, zyl_http_stream_get_incoming_request_method(stream, &out));
  EXPECT_EQ(3u, out.len);
  ASSERT_EQ(0, zyl_http_stream_get_incoming_request_uri(stream, &out));
  EXPECT_EQ(2u, out.len);
  zyl_http_message* response = zyl_http_message_new_response(zyl_default_allocator());
  EXPECT_EQ(0, zyl_http_stream_send_response(stream, response));
  zyl_http_message_release(response);
  zyl_http_connection_release(&c->base);
  zyl_http_stream_release(stream);
  ExpectShutDownAndDestroyed();
}

}  // namespace

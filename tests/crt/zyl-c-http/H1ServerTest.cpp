// HTTP/1.1 server connections on loopback: a runtime listener whose accepted
// sockets each get a channel with a server connection and an echo handler,
// answered to curl, Python's http.client and a raw pipelining client.
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <string>

#include "SocketTestSupport.h"
#include "zyl/http/connection.h"
#include "zyl/http/private/h1_connection.h"
#include "zyl/io/socket_channel_handler.h"
#include "zyl/io/stream.h"

using io_test::Eventually;
using io_test::RunOnLoop;

namespace {

std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

std::string RunCommand(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  EXPECT_NE(nullptr, p);
  std::string out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  EXPECT_EQ(0, pclose(p)) << command;
  return out;
}

// One request on the server: the echo text is "METHOD PATH LEN:BODY".
struct Echo {
  zyl_http_stream* stream = nullptr;
  std::string body;
  std::string text;
  zyl_input_stream* text_stream = nullptr;
  zyl_http_message* response = nullptr;
};

struct Accepted {
  zyl_socket* socket = nullptr;
  zyl_channel* channel = nullptr;
  zyl_http_connection* connection = nullptr;
  std::atomic<int>* live = nullptr;
};

void OnRequestDone(zyl_http_stream* stream, void* ud) {
  Echo* e = static_cast<Echo*>(ud);
  zyl_byte_cursor method = {};
  zyl_byte_cursor path = {};
  zyl_http_stream_get_incoming_request_method(stream, &method);
  zyl_http_stream_get_incoming_request_uri(stream, &path);
  e->text = Str(method) + " " + Str(path) + " " + std::to_string(e->body.size()) + ":" + e->body;
  e->response = zyl_http_message_new_response(zyl_default_allocator());
  zyl_http_message_set_response_status(e->response, 200);
  const std::string length = std::to_string(e->text.size());
  zyl_http_header header = {zyl_byte_cursor_from_c_str("Content-Length"),
                            zyl_byte_cursor_from_array(length.data(), length.size()),
                            ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  zyl_http_message_add_header(e->response, header);
  if (Str(method) != "HEAD") {
    zyl_byte_cursor cursor = zyl_byte_cursor_from_array(e->text.data(), e->text.size());
    e->text_stream = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &cursor);
    zyl_http_message_set_body_stream(e->response, e->text_stream);
  }
  EXPECT_EQ(0, zyl_http_stream_send_response(stream, e->response));
  // A second response on the same stream is refused.
  EXPECT_EQ(-1, zyl_http_stream_send_response(stream, e->response));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
}

void OnIncomingRequest(zyl_http_connection* connection, void*) {
  Echo* e = new Echo();
  zyl_http_request_handler_options options = {};
  options.self_size = sizeof(options);
  options.server_connection = connection;
  options.user_data = e;
  options.on_request_body = [](zyl_http_stream*, const zyl_byte_cursor* data, void* ud) {
    static_cast<Echo*>(ud)->body += Str(*data);
    return 0;
  };
  options.on_request_done = OnRequestDone;
  options.on_complete = [](zyl_http_stream* stream, int, void* ud) {
    Echo* echo = static_cast<Echo*>(ud);
    zyl_http_stream_release(stream);
    zyl_http_message_release(echo->response);
    zyl_input_stream_destroy(echo->text_stream);
    delete echo;
  };
  e->stream = zyl_http_stream_new_server_request_handler(&options);
  if (e->stream == nullptr) delete e;
}

class H1ServerTest : public io_test::LoopTest {
 protected:
  void SetUp() override {
    zyl_http_library_init(zyl_default_allocator());
    io_test::LoopTest::SetUp();
    zyl_socket_options options = io_test::StreamOptions(ZYL_SOCKET_IPV4);
    zyl_socket_endpoint endpoint = io_test::Loopback(0);
    ASSERT_EQ(0, zyl_socket_init(&listener_, zyl_default_allocator(), &options));
    ASSERT_EQ(0, zyl_socket_bind(&listener_, &endpoint));
    ASSERT_EQ(0, zyl_socket_listen(&listener_, 16));
    port_ = io_test::BoundPort(listener_.io_handle.data.fd);
    ASSERT_EQ(0, zyl_socket_start_accept(&listener_, loop_, OnAccept, this));
  }

  void TearDown() override {
    EXPECT_EQ(0, zyl_socket_close(&listener_));
    zyl_socket_clean_up(&listener_);
    EXPECT_TRUE(Eventually([&] { return live_.load() == 0; }));
    io_test::LoopTest::TearDown();
    zyl_http_library_clean_up();
  }

  static void OnAccept(zyl_socket*, int, zyl_socket* in, void* ud) {
    if (in == nullptr) return;
    auto* t = static_cast<H1ServerTest*>(ud);
    auto* a = new Accepted();
    a->socket = in;
    a->live = &t->live_;
    ++t->live_;
    ASSERT_EQ(0, zyl_socket_assign_to_event_loop(in, t->loop_));
    zyl_channel_options options = {};
    options.event_loop = t->loop_;
    options.setup_user_data = a;
    options.shutdown_user_data = a;
    options.on_setup_completed = [](zyl_channel* channel, int err, void* ud) {
      auto* acc = static_cast<Accepted*>(ud);
      ASSERT_EQ(0, err);
      zyl_channel_slot* socket_slot = zyl_channel_slot_new(channel);
      zyl_channel_slot* http_slot = zyl_channel_slot_new(channel);
      ASSERT_EQ(0, zyl_channel_slot_insert_end(channel, http_slot));
      zyl_channel_handler* handler = zyl_socket_handler_new(zyl_default_allocator(), acc->socket, socket_slot, 16384);
      ASSERT_EQ(0, zyl_channel_slot_set_handler(socket_slot, handler));
      acc->connection = zyl_http_connection_new_http1_1_server(zyl_default_allocator(), false, 0, nullptr);
      ASSERT_NE(nullptr, acc->connection);
      ASSERT_EQ(0, zyl_channel_slot_set_handler(http_slot, &acc->connection->channel_handler));
      acc->connection->vtable->on_channel_handler_installed(&acc->connection->channel_handler, http_slot);
      zyl_http_server_connection_options server = {};
      server.self_size = sizeof(server);
      server.on_incoming_request = OnIncomingRequest;
      ASSERT_EQ(0, zyl_http_connection_configure_server(acc->connection, &server));
      EXPECT_EQ(-1, zyl_http_connection_configure_server(acc->connection, &server));
      EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
    };
    options.on_shutdown_completed = [](zyl_channel* channel, int, void* ud) {
      auto* acc = static_cast<Accepted*>(ud);
      zyl_http_connection_release(acc->connection);
      zyl_channel_destroy(channel);
      zyl_allocator* socket_allocator = acc->socket->allocator;
      zyl_socket_clean_up(acc->socket);
      zyl_mem_release(socket_allocator, acc->socket);
      --*acc->live;
      delete acc;
    };
    a->channel = zyl_channel_new(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, a->channel);
  }

  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  zyl_socket listener_ = {};
  uint16_t port_ = 0;
  std::atomic<int> live_{0};
};

TEST_F(H1ServerTest, CurlGetHeadAndChunkedPostAreAnsweredByteForByte) {
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nGET /get 0:", RunCommand("curl -s -i " + Url("/get")));
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n", RunCommand("curl -s -I " + Url("/head")));
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 18\r\n\r\nPOST /post 5:hello",
            RunCommand("curl -s -i -H 'Transfer-Encoding: chunked' --data-binary hello " + Url("/post")));
  // Two requests on one connection.
  EXPECT_EQ("GET /a 0:GET /b 0:", RunCommand("curl -s " + Url("/a") + " " + Url("/b")));
}

TEST_F(H1ServerTest, PythonHttpClientAndPipelining) {
  const std::string script = H1_CLIENT_CHECKS;
  EXPECT_EQ("200 9 GET /g 0:\n200 10 \n200 POST /c 5:abcde\n",
            RunCommand("python3 " + script + " " + std::to_string(port_) + " http.client"));
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nGET /1 0:"
            "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nPOST /2 2:hi"
            "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nGET /3 0:",
            RunCommand("python3 " + script + " " + std::to_string(port_) + " pipeline"));
}

}  // namespace

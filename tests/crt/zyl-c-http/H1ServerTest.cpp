// The runtime's HTTP server on loopback, with an echo handler on every
// connection, answering curl, Python's http.client and a raw pipelining
// client; unconfigured connections and the server's release.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HttpTestSupport.h"
#include "QtlDouble.h"
#include "SocketTestSupport.h"
#include "zyl/common/hash_table.h"
#include "zyl/common/string.h"
#include "zyl/http/connection.h"
#include "zyl/http/private/h1_connection.h"
#include "zyl/http/proxy.h"
#include "zyl/io/stream.h"
#include "zyl/io/tls_channel_handler.h"

using io_test::Eventually;
using io_test::RunOnLoop;

namespace {

// Runs a real listener on a free loopback port for each test and talks to it over real sockets.
// Accepted connections reach OnIncomingConnection, which configures them with OnIncomingRequest;
// that creates one Echo per request, collects the body, answers in OnRequestDone and frees
// everything on completion. Callbacks run on event-loop threads while the test thread waits, so
// they share atomics, latches and data published by a latch. The TLS fixture reuses the same
// server with protocol negotiation, directly and through a proxy's tunnel. A test must wait for
// shutdown before the objects its callbacks use go away.
std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// The command goes through the shell, so quoting in it works as on a command line. Standard output
// is read to its end before pclose waits for the process, and a nonzero exit status fails the test
// and prints the command.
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
  // Grows as body pieces arrive; the answer is made after the last one.
  std::string body;
  // The response's body stream is made from a cursor into this string, so the string must stay
  // unchanged and alive until the stream is destroyed.
  std::string text;
  // Null for HEAD and for a refused request, as is response in the refused case; completion passes
  // them on as they are.
  zyl_input_stream* text_stream = nullptr;
  zyl_http_message* response = nullptr;
};

// Runs once the request has fully arrived. POST /post with the body "hello" gives the text "POST
// /post 5:hello", 18 bytes, and that number becomes Content-Length.
int OnRequestDone(zyl_http_stream* stream, void* ud) {
  Echo* e = static_cast<Echo*>(ud);
  zyl_byte_cursor method = {};
  zyl_byte_cursor path = {};
  zyl_http_stream_get_incoming_request_method(stream, &method);
  zyl_http_stream_get_incoming_request_uri(stream, &path);
  // Fails the callback before a response exists, which lets a test see the connection close
  // without a byte of answer.
  if (Str(path) == "/refuse") {
    return zyl_raise_error(ZYL_ERROR_HTTP_REACTION_REQUIRED);
  }
  e->text = Str(method) + " " + Str(path) + " " + std::to_string(e->body.size()) + ":" + e->body;
  e->response = zyl_http_message_new_response(zyl_default_allocator());
  zyl_http_message_set_response_status(e->response, 200);
  const std::string length = std::to_string(e->text.size());
  zyl_http_header header = {zyl_byte_cursor_from_c_str("Content-Length"),
                            zyl_byte_cursor_from_array(length.data(), length.size()),
                            ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  zyl_http_message_add_header(e->response, header);
  // A HEAD answer keeps the Content-Length of the text but gets no stream, so the head announces
  // 13 bytes for /head and none follow.
  if (Str(method) != "HEAD") {
    zyl_byte_cursor cursor = zyl_byte_cursor_from_array(e->text.data(), e->text.size());
    e->text_stream = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &cursor);
    zyl_http_message_set_body_stream(e->response, e->text_stream);
  }
  EXPECT_EQ(0, zyl_http_stream_send_response(stream, e->response));
  // A second response on the same stream is refused.
  EXPECT_EQ(-1, zyl_http_stream_send_response(stream, e->response));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  return 0;
}

// Runs on the connection's thread for each new request. The Echo has to be on the heap because it
// outlives this call: the later callbacks get it as user data, and the completion callback deletes
// it.
void OnIncomingRequest(zyl_http_connection* connection, void*) {
  Echo* e = new Echo();
  zyl_http_request_handler_options options = {};
  options.self_size = sizeof(options);
  options.server_connection = connection;
  options.user_data = e;
  // May run several times for one body, so it appends. The bytes are copied because the cursor
  // doesn't own them.
  options.on_request_body = [](zyl_http_stream*, const zyl_byte_cursor* data, void* ud) {
    static_cast<Echo*>(ud)->body += Str(*data);
    return 0;
  };
  options.on_request_done = OnRequestDone;
  // Last callback for the stream and the place where its objects are freed. The Echo goes last, as
  // the text stream was made over its text.
  options.on_complete = [](zyl_http_stream* stream, int, void* ud) {
    Echo* echo = static_cast<Echo*>(ud);
    zyl_http_stream_release(stream);
    zyl_http_message_release(echo->response);
    zyl_input_stream_destroy(echo->text_stream);
    delete echo;
  };
  e->stream = zyl_http_stream_new_server_request_handler(&options);
  // Without a stream no completion will come, so the Echo is freed here.
  if (e->stream == nullptr) delete e;
}

// Starts one plain server per test and counts what its callbacks see. The callbacks get the
// fixture as user data, so it must outlive the server and its connections; Stop waits for both.
class H1ServerTest : public http_test::RuntimeTest {
 protected:
  void SetUp() override {
    http_test::RuntimeTest::SetUp();
    Start();
  }

  void TearDown() override {
    // Before the base class tears down, because the server still uses its bootstrap and event
    // loops.
    Stop();
    http_test::RuntimeTest::TearDown();
  }

  // A server on 127.0.0.1; `configure` false leaves accepted connections
  // unconfigured.
  void Start(const zyl_tls_connection_options* tls = nullptr) {
    port_ = FreePort();
    // Kept in a member because InvalidOptionsAndATakenPort uses the same endpoint again to collide
    // with this server.
    endpoint_ = io_test::Loopback(port_);
    // A new latch for each start, since the one Stop waits on is used up by a single destroy
    // callback.
    destroyed_.reset(new io_test::Latch());
    zyl_http_server_options options = {};
    options.self_size = sizeof(options);
    options.allocator = zyl_default_allocator();
    options.bootstrap = server_bootstrap_;
    options.endpoint = &endpoint_;
    options.socket_options = &socket_options_;
    options.tls_options = tls;
    options.server_user_data = this;
    options.on_incoming_connection = OnIncomingConnection;
    options.on_destroy_complete = [](void* ud) {
      auto* t = static_cast<H1ServerTest*>(ud);
      ++t->destroy_calls_;
      t->destroyed_->CountDown();
    };
    server_ = zyl_http_server_new(&options);
    ASSERT_NE(nullptr, server_);
  }

  void Stop() {
    // A test that released the server itself sets server_ to null and makes these checks on its
    // own.
    if (server_ == nullptr) return;
    // Release starts an asynchronous shutdown. The latch shows that the server is gone, the live
    // count that the connections' callbacks have finished too, and the counter that the destroy
    // callback ran exactly once.
    zyl_http_server_release(server_);
    server_ = nullptr;
    EXPECT_TRUE(destroyed_->Wait());
    EXPECT_TRUE(Eventually([&] { return live_.load() == 0; }));
    EXPECT_EQ(1, destroy_calls_.load());
  }

  static void OnIncomingConnection(zyl_http_server*, zyl_http_connection* connection, int error, void* ud) {
    auto* t = static_cast<H1ServerTest*>(ud);
    ++t->incoming_;
    // A failed accept comes with an error and no connection, so there is nothing to configure or
    // release.
    if (connection == nullptr) {
      t->incoming_error_ = error;
      return;
    }
    EXPECT_TRUE(zyl_http_connection_is_server(connection));
    // Compared on the loop's thread, so a test must set expected_version_ before its client
    // connects.
    EXPECT_EQ(t->expected_version_.load(), zyl_http_connection_get_version(connection));
    if (!t->configure_) {
      t->unconfigured_ = connection;
      return;
    }
    // Counted before configuring, because the shutdown callback that takes it back can't run until
    // the connection is configured. An unconfigured connection returns above and is not counted.
    ++t->live_;
    zyl_http_server_connection_options server = {};
    server.self_size = sizeof(server);
    server.connection_user_data = t;
    server.on_incoming_request = OnIncomingRequest;
    server.on_shutdown = [](zyl_http_connection* c, int err, void* ud) {
      auto* test = static_cast<H1ServerTest*>(ud);
      // Stored before live_ goes down, so a test that has seen live_ reach 0 reads the final
      // error. The release also comes before the decrement, so 0 means that the connections have
      // been let go.
      test->last_shutdown_error_ = err;
      zyl_http_connection_release(c);
      --test->live_;
    };
    ASSERT_EQ(0, zyl_http_connection_configure_server(connection, &server));
    // Configuring works once per connection; the second try is refused and leaves the first in
    // force.
    EXPECT_EQ(-1, zyl_http_connection_configure_server(connection, &server));
    EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  }

  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  zyl_http_server* server_ = nullptr;
  zyl_socket_endpoint endpoint_ = {};
  uint16_t port_ = 0;
  // A plain bool read by the accept callback, so it is changed before a client connects.
  bool configure_ = true;
  std::atomic<zyl_http_version> expected_version_{ZYL_HTTP_VERSION_1_1};
  std::atomic<int> live_{0};
  std::atomic<int> incoming_{0};
  std::atomic<int> incoming_error_{0};
  // -1 means that no shutdown has been seen, which keeps it apart from a shutdown with error 0.
  std::atomic<int> last_shutdown_error_{-1};
  std::atomic<int> destroy_calls_{0};
  zyl_http_connection* unconfigured_ = nullptr;
  std::unique_ptr<io_test::Latch> destroyed_;
};

// The whole output is compared, so an extra header or byte would fail. In the chunked POST the
// echo counts 5 bytes: the handler sees the decoded body, not the chunk lines.
TEST_F(H1ServerTest, CurlGetHeadAndChunkedPostAreAnsweredByteForByte) {
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nGET /get 0:", RunCommand("curl -s -i " + Url("/get")));
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n", RunCommand("curl -s -I " + Url("/head")));
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 18\r\n\r\nPOST /post 5:hello",
            RunCommand("curl -s -i -H 'Transfer-Encoding: chunked' --data-binary hello " + Url("/post")));
  // Two requests on one connection.
  EXPECT_EQ("GET /a 0:GET /b 0:", RunCommand("curl -s " + Url("/a") + " " + Url("/b")));
}

// The pipelined answers must come back to back in request order, with Content-Length as their only
// boundary. "hi" shows up in the answer to POST /2 and not in the one after it, so request bodies
// don't run into each other.
TEST_F(H1ServerTest, PythonHttpClientAndPipelining) {
  const std::string script = H1_CLIENT_CHECKS;
  EXPECT_EQ("200 9 GET /g 0:\n200 10 \n200 POST /c 5:abcde\n",
            RunCommand("python3 " + script + " " + std::to_string(port_) + " http.client"));
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nGET /1 0:"
            "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nPOST /2 2:hi"
            "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nGET /3 0:",
            RunCommand("python3 " + script + " " + std::to_string(port_) + " pipeline"));
}

// Reads from a raw client until the server closes; what came back.
std::string ReadToEnd(int fd) {
  // A closed connection and a read error, a timeout included, both end the loop, and what was read
  // so far is returned. Callers that expect "" need a further check to tell them apart.
  std::string got;
  char buf[4096];
  ssize_t n = 0;
  while ((n = read(fd, buf, sizeof(buf))) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

TEST_F(H1ServerTest, UnconfiguredConnectionIsClosedWithReactionRequired) {
  // Installed before the connection is made, so the message about it is captured.
  logger_.reset(new http_test::CapturingLogger());
  configure_ = false;
  const int fd = io_test::RawConnect(port_);
  ASSERT_GE(fd, 0);
  // The server may close before the request is read: no SIGPIPE, no check.
  const std::string request = "GET / HTTP/1.1\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Blocks until the server closes, by which time the accept callback has run and incoming_ can be
  // checked.
  EXPECT_EQ("", ReadToEnd(fd));
  close(fd);
  EXPECT_EQ(1, incoming_.load());
  EXPECT_TRUE(logger_->Has("Caller failed to invoke zyl_http_connection_configure_server() during "
                           "on_incoming_connection callback, closing connection."));
}

TEST_F(H1ServerTest, FailingRequestDoneCallbackClosesTheConnection) {
  const int fd = io_test::RawConnect(port_);
  ASSERT_GE(fd, 0);
  // Without the close the read would wait: bounded so that it fails instead.
  timeval limit = {10, 0};
  // After 10 seconds the read fails and ReadToEnd still returns "", so it is the live count and
  // the shutdown error below that show the close.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  const std::string request = "GET /refuse HTTP/1.1\r\n\r\n";
  ASSERT_EQ(static_cast<ssize_t>(request.size()), write(fd, request.data(), request.size()));
  EXPECT_EQ("", ReadToEnd(fd));
  close(fd);
  EXPECT_TRUE(Eventually([&] { return live_.load() == 0; }));
  // The code raised in OnRequestDone must arrive unchanged as the connection's shutdown error.
  EXPECT_EQ(ZYL_ERROR_HTTP_REACTION_REQUIRED, last_shutdown_error_.load());
}

TEST_F(H1ServerTest, ReleaseClosesLiveConnectionsAndDestroysOnce) {
  logger_.reset(new http_test::CapturingLogger());
  const int fd = io_test::RawConnect(port_);
  ASSERT_GE(fd, 0);
  // The empty line that ends a head is left out, so the request stays incomplete and the
  // connection stays open until the server is released.
  const std::string partial = "GET /never HTTP/1.1\r\n";
  ASSERT_EQ(static_cast<ssize_t>(partial.size()), write(fd, partial.data(), partial.size()));
  // The connection must be accepted and configured before the release, or there would be no live
  // connection to close.
  ASSERT_TRUE(Eventually([&] { return live_.load() == 1; }));
  // Both on the loop's thread, so the listener cannot be gone before the
  // second call.
  RunOnLoop(Loop(), [&] {
    zyl_http_server_release(server_);
    zyl_http_server_release(server_);
  });
  // Makes Stop in TearDown do nothing; the checks that it would make follow here.
  server_ = nullptr;
  EXPECT_EQ("", ReadToEnd(fd));
  close(fd);
  ASSERT_TRUE(destroyed_->Wait());
  EXPECT_TRUE(Eventually([&] { return live_.load() == 0; }));
  // The client did nothing to end the connection, so this code comes from the server's release.
  // The second release adds a log line but no second destroy callback.
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_CLOSED, last_shutdown_error_.load());
  EXPECT_EQ(1, destroy_calls_.load());
  EXPECT_TRUE(logger_->Has("The server is already shutting down"));
  zyl_http_server_release(nullptr);
}

TEST_F(H1ServerTest, InvalidOptionsAndATakenPort) {
  zyl_http_server_options good = {};
  good.self_size = sizeof(good);
  good.allocator = zyl_default_allocator();
  good.bootstrap = server_bootstrap_;
  good.endpoint = &endpoint_;
  good.socket_options = &socket_options_;
  good.on_incoming_connection = OnIncomingConnection;
  good.server_user_data = this;
  // Six copies of valid options, each with one field broken below, so a refusal can be traced to
  // that field by its index.
  std::vector<zyl_http_server_options> bad(6, good);
  bad[0].self_size = 0;
  bad[1].allocator = nullptr;
  bad[2].bootstrap = nullptr;
  bad[3].endpoint = nullptr;
  bad[4].socket_options = nullptr;
  bad[5].on_incoming_connection = nullptr;
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nullptr, zyl_http_server_new(&bad[i]));
    EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  }
  EXPECT_EQ(nullptr, zyl_http_server_new(nullptr));
  // The fixture's server holds the port.
  EXPECT_EQ(nullptr, zyl_http_server_new(&good));
  EXPECT_EQ(ZYL_IO_SOCKET_ADDRESS_IN_USE, zyl_last_error());
}

// Over TLS (the qtl double): the server agrees to whichever one of its
// names the client offers, and the client's connection takes its version
// from that, through its ALPN map when it has one.
class H1TlsServerTest : public H1ServerTest {
 protected:
  // Calls the base class's SetUp directly and skips H1ServerTest's, which would start a plain
  // server first.
  void SetUp() override {
    http_test::RuntimeTest::SetUp();
    // Clears earlier connection records, so that a test can count its own.
    qtl_double::Reset();
    zyl_tls_ctx_options_init_default_client(&ctx_options_, zyl_default_allocator());
    ctx_ = zyl_tls_client_ctx_new(zyl_default_allocator(), &ctx_options_);
    ASSERT_NE(nullptr, ctx_);
    zyl_tls_connection_options_init_from_ctx(&server_tls_, ctx_);
    // Three names separated by semicolons. With "zyl/9" among them the server can agree to a name
    // that a client knows only through its map.
    ASSERT_EQ(0, zyl_tls_connection_options_set_alpn_list(&server_tls_, zyl_default_allocator(), "h2;http/1.1;zyl/9"));
    Start(&server_tls_);
  }
  void TearDown() override {
    // The server goes first, then the TLS options it was started with, then the context those were
    // made from.
    Stop();
    zyl_tls_connection_options_clean_up(&server_tls_);
    zyl_tls_ctx_release(ctx_);
    zyl_tls_ctx_options_clean_up(&ctx_options_);
    http_test::RuntimeTest::TearDown();
  }

  zyl_tls_ctx_options ctx_options_;
  zyl_tls_ctx* ctx_ = nullptr;
  zyl_tls_connection_options server_tls_;
};

// State of one client connection, on the test's stack. The plain fields are written on the loop's
// thread before a latch is counted down and read after the matching wait, which orders the
// accesses. The latches are used up after one event, so each connection needs a new object.
struct TlsClient {
  std::atomic<int> setup_error{-1};
  zyl_http_connection* connection = nullptr;
  io_test::Latch setup{1};
  io_test::Latch shutdown{1};
  io_test::Latch response{1};
  std::string body;
  int stream_error = -1;
};

TEST_F(H1TlsServerTest, AlpnChoosesTheVersionAndHttpsGetsTheAnswer) {
  zyl_hash_table map;
  ASSERT_EQ(0, zyl_http_alpn_map_init(zyl_default_allocator(), &map));
  // The version is stored in the pointer value itself, so there is no value to free. The map holds
  // nothing but "zyl/9".
  ASSERT_EQ(0, zyl_hash_table_put(&map, zyl_string_new_from_c_str(zyl_default_allocator(), "zyl/9"),
                                  reinterpret_cast<void*>(static_cast<size_t>(ZYL_HTTP_VERSION_1_1)), nullptr));
  struct Case {
    const char* offered;  // null: no ALPN
    bool with_map;
    int error;
    // The default lets the HTTP/1.1 rows leave it out. In the row where "h2" meets the map the
    // server still sees HTTP/2, while the client fails because its map lacks that name.
    zyl_http_version version = ZYL_HTTP_VERSION_1_1;  // the server's; the client's on success
  } cases[] = {
      {nullptr, false, 0},
      {"http/1.1", false, 0},
      {"zyl/9", false, 0},  // unknown without a map: HTTP/1.1 with a warning
      {"zyl/9", true, 0},
      {"h2", true, ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL, ZYL_HTTP_VERSION_2},  // the client's map does not list it
      {"h2", false, 0, ZYL_HTTP_VERSION_2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offered != nullptr ? c.offered : "(none)") + (c.with_map ? " with map" : ""));
    // Set before connecting, since the server's callback may compare it at once.
    expected_version_ = c.version;
    zyl_tls_connection_options tls;
    zyl_tls_connection_options_init_from_ctx(&tls, ctx_);
    if (c.offered != nullptr) {
      ASSERT_EQ(0, zyl_tls_connection_options_set_alpn_list(&tls, zyl_default_allocator(), c.offered));
    }
    TlsClient client;
    zyl_http_client_connection_options options = {};
    options.self_size = sizeof(options);
    options.allocator = zyl_default_allocator();
    options.bootstrap = client_bootstrap_;
    options.host_name = zyl_byte_cursor_from_c_str("127.0.0.1");
    options.port = port_;
    options.socket_options = &socket_options_;
    options.tls_options = &tls;
    options.alpn_string_map = c.with_map ? &map : nullptr;
    options.user_data = &client;
    // Stores the connection and the error before the count down, so the waiting thread sees both.
    options.on_setup = [](zyl_http_connection* connection, int error, void* ud) {
      auto* cl = static_cast<TlsClient*>(ud);
      cl->connection = connection;
      cl->setup_error = error;
      cl->setup.CountDown();
    };
    options.on_shutdown = [](zyl_http_connection*, int, void* ud) { static_cast<TlsClient*>(ud)->shutdown.CountDown(); };
    ASSERT_EQ(0, zyl_http_client_connect(&options));
    zyl_tls_connection_options_clean_up(&tls);  // the connect took its copy
    ASSERT_TRUE(client.setup.Wait());
    EXPECT_EQ(c.error, client.setup_error.load());
    if (c.error != 0) {
      EXPECT_EQ(nullptr, client.connection);
      // Reached if a connection arrives despite the expected error. It is released and waited for
      // so that no callback writes to client after it has left the stack.
      if (client.connection != nullptr) {
        zyl_http_connection_release(client.connection);
        EXPECT_TRUE(client.shutdown.Wait());
      }
      continue;
    }
    ASSERT_NE(nullptr, client.connection);
    EXPECT_EQ(c.version, zyl_http_connection_get_version(client.connection));
    if (c.version == ZYL_HTTP_VERSION_2) {  // both ends speak HTTP/2; this server answers HTTP/1.1 only
      zyl_http_connection_release(client.connection);
      EXPECT_TRUE(client.shutdown.Wait());
      continue;
    }
    zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
    zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str("GET"));
    zyl_http_message_set_request_path(request, zyl_byte_cursor_from_c_str("/tls"));
    zyl_http_make_request_options request_options = {};
    request_options.self_size = sizeof(request_options);
    request_options.request = request;
    request_options.user_data = &client;
    request_options.on_response_body = [](zyl_http_stream*, const zyl_byte_cursor* data, void* ud) {
      static_cast<TlsClient*>(ud)->body += Str(*data);
      return 0;
    };
    request_options.on_complete = [](zyl_http_stream*, int error, void* ud) {
      auto* cl = static_cast<TlsClient*>(ud);
      cl->stream_error = error;
      cl->response.CountDown();
    };
    zyl_http_stream* stream = zyl_http_connection_make_request(client.connection, &request_options);
    EXPECT_NE(nullptr, stream);
    // Creating the stream doesn't send the request, activating it does. The wait is skipped if
    // that fails, as the completion it waits for wouldn't come.
    if (stream != nullptr && zyl_http_stream_activate(stream) == 0) {
      EXPECT_TRUE(client.response.Wait());
      EXPECT_EQ(0, client.stream_error);
      EXPECT_EQ("GET /tls 0:", client.body);
    }
    zyl_http_stream_release(stream);
    zyl_http_message_release(request);
    // Shutdown follows the release, and the wait keeps client alive until the last callback has
    // used it.
    zyl_http_connection_release(client.connection);
    EXPECT_TRUE(client.shutdown.Wait());
  }
  zyl_hash_table_clean_up(&map);
  const std::vector<qtl_double::ConnectionRecord> records = qtl_double::Connections();
  // Six cases with two ends each make 12. The refused "h2" case counts as well: its TLS step took
  // place before the client turned the protocol down.
  ASSERT_EQ(12u, records.size());  // a client and a server per case
}

// HTTPS through a CONNECT tunnel: a relaying proxy in front of the TLS
// server, the client's TLS step on the tunnel (the qtl double on both ends).
TEST_F(H1TlsServerTest, HttpsThroughATunnel) {
  // With exec the shell is replaced by the Python process, so pclose waits for the proxy itself.
  FILE* peer = popen(("exec python3 " PROXY_PEER " relay " + std::to_string(port_)).c_str(), "r");
  ASSERT_NE(nullptr, peer);
  int proxy_port = 0;
  int proxy_pid = 0;
  // Blocks until the proxy has printed its port and process id, which must happen before the
  // client can connect to it.
  ASSERT_EQ(2, fscanf(peer, "%d %d", &proxy_port, &proxy_pid));
  zyl_tls_connection_options tls;
  zyl_tls_connection_options_init_from_ctx(&tls, ctx_);
  zyl_http_proxy_options proxy = {};
  proxy.connection_type = ZYL_HPCT_HTTP_LEGACY;  // TLS to the origin: a tunnel
  proxy.host = zyl_byte_cursor_from_c_str("127.0.0.1");
  proxy.port = static_cast<uint16_t>(proxy_port);
  TlsClient client;
  zyl_http_client_connection_options options = {};
  options.self_size = sizeof(options);
  options.allocator = zyl_default_allocator();
  options.bootstrap = client_bootstrap_;
  // Host and port name the origin, not the proxy; the proxy's own address is in its options, and
  // the CONNECT line checked below carries this one.
  options.host_name = zyl_byte_cursor_from_c_str("127.0.0.1");
  options.port = port_;
  options.socket_options = &socket_options_;
  options.tls_options = &tls;
  options.proxy_options = &proxy;
  options.user_data = &client;
  options.on_setup = [](zyl_http_connection* connection, int error, void* ud) {
    auto* cl = static_cast<TlsClient*>(ud);
    cl->connection = connection;
    cl->setup_error = error;
    cl->setup.CountDown();
  };
  options.on_shutdown = [](zyl_http_connection*, int, void* ud) { static_cast<TlsClient*>(ud)->shutdown.CountDown(); };
  // From here the callbacks may run at any time, so client must stay in scope until the shutdown
  // wait at the end.
  ASSERT_EQ(0, zyl_http_client_connect(&options));
  zyl_tls_connection_options_clean_up(&tls);
  ASSERT_TRUE(client.setup.Wait());
  ASSERT_EQ(0, client.setup_error.load());
  ASSERT_NE(nullptr, client.connection);
  zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
  zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str("GET"));
  zyl_http_message_set_request_path(request, zyl_byte_cursor_from_c_str("/tls"));
  zyl_http_make_request_options request_options = {};
  request_options.self_size = sizeof(request_options);
  request_options.request = request;
  request_options.user_data = &client;
  request_options.on_response_body = [](zyl_http_stream*, const zyl_byte_cursor* data, void* ud) {
    static_cast<TlsClient*>(ud)->body += Str(*data);
    return 0;
  };
  request_options.on_complete = [](zyl_http_stream*, int error, void* ud) {
    auto* cl = static_cast<TlsClient*>(ud);
    cl->stream_error = error;
    cl->response.CountDown();
  };
  zyl_http_stream* stream = zyl_http_connection_make_request(client.connection, &request_options);
  ASSERT_NE(nullptr, stream);
  ASSERT_EQ(0, zyl_http_stream_activate(stream));
  EXPECT_TRUE(client.response.Wait());
  EXPECT_EQ(0, client.stream_error);
  EXPECT_EQ("GET /tls 0:", client.body);
  zyl_http_stream_release(stream);
  zyl_http_message_release(request);
  zyl_http_connection_release(client.connection);
  EXPECT_TRUE(client.shutdown.Wait());
  char line[256] = {};
  // The leading space skips the newline left by the first scan, the set reads up to the next
  // newline with spaces included, and 255 leaves room for the terminating zero.
  ASSERT_EQ(1, fscanf(peer, " %255[^\n]", line));  // the relay's report of the CONNECT
  EXPECT_EQ("REQ 1 CONNECT 127.0.0.1:" + std::to_string(port_) + " HTTP/1.1 | ", std::string(line));
  // The proxy is ended before pclose, which would otherwise wait for it to exit. Its exit status
  // is not checked because the signal ends it.
  kill(proxy_pid, SIGTERM);
  pclose(peer);
}

// A raw channel through the tunnel: the bytes of an HTTP request written by
// a handler at the channel's end reach the TLS server, and its answer comes
// back to that handler.
struct RawTail {
  // base.impl points back to this object, so it must not move while the channel uses it.
  zyl_channel_handler base;
  // Guards data, which the channel's thread appends to and the test thread reads.
  std::mutex mutex;
  std::string data;
  io_test::Latch got{1};
  // The bootstrap destroys the channel after its shutdown callback: the test
  // waits for this before the handler leaves the stack.
  io_test::Latch destroyed{1};
};

zyl_channel_handler_vtable s_raw_tail_vtable = {
    [](zyl_channel_handler* h, zyl_channel_slot*, zyl_io_message* m) {
      auto* t = static_cast<RawTail*>(h->impl);
      std::lock_guard<std::mutex> lock(t->mutex);
      t->data.append(reinterpret_cast<char*>(m->message_data.buffer), m->message_data.len);
      // The handler is the last one to receive the message, so it returns it to its allocator once
      // the bytes are copied.
      zyl_mem_release(m->allocator, m);
      // Searches everything received so far, because the answer may be split over several messages
      // and the text may cross a boundary.
      if (t->data.find("GET /raw 0:") != std::string::npos) t->got.CountDown();
      return 0;
    },
    [](zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return -1; },
    [](zyl_channel_handler*, zyl_channel_slot*, size_t) { return 0; },
    [](zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
      // Nothing is pending in this handler, so it reports completion at once. Without this call
      // the channel's shutdown would stop here.
      return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
    },
    [](zyl_channel_handler*) -> size_t { return SIZE_MAX; },
    [](zyl_channel_handler*) -> size_t { return 0; },
    [](zyl_channel_handler* h) { static_cast<RawTail*>(h->impl)->destroyed.CountDown(); },  // owned by the test
    nullptr,
    nullptr};

TEST_F(H1TlsServerTest, RawChannelThroughATunnel) {
  FILE* peer = popen(("exec python3 " PROXY_PEER " relay " + std::to_string(port_)).c_str(), "r");
  ASSERT_NE(nullptr, peer);
  int proxy_port = 0;
  int proxy_pid = 0;
  ASSERT_EQ(2, fscanf(peer, "%d %d", &proxy_port, &proxy_pid));
  zyl_tls_connection_options tls;
  zyl_tls_connection_options_init_from_ctx(&tls, ctx_);
  zyl_http_proxy_options proxy = {};
  proxy.connection_type = ZYL_HPCT_HTTP_TUNNEL;
  proxy.host = zyl_byte_cursor_from_c_str("127.0.0.1");
  proxy.port = static_cast<uint16_t>(proxy_port);
  struct Raw {
    RawTail tail;
    std::atomic<int> setup_error{-1};
    io_test::Latch setup{1};
    io_test::Latch shutdown{1};
    zyl_channel* channel = nullptr;
  } raw;
  // The last member is the impl pointer that the vtable functions cast back to RawTail.
  raw.tail.base = {&s_raw_tail_vtable, zyl_default_allocator(), nullptr, &raw.tail};
  zyl_socket_channel_bootstrap_options channel_options = {};
  channel_options.bootstrap = client_bootstrap_;
  channel_options.host_name = "127.0.0.1";
  channel_options.port = port_;
  channel_options.socket_options = &socket_options_;
  channel_options.tls_options = &tls;
  channel_options.user_data = &raw;
  // Runs once the tunnel and the TLS step on it are done, or with an error if one of them failed;
  // in that case no handler is installed and the latch still lets the test go on.
  channel_options.setup_callback = [](zyl_client_bootstrap*, int error, zyl_channel* channel, void* ud) {
    auto* r = static_cast<Raw*>(ud);
    r->setup_error = error;
    r->channel = channel;
    if (error == 0) {
      // On the channel's thread: the handler goes to the end and writes the request.
      zyl_channel_slot* slot = zyl_channel_slot_new(channel);
      // The slot joins the end of the channel before it gets its handler, which puts the handler
      // behind TLS: it writes and reads plain bytes.
      EXPECT_EQ(0, zyl_channel_slot_insert_end(channel, slot));
      EXPECT_EQ(0, zyl_channel_slot_set_handler(slot, &r->tail.base));
      const char request[] = "GET /raw HTTP/1.1\r\nHost: x\r\n\r\n";
      zyl_io_message* m =
          zyl_channel_acquire_message_from_pool(channel, ZYL_IO_MESSAGE_APPLICATION_DATA, sizeof(request) - 1);
      memcpy(m->message_data.buffer, request, sizeof(request) - 1);
      // memcpy doesn't move the buffer's length, and without it the message would go out empty.
      m->message_data.len = sizeof(request) - 1;
      EXPECT_EQ(0, zyl_channel_slot_send_message(slot, m, ZYL_CHANNEL_DIR_WRITE));
    }
    r->setup.CountDown();
  };
  channel_options.shutdown_callback = [](zyl_client_bootstrap*, int, zyl_channel*, void* ud) {
    static_cast<Raw*>(ud)->shutdown.CountDown();
  };
  ASSERT_EQ(0, zyl_http_proxy_new_socket_channel(&channel_options, &proxy));
  zyl_tls_connection_options_clean_up(&tls);
  ASSERT_TRUE(raw.setup.Wait());
  ASSERT_EQ(0, raw.setup_error.load());
  EXPECT_TRUE(raw.tail.got.Wait());
  {
    std::lock_guard<std::mutex> lock(raw.tail.mutex);
    // Position 0 means that the data starts with the server's status line, so nothing of the
    // proxy's answer to CONNECT got through to the handler.
    EXPECT_EQ(0u, raw.tail.data.find("HTTP/1.1 200"));
  }
  // The channel has no other user to close it. Both waits are needed: the shutdown callback uses
  // raw, and the handler inside raw is used again when the channel is destroyed after that
  // callback.
  zyl_channel_shutdown(raw.channel, 0);
  EXPECT_TRUE(raw.shutdown.Wait());
  EXPECT_TRUE(raw.tail.destroyed.Wait());
  kill(proxy_pid, SIGTERM);
  pclose(peer);
}

}  // namespace

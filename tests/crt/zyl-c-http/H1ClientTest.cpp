// HTTP/1.1 client connections made by the runtime's connect over loopback:
// against Python's threading http.server with an echo handler, and against
// a scripted raw peer for the failure paths.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HttpTestSupport.h"
#include "SocketTestSupport.h"
#include "zyl/http/connection.h"
#include "zyl/http/private/h1_connection.h"
#include "zyl/io/stream.h"

using io_test::Eventually;
using io_test::Latch;
using io_test::RunOnLoop;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The cursor borrows the string's bytes, so the string must outlive every use of it; Str goes the
// other way and copies.
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }
std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// One request and what came back; callbacks run on the loop thread, the
// test reads after `done`.
struct Exchange {
  // The body stream reads from this copy, so it has to live as long as the exchange. Exchanges are
  // held by pointer and do not move when the fixture's vector grows.
  std::string body_data;
  zyl_input_stream* body_stream = nullptr;
  zyl_http_message* request = nullptr;
  zyl_http_stream* stream = nullptr;
  int status = -1;
  std::vector<std::string> headers;
  std::vector<int> blocks;
  std::string body;
  int error = -1;
  std::atomic<int> completes{0};
  // Points at the fixture's shared list, where completion appends this exchange's index; indexes
  // start at 1.
  std::vector<int>* order = nullptr;
  int index = 0;
  Latch done;

  // stream is null here when the connection refused the request, and body_stream is null for a
  // request without a body. The body stream goes last because the request refers to it.
  ~Exchange() {
    zyl_http_stream_release(stream);
    zyl_http_message_release(request);
    zyl_input_stream_destroy(body_stream);
  }
  bool Has(const std::string& header) const {
    for (const auto& h : headers) {
      if (h == header) return true;
    }
    return false;
  }
};

// A handler for the right of a switched connection: keeps what it reads.
struct Tail {
  zyl_channel_handler base;
  std::mutex mutex;
  std::string data;
  // Number of bytes after which `got` fires. Set it before the bytes can arrive; at 0 the first
  // read fires it.
  size_t expect = 0;
  Latch got{1};
};

// The entries are positional. Reads are collected, writes coming from further right are refused,
// and the shut-down is passed on at once since the handler has nothing pending.
zyl_channel_handler_vtable s_tail_vtable = {
    [](zyl_channel_handler* h, zyl_channel_slot*, zyl_io_message* m) {
      auto* t = static_cast<Tail*>(h->impl);
      std::lock_guard<std::mutex> lock(t->mutex);
      t->data.append(reinterpret_cast<char*>(m->message_data.buffer), m->message_data.len);
      // The bytes were copied above, and a handler that accepts a message by returning 0 owns it,
      // so it is freed here.
      zyl_mem_release(m->allocator, m);
      if (t->data.size() >= t->expect) t->got.CountDown();
      return 0;
    },
    [](zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return -1; },
    [](zyl_channel_handler*, zyl_channel_slot*, size_t) { return 0; },
    [](zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
      return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
    },
    [](zyl_channel_handler*) -> size_t { return SIZE_MAX; },
    [](zyl_channel_handler*) -> size_t { return 0; },
    [](zyl_channel_handler*) {},  // owned by the test
    nullptr,
    nullptr};

class H1ClientTest : public http_test::RuntimeTest {
 protected:
  void TearDown() override {
    // Order matters: streams hold the connection, so they go before Disconnect waits for its
    // shut-down. The server is killed before pclose, which waits for the child to exit and would
    // otherwise block.
    exchanges_.clear();
    Disconnect();
    http_test::RuntimeTest::TearDown();
    if (server_pid_ > 0) kill(server_pid_, SIGTERM);
    if (server_ != nullptr) pclose(server_);
  }

  // Python's echo server on a free port.
  uint16_t StartEchoServer() {
    // exec replaces the shell with Python, leaving no shell process in between. The server's first
    // output is its port and its process id, which TearDown needs for the kill.
    server_ = popen("exec python3 " H1_ECHO_SERVER, "r");
    EXPECT_NE(nullptr, server_);
    int port = 0;
    EXPECT_EQ(2, fscanf(server_, "%d %d", &port, &server_pid_));
    return static_cast<uint16_t>(port);
  }

  // A client connection to 127.0.0.1 through the runtime's connect.
  void Connect(uint16_t port, bool manual = false, size_t window = 0) {
    // Some tests connect several times, so each connection gets latches that have not fired yet.
    setup_.reset(new Latch());
    shutdown_.reset(new Latch());
    zyl_http_client_connection_options options = {};
    options.self_size = sizeof(options);
    options.allocator = zyl_default_allocator();
    options.bootstrap = client_bootstrap_;
    options.host_name = zyl_byte_cursor_from_c_str("127.0.0.1");
    options.port = port;
    options.socket_options = &socket_options_;
    options.manual_window_management = manual;
    options.initial_window_size = window;
    options.user_data = this;
    options.on_setup = [](zyl_http_connection* connection, int error, void* ud) {
      auto* t = static_cast<H1ClientTest*>(ud);
      EXPECT_EQ(0, error);
      // connection_ is a plain pointer written on the loop thread; the test may read it because it
      // waits for setup_ first. The countdown therefore has to stay last.
      t->connection_ = connection;
      t->connected_ = connection;
      t->setup_->CountDown();
    };
    options.on_shutdown = [](zyl_http_connection* connection, int error, void* ud) {
      auto* t = static_cast<H1ClientTest*>(ud);
      // Disconnect clears connection_ before the shut-down is reported, so the comparison uses the
      // copy in connected_.
      EXPECT_EQ(t->connected_.load(), connection);
      t->shutdown_error_ = error;
      t->shutdown_->CountDown();
    };
    ASSERT_EQ(0, zyl_http_client_connect(&options));
    ASSERT_TRUE(setup_->Wait());
    ASSERT_NE(nullptr, connection_);
    EXPECT_EQ(ZYL_HTTP_VERSION_1_1, zyl_http_connection_get_version(connection_));
    EXPECT_TRUE(zyl_http_connection_is_client(connection_));
    // State owned by the loop thread, such as a body still arriving, is read through RunOnLoop on
    // this loop.
    loop_ = zyl_channel_get_event_loop(zyl_http_connection_get_channel(connection_));
  }

  // Drops the connection and waits until its channel has shut down.
  void Disconnect() {
    // Makes a second call harmless, as when TearDown follows a test's own Disconnect. If the peer
    // has already ended the connection, the wait below finds the latch fired.
    if (connection_ == nullptr) return;
    zyl_http_connection_release(connection_);
    connection_ = nullptr;
    EXPECT_TRUE(shutdown_->Wait());
  }

  // A stream for the request, not yet activated.
  Exchange* Prepare(const std::string& method, const std::string& path, const Headers& headers,
                    const std::string& body = "") {
    // The returned pointer stays valid until exchanges_ is cleared, however many more are added.
    exchanges_.emplace_back(new Exchange());
    Exchange* e = exchanges_.back().get();
    e->index = static_cast<int>(exchanges_.size());
    e->order = &order_;
    e->request = zyl_http_message_new_request(zyl_default_allocator());
    zyl_http_message_set_request_method(e->request, Cur(method));
    zyl_http_message_set_request_path(e->request, Cur(path));
    for (const auto& h : headers) {
      zyl_http_header header = {Cur(h.first), Cur(h.second), ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
      zyl_http_message_add_header(e->request, header);
    }
    if (!body.empty()) {
      // The argument may be a temporary of the caller, while the body is read later on the loop
      // thread, hence the copy into the exchange before a cursor is taken.
      e->body_data = body;
      zyl_byte_cursor cursor = Cur(e->body_data);
      e->body_stream = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &cursor);
      zyl_http_message_set_body_stream(e->request, e->body_stream);
    }
    zyl_http_make_request_options options = {};
    options.self_size = sizeof(options);
    options.request = e->request;
    options.user_data = e;
    options.on_response_headers = [](zyl_http_stream* s, zyl_http_header_block, const zyl_http_header* h, size_t n,
                                     void* ud) {
      auto* ex = static_cast<Exchange*>(ud);
      // Headers of informational and main blocks collect in one list, in the "name: value" form
      // that Has looks for.
      for (size_t i = 0; i < n; ++i) ex->headers.push_back(Str(h[i].name) + ": " + Str(h[i].value));
      zyl_http_stream_get_incoming_response_status(s, &ex->status);
      return 0;
    };
    options.on_response_header_block_done = [](zyl_http_stream* s, zyl_http_header_block block, void* ud) {
      auto* ex = static_cast<Exchange*>(ud);
      ex->blocks.push_back(block);
      // Taken again here so that a response without any header lines also gets its status. A later
      // block overwrites it: 100 followed by 201 ends as 201.
      zyl_http_stream_get_incoming_response_status(s, &ex->status);
      return 0;
    };
    options.on_response_body = [](zyl_http_stream*, const zyl_byte_cursor* data, void* ud) {
      static_cast<Exchange*>(ud)->body += Str(*data);
      return 0;
    };
    options.on_complete = [](zyl_http_stream*, int error, void* ud) {
      auto* ex = static_cast<Exchange*>(ud);
      ex->error = error;
      ex->order->push_back(ex->index);
      ++ex->completes;
      // Counted down last, so that everything above is in place when the waiting test reads it.
      ex->done.CountDown();
    };
    // The result may be null. Nothing runs after this call that could disturb zyl_last_error(),
    // which tests check after a refusal.
    e->stream = zyl_http_connection_make_request(connection_, &options);
    return e;
  }

  // Prepares and activates in one step. A refused request is reported as a failure, but the
  // exchange is still returned.
  Exchange* Send(const std::string& method, const std::string& path, const Headers& headers = {},
                 const std::string& body = "") {
    Exchange* e = Prepare(method, path, headers, body);
    EXPECT_NE(nullptr, e->stream);
    if (e->stream != nullptr) {
      EXPECT_EQ(0, zyl_http_stream_activate(e->stream));
    }
    return e;
  }

  // Sends one chunk and returns before it is written; the data and its stream live on the heap
  // until the completion callback frees them. Empty data becomes a null stream of size 0, the
  // chunk that ends the body.
  int WriteChunk(Exchange* e, const std::string& data) {
    auto* keep = new std::string(data);
    zyl_byte_cursor cursor = Cur(*keep);
    zyl_http1_chunk_options options = {};
    options.chunk_data = data.empty() ? nullptr : zyl_input_stream_new_from_cursor(zyl_default_allocator(), &cursor);
    options.chunk_data_size = data.size();
    struct Done {
      std::string* data;
      zyl_input_stream* stream;
    };
    options.user_data = new Done{keep, options.chunk_data};
    options.on_complete = [](zyl_http_stream*, int, void* ud) {
      auto* d = static_cast<Done*>(ud);
      zyl_input_stream_destroy(d->stream);
      delete d->data;
      delete d;
    };
    const int rc = zyl_http1_stream_write_chunk(e->stream, &options);
    // A refused chunk gets no callback from the connection, so the cleanup is run by hand. The
    // error is saved and raised again around it, because callers check zyl_last_error()
    // afterwards.
    if (rc != 0) {
      const int err = zyl_last_error();
      options.on_complete(nullptr, 0, options.user_data);
      zyl_raise_error(err);
    }
    return rc;
  }

  zyl_event_loop* loop_ = nullptr;
  zyl_http_connection* connection_ = nullptr;
  std::atomic<zyl_http_connection*> connected_{nullptr};  // kept after release
  std::unique_ptr<Latch> setup_;
  std::unique_ptr<Latch> shutdown_;
  std::atomic<int> shutdown_error_{-1};
  std::vector<std::unique_ptr<Exchange>> exchanges_;
  // Appended to on the loop thread; a test reads it after waiting for the exchanges concerned.
  std::vector<int> order_;
  FILE* server_ = nullptr;
  int server_pid_ = 0;
};

// The server answers with method, path, body length, a colon and the body, so an empty GET to
// /index?x=1 comes back as "GET /index?x=1 0:". All four requests share one connection.
TEST_F(H1ClientTest, EchoServerSeesEveryRequestExactly) {
  Connect(StartEchoServer());
  Exchange* get = Send("GET", "/index?x=1", {{"Host", "127.0.0.1"}});
  ASSERT_TRUE(get->done.Wait());
  EXPECT_EQ(0, get->error);
  EXPECT_EQ(200, get->status);
  EXPECT_EQ("GET /index?x=1 0:", get->body);
  EXPECT_EQ((std::vector<int>{ZYL_HTTP_HEADER_BLOCK_MAIN}), get->blocks);

  Exchange* head = Send("HEAD", "/h", {{"Host", "127.0.0.1"}});
  ASSERT_TRUE(head->done.Wait());
  EXPECT_EQ(0, head->error);
  // "HEAD /h 0:" is 10 characters long. The length is announced but no body follows, and the
  // client must not wait for one, or the next request on the connection would stall.
  EXPECT_TRUE(head->Has("Content-Length: 10")) << head->headers.size();
  EXPECT_EQ("", head->body);

  Exchange* post = Send("POST", "/p", {{"Host", "127.0.0.1"}, {"Content-Length", "11"}}, "hello world");
  ASSERT_TRUE(post->done.Wait());
  EXPECT_EQ(0, post->error);
  EXPECT_EQ("POST /p 11:hello world", post->body);

  Exchange* chunked = Send("POST", "/c", {{"Host", "127.0.0.1"}, {"Transfer-Encoding", "chunked"}});
  EXPECT_EQ(0, WriteChunk(chunked, "abc"));
  EXPECT_EQ(0, WriteChunk(chunked, "defgh"));
  // The empty chunk ends the body; the server has then seen 3 + 5 = 8 bytes.
  EXPECT_EQ(0, WriteChunk(chunked, ""));
  ASSERT_TRUE(chunked->done.Wait());
  EXPECT_EQ(0, chunked->error);
  EXPECT_EQ("POST /c 8:abcdefgh", chunked->body);
  EXPECT_EQ(1, chunked->completes.load());
  // Chunks after completion are refused and their callbacks never run.
  EXPECT_EQ(-1, WriteChunk(chunked, "late"));
  EXPECT_EQ(ZYL_ERROR_HTTP_STREAM_HAS_COMPLETED, zyl_last_error());
}

TEST_F(H1ClientTest, TwoStreamsGoOutInOrderAndCloseEndsTheConnection) {
  Connect(StartEchoServer());
  Exchange* first = Prepare("POST", "/1", {{"Content-Length", "3"}}, "one");
  Exchange* second = Prepare("GET", "/2", {});
  ASSERT_NE(nullptr, first->stream);
  ASSERT_NE(nullptr, second->stream);
  // Chunks before activation are refused; activating twice sends once.
  Exchange* not_chunked = Prepare("GET", "/3", {});
  EXPECT_EQ(-1, WriteChunk(not_chunked, "x"));
  EXPECT_EQ(ZYL_ERROR_HTTP_STREAM_NOT_ACTIVATED, zyl_last_error());
  EXPECT_EQ(0, zyl_http_stream_activate(first->stream));
  EXPECT_EQ(0, zyl_http_stream_activate(second->stream));
  EXPECT_EQ(0, zyl_http_stream_activate(first->stream));
  // Client stream ids are odd and go up by two, here 1 and 3.
  EXPECT_EQ(1u, zyl_http_stream_get_id(first->stream));
  EXPECT_EQ(3u, zyl_http_stream_get_id(second->stream));
  ASSERT_TRUE(first->done.Wait());
  ASSERT_TRUE(second->done.Wait());
  EXPECT_EQ("POST /1 3:one", first->body);
  EXPECT_EQ("GET /2 0:", second->body);
  // Two entries also show that activating the first stream again did not send it twice.
  EXPECT_EQ((std::vector<int>{1, 2}), order_);
  EXPECT_EQ(-1, WriteChunk(second, "x"));
  EXPECT_EQ(ZYL_ERROR_HTTP_STREAM_HAS_COMPLETED, zyl_last_error());

  // The later stream is made before the close is sent: made after it, it
  // would race the server's answer, which may already have closed the
  // connection.
  Exchange* later = Prepare("GET", "/later", {});
  ASSERT_NE(nullptr, later->stream);
  Exchange* closing = Send("GET", "/close", {});
  ASSERT_TRUE(closing->done.Wait());
  EXPECT_EQ(0, closing->error);
  EXPECT_TRUE(closing->Has("Connection: close"));
  EXPECT_FALSE(zyl_http_connection_new_requests_allowed(connection_));
  // The stream was made while requests were still allowed, so the refusal comes at activation. It
  // never started, and its completion callback does not run.
  EXPECT_EQ(-1, zyl_http_stream_activate(later->stream));
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_CLOSED, zyl_last_error());
  ASSERT_TRUE(shutdown_->Wait());
  EXPECT_EQ(0, shutdown_error_.load());
  EXPECT_FALSE(zyl_http_connection_is_open(connection_));
  EXPECT_EQ(0, later->completes.load());
}

// The reply is 4 + 41 + 3 = 48 bytes. A window of 10 lets 10 through to the callback and leaves 38
// in the connection's buffer until the test opens the window.
TEST_F(H1ClientTest, ManualWindowHoldsTheBodyBack) {
  Connect(StartEchoServer(), true, 10);
  const std::string path = "/" + std::string(40, 'w');
  Exchange* get = Send("GET", path, {});
  const std::string expected = "GET " + path + " 0:";
  // The whole response has arrived and waits in the read buffer.
  ASSERT_TRUE(Eventually([&] {
    bool waiting = false;
    // Window figures belong to the loop thread, so they are sampled there; Eventually repeats this
    // until the reply has arrived in full.
    RunOnLoop(loop_, [&] {
      const zyl_h1_window_stats stats = zyl_h1_connection_window_stats(connection_);
      waiting = stats.has_incoming_stream && stats.stream_window == 0 &&
                stats.buffer_pending_bytes == expected.size() - 10;
    });
    return waiting;
  }));
  RunOnLoop(loop_, [&] { EXPECT_EQ(expected.substr(0, 10), get->body); });
  EXPECT_EQ(0, get->completes.load());
  zyl_http_stream_update_window(get->stream, 0);
  // The increment of 0 before this opens nothing; 1000 covers the 38 bytes left.
  zyl_http_stream_update_window(get->stream, 1000);
  ASSERT_TRUE(get->done.Wait());
  EXPECT_EQ(expected, get->body);
}

std::string Pattern(size_t size) {
  std::string s;
  while (s.size() < size) s += "0123456789";
  // The loop overshoots in steps of ten, so a size of 25 builds 30 characters and cuts them back.
  s.resize(size);
  return s;
}

// A response with neither a length nor chunked coding runs until the server
// closes: the whole body arrives, the stream succeeds, and the connection
// takes no further request. The large body makes the close arrive while
// much of it is still unread.
TEST_F(H1ClientTest, BodyWithoutLengthEndsWhenTheServerCloses) {
  const uint16_t port = StartEchoServer();
  for (size_t size : {size_t{0}, size_t{5000}, size_t{4 * 1024 * 1024}}) {
    SCOPED_TRACE(size);
    // Streams hold the connection, so they are dropped before Disconnect waits. In the first round
    // there is nothing to disconnect and it returns at once.
    exchanges_.clear();
    Disconnect();
    Connect(port);
    const std::string path = "/until-close?size=" + std::to_string(size);
    Exchange* get = Send("GET", path, {{"Host", "127.0.0.1"}});
    ASSERT_TRUE(get->done.Wait());
    EXPECT_EQ(0, get->error);
    EXPECT_EQ(200, get->status);
    EXPECT_EQ((std::vector<int>{ZYL_HTTP_HEADER_BLOCK_MAIN}), get->blocks);
    const std::string expected = "GET " + path + " 0:" + Pattern(size);
    EXPECT_EQ(expected.size(), get->body.size());
    // Compared as a bool so that a mismatch does not print megabytes of body; the size check above
    // gives the first hint.
    EXPECT_TRUE(expected == get->body);
    EXPECT_EQ(1, get->completes.load());
    EXPECT_FALSE(zyl_http_connection_new_requests_allowed(connection_));
    Exchange* later = Prepare("GET", "/later", {});
    // Depending on how far the close has got, the request is refused when it is made or when it is
    // activated. Both ways leave the same error.
    if (later->stream != nullptr) {
      EXPECT_EQ(-1, zyl_http_stream_activate(later->stream));
    }
    EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_CLOSED, zyl_last_error());
    ASSERT_TRUE(shutdown_->Wait());
  }
}

// A raw peer on loopback that the test scripts byte for byte.
class H1RawPeerTest : public H1ClientTest {
 protected:
  void SetUp() override {
    H1ClientTest::SetUp();
    listener_ = io_test::RawListener(&port_);
    // Connect can finish before accept is called, since the kernel completes the handshake for a
    // listening socket.
    Connect(port_);
    peer_ = accept(listener_, nullptr, nullptr);
    ASSERT_GE(peer_, 0);
  }
  void TearDown() override {
    H1ClientTest::TearDown();
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  // Reads until the received text ends with `suffix`.
  std::string ReadUntil(const std::string& suffix) {
    std::string got;
    char buf[4096];
    // The size test comes first because the subtraction would wrap while less than the suffix has
    // arrived. The loop ends when the suffix is the very end of the text, so bytes sent after it
    // in the same read keep it waiting.
    while (got.size() < suffix.size() || got.compare(got.size() - suffix.size(), suffix.size(), suffix) != 0) {
      const ssize_t n = read(peer_, buf, sizeof(buf));
      // End of stream or an error returns what was read so far, and the caller's comparison shows
      // the gap.
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  void Write(const std::string& s) { ASSERT_EQ(static_cast<ssize_t>(s.size()), write(peer_, s.data(), s.size())); }

  uint16_t port_ = 0;
  int listener_ = -1;
  int peer_ = -1;
  Tail tail_;  // outlives the channel
};

TEST_F(H1RawPeerTest, RequestBytesAndPipelinedResponses) {
  Exchange* a = Send("PUT", "/a", {{"Host", "h"}, {"Content-Length", "2"}}, "hi");
  Exchange* b = Send("GET", "/b", {{"Host", "h"}});
  EXPECT_EQ("PUT /a HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nhiGET /b HTTP/1.1\r\nHost: h\r\n\r\n",
            ReadUntil("GET /b HTTP/1.1\r\nHost: h\r\n\r\n"));
  // One write carries three responses. The 100 is informational and leaves the first request open,
  // the 201 completes it, and the chunked 200 goes to the second.
  Write("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nxHTTP/1.0 200 OK\r\n"
        "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
  ASSERT_TRUE(a->done.Wait());
  ASSERT_TRUE(b->done.Wait());
  EXPECT_EQ(201, a->status);
  EXPECT_EQ("x", a->body);
  EXPECT_EQ((std::vector<int>{ZYL_HTTP_HEADER_BLOCK_INFORMATIONAL, ZYL_HTTP_HEADER_BLOCK_MAIN}), a->blocks);
  EXPECT_EQ("abc", b->body);
  EXPECT_EQ(0, a->error);
  EXPECT_EQ(0, b->error);
}

TEST_F(H1RawPeerTest, FailuresCloseTheConnectionAndCompleteEveryStreamOnce) {
  // The expected error applies to the connection's shut-down and to every stream of the case
  // alike.
  struct Case {
    const char* what;
    std::string response;
    int error;
    bool two_streams;
  };
  // Each case needs a fresh connection; the first one runs on the fixture's.
  const Case cases[] = {
      {"malformed status line", "HTTP/1.1 2x0 OK\r\n\r\n", ZYL_ERROR_HTTP_PROTOCOL_ERROR, true},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nq\r\n", ZYL_ERROR_HTTP_PROTOCOL_ERROR,
       true},
      {"over-long line", "HTTP/1.1 200 OK\r\nA: " + std::string(1024 * 1024, 'a') + "\r\n\r\n",
       ZYL_ERROR_HTTP_PROTOCOL_ERROR, true},
      {"101 with a second stream waiting", "HTTP/1.1 101 Switching Protocols\r\n\r\n", ZYL_ERROR_INVALID_STATE,
       true},
      {"101 without a handler to the right", "HTTP/1.1 101 Switching Protocols\r\n\r\nraw bytes",
       ZYL_ERROR_HTTP_SWITCHED_PROTOCOLS, false},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The previous case ended its connection, so a new pair of sockets is set up on the same
    // listener, with the old streams released first.
    if (i > 0) {
      exchanges_.clear();
      Disconnect();
      close(peer_);
      Connect(port_);
      peer_ = accept(listener_, nullptr, nullptr);
    }
    std::vector<Exchange*> streams = {Send("GET", "/1", {})};
    if (c.two_streams) streams.push_back(Send("GET", "/2", {}));
    // Waiting for the last request makes sure that all streams are outstanding when the bad
    // response arrives.
    ReadUntil(c.two_streams ? "GET /2 HTTP/1.1\r\n\r\n" : "GET /1 HTTP/1.1\r\n\r\n");
    Write(c.response);
    for (Exchange* e : streams) ASSERT_TRUE(e->done.Wait());
    ASSERT_TRUE(shutdown_->Wait());
    EXPECT_EQ(c.error, shutdown_error_.load());
    for (Exchange* e : streams) {
      EXPECT_EQ(c.error, e->error);
      EXPECT_EQ(1, e->completes.load());
    }
  }
}

// A body that runs until the close is complete only when the peer closed and
// all of it reached the stream: the client's own close, or the peer's close
// while bytes wait behind a shut stream window, fails the stream.
TEST_F(H1RawPeerTest, BodyUntilCloseFailsWhenTheCloseIsNotItsEnd) {
  Exchange* get = Send("GET", "/", {});
  ReadUntil("\r\n\r\n");
  Write("HTTP/1.1 200 OK\r\n\r\npart");
  ASSERT_TRUE(Eventually([&] {
    bool got = false;
    RunOnLoop(loop_, [&] { got = get->body == "part"; });
    return got;
  }));
  EXPECT_FALSE(zyl_http_connection_new_requests_allowed(connection_));
  EXPECT_EQ(0, get->completes.load());
  // All bytes sent so far were delivered, yet without the peer's close nothing marks the body as
  // complete, so closing from this side is an error for the stream.
  zyl_http_connection_close(connection_);
  ASSERT_TRUE(get->done.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_CLOSED, get->error);
  ASSERT_TRUE(shutdown_->Wait());

  exchanges_.clear();
  Disconnect();
  close(peer_);
  Connect(port_, true, 10);
  peer_ = accept(listener_, nullptr, nullptr);
  ASSERT_GE(peer_, 0);
  Exchange* held = Send("GET", "/", {});
  ReadUntil("\r\n\r\n");
  Write("HTTP/1.1 200 OK\r\n\r\n" + std::string(40, 'b'));
  ASSERT_TRUE(Eventually([&] {
    bool waiting = false;
    RunOnLoop(loop_, [&] {
      const zyl_h1_window_stats stats = zyl_h1_connection_window_stats(connection_);
      // 40 bytes against a window of 10 leave 30 waiting. The peer must not close before this
      // state is reached, or the test would not cover the held-back bytes.
      waiting = stats.has_incoming_stream && stats.stream_window == 0 && stats.buffer_pending_bytes == 30;
    });
    return waiting;
  }));
  close(peer_);
  // Marks the descriptor as closed, so that TearDown does not close it a second time.
  peer_ = -1;
  ASSERT_TRUE(held->done.Wait());
  EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, held->error);
  EXPECT_EQ(std::string(10, 'b'), held->body);
  EXPECT_EQ(1, held->completes.load());
}

// Bytes that arrive with no request to match them end the connection with an invalid-state error.
TEST_F(H1RawPeerTest, ResponseWithNothingOutstanding) {
  Write("HTTP/1.1 200 OK\r\n\r\n");
  ASSERT_TRUE(shutdown_->Wait());
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, shutdown_error_.load());
}

}  // namespace

namespace {

// A 200 to CONNECT completes the stream at the end of the headers, although it has no length: what
// follows is tunnel data, not a body. The connection stays up until such data arrives.
TEST_F(H1RawPeerTest, Connect200SwitchesAndLaterBytesNeedAHandler) {
  Exchange* tunnel = Send("CONNECT", "example.com:443", {{"Host", "example.com:443"}});
  ReadUntil("\r\n\r\n");
  Write("HTTP/1.1 200 Connection Established\r\n\r\n");
  ASSERT_TRUE(tunnel->done.Wait());
  EXPECT_EQ(0, tunnel->error);
  EXPECT_EQ(200, tunnel->status);
  EXPECT_FALSE(zyl_http_connection_new_requests_allowed(connection_));
  // Nothing sits to the right of the connection to take the tunnel's bytes.
  Write("tunnel bytes");
  ASSERT_TRUE(shutdown_->Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_SWITCHED_PROTOCOLS, shutdown_error_.load());
  EXPECT_EQ(1, tunnel->completes.load());
}

TEST_F(H1RawPeerTest, Switch101HandsLaterBytesToTheHandlerOnTheRight) {
  Exchange* upgrade = Send("GET", "/up", {{"Upgrade", "zyl-test"}, {"Connection", "Upgrade"}});
  ReadUntil("\r\n\r\n");
  Write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: zyl-test\r\nConnection: Upgrade\r\n\r\n");
  // An informational block: the stream stays open until the connection ends.
  ASSERT_TRUE(Eventually([&] {
    bool switched = false;
    RunOnLoop(loop_, [&] { switched = upgrade->blocks == std::vector<int>{ZYL_HTTP_HEADER_BLOCK_INFORMATIONAL}; });
    return switched;
  }));
  EXPECT_EQ(101, upgrade->status);
  EXPECT_EQ(0, upgrade->completes.load());
  EXPECT_FALSE(zyl_http_connection_new_requests_allowed(connection_));
  Exchange* refused = Prepare("GET", "/after", {});
  // After the switch a request is refused when it is made, so there is no stream to activate.
  EXPECT_EQ(nullptr, refused->stream);
  EXPECT_EQ(ZYL_ERROR_HTTP_SWITCHED_PROTOCOLS, zyl_last_error());

  // The length of "raw bytes". It is set before the handler is installed, so the loop thread finds
  // it in place.
  tail_.expect = 9;
  zyl_channel_slot* tail_slot = nullptr;
  // A channel's slots are changed on its own thread. The handler has to be in place before the
  // peer writes, or the bytes would end the connection as in the CONNECT test.
  RunOnLoop(loop_, [&] {
    zyl_channel* channel = zyl_http_connection_get_channel(connection_);
    // The last field is the impl pointer through which the read callback finds tail_.
    tail_.base = {&s_tail_vtable, zyl_default_allocator(), nullptr, &tail_};
    tail_slot = zyl_channel_slot_new(channel);
    ASSERT_EQ(0, zyl_channel_slot_insert_end(channel, tail_slot));
    ASSERT_EQ(0, zyl_channel_slot_set_handler(tail_slot, &tail_.base));
  });
  Write("raw bytes");
  ASSERT_TRUE(tail_.got.Wait());
  {
    std::lock_guard<std::mutex> lock(tail_.mutex);
    EXPECT_EQ("raw bytes", tail_.data);
  }
  // The handler's writes pass down through the connection.
  RunOnLoop(loop_, [&] {
    zyl_io_message* m = zyl_channel_acquire_message_from_pool(tail_slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA, 4);
    memcpy(m->message_data.buffer, "pong", 4);
    m->message_data.len = 4;
    EXPECT_EQ(0, zyl_channel_slot_send_message(tail_slot, m, ZYL_CHANNEL_DIR_WRITE));
  });
  // The four bytes reach the peer as they are, with no HTTP framing around them.
  EXPECT_EQ("pong", ReadUntil("pong"));
  // The open stream holds the connection; closing it completes the stream.
  zyl_http_connection_close(connection_);
  ASSERT_TRUE(upgrade->done.Wait());
  ASSERT_TRUE(shutdown_->Wait());
  EXPECT_EQ(1, upgrade->completes.load());
  // A switched stream has no end of its own, so it completes with the connection's closed error
  // even on a deliberate close.
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_CLOSED, upgrade->error);
}

}  // namespace

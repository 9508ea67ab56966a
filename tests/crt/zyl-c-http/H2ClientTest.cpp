// HTTP/2 client connections over loopback sockets: against nghttp2's nghttpd
// in the clear with prior knowledge, and against a scripted raw peer (the test
// itself on the other end of a socket) for the error cases.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SocketTestSupport.h"
#include "TestAllocator.h"
#include "zyl/http/private/h2_connection.h"
#include "zyl/io/socket_channel_handler.h"
#include "zyl/io/stream.h"

using io_test::Latch;
using io_test::RunOnLoop;

namespace {

// The cursor carries only a pointer and a length into the string, so the string has to stay alive
// and unmodified for as long as the cursor is read.
zyl_byte_cursor Cur(const std::string& s) { return zyl_byte_cursor_from_array(s.data(), s.size()); }
std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// One request together with what its callbacks record. The callbacks write these fields while the
// test thread waits, so a test reads the results only after done has been waited for. The counter
// is atomic because a second completion could arrive after the latch has already opened.
struct Exchange {
  std::string body_data;
  zyl_input_stream* body_stream = nullptr;
  zyl_http_message* request = nullptr;
  zyl_http_stream* stream = nullptr;
  std::vector<std::string> headers;
  std::string body;
  // Both results start at -1, so a completion that never ran can't be mistaken for error 0.
  int status = -1;
  int error = -1;
  std::atomic<int> completes{0};
  bool manual = false;
  Latch done;

  // The stream goes first because it was made from the request, and the request refers to the body
  // stream. The body text is a member, so it outlives this whole destructor body and the input
  // stream can still point into it here.
  ~Exchange() {
    zyl_http_stream_release(stream);
    zyl_http_message_release(request);
    zyl_input_stream_destroy(body_stream);
  }
};

// Probes by making a real TCP connection and closing it at once. A server that is already up
// therefore sees one extra connection that carries no bytes.
bool Listening(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// Target of a ping callback. Tests keep it on the stack, so they wait for done before it goes out
// of scope; error starts at -1 to tell "not called" from success.
struct PingResult {
  uint64_t rtt = 0;
  int error = -1;
  Latch done;
};

// Fixture that puts one HTTP/2 connection on a channel over a real loopback socket. Connect builds
// the channel on the event loop, Request starts streams whose results land in exchanges_, and
// Disconnect takes the channel down again. Connect and Disconnect may alternate several times
// within one test.
class H2ClientTest : public io_test::LoopTest {
 protected:
  void SetUp() override {
    zyl_http_library_init(zyl_default_allocator());
    io_test::LoopTest::SetUp();
  }

  // Teardown runs from the inside out: streams are released before their connection, the
  // connection is shut down while the event loop still runs, and the loop and library go after
  // that. The server process is stopped last, so it is still there while the client closes.
  void TearDown() override {
    exchanges_.clear();
    Disconnect();
    io_test::LoopTest::TearDown();
    zyl_http_library_clean_up();
    // The guard matters because kill with -1 signals every process the user may signal, and -1 is
    // both the initial value and what a failed fork returns.
    if (server_pid_ > 0) {
      kill(server_pid_, SIGTERM);
      waitpid(server_pid_, nullptr, 0);
    }
    if (!docroot_.empty()) {
      std::string cmd = "rm -rf '" + docroot_ + "'";
      (void)system(cmd.c_str());
    }
  }

  // nghttpd in the clear serving a temporary folder; false when absent.
  bool StartNghttpd() {
    // Checked before anything is created, so a machine without the program ends up with no
    // temporary folder and no child process to tidy up.
    if (system("command -v nghttpd >/dev/null 2>&1") != 0) return false;
    docroot_ = io_test::TempDir();
    std::string small = "hello, h2\n";
    std::string big(200000, '\0');
    // Since 7919 % 26 is 15, and 15 shares no factor with 26, the text runs through all 26 letters
    // before repeating: a, p, e, t and so on. A lost or shifted piece is noticed unless the shift
    // is a multiple of 26. At 200000 bytes the file is also larger than HTTP/2's default window of
    // 65535.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
    std::ofstream(docroot_ + "/small.txt") << small;
    std::ofstream(docroot_ + "/big.bin", std::ios::binary) << big;
    files_["/small.txt"] = small;
    files_["/big.bin"] = big;
    // The port is picked before the fork so that parent and child both know it.
    port_ = io_test::FreePort();
    server_pid_ = fork();
    if (server_pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
      const std::string port = std::to_string(port_);
      execlp("nghttpd", "nghttpd", "--no-tls", "--echo-upload", "-a", "127.0.0.1", "-d", docroot_.c_str(),
             port.c_str(), static_cast<char*>(nullptr));
      // Reached only when exec fails. Using _exit keeps the child from running the exit handlers
      // and flushing the stdio buffers it inherited from the test process.
      _exit(127);
    }
    // Polling stops at whichever comes first, the child's exit or an open port, so a failed exec
    // doesn't use up the whole waiting time. The second check then turns the early exit into
    // false.
    return io_test::Eventually([&] { return io_test::Exited(&server_pid_) || Listening(port_); }) &&
           !io_test::Exited(&server_pid_);
  }

  // Opens the socket, then creates the channel on the loop and blocks until the setup callback has
  // installed both handlers. The callback takes its parameters from the fixture, so manual,
  // options, server_ and connection_user_data_ must all be in place before the channel is created.
  void Connect(uint16_t port, bool manual = false, const zyl_http2_connection_options* options = nullptr) {
    io_test::ConnectResult result;
    ASSERT_EQ(0, io_test::ConnectAndWait(loop_, &socket_, port, 10000, &result));
    socket_inited_ = true;
    manual_ = manual;
    options_ = options;
    // Each connection gets new latches. One that was counted down by an earlier connection would
    // let the next Wait return at once.
    setup_.reset(new Latch());
    shutdown_.reset(new Latch());
    zyl_channel_options channel_options = {};
    channel_options.event_loop = loop_;
    channel_options.setup_user_data = this;
    channel_options.shutdown_user_data = this;
    // The lambda captures nothing, so it converts to a plain C function pointer; the fixture
    // reaches it through the user data instead.
    channel_options.on_setup_completed = [](zyl_channel* channel, int err, void* ud) {
      auto* t = static_cast<H2ClientTest*>(ud);
      ASSERT_EQ(0, err);
      zyl_channel_slot* socket_slot = zyl_channel_slot_new(channel);
      // The HTTP slot goes behind the socket slot, so bytes read from the socket travel on to the
      // HTTP handler and its output travels back the other way.
      zyl_channel_slot* http_slot = zyl_channel_slot_new(channel);
      ASSERT_EQ(0, zyl_channel_slot_insert_end(channel, http_slot));
      zyl_channel_handler* socket_handler = zyl_socket_handler_new(zyl_default_allocator(), &t->socket_, socket_slot,
                                                                   16384);
      ASSERT_EQ(0, zyl_channel_slot_set_handler(socket_slot, socket_handler));
      t->connection_ = t->server_ ? zyl_http_connection_new_http2_server(zyl_default_allocator(), t->manual_,
                                                                        t->options_, false)
                                  : zyl_http_connection_new_http2_client(zyl_default_allocator(), t->manual_,
                                                                        t->options_, false);
      ASSERT_NE(nullptr, t->connection_);
      // Set before the handler is told that it is installed, because the initial settings callback
      // is handed this pointer and must find it whenever it fires.
      t->connection_->user_data = t->connection_user_data_;
      ASSERT_EQ(0, zyl_channel_slot_set_handler(http_slot, &t->connection_->channel_handler));
      t->connection_->vtable->on_channel_handler_installed(&t->connection_->channel_handler, http_slot);
      t->setup_->CountDown();
    };
    channel_options.on_shutdown_completed = [](zyl_channel*, int err, void* ud) {
      auto* t = static_cast<H2ClientTest*>(ud);
      t->shutdown_error_ = err;
      t->shutdown_->CountDown();
    };
    // Runs on the loop's thread and returns after the lambda has run, which is why the local
    // options may be captured by reference and channel_ can be checked right below.
    RunOnLoop(loop_, [&] { channel_ = zyl_channel_new(zyl_default_allocator(), &channel_options); });
    ASSERT_NE(nullptr, channel_);
    ASSERT_TRUE(setup_->Wait());
  }

  // Releases the connection, waits until the channel reports that its shutdown is complete, and
  // only then destroys the channel on the loop thread. The socket is cleaned up after the channel
  // because the socket handler works on it.
  void Disconnect() {
    // Makes a second call harmless: a test may disconnect by itself and TearDown still calls this
    // again. It also covers tests that stopped before a channel existed.
    if (channel_ == nullptr) return;
    zyl_http_connection_release(connection_);
    connection_ = nullptr;
    EXPECT_TRUE(shutdown_->Wait());
    RunOnLoop(loop_, [&] {
      zyl_channel_destroy(channel_);
      if (socket_inited_) zyl_socket_clean_up(&socket_);
    });
    channel_ = nullptr;
  }

  // Builds a request, wires its callbacks to a new Exchange and activates the stream, without
  // waiting for a response. The returned pointer belongs to exchanges_ and stays valid while
  // further requests are added, since the vector holds unique_ptrs; clearing the vector ends it.
  Exchange* Request(const std::string& method, const std::string& path, const std::string* body = nullptr) {
    exchanges_.emplace_back(new Exchange());
    Exchange* e = exchanges_.back().get();
    e->manual = manual_;
    e->request = zyl_http_message_new_request(zyl_default_allocator());
    zyl_http_message_set_request_method(e->request, Cur(method));
    zyl_http_message_set_request_path(e->request, Cur(path));
    zyl_http_header host = {zyl_byte_cursor_from_c_str("Host"), zyl_byte_cursor_from_c_str("127.0.0.1"),
                            ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
    zyl_http_message_add_header(e->request, host);
    if (body != nullptr) {
      // The text is copied into the exchange because the input stream is created over a cursor to
      // it, and the caller's string may be gone before the body has been sent.
      e->body_data = *body;
      zyl_byte_cursor cur = Cur(e->body_data);
      e->body_stream = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &cur);
      zyl_http_message_set_body_stream(e->request, e->body_stream);
    }
    zyl_http_make_request_options options = {};
    options.self_size = sizeof(options);
    options.request = e->request;
    options.user_data = e;
    options.on_response_headers = [](zyl_http_stream*, zyl_http_header_block, const zyl_http_header* h, size_t n,
                                     void* ud) {
      auto* x = static_cast<Exchange*>(ud);
      // Lines are appended, so if several header blocks arrive they end up one after another in
      // the same list.
      for (size_t i = 0; i < n; ++i) x->headers.push_back(Str(h[i].name) + ": " + Str(h[i].value));
      return 0;
    };
    options.on_response_body = [](zyl_http_stream* stream, const zyl_byte_cursor* data, void* ud) {
      auto* x = static_cast<Exchange*>(ud);
      x->body += Str(*data);
      // With manual windows the received bytes are handed back twice, since HTTP/2 counts each
      // DATA byte against both the stream's window and the connection's. If either update were
      // left out, that window would drain and a long transfer would stall.
      if (x->manual) {
        zyl_http_stream_update_window(stream, data->len);
        zyl_http_connection_update_window(zyl_http_stream_get_connection(stream), static_cast<uint32_t>(data->len));
      }
      return 0;
    };
    options.on_complete = [](zyl_http_stream* stream, int error, void* ud) {
      auto* x = static_cast<Exchange*>(ud);
      x->error = error;
      zyl_http_stream_get_incoming_response_status(stream, &x->status);
      // Everything a waiting test reads is stored before the latch is counted down; the other way
      // round the test could see the old values.
      x->completes++;
      x->done.CountDown();
    };
    e->stream = zyl_http_connection_make_request(connection_, &options);
    EXPECT_NE(nullptr, e->stream);
    if (e->stream != nullptr) {
      EXPECT_EQ(0, zyl_http_stream_activate(e->stream));
    }
    return e;
  }

  zyl_event_loop* Loop() { return loop_; }

  // Maps a request path to the exact bytes served for it, so tests can compare a response body
  // with what was written to disk.
  std::map<std::string, std::string> files_;
  std::string docroot_;
  pid_t server_pid_ = -1;
  uint16_t port_ = 0;
  zyl_socket socket_ = {};
  // Becomes true only after a successful connect, so Disconnect doesn't clean up a socket that was
  // never set up.
  bool socket_inited_ = false;
  bool manual_ = false;
  const zyl_http2_connection_options* options_ = nullptr;
  void* connection_user_data_ = nullptr;
  // Read by the setup callback to choose between a server and a client connection, so a test sets
  // it before connecting.
  bool server_ = false;
  zyl_channel* channel_ = nullptr;
  zyl_http_connection* connection_ = nullptr;
  std::unique_ptr<Latch> setup_;
  std::unique_ptr<Latch> shutdown_;
  int shutdown_error_ = -1;
  std::vector<std::unique_ptr<Exchange>> exchanges_;
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body itself.
#define REQUIRE_NGHTTPD()                                             \
  do {                                                                \
    if (!StartNghttpd()) GTEST_SKIP() << "nghttpd (nghttp2-server) is not installed"; \
  } while (0)

// Twelve streams share one connection, six of them with 200000 bytes each, so 1200000 bytes of
// large bodies compete for the connection window. The whole run is done once with automatic and
// once with manual window updates.
TEST_F(H2ClientTest, ConcurrentFetchesArriveWholeWithAutomaticAndManualWindows) {
  REQUIRE_NGHTTPD();
  for (bool manual : {false, true}) {
    Connect(port_, manual);
    std::vector<Exchange*> list;
    for (int i = 0; i < 12; ++i) {
      list.push_back(Request("GET", i % 2 ? "/big.bin" : "/small.txt"));
    }
    for (size_t i = 0; i < list.size(); ++i) {
      Exchange* e = list[i];
      // Streams may finish in any order. Waiting in request order still works because a latch that
      // opened early stays open.
      ASSERT_TRUE(e->done.Wait()) << "manual=" << manual << " stream " << i;
      EXPECT_EQ(0, e->error) << zyl_error_name(e->error);
      EXPECT_EQ(200, e->status);
      EXPECT_EQ(1, e->completes.load());
      const std::string& expected = files_[i % 2 ? "/big.bin" : "/small.txt"];
      EXPECT_EQ(expected.size(), e->body.size());
      EXPECT_TRUE(expected == e->body) << "manual=" << manual << " stream " << i;
      // Client streams take odd ids in order of activation: index 0 gets 1, index 1 gets 3, and
      // index 11 gets 23.
      EXPECT_EQ(1u + 2 * i, zyl_http_stream_get_id(e->stream));
    }
    // The streams are released before the connection is, so that the shutdown Disconnect waits for
    // isn't held up by them.
    exchanges_.clear();
    Disconnect();
  }
}

TEST_F(H2ClientTest, EchoedPostCompletesAfterWindowUpdates) {
  REQUIRE_NGHTTPD();
  Connect(port_);
  // 70000 bytes is 4465 more than the default window of 65535, so with default windows the tail
  // can't leave before the peer grants more. Multiplying by the odd number 31 makes the bytes pass
  // through all 256 values before they repeat.
  std::string body(70000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31);
  Exchange* e = Request("POST", "/small.txt", &body);
  ASSERT_TRUE(e->done.Wait());
  EXPECT_EQ(0, e->error) << zyl_error_name(e->error);
  EXPECT_EQ(200, e->status);
  EXPECT_TRUE(body == e->body) << e->body.size();
}

TEST_F(H2ClientTest, PingSettingsAndGoaway) {
  REQUIRE_NGHTTPD();
  struct SettingsDone {
    int error = -1;
    Latch done;
  } initial, changed;
  zyl_http2_setting init[] = {{ZYL_HTTP2_SETTINGS_ENABLE_PUSH, 0}, {ZYL_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 50}};
  zyl_http2_connection_options options = {};
  options.initial_settings_array = init;
  options.num_initial_settings = 2;
  options.on_initial_settings_completed = [](zyl_http_connection*, int err, void* ud) {
    auto* s = static_cast<SettingsDone*>(ud);
    s->error = err;
    s->done.CountDown();
  };
  // The initial settings' callback gets the connection's user data.
  connection_user_data_ = &initial;
  Connect(port_, false, &options);
  // The callback fires once the peer has acknowledged the settings. The local settings are
  // compared further down, so both this change and the later one are waited for first.
  ASSERT_TRUE(initial.done.Wait());
  EXPECT_EQ(0, initial.error);

  PingResult ping;
  // A PING payload is exactly 8 bytes in HTTP/2. The seven-byte string below has to be refused by
  // the call itself, before anything is sent.
  const std::string data = "8 bytes!";
  zyl_byte_cursor opaque = Cur(data);
  ASSERT_EQ(0, connection_->vtable->send_ping(connection_, &opaque,
                                              [](zyl_http_connection*, uint64_t rtt, int err, void* ud) {
                                                auto* p = static_cast<PingResult*>(ud);
                                                p->rtt = rtt;
                                                p->error = err;
                                                p->done.CountDown();
                                              },
                                              &ping));
  ASSERT_TRUE(ping.done.Wait());
  EXPECT_EQ(0, ping.error);
  EXPECT_GT(ping.rtt, 0u);
  std::string seven = "7 bytes";
  zyl_byte_cursor bad = Cur(seven);
  EXPECT_EQ(-1, connection_->vtable->send_ping(connection_, &bad, nullptr, nullptr));

  zyl_http2_setting more[] = {{ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 1 << 20}};
  ASSERT_EQ(0, connection_->vtable->change_settings(connection_, more, 1,
                                                    [](zyl_http_connection*, int err, void* ud) {
                                                      auto* s = static_cast<SettingsDone*>(ud);
                                                      s->error = err;
                                                      s->done.CountDown();
                                                    },
                                                    &changed));
  ASSERT_TRUE(changed.done.Wait());
  EXPECT_EQ(0, changed.error);
  // Setting identifiers start at 1 while the array starts at 0, hence the "- 1" in each index.
  // MAX_CONCURRENT_STREAMS, for instance, has identifier 3 and sits at index 2; six slots hold
  // identifiers 1 to 6.
  zyl_http2_setting local[6];
  connection_->vtable->get_local_settings(connection_, local);
  EXPECT_EQ(0u, local[ZYL_HTTP2_SETTINGS_ENABLE_PUSH - 1].value);
  EXPECT_EQ(50u, local[ZYL_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS - 1].value);
  EXPECT_EQ(1u << 20, local[ZYL_HTTP2_SETTINGS_INITIAL_WINDOW_SIZE - 1].value);
  // A fetch still works with the bigger window.
  Exchange* e = Request("GET", "/big.bin");
  ASSERT_TRUE(e->done.Wait());
  EXPECT_EQ(files_["/big.bin"].size(), e->body.size());

  uint32_t code = 0, last = 0;
  EXPECT_EQ(-1, connection_->vtable->get_sent_goaway(connection_, &code, &last));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  zyl_http_connection_close(connection_);
  // The GOAWAY is queried after shutdown has finished, when it has surely been dealt with. The
  // connection object is still valid then because the fixture keeps its reference until
  // Disconnect.
  ASSERT_TRUE(shutdown_->Wait());
  ASSERT_EQ(0, connection_->vtable->get_sent_goaway(connection_, &code, &last));
  EXPECT_EQ(0u, code);
  // The last stream id in a GOAWAY refers to streams opened by the other side. The server opened
  // none, so it is 0 even though this client used stream 1.
  EXPECT_EQ(0u, last);
  EXPECT_FALSE(zyl_http_connection_is_open(connection_));
  EXPECT_EQ(-1, connection_->vtable->send_ping(connection_, nullptr, nullptr, nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
}

}  // namespace

namespace {

// Big-endian, as HTTP/2 wants it: 1000 becomes 00 00 03 E8.
std::string Be32(uint32_t v) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
  return out;
}

// Lays out the 9-byte frame header (24-bit length, type, flags, stream id) followed by the
// payload. Frame(8, 0, 1, Be32(1000)) yields 00 00 04, 08, 00, 00 00 00 01 and four payload bytes,
// 13 in all. Nothing is validated, which lets tests build frames that break the protocol.
std::string Frame(uint8_t type, uint8_t flags, uint32_t stream, const std::string& payload) {
  const uint32_t len = static_cast<uint32_t>(payload.size());
  std::string out = {static_cast<char>(len >> 16), static_cast<char>(len >> 8), static_cast<char>(len),
                     static_cast<char>(type), static_cast<char>(flags)};
  return out + Be32(stream) + payload;
}

struct WireFrame {
  uint8_t type = 0;
  uint8_t flags = 0;
  uint32_t stream = 0;
  std::string payload;
  // Reads four big-endian bytes; the payload must hold at least at + 4 of them. Each char is cast
  // to uint8_t first, because a negative char such as 0x88 would otherwise be sign-extended and
  // spoil the higher bits.
  uint32_t U32(size_t at) const {
    return (uint32_t{static_cast<uint8_t>(payload[at])} << 24) | (uint32_t{static_cast<uint8_t>(payload[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(payload[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(payload[at + 3])};
  }
};

// The far end of a socket, scripted by the test: frames in and out.
class ScriptedPeer {
 public:
  // The descriptor is borrowed: this class never closes it, the fixture does.
  explicit ScriptedPeer(int fd) : fd_(fd) {}
  void Send(const std::string& bytes) { ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd_, bytes.data(), bytes.size())); }
  // Takes exactly n bytes and keeps any surplus in buffer_ for the next call, since one read may
  // bring several frames or half of one. It returns false on a 10 second silence, end of stream or
  // error, and then leaves out untouched. With n = 0 it succeeds without reading, which frames
  // with an empty payload rely on.
  bool Read(size_t n, std::string* out) {
    while (buffer_.size() < n) {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return false;
      char chunk[65536];
      const ssize_t got = read(fd_, chunk, sizeof(chunk));
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
    *out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return true;
  }
  bool Next(WireFrame* f) {
    std::string head;
    if (!Read(9, &head)) return false;
    const uint32_t len = (uint32_t{static_cast<uint8_t>(head[0])} << 16) | (uint32_t{static_cast<uint8_t>(head[1])} << 8) |
                         uint32_t{static_cast<uint8_t>(head[2])};
    f->type = static_cast<uint8_t>(head[3]);
    f->flags = static_cast<uint8_t>(head[4]);
    WireFrame tmp;
    tmp.payload = head.substr(5, 4);
    // The top bit of the stream field is reserved in HTTP/2 and is masked off, leaving the 31-bit
    // id.
    f->stream = tmp.U32(0) & 0x7fffffffu;
    return Read(len, &f->payload);
  }
  // Skips frames until one of the type arrives.
  bool Until(uint8_t type, WireFrame* f) {
    // Skipped frames are gone for good, so tests must ask for frame types in the order in which
    // they are expected on the wire.
    while (Next(f)) {
      if (f->type == type) return true;
    }
    return false;
  }
  // Reads the preface and SETTINGS, answers with SETTINGS and its ACK.
  void Handshake(std::string* client_settings = nullptr) {
    std::string preface;
    ASSERT_TRUE(Read(24, &preface));
    ASSERT_EQ("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", preface);
    WireFrame f;
    ASSERT_TRUE(Next(&f));
    ASSERT_EQ(4, f.type);
    if (client_settings != nullptr) *client_settings = f.payload;
    // The empty SETTINGS leaves all values at their defaults. The client's own ACK for it is not
    // read here and remains in the stream for whoever looks for a type 4 frame next.
    Send(Frame(4, 0, 0, "") + Frame(4, 1, 0, ""));
  }

 private:
  int fd_;
  std::string buffer_;
};

class H2ScriptedPeerTest : public H2ClientTest {
 protected:
  void ConnectPeer(const zyl_http2_connection_options* options = nullptr, bool manual = false) {
    int listener = io_test::RawListener(&port_);
    listener_ = listener;
    // Connecting before accept works because the kernel completes the handshake for a listening
    // socket and queues the connection, so one thread can play both sides.
    Connect(port_, manual, options);
    peer_fd_ = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer_fd_, 0);
    peer_.reset(new ScriptedPeer(peer_fd_));
  }
  void TearDown() override {
    // Descriptors a test has already closed are set to -1 and skipped. This runs before the base
    // class teardown, so the client shuts down against a peer that has already gone.
    if (peer_fd_ >= 0) close(peer_fd_);
    if (listener_ >= 0) close(listener_);
    H2ClientTest::TearDown();
  }
  int listener_ = -1;
  int peer_fd_ = -1;
  std::unique_ptr<ScriptedPeer> peer_;
};

// A whole header block in a single HPACK byte: an index into the static table, where entry 8 is
// ":status: 200".
const std::string kStatus200 = "\x88";

TEST_F(H2ScriptedPeerTest, PrefaceThenExactlyTheInitialSettings) {
  zyl_http2_setting init[] = {{ZYL_HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 7}, {ZYL_HTTP2_SETTINGS_ENABLE_PUSH, 0}};
  zyl_http2_connection_options options = {};
  options.initial_settings_array = init;
  options.num_initial_settings = 2;
  ConnectPeer(&options);
  std::string settings;
  peer_->Handshake(&settings);
  // Each setting is a 16-bit identifier and a 32-bit value, in the order given: 00 03, 00 00 00
  // 07, 00 02, 00 00 00 00. The lengths are passed explicitly because the literals begin with a
  // zero byte, which would end a C string.
  EXPECT_EQ(std::string("\x00\x03", 2) + Be32(7) + std::string("\x00\x02", 2) + Be32(0), settings);
  // The client acknowledges ours.
  WireFrame f;
  ASSERT_TRUE(peer_->Until(4, &f));
  EXPECT_EQ(1, f.flags);
}

TEST_F(H2ScriptedPeerTest, RequestHeadersAndStreamErrorThenTheConnectionGoesOn) {
  ConnectPeer();
  peer_->Handshake();
  Exchange* first = Request("GET", "/a?token=secret");
  WireFrame f;
  ASSERT_TRUE(peer_->Until(1, &f));
  EXPECT_EQ(1u, f.stream);
  EXPECT_EQ(0x5, f.flags & 0x5);  // END_STREAM | END_HEADERS
  // DATA before the response's HEADERS is a stream error.
  peer_->Send(Frame(0, 0, 1, "early"));
  ASSERT_TRUE(peer_->Until(3, &f));
  EXPECT_EQ(1u, f.stream);
  EXPECT_EQ(1u, f.U32(0));  // PROTOCOL_ERROR
  ASSERT_TRUE(first->done.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_PROTOCOL_ERROR, first->error);
  uint32_t sent = 0;
  EXPECT_EQ(0, zyl_http2_stream_get_sent_reset_error_code(first->stream, &sent));
  EXPECT_EQ(1u, sent);
  // More frames for the reset stream are ignored; stream 3 completes normally.
  peer_->Send(Frame(0, 1, 1, "late"));
  Exchange* second = Request("GET", "/b");
  ASSERT_TRUE(peer_->Until(1, &f));
  EXPECT_EQ(3u, f.stream);
  // The headers carry only END_HEADERS (0x4), so the response stays open until the DATA frame with
  // END_STREAM (1).
  peer_->Send(Frame(1, 0x4, 3, kStatus200) + Frame(0, 1, 3, "body"));
  ASSERT_TRUE(second->done.Wait());
  EXPECT_EQ(0, second->error);
  EXPECT_EQ(200, second->status);
  EXPECT_EQ("body", second->body);
  // Checked only after stream 3 has completed. The late frame was sent ahead of that response, so
  // by now the client has gone past it, and a second completion would show up here.
  EXPECT_EQ(1, first->completes.load());
  EXPECT_TRUE(zyl_http_connection_is_open(connection_));
  // A RST_STREAM NO_ERROR after a complete response completes with 0.
  std::string post = "xyz";
  Exchange* third = Request("POST", "/c", &post);
  ASSERT_TRUE(peer_->Until(1, &f));
  EXPECT_EQ(5u, f.stream);
  peer_->Send(Frame(1, 0x5, 5, kStatus200) + Frame(3, 0, 5, Be32(0)));
  ASSERT_TRUE(third->done.Wait());
  EXPECT_EQ(0, third->error);
}

TEST_F(H2ScriptedPeerTest, ConnectionErrorsPutTheirGoawayOnTheWire) {
  // Each case runs on a fresh connection with stream 1 as its only request, so stream 9 is idle.
  // In the window case the default 65535 plus 2147483647 exceeds the maximum of 2147483647, giving
  // code 3, FLOW_CONTROL_ERROR. The oversized literal announces a far longer value than the bytes
  // that follow, so the refusal has to rest on the length alone.
  struct Case {
    const char* what;
    std::string frames;  // sent after the handshake and one request on stream 1
    uint8_t answer_type;  // GOAWAY (7) for connection errors
    uint32_t code;
    int stream_error;  // -1: any error
  } cases[] = {
      {"HEADERS on an idle stream", Frame(1, 0x5, 9, kStatus200), 7, 1, -1},
      {"extraneous PING ACK", Frame(6, 1, 0, "12345678"), 7, 1, -1},
      {"WINDOW_UPDATE of 0 on the connection", Frame(8, 0, 0, Be32(0)), 7, 1, -1},
      {"connection window past 2^31-1", Frame(8, 0, 0, Be32(0x7fffffffu)), 7, 3, -1},
      {"DATA after both sides ended the stream", Frame(1, 0x5, 1, kStatus200) + Frame(0, 0, 1, "x"), 7, 5, 0},
      {"DATA after RST_STREAM received: answered by RST_STREAM", Frame(3, 0, 1, Be32(8)) + Frame(0, 0, 1, "x"), 3, 5,
       ZYL_ERROR_HTTP_RST_STREAM_RECEIVED},
      {"oversized header literal", Frame(1, 0x4, 1, std::string("\x00\x01" "a\x7f\x81\x80\x80\x04", 8)), 7, 11, -1},
      {"bad Huffman padding", Frame(1, 0x4, 1, std::string("\x00\x01" "a\x81\x18", 5)), 7, 9, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectPeer();
    peer_->Handshake();
    Exchange* e = Request("GET", "/");
    WireFrame f;
    ASSERT_TRUE(peer_->Until(1, &f));
    peer_->Send(c.frames);
    ASSERT_TRUE(peer_->Until(c.answer_type, &f));
    // A GOAWAY payload starts with the last stream id, so its error code is at offset 4; a
    // RST_STREAM payload is nothing but the code, at offset 0.
    EXPECT_EQ(c.code, f.U32(c.answer_type == 7 ? 4 : 0));
    ASSERT_TRUE(e->done.Wait());
    if (c.stream_error == -1) {
      EXPECT_NE(0, e->error);
    } else {
      EXPECT_EQ(c.stream_error, e->error);
    }
    EXPECT_EQ(1, e->completes.load());
    if (c.answer_type == 7) {
      // Polled because the frame can reach the test before the loop thread has finished marking
      // the connection as closed.
      EXPECT_TRUE(io_test::Eventually([&] { return !zyl_http_connection_is_open(connection_); }));
    } else {
      EXPECT_TRUE(zyl_http_connection_is_open(connection_));
    }
    exchanges_.clear();
    Disconnect();
    close(peer_fd_);
    close(listener_);
    // Forgetting the numbers keeps TearDown from closing them again, when the system may already
    // have given them to something else.
    peer_fd_ = listener_ = -1;
  }
}

TEST_F(H2ScriptedPeerTest, GoawayCompletesStreamsAboveItsLastId) {
  ConnectPeer();
  peer_->Handshake();
  Exchange* a = Request("GET", "/1");
  Exchange* b = Request("GET", "/3");
  WireFrame f;
  // Both requests must be on the wire before the GOAWAY, otherwise stream 3 might never have been
  // opened when it arrives.
  ASSERT_TRUE(peer_->Until(1, &f));
  ASSERT_TRUE(peer_->Until(1, &f));
  // Last stream id 1 with code 0: stream 3 lies above it and is completed with an error, while
  // stream 1 may still get its response.
  peer_->Send(Frame(7, 0, 0, Be32(1) + Be32(0)));
  ASSERT_TRUE(b->done.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_GOAWAY_RECEIVED, b->error);
  EXPECT_FALSE(zyl_http_connection_new_requests_allowed(connection_));
  peer_->Send(Frame(1, 0x5, 1, kStatus200));
  ASSERT_TRUE(a->done.Wait());
  EXPECT_EQ(0, a->error);
  // The 9 is a value the peer doesn't send, so a getter that succeeded without writing the code
  // would be noticed.
  uint32_t code = 9, last = 0;
  ASSERT_EQ(0, connection_->vtable->get_received_goaway(connection_, &code, &last));
  EXPECT_EQ(0u, code);
  EXPECT_EQ(1u, last);
  // A later GOAWAY raising the last stream id is a PROTOCOL_ERROR.
  peer_->Send(Frame(7, 0, 0, Be32(3) + Be32(0)));
  ASSERT_TRUE(peer_->Until(7, &f));
  EXPECT_EQ(1u, f.U32(4));
}

TEST_F(H2ScriptedPeerTest, PingAcksMustMatchInOrder) {
  ConnectPeer();
  peer_->Handshake();
  PingResult first, second;
  auto on_ping = [](zyl_http_connection*, uint64_t rtt, int err, void* ud) {
    auto* p = static_cast<PingResult*>(ud);
    p->rtt = rtt;
    p->error = err;
    p->done.CountDown();
  };
  std::string a = "AAAAAAAA", b = "BBBBBBBB";
  zyl_byte_cursor ca = Cur(a), cb = Cur(b);
  ASSERT_EQ(0, connection_->vtable->send_ping(connection_, &ca, on_ping, &first));
  ASSERT_EQ(0, connection_->vtable->send_ping(connection_, &cb, on_ping, &second));
  WireFrame f;
  ASSERT_TRUE(peer_->Until(6, &f));
  EXPECT_EQ(a, f.payload);
  ASSERT_TRUE(peer_->Until(6, &f));
  EXPECT_EQ(b, f.payload);
  // The peer's PING is acknowledged with the same data.
  peer_->Send(Frame(6, 0, 0, "peerping"));
  ASSERT_TRUE(peer_->Until(6, &f));
  EXPECT_EQ(1, f.flags);
  EXPECT_EQ("peerping", f.payload);
  // B's ACK first: the connection fails and A reports the protocol error.
  peer_->Send(Frame(6, 1, 0, b));
  ASSERT_TRUE(first.done.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_PROTOCOL_ERROR, first.error);
  ASSERT_TRUE(peer_->Until(7, &f));
  EXPECT_EQ(1u, f.U32(4));
  // B's ping is still pending when the connection fails. Its callback has to run all the same,
  // with the closed-connection error and a round-trip time of 0.
  ASSERT_TRUE(second.done.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_CLOSED, second.error);
  EXPECT_EQ(0u, second.rtt);
}

TEST_F(H2ScriptedPeerTest, BodyWaitsForTheStreamWindow) {
  ConnectPeer();
  std::string preface;
  // The handshake is done by hand here because Handshake answers with an empty SETTINGS, while
  // this test has to announce its own window before the request starts.
  ASSERT_TRUE(peer_->Read(24, &preface));
  WireFrame f;
  ASSERT_TRUE(peer_->Next(&f));
  // The peer allows 100 bytes per stream: below 257 nothing is sent.
  peer_->Send(Frame(4, 0, 0, std::string("\x00\x04", 2) + Be32(100)) + Frame(4, 1, 0, ""));
  ASSERT_TRUE(peer_->Until(4, &f));  // our ACK
  std::string body(1000, 'q');
  Exchange* e = Request("POST", "/up", &body);
  ASSERT_TRUE(peer_->Until(1, &f));
  EXPECT_EQ(0x4, f.flags);  // END_HEADERS, no END_STREAM
  peer_->Send(Frame(6, 0, 0, "barrier!"));
  ASSERT_TRUE(peer_->Until(6, &f));  // nothing but the PING ACK came
  peer_->Send(Frame(8, 0, 1, Be32(1000)));
  std::string got;
  // Until would have dropped any DATA sent ahead of the PING ACK, and those bytes would then be
  // lacking here. Collecting all 1000 therefore also proves that nothing left early. After the
  // update the stream window is 100 + 1000 = 1100, enough for the entire body.
  while (got.size() < body.size()) {
    ASSERT_TRUE(peer_->Until(0, &f));
    got += f.payload;
  }
  EXPECT_EQ(body, got);
  // f is still the frame that completed the body, so END_STREAM must come on that very frame and
  // not on an empty one after it.
  EXPECT_EQ(1, f.flags & 1);
  peer_->Send(Frame(1, 0x5, 1, kStatus200));
  ASSERT_TRUE(e->done.Wait());
  EXPECT_EQ(0, e->error);
}

// A stream stalled by a peer SETTINGS_INITIAL_WINDOW_SIZE of 0 resumes when a
// later SETTINGS opens the window again, with no WINDOW_UPDATE at all.
TEST_F(H2ScriptedPeerTest, StreamStalledBySettingsResumesOnTheNextSettings) {
  ConnectPeer();
  std::string preface;
  ASSERT_TRUE(peer_->Read(24, &preface));
  WireFrame f;
  ASSERT_TRUE(peer_->Next(&f));
  peer_->Send(Frame(4, 0, 0, std::string("\x00\x04", 2) + Be32(0)) + Frame(4, 1, 0, ""));
  ASSERT_TRUE(peer_->Until(4, &f));  // our ACK
  std::string body(1000, 'r');
  Exchange* e = Request("POST", "/up", &body);
  ASSERT_TRUE(peer_->Until(1, &f));
  peer_->Send(Frame(6, 0, 0, "barrier!"));
  ASSERT_TRUE(peer_->Until(6, &f));  // no DATA before the PING ACK
  // A changed initial window shifts the windows of open streams by the difference. Here that is
  // 65535 - 0, so the stalled stream gains 65535 bytes and its 1000 can go out.
  peer_->Send(Frame(4, 0, 0, std::string("\x00\x04", 2) + Be32(65535)));
  std::string got;
  while (got.size() < body.size()) {
    ASSERT_TRUE(peer_->Until(0, &f));
    got += f.payload;
  }
  EXPECT_EQ(body, got);
  peer_->Send(Frame(1, 0x5, 1, kStatus200));
  ASSERT_TRUE(e->done.Wait());
  EXPECT_EQ(0, e->error);
}

TEST_F(H2ScriptedPeerTest, ConnectionWindowUpdatesAreBoundedSentAndRefusedAfterClose) {
  ConnectPeer(nullptr, true);
  peer_->Handshake();
  // Beyond the largest flow-control window: refused at once, nothing queued.
  zyl_reset_error();
  // 0x80000000 is 2^31, one more than the largest window HTTP/2 permits.
  zyl_http_connection_update_window(connection_, 0x80000000u);
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  zyl_http_connection_update_window(connection_, 1000);
  WireFrame f;
  ASSERT_TRUE(peer_->Until(8, &f));
  EXPECT_EQ(0u, f.stream);
  // Had the refused update been queued after all, it would have come first on the wire and this
  // comparison would fail.
  EXPECT_EQ(1000u, f.U32(0));
  zyl_http_connection_close(connection_);
  zyl_reset_error();
  zyl_http_connection_update_window(connection_, 5);
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  ASSERT_TRUE(shutdown_->Wait());
}

TEST_F(H2ScriptedPeerTest, ServerConnectionRefusesRequestsWithGoaway) {
  // Has to precede ConnectPeer, whose setup callback decides by this flag which kind of connection
  // to create.
  server_ = true;
  ConnectPeer();
  // The test is the client now: preface, SETTINGS, then a request.
  peer_->Send("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + Frame(4, 0, 0, ""));
  WireFrame f;
  ASSERT_TRUE(peer_->Next(&f));
  EXPECT_EQ(4, f.type);  // the server's SETTINGS comes first, without a preface
  peer_->Send(Frame(1, 0x5, 1, "\x82\x86\x84"));
  ASSERT_TRUE(peer_->Until(7, &f));
  EXPECT_EQ(2u, f.U32(4));  // INTERNAL_ERROR
}

TEST_F(H2ScriptedPeerTest, ResetsFromTwoThreadsSendOneRstStreamWithTheFirstCode) {
  ConnectPeer();
  peer_->Handshake();
  // Not activated yet: a reset is refused.
  zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
  zyl_http_message_set_request_method(request, Cur("GET"));
  zyl_http_message_set_request_path(request, Cur("/idle"));
  zyl_http_make_request_options idle_options = {};
  idle_options.self_size = sizeof(idle_options);
  idle_options.request = request;
  zyl_http_stream* idle = zyl_http_connection_make_request(connection_, &idle_options);
  ASSERT_NE(nullptr, idle);
  // The stream exists but was never activated, so it has no place on the connection yet. The
  // refusal must come from the call itself and not from a completion callback.
  EXPECT_EQ(-1, zyl_http2_stream_reset(idle, 8));
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, zyl_last_error());
  zyl_http_stream_release(idle);
  zyl_http_message_release(request);

  // One thread resets with CANCEL, then another with ENHANCE_YOUR_CALM.
  std::string body(1000, 'r');
  Exchange* e = Request("POST", "/r", &body);
  WireFrame f;
  ASSERT_TRUE(peer_->Until(1, &f));
  uint32_t code = 0;
  EXPECT_EQ(-1, zyl_http2_stream_get_sent_reset_error_code(e->stream, &code));
  EXPECT_EQ(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, zyl_last_error());
  std::atomic<int> first_result{-1}, second_result{-1};
  Latch first_done;
  std::thread first([&] {
    first_result = zyl_http2_stream_reset(e->stream, 8);
    first_done.CountDown();
  });
  std::thread second([&] {
    // Waiting for the first reset to return fixes the order, so the code expected below is
    // certain.
    first_done.Wait();
    second_result = zyl_http2_stream_reset(e->stream, 11);
  });
  first.join();
  second.join();
  EXPECT_EQ(0, first_result.load());
  // The later reset still reports success although it sends nothing; the first code, 8, stays the
  // recorded one.
  EXPECT_EQ(0, second_result.load());
  ASSERT_TRUE(e->done.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_RST_STREAM_SENT, e->error);
  EXPECT_EQ(0, zyl_http2_stream_get_sent_reset_error_code(e->stream, &code));
  EXPECT_EQ(8u, code);
  // Codes sent and codes received are kept apart: having sent a reset doesn't make a received one
  // available.
  EXPECT_EQ(-1, zyl_http2_stream_get_received_reset_error_code(e->stream, &code));
  EXPECT_EQ(ZYL_ERROR_HTTP_DATA_NOT_AVAILABLE, zyl_last_error());

  // A racing pair on a second stream: still exactly one RST_STREAM, with one
  // of the two codes. A PING marks the end of what the client sent.
  Exchange* r = Request("POST", "/race", &body);
  // Both threads spin on this flag so that their resets start as close together as possible.
  // Either may win, and the recorded code tells the later wire check which one did.
  std::atomic<bool> go{false};
  std::thread a([&] {
    while (!go) {
    }
    zyl_http2_stream_reset(r->stream, 8);
  });
  std::thread b([&] {
    while (!go) {
    }
    zyl_http2_stream_reset(r->stream, 11);
  });
  go = true;
  a.join();
  b.join();
  ASSERT_TRUE(r->done.Wait());
  ASSERT_EQ(0, zyl_http2_stream_get_sent_reset_error_code(r->stream, &code));
  EXPECT_TRUE(code == 8u || code == 11u);
  // The two resets first (a PING may be answered ahead of queued frames),
  // then the PING's answer marks the end: no third reset before it.
  std::vector<uint32_t> resets;
  // Collects reset codes in wire order and ignores other frame types, such as the HEADERS of the
  // second stream.
  const auto take = [&](const WireFrame& in_frame) {
    if (in_frame.type == 3) {
      resets.push_back(in_frame.U32(0));
      EXPECT_TRUE(in_frame.stream == 1u || in_frame.stream == 3u);
    }
  };
  while (resets.size() < 2 && peer_->Next(&f)) take(f);
  peer_->Send(Frame(6, 0, 0, "barrier!"));
  while (peer_->Next(&f) && !(f.type == 6 && f.flags == 1)) take(f);
  // Stream 1's reset comes first with the fixed code 8, then the race winner's. A losing reset
  // that also went out would make the list longer.
  EXPECT_EQ((std::vector<uint32_t>{8u, code}), resets);
  EXPECT_EQ(1, e->completes.load());
  EXPECT_EQ(1, r->completes.load());
}

// The request-to-HTTP/2 header list conversion, without a connection.
class H2RequestHeadersTest : public ::testing::Test {
 protected:
  void SetUp() override { zyl_http_library_init(zyl_default_allocator()); }
  void TearDown() override { zyl_http_library_clean_up(); }

  struct In {
    const char* name;
    const char* value;
    zyl_http_header_compression hint;
  };

  // A null method or path skips its setter. This serves both the requests that lack one and those
  // already in HTTP/2 form, which bring pseudo-headers as ordinary entries. The caller releases
  // the message.
  static zyl_http_message* Make(const char* method, const char* path, const std::vector<In>& headers) {
    zyl_http_message* m = zyl_http_message_new_request(zyl_default_allocator());
    if (method != nullptr) zyl_http_message_set_request_method(m, zyl_byte_cursor_from_c_str(method));
    if (path != nullptr) zyl_http_message_set_request_path(m, zyl_byte_cursor_from_c_str(path));
    for (const In& h : headers) {
      zyl_http_header header = {zyl_byte_cursor_from_c_str(h.name), zyl_byte_cursor_from_c_str(h.value), h.hint};
      zyl_http_message_add_header(m, header);
    }
    return m;
  }

  // "name: value" lines, with " [hint]" for a hint other than 0.
  static std::vector<std::string> Lines(const zyl_http_headers* headers) {
    std::vector<std::string> out;
    for (size_t i = 0; i < zyl_http_headers_count(headers); ++i) {
      zyl_http_header h = {};
      zyl_http_headers_get_index(headers, i, &h);
      std::string line = Str(h.name) + ": " + Str(h.value);
      // Showing the hint in the text lets a plain string comparison catch a header whose
      // compression hint was lost or altered.
      if (h.compression != ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE) line += " [" + std::to_string(h.compression) + "]";
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(H2RequestHeadersTest, PseudoHeadersHostAndCookies) {
  const auto kCache = ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE;
  const auto kNever = ZYL_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE;
  // The cookie case traces like this: "a=1; b=2 ;;\tc=3" is cut at each semicolon into "a=1", "
  // b=2 ", "" and "\tc=3", and trimming gives four cookie lines, one of them empty. A cookie with
  // hint 2 isn't cut, so its text and hint stay together in one line.
  struct Case {
    const char* what;
    const char* method;
    const char* path;
    std::vector<In> headers;
    bool tls;
    std::vector<std::string> expected;
  } cases[] = {
      {"pseudo-headers first, host becomes :authority, names lower-cased",
       "GET", "/p?q=1", {{"X-Custom", "V", kCache}, {"Host", "example.com", kCache}, {"ACCEPT", "*/*", kCache}}, true,
       {":method: GET", ":scheme: https", ":authority: example.com", ":path: /p?q=1", "x-custom: V", "accept: */*"}},
      {"no host: no :authority; cleartext scheme", "DELETE", "/x", {{"A", "1", kCache}}, false,
       {":method: DELETE", ":scheme: http", ":path: /x", "a: 1"}},
      {"already in HTTP/2 form: nothing added, host still dropped", nullptr, nullptr,
       {{":method", "GET", kCache}, {":path", "/h2", kCache}, {"Host", "h", kCache}, {"X-A", "b", kCache}}, true,
       {":method: GET", ":path: /h2", "x-a: b"}},
      {"cookie with hint 0 is split and trimmed, empty pieces kept", "GET", "/", {{"Cookie", "a=1; b=2 ;;\tc=3", kCache}},
       true, {":method: GET", ":scheme: https", ":path: /", "cookie: a=1", "cookie: b=2", "cookie: ", "cookie: c=3"}},
      {"cookie and other headers with hint 2 are kept whole with the hint", "GET", "/",
       {{"Cookie", "a=1; b=2", kNever}, {"X-Secret", "s", kNever}}, true,
       {":method: GET", ":scheme: https", ":path: /", "cookie: a=1; b=2 [2]", "x-secret: s [2]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zyl_http_message* m = Make(c.method, c.path, c.headers);
    zyl_http_headers* out = zyl_h2_create_headers_from_request(m, zyl_default_allocator(), c.tls);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(c.expected, Lines(out));
    zyl_http_headers_release(out);
    zyl_http_message_release(m);
  }
}

TEST_F(H2RequestHeadersTest, MissingMethodOrPathAndAllocationFailures) {
  zyl_http_message* no_method = Make(nullptr, "/", {{"A", "1", ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE}});
  EXPECT_EQ(nullptr, zyl_h2_create_headers_from_request(no_method, zyl_default_allocator(), true));
  EXPECT_EQ(ZYL_ERROR_HTTP_INVALID_METHOD, zyl_last_error());
  zyl_http_message_release(no_method);
  zyl_http_message* no_path = Make("GET", nullptr, {});
  EXPECT_EQ(nullptr, zyl_h2_create_headers_from_request(no_path, zyl_default_allocator(), true));
  EXPECT_EQ(ZYL_ERROR_HTTP_INVALID_PATH, zyl_last_error());
  zyl_http_message_release(no_path);
  // Every allocation in turn fails (the scratch buffer among them): null, and
  // nothing is left allocated.
  zyl_http_message* m = Make("GET", "/", {{"Host", "h", ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE},
                                          {"Cookie", "a=1; b=2", ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE},
                                          {"X-Long-Header-Name", "v", ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE}});
  // Each round lets the n-th allocation fail, so n walks through every allocation the conversion
  // makes. The first round in which nothing fails returns a list and ends the loop.
  for (size_t n = 1;; ++n) {
    crt_test::FailingAllocator failing(n);
    // Only the conversion uses the failing allocator. The message was built with the default one,
    // so its allocations neither count towards n nor show up in live.
    zyl_http_headers* out = zyl_h2_create_headers_from_request(m, &failing.base, true);
    if (out != nullptr) {
      // Four pseudo-headers including :authority from Host, two cookies from the split and the
      // long-named header make 7.
      EXPECT_EQ(7u, zyl_http_headers_count(out));
      zyl_http_headers_release(out);
      EXPECT_EQ(0u, failing.live);
      // Guards the loop itself: success at n = 1 or 2 would mean that hardly any allocation went
      // through the failing allocator.
      EXPECT_GT(n, 2u);
      break;
    }
    EXPECT_EQ(0u, failing.live) << "acquire " << n;
  }
  zyl_http_message_release(m);
}

}  // namespace

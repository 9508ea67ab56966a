// HTTP client and server connections over the TLS library itself on
// loopback: HTTP/1.1 GET against openssl s_server -www and Python's HTTPS
// file server (TLS 1.3 and 1.2), HTTP/2 chosen by ALPN "h2" against nghttpd,
// the runtime's server answering curl over HTTPS and refusing HTTP/2, and
// the client's ALPN table against that server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HttpTestSupport.h"
#include "QtlTlsTestSupport.h"
#include "SocketTestSupport.h"
#include "zyl/common/hash_table.h"
#include "zyl/common/string.h"
#include "zyl/http/connection.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/request_response.h"
#include "zyl/io/stream.h"
#include "zyl/io/tls_channel_handler.h"

using io_test::Latch;
using qtl_test::PkiPath;

namespace {

// The length comes from the cursor, so no terminating NUL is needed, and the result is a copy that
// outlives the callback that lent the bytes.
std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// Probes with a full TCP connect that is closed at once, so a peer that is up sees one extra
// connection that sends nothing.
bool Listening(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// A peer program on loopback, killed and reaped on scope exit; what it
// prints goes to a log file shown when it does not come up.
class Peer {
 public:
  // Blocks until the program accepts a probe, exits, or the wait gives up; listening() then tells
  // the result. `port` serves for the probe and the log name only, so argv has to carry the same
  // port itself. Process id and port in the log name keep parallel runs apart.
  Peer(const std::vector<std::string>& argv, uint16_t port) {
    log_ = qtl_test::Pki() + "/../qtl-http-peer-" + std::to_string(getpid()) + "-" + std::to_string(port) + ".log";
    // The child of this threaded process only makes async-signal-safe calls
    // (an allocation there can hang on a lock another thread held).
    std::vector<char*> args;
    // execvp wants a null-terminated array of char*. The pointers refer to the caller's strings,
    // which stay alive for the whole constructor.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* log = log_.c_str();
    pid_ = fork();
    if (pid_ == 0) {
      // The setting survives the exec, so it holds for the peer program itself.
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
      const int null = open("/dev/null", O_RDONLY);
      // Opened once and duplicated to both 1 and 2, so standard output and error share one file
      // offset and do not overwrite each other.
      const int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(null, 0);
      dup2(out, 1);
      dup2(out, 2);
      execvp(args[0], args.data());
      // Reached only when execvp fails, for example because the program is not installed. _exit
      // skips the exit handlers and stdio buffers copied from the test process; the parent then
      // sees an exited child and stops waiting.
      _exit(127);
    }
    // Up once a probe connects; given up on when the program has exited.
    listening_ = io_test::Eventually([&] { return Exited() || Listening(port); }) && !Exited();
  }
  ~Peer() {
    // pid_ is -1 once the child has been reaped or when fork failed. The guard matters because
    // kill(-1, ...) would signal every process the user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waits without WNOHANG, so the program has ended, and is no zombie, by the time the
      // destructor returns.
      waitpid(pid_, nullptr, 0);
    }
    unlink(log_.c_str());
  }
  bool listening() const { return listening_; }
  // Does not poll: it reports what Exited() last saw during construction. A failed fork counts as
  // exited too.
  bool exited() const { return pid_ < 0; }
  std::string Log() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  bool Exited() {
    // With WNOHANG waitpid gives 0 while the child runs and its pid once it has been reaped. After
    // that the number may be reused by the system, so pid_ is dropped and never signalled or
    // waited for again.
    if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ < 0;
  }
  pid_t pid_ = -1;
  int status_ = 0;
  std::string log_;
  bool listening_ = false;
};

// A peer on a free port; another port when the program exits before it
// listens (someone else took the port in between).
std::unique_ptr<Peer> StartPeer(const std::function<std::vector<std::string>(uint16_t)>& argv, uint16_t* port) {
  std::unique_ptr<Peer> peer;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint16_t free_port = io_test::FreePort();
    *port = free_port;
    // argv is called anew on each attempt, so the command line names the port that is probed.
    peer.reset(new Peer(argv(free_port), free_port));
    // A program that still runs but does not listen is not retried, since the port is not what
    // stopped it. After three early exits the last peer is returned as it is, so callers check
    // listening() and can print its Log().
    if (peer->listening() || !peer->exited()) break;
  }
  return peer;
}

// What the connection callbacks report to the test. They keep a pointer to this object, so it has
// to stay alive until the shutdown latch has fired. A setup_error of -1 means that set-up has not
// reported yet.
struct Client {
  zyl_http_connection* connection = nullptr;
  std::atomic<int> setup_error{-1};
  Latch setup;
  Latch shutdown;
};

// One client request and what came back. The callbacks fill it while the response arrives, so
// headers, body and status are to be read after done.Wait(). It owns a reference to both the
// stream and the request and gives them up when destroyed.
struct Exchange {
  zyl_http_message* request = nullptr;
  zyl_http_stream* stream = nullptr;
  std::vector<std::string> headers;
  std::string body;
  int status = -1;
  std::atomic<int> error{-1};
  std::atomic<int> completes{0};
  Latch done;
  ~Exchange() {
    zyl_http_stream_release(stream);
    zyl_http_message_release(request);
  }
};

// One request on the runtime's server, answered "METHOD PATH".
struct Answer {
  // Lives on the heap from OnIncomingRequest to the stream's on_complete, which frees it with all
  // it holds.
  zyl_http_stream* stream = nullptr;
  std::string text;
  zyl_input_stream* text_stream = nullptr;
  zyl_http_message* response = nullptr;
};

int OnRequestDone(zyl_http_stream* stream, void* ud) {
  auto* a = static_cast<Answer*>(ud);
  zyl_byte_cursor method = {};
  zyl_byte_cursor path = {};
  zyl_http_stream_get_incoming_request_method(stream, &method);
  zyl_http_stream_get_incoming_request_uri(stream, &path);
  a->text = Str(method) + " " + Str(path);
  a->response = zyl_http_message_new_response(zyl_default_allocator());
  zyl_http_message_set_response_status(a->response, 200);
  // The length is that of the text itself: "GET /get" is 3 + 1 + 4 = 8 bytes, which is the
  // "Content-Length: 8" the curl test expects.
  const std::string length = std::to_string(a->text.size());
  zyl_http_header header = {zyl_byte_cursor_from_c_str("Content-Length"),
                            zyl_byte_cursor_from_array(length.data(), length.size()),
                            ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  zyl_http_message_add_header(a->response, header);
  // The cursor points into the Answer, not at a local string, because the body may be read after
  // this callback has returned.
  zyl_byte_cursor cursor = zyl_byte_cursor_from_array(a->text.data(), a->text.size());
  a->text_stream = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &cursor);
  zyl_http_message_set_body_stream(a->response, a->text_stream);
  EXPECT_EQ(0, zyl_http_stream_send_response(stream, a->response));
  return 0;
}

void OnIncomingRequest(zyl_http_connection* connection, void*) {
  auto* a = new Answer();
  zyl_http_request_handler_options options = {};
  options.self_size = sizeof(options);
  options.server_connection = connection;
  options.user_data = a;
  options.on_request_done = OnRequestDone;
  // Ignores the error code, so an exchange that failed is cleaned up like one that succeeded. The
  // body stream goes before the Answer, whose text it was made from.
  options.on_complete = [](zyl_http_stream* stream, int, void* ud) {
    auto* answer = static_cast<Answer*>(ud);
    zyl_http_stream_release(stream);
    zyl_http_message_release(answer->response);
    zyl_input_stream_destroy(answer->text_stream);
    delete answer;
  };
  a->stream = zyl_http_stream_new_server_request_handler(&options);
  // Without a stream there is no on_complete to free the Answer, so it is freed here.
  if (a->stream == nullptr) delete a;
}

// The exit status and the standard output of a shell command.
int RunCommand(const std::string& command, std::string* out) {
  // Captures standard output alone; a caller that wants error output too adds 2>&1 to its command.
  // The result is -1 when the command cannot be started or its shell is killed by a signal.
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
  // Comes after reading to end of file: closing earlier could stop a command that is still writing
  // to the pipe.
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HttpQtlTlsTest : public http_test::RuntimeTest {
 protected:
  void SetUp() override {
    // Skips before the base class is set up, which leaves group_ null; TearDown relies on that to
    // know there is nothing to undo.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl not installed";
    // Peers here close connections on their own, and a write to a closed socket would otherwise
    // end the whole test process instead of returning an error.
    signal(SIGPIPE, SIG_IGN);
    http_test::RuntimeTest::SetUp();
    chain_ = qtl_test::Pki() + "/../qtl-http-leaf-chain-" + std::to_string(getpid()) + ".pem";
    // The leaf comes first and its issuer after it, the order TLS expects in a chain file. Clients
    // trust the root alone, so the server has to send the intermediate. Both temporaries end with
    // the statement, so the file is complete here.
    std::ofstream(chain_) << qtl_test::ReadText("leaf.pem") << qtl_test::ReadText("inter.pem");
  }
  void TearDown() override {
    if (group_ == nullptr) return;  // skipped
    // The server goes first, while the runtime it runs on is still up.
    StopServer();
    http_test::RuntimeTest::TearDown();
    if (!chain_.empty()) unlink(chain_.c_str());
  }

  // A client connection with TLS to 127.0.0.1:port as "localhost", trusting
  // the test root and offering `alpn` when given; its set-up fails with
  // `error` when that is not 0.
  void Connect(uint16_t port, const char* alpn, Client* client, zyl_hash_table* alpn_map = nullptr, int error = 0) {
    zyl_tls_ctx_options ctx_options;
    zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
    ASSERT_EQ(0, zyl_tls_ctx_options_override_default_trust_store_from_path(&ctx_options, nullptr,
                                                                            PkiPath("root.pem").c_str()));
    zyl_tls_ctx* ctx = zyl_tls_client_ctx_new(zyl_default_allocator(), &ctx_options);
    zyl_tls_ctx_options_clean_up(&ctx_options);
    ASSERT_NE(nullptr, ctx);
    zyl_tls_connection_options tls;
    zyl_tls_connection_options_init_from_ctx(&tls, ctx);
    // Drops this function's own reference; from here the context is held through the connection
    // options.
    zyl_tls_ctx_release(ctx);
    zyl_byte_cursor name = zyl_byte_cursor_from_c_str("localhost");
    ASSERT_EQ(0, zyl_tls_connection_options_set_server_name(&tls, zyl_default_allocator(), &name));
    if (alpn != nullptr) {
      ASSERT_EQ(0, zyl_tls_connection_options_set_alpn_list(&tls, zyl_default_allocator(), alpn));
    }
    zyl_http_client_connection_options options = {};
    options.self_size = sizeof(options);
    options.allocator = zyl_default_allocator();
    options.bootstrap = client_bootstrap_;
    // TCP goes to the address while TLS uses "localhost" as server name, so the certificate is
    // checked against the name and no lookup is needed.
    options.host_name = zyl_byte_cursor_from_c_str("127.0.0.1");
    options.port = port;
    options.socket_options = &socket_options_;
    options.tls_options = &tls;
    options.alpn_string_map = alpn_map;
    options.user_data = client;
    // The latch is counted down last, so a test that gets past setup.Wait() finds both the
    // connection and the error written. The `error` here is the callback's own and hides the
    // expected one of Connect.
    options.on_setup = [](zyl_http_connection* connection, int error, void* ud) {
      auto* c = static_cast<Client*>(ud);
      c->connection = connection;
      c->setup_error = error;
      c->setup.CountDown();
    };
    options.on_shutdown = [](zyl_http_connection*, int, void* ud) { static_cast<Client*>(ud)->shutdown.CountDown(); };
    // A result of 0 means only that the attempt has started; whether TCP, TLS and ALPN worked out
    // is reported through on_setup.
    const int rc = zyl_http_client_connect(&options);
    zyl_tls_connection_options_clean_up(&tls);  // the connect took its copy
    ASSERT_EQ(0, rc) << zyl_error_name(zyl_last_error());
    ASSERT_TRUE(client->setup.Wait());
    ASSERT_EQ(error, client->setup_error.load()) << zyl_error_name(client->setup_error);
    if (error != 0) {
      EXPECT_EQ(nullptr, client->connection);
      return;
    }
    ASSERT_NE(nullptr, client->connection);
  }

  // Streams hold their connection: they go first.
  void Close(Client* client) {
    // Empties the fixture's whole list, so Exchange pointers returned by Get are dangling after
    // this, including those of any other connection. Read the results before closing.
    exchanges_.clear();
    if (client->connection == nullptr) return;
    zyl_http_connection_release(client->connection);
    // The Client usually sits on the test's stack, and on_shutdown writes to it. Returning before
    // that call would let it touch a dead object.
    EXPECT_TRUE(client->shutdown.Wait());
    client->connection = nullptr;
  }

  // Starts a GET and returns without waiting; the caller waits on `done`. Several may run at once
  // on one connection, as the HTTP/2 test does.
  Exchange* Get(zyl_http_connection* connection, const std::string& path) {
    // Held by pointer because the callbacks keep the Exchange's address, which must not move when
    // the vector grows.
    exchanges_.emplace_back(new Exchange());
    Exchange* e = exchanges_.back().get();
    e->request = zyl_http_message_new_request(zyl_default_allocator());
    zyl_http_message_set_request_method(e->request, zyl_byte_cursor_from_c_str("GET"));
    zyl_http_message_set_request_path(e->request, zyl_byte_cursor_from_array(path.data(), path.size()));
    zyl_http_header host = {zyl_byte_cursor_from_c_str("Host"), zyl_byte_cursor_from_c_str("localhost"),
                            ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
    zyl_http_message_add_header(e->request, host);
    zyl_http_make_request_options options = {};
    options.self_size = sizeof(options);
    options.request = e->request;
    options.user_data = e;
    options.on_response_headers = [](zyl_http_stream*, zyl_http_header_block, const zyl_http_header* h, size_t n,
                                     void* ud) {
      auto* x = static_cast<Exchange*>(ud);
      // Appends, because headers may come in more than one call; the body callback does the same
      // with its pieces.
      for (size_t i = 0; i < n; ++i) x->headers.push_back(Str(h[i].name) + ": " + Str(h[i].value));
      return 0;
    };
    options.on_response_body = [](zyl_http_stream*, const zyl_byte_cursor* data, void* ud) {
      static_cast<Exchange*>(ud)->body += Str(*data);
      return 0;
    };
    options.on_complete = [](zyl_http_stream* stream, int error, void* ud) {
      auto* x = static_cast<Exchange*>(ud);
      zyl_http_stream_get_incoming_response_status(stream, &x->status);
      x->error = error;
      // Counted so that tests can check that completion was reported exactly once.
      ++x->completes;
      x->done.CountDown();
    };
    e->stream = zyl_http_connection_make_request(connection, &options);
    EXPECT_NE(nullptr, e->stream);
    if (e->stream != nullptr) {
      EXPECT_EQ(0, zyl_http_stream_activate(e->stream));
    }
    return e;
  }

  // The runtime's server with TLS on 127.0.0.1, agreeing to `alpn`.
  void StartServer(const char* alpn) {
    zyl_tls_ctx_options ctx_options;
    ASSERT_EQ(0, zyl_tls_ctx_options_init_default_server_from_path(&ctx_options, zyl_default_allocator(),
                                                                   chain_.c_str(), PkiPath("leaf.key").c_str()));
    zyl_tls_ctx* ctx = zyl_tls_server_ctx_new(zyl_default_allocator(), &ctx_options);
    zyl_tls_ctx_options_clean_up(&ctx_options);
    ASSERT_NE(nullptr, ctx);
    zyl_tls_connection_options tls;
    zyl_tls_connection_options_init_from_ctx(&tls, ctx);
    zyl_tls_ctx_release(ctx);
    ASSERT_EQ(0, zyl_tls_connection_options_set_alpn_list(&tls, zyl_default_allocator(), alpn));
    server_port_ = FreePort();
    // Kept in the fixture, as the options carry a pointer to it.
    endpoint_ = io_test::Loopback(server_port_);
    zyl_http_server_options options = {};
    options.self_size = sizeof(options);
    options.allocator = zyl_default_allocator();
    options.bootstrap = server_bootstrap_;
    options.endpoint = &endpoint_;
    options.socket_options = &socket_options_;
    options.tls_options = &tls;
    options.server_user_data = this;
    options.on_incoming_connection = [](zyl_http_server*, zyl_http_connection* connection, int, void* ud) {
      auto* t = static_cast<HttpQtlTlsTest*>(ud);
      // A connection that failed to set up comes as null; it is neither recorded nor counted as
      // live.
      if (connection == nullptr) return;
      t->versions_.push_back(zyl_http_connection_get_version(connection));
      ++t->live_;
      zyl_http_server_connection_options server = {};
      server.self_size = sizeof(server);
      server.connection_user_data = t;
      server.on_incoming_request = OnIncomingRequest;
      server.on_shutdown = [](zyl_http_connection* c, int, void* test) {
        // Released before the count drops, so when live_ reads 0 the connections counted there
        // have all been let go.
        zyl_http_connection_release(c);
        --static_cast<HttpQtlTlsTest*>(test)->live_;
      };
      EXPECT_EQ(0, zyl_http_connection_configure_server(connection, &server));
    };
    options.on_destroy_complete = [](void* ud) { static_cast<HttpQtlTlsTest*>(ud)->server_gone_.CountDown(); };
    server_ = zyl_http_server_new(&options);
    zyl_tls_connection_options_clean_up(&tls);
    ASSERT_NE(nullptr, server_);
  }

  void StopServer() {
    // Makes a second call harmless: a test may stop the server itself, and TearDown calls this
    // again.
    if (server_ == nullptr) return;
    zyl_http_server_release(server_);
    server_ = nullptr;
    EXPECT_TRUE(server_gone_.Wait());
    // The callbacks use `this`, so the wait covers both the server and its connections. Afterwards
    // nothing on the loop thread appends to versions_, and the test may read it.
    EXPECT_TRUE(io_test::Eventually([&] { return live_.load() == 0; }));
  }

  std::string Curl(const std::string& flags, const std::string& path, int* status) {
    const std::string port = std::to_string(server_port_);
    std::string out;
    *status = RunCommand("timeout 60 curl -s -i --cacert " + PkiPath("root.pem") + " --resolve localhost:" + port +
                             ":127.0.0.1 " + flags + " https://localhost:" + port + path,
                         &out);
    return out;
  }

  std::string chain_;
  std::vector<std::unique_ptr<Exchange>> exchanges_;
  zyl_http_server* server_ = nullptr;
  zyl_socket_endpoint endpoint_ = {};
  uint16_t server_port_ = 0;
  std::vector<zyl_http_version> versions_;  // on the loop thread only
  std::atomic<int> live_{0};
  Latch server_gone_;
};

TEST_F(HttpQtlTlsTest, GetOverTls13AndTls12) {
  const std::string docroot = io_test::TempDir();
  const std::string page = "<p>served over qtl</p>\n";
  std::ofstream(docroot + "/page.html") << page;
  for (const char* version : {"1.3", "1.2"}) {
    SCOPED_TRACE(version);
    // openssl s_server -www: "HTTP/1.0 200 ok" with only a Content-type, its
    // page ended by the TLS closing alert and the close: the whole page
    // arrives, and the connection takes no further request.
    {
      uint16_t port = 0;
      std::unique_ptr<Peer> server = StartPeer(
          [&](uint16_t p) -> std::vector<std::string> {
            // version[2] is the minor digit: "1.3" gives -tls1_3 and "1.2" gives -tls1_2, which
            // limits the server to that one version.
            return {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(p), "-cert", PkiPath("leaf.pem"),
                    "-key", PkiPath("leaf.key"), "-cert_chain", PkiPath("inter.pem"), "-www", "-quiet",
                    std::string("-tls1_") + version[2]};
          },
          &port);
      ASSERT_TRUE(server->listening()) << server->Log();
      Client client;
      Connect(port, "http/1.1", &client);
      // This is the version chosen for the connection, which stays 1.1 although the status line of
      // this server says 1.0.
      EXPECT_EQ(ZYL_HTTP_VERSION_1_1, zyl_http_connection_get_version(client.connection));
      Exchange* e = Get(client.connection, "/");
      ASSERT_TRUE(e->done.Wait());
      EXPECT_EQ(200, e->status);
      EXPECT_EQ(std::vector<std::string>{"Content-type: text/html"}, e->headers);
      EXPECT_EQ(0, e->error.load()) << zyl_error_name(e->error);
      EXPECT_EQ(1, e->completes.load());
      const std::string start = "<HTML><BODY BGCOLOR=\"#ffffff\">\n<pre>\n";
      const std::string end = "</pre></BODY></HTML>\r\n\r\n";
      EXPECT_EQ(start, e->body.substr(0, start.size()));
      EXPECT_NE(std::string::npos, e->body.find("Ciphers supported in s_server binary"));
      // The page describes the session from the server's side, which confirms that the intended
      // TLS version was really used.
      EXPECT_NE(std::string::npos, e->body.find(std::string("New, TLSv1.") + version[2] + ", Cipher is "));
      // Has to stop the test here: with a shorter body the subtraction below would wrap around and
      // substr would throw.
      ASSERT_GE(e->body.size(), end.size());
      EXPECT_EQ(end, e->body.substr(e->body.size() - end.size()));
      EXPECT_FALSE(zyl_http_connection_new_requests_allowed(client.connection));
      Close(&client);
    }
    // Python's HTTPS file server gives a length: the page arrives whole, two
    // requests on one connection.
    {
      uint16_t port = 0;
      std::unique_ptr<Peer> server = StartPeer(
          [&](uint16_t p) -> std::vector<std::string> {
            // The chain file holds leaf and intermediate together, so one certificate argument is
            // enough here.
            return {"python3", HTTPS_FILE_SERVER, std::to_string(p), chain_, PkiPath("leaf.key"), version, docroot};
          },
          &port);
      ASSERT_TRUE(server->listening()) << server->Log();
      Client client;
      Connect(port, nullptr, &client);
      for (const char* path : {"/page.html", "/none"}) {
        SCOPED_TRACE(path);
        Exchange* e = Get(client.connection, path);
        ASSERT_TRUE(e->done.Wait());
        EXPECT_EQ(0, e->error.load()) << zyl_error_name(e->error);
        // The second character tells the paths apart: 'p' in "/page.html" expects 200, 'n' in
        // "/none" expects 404.
        EXPECT_EQ(path[1] == 'p' ? 200 : 404, e->status);
        if (path[1] == 'p') {
          EXPECT_EQ(page, e->body);
        }
      }
      Close(&client);
      // A body without length cut by a bare TCP close, without the TLS
      // closing alert, is incomplete: the stream fails.
      Client cut;
      Connect(port, nullptr, &cut);
      Exchange* e = Get(cut.connection, "/cut-short");
      ASSERT_TRUE(e->done.Wait());
      EXPECT_EQ(200, e->status);
      // Bytes that arrived before the cut are still delivered; only the final error shows that the
      // body is not whole.
      EXPECT_EQ("the first part", e->body);
      EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, e->error.load()) << zyl_error_name(e->error);
      Close(&cut);
    }
  }
  const std::string cmd = "rm -rf '" + docroot + "'";
  EXPECT_EQ(0, std::system(cmd.c_str()));
}

TEST_F(HttpQtlTlsTest, Http2ByAlpnAgainstNghttpd) {
  if (std::system("command -v nghttpd >/dev/null 2>&1") != 0) GTEST_SKIP() << "nghttpd (nghttp2-server) not installed";
  const std::string docroot = io_test::TempDir();
  const std::string small = "hello, h2 over qtl\n";
  std::string big(200000, '\0');
  // 7919 % 26 is 15, so the bytes run 'a', 'p', 'e' and repeat after 26. Lost or reordered data
  // shows up unless it is shifted by a multiple of 26. At 200000 bytes the file exceeds HTTP/2's
  // default window of 65535, so the transfer also depends on window updates.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
  std::ofstream(docroot + "/small.txt") << small;
  std::ofstream(docroot + "/big.bin", std::ios::binary) << big;
  {
    uint16_t port = 0;
    std::unique_ptr<Peer> server = StartPeer(
        [&](uint16_t p) -> std::vector<std::string> {
          return {"nghttpd", "-a", "127.0.0.1", "-d", docroot, std::to_string(p), PkiPath("leaf.key"), chain_};
        },
        &port);
    ASSERT_TRUE(server->listening()) << server->Log();
    Client client;
    Connect(port, "h2;http/1.1", &client);
    EXPECT_EQ(ZYL_HTTP_VERSION_2, zyl_http_connection_get_version(client.connection));
    // All three requests are started before any is waited for, so they share the connection as
    // separate streams.
    Exchange* a = Get(client.connection, "/small.txt");
    Exchange* b = Get(client.connection, "/big.bin");
    Exchange* missing = Get(client.connection, "/none");
    for (Exchange* e : {a, b, missing}) {
      ASSERT_TRUE(e->done.Wait());
      EXPECT_EQ(0, e->error.load()) << zyl_error_name(e->error);
      EXPECT_EQ(1, e->completes.load());
    }
    EXPECT_EQ(200, a->status);
    EXPECT_EQ(small, a->body);
    EXPECT_EQ(200, b->status);
    // Compared as a bool so that a mismatch prints the size received and not two texts of 200000
    // bytes.
    EXPECT_TRUE(b->body == big) << b->body.size() << " bytes";
    EXPECT_EQ(404, missing->status);
    Close(&client);
  }
  // The peer was stopped at the end of the block above, so nothing serves from the directory any
  // more.
  const std::string cmd = "rm -rf '" + docroot + "'";
  EXPECT_EQ(0, std::system(cmd.c_str()));
}

TEST_F(HttpQtlTlsTest, ServerAnswersCurlOverTls13AndTls12) {
  StartServer("http/1.1");
  struct Case {
    const char* flags;
  } cases[] = {{"--http1.1 --tlsv1.3"}, {"--http1.1 --tlsv1.2 --tls-max 1.2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    int status = -1;
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nGET /get", Curl(c.flags, "/get", &status));
    EXPECT_EQ(0, status);
  }
  // Two requests on one connection.
  int status = -1;
  const std::string port = std::to_string(server_port_);
  // The bodies have no line end, so the second status line follows "GET /a" directly. The first
  // URL travels in the flags and the second is the one Curl appends.
  EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nGET /aHTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nGET /b",
            Curl("--http1.1 https://localhost:" + port + "/a", "/b", &status));
  EXPECT_EQ(0, status);
}

// An HTTP/2 server connection takes no requests: curl agreeing "h2" gets
// GOAWAY and no response.
TEST_F(HttpQtlTlsTest, ServerRefusesHttp2RequestsWithGoaway) {
  StartServer("h2");
  const std::string port = std::to_string(server_port_);
  std::string out;
  // Not run through Curl(), because the handshake and frame notes of -v go to standard error and
  // have to be merged into the output.
  const int status = RunCommand("timeout 60 curl -sS -v --http2 --cacert " + PkiPath("root.pem") +
                                    " --resolve localhost:" + port + ":127.0.0.1 https://localhost:" + port +
                                    "/h2 2>&1",
                                &out);
  EXPECT_NE(0, status) << out;
  EXPECT_NE(std::string::npos, out.find("ALPN: server accepted h2")) << out;
  EXPECT_NE(std::string::npos, out.find("GOAWAY, error=")) << out;
  // Stream 0 as the last one means that the server took up no request at all.
  EXPECT_NE(std::string::npos, out.find("last_stream=0")) << out;
  EXPECT_EQ(std::string::npos, out.find("< HTTP/2 ")) << out;
  // Stopped before versions_ is read, as the loop thread writes it. The single entry also shows
  // that curl made one connection and did not try again.
  StopServer();
  EXPECT_EQ(std::vector<zyl_http_version>{ZYL_HTTP_VERSION_2}, versions_);
}

// The client takes its version from what the server agreed to, through its
// ALPN map when it has one.
TEST_F(HttpQtlTlsTest, AlpnChoosesTheClientVersion) {
  StartServer("h2;http/1.1;zyl/9");
  zyl_hash_table map;
  ASSERT_EQ(0, zyl_http_alpn_map_init(zyl_default_allocator(), &map));
  // The map's value is the version number itself, stored in the pointer, so there is no object
  // behind it to free.
  ASSERT_EQ(0, zyl_hash_table_put(&map, zyl_string_new_from_c_str(zyl_default_allocator(), "zyl/9"),
                                  reinterpret_cast<void*>(static_cast<size_t>(ZYL_HTTP_VERSION_1_1)), nullptr));
  struct Case {
    const char* offered;  // null: no ALPN
    bool with_map;
    int error;
    zyl_http_version version;
  } cases[] = {
      {nullptr, false, 0, ZYL_HTTP_VERSION_1_1},
      {"http/1.1", false, 0, ZYL_HTTP_VERSION_1_1},
      {"zyl/9", false, 0, ZYL_HTTP_VERSION_1_1},  // unknown without a map: HTTP/1.1
      {"zyl/9", true, 0, ZYL_HTTP_VERSION_1_1},
      {"h2", true, ZYL_ERROR_HTTP_UNSUPPORTED_PROTOCOL, ZYL_HTTP_VERSION_UNKNOWN},  // not in the client's map
      {"h2", false, 0, ZYL_HTTP_VERSION_2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offered != nullptr ? c.offered : "(none)") + (c.with_map ? " with map" : ""));
    Client client;
    Connect(server_port_, c.offered, &client, c.with_map ? &map : nullptr, c.error);
    // A refused set-up leaves no connection, so there is nothing to query or close.
    if (c.error != 0) continue;
    EXPECT_EQ(c.version, zyl_http_connection_get_version(client.connection));
    // The HTTP/2 row stops at the version check, since this server answers no requests over
    // HTTP/2.
    if (c.version == ZYL_HTTP_VERSION_1_1) {
      Exchange* e = Get(client.connection, "/tls");
      ASSERT_TRUE(e->done.Wait());
      EXPECT_EQ(0, e->error.load()) << zyl_error_name(e->error);
      EXPECT_EQ(200, e->status);
      EXPECT_EQ("GET /tls", e->body);
    }
    Close(&client);
  }
  // Cleaned up after the loop, because the connections of the "with map" rows are given a pointer
  // to it.
  zyl_hash_table_clean_up(&map);
}

}  // namespace

// HTTP client and server connections over the TLS library itself on
// loopback: HTTP/1.1 GET against openssl s_server -www (TLS 1.3 and 1.2),
// HTTP/2 chosen by ALPN "h2" against nghttpd, and the runtime's server
// answering curl over HTTPS.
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
#include <memory>
#include <string>
#include <vector>

#include "HttpTestSupport.h"
#include "QtlTlsTestSupport.h"
#include "SocketTestSupport.h"
#include "zyl/http/connection.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/request_response.h"
#include "zyl/io/tls_channel_handler.h"

using io_test::Latch;
using qtl_test::PkiPath;

namespace {

std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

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

// A peer program on loopback, killed and reaped on scope exit; its output
// goes to /dev/null.
class Peer {
 public:
  Peer(const std::vector<std::string>& argv, uint16_t port) {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a crashed test
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    listening_ = io_test::Eventually([&] { return Listening(port); });
  }
  ~Peer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool listening() const { return listening_; }

 private:
  pid_t pid_ = -1;
  bool listening_ = false;
};

struct Client {
  zyl_http_connection* connection = nullptr;
  std::atomic<int> setup_error{-1};
  Latch setup;
  Latch shutdown;
};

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

class HttpQtlTlsTest : public http_test::RuntimeTest {
 protected:
  void SetUp() override {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl not installed";
    signal(SIGPIPE, SIG_IGN);
    http_test::RuntimeTest::SetUp();
    chain_ = qtl_test::Pki() + "/../qtl-http-leaf-chain-" + std::to_string(getpid()) + ".pem";
    std::ofstream(chain_) << qtl_test::ReadText("leaf.pem") << qtl_test::ReadText("inter.pem");
  }
  void TearDown() override {
    if (group_ == nullptr) return;  // skipped
    http_test::RuntimeTest::TearDown();
    if (!chain_.empty()) unlink(chain_.c_str());
  }

  // A client connection with TLS to 127.0.0.1:port as "localhost", trusting
  // the test root and offering `alpn` when given.
  void Connect(uint16_t port, const char* alpn, Client* client) {
    zyl_tls_ctx_options ctx_options;
    zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
    ASSERT_EQ(0, zyl_tls_ctx_options_override_default_trust_store_from_path(&ctx_options, nullptr,
                                                                            PkiPath("root.pem").c_str()));
    zyl_tls_ctx* ctx = zyl_tls_client_ctx_new(zyl_default_allocator(), &ctx_options);
    zyl_tls_ctx_options_clean_up(&ctx_options);
    ASSERT_NE(nullptr, ctx);
    zyl_tls_connection_options tls;
    zyl_tls_connection_options_init_from_ctx(&tls, ctx);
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
    options.host_name = zyl_byte_cursor_from_c_str("127.0.0.1");
    options.port = port;
    options.socket_options = &socket_options_;
    options.tls_options = &tls;
    options.user_data = client;
    options.on_setup = [](zyl_http_connection* connection, int error, void* ud) {
      auto* c = static_cast<Client*>(ud);
      c->connection = connection;
      c->setup_error = error;
      c->setup.CountDown();
    };
    options.on_shutdown = [](zyl_http_connection*, int, void* ud) { static_cast<Client*>(ud)->shutdown.CountDown(); };
    const int rc = zyl_http_client_connect(&options);
    zyl_tls_connection_options_clean_up(&tls);  // the connect took its copy
    ASSERT_EQ(0, rc) << zyl_error_name(zyl_last_error());
    ASSERT_TRUE(client->setup.Wait());
    ASSERT_EQ(0, client->setup_error.load()) << zyl_error_name(client->setup_error);
    ASSERT_NE(nullptr, client->connection);
  }

  // Streams hold their connection: they go first.
  void Close(Client* client) {
    exchanges_.clear();
    if (client->connection == nullptr) return;
    zyl_http_connection_release(client->connection);
    EXPECT_TRUE(client->shutdown.Wait());
    client->connection = nullptr;
  }

  Exchange* Get(zyl_http_connection* connection, const std::string& path) {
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

  std::string chain_;
  std::vector<std::unique_ptr<Exchange>> exchanges_;
};

TEST_F(HttpQtlTlsTest, GetFromSServerWwwOverTls13AndTls12) {
  for (const char* version : {"-tls1_3", "-tls1_2"}) {
    SCOPED_TRACE(version);
    const uint16_t port = FreePort();
    Peer server({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", PkiPath("leaf.pem"),
                 "-key", PkiPath("leaf.key"), "-cert_chain", PkiPath("inter.pem"), "-www", "-quiet", version},
                port);
    ASSERT_TRUE(server.listening());
    Client client;
    Connect(port, "http/1.1", &client);
    EXPECT_EQ(ZYL_HTTP_VERSION_1_1, zyl_http_connection_get_version(client.connection));
    Exchange* e = Get(client.connection, "/");
    ASSERT_TRUE(e->done.Wait());
    EXPECT_EQ(0, e->error.load()) << zyl_error_name(e->error);
    EXPECT_EQ(200, e->status);
    // s_server answers "HTTP/1.0 200 ok" with only a Content-type and ends
    // its page by closing; a message without length or chunking has no body
    // for the decoder, so the page itself is not read.
    EXPECT_EQ(std::vector<std::string>{"Content-type: text/html"}, e->headers);
    EXPECT_EQ(1, e->completes.load());
    Close(&client);
  }
}

TEST_F(HttpQtlTlsTest, Http2ByAlpnAgainstNghttpd) {
  if (std::system("command -v nghttpd >/dev/null 2>&1") != 0) GTEST_SKIP() << "nghttpd (nghttp2-server) not installed";
  const std::string docroot = io_test::TempDir();
  const std::string small = "hello, h2 over qtl\n";
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
  std::ofstream(docroot + "/small.txt") << small;
  std::ofstream(docroot + "/big.bin", std::ios::binary) << big;
  const uint16_t port = FreePort();
  {
    Peer server({"nghttpd", "-a", "127.0.0.1", "-d", docroot, std::to_string(port), PkiPath("leaf.key"), chain_},
                port);
    ASSERT_TRUE(server.listening());
    Client client;
    Connect(port, "h2;http/1.1", &client);
    EXPECT_EQ(ZYL_HTTP_VERSION_2, zyl_http_connection_get_version(client.connection));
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
    EXPECT_TRUE(b->body == big) << b->body.size() << " bytes";
    EXPECT_EQ(404, missing->status);
    Close(&client);
  }
  const std::string cmd = "rm -rf '" + docroot + "'";
  EXPECT_EQ(0, std::system(cmd.c_str()));
}

}  // namespace

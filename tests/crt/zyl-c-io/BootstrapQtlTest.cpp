// The client bootstrap's TLS channel over the TLS library itself, against
// openssl s_server on loopback (its -rev mode answers each line reversed):
// TLS 1.3 and TLS 1.2 with data, mutual TLS, and a chain nobody trusts; ALPN
// and the server name as a Python ssl server sees them; the negotiation
// time-out against a listener that never answers.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "QtlTlsTestSupport.h"
#include "zyl/common/array_list.h"
#include "zyl/common/string.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/io.h"
#include "zyl/io/tls_channel_handler.h"

using io_test::Latch;
using qtl_test::PkiPath;

namespace {

// Every name is 127.0.0.1.
int LoopbackResolve(zyl_host_resolver*, const zyl_string* host, zyl_on_host_resolved_result_fn* res,
                    zyl_host_resolution_config*, void* user_data) {
  // Answers synchronously: res runs inside this call. The list and the address are its arguments,
  // so both are cleaned up only after it has returned.
  zyl_array_list list;
  zyl_array_list_init_dynamic(&list, zyl_default_allocator(), 1, sizeof(zyl_host_address));
  zyl_host_address address = {};
  address.allocator = zyl_default_allocator();
  address.host = zyl_string_new_from_string(zyl_default_allocator(), host);
  address.address = zyl_string_new_from_c_str(zyl_default_allocator(), "127.0.0.1");
  address.record_type = ZYL_ADDRESS_RECORD_TYPE_A;
  zyl_array_list_push_back(&list, &address);
  res(nullptr, host, 0, &list, user_data);
  zyl_host_address_clean_up(&address);
  zyl_array_list_clean_up(&list);
  return 0;
}

// The resolver is a member of the fixture, so its destroy entry has nothing to free.
zyl_host_resolver_vtable s_resolver_vtable = {
    [](zyl_host_resolver*) {}, LoopbackResolve, [](zyl_host_resolver*, zyl_host_address*) { return 0; },
    nullptr, nullptr, nullptr, nullptr};

// The right-most handler: records what it reads.
struct Tail {
  zyl_channel_handler base;
  // Guards data, which TailRead appends to on the event loop while the test thread polls or
  // compares it.
  std::mutex mutex;
  std::string data;
  int tagged = 0;  // messages with a non-zero tag
  // Number of bytes after which got is counted down. It must be set before the data is asked for;
  // at 0 the first message is enough.
  size_t expect = 0;
  // Handed out by the table's initial-window entry. A test that wants a limit sets it before
  // Connect, because the tail is installed during the set-up.
  size_t window = SIZE_MAX;  // initial read window
  Latch got{1};
};

int TailRead(zyl_channel_handler* h, zyl_channel_slot*, zyl_io_message* m) {
  Tail* t = static_cast<Tail*>(h->impl);
  const std::string bytes(reinterpret_cast<char*>(m->message_data.buffer), m->message_data.len);
  const bool tagged = m->message_tag != 0;
  // The handler owns the message it is given. The bytes and the tag are copied out first, since
  // nothing of the message may be read after this line.
  zyl_mem_release(m->allocator, m);
  std::lock_guard<std::mutex> lock(t->mutex);
  if (tagged) ++t->tagged;
  t->data += bytes;
  // The size is the running total, so an answer split over messages works: with expect 10, pieces
  // of 4 and 6 bytes open the latch at the second one.
  if (t->data.size() >= t->expect) t->got.CountDown();
  return 0;
}

// The write entry refuses because nothing sits to the right of the tail; Send starts at the tail's
// own slot and goes left. The destroy entry is empty because the tail belongs to a ClientCalls and
// not to the channel.
zyl_channel_handler_vtable s_tail_vtable = {
    TailRead,
    [](zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return -1; },
    [](zyl_channel_handler*, zyl_channel_slot*, size_t) { return 0; },
    [](zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
      // Nothing is pending in the tail, so each direction is reported complete at once.
      return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
    },
    [](zyl_channel_handler* h) -> size_t { return static_cast<Tail*>(h->impl)->window; },
    [](zyl_channel_handler*) -> size_t { return 0; },
    [](zyl_channel_handler*) {},
    nullptr,
    nullptr};

// Polls until the tail holds at least `size` bytes (bounded); its size then.
size_t AwaitData(Tail* t, size_t size) {
  // 3000 rounds of 10 ms, about 30 seconds at most. The lock is dropped before each sleep,
  // otherwise TailRead could hardly get in to append.
  for (int i = 0; i < 3000; ++i) {
    {
      std::lock_guard<std::mutex> lock(t->mutex);
      if (t->data.size() >= size) return t->data.size();
    }
    usleep(10 * 1000);
  }
  // After the time limit the real size is returned, so a failed comparison in the test shows how
  // far the data came.
  std::lock_guard<std::mutex> lock(t->mutex);
  return t->data.size();
}

// What the callbacks report about one connection; the bootstrap carries its address as user data.
// The callbacks fill the plain fields before counting a latch down, so a test reads them only
// after waiting on that latch.
struct ClientCalls {
  std::atomic<int> setups{0};
  std::atomic<int> shutdowns{0};
  // -1 means nothing has been reported yet, which keeps it apart from 0 for success.
  std::atomic<int> setup_error{-1};
  zyl_channel* channel = nullptr;
  std::string protocol;  // negotiated by ALPN, read at set-up
  // The bootstrap's protocol callback: its calls, the protocol it was given,
  // and whether it refuses (no handler).
  std::atomic<int> protocol_calls{0};
  std::string alpn_protocol;
  bool refuse_protocol = false;
  std::atomic<int> shutdown_error{-1};
  Latch setup_latch{1};
  Latch shutdown_latch{1};
  Tail tail;
};

void OnSetup(zyl_client_bootstrap*, int error, zyl_channel* channel, void* ud) {
  auto* c = static_cast<ClientCalls*>(ud);
  c->channel = channel;
  c->setup_error = error;
  // On failure only the error is kept; the channel is not touched.
  if (error == 0) {
    // The first slot is the socket's, and its right neighbour is the TLS handler's.
    zyl_channel_slot* tls_slot = zyl_channel_get_first_slot(channel)->adj_right;
    const zyl_byte_buf protocol = zyl_tls_handler_protocol(tls_slot->handler);
    // The protocol is a buffer with a length, not a terminated string; without ALPN the result is
    // empty.
    c->protocol.assign(reinterpret_cast<const char*>(protocol.buffer), protocol.len);
    // With an ALPN callback registered the place right of TLS is already taken, and a tail added
    // here would come on top of the one OnProtocol supplies.
    if (tls_slot->adj_right == nullptr) {  // else the ALPN handler or the protocol's
      // The last value is impl, through which TailRead and the window entry find their Tail.
      c->tail.base = {&s_tail_vtable, zyl_default_allocator(), nullptr, &c->tail};
      zyl_channel_slot* slot = zyl_channel_slot_new(channel);
      zyl_channel_slot_insert_end(channel, slot);
      zyl_channel_slot_set_handler(slot, &c->tail.base);
    }
  }
  // Counted on every report and before the latch, so a second report still shows in setups
  // although the waiting test has long gone on.
  ++c->setups;
  c->setup_latch.CountDown();
}

void OnShutdown(zyl_client_bootstrap*, int error, zyl_channel*, void* ud) {
  auto* c = static_cast<ClientCalls*>(ud);
  // Stored before the count down, so whoever waits on shutdown_latch reads the final error.
  c->shutdown_error = error;
  ++c->shutdowns;
  c->shutdown_latch.CountDown();
}

// The protocol's handler is the tail, unless refused.
zyl_channel_handler* OnProtocol(zyl_channel_slot*, zyl_byte_buf* protocol, void* ud) {
  auto* c = static_cast<ClientCalls*>(ud);
  // The name and the call are recorded before the refusal, so the test can check them in both
  // cases. The callback runs during the set-up, before OnSetup counts its latch down.
  c->alpn_protocol.assign(reinterpret_cast<const char*>(protocol->buffer), protocol->len);
  ++c->protocol_calls;
  if (c->refuse_protocol) return nullptr;
  c->tail.base = {&s_tail_vtable, zyl_default_allocator(), nullptr, &c->tail};
  return &c->tail.base;
}

// A quiet connection attempt to 127.0.0.1:port; the descriptor or -1.
int Probe(uint16_t port) {
  // A refused connection is the normal answer while a server is still starting, so it is returned
  // and not asserted. On success the caller owns the descriptor and must close it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
  close(fd);
  return -1;
}

// openssl s_server on a free port; killed and reaped on scope exit.
class SServer {
 public:
  SServer(uint16_t port, const std::string& cert, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                     "-cert", PkiPath(cert + ".pem"), "-key", PkiPath(cert + ".key"),
                                     "-cert_chain", PkiPath("inter.pem"), "-rev", "-quiet"};
    // The extra options go last, after the fixed ones; this is where tests pin the TLS version,
    // name ALPN protocols or ask for a client certificate.
    argv.insert(argv.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      // Input and both outputs go to /dev/null, which keeps the server's chatter out of the test
      // log and the terminal's input away from the server.
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> args;
      // The pointers refer to the strings in argv, which live until exec replaces the process. The
      // list itself must end with a null pointer.
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      // Reached only when exec fails. _exit skips the exit handlers and stream buffers inherited
      // from the test process, which would otherwise run or be flushed twice; 127 is the shell's
      // code for a command not found.
      _exit(127);
    }
    // Listening once a probe connects.
    for (int i = 0; i < 200; ++i) {
      // At most 200 tries 50 ms apart, about 10 seconds. If none succeeds the constructor still
      // returns, and the failure shows up later in Connect. The probe closes without a handshake,
      // and s_server goes on to the next client.
      const int fd = Probe(port);
      if (fd >= 0) {
        close(fd);
        break;
      }
      usleep(50 * 1000);
    }
  }
  ~SServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

class BootstrapQtlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp with client_ still null, which TearDown relies on.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl not installed";
    // Writing to a socket the peer has closed would otherwise raise SIGPIPE and end the whole test
    // process; ignored, it becomes an ordinary write error.
    signal(SIGPIPE, SIG_IGN);
    zyl_io_library_init(zyl_default_allocator());
    group_ = zyl_event_loop_group_new_default(zyl_default_allocator(), 1, nullptr);
    ASSERT_NE(nullptr, group_);
    resolver_.allocator = zyl_default_allocator();
    resolver_.impl = this;
    resolver_.vtable = &s_resolver_vtable;
    // The callback for the last reference is empty because the resolver is part of the fixture.
    zyl_ref_count_init(&resolver_.ref_count, this, [](void*) {});
    zyl_client_bootstrap_options options = {};
    options.event_loop_group = group_;
    options.host_resolver = &resolver_;
    // Counts down bootstrap_gone_, the latch ReleaseBootstrap waits on.
    options.on_shutdown_complete = [](void* ud) { static_cast<Latch*>(ud)->CountDown(); };
    options.user_data = &bootstrap_gone_;
    client_ = zyl_client_bootstrap_new(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, client_);
    socket_options_ = io_test::StreamOptions(ZYL_SOCKET_IPV4);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp skipped, and then there is no bootstrap to wait
    // for.
    if (client_ == nullptr) return;
    // The order matters: the bootstrap uses the event loop group, so its end is awaited before the
    // group is released, and the library is cleaned up last.
    EXPECT_TRUE(ReleaseBootstrap());
    zyl_event_loop_group_release(group_);
    zyl_io_library_clean_up();
  }
  // Releases the bootstrap and waits for its end, which follows every report
  // of every channel it made: once it is there, no report can follow.
  bool ReleaseBootstrap() {
    // A test may call this itself to rule out late reports; the call from TearDown then finds
    // released_ set and does not release a second time.
    if (released_) return true;
    released_ = true;
    zyl_client_bootstrap_release(client_);
    return bootstrap_gone_.Wait();
  }
  // A client channel with TLS to localhost:port, the given context options
  // trusting the test root.
  void Connect(zyl_tls_ctx_options* ctx_options, uint16_t port, ClientCalls* calls, uint32_t timeout_ms = 0) {
    ASSERT_EQ(0, zyl_tls_ctx_options_override_default_trust_store_from_path(ctx_options, nullptr,
                                                                            PkiPath("root.pem").c_str()));
    zyl_tls_ctx* ctx = zyl_tls_client_ctx_new(zyl_default_allocator(), ctx_options);
    ASSERT_NE(nullptr, ctx);
    zyl_tls_connection_options tls;
    zyl_tls_connection_options_init_from_ctx(&tls, ctx);
    tls.timeout_ms = timeout_ms;
    zyl_byte_cursor name = zyl_byte_cursor_from_c_str("localhost");
    // Sent as the SNI name, which the Python peer reports back as "sni=localhost".
    ASSERT_EQ(0, zyl_tls_connection_options_set_server_name(&tls, zyl_default_allocator(), &name));
    zyl_socket_channel_bootstrap_options options = {};
    options.bootstrap = client_;
    // Goes through LoopbackResolve, so no real name lookup takes place.
    options.host_name = "localhost";
    options.port = port;
    options.socket_options = &socket_options_;
    options.tls_options = &tls;
    options.setup_callback = OnSetup;
    options.shutdown_callback = OnShutdown;
    options.user_data = calls;
    options.enable_read_back_pressure = back_pressure_;
    ASSERT_EQ(0, zyl_client_bootstrap_new_socket_channel(&options));
    // The negotiation may still be running here. The local options and this reference to the
    // context are given up anyway, which relies on the bootstrap holding on to what it needs.
    zyl_tls_connection_options_clean_up(&tls);
    zyl_tls_ctx_release(ctx);
    // A failed negotiation reports after the blinding delay (10 to 30 s).
    bool set_up = false;
    // One wait has its own limit and returns false when it runs out; up to three in a row leave
    // room for the longest delay.
    for (int i = 0; i < 3 && !set_up; ++i) set_up = calls->setup_latch.Wait();
    ASSERT_TRUE(set_up);
  }
  void Send(zyl_channel* channel, const std::string& text) {
    // Channel work belongs on the channel's own event loop. The lambda captures locals by
    // reference, which is sound only because RunOnLoop does not return before it has run.
    io_test::RunOnLoop(zyl_channel_get_event_loop(channel), [&] {
      // Starts at the right-most slot, whichever handler is there, so that the message travels
      // left through TLS to the socket.
      zyl_channel_slot* last = zyl_channel_get_first_slot(channel);
      while (last->adj_right != nullptr) last = last->adj_right;
      // The text is not split: it must fit into one message. The longest used here is 3000 bytes.
      zyl_io_message* m = zyl_channel_acquire_message_from_pool(channel, ZYL_IO_MESSAGE_APPLICATION_DATA, text.size());
      memcpy(m->message_data.buffer, text.data(), text.size());
      m->message_data.len = text.size();
      ASSERT_EQ(0, zyl_channel_slot_send_message(last, m, ZYL_CHANNEL_DIR_WRITE));
    });
  }
  // Data both ways, then the channel's own shutdown.
  void ExpectEchoAndClose(ClientCalls* calls) {
    ASSERT_EQ(0, calls->setup_error.load()) << zyl_error_name(calls->setup_error);
    // "hello qtl\n" has 10 bytes. The server reverses the line but keeps the newline at the end,
    // so "ltq olleh\n" has 10 as well. Set before sending, since the answer may arrive at once.
    calls->tail.expect = 10;
    Send(calls->channel, "hello qtl\n");
    ASSERT_TRUE(calls->tail.got.Wait());
    {
      std::lock_guard<std::mutex> lock(calls->tail.mutex);
      EXPECT_EQ(calls->tail.data, "ltq olleh\n");
    }
    // The shutdown runs asynchronously; waiting for its report keeps the server alive until the
    // channel is done.
    zyl_channel_shutdown(calls->channel, 0);
    EXPECT_TRUE(calls->shutdown_latch.Wait());
  }
  static uint16_t FreePort() { return io_test::FreePort(); }

  // The channel reaches its handlers after the shutdown callback: the calls
  // outlive the event loop.
  ClientCalls& NewCalls() { return calls_.emplace_back(); }

  // A deque because emplace_back leaves existing elements in place: the references tests hold and
  // the user data pointers stay valid. ClientCalls could not be moved anyway, as it holds a mutex
  // and atomics.
  std::deque<ClientCalls> calls_;
  zyl_event_loop_group* group_ = nullptr;
  zyl_host_resolver resolver_{};
  zyl_client_bootstrap* client_ = nullptr;
  Latch bootstrap_gone_{1};
  bool released_ = false;
  zyl_socket_options socket_options_;
  // Read by Connect, so it only affects channels made after it is set.
  bool back_pressure_ = false;
};

TEST_F(BootstrapQtlTest, Tls13AndTls12WithSServerCarryData) {
  for (const char* version : {"-tls1_3", "-tls1_2"}) {
    SCOPED_TRACE(version);
    const uint16_t port = FreePort();
    // The option limits the server to a single version, so a client with default options has to
    // settle on exactly that one.
    SServer server(port, "leaf", {version});
    zyl_tls_ctx_options ctx_options;
    zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
    // Latches open once, so each round needs fresh calls.
    ClientCalls& calls = NewCalls();
    Connect(&ctx_options, port, &calls);
    ExpectEchoAndClose(&calls);
    zyl_tls_ctx_options_clean_up(&ctx_options);
  }
}

TEST_F(BootstrapQtlTest, MutualTlsWithSServerVerify) {
  // The process id in the name keeps test runs that go on at the same time from sharing a file.
  const std::string chain = qtl_test::Pki() + "/../qtl-io-leafec-chain-" + std::to_string(getpid()) + ".pem";
  // The certificate comes first and its issuer after it, the order a TLS chain is sent in. The
  // temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(chain) << qtl_test::ReadText("leafec.pem") << qtl_test::ReadText("inter.pem");
  const uint16_t port = FreePort();
  // With the capital -Verify s_server demands a client certificate; a client that sends none fails
  // the handshake. The lower-case option would accept it.
  SServer server(port, "leaf", {"-Verify", "3", "-CAfile", PkiPath("root.pem")});
  zyl_tls_ctx_options ctx_options;
  ASSERT_EQ(0, zyl_tls_ctx_options_init_client_mtls_from_path(&ctx_options, zyl_default_allocator(), chain.c_str(),
                                                              PkiPath("leafec.key").c_str()));
  ClientCalls& calls = NewCalls();
  Connect(&ctx_options, port, &calls);
  ExpectEchoAndClose(&calls);
  zyl_tls_ctx_options_clean_up(&ctx_options);
  unlink(chain.c_str());
}

TEST_F(BootstrapQtlTest, UntrustedChainFailsTheSetUpOnce) {
  const uint16_t port = FreePort();
  SServer server(port, "strangerleaf", {});
  zyl_tls_ctx_options ctx_options;
  zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
  ClientCalls& calls = NewCalls();
  // Taken before Connect, which returns only after the set-up report, so the difference covers the
  // whole delay.
  const auto start = std::chrono::steady_clock::now();
  Connect(&ctx_options, port, &calls);
  EXPECT_EQ(ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE, calls.setup_error.load()) << zyl_error_name(calls.setup_error);
  // The channel (and so the set-up report) ends only after qtl's blinding
  // delay, at least 10 s.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  zyl_tls_ctx_options_clean_up(&ctx_options);
  // A late second report, or a shutdown report after the failed set-up,
  // would come before the bootstrap's end.
  ASSERT_TRUE(ReleaseBootstrap());
  // Connect has already seen one report, so 1 here means no other followed. The shutdown callback
  // stays silent because the set-up callback has already told of the failure.
  EXPECT_EQ(1, calls.setups.load());
  EXPECT_EQ(0, calls.shutdowns.load());
}

// Polls for a file another process renames into place; its text or "".
std::string AwaitFile(const std::string& path) {
  // 600 rounds of 50 ms, about 30 seconds at most.
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(path);
    // Because the file arrives by rename it is complete as soon as it can be opened, and one read
    // is enough.
    if (in) return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    usleep(50 * 1000);
  }
  return "";
}

// tls_sni_alpn_server.py on a port of its choosing; reaped by Wait.
class PythonPeer {
 public:
  explicit PythonPeer(const char* mode) {
    chain_ = qtl_test::Pki() + "/../qtl-io-py-" + std::string(mode) + "-" + std::to_string(getpid()) + ".pem";
    std::ofstream(chain_) << qtl_test::ReadText("leaf.pem") << qtl_test::ReadText("inter.pem");
    port_file_ = chain_ + ".port";
    result_file_ = chain_ + ".result";
    pid_ = fork();
    if (pid_ == 0) {
      // PEER_DIR is a string literal that joins with the script name at compile time. The end
      // marker needs the cast, since a variadic call must receive a real pointer there.
      execlp("python3", "python3", PEER_DIR "/tls_sni_alpn_server.py", chain_.c_str(), PkiPath("leaf.key").c_str(),
             port_file_.c_str(), result_file_.c_str(), mode, static_cast<char*>(nullptr));
      _exit(127);
    }
    // The port file doubles as the sign that the peer is ready. If it never appears port_ stays 0,
    // which the tests check, and stoi is not given an empty string, on which it would throw.
    const std::string port_text = AwaitFile(port_file_);
    if (!port_text.empty()) port_ = static_cast<uint16_t>(std::stoi(port_text));
  }
  ~PythonPeer() {
    // Skipped after Wait, which has already reaped the process and set pid_ to -1.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    for (const std::string& f : {chain_, port_file_, result_file_}) unlink(f.c_str());
  }
  uint16_t port() const { return port_; }
  std::string Result() const { return AwaitFile(result_file_); }
  // The peer's exit status once it is done.
  int Wait() {
    // Starts at -1 so that a failed waitpid is not mistaken for exit status 0.
    int status = -1;
    waitpid(pid_, &status, 0);
    // Once reaped, the number may be given to another process, and the destructor must not signal
    // that one.
    pid_ = -1;
    return status;
  }

 private:
  std::string chain_, port_file_, result_file_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

TEST_F(BootstrapQtlTest, AlpnAndServerNameReachAPythonServer) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
  PythonPeer peer("plain");
  ASSERT_NE(0, peer.port());
  zyl_tls_ctx_options ctx_options;
  zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
  // Protocols are separated by semicolons, and the peer reports them in this same order.
  ASSERT_EQ(0, zyl_tls_ctx_options_set_alpn_list(&ctx_options, "h2;http/1.1"));
  ClientCalls& calls = NewCalls();
  Connect(&ctx_options, peer.port(), &calls);
  ASSERT_EQ(0, calls.setup_error.load()) << zyl_error_name(calls.setup_error);
  EXPECT_EQ("h2", calls.protocol);
  // Result waits for the file, so no extra synchronisation with the peer is needed.
  EXPECT_EQ("sni=localhost\noffered=h2;http/1.1\nselected=h2\n", peer.Result());
  zyl_channel_shutdown(calls.channel, 0);
  EXPECT_TRUE(calls.shutdown_latch.Wait());
  // The channel is shut down first, and only then is the peer's exit awaited.
  const int status = peer.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  zyl_tls_ctx_options_clean_up(&ctx_options);
}

// The peer ends its TCP side after the handshake: the channel shuts down with
// the socket closed and sends no closing alert on the way.
TEST_F(BootstrapQtlTest, PeerSocketCloseSendsNoAlert) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
  PythonPeer peer("halfclose");
  ASSERT_NE(0, peer.port());
  zyl_tls_ctx_options ctx_options;
  zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
  ClientCalls& calls = NewCalls();
  Connect(&ctx_options, peer.port(), &calls);
  ASSERT_EQ(0, calls.setup_error.load()) << zyl_error_name(calls.setup_error);
  // The test starts no shutdown itself; this one comes from the peer's side.
  ASSERT_TRUE(calls.shutdown_latch.Wait());
  EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, calls.shutdown_error.load()) << zyl_error_name(calls.shutdown_error);
  // No ALPN list was set on these options, hence the empty offered and selected lines.
  EXPECT_EQ("sni=localhost\noffered=\nselected=\nafter_close=0\n", peer.Result());
  const int status = peer.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  zyl_tls_ctx_options_clean_up(&ctx_options);
}

// With back pressure, decrypted data beyond the tail's window waits in the
// TLS library and comes up as the window opens.
TEST_F(BootstrapQtlTest, DecryptedDataFollowsTheReadWindow) {
  // Must come before Connect, which copies it into the channel options.
  back_pressure_ = true;
  for (const char* version : {"-tls1_3", "-tls1_2"}) {
    SCOPED_TRACE(version);
    const uint16_t port = FreePort();
    SServer server(port, "leaf", {version});
    zyl_tls_ctx_options ctx_options;
    zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
    ClientCalls& calls = NewCalls();
    calls.tail.window = 1000;
    Connect(&ctx_options, port, &calls);
    ASSERT_EQ(0, calls.setup_error.load()) << zyl_error_name(calls.setup_error);
    std::string line;
    // 2999 letters, repeating a to z, plus the newline make 3000 bytes; a changing pattern shows
    // lost or swapped pieces.
    for (int i = 0; i < 2999; ++i) line += static_cast<char>('a' + i % 26);
    Send(calls.channel, line + "\n");  // comes back reversed, 3000 bytes
    // The window of 1000 is used up and TailRead opens it no further, so exactly 1000 bytes may be
    // there. The comparison for equality also catches an excess present at that moment.
    EXPECT_EQ(1000u, AwaitData(&calls.tail, 1000));
    zyl_channel* channel = calls.channel;
    auto increment = [&](size_t size) {
      io_test::RunOnLoop(zyl_channel_get_event_loop(channel), [&] {
        zyl_channel_slot* last = zyl_channel_get_first_slot(channel);
        while (last->adj_right != nullptr) last = last->adj_right;
        // The window is opened from the tail's slot, from where the change works its way left to
        // the TLS handler.
        ASSERT_EQ(0, zyl_channel_slot_increment_read_window(last, size));
      });
    };
    increment(1500);
    // 1000 bytes read plus 1500 newly allowed make 2500; 500 still wait.
    EXPECT_EQ(2500u, AwaitData(&calls.tail, 2500));
    // More than the 500 bytes left, so the window no longer limits and all 3000 arrive.
    increment(5000);
    EXPECT_EQ(3000u, AwaitData(&calls.tail, 3000));
    {
      std::lock_guard<std::mutex> lock(calls.tail.mutex);
      EXPECT_EQ(std::string(line.rbegin(), line.rend()) + "\n", calls.tail.data);
    }
    zyl_channel_shutdown(calls.channel, 0);
    EXPECT_TRUE(calls.shutdown_latch.Wait());
    zyl_tls_ctx_options_clean_up(&ctx_options);
  }
}

// The bootstrap's ALPN handler over a real negotiation: replaced by the
// protocol's handler before any data; no protocol chosen, or a protocol
// nobody handles, ends the channel.
TEST_F(BootstrapQtlTest, AlpnHandlerOverSServer) {
  // Registered on the bootstrap before any connection, so it applies to the channels of all three
  // blocks.
  ASSERT_EQ(0, zyl_client_bootstrap_set_alpn_callback(client_, OnProtocol));
  {
    SCOPED_TRACE("h2 chosen");
    const uint16_t port = FreePort();
    SServer server(port, "leaf", {"-alpn", "h2"});
    zyl_tls_ctx_options ctx_options;
    zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
    ASSERT_EQ(0, zyl_tls_ctx_options_set_alpn_list(&ctx_options, "h2;http/1.1"));
    ClientCalls& calls = NewCalls();
    Connect(&ctx_options, port, &calls);
    // Connect has returned, so the protocol was handed over during the set-up and not with the
    // first data.
    EXPECT_EQ(1, calls.protocol_calls.load());
    EXPECT_EQ("h2", calls.alpn_protocol);
    ExpectEchoAndClose(&calls);
    // Only untagged messages came up to the tail.
    EXPECT_EQ(0, calls.tail.tagged);
    // Checked again after the echo: data must not trigger a second call.
    EXPECT_EQ(1, calls.protocol_calls.load());
    zyl_tls_ctx_options_clean_up(&ctx_options);
  }
  {
    SCOPED_TRACE("none chosen: data reaches the ALPN handler");
    const uint16_t port = FreePort();
    // Without -alpn the server selects nothing, although the client offers two protocols. The
    // set-up still succeeds, and the ALPN handler stays in place right of TLS.
    SServer server(port, "leaf", {});
    zyl_tls_ctx_options ctx_options;
    zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
    ASSERT_EQ(0, zyl_tls_ctx_options_set_alpn_list(&ctx_options, "h2;http/1.1"));
    ClientCalls& calls = NewCalls();
    Connect(&ctx_options, port, &calls);
    ASSERT_EQ(0, calls.setup_error.load()) << zyl_error_name(calls.setup_error);
    EXPECT_EQ("", calls.protocol);
    // It is the server's reversed answer that reaches the ALPN handler as plain data and ends the
    // channel.
    Send(calls.channel, "hello qtl\n");
    ASSERT_TRUE(calls.shutdown_latch.Wait());
    EXPECT_EQ(ZYL_IO_MISSING_ALPN_MESSAGE, calls.shutdown_error.load()) << zyl_error_name(calls.shutdown_error);
    EXPECT_EQ(0, calls.protocol_calls.load());
    zyl_tls_ctx_options_clean_up(&ctx_options);
  }
  {
    SCOPED_TRACE("h2 chosen, no handler for it");
    const uint16_t port = FreePort();
    SServer server(port, "leaf", {"-alpn", "h2"});
    zyl_tls_ctx_options ctx_options;
    zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
    ASSERT_EQ(0, zyl_tls_ctx_options_set_alpn_list(&ctx_options, "h2"));
    ClientCalls& calls = NewCalls();
    // Set before Connect, because OnProtocol runs while it waits.
    calls.refuse_protocol = true;
    Connect(&ctx_options, port, &calls);
    EXPECT_EQ(ZYL_IO_UNHANDLED_ALPN_PROTOCOL_MESSAGE, calls.setup_error.load()) << zyl_error_name(calls.setup_error);
    EXPECT_EQ(1, calls.protocol_calls.load());
    EXPECT_EQ(1, calls.setups.load());
    // The refusal is reported by the set-up callback alone.
    EXPECT_EQ(0, calls.shutdowns.load());
    zyl_tls_ctx_options_clean_up(&ctx_options);
  }
}

// The TCP connection is accepted by the kernel and nothing is ever answered.
TEST_F(BootstrapQtlTest, SilentListenerTimesTheNegotiationOut) {
  uint16_t port = 0;
  const int listener = io_test::RawListener(&port);
  ASSERT_GE(listener, 0);
  zyl_tls_ctx_options ctx_options;
  zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
  ClientCalls& calls = NewCalls();
  // A limit of 200 ms for the negotiation.
  Connect(&ctx_options, port, &calls, 200);
  EXPECT_EQ(ZYL_IO_TLS_NEGOTIATION_TIMEOUT, calls.setup_error.load()) << zyl_error_name(calls.setup_error);
  EXPECT_EQ(1, calls.setups.load());
  zyl_tls_ctx_options_clean_up(&ctx_options);
  // Closed only after the report, so that the time-out and not a closed connection ends the
  // negotiation.
  close(listener);
}

// The server side: an echo handler on each accepted channel.
struct ServerCalls {
  std::atomic<int> incoming{0};
  std::atomic<int> incoming_error{-1};
  Latch destroy_latch{1};
};

int EchoRead(zyl_channel_handler*, zyl_channel_slot* slot, zyl_io_message* m) {
  // The echo goes out in a message of its own, because the incoming one has to be released by this
  // handler.
  zyl_io_message* out =
      zyl_channel_acquire_message_from_pool(slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA, m->message_data.len);
  memcpy(out->message_data.buffer, m->message_data.buffer, m->message_data.len);
  out->message_data.len = m->message_data.len;
  zyl_mem_release(m->allocator, m);
  // A successful send passes the message on; after a failed one it still belongs to this function
  // and is released here.
  if (zyl_channel_slot_send_message(slot, out, ZYL_CHANNEL_DIR_WRITE) != 0) zyl_mem_release(out->allocator, out);
  return 0;
}

zyl_channel_handler_vtable s_echo_vtable = {
    EchoRead,
    [](zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return -1; },
    [](zyl_channel_handler*, zyl_channel_slot*, size_t) { return 0; },
    [](zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
      return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
    },
    [](zyl_channel_handler*) -> size_t { return SIZE_MAX; },
    [](zyl_channel_handler*) -> size_t { return 0; },
    [](zyl_channel_handler*) {},
    nullptr,
    nullptr};

// EchoRead works only from the slot it is given and impl stays null, so one static handler serves
// the accepted channels, and its destroy entry has nothing to do.
zyl_channel_handler g_echo = {&s_echo_vtable, nullptr, nullptr, nullptr};

TEST_F(BootstrapQtlTest, ServerBootstrapAcceptsSClient) {
  const std::string chain = qtl_test::Pki() + "/../qtl-io-leaf-chain-" + std::to_string(getpid()) + ".pem";
  std::ofstream(chain) << qtl_test::ReadText("leaf.pem") << qtl_test::ReadText("inter.pem");
  zyl_tls_ctx_options ctx_options;
  ASSERT_EQ(0, zyl_tls_ctx_options_init_default_server_from_path(&ctx_options, zyl_default_allocator(), chain.c_str(),
                                                                 PkiPath("leaf.key").c_str()));
  zyl_tls_ctx* ctx = zyl_tls_server_ctx_new(zyl_default_allocator(), &ctx_options);
  ASSERT_NE(nullptr, ctx);
  zyl_tls_connection_options tls;
  zyl_tls_connection_options_init_from_ctx(&tls, ctx);
  zyl_server_bootstrap* server = zyl_server_bootstrap_new(zyl_default_allocator(), group_);
  ASSERT_NE(nullptr, server);
  ServerCalls calls;
  zyl_server_socket_channel_bootstrap_options options = {};
  options.bootstrap = server;
  options.host_name = "127.0.0.1";
  // Port 0 lets the system choose a free one; the actual number is read from the bound descriptor
  // below.
  options.port = 0;
  options.socket_options = &socket_options_;
  options.tls_options = &tls;
  // Runs for each accepted connection. The lambda captures nothing so that it converts to a plain
  // function pointer; its state comes through user_data.
  options.incoming_callback = [](zyl_server_bootstrap*, int error, zyl_channel* channel, void* ud) {
    auto* c = static_cast<ServerCalls*>(ud);
    c->incoming_error = error;
    if (error == 0) {
      g_echo.alloc = zyl_default_allocator();
      zyl_channel_slot* slot = zyl_channel_slot_new(channel);
      zyl_channel_slot_insert_end(channel, slot);
      zyl_channel_slot_set_handler(slot, &g_echo);
    }
    ++c->incoming;
  };
  options.shutdown_callback = [](zyl_server_bootstrap*, int, zyl_channel*, void*) {};
  options.destroy_callback = [](zyl_server_bootstrap*, void* ud) {
    static_cast<ServerCalls*>(ud)->destroy_latch.CountDown();
  };
  options.user_data = &calls;
  zyl_socket* listener = zyl_server_bootstrap_new_socket_listener(&options);
  ASSERT_NE(nullptr, listener);
  const uint16_t port = io_test::BoundPort(listener->io_handle.data.fd);
  for (const char* version : {"-tls1_3", "-tls1_2"}) {
    SCOPED_TRACE(version);
    const std::string input = chain + ".in", output = chain + ".out";
    std::ofstream(input) << "ping over qtl\n";
    // s_client runs in the background, and -ign_eof keeps it connected after its input ends so
    // that the echo can arrive. The loop looks for the echo up to 100 times, 0.1 s apart, and then
    // stops the client; timeout is the outer limit. The final true makes the command succeed in
    // any case, so the captured text decides the test. Both outputs go into that file.
    const std::string cmd = "timeout 20 openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
                            " -CAfile " + PkiPath("root.pem") +
                            " -verify_return_error -servername localhost -brief -ign_eof " +
                            version + " < " + input + " > " + output + " 2>&1 & pid=$!; " +
                            "for i in $(seq 100); do grep -q '^ping over qtl' " + output +
                            " && break; sleep 0.1; done; kill $pid 2>/dev/null; wait $pid 2>/dev/null; true";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Verification: OK"), std::string::npos) << text;
    // Index 6 is the last character of "-tls1_3" or "-tls1_2", the minor version.
    EXPECT_NE(text.find(std::string("Protocol version: TLSv1.") + (version[6] == '3' ? "3" : "2")), std::string::npos)
        << text;
    // The leading newline demands the echo at the start of a line, as the grep above does.
    EXPECT_NE(text.find("\nping over qtl"), std::string::npos) << text;
    unlink(input.c_str());
    unlink(output.c_str());
  }
  EXPECT_EQ(0, calls.incoming_error.load());
  zyl_server_bootstrap_destroy_socket_listener(server, listener);
  // calls and tls are locals the listener was given pointers to, so its end is awaited before the
  // options and the context are released and the function returns.
  EXPECT_TRUE(calls.destroy_latch.Wait());
  zyl_server_bootstrap_release(server);
  zyl_tls_connection_options_clean_up(&tls);
  zyl_tls_ctx_release(ctx);
  zyl_tls_ctx_options_clean_up(&ctx_options);
  unlink(chain.c_str());
}

}  // namespace

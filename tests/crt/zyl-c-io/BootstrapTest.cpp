// Client and server bootstraps on loopback, with a scripted host resolver,
// plain TCP and TLS over the qtl double.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "QtlDouble.h"
#include "zyl/common/array_list.h"
#include "zyl/common/string.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/io.h"

using io_test::Latch;

namespace {

// A resolver that answers at once with the addresses the test gives and
// records the connection failures reported to it.
struct ScriptedResolver {
  // SetUp points base.impl back at this object, which is how the callbacks below recover the
  // script from the interface pointer.
  zyl_host_resolver base;
  std::vector<std::pair<std::string, zyl_address_record_type>> answer;
  // Handed to the result callback next to the list. Zero means success, so zero with an empty
  // answer is a success that carries no address.
  int error = 0;
  // Guards failures, which the resolver callback appends to while a test body may be reading it
  // from its own thread.
  std::mutex mutex;
  std::vector<std::string> failures;
};

ScriptedResolver* OfResolver(zyl_host_resolver* r) { return static_cast<ScriptedResolver*>(r->impl); }

// Calls the result callback before returning, on the caller's own thread, so a client's whole
// resolve step runs inside the request that started it. The list is a local that is torn down
// right after the callback, so its addresses are valid for the length of that call.
int ScriptedResolve(zyl_host_resolver* resolver, const zyl_string* host, zyl_on_host_resolved_result_fn* res,
                    zyl_host_resolution_config*, void* user_data) {
  ScriptedResolver* s = OfResolver(resolver);
  zyl_array_list list;
  zyl_array_list_init_dynamic(&list, zyl_default_allocator(), 2, sizeof(zyl_host_address));
  for (const auto& a : s->answer) {
    zyl_host_address address = {};
    address.allocator = zyl_default_allocator();
    address.host = zyl_string_new_from_string(zyl_default_allocator(), host);
    address.address = zyl_string_new_from_c_str(zyl_default_allocator(), a.first.c_str());
    address.record_type = a.second;
    // The list now holds the two strings made above. They are released through the list's elements
    // after the callback, which is why the local address is not cleaned up here.
    zyl_array_list_push_back(&list, &address);
  }
  res(resolver, host, s->error, &list, user_data);
  // The strings go first, element by element, while the list storage that points to them still
  // exists.
  for (size_t i = 0; i < zyl_array_list_length(&list); ++i) {
    zyl_host_address* address = nullptr;
    zyl_array_list_get_at_ptr(&list, reinterpret_cast<void**>(&address), i);
    zyl_host_address_clean_up(address);
  }
  zyl_array_list_clean_up(&list);
  return 0;
}

int ScriptedRecordFailure(zyl_host_resolver* resolver, zyl_host_address* address) {
  ScriptedResolver* s = OfResolver(resolver);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->failures.push_back(zyl_string_c_str(address->address));
  return 0;
}

// The first entry does nothing because the resolver is a member of the fixture and has no storage
// of its own to free.
zyl_host_resolver_vtable s_resolver_vtable = {
    [](zyl_host_resolver*) {}, ScriptedResolve, ScriptedRecordFailure, nullptr, nullptr, nullptr, nullptr};

// The right-most handler of a channel: echoes or records what it reads.
struct Tail {
  zyl_channel_handler base;
  // Chooses what TailRead does: true sends the bytes back, false appends them to data and checks
  // them against expect.
  bool echo = false;
  std::mutex mutex;
  std::string data;
  Latch got{1};
  // The bootstrap destroys a channel after its shutdown callback: a test
  // waits for this before its handler leaves the stack.
  Latch destroyed{1};
  // Number of bytes that opens got. Set it before connecting, since the loop thread reads it. With
  // 5, "hello" arriving as "hel" and "lo" gives 3, which is too few, then 5, which opens the
  // latch. Left at 0, the first read opens it.
  size_t expect = 0;
};

Tail* OfTail(zyl_channel_handler* h) { return static_cast<Tail*>(h->impl); }

// Takes ownership of the incoming message and releases it on both paths. The echo path answers in
// a fresh message and never touches data or got.
int TailRead(zyl_channel_handler* h, zyl_channel_slot* slot, zyl_io_message* m) {
  Tail* t = OfTail(h);
  // The bytes are copied out first because the buffer belongs to the message released on the next
  // line.
  const std::string bytes(reinterpret_cast<char*>(m->message_data.buffer), m->message_data.len);
  zyl_mem_release(m->allocator, m);
  if (t->echo) {
    zyl_io_message* out =
        zyl_channel_acquire_message_from_pool(slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA, bytes.size());
    memcpy(out->message_data.buffer, bytes.data(), bytes.size());
    out->message_data.len = bytes.size();
    // A failed send leaves the message with this handler, so it is released here. After a
    // successful send it belongs to the channel and must not be touched.
    if (zyl_channel_slot_send_message(slot, out, ZYL_CHANNEL_DIR_WRITE) != 0) zyl_mem_release(out->allocator, out);
    return 0;
  }
  std::lock_guard<std::mutex> lock(t->mutex);
  t->data += bytes;
  // Compares the total so far and not the size of this read, because a stream may split one send
  // over several reads.
  if (t->data.size() >= t->expect) t->got.CountDown();
  return 0;
}

// The write entry fails because nothing sits to the right of this handler that could write through
// it. The window entry reports SIZE_MAX, so the tail does not hold back the sender, and its
// message overhead is 0.
zyl_channel_handler_vtable s_tail_vtable = {
    TailRead,
    [](zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return -1; },
    [](zyl_channel_handler*, zyl_channel_slot*, size_t) { return 0; },
    [](zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
      // The tail has nothing to flush, so it reports completion at once with the direction and
      // error it was given, which lets the shutdown move on to the next slot.
      return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
    },
    [](zyl_channel_handler*) -> size_t { return SIZE_MAX; },
    [](zyl_channel_handler*) -> size_t { return 0; },
    [](zyl_channel_handler* h) { static_cast<Tail*>(h->impl)->destroyed.CountDown(); },  // owned by the test
    nullptr,
    nullptr};

// The handler is embedded in the caller's Tail, so that object must stay alive until its destroyed
// latch opens. Called from the set-up callbacks, before any test data is sent.
void AddTail(zyl_channel* channel, Tail* tail) {
  tail->base = {&s_tail_vtable, zyl_default_allocator(), nullptr, tail};
  zyl_channel_slot* slot = zyl_channel_slot_new(channel);
  zyl_channel_slot_insert_end(channel, slot);
  zyl_channel_slot_set_handler(slot, &tail->base);
}

// What the client callbacks saw.
struct ClientCalls {
  // The counters and errors are atomic because callbacks on the event loop thread write them while
  // the test thread reads them.
  std::atomic<int> setups{0};
  std::atomic<int> shutdowns{0};
  // Starts at -1 so that a callback which never ran cannot be mistaken for success, which is 0.
  std::atomic<int> setup_error{-1};
  std::atomic<int> shutdown_error{-1};
  // A plain pointer: it is written before setup_latch counts down and should be read only after
  // waiting on that latch.
  zyl_channel* channel = nullptr;
  Latch setup_latch{1};
  Latch shutdown_latch{1};
  Tail* tail = nullptr;  // added on set-up when given
};

void OnClientSetup(zyl_client_bootstrap*, int error, zyl_channel* channel, void* ud) {
  auto* c = static_cast<ClientCalls*>(ud);
  c->channel = channel;
  c->setup_error = error;
  // The tail goes in before the latch opens, so the test cannot send and get a reply while the
  // channel still has no handler to read it.
  if (error == 0 && c->tail != nullptr) AddTail(channel, c->tail);
  ++c->setups;
  // Counted down last, because the test may read all the fields above as soon as it wakes.
  c->setup_latch.CountDown();
}

void OnClientShutdown(zyl_client_bootstrap*, int error, zyl_channel*, void* ud) {
  auto* c = static_cast<ClientCalls*>(ud);
  c->shutdown_error = error;
  ++c->shutdowns;
  c->shutdown_latch.CountDown();
}

struct ServerCalls {
  std::atomic<int> incoming{0};
  std::atomic<int> incoming_error{-1};
  std::atomic<int> shutdowns{0};
  std::atomic<int> destroyed{0};
  Latch destroy_latch{1};
  Latch incoming_latch{1};
  Latch shutdown_latch{1};
  // One handler for the accepted channel. AddTail rewrites its base, so a second successful
  // connection must not arrive while the first channel is still using it.
  Tail echo;
};

void OnIncoming(zyl_server_bootstrap*, int error, zyl_channel* channel, void* ud) {
  auto* s = static_cast<ServerCalls*>(ud);
  s->incoming_error = error;
  if (error == 0) {
    // Set before AddTail, so that the first read already finds the handler in echo mode.
    s->echo.echo = true;
    AddTail(channel, &s->echo);
  }
  ++s->incoming;
  s->incoming_latch.CountDown();
}

void OnServerShutdown(zyl_server_bootstrap*, int, zyl_channel*, void* ud) {
  auto* s = static_cast<ServerCalls*>(ud);
  ++s->shutdowns;
  s->shutdown_latch.CountDown();
}

// Reports the end of the listener and not of a connection. After this call the listener no longer
// needs the ServerCalls object passed as its user data.
void OnListenerDestroyed(zyl_server_bootstrap*, void* ud) {
  auto* s = static_cast<ServerCalls*>(ud);
  ++s->destroyed;
  s->destroy_latch.CountDown();
}

class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_double::Reset();
    zyl_io_library_init(zyl_default_allocator());
    // One loop, so callbacks for all channels run one after another, and tests that flush loop 0
    // flush the whole group.
    group_ = zyl_event_loop_group_new_default(zyl_default_allocator(), 1, nullptr);
    ASSERT_NE(nullptr, group_);
    resolver_.base.allocator = zyl_default_allocator();
    resolver_.base.impl = &resolver_;
    resolver_.base.vtable = &s_resolver_vtable;
    // The resolver is a fixture member, so dropping the last reference must free nothing.
    zyl_ref_count_init(&resolver_.base.ref_count, &resolver_, [](void*) {});
    zyl_client_bootstrap_options options = {};
    options.event_loop_group = group_;
    options.host_resolver = &resolver_.base;
    // The user data is the latch itself. TearDown waits on it to learn that the client bootstrap
    // has finished with the group and the resolver.
    options.on_shutdown_complete = [](void* ud) { static_cast<Latch*>(ud)->CountDown(); };
    options.user_data = &client_bootstrap_gone_;
    client_ = zyl_client_bootstrap_new(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, client_);
    server_ = zyl_server_bootstrap_new(zyl_default_allocator(), group_);
    ASSERT_NE(nullptr, server_);
    socket_options_ = io_test::StreamOptions(ZYL_SOCKET_IPV4);
  }

  // The order matters: the client bootstrap must report its shutdown while the loop group and
  // resolver_ still exist, and the group is released before the library clean-up that joins its
  // threads.
  void TearDown() override {
    zyl_client_bootstrap_release(client_);
    EXPECT_TRUE(client_bootstrap_gone_.Wait());
    zyl_server_bootstrap_release(server_);
    zyl_event_loop_group_release(group_);
    zyl_io_library_clean_up();  // joins the group's threads
  }

  // A listener on 127.0.0.1 with a free port.
  zyl_socket* Listen(ServerCalls* calls, const zyl_tls_connection_options* tls = nullptr) {
    zyl_server_socket_channel_bootstrap_options options = {};
    options.bootstrap = server_;
    options.host_name = "127.0.0.1";
    // Port 0 lets the system pick a free port, which is read back from the bound descriptor below
    // and kept in port_ for Connect.
    options.port = 0;
    options.socket_options = &socket_options_;
    options.tls_options = tls;
    options.incoming_callback = OnIncoming;
    options.shutdown_callback = OnServerShutdown;
    options.destroy_callback = OnListenerDestroyed;
    options.user_data = calls;
    zyl_socket* listener = zyl_server_bootstrap_new_socket_listener(&options);
    if (listener != nullptr) port_ = io_test::BoundPort(listener->io_handle.data.fd);
    return listener;
  }

  // A return of 0 means only that the request was accepted; the outcome arrives in OnClientSetup.
  // The host name need not exist, since the scripted resolver answers any name with its list. With
  // local socket options the host name is the socket path instead. Listen, or the test itself,
  // must have set port_ first.
  int Connect(ClientCalls* calls, const char* host = "plenth.test", const zyl_tls_connection_options* tls = nullptr,
              const zyl_socket_options* socket_options = nullptr) {
    zyl_socket_channel_bootstrap_options options = {};
    options.bootstrap = client_;
    options.host_name = host;
    options.port = port_;
    options.socket_options = socket_options != nullptr ? socket_options : &socket_options_;
    options.tls_options = tls;
    options.setup_callback = OnClientSetup;
    options.shutdown_callback = OnClientShutdown;
    options.user_data = calls;
    return zyl_client_bootstrap_new_socket_channel(&options);
  }

  // Runs on the channel's own loop thread and starts from the right-most slot, so the text travels
  // left through every handler, TLS included, as if the tail had written it.
  void Send(zyl_channel* channel, const std::string& text) {
    io_test::RunOnLoop(zyl_channel_get_event_loop(channel), [&] {
      zyl_channel_slot* last = zyl_channel_get_first_slot(channel);
      while (last->adj_right != nullptr) last = last->adj_right;
      zyl_io_message* m = zyl_channel_acquire_message_from_pool(channel, ZYL_IO_MESSAGE_APPLICATION_DATA, text.size());
      memcpy(m->message_data.buffer, text.data(), text.size());
      m->message_data.len = text.size();
      // A failed ASSERT leaves only this lambda, so the test body carries on after Send.
      ASSERT_EQ(0, zyl_channel_slot_send_message(last, m, ZYL_CHANNEL_DIR_WRITE));
    });
  }

  // Waits for the destroy callback because calls usually lives on the test's stack and is written
  // to by that callback.
  void DestroyListener(zyl_socket* listener, ServerCalls* calls) {
    zyl_server_bootstrap_destroy_socket_listener(server_, listener);
    EXPECT_TRUE(calls->destroy_latch.Wait());
  }

  zyl_event_loop_group* group_ = nullptr;
  ScriptedResolver resolver_;
  zyl_client_bootstrap* client_ = nullptr;
  zyl_server_bootstrap* server_ = nullptr;
  Latch client_bootstrap_gone_{1};
  zyl_socket_options socket_options_;
  uint16_t port_ = 0;
};

// The listener is bound to the IPv4 loopback address alone, so the attempt on ::1 fails and the
// client moves on to 127.0.0.1. The test expects the failed attempt to show up in the resolver's
// record but not as an extra set-up call.
TEST_F(BootstrapTest, PlainEchoAfterARefusedFirstAddress) {
  ServerCalls server;
  zyl_socket* listener = Listen(&server);
  ASSERT_NE(nullptr, listener);
  resolver_.answer = {{"::1", ZYL_ADDRESS_RECORD_TYPE_AAAA}, {"127.0.0.1", ZYL_ADDRESS_RECORD_TYPE_A}};
  ClientCalls client;
  Tail tail;
  tail.expect = 5;
  client.tail = &tail;
  ASSERT_EQ(0, Connect(&client));
  ASSERT_TRUE(client.setup_latch.Wait());
  ASSERT_EQ(0, client.setup_error);
  ASSERT_TRUE(server.incoming_latch.Wait());
  EXPECT_EQ(0, server.incoming_error);
  Send(client.channel, "hello");
  ASSERT_TRUE(tail.got.Wait());
  EXPECT_EQ("hello", tail.data);
  {
    std::lock_guard<std::mutex> lock(resolver_.mutex);
    EXPECT_EQ(std::vector<std::string>{"::1"}, resolver_.failures);
  }
  zyl_channel_shutdown(client.channel, 0);
  ASSERT_TRUE(client.shutdown_latch.Wait());
  EXPECT_EQ(0, client.shutdown_error);
  ASSERT_TRUE(tail.destroyed.Wait());
  ASSERT_TRUE(server.shutdown_latch.Wait());
  ASSERT_TRUE(server.echo.destroyed.Wait());
  EXPECT_EQ(1, client.setups.load());
  EXPECT_EQ(1, client.shutdowns.load());
  DestroyListener(listener, &server);
  EXPECT_EQ(1, server.destroyed.load());
}

TEST_F(BootstrapTest, AllAddressesRefusedGiveOneSetupWithTheLastError) {
  port_ = io_test::FreePort();  // nobody listens there
  resolver_.answer = {{"::1", ZYL_ADDRESS_RECORD_TYPE_AAAA}, {"127.0.0.1", ZYL_ADDRESS_RECORD_TYPE_A}};
  ClientCalls client;
  ASSERT_EQ(0, Connect(&client));
  ASSERT_TRUE(client.setup_latch.Wait());
  EXPECT_NE(0, client.setup_error);
  EXPECT_EQ(nullptr, client.channel);
  // Let any stray callback arrive before counting.
  io_test::RunOnLoop(zyl_event_loop_group_get_loop_at(group_, 0), [] {});
  EXPECT_EQ(1, client.setups.load());
  // A set-up that reports an error is final: no shutdown callback follows it, so a caller must
  // release its state in the set-up callback.
  EXPECT_EQ(0, client.shutdowns.load());
  std::lock_guard<std::mutex> lock(resolver_.mutex);
  // Both addresses are reported as failed, although the caller hears of a single error.
  EXPECT_EQ(2u, resolver_.failures.size());
}

// Contrasts two kinds of failure. A resolver error comes through the set-up callback after Connect
// has returned 0, while an overlong local path is rejected by Connect itself.
TEST_F(BootstrapTest, ResolverFailureAndLongLocalPath) {
  resolver_.error = ZYL_IO_DNS_QUERY_FAILED;
  ClientCalls client;
  ASSERT_EQ(0, Connect(&client));
  ASSERT_TRUE(client.setup_latch.Wait());
  EXPECT_EQ(ZYL_IO_DNS_QUERY_FAILED, client.setup_error);
  EXPECT_EQ(0, client.shutdowns.load());

  zyl_socket_options local = io_test::StreamOptions(ZYL_SOCKET_LOCAL);
  // 108 characters take 109 bytes with the terminating null.
  const std::string path(108, 'p');
  ClientCalls never;
  EXPECT_EQ(-1, Connect(&never, path.c_str(), nullptr, &local));
  EXPECT_EQ(ZYL_IO_SOCKET_INVALID_ADDRESS, zyl_last_error());
  // A request that fails synchronously must not also call back, or a caller would handle the same
  // failure twice.
  EXPECT_EQ(0, never.setups.load());
}

TEST_F(BootstrapTest, FailedBindCallsTheDestroyCallback) {
  uint16_t taken = 0;
  // The raw socket holds the port until close(fd) at the end, so the bind below finds it in use.
  const int fd = io_test::RawListener(&taken);
  zyl_server_socket_channel_bootstrap_options options = {};
  ServerCalls server;
  options.bootstrap = server_;
  options.host_name = "127.0.0.1";
  options.port = taken;
  options.socket_options = &socket_options_;
  options.incoming_callback = OnIncoming;
  options.shutdown_callback = OnServerShutdown;
  options.destroy_callback = OnListenerDestroyed;
  options.user_data = &server;
  EXPECT_EQ(nullptr, zyl_server_bootstrap_new_socket_listener(&options));
  EXPECT_EQ(ZYL_IO_SOCKET_ADDRESS_IN_USE, zyl_last_error());
  // Checked without waiting on the latch: the destroy callback has already run when the failed
  // call returns. A caller that frees its user data there must not free it again on the null
  // result.
  EXPECT_EQ(1, server.destroyed.load());
  close(fd);
}

TEST_F(BootstrapTest, TlsSetUpWaitsForTheHandshakeAndReportsItsFailureOnce) {
  zyl_tls_ctx_options ctx_options;
  zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
  zyl_tls_ctx* ctx = zyl_tls_client_ctx_new(zyl_default_allocator(), &ctx_options);
  ASSERT_NE(nullptr, ctx);
  zyl_tls_connection_options tls;
  zyl_tls_connection_options_init_from_ctx(&tls, ctx);
  ServerCalls server;
  // Both ends share one set of connection options built from a single context, so these must
  // outlive the listener as well as both connections.
  zyl_socket* listener = Listen(&server, &tls);
  ASSERT_NE(nullptr, listener);
  resolver_.answer = {{"127.0.0.1", ZYL_ADDRESS_RECORD_TYPE_A}};

  ClientCalls client;
  Tail tail;
  tail.expect = 4;
  client.tail = &tail;
  ASSERT_EQ(0, Connect(&client, "plenth.test", &tls));
  ASSERT_TRUE(client.setup_latch.Wait());
  ASSERT_EQ(0, client.setup_error);
  ASSERT_TRUE(server.incoming_latch.Wait());
  EXPECT_EQ(0, server.incoming_error);
  Send(client.channel, "ping");
  ASSERT_TRUE(tail.got.Wait());
  EXPECT_EQ("ping", tail.data);
  zyl_channel_shutdown(client.channel, 0);
  ASSERT_TRUE(client.shutdown_latch.Wait());
  ASSERT_TRUE(tail.destroyed.Wait());
  // The server side has to be gone too before the next connection, because server.echo is a single
  // object.
  ASSERT_TRUE(server.echo.destroyed.Wait());

  // Changed only after the first connection has ended, so the script affects just the second
  // handshake. SetUp resets the double before the next test.
  qtl_double::TheScript().server_alert = 48;
  ClientCalls refused;
  ASSERT_EQ(0, Connect(&refused, "plenth.test", &tls));
  ASSERT_TRUE(refused.setup_latch.Wait());
  EXPECT_EQ(ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE, refused.setup_error);
  // An empty task on the single loop gives a duplicate callback time to arrive, so the counts
  // below would reveal it.
  io_test::RunOnLoop(zyl_event_loop_group_get_loop_at(group_, 0), [] {});
  EXPECT_EQ(1, refused.setups.load());
  EXPECT_EQ(0, refused.shutdowns.load());

  // The listener goes before the TLS options and context it was created with.
  DestroyListener(listener, &server);
  zyl_tls_connection_options_clean_up(&tls);
  zyl_tls_ctx_release(ctx);
  zyl_tls_ctx_options_clean_up(&ctx_options);
}

// The raw listener lets the TCP connection complete, but nothing behind it answers the handshake.
// Set-up can therefore end only through the TLS timer.
TEST_F(BootstrapTest, SilentPeerEndsInANegotiationTimeout) {
  const int fd = io_test::RawListener(&port_);
  zyl_tls_ctx_options ctx_options;
  zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
  zyl_tls_ctx* ctx = zyl_tls_client_ctx_new(zyl_default_allocator(), &ctx_options);
  zyl_tls_connection_options tls;
  zyl_tls_connection_options_init_from_ctx(&tls, ctx);
  // Short enough to keep the test quick, and it must stay below the time that Latch::Wait allows.
  tls.timeout_ms = 200;
  resolver_.answer = {{"127.0.0.1", ZYL_ADDRESS_RECORD_TYPE_A}};
  ClientCalls client;
  ASSERT_EQ(0, Connect(&client, "plenth.test", &tls));
  ASSERT_TRUE(client.setup_latch.Wait());
  EXPECT_EQ(ZYL_IO_TLS_NEGOTIATION_TIMEOUT, client.setup_error);
  EXPECT_EQ(0, client.shutdowns.load());
  close(fd);
  zyl_tls_connection_options_clean_up(&tls);
  zyl_tls_ctx_release(ctx);
  zyl_tls_ctx_options_clean_up(&ctx_options);
}

// A channel request to localhost on a bootstrap that was never made, for the
// checks that stop the process before the bootstrap is used.
void RequestOnAnEmptyBootstrap(const zyl_socket_options& in_socket_options,
                               const zyl_tls_connection_options* in_tls) {
  // Zeroed, with no loop group or resolver, so this helper is fit only for requests that are
  // expected to stop the process first.
  zyl_client_bootstrap bootstrap = {};
  zyl_socket_channel_bootstrap_options channel_options = {};
  channel_options.bootstrap = &bootstrap;
  channel_options.host_name = "localhost";
  channel_options.socket_options = &in_socket_options;
  channel_options.tls_options = in_tls;
  channel_options.setup_callback = OnClientSetup;
  channel_options.shutdown_callback = OnClientShutdown;
  zyl_client_bootstrap_new_socket_channel(&channel_options);
}

// Meant for the child process of a death test. The logger writes fatal messages to stderr, the
// stream EXPECT_DEATH matches against, and being a local it is valid only until this function
// returns.
void ConnectBeforeInit() {
  zyl_logger logger;
  zyl_logger_standard_options options = {ZYL_LL_FATAL, nullptr, stderr};
  zyl_logger_init_noalloc(&logger, zyl_default_allocator(), &options);
  zyl_logger_set(&logger);
  RequestOnAnEmptyBootstrap(io_test::StreamOptions(ZYL_SOCKET_IPV4), nullptr);
}

// TLS over a datagram socket is a caller's broken contract, whatever the TLS
// options hold: the request stops before anything is allocated.
void ConnectTlsOverDatagram() {
  zyl_socket_options socket_options = io_test::StreamOptions(ZYL_SOCKET_IPV4);
  socket_options.type = ZYL_SOCKET_DGRAM;
  zyl_tls_connection_options tls = {};
  RequestOnAnEmptyBootstrap(socket_options, &tls);
}

// A resolver that reports success with no address breaks its contract.
class BootstrapResolverDeathTest : public BootstrapTest {};

// Suites whose names end in DeathTest are run by googletest before the others, which is why this
// case has its own class and is not part of BootstrapTest.
TEST_F(BootstrapResolverDeathTest, SuccessWithoutAnAddressStopsTheProcess) {
  // SetUp has already started the loop thread, and a plain fork would copy only the calling
  // thread. The threadsafe style starts the test binary again for the child, which goes through
  // SetUp itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  resolver_.answer.clear();
  ClientCalls calls;
  // The pattern accepts any line number, so the check may move within its source file without
  // breaking the test.
  EXPECT_DEATH(Connect(&calls), ":[0-9]+: host_addresses_len > 0\nExiting Application");
}

// Uses TEST and not the fixture, because SetUp would initialise the library and the condition
// under test would be gone.
TEST(BootstrapDeathTest, ChannelBeforeInitStopsTheProcess) {
  EXPECT_DEATH(ConnectBeforeInit(),
               "zyl_io_library_init\\(\\) must be called before using any functionality in zyl-c-io\\.");
}

TEST(BootstrapDeathTest, TlsOverADatagramSocketStopsTheProcess) {
  // The bars are escaped because a bare one means alternation in the pattern and would no longer
  // require the whole condition to appear.
  EXPECT_DEATH(ConnectTlsOverDatagram(),
               ":[0-9]+: tls_options == NULL \\|\\| socket_options->type == ZYL_SOCKET_STREAM\n");
}

}  // namespace

// The TLS channel handler and the ALPN handler over the qtl double: two
// channels on one loop whose left-most handlers pass bytes to each other.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "QtlDouble.h"
#include "zyl/common/array_list.h"
#include "zyl/common/string.h"
#include "zyl/io/io.h"
#include "zyl/io/tls_channel_handler.h"

using io_test::Latch;
using io_test::RunOnLoop;

namespace {

constexpr uint64_t kMs = 1000000ULL;

// The default allocator, or failing acquires while `fail` is set.
struct SwitchableAllocator {
  zyl_allocator base;
  bool fail = false;
};
SwitchableAllocator g_alloc;

void* SwitchAcquire(zyl_allocator*, size_t size) {
  return g_alloc.fail ? nullptr : zyl_mem_acquire(zyl_default_allocator(), size);
}
void SwitchRelease(zyl_allocator*, void* ptr) { zyl_mem_release(zyl_default_allocator(), ptr); }
void* SwitchRealloc(zyl_allocator*, void* old, size_t old_size, size_t new_size) {
  if (g_alloc.fail) return nullptr;
  void* ptr = old;
  return zyl_mem_realloc(zyl_default_allocator(), &ptr, old_size, new_size) == 0 ? ptr : nullptr;
}
void* SwitchCalloc(zyl_allocator*, size_t num, size_t size) {
  return g_alloc.fail ? nullptr : zyl_mem_calloc(zyl_default_allocator(), num, size);
}

// The left-most handler: records what is written and hands it to its peer
// as read messages on a later loop turn (as a socket would).
struct Wire {
  zyl_channel_handler base;
  zyl_channel_slot* slot = nullptr;
  Wire* peer = nullptr;
  bool hold = false;  // a silent peer: keeps everything
  std::string sent;
  size_t window_increments = 0;
};

struct Delivery {
  zyl_channel_task task;
  Wire* to;
  std::string bytes;
};

void DeliverNow(Wire* to, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    zyl_io_message* m =
        zyl_channel_acquire_message_from_pool(to->slot->channel, ZYL_IO_MESSAGE_APPLICATION_DATA, bytes.size() - at);
    ASSERT_NE(nullptr, m);
    const size_t n = std::min(m->message_data.capacity, bytes.size() - at);
    memcpy(m->message_data.buffer, bytes.data() + at, n);
    m->message_data.len = n;
    at += n;
    if (zyl_channel_slot_send_message(to->slot, m, ZYL_CHANNEL_DIR_READ) != 0) {
      zyl_mem_release(m->allocator, m);
      return;
    }
  }
}

void DeliverTask(zyl_channel_task*, void* arg, zyl_task_status status) {
  auto* d = static_cast<Delivery*>(arg);
  // A socket stops reading once its channel shuts down.
  if (status == ZYL_TASK_STATUS_RUN_READY && zyl_channel_get_state(d->to->slot->channel) < 2) {
    DeliverNow(d->to, d->bytes);
  }
  delete d;
}

Wire* OfWire(zyl_channel_handler* h) { return static_cast<Wire*>(h->impl); }

int WireWrite(zyl_channel_handler* h, zyl_channel_slot* slot, zyl_io_message* m) {
  Wire* w = OfWire(h);
  const std::string bytes(reinterpret_cast<char*>(m->message_data.buffer), m->message_data.len);
  w->sent += bytes;
  if (w->peer != nullptr && !w->hold) {
    auto* d = new Delivery{{}, w->peer, bytes};
    zyl_channel_task_init(&d->task, DeliverTask, d, "test_wire_delivery");
    zyl_channel_schedule_task_now(w->peer->slot->channel, &d->task);
  }
  if (m->on_completion != nullptr) m->on_completion(slot->channel, m, 0, m->user_data);
  zyl_mem_release(m->allocator, m);
  return 0;
}

zyl_channel_handler_vtable s_wire_vtable = {
    [](zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return -1; },
    WireWrite,
    [](zyl_channel_handler* h, zyl_channel_slot*, size_t size) {
      OfWire(h)->window_increments += size;
      return 0;
    },
    [](zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
      return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
    },
    [](zyl_channel_handler*) -> size_t { return SIZE_MAX; },
    [](zyl_channel_handler*) -> size_t { return 0; },
    [](zyl_channel_handler* h) { delete OfWire(h); },
    nullptr,
    nullptr};

// The right-most handler: records what reaches it.
struct App {
  zyl_channel_handler base;
  size_t initial_window = SIZE_MAX;
  std::vector<std::string> events;  // "P:<protocol>" for tag 1, "D:<data>" for data
  std::string data;
};

App* OfApp(zyl_channel_handler* h) { return static_cast<App*>(h->impl); }

int AppRead(zyl_channel_handler* h, zyl_channel_slot*, zyl_io_message* m) {
  App* a = OfApp(h);
  if (m->message_tag == ZYL_TLS_NEGOTIATED_PROTOCOL_MESSAGE) {
    zyl_tls_negotiated_protocol_message pm;
    memcpy(&pm, m->message_data.buffer, sizeof(pm));
    a->events.push_back("P:" + std::string(reinterpret_cast<char*>(pm.protocol.buffer), pm.protocol.len));
  } else {
    const std::string bytes(reinterpret_cast<char*>(m->message_data.buffer), m->message_data.len);
    a->events.push_back("D:" + bytes);
    a->data += bytes;
  }
  zyl_mem_release(m->allocator, m);
  return 0;
}

zyl_channel_handler_vtable s_app_vtable = {
    AppRead,
    [](zyl_channel_handler*, zyl_channel_slot*, zyl_io_message*) { return -1; },
    [](zyl_channel_handler*, zyl_channel_slot*, size_t) { return 0; },
    [](zyl_channel_handler*, zyl_channel_slot* slot, zyl_channel_direction dir, int err, bool immediate) {
      return zyl_channel_slot_on_handler_shutdown_complete(slot, dir, err, immediate);
    },
    [](zyl_channel_handler* h) -> size_t { return OfApp(h)->initial_window; },
    [](zyl_channel_handler*) -> size_t { return 0; },
    [](zyl_channel_handler* h) { delete OfApp(h); },
    nullptr,
    nullptr};

App* NewApp(size_t window = SIZE_MAX) {
  auto* a = new App;
  a->base = {&s_app_vtable, &g_alloc.base, nullptr, a};
  a->initial_window = window;
  return a;
}

struct Side {
  zyl_channel* channel = nullptr;
  Wire* wire = nullptr;
  App* app = nullptr;
  zyl_channel_slot* app_slot = nullptr;
  zyl_channel_handler* tls = nullptr;
  Latch setup;
  Latch shutdown;
  int shutdown_error = -1;
  int shutdown_calls = 0;
  int negotiation_calls = 0;
  int negotiation_error = -1;
  std::string data_read;  // through on_data_read
};

class TlsHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_alloc.base = {SwitchAcquire, SwitchRelease, SwitchRealloc, SwitchCalloc, nullptr};
    g_alloc.fail = false;
    qtl_double::Reset();
    zyl_io_library_init(zyl_default_allocator());
    io_test::g_fake_now = 1000 * kMs;
    loop_ = zyl_event_loop_new_default(zyl_default_allocator(), io_test::FakeClock);
    ASSERT_NE(nullptr, loop_);
    ASSERT_EQ(0, zyl_event_loop_run(loop_));
    zyl_tls_ctx_options options;
    zyl_tls_ctx_options_init_default_client(&options, zyl_default_allocator());
    ASSERT_EQ(0, zyl_tls_ctx_options_set_alpn_list(&options, "h2;http/1.1"));
    ctx_ = zyl_tls_client_ctx_new(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, ctx_);
    zyl_tls_ctx_options_clean_up(&options);
    zyl_tls_connection_options_init_from_ctx(&client_options_, ctx_);
    zyl_tls_connection_options_init_from_ctx(&server_options_, ctx_);
  }

  void TearDown() override {
    for (Side* side : {&client_, &server_}) {
      if (side->channel == nullptr) continue;
      zyl_channel_shutdown(side->channel, 0);
      Advance(60000);  // past any blinding delay
      EXPECT_TRUE(side->shutdown.Wait());
    }
    for (Side* side : {&client_, &server_}) {
      if (side->channel != nullptr) zyl_channel_destroy(side->channel);
    }
    RunOnLoop(loop_, [] {});
    zyl_tls_connection_options_clean_up(&client_options_);
    zyl_tls_connection_options_clean_up(&server_options_);
    zyl_tls_ctx_release(ctx_);
    zyl_event_loop_destroy(loop_);
    EXPECT_EQ(0, qtl_double::ConnectionsAlive());
    EXPECT_EQ(0, qtl_double::ConfigsAlive());
    zyl_io_library_clean_up();
  }

  static void OnNegotiation(zyl_channel_handler*, zyl_channel_slot*, int err, void* user_data) {
    auto* side = static_cast<Side*>(user_data);
    ++side->negotiation_calls;
    side->negotiation_error = err;
  }
  static void OnDataRead(zyl_channel_handler*, zyl_channel_slot*, zyl_byte_buf* buf, void* user_data) {
    static_cast<Side*>(user_data)->data_read.append(reinterpret_cast<char*>(buf->buffer), buf->len);
  }

  // A channel with a wire on the left.
  void NewChannel(Side* side, bool back_pressure) {
    zyl_channel_options options = {};
    options.event_loop = loop_;
    options.on_setup_completed = [](zyl_channel*, int, void* ud) { static_cast<Side*>(ud)->setup.CountDown(); };
    options.on_shutdown_completed = [](zyl_channel*, int err, void* ud) {
      auto* s = static_cast<Side*>(ud);
      s->shutdown_error = err;
      ++s->shutdown_calls;
      s->shutdown.CountDown();
    };
    options.setup_user_data = side;
    options.shutdown_user_data = side;
    options.enable_read_back_pressure = back_pressure;
    side->channel = zyl_channel_new(&g_alloc.base, &options);
    ASSERT_NE(nullptr, side->channel);
    ASSERT_TRUE(side->setup.Wait());
    side->wire = new Wire;
    side->wire->base = {&s_wire_vtable, &g_alloc.base, nullptr, side->wire};
    RunOnLoop(loop_, [&] {
      side->wire->slot = zyl_channel_slot_new(side->channel);
      ASSERT_EQ(0, zyl_channel_slot_set_handler(side->wire->slot, &side->wire->base));
    });
  }

  // The application handler at the right end, after the TLS handler.
  void AddApp(Side* side, App* app) {
    side->app = app;
    RunOnLoop(loop_, [&] {
      side->app_slot = zyl_channel_slot_new(side->channel);
      ASSERT_EQ(0, zyl_channel_slot_insert_end(side->channel, side->app_slot));
      ASSERT_EQ(0, zyl_channel_slot_set_handler(side->app_slot, &app->base));
    });
  }

  void AddServerTls(Side* side) {
    RunOnLoop(loop_, [&] {
      zyl_channel_slot* slot = zyl_channel_slot_new(side->channel);
      side->tls = zyl_tls_server_handler_new(&g_alloc.base, &server_options_, slot);
      ASSERT_NE(nullptr, side->tls);
      ASSERT_EQ(0, zyl_channel_slot_insert_right(side->wire->slot, slot));
      ASSERT_EQ(0, zyl_channel_slot_set_handler(slot, side->tls));
    });
  }

  void StartServer(bool back_pressure = false, App* app = NewApp()) {
    NewChannel(&server_, back_pressure);
    zyl_tls_connection_options_set_callbacks(&server_options_, OnNegotiation, OnDataRead, nullptr, &server_);
    AddServerTls(&server_);
    if (app != nullptr) AddApp(&server_, app);
  }

  // The client side, negotiating at once through zyl_channel_setup_client_tls.
  void StartClient(bool back_pressure = false, App* app = NewApp()) {
    NewChannel(&client_, back_pressure);
    if (server_.wire != nullptr) {
      client_.wire->peer = server_.wire;
      server_.wire->peer = client_.wire;
    }
    zyl_tls_connection_options_set_callbacks(&client_options_, OnNegotiation, OnDataRead, nullptr, &client_);
    // The application goes in first so that it is there when the handshake ends.
    if (app != nullptr) AddApp(&client_, app);
    RunOnLoop(loop_, [&] {
      ASSERT_EQ(0, zyl_channel_setup_client_tls(client_.wire->slot, &client_options_));
      client_.tls = client_.wire->slot->adj_right->handler;
    });
  }

  void Settle() {
    for (int i = 0; i < 8; ++i) RunOnLoop(loop_, [] {});
  }
  void Advance(uint64_t ms) {
    io_test::g_fake_now += ms * kMs;
    Settle();
  }
  // Sends text from the app slot of a side in the write direction.
  int Write(Side* side, const std::string& text, int* last_error = nullptr) {
    int rc = 0;
    RunOnLoop(loop_, [&] {
      zyl_io_message* m = zyl_channel_acquire_message_from_pool(side->channel, ZYL_IO_MESSAGE_APPLICATION_DATA,
                                                                text.size());
      ASSERT_NE(nullptr, m);
      memcpy(m->message_data.buffer, text.data(), text.size());
      m->message_data.len = text.size();
      rc = zyl_channel_slot_send_message(side->app_slot, m, ZYL_CHANNEL_DIR_WRITE);
      if (rc != 0) {
        if (last_error != nullptr) *last_error = zyl_last_error();
        zyl_mem_release(m->allocator, m);
      }
    });
    return rc;
  }

  zyl_event_loop* loop_ = nullptr;
  zyl_tls_ctx* ctx_ = nullptr;
  zyl_tls_connection_options client_options_;
  zyl_tls_connection_options server_options_;
  Side client_;
  Side server_;
};

TEST_F(TlsHandlerTest, HandshakeAgreesOnAlpnAndServerNameThenDataFlows) {
  zyl_byte_cursor name = zyl_byte_cursor_from_c_str("localhost");
  ASSERT_EQ(0, zyl_tls_connection_options_set_server_name(&client_options_, zyl_default_allocator(), &name));
  ASSERT_EQ(0, zyl_tls_connection_options_set_alpn_list(&server_options_, zyl_default_allocator(), "http/1.1;h2"));
  client_options_.advertise_alpn_message = true;
  StartServer();
  StartClient();
  Settle();
  EXPECT_EQ(1, client_.negotiation_calls);
  EXPECT_EQ(0, client_.negotiation_error);
  EXPECT_EQ(1, server_.negotiation_calls);
  EXPECT_EQ(0, server_.negotiation_error);
  RunOnLoop(loop_, [&] {
    zyl_byte_buf protocol = zyl_tls_handler_protocol(client_.tls);
    EXPECT_TRUE(zyl_byte_buf_eq_c_str(&protocol, "h2"));  // the client's first choice
    zyl_byte_buf server_name = zyl_tls_handler_server_name(server_.tls);
    EXPECT_TRUE(zyl_byte_buf_eq_c_str(&server_name, "localhost"));
    zyl_array_list stats;
    zyl_array_list_init_dynamic(&stats, zyl_default_allocator(), 1, sizeof(void*));
    client_.tls->vtable->gather_statistics(client_.tls, &stats);
    void* raw = nullptr;
    zyl_array_list_get_at(&stats, &raw, 0);
    auto* tls_stats = static_cast<zyl_crt_statistics_tls*>(raw);
    EXPECT_EQ(ZYL_CRT_STAT_CAT_TLS, tls_stats->category);
    EXPECT_EQ(ZYL_TLS_NEGOTIATION_STATUS_SUCCESS, tls_stats->handshake_status);
    EXPECT_EQ(1000 * kMs, tls_stats->handshake_start_ns);
    client_.tls->vtable->reset_statistics(client_.tls);  // a reporting interval keeps the handshake's record
    EXPECT_EQ(ZYL_TLS_NEGOTIATION_STATUS_SUCCESS, tls_stats->handshake_status);
    zyl_array_list_clean_up(&stats);
  });
  const std::vector<qtl_double::ConnectionRecord> conns = qtl_double::Connections();
  ASSERT_EQ(2u, conns.size());
  EXPECT_EQ(0, conns[0].mode);  // the server's, made first
  EXPECT_EQ(1, conns[1].mode);
  EXPECT_TRUE(conns[0].blinding_self_service && conns[1].blinding_self_service);
  EXPECT_EQ("localhost", conns[1].server_name);
  EXPECT_EQ((std::vector<std::string>{"http/1.1", "h2"}), conns[0].protocols);

  ASSERT_EQ(0, Write(&client_, "ping"));
  ASSERT_EQ(0, Write(&server_, "pong"));
  Settle();
  EXPECT_EQ(std::vector<std::string>{"D:ping"}, server_.app->events);  // no protocol message: not asked for
  EXPECT_EQ((std::vector<std::string>{"P:h2", "D:pong"}), client_.app->events);
  EXPECT_EQ("ping", server_.data_read);
  EXPECT_EQ("pong", client_.data_read);
}

TEST_F(TlsHandlerTest, WindowsWidenForRecordOverheadAndBufferedRecordsAreReadOnIncrement) {
  const struct {
    size_t app_window;
    size_t tls_window;
  } cases[] = {{16384, 16437}, {32768, 32874}};
  for (const auto& c : cases) {
    Side side;
    NewChannel(&side, true);
    AddServerTls(&side);
    AddApp(&side, NewApp(c.app_window));
    Settle();
    RunOnLoop(loop_, [&] {
      EXPECT_EQ(c.tls_window, side.wire->slot->adj_right->window_size);
      EXPECT_EQ(c.tls_window, side.wire->window_increments);
    });
    zyl_channel_shutdown(side.channel, 0);
    ASSERT_TRUE(side.shutdown.Wait());
    zyl_channel_destroy(side.channel);
  }

  // Handshake bytes are given back to the window, and decrypted data the
  // application has no room for waits in qtl until the window opens.
  StartServer(true, NewApp(1000));
  StartClient();
  Settle();
  ASSERT_EQ(0, server_.negotiation_error);
  size_t hello_bytes = 0;
  RunOnLoop(loop_, [&] {
    hello_bytes = client_.wire->sent.size();
    // The initial window stays above what the application asked for and
    // is restored after the handshake consumed part of it.
    EXPECT_EQ(7168u, server_.wire->slot->adj_right->window_size);
  });
  ASSERT_GT(hello_bytes, 0u);
  ASSERT_EQ(0, Write(&client_, std::string(3000, 'x')));
  Settle();
  EXPECT_EQ(1000u, server_.app->data.size());
  RunOnLoop(loop_, [&] { zyl_channel_slot_increment_read_window(server_.app_slot, 1500); });
  Settle();
  EXPECT_EQ(2500u, server_.app->data.size());
  RunOnLoop(loop_, [&] { zyl_channel_slot_increment_read_window(server_.app_slot, 5000); });
  Settle();
  EXPECT_EQ(std::string(3000, 'x'), server_.app->data);
}

TEST_F(TlsHandlerTest, WriteBeforeHandshakeIsRefused) {
  StartClient();  // nobody answers
  int error = 0;
  EXPECT_EQ(-1, Write(&client_, "early", &error));
  EXPECT_EQ(ZYL_IO_TLS_ERROR_NOT_NEGOTIATED, error);
  EXPECT_EQ(0, client_.negotiation_calls);
}

TEST_F(TlsHandlerTest, NegotiationTimesOutOnTheLoopClock) {
  client_options_.timeout_ms = 200;
  StartClient();
  Advance(199);
  EXPECT_EQ(0, client_.shutdown_calls);
  Advance(1);
  ASSERT_TRUE(client_.shutdown.Wait());
  EXPECT_EQ(ZYL_IO_TLS_NEGOTIATION_TIMEOUT, client_.shutdown_error);
}

TEST_F(TlsHandlerTest, ZeroTimeoutArmsNothing) {
  client_options_.timeout_ms = 0;
  StartClient();
  Advance(3600 * 1000);
  EXPECT_EQ(0, client_.shutdown_calls);
}

TEST_F(TlsHandlerTest, RefusedHandshakeFailsBothSidesAndDelaysTheClosingAlert) {
  qtl_double::TheScript().server_alert = 40;
  qtl_double::TheScript().failure_delay_ns = 5000 * kMs;
  StartServer();
  StartClient();
  Settle();
  EXPECT_EQ(1, client_.negotiation_calls);
  EXPECT_EQ(ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE, client_.negotiation_error);
  EXPECT_EQ(ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE, server_.negotiation_error);
  // Both channels are shutting down, each waiting out its blinding delay
  // before the closing alert goes out.
  Advance(4999);
  EXPECT_EQ(0, client_.shutdown_calls);
  EXPECT_EQ(0, qtl_double::Connections()[1].shutdown_calls);
  Advance(1);
  ASSERT_TRUE(client_.shutdown.Wait());
  ASSERT_TRUE(server_.shutdown.Wait());
  EXPECT_EQ(ZYL_IO_TLS_ERROR_NEGOTIATION_FAILURE, client_.shutdown_error);
  EXPECT_EQ(1, qtl_double::Connections()[1].shutdown_calls);
  RunOnLoop(loop_, [&] {
    const std::string alert = qtl_double::Frame(qtl_double::kAlert, std::string(1, '\0'));
    EXPECT_EQ(alert, client_.wire->sent.substr(client_.wire->sent.size() - alert.size()));
  });
}

TEST_F(TlsHandlerTest, GracefulCloseReachesThePeerAndSocketCloseSendsNoAlert) {
  StartServer();
  StartClient();
  Settle();
  ASSERT_EQ(0, client_.negotiation_error);
  zyl_channel_shutdown(client_.channel, 0);
  Settle();
  ASSERT_TRUE(client_.shutdown.Wait());
  ASSERT_TRUE(server_.shutdown.Wait());  // the peer's close_notify reads as end of stream
  EXPECT_EQ(0, server_.shutdown_error);
  EXPECT_EQ(1, qtl_double::Connections()[1].shutdown_calls);
  // The server's own write side then sends its alert; a closed socket would not.
  EXPECT_EQ(1, qtl_double::Connections()[0].shutdown_calls);

  Side other;
  zyl_tls_connection_options options;
  zyl_tls_connection_options_init_from_ctx(&options, ctx_);
  NewChannel(&other, false);
  RunOnLoop(loop_, [&] { ASSERT_EQ(0, zyl_channel_setup_client_tls(other.wire->slot, &options)); });
  const size_t hello = other.wire->sent.size();
  zyl_channel_shutdown(other.channel, ZYL_IO_SOCKET_CLOSED);
  ASSERT_TRUE(other.shutdown.Wait());
  EXPECT_EQ(ZYL_IO_SOCKET_CLOSED, other.shutdown_error);
  EXPECT_EQ(hello, other.wire->sent.size());
  EXPECT_EQ(0, qtl_double::Connections()[2].shutdown_calls);
  zyl_channel_destroy(other.channel);
  zyl_tls_connection_options_clean_up(&options);
}

TEST_F(TlsHandlerTest, EmptyPoolShutsTheChannelDownAndKeepsTheQueuedMessage) {
  StartServer();
  StartClient();
  Settle();
  ASSERT_EQ(0, server_.negotiation_error);
  RunOnLoop(loop_, [&] {
    // The incoming record comes from the pool first; then the pool is drained.
    const std::string record = qtl_double::Frame(qtl_double::kData, "data");
    zyl_io_message* in =
        zyl_channel_acquire_message_from_pool(server_.channel, ZYL_IO_MESSAGE_APPLICATION_DATA, record.size());
    ASSERT_NE(nullptr, in);
    memcpy(in->message_data.buffer, record.data(), record.size());
    in->message_data.len = record.size();
    std::vector<zyl_io_message*> held;
    g_alloc.fail = true;
    while (zyl_io_message* m = zyl_channel_acquire_message_from_pool(server_.channel,
                                                                     ZYL_IO_MESSAGE_APPLICATION_DATA, 16384)) {
      held.push_back(m);
    }
    EXPECT_EQ(0, zyl_channel_slot_send_message(server_.wire->slot, in, ZYL_CHANNEL_DIR_READ));
    g_alloc.fail = false;
    for (zyl_io_message* m : held) zyl_mem_release(m->allocator, m);
  });
  ASSERT_TRUE(server_.shutdown.Wait());
  EXPECT_EQ(ZYL_ERROR_OOM, server_.shutdown_error);
}

TEST_F(TlsHandlerTest, HandlerCreationFailuresLeaveNothingBehind) {
  Side side;
  NewChannel(&side, false);
  const std::string long_name(256, 'n');
  const struct {
    const char* alpn;
    const char* server_name;
    bool set_config_fails;
  } cases[] = {
      {"a;b;c;d;e", nullptr, false},
      {nullptr, long_name.c_str(), false},
      {nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    zyl_tls_connection_options options;
    zyl_tls_connection_options_init_from_ctx(&options, ctx_);
    if (c.alpn != nullptr) zyl_tls_connection_options_set_alpn_list(&options, zyl_default_allocator(), c.alpn);
    if (c.server_name != nullptr) {
      zyl_byte_cursor name = zyl_byte_cursor_from_c_str(c.server_name);
      zyl_tls_connection_options_set_server_name(&options, zyl_default_allocator(), &name);
    }
    qtl_double::TheScript().set_config_fails = c.set_config_fails;
    RunOnLoop(loop_, [&] {
      EXPECT_EQ(-1, zyl_channel_setup_client_tls(side.wire->slot, &options));
      EXPECT_EQ(ZYL_IO_TLS_CTX_ERROR, zyl_last_error());
      EXPECT_EQ(nullptr, side.wire->slot->adj_right);
    });
    EXPECT_EQ(0, qtl_double::ConnectionsAlive());
    zyl_tls_connection_options_clean_up(&options);
  }
  qtl_double::TheScript().set_config_fails = false;
  zyl_channel_shutdown(side.channel, 0);
  ASSERT_TRUE(side.shutdown.Wait());
  zyl_channel_destroy(side.channel);
}

struct AlpnChoice {
  std::string protocol;
  bool refuse = false;
  App* made = nullptr;
};

zyl_channel_handler* MakeForProtocol(zyl_channel_slot*, zyl_byte_buf* protocol, void* user_data) {
  auto* choice = static_cast<AlpnChoice*>(user_data);
  choice->protocol.assign(reinterpret_cast<char*>(protocol->buffer), protocol->len);
  if (choice->refuse) return nullptr;
  choice->made = NewApp();
  return &choice->made->base;
}

TEST_F(TlsHandlerTest, AlpnHandlerReplacesItselfWithTheProtocolsHandler) {
  StartServer();
  AlpnChoice choice;
  client_options_.advertise_alpn_message = true;
  NewChannel(&client_, false);
  client_.wire->peer = server_.wire;
  server_.wire->peer = client_.wire;
  RunOnLoop(loop_, [&] {
    zyl_channel_slot* alpn_slot = zyl_channel_slot_new(client_.channel);
    ASSERT_EQ(0, zyl_channel_slot_insert_right(client_.wire->slot, alpn_slot));
    zyl_channel_handler* alpn = zyl_tls_alpn_handler_new(&g_alloc.base, MakeForProtocol, &choice);
    ASSERT_NE(nullptr, alpn);
    ASSERT_EQ(0, zyl_channel_slot_set_handler(alpn_slot, alpn));
    ASSERT_EQ(0, zyl_channel_setup_client_tls(client_.wire->slot, &client_options_));
  });
  Settle();
  EXPECT_EQ("h2", choice.protocol);
  ASSERT_NE(nullptr, choice.made);
  client_.app = choice.made;
  ASSERT_EQ(0, Write(&server_, "after alpn"));
  Settle();
  EXPECT_EQ(std::vector<std::string>{"D:after alpn"}, choice.made->events);
}

TEST_F(TlsHandlerTest, AlpnHandlerRefusesDataAndUnhandledProtocols) {
  Side side;
  NewChannel(&side, false);
  AlpnChoice choice;
  choice.refuse = true;
  RunOnLoop(loop_, [&] {
    zyl_channel_slot* alpn_slot = zyl_channel_slot_new(side.channel);
    ASSERT_EQ(0, zyl_channel_slot_insert_right(side.wire->slot, alpn_slot));
    zyl_channel_handler* alpn = zyl_tls_alpn_handler_new(&g_alloc.base, MakeForProtocol, &choice);
    ASSERT_EQ(0, zyl_channel_slot_set_handler(alpn_slot, alpn));
    EXPECT_EQ(sizeof(zyl_tls_negotiated_protocol_message), alpn->vtable->initial_window_size(alpn));
    zyl_io_message* m = zyl_channel_acquire_message_from_pool(side.channel, ZYL_IO_MESSAGE_APPLICATION_DATA, 16);
    m->message_data.len = 4;
    EXPECT_EQ(-1, zyl_channel_slot_send_message(side.wire->slot, m, ZYL_CHANNEL_DIR_READ));
    EXPECT_EQ(ZYL_IO_MISSING_ALPN_MESSAGE, zyl_last_error());
    static char h2[] = "h2";
    zyl_tls_negotiated_protocol_message pm = {zyl_byte_buf_from_c_str(h2)};
    m->message_tag = ZYL_TLS_NEGOTIATED_PROTOCOL_MESSAGE;
    memcpy(m->message_data.buffer, &pm, sizeof(pm));
    m->message_data.len = sizeof(pm);
    EXPECT_EQ(-1, zyl_channel_slot_send_message(side.wire->slot, m, ZYL_CHANNEL_DIR_READ));
    EXPECT_EQ(ZYL_IO_UNHANDLED_ALPN_PROTOCOL_MESSAGE, zyl_last_error());
    EXPECT_EQ(alpn_slot, side.wire->slot->adj_right);  // still in place
    zyl_mem_release(m->allocator, m);
  });
  EXPECT_EQ("h2", choice.protocol);
  zyl_channel_shutdown(side.channel, 0);
  ASSERT_TRUE(side.shutdown.Wait());
  zyl_channel_destroy(side.channel);
}

}  // namespace

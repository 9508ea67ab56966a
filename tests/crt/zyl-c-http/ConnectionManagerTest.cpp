// The connection manager against Python's http.server, which reports every
// connection it accepts and every one that ends; connect failures and
// timing-free orderings come through the manager's system table.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "zyl/http/connection_manager.h"
#include "zyl/http/connection_monitor.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/io/channel.h"

using io_test::Eventually;
using io_test::Latch;

namespace {

// One acquisition's outcome.
struct Waiter {
  Latch done;
  std::atomic<zyl_http_connection*> connection{nullptr};
  std::atomic<int> error{-1};
  std::atomic<bool> on_channel_thread{false};
  std::atomic<int> calls{0};
  bool given_back = false;  // the vended connection went back to the manager

  static void OnAcquired(zyl_http_connection* connection, int error, void* ud) {
    auto* w = static_cast<Waiter*>(ud);
    w->connection = connection;
    w->error = error;
    if (connection != nullptr) {
      w->on_channel_thread = zyl_channel_thread_is_callers_thread(zyl_http_connection_get_channel(connection));
    }
    ++w->calls;
    w->done.CountDown();
  }
};

// Counts create-connection calls; can hold connects back for the test to
// start when the order it checks is in place.
struct SystemTable {
  static SystemTable* current;
  zyl_http_connection_manager_system_vtable table = *zyl_http_connection_manager_default_system_vtable();
  std::mutex mutex;
  int creates = 0;
  int hold_from = -1;  // calls from this index on are held
  struct Held {
    zyl_http_client_connection_options options;
    bool started;
  };
  std::vector<Held> held;

  SystemTable() {
    current = this;
    table.create_connection = [](const zyl_http_client_connection_options* options) {
      SystemTable* t = current;
      std::lock_guard<std::mutex> lock(t->mutex);
      const int index = t->creates++;
      if (t->hold_from >= 0 && index >= t->hold_from) {
        t->held.push_back({*options, false});
        return 0;
      }
      return zyl_http_client_connect(options);
    };
  }
  ~SystemTable() { current = nullptr; }
  int Creates() {
    std::lock_guard<std::mutex> lock(mutex);
    return creates;
  }
  // Starts the i-th held connect for real; -1 when there is none to start.
  int StartHeld(size_t i) {
    zyl_http_client_connection_options options;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (i >= held.size() || held[i].started) return -1;
      held[i].started = true;
      options = held[i].options;
    }
    return zyl_http_client_connect(&options);
  }
  // Fails every held connect the test has not started, as a refused connect
  // would: the manager cannot shut down while one is in flight.
  void FailUnstarted() {
    std::vector<zyl_http_client_connection_options> left;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (Held& h : held) {
        if (!h.started) left.push_back(h.options);
        h.started = true;
      }
    }
    for (const zyl_http_client_connection_options& options : left) {
      options.on_setup(nullptr, ZYL_IO_SOCKET_CONNECTION_REFUSED, options.user_data);
    }
  }
};
SystemTable* SystemTable::current = nullptr;

class ConnectionManagerTest : public http_test::RuntimeTest {
 protected:
  // Ends whatever a case left behind (its references, held connects, vended
  // connections), so that a failed assertion ends the case instead of leaving
  // the manager, and with it the loop's thread, alive for good.
  void TearDown() override {
    if (manager_ != nullptr) {
      // The shut-down fails the queued acquisitions; one being handed over on
      // its channel's thread completes there.
      while (manager_refs_ > 0) ReleaseManager();
      for (const std::unique_ptr<Waiter>& w : waiters_) EXPECT_TRUE(w->done.Wait());
      for (const std::unique_ptr<Waiter>& w : waiters_) {
        if (w->connection.load() != nullptr && !w->given_back) GiveBack(w.get());
      }
      table_.FailUnstarted();
      EXPECT_TRUE(manager_gone_.Wait());
    }
    http_test::RuntimeTest::TearDown();
    if (server_pid_ > 0) kill(server_pid_, SIGTERM);
    if (reader_.joinable()) reader_.join();
    if (server_ != nullptr) pclose(server_);
  }

  uint16_t StartOrigin() {
    server_ = popen("exec python3 " POOL_ORIGIN_SERVER, "r");
    EXPECT_NE(nullptr, server_);
    int port = 0;
    EXPECT_EQ(2, fscanf(server_, "%d %d", &port, &server_pid_));
    reader_ = std::thread([this] {
      char line[64];
      while (fgets(line, sizeof(line), server_) != nullptr) {
        if (strncmp(line, "open", 4) == 0) ++opened_;
        if (strncmp(line, "close", 5) == 0) ++closed_;
      }
    });
    return static_cast<uint16_t>(port);
  }

  void NewManager(uint16_t port, size_t max_connections, uint64_t idle_ms = 0) {
    zyl_http_connection_manager_options options = {};
    options.bootstrap = client_bootstrap_;
    options.socket_options = &socket_options_;
    options.host = zyl_byte_cursor_from_c_str("127.0.0.1");
    options.port = port;
    options.max_connections = max_connections;
    options.max_connection_idle_in_milliseconds = idle_ms;
    options.shutdown_complete_user_data = this;
    options.shutdown_complete_callback = [](void* ud) {
      auto* t = static_cast<ConnectionManagerTest*>(ud);
      ++t->shutdown_calls_;
      t->manager_gone_.CountDown();
    };
    manager_ = zyl_http_connection_manager_new(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, manager_);
    manager_refs_ = 1;
    zyl_http_connection_manager_set_system_vtable(manager_, &table_.table);
  }

  void AcquireManager() {
    zyl_http_connection_manager_acquire(manager_);
    ++manager_refs_;
  }
  void ReleaseManager() {
    --manager_refs_;
    zyl_http_connection_manager_release(manager_);
  }

  // Gives the acquisition's connection back to the manager.
  void GiveBack(Waiter* w) {
    w->given_back = true;
    ASSERT_EQ(0, zyl_http_connection_manager_release_connection(manager_, w->connection));
  }

  Waiter* Acquire() {
    waiters_.emplace_back(new Waiter());
    Waiter* w = waiters_.back().get();
    zyl_http_connection_manager_acquire_connection(manager_, Waiter::OnAcquired, w);
    return w;
  }

  // A GET on a vended connection, waited for.
  void Get(zyl_http_connection* connection, const char* path) {
    zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
    zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str("GET"));
    zyl_http_message_set_request_path(request, zyl_byte_cursor_from_c_str(path));
    zyl_http_header host = {zyl_byte_cursor_from_c_str("Host"), zyl_byte_cursor_from_c_str("127.0.0.1"),
                            ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
    zyl_http_message_add_header(request, host);
    struct Done {
      Latch latch;
      int error = -1;
    } done;
    zyl_http_make_request_options options = {};
    options.self_size = sizeof(options);
    options.request = request;
    options.user_data = &done;
    options.on_complete = [](zyl_http_stream*, int error, void* ud) {
      static_cast<Done*>(ud)->error = error;
      static_cast<Done*>(ud)->latch.CountDown();
    };
    zyl_http_stream* stream = zyl_http_connection_make_request(connection, &options);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(0, zyl_http_stream_activate(stream));
    EXPECT_TRUE(done.latch.Wait());
    EXPECT_EQ(0, done.error);
    zyl_http_stream_release(stream);
    zyl_http_message_release(request);
  }

  SystemTable table_;
  // Alive while a reference, a vended connection or a connect is left.
  zyl_http_connection_manager* manager_ = nullptr;
  int manager_refs_ = 0;  // references this case holds
  Latch manager_gone_{1};
  std::atomic<int> shutdown_calls_{0};
  std::vector<std::unique_ptr<Waiter>> waiters_;
  std::atomic<int> opened_{0};
  std::atomic<int> closed_{0};
  FILE* server_ = nullptr;
  int server_pid_ = 0;
  std::thread reader_;
};

TEST_F(ConnectionManagerTest, TwoConnectionsServeThreeAcquisitionsAndTheLastReturnedIsReused) {
  NewManager(StartOrigin(), 2);
  Waiter* a = Acquire();
  Waiter* b = Acquire();
  Waiter* c = Acquire();
  ASSERT_TRUE(a->done.Wait());
  ASSERT_TRUE(b->done.Wait());
  ASSERT_NE(nullptr, a->connection.load());
  ASSERT_NE(nullptr, b->connection.load());
  EXPECT_NE(a->connection.load(), b->connection.load());
  EXPECT_EQ(2, table_.Creates());
  EXPECT_TRUE(Eventually([&] { return opened_ == 2; }));
  EXPECT_EQ(0, c->calls.load());

  // The third is served by the first connection given back, on its thread.
  Get(b->connection, "/");
  GiveBack(b);
  ASSERT_TRUE(c->done.Wait());
  EXPECT_EQ(b->connection.load(), c->connection.load());
  EXPECT_TRUE(c->on_channel_thread);

  // With two idle, the most recently returned one is vended next.
  GiveBack(a);
  GiveBack(c);
  Waiter* d = Acquire();
  ASSERT_TRUE(d->done.Wait());
  EXPECT_EQ(c->connection.load(), d->connection.load());
  EXPECT_TRUE(d->on_channel_thread);
  GiveBack(d);
  EXPECT_EQ(2, table_.Creates());
  EXPECT_EQ(2, opened_.load());

  // Giving back more than was vended.
  EXPECT_EQ(-1, zyl_http_connection_manager_release_connection(manager_, d->connection));
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_MANAGER_VENDED_CONNECTION_UNDERFLOW, zyl_last_error());

  ReleaseManager();
  ASSERT_TRUE(manager_gone_.Wait());
  EXPECT_TRUE(Eventually([&] { return closed_ == 2; }));
  EXPECT_EQ(1, shutdown_calls_.load());
}

TEST_F(ConnectionManagerTest, ConnectionThePeerClosesIsNotPooled) {
  NewManager(StartOrigin(), 1);
  Waiter* a = Acquire();
  ASSERT_TRUE(a->done.Wait());
  ASSERT_NE(nullptr, a->connection.load());
  Get(a->connection, "/close");
  EXPECT_FALSE(zyl_http_connection_new_requests_allowed(a->connection));
  GiveBack(a);
  Waiter* b = Acquire();
  ASSERT_TRUE(b->done.Wait());
  ASSERT_NE(nullptr, b->connection.load());
  EXPECT_EQ(2, table_.Creates());
  EXPECT_TRUE(Eventually([&] { return opened_ == 2 && closed_ == 1; }));
  Get(b->connection, "/");
  GiveBack(b);
}

TEST_F(ConnectionManagerTest, IdleConnectionsAreCulled) {
  NewManager(StartOrigin(), 2, 200);
  Waiter* a = Acquire();
  ASSERT_TRUE(a->done.Wait());
  ASSERT_NE(nullptr, a->connection.load());
  Get(a->connection, "/");
  GiveBack(a);
  // The cull closes it; the server sees the close.
  EXPECT_TRUE(Eventually([&] { return closed_ == 1; }));
  Waiter* b = Acquire();
  ASSERT_TRUE(b->done.Wait());
  ASSERT_NE(nullptr, b->connection.load());
  EXPECT_EQ(2, table_.Creates());
  EXPECT_TRUE(Eventually([&] { return opened_ == 2; }));
  GiveBack(b);
}

TEST_F(ConnectionManagerTest, ConnectFailureFailsOnlyAcquisitionsWithoutAConnectInFlight) {
  NewManager(FreePort(), 2);
  table_.hold_from = 0;  // every connect waits for the test
  Waiter* a = Acquire();
  Waiter* b = Acquire();
  Waiter* c = Acquire();
  // Two connects for three acquisitions; the first one's refusal comes only
  // now, with all three queued.
  EXPECT_EQ(2, table_.Creates());
  ASSERT_EQ(0, table_.StartHeld(0));
  ASSERT_TRUE(a->done.Wait());
  ASSERT_TRUE(b->done.Wait());
  EXPECT_EQ(ZYL_IO_SOCKET_CONNECTION_REFUSED, a->error.load());
  EXPECT_EQ(ZYL_IO_SOCKET_CONNECTION_REFUSED, b->error.load());
  EXPECT_EQ(nullptr, a->connection.load());
  EXPECT_EQ(0, c->calls.load());
  EXPECT_EQ(2, table_.Creates());
  // The held connect fails too, and with it the last acquisition.
  ASSERT_EQ(0, table_.StartHeld(1));
  ASSERT_TRUE(c->done.Wait());
  EXPECT_EQ(ZYL_IO_SOCKET_CONNECTION_REFUSED, c->error.load());

  // A create call that fails at once fails its acquisition with its error.
  table_.table.create_connection = [](const zyl_http_client_connection_options*) {
    return zyl_raise_error(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED);
  };
  Waiter* d = Acquire();
  ASSERT_TRUE(d->done.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, d->error.load());
}

TEST_F(ConnectionManagerTest, LastReleaseFailsWaitersAndShutsDownAfterTheLastConnectionIsBack) {
  NewManager(StartOrigin(), 1);
  AcquireManager();
  Waiter* a = Acquire();
  ASSERT_TRUE(a->done.Wait());
  ASSERT_NE(nullptr, a->connection.load());
  Waiter* b = Acquire();
  Waiter* c = Acquire();
  ReleaseManager();  // one reference left
  EXPECT_EQ(0, b->calls.load());
  ReleaseManager();
  ASSERT_TRUE(b->done.Wait());
  ASSERT_TRUE(c->done.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN, b->error.load());
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN, c->error.load());
  Waiter* late = Acquire();
  ASSERT_TRUE(late->done.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_CONNECTION_MANAGER_SHUTTING_DOWN, late->error.load());
  EXPECT_EQ(0, shutdown_calls_.load());

  // The vended connection still works; giving it back closes it and ends the manager.
  Get(a->connection, "/");
  EXPECT_EQ(0, shutdown_calls_.load());
  GiveBack(a);
  ASSERT_TRUE(manager_gone_.Wait());
  EXPECT_EQ(1, shutdown_calls_.load());
  EXPECT_TRUE(Eventually([&] { return closed_ == 1; }));
  EXPECT_EQ(1, table_.Creates());
}

TEST_F(ConnectionManagerTest, InvalidOptions) {
  logger_.reset(new http_test::CapturingLogger());
  zyl_http_connection_manager_options options = {};
  options.bootstrap = client_bootstrap_;
  options.socket_options = &socket_options_;
  options.host = zyl_byte_cursor_from_c_str("127.0.0.1");
  options.max_connections = 0;
  EXPECT_EQ(nullptr, zyl_http_connection_manager_new(zyl_default_allocator(), &options));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_TRUE(logger_->Has("Invalid options - max_connections cannot be 0"));
  options.max_connections = 1;
  options.socket_options = nullptr;
  EXPECT_EQ(nullptr, zyl_http_connection_manager_new(zyl_default_allocator(), &options));
  EXPECT_TRUE(logger_->Has("Invalid options - socket_options is null"));
  EXPECT_EQ(nullptr, zyl_http_connection_manager_new(zyl_default_allocator(), nullptr));
  EXPECT_TRUE(logger_->Has("Invalid options - options is null"));
}

}  // namespace

namespace {

// The manager's connections carry its monitoring options: a response that
// trickles in at 500 bytes a second ends with the channel closed.
TEST_F(ConnectionManagerTest, TricklingPeerIsClosedByTheThroughputMonitor) {
  const uint16_t port = StartOrigin();
  zyl_http_connection_monitoring_options monitoring = {1000, 2, nullptr, nullptr};
  zyl_http_connection_manager_options options = {};
  options.bootstrap = client_bootstrap_;
  options.socket_options = &socket_options_;
  options.host = zyl_byte_cursor_from_c_str("127.0.0.1");
  options.port = port;
  options.max_connections = 1;
  options.monitoring_options = &monitoring;
  options.shutdown_complete_user_data = &manager_gone_;
  options.shutdown_complete_callback = [](void* ud) { static_cast<Latch*>(ud)->CountDown(); };
  manager_ = zyl_http_connection_manager_new(zyl_default_allocator(), &options);
  ASSERT_NE(nullptr, manager_);
  manager_refs_ = 1;
  Waiter* a = Acquire();
  ASSERT_TRUE(a->done.Wait());
  ASSERT_NE(nullptr, a->connection.load());

  zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
  zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str("GET"));
  zyl_http_message_set_request_path(request, zyl_byte_cursor_from_c_str("/trickle"));
  struct Done {
    Latch latch;
    std::atomic<int> error{-1};
  } done;
  zyl_http_make_request_options request_options = {};
  request_options.self_size = sizeof(request_options);
  request_options.request = request;
  request_options.user_data = &done;
  request_options.on_complete = [](zyl_http_stream*, int error, void* ud) {
    static_cast<Done*>(ud)->error = error;
    static_cast<Done*>(ud)->latch.CountDown();
  };
  zyl_http_stream* stream = zyl_http_connection_make_request(a->connection, &request_options);
  ASSERT_NE(nullptr, stream);
  ASSERT_EQ(0, zyl_http_stream_activate(stream));
  ASSERT_TRUE(done.latch.Wait());
  EXPECT_EQ(ZYL_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE, done.error.load());
  EXPECT_FALSE(zyl_http_connection_is_open(a->connection));
  zyl_http_stream_release(stream);
  zyl_http_message_release(request);
  GiveBack(a);
}

}  // namespace

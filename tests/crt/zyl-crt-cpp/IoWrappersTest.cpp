// The wrapper's event-loop group, default host resolver, client bootstrap and
// socket options.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "QtlDouble.h"
#include "zyl/common/error.h"
#include "zyl/common/system_info.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/EventLoopGroup.h"
#include "zyl/crt/io/HostResolver.h"
#include "zyl/crt/io/SocketOptions.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/io.h"

using namespace Zyl::Crt;
using namespace Zyl::Crt::Io;

namespace {

// Counts live blocks; refuses every acquisition from the given one on (0: never).
struct CountingAllocator {
  // The part handed to the runtime; its impl pointer leads the two functions below back to the
  // counters.
  zyl_allocator base;
  // Atomic because blocks may be freed on a thread other than the one that made them.
  std::atomic<int> live{0};
  std::atomic<int> acquired{0};
  int fail_from = 0;

  // impl holds this object's address, so an instance must stay where it was built and must not be
  // copied while its base is in use.
  CountingAllocator() {
    base = {};
    base.mem_acquire = [](zyl_allocator* allocator, size_t size) -> void* {
      auto* self = static_cast<CountingAllocator*>(allocator->impl);
      // Refused calls are counted too. With fail_from 2 the first acquisition gets index 1 and
      // succeeds; the second gets index 2 and returns null, as does each one after it.
      const int index = ++self->acquired;
      if (self->fail_from != 0 && index >= self->fail_from) {
        return nullptr;
      }
      ++self->live;
      // The memory comes from the default allocator and the release below returns it there, so the
      // pair must stay matched.
      return zyl_mem_acquire(zyl_default_allocator(), size);
    };
    base.mem_release = [](zyl_allocator* allocator, void* ptr) {
      --static_cast<CountingAllocator*>(allocator->impl)->live;
      zyl_mem_release(zyl_default_allocator(), ptr);
    };
    base.impl = this;
  }
};

class IoWrappersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_double::Reset();
    zyl_io_library_init(zyl_default_allocator());
  }
  // Runs after the locals of the test body are destroyed, so the wrappers let go of their handles
  // before the library is cleaned up.
  void TearDown() override { zyl_io_library_clean_up(); }
};

TEST_F(IoWrappersTest, GroupOfZeroThreadsTakesTheRuntimeDefault) {
  EventLoopGroup group(0);
  ASSERT_TRUE(static_cast<bool>(group));
  EXPECT_EQ(0, group.LastError());
  const size_t processors = zyl_system_info_processor_count();
  // Half the processors, but at least one loop: 8 processors give 4, and a single one gives 1 / 2
  // = 0 and so 1.
  const size_t expected = processors / 2 > 0 ? processors / 2 : 1;
  EXPECT_EQ(expected, zyl_event_loop_group_get_loop_count(group.GetUnderlyingHandle()));

  EventLoopGroup two(2);
  EXPECT_EQ(2u, zyl_event_loop_group_get_loop_count(two.GetUnderlyingHandle()));
}

TEST_F(IoWrappersTest, MovedFromGroupReadsInvalidAndReleasesNothing) {
  EventLoopGroup group(1);
  zyl_event_loop_group* handle = group.GetUnderlyingHandle();
  EventLoopGroup moved(std::move(group));
  EXPECT_FALSE(static_cast<bool>(group));
  // A moved-from group has no error of its own to tell, but it must not read as 0 either, as that
  // would mean success.
  EXPECT_EQ(ZYL_ERROR_UNKNOWN, group.LastError());
  EXPECT_EQ(nullptr, group.GetUnderlyingHandle());
  EXPECT_EQ(handle, moved.GetUnderlyingHandle());

  // Starts with a group of its own, so the assignment has to give that one up before it takes over
  // the moved handle.
  EventLoopGroup other(1);
  other = std::move(moved);
  EXPECT_EQ(handle, other.GetUnderlyingHandle());
  EXPECT_FALSE(static_cast<bool>(moved));
  EXPECT_EQ(ZYL_ERROR_UNKNOWN, moved.LastError());
}

TEST_F(IoWrappersTest, ResolverFindsLocalhostAndRefusesAnEmptyCallback) {
  EventLoopGroup group(1);
  DefaultHostResolver resolver(group, 8, 30);
  ASSERT_TRUE(static_cast<bool>(resolver));
  EXPECT_EQ(30u, resolver.GetConfig()->max_ttl);
  EXPECT_EQ(zyl_default_dns_resolve, resolver.GetConfig()->impl);

  // Clears the thread's last error, so the code checked below can come only from the refused call.
  zyl_reset_error();
  EXPECT_FALSE(resolver.ResolveHost(String("localhost"), OnHostResolved()));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, LastError());

  std::promise<std::pair<size_t, int>> result;
  HostResolver* seen = nullptr;
  // Returns before the answer is there. The callback notes the resolver first and then fulfils the
  // promise, so seen may be read once the future is ready.
  ASSERT_TRUE(resolver.ResolveHost(String("localhost"),
                                   [&](HostResolver& from, const Vector<HostAddress>& addresses, int error) {
                                     seen = &from;
                                     result.set_value({addresses.size(), error});
                                   }));
  auto future = result.get_future();
  ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(10)));
  const auto outcome = future.get();
  EXPECT_EQ(0, outcome.second);
  // The number of addresses is left open, since localhost may resolve to IPv4, IPv6 or both.
  EXPECT_GT(outcome.first, 0u);
  EXPECT_EQ(&resolver, seen);
}

TEST_F(IoWrappersTest, BlockingShutdownWaitsForTheCallbackWhichRunsOnce) {
  // Outlives the test: the callback data is freed on the releasing thread.
  static CountingAllocator counting;
  // Declared outside the block below, because the callback and the holder thread still use these
  // while the bootstrap is being destroyed and after.
  std::atomic<int> calls{0};
  std::atomic<bool> releasing{false};
  std::thread holder;
  {
    EventLoopGroup group(1);
    DefaultHostResolver resolver(group, 8, 30);
    ClientBootstrap bootstrap(group, resolver, &counting.base);
    ASSERT_TRUE(static_cast<bool>(bootstrap));
    EXPECT_NE(nullptr, bootstrap.GetUnderlyingHandle());
    EXPECT_GT(counting.live.load(), 0);
    bootstrap.SetShutdownCompleteCallback([&] { ++calls; });
    bootstrap.EnableBlockingShutdown();
    // A second reference, as a connection still running on another thread
    // holds one: the runtime bootstrap shuts down only when that thread lets
    // it go, well after the wrapper's destructor has begun.
    zyl_client_bootstrap* handle = zyl_client_bootstrap_acquire(bootstrap.GetUnderlyingHandle());
    holder = std::thread([handle, &releasing] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Set before the release: the destructor can return as soon as the release starts the
      // shut-down, and the flag must be true by then.
      releasing = true;
      zyl_client_bootstrap_release(handle);
    });
  }
  // The destructor returned only once the shut-down had begun, which only
  // the other thread's release starts.
  EXPECT_TRUE(releasing.load());
  holder.join();
  // Two minutes at most, which no busy machine needs.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Waits for both conditions, because a callback that has run does not yet mean that its data has
  // been freed.
  while ((calls.load() == 0 || counting.live.load() != 0) && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Exactly one, so a callback that ran twice fails here as well.
  EXPECT_EQ(1, calls.load());
  EXPECT_EQ(0, counting.live.load());
}

TEST_F(IoWrappersTest, FailedBootstrapRecordsTheErrorAndFreesItsDataWithoutWaiting) {
  EventLoopGroup group(1);
  DefaultHostResolver resolver(group, 8, 30);
  // Static: the allocator outlives anything the runtime still frees later.
  static CountingAllocator counting;
  // A static keeps its counts when the test is repeated in one process, so the numbering starts
  // again before the refusal is set.
  counting.acquired = 0;
  counting.fail_from = 2;  // the callback data is made, the runtime bootstrap is not
  {
    ClientBootstrap bootstrap(group, resolver, &counting.base);
    EXPECT_FALSE(static_cast<bool>(bootstrap));
    EXPECT_EQ(ZYL_ERROR_OOM, bootstrap.LastError());
    EXPECT_EQ(nullptr, bootstrap.GetUnderlyingHandle());
    // Asked for on purpose although there is no runtime bootstrap: no shut-down callback will
    // come, so a destructor that waited for one would hang the test at the end of this block.
    bootstrap.EnableBlockingShutdown();
    // The one live block is the callback data, which the wrapper still owns and frees in its
    // destructor.
    EXPECT_EQ(1, counting.live.load());
  }
  EXPECT_EQ(0, counting.live.load());

  static CountingAllocator none;
  none.acquired = 0;
  // Refuses the very first acquisition, so not even the callback data exists; construction still
  // has to end with a recorded error.
  none.fail_from = 1;
  ClientBootstrap nothing(group, resolver, &none.base);
  EXPECT_EQ(ZYL_ERROR_OOM, nothing.LastError());
}

TEST(SocketOptionsTest, DefaultsAreAStreamIpv4SocketWithAThreeSecondTimeout) {
  SocketOptions options;
  EXPECT_EQ(SocketType::Stream, options.GetSocketType());
  EXPECT_EQ(SocketDomain::IPv4, options.GetSocketDomain());
  EXPECT_EQ(3000u, options.GetConnectTimeoutMs());
  EXPECT_EQ(0, options.GetKeepAliveIntervalSec());
  EXPECT_EQ(0, options.GetKeepAliveTimeoutSec());
  EXPECT_EQ(0, options.GetKeepAliveMaxFailedProbes());
  EXPECT_FALSE(options.GetKeepAlive());
  options.SetSocketDomain(SocketDomain::Local);
  options.SetKeepAlive(true);
  // Reads the setters' effect from the underlying runtime struct, not through the wrapper's own
  // getters.
  EXPECT_EQ(ZYL_SOCKET_LOCAL, options.GetImpl().domain);
  EXPECT_TRUE(options.GetImpl().keepalive);
}

}  // namespace

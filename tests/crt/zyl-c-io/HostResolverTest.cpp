// The default host resolver over a scripted resolve function that the test
// steps one resolution at a time, with a clock the test moves.
#include <gtest/gtest.h>

#include <netdb.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "IoTestSupport.h"
#include "host_resolver_private.h"
#include "zyl/common/thread.h"
#include "zyl/io/host_resolver.h"

using io_test::Eventually;
using io_test::Latch;

namespace {

// The clock counts nanoseconds, so tests can write spans in seconds: g_now starts at 1000 s, and
// adding 31 * kSecond takes it just past the 30 s max_ttl the fixture sets.
const uint64_t kSecond = 1000000000ULL;
// Atomic because the test body moves the time while host threads may be reading it through
// TestClock. It is global, so each fixture test resets it in SetUp.
std::atomic<uint64_t> g_now{1000 * kSecond};
int TestClock(uint64_t* now) {
  *now = g_now.load();
  return 0;
}

using Record = std::pair<std::string, zyl_address_record_type>;

// The resolve function: each call blocks until the test permits it, then
// answers with the current script.
class ScriptedDns {
 public:
  // Plain function that fits the resolver's callback slot; ud is the config's impl_data, which
  // must point to a ScriptedDns that outlives every thread resolving with it.
  static int Resolve(zyl_allocator* allocator, const zyl_string* host, zyl_array_list* out, void* ud) {
    return static_cast<ScriptedDns*>(ud)->Answer(allocator, host, out);
  }
  // Also decides the answer of a call that is already blocked at the gate, because Answer reads
  // the script only after its permit arrives. Tests rely on this: they change the script while the
  // next call is parked, then step it.
  void Set(std::vector<Record> records, int error = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_ = std::move(records);
    error_ = error;
  }
  // Lets the next n calls through (-1: every call from now on).
  void Allow(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    // -1 is sticky: once the gate is open, later finite grants leave it open. granted_ counts
    // finite grants only, so Step's arithmetic is meant for the time before Allow(-1).
    permits_ = (n < 0 || permits_ < 0) ? -1 : permits_ + n;
    granted_ += n < 0 ? 0 : n;
    cv_.notify_all();
  }
  // True once `count` calls have begun.
  bool WaitEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The counter only grows, so a call that began before this wait still satisfies it. After 30 s
    // it returns false, which turns a stuck thread into a test failure and not a hang.
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return entered_ >= count; });
  }
  int Entered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }
  // Lets the waiting resolution run and waits until its whole pass is done
  // (the next call began).
  bool Step() {
    // With no grants so far, this waits for call 1 to begin, permits it, then waits for call 2.
    // Call 2 can only stand for the end of pass 1 if a single host thread uses this object, and
    // the resolve period must be short enough for call 2 to come before WaitEntered gives up.
    int granted = 0;
    {
      // The lock covers only the read, since WaitEntered and Allow take the same non-recursive
      // mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      granted = granted_;
    }
    if (!WaitEntered(granted + 1)) return false;
    Allow(1);
    return WaitEntered(granted + 2);
  }

 private:
  int Answer(zyl_allocator* allocator, const zyl_string* host, zyl_array_list* out) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted before blocking, so the test can tell that a call is parked here and still hold back
    // its answer.
    ++entered_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return permits_ != 0; });
    // A finite permit is used up by one call; the open gate (-1) is left as it is.
    if (permits_ > 0) --permits_;
    // An error returns before anything is added to out, so a failing script never delivers records
    // as well.
    if (error_ != 0) return zyl_raise_error(error_);
    for (const Record& r : records_) {
      zyl_host_address address = {};
      address.allocator = allocator;
      // Each element gets its own host and address strings. They are not freed here but go with
      // the element in out, whose holder cleans them up, as Lookup does for the default resolve
      // function.
      address.host = zyl_string_new_from_string(allocator, host);
      address.address = zyl_string_new_from_c_str(allocator, r.first.c_str());
      address.record_type = r.second;
      zyl_array_list_push_back(out, &address);
    }
    return 0;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Record> records_;
  int error_ = 0;
  int permits_ = 0;
  int entered_ = 0;
  int granted_ = 0;
};

// Answers as the resolver gives them.
struct Answers {
  // Callbacks arrive on a host thread for queued requests and on the requesting thread for cached
  // ones, so the list needs a lock.
  std::mutex mutex;
  std::vector<std::pair<int, std::vector<Record>>> list;
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return list.size();
  }
  // Returns a copy, so the caller can inspect it without the lock while further answers arrive. An
  // index past the end throws.
  std::pair<int, std::vector<Record>> At(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return list.at(i);
  }
};

// Copies text and type out of the list, so the result stays valid after the callback returns or
// the addresses are cleaned up. A null list, possible when a resolution fails, gives an empty
// vector.
std::vector<Record> ToRecords(const zyl_array_list* addresses) {
  std::vector<Record> records;
  for (size_t i = 0; addresses != nullptr && i < zyl_array_list_length(addresses); ++i) {
    zyl_host_address* a = nullptr;
    zyl_array_list_get_at_ptr(addresses, reinterpret_cast<void**>(&a), i);
    records.emplace_back(zyl_string_c_str(a->address), a->record_type);
  }
  return records;
}

void OnResolved(zyl_host_resolver*, const zyl_string*, int err, const zyl_array_list* addresses, void* ud) {
  auto* answers = static_cast<Answers*>(ud);
  std::lock_guard<std::mutex> lock(answers->mutex);
  answers->list.emplace_back(err, ToRecords(addresses));
}

// Collects what a listener is told. Entries pile up over all passes until a test clears them. The
// listener keeps a pointer to this object, so a test has to wait on shut_down before its log goes
// out of scope.
struct ListenerLog {
  std::mutex mutex;
  std::vector<std::string> added;
  std::vector<std::string> expired;
  Latch shut_down;
  // The list passed in must be added or expired of this same object: it comes in by reference and
  // is read only once the mutex is held, so callbacks on the host thread cannot change it
  // meanwhile.
  bool Has(const std::vector<std::string>& list, const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& a : list) {
      if (a == address) return true;
    }
    return false;
  }
};

void OnListenerNew(zyl_host_listener*, const zyl_array_list* list, void* ud) {
  auto* log = static_cast<ListenerLog*>(ud);
  std::lock_guard<std::mutex> lock(log->mutex);
  for (const Record& r : ToRecords(list)) log->added.push_back(r.first);
}
void OnListenerExpired(zyl_host_listener*, const zyl_array_list* list, void* ud) {
  auto* log = static_cast<ListenerLog*>(ud);
  std::lock_guard<std::mutex> lock(log->mutex);
  for (const Record& r : ToRecords(list)) log->expired.push_back(r.first);
}

// Listener options that log into log.
zyl_host_listener_options LoggingListener(const zyl_string* host, ListenerLog* log, bool pin = false) {
  zyl_host_listener_options options = {};
  options.host_name = zyl_byte_cursor_from_string(host);
  options.resolved_address_callback = OnListenerNew;
  options.expired_address_callback = OnListenerExpired;
  options.shutdown_callback = [](void* ud) { static_cast<ListenerLog*>(ud)->shut_down.CountDown(); };
  options.user_data = log;
  options.pin_host_entry = pin;
  return options;
}

const zyl_address_record_type A = ZYL_ADDRESS_RECORD_TYPE_A;
const zyl_address_record_type AAAA = ZYL_ADDRESS_RECORD_TYPE_AAAA;

class HostResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000 * kSecond;
    host_ = zyl_string_new_from_c_str(zyl_default_allocator(), "db.example");
    // Counts the latch down when the resolver is really gone, which can be well after the release
    // call returns; TearDown waits for it.
    shutdown_options_.shutdown_callback_fn = [](void* ud) { static_cast<Latch*>(ud)->CountDown(); };
    shutdown_options_.shutdown_callback_user_data = &resolver_gone_;
    zyl_host_resolver_default_options options = {};
    options.max_entries = 8;
    options.shutdown_options = &shutdown_options_;
    options.system_clock_override_fn = TestClock;
    resolver_ = zyl_host_resolver_new_default(zyl_default_allocator(), &options);
    ASSERT_NE(nullptr, resolver_);
    config_.impl = ScriptedDns::Resolve;
    // In seconds: an address resolved at 1000 s expires at 1030 s on the test clock unless a later
    // pass refreshes it.
    config_.max_ttl = 30;
    config_.impl_data = &dns_;
  }
  void TearDown() override {
    // Both gates open first, because a host thread parked in Answer could never notice the
    // release, and the wait below would time out.
    dns_.Allow(-1);
    dns2_.Allow(-1);
    zyl_host_resolver_release(resolver_);
    EXPECT_TRUE(resolver_gone_.Wait());
    // The shutdown callback may run on a host thread that is still finishing, so the threads are
    // joined before the fixture's members go away. The zero count also gives the next test a known
    // starting point.
    zyl_thread_join_all_managed();
    EXPECT_EQ(0u, zyl_thread_get_managed_thread_count());
    zyl_string_destroy(host_);
  }

  int Resolve(Answers* answers) {
    return zyl_host_resolver_resolve_host(resolver_, host_, OnResolved, &config_, answers);
  }
  // The first request: its thread resolves once and answers.
  void Prime(std::vector<Record> records, Answers* answers) {
    dns_.Set(std::move(records));
    ASSERT_EQ(0, Resolve(answers));
    // Set while call 1 is still held or about to be, so the short period applies before the
    // thread's first sleep.
    FastPeriod();
    ASSERT_TRUE(dns_.WaitEntered(1));
    // Still zero with call 1 parked, which shows that the answer comes from the resolution and not
    // from a cache.
    ASSERT_EQ(0u, answers->Count());
    ASSERT_TRUE(dns_.Step());
    ASSERT_EQ(1u, answers->Count());
  }
  // The answer a cached request gets, synchronously.
  std::pair<int, std::vector<Record>> Cached() {
    Answers answers;
    EXPECT_EQ(0, Resolve(&answers));
    EXPECT_EQ(1u, answers.Count());
    return answers.Count() == 1 ? answers.At(0) : std::make_pair(-1, std::vector<Record>());
  }
  // Passes follow each other within a millisecond (the gate still steps them).
  void FastPeriod(const zyl_string* host = nullptr) {
    // The period is in nanoseconds: 1000000 is 1 ms.
    ASSERT_EQ(0, zyl_host_resolver_set_resolve_period_for_testing(resolver_, host != nullptr ? host : host_, 1000000));
  }
  // The flags choose which record types are counted: 0 counts nothing, and 3 counts A and AAAA
  // together.
  size_t Count(uint32_t flags) { return zyl_host_resolver_get_host_address_count(resolver_, host_, flags); }

  ScriptedDns dns_;
  ScriptedDns dns2_;  // for a second host
  zyl_string* host_ = nullptr;
  zyl_host_resolver* resolver_ = nullptr;
  zyl_host_resolution_config config_ = {};
  zyl_shutdown_callback_options shutdown_options_ = {};
  Latch resolver_gone_;
};

TEST_F(HostResolverTest, FirstRequestStartsAThreadAndQueuesTheNextUntilItResolves) {
  const size_t threads_before = zyl_thread_get_managed_thread_count();
  dns_.Set({{"10.0.0.1", A}});
  Answers answers;
  ASSERT_EQ(0, Resolve(&answers));
  FastPeriod();
  ASSERT_TRUE(dns_.WaitEntered(1));
  // One thread serves the host; the second request below joins its queue, and the count after the
  // step shows that no other thread was started.
  EXPECT_EQ(threads_before + 1, zyl_thread_get_managed_thread_count());
  ASSERT_EQ(0, Resolve(&answers));  // still nothing cached: queued
  EXPECT_EQ(0u, answers.Count());
  ASSERT_TRUE(dns_.Step());
  ASSERT_EQ(2u, answers.Count());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(0, answers.At(i).first);
    EXPECT_EQ((std::vector<Record>{{"10.0.0.1", A}}), answers.At(i).second);
  }
  EXPECT_EQ(threads_before + 1, zyl_thread_get_managed_thread_count());
}

TEST_F(HostResolverTest, AnswersRotateAndListAaaaFirst) {
  Answers first;
  Prime({{"10.0.0.1", A}, {"10.0.0.2", A}}, &first);
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    auto answer = Cached();
    ASSERT_EQ(0, answer.first);
    ASSERT_EQ(1u, answer.second.size());
    seen.push_back(answer.second[0].first);
  }
  // Two addresses alternate, so answers 0 and 2 match, as do 1 and 3. Which one comes first is
  // left open, because the priming answer has already taken a turn.
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
  EXPECT_EQ(seen[1], seen[3]);
  EXPECT_EQ(2u, Count(ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A));
  EXPECT_EQ(0u, Count(ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_AAAA));
  EXPECT_EQ(0u, Count(0));

  // Another host with its own script.
  zyl_string* other = zyl_string_new_from_c_str(zyl_default_allocator(), "mixed.example");
  // A separate gate for the second host: two threads entering the same ScriptedDns would mix up
  // the call counts that Step relies on.
  zyl_host_resolution_config other_config = config_;
  other_config.impl_data = &dns2_;
  dns2_.Set({{"10.0.0.9", A}, {"fd00::9", AAAA}});
  Answers mixed;
  ASSERT_EQ(0, zyl_host_resolver_resolve_host(resolver_, other, OnResolved, &other_config, &mixed));
  FastPeriod(other);
  ASSERT_TRUE(dns2_.Step());
  ASSERT_EQ(1u, mixed.Count());
  ASSERT_EQ(0, zyl_host_resolver_resolve_host(resolver_, other, OnResolved, &other_config, &mixed));
  ASSERT_EQ(2u, mixed.Count());
  for (size_t i = 0; i < 2; ++i) {
    // The script lists the A record first, yet both the queued answer and the cached one put AAAA
    // first, with one address of each type.
    EXPECT_EQ((std::vector<Record>{{"fd00::9", AAAA}, {"10.0.0.9", A}}), mixed.At(i).second);
  }
  EXPECT_EQ(2u, zyl_host_resolver_get_host_address_count(resolver_, other, 3));
  EXPECT_EQ(0u, zyl_host_resolver_get_host_address_count(resolver_, host_, 0));
  zyl_string_destroy(other);
}

TEST_F(HostResolverTest, ResolutionFailuresAndEmptyAnswers) {
  // The resolve function reports success but finds nothing; the callback gets a query failure and
  // not an empty success.
  dns_.Set({}, 0);
  Answers empty;
  ASSERT_EQ(0, Resolve(&empty));
  FastPeriod();
  ASSERT_TRUE(dns_.Step());
  ASSERT_EQ(1u, empty.Count());
  EXPECT_EQ(ZYL_IO_DNS_QUERY_FAILED, empty.At(0).first);
  EXPECT_TRUE(empty.At(0).second.empty());

  // A failed resolution answers the waiting callbacks with its error.
  dns_.Set({}, ZYL_IO_DNS_INVALID_NAME);
  Answers failed;
  // Nothing was cached by the empty pass, so this request is queued. The thread is already parked
  // in call 2 and picks up the new error when stepped.
  ASSERT_EQ(0, Resolve(&failed));
  ASSERT_TRUE(dns_.Step());
  ASSERT_EQ(1u, failed.Count());
  EXPECT_EQ(ZYL_IO_DNS_INVALID_NAME, failed.At(0).first);
}

TEST_F(HostResolverTest, ConnectionFailureMovesTheAddressAndListenersSeeItExpire) {
  ListenerLog log;
  zyl_host_listener_options lo = LoggingListener(host_, &log);
  // Added before the first request, so the listener is told of both addresses as new when the
  // first pass ends.
  zyl_host_listener* listener = zyl_host_resolver_add_host_listener(resolver_, &lo);
  ASSERT_NE(nullptr, listener);

  Answers first;
  Prime({{"10.0.0.1", A}, {"10.0.0.2", A}}, &first);
  EXPECT_TRUE(log.Has(log.added, "10.0.0.1"));
  EXPECT_TRUE(log.Has(log.added, "10.0.0.2"));

  zyl_host_address failed = {};
  failed.allocator = zyl_default_allocator();
  // Borrowed from the fixture, so only the address string is destroyed further down.
  failed.host = host_;
  failed.address = zyl_string_new_from_c_str(zyl_default_allocator(), "10.0.0.1");
  failed.record_type = A;
  ASSERT_EQ(0, zyl_host_resolver_record_connection_failure(resolver_, &failed));
  // The failed address no longer counts as available, and the rotation below stays on the other
  // one.
  EXPECT_EQ(1u, Count(ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((std::vector<Record>{{"10.0.0.2", A}}), Cached().second);
  }
  dns_.Set({{"10.0.0.2", A}});  // DNS no longer offers it
  ASSERT_TRUE(dns_.Step());
  EXPECT_TRUE(log.Has(log.expired, "10.0.0.1"));
  EXPECT_FALSE(log.Has(log.expired, "10.0.0.2"));
  zyl_string_destroy(const_cast<zyl_string*>(failed.address));

  // Unknown hosts are ignored; a listener of another resolver is refused.
  zyl_host_address unknown = {};
  unknown.host = zyl_string_new_from_c_str(zyl_default_allocator(), "nobody.example");
  // Host and address share one string, so a single destroy releases both.
  unknown.address = unknown.host;
  EXPECT_EQ(0, zyl_host_resolver_record_connection_failure(resolver_, &unknown));
  zyl_string_destroy(const_cast<zyl_string*>(unknown.host));
  zyl_host_resolver_default_options options = {};
  options.max_entries = 2;
  zyl_host_resolver* other = zyl_host_resolver_new_default(zyl_default_allocator(), &options);
  // The refused removal leaves the listener registered with its own resolver, where it is removed
  // successfully at the end of the test.
  EXPECT_EQ(-1, zyl_host_resolver_remove_host_listener(other, listener));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  zyl_host_resolver_release(other);
  lo.host_name = zyl_byte_cursor_from_c_str("");
  EXPECT_EQ(nullptr, zyl_host_resolver_add_host_listener(resolver_, &lo));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_EQ(nullptr, zyl_host_resolver_add_host_listener(resolver_, nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());

  ASSERT_EQ(0, zyl_host_resolver_remove_host_listener(resolver_, listener));
  // The host thread is parked at the gate. It has to run on to drop the removed listener, and the
  // log must not go out of scope before that.
  dns_.Allow(-1);
  EXPECT_TRUE(log.shut_down.Wait());
}

TEST_F(HostResolverTest, PurgeKeepsTheLastAddressAndPromotesOnlyAValidFailedOne) {
  ListenerLog log;
  zyl_host_listener_options lo = LoggingListener(host_, &log);
  zyl_host_listener* listener = zyl_host_resolver_add_host_listener(resolver_, &lo);
  ASSERT_NE(nullptr, listener);

  // Three addresses; later only .3 is refreshed, so .1 and .2 expire together.
  Answers first;
  Prime({{"10.0.0.1", A}, {"10.0.0.2", A}, {"10.0.0.3", A}}, &first);
  dns_.Set({{"10.0.0.3", A}});
  g_now += 31 * kSecond;
  ASSERT_TRUE(dns_.Step());
  EXPECT_EQ(1u, Count(ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A));
  EXPECT_TRUE(log.Has(log.expired, "10.0.0.1"));
  EXPECT_TRUE(log.Has(log.expired, "10.0.0.2"));

  // Only expired addresses and a failing DNS: one pass leaves exactly one.
  dns_.Set({{"10.0.0.3", A}, {"10.0.0.4", A}});
  ASSERT_TRUE(dns_.Step());
  EXPECT_EQ(2u, Count(ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A));
  dns_.Set({}, ZYL_IO_DNS_QUERY_FAILED);
  // At 1062 s both addresses are past 1061 s and the failing DNS renews neither. One is kept all
  // the same, so requests still get an answer; the test does not assume which one.
  g_now += 31 * kSecond;
  ASSERT_TRUE(dns_.Step());
  EXPECT_EQ(1u, Count(ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A));

  // The survivor (say S) fails; a fresh address F arrives and fails too,
  // later than S: once S's time is up only F is promoted back.
  const std::vector<Record> survivor = Cached().second;
  ASSERT_EQ(1u, survivor.size());
  zyl_host_address address = {};
  address.allocator = zyl_default_allocator();
  address.host = host_;
  address.record_type = A;
  address.address = zyl_string_new_from_c_str(zyl_default_allocator(), survivor[0].first.c_str());
  ASSERT_EQ(0, zyl_host_resolver_record_connection_failure(resolver_, &address));
  zyl_string_destroy(const_cast<zyl_string*>(address.address));
  g_now += 20 * kSecond;
  dns_.Set({{"10.0.0.5", A}});  // S, untouched, keeps its old expiry
  ASSERT_TRUE(dns_.Step());
  address.address = zyl_string_new_from_c_str(zyl_default_allocator(), "10.0.0.5");
  ASSERT_EQ(0, zyl_host_resolver_record_connection_failure(resolver_, &address));
  zyl_string_destroy(const_cast<zyl_string*>(address.address));
  // Both known addresses have now failed, so none is left to hand out.
  EXPECT_EQ(0u, Count(ZYL_GET_HOST_ADDRESS_COUNT_RECORD_TYPE_A));
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    log.added.clear();
  }
  g_now += 15 * kSecond;  // S long expired, F still valid
  dns_.Set({}, ZYL_IO_DNS_QUERY_FAILED);
  ASSERT_TRUE(dns_.Step());
  EXPECT_EQ((std::vector<Record>{{"10.0.0.5", A}}), Cached().second);
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    // An address promoted back is reported to listeners as new.
    EXPECT_EQ(std::vector<std::string>{"10.0.0.5"}, log.added);
  }
  ASSERT_EQ(0, zyl_host_resolver_remove_host_listener(resolver_, listener));
  dns_.Allow(-1);  // its thread destroys the listener it holds
  EXPECT_TRUE(log.shut_down.Wait());
}

TEST_F(HostResolverTest, PurgeStartsAFreshEntryAndThread) {
  Answers first;
  Prime({{"10.0.0.1", A}}, &first);
  ASSERT_EQ(0, zyl_host_resolver_purge_cache(resolver_));
  EXPECT_EQ(0u, Count(3));
  Answers after;
  ASSERT_EQ(0, Resolve(&after));
  EXPECT_EQ(0u, after.Count());  // not from a cache: a new entry waits for its thread
  // The old thread is parked in call 2 while the new one makes its own first call. With two
  // threads on one gate Step cannot tell them apart, so the gate is opened and the answer polled.
  dns_.Allow(-1);
  ASSERT_TRUE(Eventually([&] { return after.Count() == 1; }));
  EXPECT_EQ(0, after.At(0).first);
  // The old thread ends without touching the new entry.
  ASSERT_TRUE(dns_.WaitEntered(4));
  EXPECT_EQ(1u, Count(3));
}

TEST_F(HostResolverTest, IdleThreadEndsUnlessAListenerPinsIt) {
  Answers first;
  Prime({{"10.0.0.1", A}}, &first);
  ASSERT_EQ(0, zyl_host_resolver_set_resolve_period_for_testing(resolver_, host_, 1000000));
  ListenerLog log;
  zyl_host_listener_options lo = LoggingListener(host_, &log, true);
  zyl_host_listener* pin = zyl_host_resolver_add_host_listener(resolver_, &lo);
  ASSERT_NE(nullptr, pin);
  dns_.Allow(-1);

  // Many resolutions without a request, but the 30 s have not passed.
  ASSERT_TRUE(dns_.WaitEntered(40));
  EXPECT_EQ(1u, Count(3));
  // Time passes; the pinned listener keeps the entry.
  g_now += 31 * kSecond;
  // Read after the clock has moved, so the next 40 calls give the thread ample chance to see the
  // new time. DNS keeps renewing the address, so what could end the entry here is the lack of
  // requests, not an expired record.
  const int entered = dns_.Entered();
  ASSERT_TRUE(dns_.WaitEntered(entered + 40));
  EXPECT_EQ(1u, Count(3));
  // Without the pin the thread ends and the entry is gone.
  ASSERT_EQ(0, zyl_host_resolver_remove_host_listener(resolver_, pin));
  EXPECT_TRUE(log.shut_down.Wait());
  // Polled because the host thread removes the entry itself, at some point after the listener's
  // shutdown callback.
  ASSERT_TRUE(Eventually([&] { return Count(3) == 0; }));
  Answers later;  // a new entry and thread answer
  ASSERT_EQ(0, Resolve(&later));
  ASSERT_TRUE(Eventually([&] { return later.Count() == 1; }));
}

TEST_F(HostResolverTest, DestroyWhileHostThreadsSleep) {
  zyl_string* second = zyl_string_new_from_c_str(zyl_default_allocator(), "second.example");
  dns_.Set({{"10.0.0.1", A}});
  // Two host threads share this script, so the gate is simply left open and nothing is stepped.
  dns_.Allow(-1);
  Answers a, b;
  ASSERT_EQ(0, Resolve(&a));
  ASSERT_EQ(0, zyl_host_resolver_resolve_host(resolver_, second, OnResolved, &config_, &b));
  ASSERT_TRUE(Eventually([&] { return a.Count() == 1 && b.Count() == 1; }));
  // An absolute count works because every fixture test joins its threads in TearDown.
  EXPECT_EQ(2u, zyl_thread_get_managed_thread_count());
  zyl_string_destroy(second);
  // TearDown releases the resolver: the sleeping threads notice within a
  // period, the last one frees the resolver and calls its shutdown callback.
}

TEST(HostAddressTest, CopyMoveAndCleanUp) {
  zyl_allocator* alloc = zyl_default_allocator();
  zyl_host_address from = {};
  from.allocator = alloc;
  from.host = zyl_string_new_from_c_str(alloc, "h");
  from.address = zyl_string_new_from_c_str(alloc, "::1");
  from.record_type = AAAA;
  // The numbers all differ, so a copy that mixed up two fields would show.
  from.expiry = 77;
  from.use_count = 3;
  from.connection_failure_count = 2;
  from.weight = 9;
  zyl_host_address copy = {};
  ASSERT_EQ(0, zyl_host_address_copy(&from, &copy));
  // Different pointers with equal text: the copy has its own string, and each side is cleaned up
  // separately.
  EXPECT_NE(from.address, copy.address);
  EXPECT_TRUE(zyl_string_eq(from.address, copy.address));
  EXPECT_EQ(77u, copy.expiry);
  EXPECT_EQ(3u, copy.use_count);
  EXPECT_EQ(2u, copy.connection_failure_count);
  EXPECT_EQ(9, copy.weight);
  zyl_host_address moved = {};
  zyl_host_address_move(&copy, &moved);
  // The move takes the strings over and clears the source, so only moved still needs cleaning up.
  EXPECT_EQ(nullptr, copy.address);
  EXPECT_EQ(AAAA, moved.record_type);
  zyl_host_address_clean_up(&moved);
  EXPECT_EQ(nullptr, moved.host);
  zyl_host_address_clean_up(&from);
}

// Temporary and permanent server failures both become a query failure, an unknown name or service
// becomes an invalid name, and the remaining codes apart from memory become a system call failure.
TEST(DnsLookupTest, GetaddrinfoErrorMapping) {
  const struct {
    int eai;
    int expected;
  } cases[] = {
      {EAI_FAIL, ZYL_IO_DNS_QUERY_FAILED},   {EAI_AGAIN, ZYL_IO_DNS_QUERY_FAILED},
      {EAI_MEMORY, ZYL_ERROR_OOM},           {EAI_NONAME, ZYL_IO_DNS_INVALID_NAME},
      {EAI_SERVICE, ZYL_IO_DNS_INVALID_NAME}, {EAI_FAMILY, ZYL_ERROR_SYS_CALL_FAILURE},
      {EAI_SYSTEM, ZYL_ERROR_SYS_CALL_FAILURE},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, zyl_dns_translate_eai_error(c.eai)) << c.eai;
}

std::vector<Record> Lookup(const char* name) {
  zyl_allocator* alloc = zyl_default_allocator();
  zyl_string* host = zyl_string_new_from_c_str(alloc, name);
  zyl_array_list list;
  zyl_array_list_init_dynamic(&list, alloc, 4, sizeof(zyl_host_address));
  // Runs the real system lookup, not the script, so the results depend on the machine's name
  // configuration.
  EXPECT_EQ(0, zyl_default_dns_resolve(alloc, host, &list, nullptr));
  std::vector<Record> records = ToRecords(&list);
  for (size_t i = 0; i < zyl_array_list_length(&list); ++i) {
    zyl_host_address* a = nullptr;
    zyl_array_list_get_at_ptr(&list, reinterpret_cast<void**>(&a), i);
    EXPECT_TRUE(zyl_string_eq(a->host, host));
    // The records were copied above, so the element's strings can be released here. Elements are
    // cleaned before the list because a points into the list's storage.
    zyl_host_address_clean_up(a);
  }
  zyl_array_list_clean_up(&list);
  zyl_string_destroy(host);
  return records;
}

TEST(DnsLookupTest, LoopbackNames) {
  bool has_v4 = false;
  // Looks for one expected record among the results, because localhost may also resolve to an IPv6
  // address. The numeric names below have to come back as themselves, with the type that fits
  // their family.
  for (const Record& r : Lookup("localhost")) has_v4 = has_v4 || (r.first == "127.0.0.1" && r.second == A);
  EXPECT_TRUE(has_v4);
  bool numeric = false;
  for (const Record& r : Lookup("127.0.0.1")) numeric = numeric || (r.first == "127.0.0.1" && r.second == A);
  EXPECT_TRUE(numeric);
  bool v6 = false;
  for (const Record& r : Lookup("::1")) v6 = v6 || (r.first == "::1" && r.second == AAAA);
  EXPECT_TRUE(v6);
}

// The resolver with a host name whose table entry holds no record, in the
// host table or in the listener table.
zyl_host_resolver* ResolverWithAnEmptyEntry(bool in_listenerTable) {
  zyl_host_resolver_default_options options = {};
  options.max_entries = 2;
  zyl_host_resolver* resolver = zyl_host_resolver_new_default(zyl_default_allocator(), &options);
  auto* impl = static_cast<zyl_dns::DefaultHostResolver*>(resolver->impl);
  zyl_string* name = zyl_string_new_from_c_str(zyl_default_allocator(), "empty.example");
  zyl_hash_table_put(in_listenerTable ? &impl->listener_entry_table : &impl->host_entry_table, name, nullptr,
                     nullptr);
  return resolver;
}

void ResolveEmpty() {
  // Nothing is released in this function or the two after it: each runs in a death test's child
  // process and is expected to end that process.
  zyl_host_resolver* resolver = ResolverWithAnEmptyEntry(false);
  zyl_string* name = zyl_string_new_from_c_str(zyl_default_allocator(), "empty.example");
  zyl_host_resolution_config config = {};
  config.max_ttl = 30;
  zyl_host_resolver_resolve_host(
      resolver, name, [](zyl_host_resolver*, const zyl_string*, int, const zyl_array_list*, void*) {}, &config,
      nullptr);
}

void RecordFailureOfEmpty() {
  zyl_host_resolver* resolver = ResolverWithAnEmptyEntry(false);
  zyl_host_address address = {};
  address.allocator = zyl_default_allocator();
  address.host = zyl_string_new_from_c_str(zyl_default_allocator(), "empty.example");
  address.address = zyl_string_new_from_c_str(zyl_default_allocator(), "10.0.0.1");
  address.record_type = ZYL_ADDRESS_RECORD_TYPE_A;
  zyl_host_resolver_record_connection_failure(resolver, &address);
}

void ListenToEmpty() {
  // The only one of the three that puts the empty entry in the listener table, since adding a
  // listener looks there.
  zyl_host_resolver* resolver = ResolverWithAnEmptyEntry(true);
  zyl_host_listener_options options = {};
  options.host_name = zyl_byte_cursor_from_c_str("empty.example");
  zyl_host_resolver_add_host_listener(resolver, &options);
}

// Each path names the record it found missing.
TEST(HostResolverDeathTest, AnEntryWithoutARecordStopsTheProcess) {
  // This style runs the test binary anew for each death test, and does not carry on from a fork of
  // a process in which earlier tests have used threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern accepts any source line number but fixes the failed condition, so each function
  // has to stop at its own check and not merely crash somewhere.
  EXPECT_DEATH(ResolveEmpty(), ":[0-9]+: host_entry != NULL\nExiting Application");
  EXPECT_DEATH(RecordFailureOfEmpty(), ":[0-9]+: host_entry\nExiting Application");
  EXPECT_DEATH(ListenToEmpty(), ":[0-9]+: listener_entry\nExiting Application");
}

}  // namespace

// Credentials providers: static, environment, delegate, chain, and the
// caching provider over a controllable source with injected clocks.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AuthTestSupport.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/common/error.h"

namespace {

using auth_test::Cur;
using auth_test::Str;

// Sends requests to credentials providers and records what reaches the callbacks. ManualSource
// sits behind a delegate provider and holds each request until the test calls CompleteAll, so the
// chain and the cache can be examined while a request is open. Most caching tests move time by
// setting two global values that the injected clock functions return, which checks expiry to the
// nanosecond without waiting. The last test instead leaves the clocks at their defaults and calls
// one cache from eight threads.
struct Answer {
  // Separate from the error, so a test can assert that a request is still waiting.
  bool called = false;
  // Starts at -1, so an unanswered request cannot pass for a success, which is 0.
  int error = -1;
  std::string akid;
  std::string token;
};

// Copies what it needs, so no reference to the credentials outlives the call. Without credentials
// the strings are left alone, so each request needs a new Answer.
void Record(zyl_credentials* credentials, int error_code, void* user_data) {
  auto* a = static_cast<Answer*>(user_data);
  a->called = true;
  a->error = error_code;
  if (credentials != nullptr) {
    a->akid = Str(zyl_credentials_get_access_key_id(credentials));
    a->token = Str(zyl_credentials_get_session_token(credentials));
  }
}

// A source whose requests the test completes by hand.
struct ManualSource {
  // Guards the pending list and the request count while a request comes in.
  std::mutex lock;
  std::vector<std::pair<zyl_on_get_credentials_complete_fn*, void*>> pending;
  // Counts refused requests as well as accepted ones.
  int requests = 0;
  // When set, Get fails through its return value and never calls the callback, unlike a request
  // that is accepted and later completed with an error.
  bool refuse = false;

  // Returning 0 is a promise that the callback will be called later; an error means it never will.
  static int Get(void* self_ptr, zyl_on_get_credentials_complete_fn callback, void* user_data) {
    auto* self = static_cast<ManualSource*>(self_ptr);
    std::lock_guard<std::mutex> guard(self->lock);
    ++self->requests;
    if (self->refuse) {
      return zyl_raise_error(ZYL_AUTH_CREDENTIALS_PROVIDER_STS_SOURCE_FAILURE);
    }
    self->pending.emplace_back(callback, user_data);
    return 0;
  }

  // Gives all waiting requests the same result: credentials with error 0, or null with an error
  // code.
  void CompleteAll(zyl_credentials* credentials, int error) {
    std::vector<std::pair<zyl_on_get_credentials_complete_fn*, void*>> now;
    {
      std::lock_guard<std::mutex> guard(lock);
      // Empties the list under the lock but runs the callbacks after releasing it. A callback may
      // lead to another request to this source, which would deadlock on the mutex if it were still
      // held. Requests added that way wait for the next CompleteAll.
      now.swap(pending);
    }
    for (auto& p : now) {
      p.first(credentials, error, p.second);
    }
  }
};

// Time in nanoseconds by which the cache measures how long ago it refreshed.
uint64_t s_high_res_ns = 0;
// Wall-clock time in nanoseconds since the epoch, needed to judge an expiry given as an absolute
// time.
uint64_t s_system_ns = 0;

int HighRes(uint64_t* t) {
  *t = s_high_res_ns;
  return 0;
}

int System(uint64_t* t) {
  *t = s_system_ns;
  return 0;
}

class ProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zyl_auth_library_init(nullptr);
    // Reset for each test, as both clocks are globals. Their values lie far apart, so mixing them
    // up would give a clearly wrong refresh time.
    s_high_res_ns = 1000;
    s_system_ns = 1700000000ULL * 1000000000ULL;
  }

  // The provider keeps only a pointer to the source, so the source must outlive it. The caller
  // releases the provider.
  zyl_credentials_provider* Manual(ManualSource* source) {
    zyl_credentials_provider_delegate_options options = {};
    options.get_credentials = ManualSource::Get;
    options.delegate_user_data = source;
    return zyl_credentials_provider_new_delegate(alloc_, &options);
  }

  // A refresh time of 0 means no interval, leaving the expiry as the only reason to refresh. The
  // cache takes its own reference to the source, so callers release theirs right afterwards.
  zyl_credentials_provider* Cached(zyl_credentials_provider* source, uint64_t refresh_ms) {
    zyl_credentials_provider_cached_options options = {};
    options.source = source;
    options.refresh_time_in_milliseconds = refresh_ms;
    options.high_res_clock_fn = HighRes;
    options.system_clock_fn = System;
    return zyl_credentials_provider_new_cached(alloc_, &options);
  }

  // The expiration is in seconds since the epoch, while the clocks count nanoseconds; UINT64_MAX
  // means it never expires.
  zyl_credentials* Creds(const char* akid, uint64_t expiration) {
    return zyl_credentials_new(alloc_, Cur(akid), Cur("secret"), Cur(""), expiration);
  }

  zyl_allocator* alloc_ = zyl_default_allocator();
};

TEST_F(ProvidersTest, StaticProviderAnswersAtOnceAndRefusesEmptyKeys) {
  int shutdowns = 0;
  zyl_credentials_provider_static_options options = {};
  options.shutdown_options.shutdown_callback = [](void* ud) { ++*static_cast<int*>(ud); };
  options.shutdown_options.shutdown_user_data = &shutdowns;
  options.access_key_id = Cur("AK");
  options.secret_access_key = Cur("SK");
  options.session_token = Cur("TK");
  zyl_credentials_provider* provider = zyl_credentials_provider_new_static(alloc_, &options);
  ASSERT_NE(nullptr, provider);
  Answer a;
  EXPECT_EQ(0, zyl_credentials_provider_get_credentials(provider, Record, &a));
  // Nothing is completed by hand here, so the callback must already have run inside the request
  // call.
  EXPECT_TRUE(a.called);
  EXPECT_EQ(0, a.error);
  EXPECT_EQ("AK", a.akid);
  EXPECT_EQ("TK", a.token);
  zyl_credentials_provider_release(provider);
  EXPECT_EQ(1, shutdowns);

  // The same options, shutdown callback included, are used again, so a wrong notice from the
  // failed constructor would raise the counter to 2.
  options.secret_access_key = Cur("");
  EXPECT_EQ(nullptr, zyl_credentials_provider_new_static(alloc_, &options));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_EQ(1, shutdowns);  // a failed constructor never reports shutdown
}

TEST_F(ProvidersTest, EnvironmentProviderReadsVariablesOnEveryCall) {
  unsetenv("ZYL_ACCESS_KEY_ID");
  unsetenv("ZYL_SECRET_ACCESS_KEY");
  unsetenv("ZYL_SESSION_TOKEN");
  zyl_credentials_provider_environment_options options = {};
  zyl_credentials_provider* provider = zyl_credentials_provider_new_environment(alloc_, &options);
  // A null entry unsets the variable and "" sets it to nothing, and the two fail differently: a
  // missing key or secret is an invalid environment, an empty secret an invalid argument.
  struct Step {
    const char* akid;
    const char* secret;
    const char* token;
    int error;
    const char* want_akid;
    const char* want_token;
  } steps[] = {
      {"AK1", nullptr, nullptr, ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT, "", ""},
      {"AK1", "S1", nullptr, 0, "AK1", ""},
      {"AK2", "S2", "T2", 0, "AK2", "T2"},
      {"AK3", "", nullptr, ZYL_ERROR_INVALID_ARGUMENT, "", ""},
      {nullptr, "S", nullptr, ZYL_AUTH_CREDENTIALS_PROVIDER_INVALID_ENVIRONMENT, "", ""},
  };
  // One provider, created while the variables were unset, serves all steps, so the values must be
  // read at each request.
  for (const Step& s : steps) {
    auto set = [](const char* name, const char* value) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    };
    set("ZYL_ACCESS_KEY_ID", s.akid);
    set("ZYL_SECRET_ACCESS_KEY", s.secret);
    set("ZYL_SESSION_TOKEN", s.token);
    Answer a;
    // The request is accepted even where the step expects a failure; the error comes through the
    // callback.
    EXPECT_EQ(0, zyl_credentials_provider_get_credentials(provider, Record, &a));
    EXPECT_TRUE(a.called);
    EXPECT_EQ(s.error, a.error) << (s.akid ? s.akid : "-");
    EXPECT_EQ(s.want_akid, a.akid);
    EXPECT_EQ(s.want_token, a.token);
  }
  // The variables belong to the process, so they are cleared for the tests that follow.
  unsetenv("ZYL_ACCESS_KEY_ID");
  unsetenv("ZYL_SECRET_ACCESS_KEY");
  unsetenv("ZYL_SESSION_TOKEN");
  zyl_credentials_provider_release(provider);
}

TEST_F(ProvidersTest, ChainStopsAtFirstSuccessAndReportsLastErrorWhenAllFail) {
  ManualSource first, second, third;
  zyl_credentials_provider* members[] = {Manual(&first), Manual(&second), Manual(&third)};
  zyl_credentials_provider_chain_options options = {};
  options.providers = members;
  options.provider_count = 3;
  zyl_credentials_provider* chain = zyl_credentials_provider_new_chain(alloc_, &options);
  for (zyl_credentials_provider* m : members) {
    zyl_credentials_provider_release(m);  // the chain holds its own references
  }
  ASSERT_NE(nullptr, chain);

  zyl_credentials* good = Creds("FIRST", UINT64_MAX);
  Answer a;
  ASSERT_EQ(0, zyl_credentials_provider_get_credentials(chain, Record, &a));
  first.CompleteAll(good, 0);
  EXPECT_EQ("FIRST", a.akid);
  // The first success ends the search, so the second source is never asked.
  EXPECT_EQ(0, second.requests);

  // First fails, second refuses outright, third fails last with its own code.
  second.refuse = true;
  Answer b;
  ASSERT_EQ(0, zyl_credentials_provider_get_credentials(chain, Record, &b));
  // Failing the first source makes the chain go on within this call: the second refuses at once
  // and the third keeps the request, which is why b is still unanswered.
  first.CompleteAll(nullptr, ZYL_AUTH_CREDENTIALS_PROVIDER_PROFILE_SOURCE_FAILURE);
  EXPECT_FALSE(b.called);
  third.CompleteAll(nullptr, ZYL_AUTH_CREDENTIALS_PROVIDER_IMDS_SOURCE_FAILURE);
  EXPECT_TRUE(b.called);
  // The caller gets the third source's code, not the first one's failure or the second one's
  // refusal.
  EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_IMDS_SOURCE_FAILURE, b.error);
  EXPECT_EQ(1, second.requests);

  zyl_credentials_release(good);
  zyl_credentials_provider_release(chain);
  // An empty chain is refused. The array still holds pointers to released providers, so these
  // options must not be used again with a higher count.
  options.provider_count = 0;
  EXPECT_EQ(nullptr, zyl_credentials_provider_new_chain(alloc_, &options));
}

TEST_F(ProvidersTest, CachingProviderQueuesCallersBehindOneRefreshAndAnswersInArrivalOrder) {
  ManualSource source;
  zyl_credentials_provider* inner = Manual(&source);
  zyl_credentials_provider* cached = Cached(inner, 0);
  zyl_credentials_provider_release(inner);

  std::vector<int> order;
  struct Caller {
    std::vector<int>* order;
    int index;
    Answer answer;
  };
  // Sized before the loop because the address of each element is handed out as user data; growing
  // the vector later would leave those pointers dangling.
  std::vector<Caller> callers(10);
  for (int i = 0; i < 10; ++i) {
    callers[i] = Caller{&order, i, {}};
    ASSERT_EQ(0, zyl_credentials_provider_get_credentials(
                     cached,
                     [](zyl_credentials* c, int e, void* ud) {
                       auto* caller = static_cast<Caller*>(ud);
                       caller->order->push_back(caller->index);
                       Record(c, e, &caller->answer);
                     },
                     &callers[i]));
  }
  // All ten requests are waiting, yet only the first one reached the source.
  EXPECT_EQ(1, source.requests);
  zyl_credentials* never = Creds("NEVER", UINT64_MAX);
  source.CompleteAll(never, 0);
  // The test gives up its reference here, so the cache must hold its own to serve the later
  // request.
  zyl_credentials_release(never);
  ASSERT_EQ(10u, order.size());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(i, order[i]);
    EXPECT_EQ("NEVER", callers[i].answer.akid);
  }
  // Refresh time 0 and credentials that never expire: served from the cache forever.
  s_high_res_ns = UINT64_MAX - 1;
  Answer later;
  zyl_credentials_provider_get_credentials(cached, Record, &later);
  EXPECT_EQ("NEVER", later.akid);
  EXPECT_EQ(1, source.requests);
  zyl_credentials_provider_release(cached);
}

TEST_F(ProvidersTest, CachingProviderRefreshesTenSecondsBeforeExpiryOrAtItsInterval) {
  const uint64_t second = 1000000000ULL;
  const uint64_t system_seconds = s_system_ns / second;
  // Marks credentials without an expiry; no real offset in the table comes near it.
  const int64_t never_expires = INT64_MIN;
  const uint64_t never_stale = UINT64_MAX;
  // The cache goes stale at the earlier of the interval and ten seconds before expiry. With 100
  // seconds left and a 15 minute interval that is min(900, 100 - 10) = 90 seconds; with an hour
  // left and a one minute interval it is min(60, 3590) = 60.
  struct Case {
    const char* name;
    int64_t expires_in;  // seconds after the system time, or never_expires
    uint64_t refresh_ms;
    uint64_t fresh_for;  // nanoseconds after the refresh at which the cache goes stale
  } cases[] = {
      {"expiry first", 100, 15 * 60 * 1000, 90 * second},
      {"interval first", 3600, 60 * 1000, 60 * second},
      {"never expire, no interval", never_expires, 0, never_stale},
      {"never expire, interval", never_expires, 60 * 1000, 60 * second},
      {"ten seconds left", 10, 0, 0},
      // Less than ten seconds left: refreshed at the expiry at the latest,
      // never served from the cache after it.
      {"five seconds left, interval", 5, 15 * 60 * 1000, 5 * second},
      {"five seconds left, no interval", 5, 0, 5 * second},
      {"one second left, no interval", 1, 0, 1 * second},
      {"expiring now, no interval", 0, 0, 0},
      {"expired on arrival, no interval", -30, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const uint64_t refreshed = 1000;
    // The previous case moved the clock, so each one starts again at 1000 ns with a new source and
    // a new cache.
    s_high_res_ns = refreshed;
    ManualSource source;
    zyl_credentials_provider* inner = Manual(&source);
    zyl_credentials_provider* cached = Cached(inner, k.refresh_ms);
    zyl_credentials_provider_release(inner);
    Answer first;
    zyl_credentials_provider_get_credentials(cached, Record, &first);
    // Added as signed numbers so an expiry can lie in the past: -30 gives 1700000000 - 30 =
    // 1699999970.
    zyl_credentials* c = Creds("C", k.expires_in == never_expires
                                        ? UINT64_MAX
                                        : static_cast<uint64_t>(static_cast<int64_t>(system_seconds) + k.expires_in));
    source.CompleteAll(c, 0);
    zyl_credentials_release(c);
    // The caller that started the refresh gets the result even if it has already expired; expiry
    // only decides what later callers get.
    ASSERT_EQ("C", first.akid);

    if (k.fresh_for != 0) {
      // The last nanosecond at which the cache may answer. For 90 seconds that is 1000 +
      // 90000000000 - 1 = 90000000999.
      s_high_res_ns = k.fresh_for == never_stale ? UINT64_MAX - 1 : refreshed + k.fresh_for - 1;
      Answer fresh;
      zyl_credentials_provider_get_credentials(cached, Record, &fresh);
      EXPECT_TRUE(fresh.called);
      EXPECT_EQ(1, source.requests);
    }
    if (k.fresh_for != never_stale) {
      // One nanosecond later the entry is stale, so the limit itself already counts as too late.
      s_high_res_ns = refreshed + k.fresh_for;
      Answer stale;
      zyl_credentials_provider_get_credentials(cached, Record, &stale);
      // The source holds the new request, so an answer at this point could only be the old
      // credentials.
      EXPECT_FALSE(stale.called);
      EXPECT_EQ(2, source.requests);
      // Answers the waiting request while its Answer, a local of this block, still exists.
      source.CompleteAll(nullptr, ZYL_AUTH_CREDENTIALS_PROVIDER_STS_SOURCE_FAILURE);
      EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_STS_SOURCE_FAILURE, stale.error);
    }
    zyl_credentials_provider_release(cached);
  }
}

TEST_F(ProvidersTest, FailedOrRefusedRefreshEmptiesTheCacheAndNextCallRequeries) {
  ManualSource source;
  zyl_credentials_provider* inner = Manual(&source);
  zyl_credentials_provider* cached = Cached(inner, 0);
  zyl_credentials_provider_release(inner);
  Answer a, b;
  zyl_credentials_provider_get_credentials(cached, Record, &a);
  zyl_credentials_provider_get_credentials(cached, Record, &b);
  // One failure answers both callers, since they were waiting for the same refresh.
  source.CompleteAll(nullptr, ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE);
  EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, a.error);
  EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE, b.error);
  EXPECT_TRUE(a.akid.empty());

  source.refuse = true;
  Answer c;
  // The source refuses through its return value, but the cache has already accepted the caller, so
  // it returns 0 and passes the source's code to the callback.
  EXPECT_EQ(0, zyl_credentials_provider_get_credentials(cached, Record, &c));
  EXPECT_TRUE(c.called);
  EXPECT_EQ(ZYL_AUTH_CREDENTIALS_PROVIDER_STS_SOURCE_FAILURE, c.error);
  // One request for a and b together and one for c, so the earlier failure was not kept as an
  // answer.
  EXPECT_EQ(2, source.requests);

  source.refuse = false;
  Answer d;
  zyl_credentials_provider_get_credentials(cached, Record, &d);
  // A refusal must also end the refresh; if the cache still thought one was running, d would wait
  // in the queue and the count would stay at 2.
  EXPECT_EQ(3, source.requests);
  zyl_credentials* good = Creds("OK", UINT64_MAX);
  source.CompleteAll(good, 0);
  zyl_credentials_release(good);
  EXPECT_EQ("OK", d.akid);
  zyl_credentials_provider_release(cached);
}

TEST_F(ProvidersTest, EightThreadsShareOneCachingProvider) {
  // The source answers on the caller's thread; refresh every call via the
  // clock so that refreshes and cache hits interleave.
  zyl_credentials_provider_static_options options = {};
  options.access_key_id = Cur("AK");
  options.secret_access_key = Cur("SK");
  zyl_credentials_provider* inner = zyl_credentials_provider_new_static(alloc_, &options);
  zyl_credentials_provider_cached_options cached_options = {};
  cached_options.source = inner;
  // One millisecond, the shortest interval above zero, so the threads meet many refreshes. The
  // clock functions are left unset here, unlike in Cached.
  cached_options.refresh_time_in_milliseconds = 1;
  zyl_credentials_provider* cached = zyl_credentials_provider_new_cached(alloc_, &cached_options);
  zyl_credentials_provider_release(inner);
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Takes and drops a reference on each round, so the reference count is contended too. The
        // test's own reference keeps the cache alive until the threads are done.
        zyl_credentials_provider* mine = zyl_credentials_provider_acquire(cached);
        zyl_credentials_provider_get_credentials(
            mine,
            [](zyl_credentials* c, int e, void* ud) {
              // Counts only answers with the right key, so a lost, failed or mixed-up answer
              // lowers the total and a repeated one raises it.
              if (c != nullptr && e == 0 && Str(zyl_credentials_get_access_key_id(c)) == "AK") {
                ++*static_cast<std::atomic<int>*>(ud);
              }
            },
            &answered);
        zyl_credentials_provider_release(mine);
      }
    });
  }
  for (auto& t : threads) {
    // The threads use locals of this test, so they must all finish before the count is read and
    // the cache released.
    t.join();
  }
  // Eight threads with 200 requests each make 1600 answers.
  EXPECT_EQ(8 * 200, answered.load());
  zyl_credentials_provider_release(cached);
}

}  // namespace

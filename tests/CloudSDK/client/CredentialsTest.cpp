/*
 * Checks the credential record and the basic providers: environment, fixed, anonymous, the chain
 * that asks several in turn, and the refresh logic in their common base. Small providers defined
 * here stand in for real ones; they count calls or reloads, so a test can tell not just what came
 * back but who was asked. Environment tests set or unset the variables through a scoped helper
 * before asking the provider. Refresh tests pass in the clock or the predicate and so need no
 * waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "CapturingLog.h"
#include "ScopedEnv.h"
#include "core/auth/ZYLCredentialsProvider.h"

namespace {

using Zyl::Auth::ZYLCredentials;
using Zyl::Auth::ZYLCredentialsProvider;
using Zyl::Utils::DateTime;

// The expiration of a record that was never given one; such a record doesn't expire.
const auto kNever = std::chrono::system_clock::time_point::max();

// Adds the providers in vector order, which is also the order in which the chain asks them.
class TestChain : public Zyl::Auth::ZYLCredentialsProviderChain {
 public:
  explicit TestChain(const std::vector<std::shared_ptr<ZYLCredentialsProvider>>& providers) {
    for (const auto& p : providers) AddProvider(p);
  }
};

// Hands out the same record on each call and counts the calls, which shows how far down the chain
// a request went.
class CountingProvider : public ZYLCredentialsProvider {
 public:
  explicit CountingProvider(ZYLCredentials credentials) : m_credentials(std::move(credentials)) {}
  ZYLCredentials GetZYLCredentials() override {
    ++calls;
    return m_credentials;
  }
  int calls = 0;

 private:
  ZYLCredentials m_credentials;
};

std::shared_ptr<CountingProvider> Provider(const char* id, const char* secret, const char* token = "") {
  return std::make_shared<CountingProvider>(ZYLCredentials(id, secret, token));
}

// A record is empty only when both id and secret are missing; one of them is enough to make it
// non-empty. The chain is stricter and wants both.
TEST(SdkCredentials, RecordEmptyAndExpired) {
  ZYLCredentials none;
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_FALSE(none.IsExpired());
  EXPECT_EQ(kNever, none.GetExpiration().UnderlyingTimestamp());
  EXPECT_FALSE(ZYLCredentials("id", "").IsEmpty());
  EXPECT_FALSE(ZYLCredentials("", "secret").IsEmpty());

  ZYLCredentials copy = ZYLCredentials("id", "secret", "token");
  EXPECT_EQ(kNever, copy.GetExpiration().UnderlyingTimestamp());
  const DateTime now = DateTime::Now();
  // The clock may not have moved on by the next line, so an expiration equal to the present moment
  // has to count as expired.
  copy.SetExpiration(now);
  EXPECT_TRUE(copy.IsExpired());
  copy.SetExpiration(now + std::chrono::milliseconds(3600000));
  EXPECT_FALSE(copy.IsExpired());
}

// The access key id decides: when it is unset or empty, the secret and token are ignored and the
// record is empty. With an id, a missing secret is passed on as an empty string, which leaves it
// to the chain to reject the half-filled record.
TEST(SdkCredentials, Environment) {
  struct Case {
    const char* id;
    const char* secret;
    const char* token;
    ZYLCredentials expected;
  } cases[] = {
      {nullptr, "secret", "token", ZYLCredentials()},
      {"", "secret", "token", ZYLCredentials()},
      {"AKID", "secret", nullptr, ZYLCredentials("AKID", "secret")},
      {"AKID", nullptr, nullptr, ZYLCredentials("AKID", "")},
      {"AKID", "secret", "token", ZYLCredentials("AKID", "secret", "token")},
      {"AKID", "", "", ZYLCredentials("AKID", "")},
  };
  // One provider serves all the rows, so the test passes only if the variables are read on each
  // call and not once at construction.
  Zyl::Auth::EnvironmentZYLCredentialsProvider provider;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id != nullptr ? c.id : "(unset)");
    sdk_test::ScopedEnv env;
    const std::pair<const char*, const char*> vars[] = {
        {"ZYL_ACCESS_KEY_ID", c.id}, {"ZYL_SECRET_ACCESS_KEY", c.secret}, {"ZYL_SESSION_TOKEN", c.token}};
    // Null means unset and "" means set but empty. Touching all three variables in each row keeps
    // values from the caller's environment out of the result.
    for (const auto& v : vars) {
      if (v.second != nullptr) env.Set(v.first, v.second);
      else env.Unset(v.first);
    }
    EXPECT_EQ(c.expected, provider.GetZYLCredentials());
  }
}

// The key id may appear in the log in full. For the secret and the token only the fact that they
// were found is logged, so their values must occur in no line.
TEST(SdkCredentials, EnvironmentNeverLogsTheSecrets) {
  sdk_test::ScopedEnv env;
  env.Set("ZYL_ACCESS_KEY_ID", "AKIDLOGGED");
  env.Set("ZYL_SECRET_ACCESS_KEY", "s3cr3t-value");
  env.Set("ZYL_SESSION_TOKEN", "t0ken-value");
  sdk_test::ScopedCapture capture;
  Zyl::Auth::EnvironmentZYLCredentialsProvider().GetZYLCredentials();
  EXPECT_EQ(1u, capture.log->Count("Found credential in environment with access key id AKIDLOGGED"));
  EXPECT_EQ(1u, capture.log->Count("Found secret key"));
  EXPECT_EQ(1u, capture.log->Count("Found sessionToken"));
  EXPECT_EQ(0u, capture.log->Count("s3cr3t-value"));
  EXPECT_EQ(0u, capture.log->Count("t0ken-value"));
}

// Complete means id and secret from the same provider. An id from one and a secret from another
// are not merged: empty, idOnly and secretOnly together still give an empty record.
TEST(SdkCredentials, ChainTakesTheFirstCompleteResult) {
  EXPECT_EQ(ZYLCredentials(), TestChain({}).GetZYLCredentials());

  auto empty = Provider("", "");
  auto idOnly = Provider("AKID", "");
  auto secretOnly = Provider("", "secret");
  EXPECT_EQ(ZYLCredentials(), TestChain({idOnly}).GetZYLCredentials());
  EXPECT_EQ(ZYLCredentials(), TestChain({empty, idOnly, secretOnly}).GetZYLCredentials());

  ZYLCredentials expiring("A2", "S2", "T2");
  expiring.SetExpiration(DateTime::Now() + std::chrono::milliseconds(60000));
  auto second = std::make_shared<CountingProvider>(expiring);
  auto third = Provider("A3", "S3");
  TestChain chain({idOnly, second, third});
  EXPECT_EQ(expiring, chain.GetZYLCredentials());
  EXPECT_EQ(expiring, chain.GetZYLCredentials());
  // Each call starts again at the first provider and stops at the first usable one.
  EXPECT_EQ(2, second->calls);
  // Two calls reached the second provider twice and the third not at all, since the search ends at
  // a usable result.
  EXPECT_EQ(0, third->calls);
  EXPECT_EQ(3u, chain.GetProviders().size());
}

TEST(SdkCredentials, FixedAndAnonymous) {
  ZYLCredentials fixed("A", "S", "T");
  // This expiration is long past, yet the provider returns the record unchanged: it doesn't check
  // expiry.
  fixed.SetExpiration(DateTime(int64_t(1000)));
  EXPECT_EQ(fixed, Zyl::Auth::SimpleZYLCredentialsProvider(fixed).GetZYLCredentials());
  ZYLCredentials anonymous = Zyl::Auth::AnonymousZYLCredentialsProvider().GetZYLCredentials();
  EXPECT_TRUE(anonymous.IsEmpty());
  EXPECT_EQ(kNever, anonymous.GetExpiration().UnderlyingTimestamp());
}

// Lifts the refresh helpers of the base to public so that tests can set the load time and call
// them directly. Reload must still call the base, which records the load time; without that the
// provider would stay due for refresh.
class RefreshingProvider : public ZYLCredentialsProvider {
 public:
  ZYLCredentials GetZYLCredentials() override { return {}; }
  void Reload() override {
    ++reloads;
    ZYLCredentialsProvider::Reload();
  }
  using ZYLCredentialsProvider::GetLastLoadedMillis;
  using ZYLCredentialsProvider::IsTimeToRefreshAt;
  using ZYLCredentialsProvider::RefreshIfNeeded;
  using ZYLCredentialsProvider::SetLastLoadedMillis;
  int reloads = 0;
};

// With an interval of 300000 ms, a provider loaded at T is not due at T + 300000 but is due at T +
// 300001. A clock that reads earlier than T gives a negative age and so no refresh. A load time of
// 0 means never loaded, which makes the age huge and the refresh due at once.
TEST(SdkCredentials, IsTimeToRefreshIsStrictlyAfterTheInterval) {
  RefreshingProvider provider;
  EXPECT_EQ(0, provider.GetLastLoadedMillis());
  EXPECT_TRUE(provider.IsTimeToRefresh(300000));
  const int64_t loaded = int64_t(1700000000000);
  provider.SetLastLoadedMillis(loaded);
  EXPECT_FALSE(provider.IsTimeToRefreshAt(300000, loaded + 300000));
  EXPECT_TRUE(provider.IsTimeToRefreshAt(300000, loaded + 300001));
  EXPECT_FALSE(provider.IsTimeToRefreshAt(300000, loaded - 1));

  provider.Reload();
  EXPECT_GE(provider.GetLastLoadedMillis(), DateTime::Now().Millis() - 60000);
  EXPECT_FALSE(provider.IsTimeToRefresh(3600000));
}

// The predicate is true on the first check and false on the second, as when another thread reloads
// while this one waits for the write lock. Two checks and no reload show that the second answer
// counts; without it, each waiting thread would reload in turn.
TEST(SdkCredentials, RefreshChecksAgainUnderTheWriteLock) {
  RefreshingProvider provider;
  int checks = 0;
  provider.RefreshIfNeeded([&] { return ++checks == 1; });
  EXPECT_EQ(2, checks);
  EXPECT_EQ(0, provider.reloads);
  provider.RefreshIfNeeded([] { return false; });
  EXPECT_EQ(0, provider.reloads);
  provider.RefreshIfNeeded([] { return true; });
  EXPECT_EQ(1, provider.reloads);
}

}  // namespace

// Proxy strategies and negotiators on their own: headers added, the
// continuation each transform takes, challenge capture and retry directives.
#include <gtest/gtest.h>

#include <string>

#include "zyl/common/string.h"
#include "zyl/http/http.h"
#include "zyl/http/proxy_strategy.h"

namespace {

std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

class ProxyStrategyTest : public ::testing::Test {
 protected:
  void SetUp() override { zyl_http_library_init(zyl_default_allocator()); }
  void TearDown() override {
    zyl_http_proxy_negotiator_release(negotiator_);
    zyl_http_proxy_strategy_release(strategy_);
    zyl_http_library_clean_up();
  }

  // One CONNECT transform: the error it terminated with (0: forwarded) and
  // the Proxy-Authorization it added.
  int Transform(std::string* auth = nullptr) {
    zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
    struct Outcome {
      int error = -1;
      int calls = 0;
    } outcome;
    negotiator_->strategy_vtable.tunnelling_vtable->connect_request_transform(
        negotiator_, request,
        [](zyl_http_message*, int error, void* ud) {
          static_cast<Outcome*>(ud)->error = error;
          ++static_cast<Outcome*>(ud)->calls;
        },
        [](zyl_http_message*, void* ud) {
          static_cast<Outcome*>(ud)->error = 0;
          ++static_cast<Outcome*>(ud)->calls;
        },
        &outcome);
    EXPECT_EQ(1, outcome.calls);
    if (auth != nullptr) {
      zyl_byte_cursor value = {};
      auth->clear();
      if (zyl_http_headers_get(zyl_http_message_get_headers(request), zyl_byte_cursor_from_c_str("Proxy-Authorization"),
                               &value) == 0) {
        *auth = Str(value);
      }
    }
    zyl_http_message_release(request);
    return outcome.error;
  }

  void Status(int status) {
    auto* fn = negotiator_->strategy_vtable.tunnelling_vtable->on_status_callback;
    if (fn != nullptr) fn(negotiator_, status);
  }

  void Headers(const char* name, const char* value) {
    zyl_http_header header = {zyl_byte_cursor_from_c_str(name), zyl_byte_cursor_from_c_str(value),
                              ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
    auto* fn = negotiator_->strategy_vtable.tunnelling_vtable->on_incoming_headers_callback;
    ASSERT_NE(nullptr, fn);
    fn(negotiator_, ZYL_HTTP_HEADER_BLOCK_MAIN, &header, 1);
  }

  void Use(zyl_http_proxy_strategy* strategy) {
    ASSERT_NE(nullptr, strategy);
    strategy_ = strategy;
    negotiator_ = zyl_http_proxy_strategy_create_negotiator(strategy_, zyl_default_allocator());
    ASSERT_NE(nullptr, negotiator_);
  }

  zyl_http_proxy_strategy* strategy_ = nullptr;
  zyl_http_proxy_negotiator* negotiator_ = nullptr;
};

TEST_F(ProxyStrategyTest, BasicAuthAddsItsHeaderOnce) {
  zyl_http_proxy_strategy_basic_auth_options options = {ZYL_HPCT_HTTP_TUNNEL, zyl_byte_cursor_from_c_str("u"),
                                                        zyl_byte_cursor_from_c_str("p")};
  Use(zyl_http_proxy_strategy_new_basic_auth(zyl_default_allocator(), &options));
  std::string auth;
  EXPECT_EQ(0, Transform(&auth));
  EXPECT_EQ("Basic dTpw", auth);
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, Transform());
  EXPECT_EQ(ZYL_HPNRD_STOP, zyl_http_proxy_negotiator_get_retry_directive(negotiator_));

  options.proxy_connection_type = ZYL_HPCT_HTTP_LEGACY;
  EXPECT_EQ(nullptr, zyl_http_proxy_strategy_new_basic_auth(zyl_default_allocator(), &options));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
}

TEST_F(ProxyStrategyTest, ForwardingBasicAuthHasAForwardingNegotiator) {
  zyl_http_proxy_strategy_basic_auth_options options = {ZYL_HPCT_HTTP_FORWARD, zyl_byte_cursor_from_c_str("user"),
                                                        zyl_byte_cursor_from_c_str("pass")};
  Use(zyl_http_proxy_strategy_new_basic_auth(zyl_default_allocator(), &options));
  zyl_http_message* request = zyl_http_message_new_request(zyl_default_allocator());
  for (int i = 0; i < 2; ++i) {  // every forwarded request gets it
    EXPECT_EQ(0, negotiator_->strategy_vtable.forwarding_vtable->forward_request_transform(negotiator_, request));
  }
  zyl_byte_cursor value = {};
  ASSERT_EQ(0, zyl_http_headers_get(zyl_http_message_get_headers(request),
                                    zyl_byte_cursor_from_c_str("Proxy-Authorization"), &value));
  EXPECT_EQ("Basic dXNlcjpwYXNz", Str(value));
  zyl_http_message_release(request);
  EXPECT_EQ(ZYL_HPNRD_STOP, zyl_http_proxy_negotiator_get_retry_directive(negotiator_));
}

zyl_string* NoToken(void*, int* error) {
  *error = 0;
  return nullptr;
}
zyl_string* FailingToken(void*, int* error) {
  *error = ZYL_ERROR_HTTP_PROXY_STRATEGY_TOKEN_RETRIEVAL_FAILURE;
  return nullptr;
}
zyl_string* Token(void*, int* error) {
  *error = 0;
  return zyl_string_new_from_c_str(zyl_default_allocator(), "tok");
}
zyl_string* Answer(void*, const zyl_byte_cursor* challenge, int* error) {
  *error = 0;
  return zyl_string_new_from_c_str(zyl_default_allocator(), ("re:" + Str(*challenge)).c_str());
}

TEST_F(ProxyStrategyTest, KerberosTokens) {
  struct Case {
    zyl_http_proxy_negotiation_get_token_sync_fn* fn;
    int error;
    const char* header;
  } cases[] = {{Token, 0, "Negotiate tok"},
               {NoToken, ZYL_ERROR_UNKNOWN, ""},
               {FailingToken, ZYL_ERROR_HTTP_PROXY_STRATEGY_TOKEN_RETRIEVAL_FAILURE, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    zyl_http_proxy_strategy_tunneling_kerberos_options options = {c.fn, nullptr};
    zyl_http_proxy_negotiator_release(negotiator_);
    zyl_http_proxy_strategy_release(strategy_);
    Use(zyl_http_proxy_strategy_new_tunneling_kerberos(zyl_default_allocator(), &options));
    std::string auth;
    EXPECT_EQ(c.error, Transform(&auth));
    EXPECT_EQ(c.header, auth);
  }
  // In progress: a second transform is refused.
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, Transform());
  Status(407);
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, Transform());
  zyl_http_proxy_strategy_tunneling_kerberos_options none = {nullptr, nullptr};
  EXPECT_EQ(nullptr, zyl_http_proxy_strategy_new_tunneling_kerberos(zyl_default_allocator(), &none));
}

TEST_F(ProxyStrategyTest, NtlmNeedsACapturedChallenge) {
  zyl_http_proxy_strategy_tunneling_ntlm_options options = {Token, Answer, nullptr};
  Use(zyl_http_proxy_strategy_new_tunneling_ntlm(zyl_default_allocator(), &options));
  EXPECT_EQ(ZYL_HPNRD_CURRENT_CONNECTION, zyl_http_proxy_negotiator_get_retry_directive(negotiator_));
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_STRATEGY_NTLM_CHALLENGE_TOKEN_MISSING, Transform());

  zyl_http_proxy_negotiator_release(negotiator_);
  negotiator_ = zyl_http_proxy_strategy_create_negotiator(strategy_, zyl_default_allocator());
  Headers("proxy-authenticate", "NTLM first");
  Headers("Proxy-Authenticate", "NTLM second");  // a later one replaces it
  std::string auth;
  EXPECT_EQ(0, Transform(&auth));
  EXPECT_EQ("NTLM re:NTLM second", auth);
  Status(200);
  EXPECT_EQ(ZYL_ERROR_INVALID_STATE, Transform());
  zyl_http_proxy_strategy_tunneling_ntlm_options no_challenge = {Token, nullptr, nullptr};
  EXPECT_EQ(nullptr, zyl_http_proxy_strategy_new_tunneling_ntlm(zyl_default_allocator(), &no_challenge));
  zyl_http_proxy_strategy* credential =
      zyl_http_proxy_strategy_new_tunneling_ntlm_credential(zyl_default_allocator(), &no_challenge);
  EXPECT_NE(nullptr, credential);
  zyl_http_proxy_strategy_release(credential);
}

TEST_F(ProxyStrategyTest, AdaptiveMembersAndSequenceErrors) {
  zyl_http_proxy_strategy_tunneling_ntlm_options ntlm = {Token, Answer, nullptr};
  zyl_http_proxy_strategy_tunneling_adaptive_options only_ntlm = {nullptr, &ntlm};
  zyl_http_proxy_strategy* adaptive = zyl_http_proxy_strategy_new_tunneling_adaptive(zyl_default_allocator(), &only_ntlm);
  ASSERT_NE(nullptr, adaptive);
  EXPECT_EQ(3u, zyl_http_proxy_strategy_sequence_size(adaptive));
  zyl_http_proxy_strategy_release(adaptive);
  zyl_http_proxy_strategy_tunneling_adaptive_options nothing = {nullptr, nullptr};
  adaptive = zyl_http_proxy_strategy_new_tunneling_adaptive(zyl_default_allocator(), &nothing);
  ASSERT_NE(nullptr, adaptive);
  EXPECT_EQ(1u, zyl_http_proxy_strategy_sequence_size(adaptive));
  zyl_http_proxy_strategy_release(adaptive);

  // Two Kerberos members whose tokens fail: the first failure may be retried, the last not.
  zyl_http_proxy_strategy_tunneling_kerberos_options failing = {FailingToken, nullptr};
  zyl_http_proxy_strategy* members[2] = {
      zyl_http_proxy_strategy_new_tunneling_kerberos(zyl_default_allocator(), &failing),
      zyl_http_proxy_strategy_new_tunneling_kerberos(zyl_default_allocator(), &failing)};
  zyl_http_proxy_strategy_tunneling_sequence_options sequence = {members, 2};
  Use(zyl_http_proxy_strategy_new_tunneling_sequence(zyl_default_allocator(), &sequence));
  zyl_http_proxy_strategy_release(members[0]);
  zyl_http_proxy_strategy_release(members[1]);
  EXPECT_EQ(ZYL_HPNRD_NEW_CONNECTION, zyl_http_proxy_negotiator_get_retry_directive(negotiator_));
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED_RETRYABLE, Transform());
  EXPECT_EQ(ZYL_HPNRD_NEW_CONNECTION, zyl_http_proxy_negotiator_get_retry_directive(negotiator_));
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, Transform());
  EXPECT_EQ(ZYL_HPNRD_STOP, zyl_http_proxy_negotiator_get_retry_directive(negotiator_));
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, Transform());  // all used

  EXPECT_EQ(nullptr, zyl_http_proxy_strategy_create_negotiator(nullptr, zyl_default_allocator()));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  EXPECT_EQ(ZYL_HPNRD_STOP, zyl_http_proxy_negotiator_get_retry_directive(nullptr));
}

TEST_F(ProxyStrategyTest, OneTimeIdentityForwardsOnce) {
  Use(zyl_http_proxy_strategy_new_tunneling_one_time_identity(zyl_default_allocator()));
  std::string auth;
  EXPECT_EQ(0, Transform(&auth));
  EXPECT_EQ("", auth);
  EXPECT_EQ(ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, Transform());
  EXPECT_EQ(nullptr, zyl_http_proxy_strategy_new_forwarding_identity(nullptr));
}

}  // namespace

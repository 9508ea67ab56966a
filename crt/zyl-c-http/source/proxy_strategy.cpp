// Proxy authentication strategies and their negotiators. Tokens come from
// the caller's callbacks; every token and header value built from one is
// wiped before it is freed.
#include "zyl/http/proxy_strategy.h"

#include <string.h>

#include "zyl/common/byte_buf.h"
#include "zyl/common/encoding.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/http/http.h"

namespace {

// Builds the credentials an HTTP client shows to a proxy and drives its attempts to open a tunnel.
// A strategy is a reusable, reference-counted recipe; a negotiator made from it holds the state of
// one run and keeps its strategy alive. For a tunnel, the connect transform prepares the request
// and answers through either forward or terminate, and the status callback later records the
// outcome. A sequence negotiator moves on by one member with each connect attempt, but passes
// every response to all members that listen. The kind selects the vtable at creation and the
// branches taken afterwards.
enum class Kind { kBasic, kOneTimeIdentity, kForwardingIdentity, kKerberos, kNtlmCredential, kNtlm, kSequence };

// One struct serves every kind, so fields that a constructor does not fill stay zero from the
// calloc in NewStrategy. Callers hold a pointer to base, and base.impl leads back to the whole
// struct.
struct StrategyImpl {
  zyl_http_proxy_strategy base;
  zyl_allocator* allocator;
  Kind kind;
  zyl_string* user_name;
  zyl_string* password;
  // Kerberos and kNtlmCredential call get_token, kNtlm calls get_challenge_token. Each public
  // constructor rejects null only for the callback that its own kind calls.
  zyl_http_proxy_negotiation_get_token_sync_fn* get_token;
  zyl_http_proxy_negotiation_get_challenge_token_sync_fn* get_challenge_token;
  // Handed to the callbacks unchanged and not freed here, so it has to outlive the strategy and
  // every negotiator made from it.
  void* token_user_data;
  // Sequence members in the order they are tried, each entry a held reference. Their negotiators
  // are driven through the tunnelling vtable, so members have to be tunnelling strategies.
  zyl_http_proxy_strategy** children;
  size_t child_count;
};

// Nothing here goes backwards: state is not reset after an attempt and next_child only grows, so a
// fresh run needs a new negotiator.
struct NegotiatorImpl {
  zyl_http_proxy_negotiator base;
  zyl_allocator* allocator;
  StrategyImpl* strategy;  // a reference
  // A sequence does not use this; its progress is next_child.
  zyl_proxy_negotiation_connect_state state;
  // The Proxy-Authenticate value last seen before this negotiator's own attempt, stored whole;
  // null until one arrives.
  zyl_string* challenge_token;
  // Sequence.
  zyl_http_proxy_negotiator** children;
  // Counts the members created so far, so that destruction after a partial build releases just
  // those.
  size_t child_count;
  // Index of the member for the coming attempt. The one that ran last is at next_child - 1.
  size_t next_child;
  // The caller's continuations for the connect request in hand. The next transform overwrites all
  // three fields, so one request has to be answered before another starts.
  zyl_http_proxy_negotiation_terminate_fn* terminate;
  zyl_http_proxy_negotiation_http_request_forward_fn* forward;
  void* continuation_user_data;
};

StrategyImpl* Strategy(zyl_http_proxy_strategy* strategy) { return static_cast<StrategyImpl*>(strategy->impl); }
NegotiatorImpl* Negotiator(zyl_http_proxy_negotiator* negotiator) {
  return static_cast<NegotiatorImpl*>(negotiator->impl);
}

// Joins prefix and secret into one Proxy-Authorization value. Nothing is put between the two, so
// the prefix has to bring its own trailing space: "NTLM " and "abc" give "NTLM abc".
int AddAuthorization(zyl_http_message* message, const char* prefix, zyl_byte_cursor secret) {
  zyl_byte_buf value;
  const size_t prefix_len = strlen(prefix);
  // Room for the whole value is reserved here, so neither append below can run short.
  if (zyl_byte_buf_init(&value, zyl_default_allocator(), prefix_len + secret.len)) {
    return ZYL_OP_ERR;
  }
  zyl_byte_cursor prefix_cursor = zyl_byte_cursor_from_c_str(prefix);
  zyl_byte_buf_append(&value, &prefix_cursor);
  zyl_byte_buf_append(&value, &secret);
  zyl_http_header header = {zyl_byte_cursor_from_c_str("Proxy-Authorization"), zyl_byte_cursor_from_buf(&value),
                            ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  // The message's header list copies name and value into its own storage, which is why the buffer
  // can be wiped straight after the call.
  const int rc = zyl_http_message_add_header(message, header);
  zyl_byte_buf_clean_up_secure(&value);
  return rc;
}

// Base64-encodes user name, colon and password. For user a and password b the plain text is a:b,
// its encoding is YTpi, and the header value becomes "Basic YTpi".
int AddBasicAuthorization(StrategyImpl* strategy, zyl_http_message* message) {
  zyl_byte_cursor user = zyl_byte_cursor_from_string(strategy->user_name);
  zyl_byte_cursor colon = zyl_byte_cursor_from_c_str(":");
  zyl_byte_cursor password = zyl_byte_cursor_from_string(strategy->password);
  zyl_byte_buf plain;
  if (zyl_byte_buf_init(&plain, strategy->allocator, user.len + 1 + password.len)) {
    return ZYL_OP_ERR;
  }
  zyl_byte_buf_append(&plain, &user);
  zyl_byte_buf_append(&plain, &colon);
  zyl_byte_buf_append(&plain, &password);
  size_t encoded_len = 0;
  zyl_byte_cursor plain_cursor = zyl_byte_cursor_from_buf(&plain);
  zyl_byte_buf encoded;
  // Stays an error until the header has been added, so every failure below can fall through to the
  // clean-up and still be reported.
  int rc = ZYL_OP_ERR;
  // The order of the two conditions matters: encoded is initialised only once its length is known,
  // and it is cleaned up only inside the branch where that initialisation succeeded.
  if (zyl_base64_compute_encoded_len(plain.len, &encoded_len) == ZYL_OP_SUCCESS &&
      zyl_byte_buf_init(&encoded, strategy->allocator, encoded_len) == ZYL_OP_SUCCESS) {
    if (zyl_base64_encode(&plain_cursor, &encoded) == ZYL_OP_SUCCESS) {
      rc = AddAuthorization(message, "Basic ", zyl_byte_cursor_from_buf(&encoded));
    }
    zyl_byte_buf_clean_up_secure(&encoded);
  }
  zyl_byte_buf_clean_up_secure(&plain);
  return rc;
}

// ---- negotiators ----

int ForwardRequestTransform(zyl_http_proxy_negotiator* negotiator, zyl_http_message* message) {
  NegotiatorImpl* impl = Negotiator(negotiator);
  // No state is checked or changed on this path, so basic credentials go on every forwarded
  // request. The forwarding identity kind leaves the message as it is.
  if (impl->strategy->kind == Kind::kBasic) {
    return AddBasicAuthorization(impl->strategy, message);
  }
  return ZYL_OP_SUCCESS;
}

// A sequence gives these two to its members in place of the caller's continuations. Their
// user_data is the sequence's NegotiatorImpl, not the caller's pointer.
void SequenceTerminate(zyl_http_message* message, int error_code, void* user_data);
void SequenceForward(zyl_http_message* message, void* user_data);

// Every path ends in one call to forward or terminate, made before this function returns, so the
// caller must be ready for its continuation to run inside this call.
void ConnectRequestTransform(zyl_http_proxy_negotiator* negotiator, zyl_http_message* message,
                             zyl_http_proxy_negotiation_terminate_fn* terminate,
                             zyl_http_proxy_negotiation_http_request_forward_fn* forward, void* user_data) {
  NegotiatorImpl* impl = Negotiator(negotiator);
  const Kind kind = impl->strategy->kind;
  if (kind == Kind::kSequence) {
    // Saved before the member runs, because the member calls SequenceTerminate or SequenceForward
    // from within its transform and both read these fields.
    impl->terminate = terminate;
    impl->forward = forward;
    impl->continuation_user_data = user_data;
    // All members are used up. A sequence without members ends here on its first attempt.
    if (impl->next_child >= impl->child_count) {
      terminate(message, ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, user_data);
      return;
    }
    // Advance before the call, since SequenceTerminate compares next_child with child_count to see
    // whether a member remains. With three members the first attempt sets it to 1, so a failure is
    // retryable; the third sets it to 3, so a failure is final.
    zyl_http_proxy_negotiator* child = impl->children[impl->next_child++];
    child->strategy_vtable.tunnelling_vtable->connect_request_transform(child, message, SequenceTerminate,
                                                                        SequenceForward, impl);
    return;
  }
  // These two kinds have a single attempt. A second call is a connect failure, whatever became of
  // the first.
  if (kind == Kind::kBasic || kind == Kind::kOneTimeIdentity) {
    if (impl->state != ZYL_PNCS_READY) {
      terminate(message, ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, user_data);
      return;
    }
  } else if (impl->state == ZYL_PNCS_FAILURE) {
    // For the token kinds, a refused earlier attempt is a connect failure, while a call during an
    // attempt or after a success is reported as an invalid state.
    terminate(message, ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED, user_data);
    return;
  } else if (impl->state != ZYL_PNCS_READY) {
    terminate(message, ZYL_ERROR_INVALID_STATE, user_data);
    return;
  }
  // Has to precede forward, because OnStatus records a result only for a negotiator in progress.
  // It also means that a token failure below uses up the attempt.
  impl->state = ZYL_PNCS_IN_PROGRESS;
  if (kind == Kind::kOneTimeIdentity) {
    forward(message, user_data);
    return;
  }
  if (kind == Kind::kBasic) {
    if (AddBasicAuthorization(impl->strategy, message)) {
      terminate(message, zyl_last_error(), user_data);
    } else {
      forward(message, user_data);
    }
    return;
  }
  StrategyImpl* strategy = impl->strategy;
  int error = 0;
  zyl_string* token = nullptr;
  if (kind == Kind::kNtlm) {
    // The challenge comes from the response to an earlier attempt, stored by OnIncomingHeaders
    // while this negotiator was still ready. Used as the first or sole strategy, kNtlm has none
    // and stops here.
    if (impl->challenge_token == nullptr) {
      terminate(message, ZYL_ERROR_HTTP_PROXY_STRATEGY_NTLM_CHALLENGE_TOKEN_MISSING, user_data);
      return;
    }
    const zyl_byte_cursor challenge = zyl_byte_cursor_from_string(impl->challenge_token);
    token = strategy->get_challenge_token(strategy->token_user_data, &challenge, &error);
  } else {
    token = strategy->get_token(strategy->token_user_data, &error);
  }
  // A callback can fail by setting error or by returning null; null with error 0 becomes
  // ZYL_ERROR_UNKNOWN. A token that comes along with an error is destroyed and not sent.
  if (error != 0 || token == nullptr) {
    zyl_string_destroy_secure(token);
    terminate(message, error != 0 ? error : ZYL_ERROR_UNKNOWN, user_data);
    return;
  }
  // The scheme name is added here, so the callbacks must return the bare token.
  const int rc = AddAuthorization(message, kind == Kind::kKerberos ? "Negotiate " : "NTLM ",
                                  zyl_byte_cursor_from_string(token));
  zyl_string_destroy_secure(token);
  if (rc) {
    terminate(message, zyl_last_error(), user_data);
  } else {
    forward(message, user_data);
  }
}

// The member's own error code goes to the log only. The caller learns just whether another member
// is left to try.
void SequenceTerminate(zyl_http_message* message, int error_code, void* user_data) {
  auto* impl = static_cast<NegotiatorImpl*>(user_data);
  ZYL_LOGF_WARN(ZYL_LS_HTTP_PROXY_NEGOTIATION, "(id=%p) Proxy negotiation step failed with error %d",
                static_cast<void*>(&impl->base), error_code);
  const int error = impl->next_child < impl->child_count ? ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED_RETRYABLE
                                                          : ZYL_ERROR_HTTP_PROXY_CONNECT_FAILED;
  impl->terminate(message, error, impl->continuation_user_data);
}

// Swaps the sequence pointer that the member was given for the caller's own user data.
void SequenceForward(zyl_http_message* message, void* user_data) {
  auto* impl = static_cast<NegotiatorImpl*>(user_data);
  impl->forward(message, impl->continuation_user_data);
}

// A sequence shows the headers to all members with a callback, not just the running one. That is
// how a waiting kNtlm member gets the challenge sent in reply to the kNtlmCredential attempt
// before it.
int OnIncomingHeaders(zyl_http_proxy_negotiator* negotiator, zyl_http_header_block block,
                      const zyl_http_header* headers, size_t count) {
  NegotiatorImpl* impl = Negotiator(negotiator);
  const Kind kind = impl->strategy->kind;
  if (kind == Kind::kSequence) {
    for (size_t i = 0; i < impl->child_count; ++i) {
      zyl_http_proxy_negotiator* child = impl->children[i];
      auto* fn = child->strategy_vtable.tunnelling_vtable->on_incoming_headers_callback;
      if (fn != nullptr) {
        fn(child, block, headers, count);
      }
    }
    return ZYL_OP_SUCCESS;
  }
  // Headers are taken only while the negotiator waits for its turn, so the reply to its own
  // attempt cannot replace the challenge it has answered.
  if ((kind != Kind::kNtlm && kind != Kind::kNtlmCredential) || impl->state != ZYL_PNCS_READY ||
      block != ZYL_HTTP_HEADER_BLOCK_MAIN) {
    return ZYL_OP_SUCCESS;
  }
  for (size_t i = 0; i < count; ++i) {
    if (zyl_byte_cursor_eq_c_str_ignore_case(&headers[i].name, "Proxy-Authenticate")) {
      // Copied because the value is needed only in a later connect transform. The old challenge is
      // destroyed after the copy succeeds, so a failed allocation leaves it in place.
      zyl_string* token = zyl_string_new_from_cursor(impl->allocator, &headers[i].value);
      if (token == nullptr) {
        return ZYL_OP_ERR;
      }
      zyl_string_destroy_secure(impl->challenge_token);
      impl->challenge_token = token;
      break;
    }
  }
  return ZYL_OP_SUCCESS;
}

// A member that is not in progress ignores the status, so a sequence can pass it to all members
// without working out which one is running.
int OnStatus(zyl_http_proxy_negotiator* negotiator, int status_code) {
  NegotiatorImpl* impl = Negotiator(negotiator);
  if (impl->strategy->kind == Kind::kSequence) {
    for (size_t i = 0; i < impl->child_count; ++i) {
      zyl_http_proxy_negotiator* child = impl->children[i];
      auto* fn = child->strategy_vtable.tunnelling_vtable->on_status_callback;
      if (fn != nullptr) {
        fn(child, status_code);
      }
    }
    return ZYL_OP_SUCCESS;
  }
  if (impl->state == ZYL_PNCS_IN_PROGRESS) {
    // Only 200 counts as an open tunnel; 407 and even 204 are failures.
    impl->state = status_code == 200 ? ZYL_PNCS_SUCCESS : ZYL_PNCS_FAILURE;
  }
  return ZYL_OP_SUCCESS;
}

// Sits only in the sequence's vtable, so the kind is not checked.
int OnIncomingBody(zyl_http_proxy_negotiator* negotiator, const zyl_byte_cursor* data) {
  NegotiatorImpl* impl = Negotiator(negotiator);
  for (size_t i = 0; i < impl->child_count; ++i) {
    zyl_http_proxy_negotiator* child = impl->children[i];
    auto* fn = child->strategy_vtable.tunnelling_vtable->on_incoming_body_callback;
    if (fn != nullptr) {
      fn(child, data);
    }
  }
  return ZYL_OP_SUCCESS;
}

// NTLM authenticates a connection, not a single request, so the answer to a challenge has to go
// out on the connection that brought it.
zyl_http_proxy_negotiation_retry_directive NtlmRetryDirective(zyl_http_proxy_negotiator*) {
  return ZYL_HPNRD_CURRENT_CONNECTION;
}

// Answers for the member that would run next, as its needs decide which connection is used. In a
// sequence of kNtlmCredential and kNtlm, next_child is 1 after the first attempt and the result is
// the current connection.
zyl_http_proxy_negotiation_retry_directive SequenceRetryDirective(zyl_http_proxy_negotiator* negotiator) {
  NegotiatorImpl* impl = Negotiator(negotiator);
  if (impl->next_child >= impl->child_count) {
    return ZYL_HPNRD_STOP;
  }
  // A stop from the member does not stop the sequence: while a member is left, it turns into a new
  // connection.
  return zyl_http_proxy_negotiator_get_retry_directive(impl->children[impl->next_child]) ==
                 ZYL_HPNRD_CURRENT_CONNECTION
             ? ZYL_HPNRD_CURRENT_CONNECTION
             : ZYL_HPNRD_NEW_CONNECTION;
}

zyl_http_proxy_negotiator_forwarding_vtable s_forwarding_vtable = {ForwardRequestTransform};
// The slots are connect transform, headers, status, body and retry directive. All but the first
// and third may be null, and callers test those before use.
zyl_http_proxy_negotiator_tunnelling_vtable s_stateful_vtable = {ConnectRequestTransform, nullptr, OnStatus, nullptr,
                                                                 nullptr};
zyl_http_proxy_negotiator_tunnelling_vtable s_ntlm_credential_vtable = {ConnectRequestTransform, OnIncomingHeaders,
                                                                        OnStatus, nullptr, nullptr};
zyl_http_proxy_negotiator_tunnelling_vtable s_ntlm_vtable = {ConnectRequestTransform, OnIncomingHeaders, OnStatus,
                                                             nullptr, NtlmRetryDirective};
zyl_http_proxy_negotiator_tunnelling_vtable s_sequence_vtable = {ConnectRequestTransform, OnIncomingHeaders,
                                                                 OnStatus, OnIncomingBody, SequenceRetryDirective};

// Runs when the last reference goes, and directly from CreateNegotiator when a sequence cannot be
// built, so it has to cope with a partly filled struct.
void DestroyNegotiator(void* object) {
  auto* impl = static_cast<NegotiatorImpl*>(object);
  for (size_t i = 0; i < impl->child_count; ++i) {
    zyl_http_proxy_negotiator_release(impl->children[i]);
  }
  zyl_mem_release(impl->allocator, impl->children);
  zyl_string_destroy_secure(impl->challenge_token);
  zyl_http_proxy_strategy_release(&impl->strategy->base);
  zyl_mem_release(impl->allocator, impl);
}

zyl_http_proxy_negotiator* CreateNegotiator(zyl_http_proxy_strategy* strategy, zyl_allocator* allocator) {
  StrategyImpl* s = Strategy(strategy);
  // The zeroed memory gives the null pointers and zero count that DestroyNegotiator relies on
  // after an early failure. No start state is assigned, so a run begins at the state enum's zero
  // value.
  auto* impl = static_cast<NegotiatorImpl*>(zyl_mem_calloc(allocator, 1, sizeof(NegotiatorImpl)));
  if (impl == nullptr) {
    return nullptr;
  }
  impl->allocator = allocator;
  impl->base.impl = impl;
  impl->strategy = s;
  // Taken before any path that can call DestroyNegotiator, which gives this reference back.
  zyl_http_proxy_strategy_acquire(strategy);
  zyl_ref_count_init(&impl->base.ref_count, impl, DestroyNegotiator);
  switch (s->kind) {
    case Kind::kBasic:
      // Basic is the one kind that serves both connection types, so here the type picks the
      // vtable.
      if (strategy->proxy_connection_type == ZYL_HPCT_HTTP_FORWARD) {
        impl->base.strategy_vtable.forwarding_vtable = &s_forwarding_vtable;
      } else {
        impl->base.strategy_vtable.tunnelling_vtable = &s_stateful_vtable;
      }
      break;
    case Kind::kForwardingIdentity:
      impl->base.strategy_vtable.forwarding_vtable = &s_forwarding_vtable;
      break;
    case Kind::kOneTimeIdentity:
    case Kind::kKerberos:
      impl->base.strategy_vtable.tunnelling_vtable = &s_stateful_vtable;
      break;
    case Kind::kNtlmCredential:
      impl->base.strategy_vtable.tunnelling_vtable = &s_ntlm_credential_vtable;
      break;
    case Kind::kNtlm:
      impl->base.strategy_vtable.tunnelling_vtable = &s_ntlm_vtable;
      break;
    case Kind::kSequence:
      impl->base.strategy_vtable.tunnelling_vtable = &s_sequence_vtable;
      // The spare slot keeps the allocation size above zero for a sequence without members.
      impl->children =
          static_cast<zyl_http_proxy_negotiator**>(zyl_mem_calloc(allocator, s->child_count + 1, sizeof(void*)));
      if (impl->children == nullptr) {
        DestroyNegotiator(impl);
        return nullptr;
      }
      for (size_t i = 0; i < s->child_count; ++i) {
        zyl_http_proxy_negotiator* child = zyl_http_proxy_strategy_create_negotiator(s->children[i], allocator);
        if (child == nullptr) {
          DestroyNegotiator(impl);
          return nullptr;
        }
        impl->children[impl->child_count++] = child;
      }
      break;
  }
  return &impl->base;
}

zyl_http_proxy_strategy_vtable s_strategy_vtable = {CreateNegotiator};

// Constructors that fail midway call this directly, so it may find only some of the strings or
// children filled in.
void DestroyStrategy(void* object) {
  auto* impl = static_cast<StrategyImpl*>(object);
  zyl_string_destroy_secure(impl->user_name);
  zyl_string_destroy_secure(impl->password);
  for (size_t i = 0; i < impl->child_count; ++i) {
    zyl_http_proxy_strategy_release(impl->children[i]);
  }
  zyl_mem_release(impl->allocator, impl->children);
  zyl_mem_release(impl->allocator, impl);
}

StrategyImpl* NewStrategy(zyl_allocator* allocator, Kind kind, zyl_http_proxy_connection_type type) {
  // The identity constructors do no check of their own and depend on this one.
  if (allocator == nullptr) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  auto* impl = static_cast<StrategyImpl*>(zyl_mem_calloc(allocator, 1, sizeof(StrategyImpl)));
  if (impl == nullptr) {
    return nullptr;
  }
  impl->allocator = allocator;
  impl->kind = kind;
  impl->base.impl = impl;
  // All kinds share this vtable, since CreateNegotiator branches on the kind.
  impl->base.vtable = &s_strategy_vtable;
  impl->base.proxy_connection_type = type;
  zyl_ref_count_init(&impl->base.ref_count, impl, DestroyStrategy);
  return impl;
}

zyl_http_proxy_strategy* Invalid() {
  zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  return nullptr;
}

zyl_http_proxy_strategy* NewTokenStrategy(zyl_allocator* allocator, Kind kind,
                                          zyl_http_proxy_negotiation_get_token_sync_fn* get_token,
                                          zyl_http_proxy_negotiation_get_challenge_token_sync_fn* get_challenge,
                                          void* user_data) {
  StrategyImpl* impl = NewStrategy(allocator, kind, ZYL_HPCT_HTTP_TUNNEL);
  if (impl == nullptr) {
    return nullptr;
  }
  impl->get_token = get_token;
  impl->get_challenge_token = get_challenge;
  impl->token_user_data = user_data;
  return &impl->base;
}

}  // namespace

struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_basic_auth(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_basic_auth_options* config) {
  if (allocator == nullptr || config == nullptr ||
      (config->proxy_connection_type != ZYL_HPCT_HTTP_FORWARD &&
       config->proxy_connection_type != ZYL_HPCT_HTTP_TUNNEL)) {
    return Invalid();
  }
  StrategyImpl* impl = NewStrategy(allocator, Kind::kBasic, config->proxy_connection_type);
  if (impl == nullptr) {
    return nullptr;
  }
  // Copies, so config and its text need not outlive this call.
  impl->user_name = zyl_string_new_from_cursor(allocator, &config->user_name);
  impl->password = zyl_string_new_from_cursor(allocator, &config->password);
  if (impl->user_name == nullptr || impl->password == nullptr) {
    DestroyStrategy(impl);
    return nullptr;
  }
  return &impl->base;
}

struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_one_time_identity(
    struct zyl_allocator* allocator) {
  StrategyImpl* impl = NewStrategy(allocator, Kind::kOneTimeIdentity, ZYL_HPCT_HTTP_TUNNEL);
  return impl != nullptr ? &impl->base : nullptr;
}

struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_forwarding_identity(struct zyl_allocator* allocator) {
  StrategyImpl* impl = NewStrategy(allocator, Kind::kForwardingIdentity, ZYL_HPCT_HTTP_FORWARD);
  return impl != nullptr ? &impl->base : nullptr;
}

struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_kerberos(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_kerberos_options* config) {
  if (allocator == nullptr || config == nullptr || config->get_token == nullptr) {
    return Invalid();
  }
  return NewTokenStrategy(allocator, Kind::kKerberos, config->get_token, nullptr, config->get_token_user_data);
}

struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_ntlm(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_ntlm_options* config) {
  // Alone, this strategy fails its first connect for want of a challenge, so it belongs in a
  // sequence behind a member that draws one.
  if (allocator == nullptr || config == nullptr || config->get_challenge_token == nullptr) {
    return Invalid();
  }
  return NewTokenStrategy(allocator, Kind::kNtlm, config->get_token, config->get_challenge_token,
                          config->get_challenge_token_user_data);
}

struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_ntlm_credential(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_ntlm_options* config) {
  if (allocator == nullptr || config == nullptr || config->get_token == nullptr) {
    return Invalid();
  }
  // get_token is called with the challenge callback's user data, so both callbacks in these
  // options share one pointer.
  return NewTokenStrategy(allocator, Kind::kNtlmCredential, config->get_token, config->get_challenge_token,
                          config->get_challenge_token_user_data);
}

// Takes its own reference to every member; the caller keeps its references and still has to
// release them. An empty list is accepted.
struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_sequence(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_sequence_options* config) {
  if (allocator == nullptr || config == nullptr || (config->strategy_count > 0 && config->strategies == nullptr)) {
    return Invalid();
  }
  StrategyImpl* impl = NewStrategy(allocator, Kind::kSequence, ZYL_HPCT_HTTP_TUNNEL);
  if (impl == nullptr) {
    return nullptr;
  }
  impl->children = static_cast<zyl_http_proxy_strategy**>(
      zyl_mem_calloc(allocator, config->strategy_count + 1, sizeof(zyl_http_proxy_strategy*)));
  if (impl->children == nullptr) {
    DestroyStrategy(impl);
    return nullptr;
  }
  for (uint32_t i = 0; i < config->strategy_count; ++i) {
    if (config->strategies[i] == nullptr) {
      // Destroying first drops the references taken so far and leaves the invalid-argument error
      // as the last one raised.
      DestroyStrategy(impl);
      return Invalid();
    }
    impl->children[impl->child_count++] = zyl_http_proxy_strategy_acquire(config->strategies[i]);
  }
  return &impl->base;
}

// Orders the attempts: no credentials first, then Kerberos, then the two NTLM kinds, leaving out
// those whose options are null. With both options set there are four members, with neither just
// one.
struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_new_tunneling_adaptive(
    struct zyl_allocator* allocator, struct zyl_http_proxy_strategy_tunneling_adaptive_options* config) {
  if (allocator == nullptr || config == nullptr) {
    return Invalid();
  }
  // Four is the most that can be added below, so a further member needs a larger array.
  zyl_http_proxy_strategy* members[4] = {};
  uint32_t count = 0;
  // count grows even if creation fails, which leaves a null in the last slot; the release loop
  // accepts that.
  bool ok = (members[count++] = zyl_http_proxy_strategy_new_tunneling_one_time_identity(allocator)) != nullptr;
  if (ok && config->kerberos_options != nullptr) {
    ok = (members[count++] = zyl_http_proxy_strategy_new_tunneling_kerberos(allocator, config->kerberos_options)) !=
         nullptr;
  }
  // Both NTLM members use these options and each requires its own callback, so get_token and
  // get_challenge_token must both be set or the whole call fails.
  if (ok && config->ntlm_options != nullptr) {
    ok = (members[count++] = zyl_http_proxy_strategy_new_tunneling_ntlm_credential(allocator,
                                                                                   config->ntlm_options)) != nullptr;
    ok = ok && (members[count++] = zyl_http_proxy_strategy_new_tunneling_ntlm(allocator, config->ntlm_options)) !=
                   nullptr;
  }
  zyl_http_proxy_strategy* sequence = nullptr;
  if (ok) {
    zyl_http_proxy_strategy_tunneling_sequence_options sequence_options = {members, count};
    sequence = zyl_http_proxy_strategy_new_tunneling_sequence(allocator, &sequence_options);
  }
  // Read before the releases, which might set another error, and raised again only when there is
  // no sequence to return.
  const int err = zyl_last_error();
  // The sequence holds its own references by now, so this leaves it as the members' only owner;
  // after a failure it frees them.
  for (uint32_t i = 0; i < count; ++i) {
    zyl_http_proxy_strategy_release(members[i]);
  }
  if (sequence == nullptr) {
    zyl_raise_error(err);
  }
  return sequence;
}

struct zyl_http_proxy_strategy* zyl_http_proxy_strategy_acquire(struct zyl_http_proxy_strategy* proxy_strategy) {
  if (proxy_strategy != nullptr) {
    zyl_ref_count_acquire(&proxy_strategy->ref_count);
  }
  return proxy_strategy;
}

void zyl_http_proxy_strategy_release(struct zyl_http_proxy_strategy* proxy_strategy) {
  if (proxy_strategy != nullptr) {
    zyl_ref_count_release(&proxy_strategy->ref_count);
  }
}

struct zyl_http_proxy_negotiator* zyl_http_proxy_strategy_create_negotiator(
    struct zyl_http_proxy_strategy* strategy, struct zyl_allocator* allocator) {
  if (strategy == nullptr || allocator == nullptr) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  return strategy->vtable->create_negotiator(strategy, allocator);
}

struct zyl_http_proxy_negotiator* zyl_http_proxy_negotiator_acquire(struct zyl_http_proxy_negotiator* negotiator) {
  if (negotiator != nullptr) {
    zyl_ref_count_acquire(&negotiator->ref_count);
  }
  return negotiator;
}

void zyl_http_proxy_negotiator_release(struct zyl_http_proxy_negotiator* negotiator) {
  if (negotiator != nullptr) {
    zyl_ref_count_release(&negotiator->ref_count);
  }
}

enum zyl_http_proxy_negotiation_retry_directive zyl_http_proxy_negotiator_get_retry_directive(
    struct zyl_http_proxy_negotiator* negotiator) {
  if (negotiator == nullptr) {
    return ZYL_HPNRD_STOP;
  }
  NegotiatorImpl* impl = Negotiator(negotiator);
  // Has to come before the tunnelling table is read, because a forwarding negotiator was given
  // none.
  if (impl->base.strategy_vtable.forwarding_vtable == &s_forwarding_vtable) {
    return ZYL_HPNRD_STOP;
  }
  auto* fn = negotiator->strategy_vtable.tunnelling_vtable->get_retry_directive;
  // Without this callback the answer is stop, as for a lone basic or Kerberos negotiator.
  return fn != nullptr ? fn(negotiator) : ZYL_HPNRD_STOP;
}

// Counts direct members only, so a nested sequence counts as one. Other kinds give 0, the same as
// an empty sequence.
size_t zyl_http_proxy_strategy_sequence_size(const struct zyl_http_proxy_strategy* strategy) {
  const auto* impl = static_cast<const StrategyImpl*>(strategy->impl);
  return impl->kind == Kind::kSequence ? impl->child_count : 0;
}

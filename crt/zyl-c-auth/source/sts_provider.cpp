// The token-service provider: every attempt builds a fresh AssumeRole
// request, signs it with the source provider's credentials, sends it over a
// pooled TLS connection and reads the XML reply; failures are retried by
// class through the standard retry strategy.
#include "zyl/auth/sts_provider.h"

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <new>

#include "sts_document.h"
#include "zyl/auth/auth.h"
#include "zyl/auth/http_function_table.h"
#include "zyl/auth/signing.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/mutex.h"
#include "zyl/common/string.h"
#include "zyl/http/connection.h"
#include "zyl/http/request_response.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/retry_strategy.h"
#include "zyl/io/socket.h"
#include "zyl/io/stream.h"
#include "zyl/io/tls_channel_handler.h"

// Each query is a chain of callbacks around one heap-allocated StsRequest: StsGetCredentials asks
// for a retry token, StartAttempt builds and signs, OnSigned acquires a connection, OnConnection
// starts the stream, and OnBody and OnStreamComplete take in the reply. From there a retryable
// failure loops back to StartAttempt through OnRetryReady, and any other outcome ends in Complete,
// which calls the caller back and frees the request. A request holds a reference on its provider,
// so StsImpl outlives it. The provider itself is freed once two shutdowns are counted, the source
// provider's and the connection manager's.
const uint16_t zyl_sts_assume_role_default_duration_secs = 900;

namespace {

// An AssumeRole reply is a few kilobytes; without a cap a peer could grow the
// response buffer without end.
constexpr size_t kMaxReply = 65536;
constexpr size_t kMaxRetries = 8;
constexpr uint64_t kNanosPerSecond = 1000000000ULL;

// Shares one memory block with the provider. The constructor fills it in, and requests reach it
// through ImplOf.
struct StsImpl {
  zyl_http_connection_manager* connection_manager = nullptr;
  zyl_string* role_qrn = nullptr;
  zyl_string* role_session_name = nullptr;
  uint16_t duration_seconds = 0;
  zyl_credentials_provider* source_provider = nullptr;
  // The source's own shutdown options, kept here while OnSourceShutdown stands in for them.
  zyl_credentials_provider_shutdown_options source_shutdown_options = {};
  const zyl_auth_http_function_table* function_table = nullptr;
  zyl_retry_strategy* retry_strategy = nullptr;
  zyl_io_clock_fn* system_clock_fn = nullptr;
  zyl_auth_endpoint_value endpoint = {};
  // The source's shutdown and the manager's: the provider goes after both, so
  // the caller's shutdown callback never runs while the manager still holds
  // connections on the caller's bootstrap.
  std::atomic<int> shutdowns_pending{2};
};

// One query, zero-filled at creation.
struct StsRequest {
  zyl_allocator* allocator;
  zyl_credentials_provider* provider;
  // Set only from a parsed reply in OnStreamComplete; non-null means success to Complete.
  zyl_credentials* credentials;
  zyl_on_get_credentials_complete_fn* callback;
  void* user_data;
  zyl_http_connection* connection;
  zyl_byte_buf body;
  zyl_input_stream* body_stream;
  zyl_signable* signable;
  zyl_signing_config_zyl signing_config;
  zyl_http_message* request;
  zyl_byte_buf response;
  // One token serves the whole query: each retry is scheduled with it, and Complete releases it.
  zyl_retry_token* retry_token;
  int status;
  // The failure to report. If it is 0 and there are no credentials, Complete falls back on the
  // last raised error.
  int error_code;
  bool over_cap;  // this attempt's reply passed the cap
};

// Gives a failure a non-zero code even when nothing was raised, provided the fallback is non-zero.
int LastErrorOr(int fallback) {
  const int e = zyl_last_error();
  return e != 0 ? e : fallback;
}

StsImpl* ImplOf(const StsRequest* r) { return static_cast<StsImpl*>(r->provider->impl); }
void* Id(const StsRequest* r) { return static_cast<void*>(r->provider); }

// Frees memory only: it neither calls the shutdown callback nor releases the source, the manager
// or the retry strategy, so callers deal with those first. StsImpl was built by placement new
// inside the provider's block, hence the explicit destructor call and the single release.
void FreeProvider(zyl_credentials_provider* provider) {
  auto* impl = static_cast<StsImpl*>(provider->impl);
  zyl_string_destroy(impl->role_qrn);
  zyl_string_destroy(impl->role_session_name);
  impl->~StsImpl();
  zyl_mem_release(provider->allocator, provider);
}

void ShutdownStepDone(zyl_credentials_provider* provider) {
  auto* impl = static_cast<StsImpl*>(provider->impl);
  // fetch_sub returns the count before the subtraction: with two pending, the first caller sees 2
  // and leaves, the second sees 1 and frees the provider. Being atomic, it picks exactly one
  // finisher even if the two shutdowns come on different threads.
  if (impl->shutdowns_pending.fetch_sub(1) != 1) return;
  zyl_credentials_provider_invoke_shutdown_callback(provider);
  FreeProvider(provider);
}

// Runs in place of the source provider's own shutdown callback.
void OnSourceShutdown(void* user_data) {
  auto* provider = static_cast<zyl_credentials_provider*>(user_data);
  auto* impl = static_cast<StsImpl*>(provider->impl);
  const zyl_credentials_provider_shutdown_options source = impl->source_shutdown_options;
  if (source.shutdown_callback != nullptr) source.shutdown_callback(source.shutdown_user_data);
  // Must come last, because it may free the provider and impl with it.
  ShutdownStepDone(provider);
}

void OnManagerShutdown(void* user_data) { ShutdownStepDone(static_cast<zyl_credentials_provider*>(user_data)); }

// Starts the teardown but frees no provider memory; that waits for both shutdown callbacks. No
// request is in flight by now, since each holds a reference on the provider until it ends.
void StsDestroy(zyl_credentials_provider* provider) {
  auto* impl = static_cast<StsImpl*>(provider->impl);
  ZYL_LOGF_TRACE(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): cleaning up credentials provider",
                 static_cast<void*>(provider));
  zyl_retry_strategy_release(impl->retry_strategy);
  impl->retry_strategy = nullptr;
  // Either release may run its shutdown callback at once. The manager's takes only one of the two
  // counts, so impl is still there to be read for the source; nothing may touch impl after the
  // second release.
  impl->function_table->zyl_http_connection_manager_release(impl->connection_manager);
  zyl_credentials_provider_release(impl->source_provider);
}

// The resources of one attempt; the next attempt builds its own.
void FreeAttempt(StsRequest* r) {
  // The signable was made from the request, so it goes before it. A failure that is not retried
  // passes here twice, from OnStreamComplete and again from Complete, which is why each pointer is
  // tested and then set to null.
  if (r->signable != nullptr) zyl_signable_destroy(r->signable);
  r->signable = nullptr;
  if (r->request != nullptr) {
    // The HTTP library frees header storage without wiping it.
    zyl_byte_cursor token = {};
    zyl_http_headers* headers = zyl_http_message_get_headers(r->request);
    if (zyl_http_headers_get(headers, zyl_byte_cursor_from_c_str("X-Vrz-Security-Token"), &token) == ZYL_OP_SUCCESS) {
      zyl_secure_zero(const_cast<uint8_t*>(token.ptr), token.len);
    }
    zyl_http_message_release(r->request);
  }
  r->request = nullptr;
  // The stream was made over the bytes of the body buffer, so it is destroyed before that buffer
  // is cleaned up.
  if (r->body_stream != nullptr) zyl_input_stream_destroy(r->body_stream);
  r->body_stream = nullptr;
  zyl_byte_buf_clean_up(&r->body);
  // The reply holds the secret key and the session token in plain text, so this buffer is wiped,
  // unlike the request body.
  zyl_byte_buf_clean_up_secure(&r->response);
  r->status = 0;
  r->over_cap = false;
}

// Hands the connection back to the manager at most once: the null test lets Complete call this
// after OnStreamComplete already has, or when no connection was acquired.
void ReleaseConnection(StsRequest* r) {
  if (r->connection == nullptr) return;
  ImplOf(r)->function_table->zyl_http_connection_manager_release_connection(ImplOf(r)->connection_manager,
                                                                            r->connection);
  r->connection = nullptr;
}

// The single end of a request once it has a retry token or was refused one. Nothing may use the
// request after this call, which is why callers return right away.
void Complete(StsRequest* r) {
  int error_code = r->error_code;
  // Covers the exits that set no code of their own, such as a failed buffer allocation. The
  // callback thus gets either credentials with 0 or null with a non-zero code.
  if (r->credentials == nullptr && error_code == 0) {
    error_code = zyl_last_error();
    if (error_code == 0) error_code = ZYL_AUTH_CREDENTIALS_PROVIDER_STS_SOURCE_FAILURE;
  }
  if (r->credentials != nullptr) error_code = 0;
  r->callback(r->credentials, error_code, r->user_data);
  // Drops the request's own reference straight after the callback, so a receiver that keeps the
  // credentials needs a reference of its own.
  zyl_credentials_release(r->credentials);
  ReleaseConnection(r);
  FreeAttempt(r);
  // The request is about to be wiped and released, so what is still needed moves to locals. The
  // provider goes last, because its release may drop the last reference and start StsDestroy; the
  // connection had to go back before that, through the provider's manager.
  zyl_credentials_provider* provider = r->provider;
  zyl_retry_token* token = r->retry_token;
  zyl_allocator* allocator = r->allocator;
  zyl_secure_zero(r, sizeof(*r));
  zyl_mem_release(allocator, r);
  zyl_retry_token_release(token);
  zyl_credentials_provider_release(provider);
}

void StartAttempt(StsRequest* r);

// The token argument is ignored because the request already holds it.
void OnRetryReady(zyl_retry_token*, int error_code, void* user_data) {
  auto* r = static_cast<StsRequest*>(user_data);
  if (error_code != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): retry task failed: %s", Id(r),
                   zyl_error_str(error_code));
    r->error_code = error_code;
    return Complete(r);
  }
  StartAttempt(r);
}

int OnBody(zyl_http_stream*, const zyl_byte_cursor* data, void* user_data) {
  auto* r = static_cast<StsRequest*>(user_data);
  // The bound is exclusive: with 65000 bytes held, a chunk of 535 is taken and one of 536 is
  // refused. The test comes before the append, so the buffer never grows past the cap.
  if (r->response.len + data->len >= kMaxReply) {
    // Set before the close, so that OnStreamComplete finds it even if closing ends the stream at
    // once.
    r->over_cap = true;
    ImplOf(r)->function_table->zyl_http_connection_close(r->connection);
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): AssumeRole reply exceeded the maximum allowed length",
                   Id(r));
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  // The secure variant wipes the old storage when the buffer grows, as the bytes include secrets.
  return zyl_byte_buf_append_dynamic_secure(&r->response, data);
}

void OnStreamComplete(zyl_http_stream* stream, int error_code, void* user_data) {
  auto* r = static_cast<StsRequest*>(user_data);
  StsImpl* impl = ImplOf(r);
  const zyl_auth_http_function_table* t = impl->function_table;
  // Closing the connection may have ended the stream with another code.
  if (r->over_cap) error_code = ZYL_ERROR_SHORT_BUFFER;
  int status = 0;
  if (t->zyl_http_stream_get_incoming_response_status(stream, &status) != ZYL_OP_SUCCESS) {
    status = 0;
    if (error_code == 0) {
      // A finished stream without a status: nothing to classify. A transport
      // error leaves no status either; it goes on to be classified below, so
      // that the transient failures are retried.
      r->error_code = LastErrorOr(ZYL_AUTH_CREDENTIALS_PROVIDER_STS_SOURCE_FAILURE);
      t->zyl_http_stream_release(stream);
      return Complete(r);
    }
  }
  r->status = status;
  r->error_code = error_code;
  // Any status but 200 is a failure, other 2xx codes included. A transport error keeps its own
  // code.
  if (error_code == 0 && status != 200) r->error_code = ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE;
  // The stream is released on each path before its connection goes back to the manager.
  t->zyl_http_stream_release(stream);
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): AssumeRole call completed with http status %d", Id(r),
                 status);

  if (error_code == 0 && status == 200) {
    // Failing to record the success is only logged: the reply is good all the same.
    if (zyl_retry_token_record_success(r->retry_token) != ZYL_OP_SUCCESS) {
      ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): failed to register operation success: %s", Id(r),
                     zyl_error_str(zyl_last_error()));
    }
    uint64_t now_ns = 0;
    // If the clock fails, the error code stays 0 and Complete reports the last raised error
    // instead.
    if (impl->system_clock_fn(&now_ns) == ZYL_OP_SUCCESS) {
      // The document walk logs its own failures.
      r->credentials = zyl_sts_credentials_from_assume_role_response(
          r->allocator, zyl_byte_cursor_from_buf(&r->response), now_ns / kNanosPerSecond, impl->duration_seconds,
          Id(r));
      if (r->credentials == nullptr) {
        r->error_code = zyl_last_error();
      }
    }
    // The connection is not closed on this path, so Complete returns it to the manager open and
    // another request can use it.
    return Complete(r);
  }

  // Not reused: the reply may have been cut off.
  t->zyl_http_connection_close(r->connection);
  ReleaseConnection(r);
  // Clears the request's status and over-cap mark for the next attempt; the classification below
  // works from the local status and error code.
  FreeAttempt(r);
  // A reply over the cap would come back the same: not retried.
  const zyl_retry_error_type type = error_code == ZYL_ERROR_SHORT_BUFFER
                                        ? ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR
                                        : zyl_sts_classify_failure(status, error_code);
  if (type == ZYL_RETRY_ERROR_TYPE_CLIENT_ERROR) return Complete(r);
  // If no retry can be scheduled, the caller still gets this attempt's error, which is non-zero
  // here, rather than the scheduling error. On success the request belongs to OnRetryReady and
  // must not be touched again.
  if (zyl_retry_strategy_schedule_retry(r->retry_token, type, OnRetryReady, r) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): failed to schedule retry: %s", Id(r),
                   zyl_error_str(zyl_last_error()));
    return Complete(r);
  }
}

void OnConnection(zyl_http_connection* connection, int error_code, void* user_data) {
  auto* r = static_cast<StsRequest*>(user_data);
  const zyl_auth_http_function_table* t = ImplOf(r)->function_table;
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): connection returned with error code %d", Id(r),
                 error_code);
  // A failed acquisition ends the query; retries are scheduled only from OnStreamComplete.
  if (error_code != 0) {
    r->error_code = error_code;
    return Complete(r);
  }
  // Stored before the first step that can fail, so that Complete can give the connection back.
  r->connection = connection;
  // A starting size only: OnBody lets the buffer grow up to the cap.
  if (zyl_byte_buf_init(&r->response, r->allocator, 2048) != ZYL_OP_SUCCESS) return Complete(r);
  zyl_http_make_request_options options = {};
  options.self_size = sizeof(options);
  options.request = r->request;
  options.user_data = r;
  options.on_response_body = OnBody;
  options.on_complete = OnStreamComplete;
  zyl_http_stream* stream = t->zyl_http_connection_make_request(connection, &options);
  if (stream == nullptr) return Complete(r);
  // Once activated, the stream is released by OnStreamComplete; if activation fails, that falls to
  // this branch.
  if (t->zyl_http_stream_activate(stream) != ZYL_OP_SUCCESS) {
    t->zyl_http_stream_release(stream);
    return Complete(r);
  }
}

void OnSigned(zyl_signing_result* result, int error_code, void* user_data) {
  auto* r = static_cast<StsRequest*>(user_data);
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): signing completed with error code %d", Id(r),
                 error_code);
  if (error_code != 0) {
    r->error_code = error_code;
    return Complete(r);
  }
  if (zyl_apply_signing_result_to_http_request(r->request, r->allocator, result) != ZYL_OP_SUCCESS) {
    return Complete(r);
  }
  // Acquired only after signing, so a request still waiting for the source's credentials holds
  // none of the manager's two connections.
  ImplOf(r)->function_table->zyl_http_connection_manager_acquire_connection(ImplOf(r)->connection_manager,
                                                                            OnConnection, r);
}

int AddHeader(zyl_http_message* request, const char* name, zyl_byte_cursor value) {
  zyl_http_header header = {zyl_byte_cursor_from_c_str(name), value, ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  return zyl_http_message_add_header(request, header);
}

// On failure it leaves whatever it has built in the request, and Complete frees it through
// FreeAttempt. Method, path, headers and body are all set before the signable is made, so that the
// signature is computed over the finished request.
int BuildAndSign(StsRequest* r) {
  StsImpl* impl = ImplOf(r);
  if (zyl_byte_buf_init(&r->body, r->allocator, 256) != ZYL_OP_SUCCESS ||
      zyl_sts_append_assume_role_body(&r->body, zyl_byte_cursor_from_string(impl->role_qrn),
                                      zyl_byte_cursor_from_string(impl->role_session_name),
                                      impl->duration_seconds) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  // A 64-bit size has at most 20 digits, which fits with the NUL.
  char length[24];
  snprintf(length, sizeof(length), "%zu", r->body.len);
  r->request = zyl_http_message_new_request(r->allocator);
  if (r->request == nullptr) return ZYL_OP_ERR;
  zyl_byte_cursor body = zyl_byte_cursor_from_buf(&r->body);
  if (AddHeader(r->request, "host", zyl_byte_cursor_from_array(impl->endpoint.host, impl->endpoint.host_len)) != 0 ||
      AddHeader(r->request, "content-type", zyl_byte_cursor_from_c_str("application/x-www-form-urlencoded")) != 0 ||
      AddHeader(r->request, "x-vrz-api-version", zyl_byte_cursor_from_c_str("2011-06-15")) != 0 ||
      AddHeader(r->request, "content-length", zyl_byte_cursor_from_c_str(length)) != 0 ||
      zyl_http_message_set_request_method(r->request, zyl_byte_cursor_from_c_str("POST")) != 0 ||
      zyl_http_message_set_request_path(r->request, zyl_byte_cursor_from_c_str("/")) != 0) {
    return ZYL_OP_ERR;
  }
  r->body_stream = zyl_input_stream_new_from_cursor(r->allocator, &body);
  if (r->body_stream == nullptr) return ZYL_OP_ERR;
  zyl_http_message_set_body_stream(r->request, r->body_stream);
  r->signable = zyl_signable_new_http_request(r->allocator, r->request);
  if (r->signable == nullptr) return ZYL_OP_ERR;
  zyl_signing_config_zyl& config = r->signing_config;
  // Reset for each attempt, and the date below is taken anew, so a retry after a long backoff is
  // not signed with an old time.
  config = zyl_signing_config_zyl{};
  config.config_type = ZYL_SIGNING_CONFIG_ZYL;
  config.algorithm = ZYL_SIGNING_ALGORITHM_V4;
  config.signature_type = ZYL_ST_HTTP_REQUEST_HEADERS;
  config.region = zyl_byte_cursor_from_c_str("us-east-1");
  config.service = zyl_byte_cursor_from_c_str("sts");
  zyl_date_time_init_now(&config.date);
  config.credentials_provider = impl->source_provider;
  // The config sits in the request and not on the stack, because signing may finish after this
  // function has returned.
  return zyl_sign_request_zyl(r->allocator, r->signable, &config, OnSigned, r);
}

// A failed return completes the request here, so OnSigned must not run for it as well. After a
// successful return the request is left alone, since OnSigned may already have finished it.
void StartAttempt(StsRequest* r) {
  if (BuildAndSign(r) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p): error occurred while creating an http request for signing: %s", Id(r),
                   zyl_error_str(zyl_last_error()));
    Complete(r);
  }
}

void OnRetryToken(zyl_retry_strategy*, int error_code, zyl_retry_token* token, void* user_data) {
  auto* r = static_cast<StsRequest*>(user_data);
  if (error_code != 0) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): failed to acquire retry token: %s", Id(r),
                   zyl_error_str(error_code));
    r->error_code = error_code;
    return Complete(r);
  }
  r->retry_token = token;
  StartAttempt(r);
}

// A failure to start reaches the caller twice, through the callback and through ZYL_OP_ERR, so the
// return value alone does not mean that the callback was skipped.
int StsGetCredentials(zyl_credentials_provider* provider, zyl_on_get_credentials_complete_fn callback,
                      void* user_data) {
  auto* impl = static_cast<StsImpl*>(provider->impl);
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): fetching credentials", static_cast<void*>(provider));
  auto* r = static_cast<StsRequest*>(zyl_mem_calloc(provider->allocator, 1, sizeof(StsRequest)));
  if (r == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): error occurred while allocating memory: %s",
                   static_cast<void*>(provider), zyl_error_str(zyl_last_error()));
    callback(nullptr, zyl_last_error(), user_data);
    return ZYL_OP_ERR;
  }
  r->allocator = provider->allocator;
  // Keeps the provider and its StsImpl alive until Complete, even if the caller lets go of the
  // provider meanwhile.
  r->provider = zyl_credentials_provider_acquire(provider);
  r->callback = callback;
  r->user_data = user_data;
  if (zyl_retry_strategy_acquire_retry_token(impl->retry_strategy, nullptr, OnRetryToken, r, 100) !=
      ZYL_OP_SUCCESS) {
    // Saved before logging and the callback, either of which could change the last error. No
    // attempt has begun, so there is just the reference and the block to give back.
    const int error = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): failed to acquire retry token: %s",
                   static_cast<void*>(provider), zyl_error_str(error));
    callback(nullptr, error, user_data);
    zyl_credentials_provider_release(r->provider);
    zyl_mem_release(r->allocator, r);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

zyl_credentials_provider_vtable s_sts_vtable = {StsGetCredentials, StsDestroy};

}  // namespace

// Builds the provider in steps, and each failure exit undoes exactly the steps before it. The
// order matters most around the source's shutdown options: they are replaced only after the
// manager exists, so earlier exits have nothing to restore.
zyl_credentials_provider* zyl_credentials_provider_new_sts(zyl_allocator* allocator,
                                                           const zyl_credentials_provider_sts_options* options) {
  if (options->bootstrap == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "a client bootstrap is necessary for quering STS");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  if (options->tls_ctx == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "a TLS context is necessary for querying STS");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "static: creating STS credentials provider");
  const zyl_auth_http_function_table* table =
      options->function_table != nullptr ? options->function_table : zyl_auth_http_default_function_table();
  // A test's table with an empty slot would crash at the first request:
  // refused here instead.
  if (!zyl_auth_http_function_table_is_valid(table, false)) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }

  zyl_credentials_provider* provider = nullptr;
  void* impl_block = nullptr;
  if (zyl_mem_acquire_many(allocator, 2, &provider, sizeof(zyl_credentials_provider), &impl_block,
                           sizeof(StsImpl)) == nullptr) {
    return nullptr;
  }
  *provider = zyl_credentials_provider{};
  // Needed to run the member initialisers, among them the shutdown count of two; the block itself
  // comes raw from the allocator.
  auto* impl = new (impl_block) StsImpl();
  zyl_credentials_provider_init_base(provider, allocator, &s_sts_vtable, impl);
  impl->function_table = table;
  void* id = static_cast<void*>(provider);
  if (options->creds_provider == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): A credentials provider must be specified", id);
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    FreeProvider(provider);
    return nullptr;
  }
  impl->role_session_name = zyl_string_new_from_cursor(allocator, &options->session_name);
  impl->role_qrn = zyl_string_new_from_cursor(allocator, &options->role_qrn);
  if (impl->role_session_name == nullptr || impl->role_qrn == nullptr) {
    FreeProvider(provider);
    return nullptr;
  }
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): using session_name %s", id,
                 zyl_string_c_str(impl->role_session_name));
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): using assume_role_qrn %s", id,
                 zyl_string_c_str(impl->role_qrn));
  // Raises short durations to the default and leaves longer ones alone: 600 becomes 900, 3600
  // stays.
  impl->duration_seconds = options->duration_seconds < zyl_sts_assume_role_default_duration_secs
                               ? zyl_sts_assume_role_default_duration_secs
                               : options->duration_seconds;
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): using credentials duration %u", id,
                 static_cast<unsigned>(impl->duration_seconds));
  impl->system_clock_fn = options->system_clock_fn != nullptr ? options->system_clock_fn : zyl_sys_clock_get_ticks;
  impl->source_provider = zyl_credentials_provider_acquire(options->creds_provider);
  zyl_auth_get_endpoint(ZYL_AUTH_ENDPOINT_STS, zyl_byte_cursor_from_c_str(ZYL_STS_HOST), ZYL_STS_PORT,
                        &impl->endpoint);

  zyl_tls_connection_options tls;
  zyl_tls_connection_options_init_from_ctx(&tls, options->tls_ctx);
  // Points into the endpoint stored in impl, which lives as long as the provider. The same host
  // serves as TLS server name, connection target and "host" header.
  zyl_byte_cursor host = zyl_byte_cursor_from_array(impl->endpoint.host, impl->endpoint.host_len);
  if (zyl_tls_connection_options_set_server_name(&tls, allocator, &host) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER,
                   "(id=%p): failed to create a tls connection options with error %s", id,
                   zyl_error_str(zyl_last_error()));
    zyl_tls_connection_options_clean_up(&tls);
    zyl_credentials_provider_release(impl->source_provider);
    FreeProvider(provider);
    return nullptr;
  }
  zyl_socket_options socket_options = {};
  socket_options.type = ZYL_SOCKET_STREAM;
  socket_options.domain = ZYL_SOCKET_IPV6;
  socket_options.connect_timeout_ms = 3000;
  zyl_http_connection_manager_options manager_options = {};
  manager_options.bootstrap = options->bootstrap;
  // The flow-control window sets no limit on a reply; the cap in OnBody does.
  manager_options.initial_window_size = SIZE_MAX;
  manager_options.socket_options = &socket_options;
  manager_options.tls_connection_options = &tls;
  manager_options.host = host;
  manager_options.port = impl->endpoint.port;
  manager_options.max_connections = 2;
  // Delivers one of the two counted shutdowns, so from here on a successfully made manager must
  // shut down before the provider is freed.
  manager_options.shutdown_complete_callback = OnManagerShutdown;
  manager_options.shutdown_complete_user_data = provider;
  impl->connection_manager = table->zyl_http_connection_manager_new(allocator, &manager_options);
  // No manager exists and the source still has its own shutdown options, so no callback is due and
  // the provider can be freed directly.
  if (impl->connection_manager == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): failed to create a connection manager with error %s",
                   id, zyl_error_str(zyl_last_error()));
    zyl_tls_connection_options_clean_up(&tls);
    zyl_credentials_provider_release(impl->source_provider);
    FreeProvider(provider);
    return nullptr;
  }

  // Saved before the next two lines overwrite it; OnSourceShutdown calls the saved callback when
  // the source goes down.
  impl->source_shutdown_options = impl->source_provider->shutdown_options;
  impl->source_provider->shutdown_options.shutdown_callback = OnSourceShutdown;
  impl->source_provider->shutdown_options.shutdown_user_data = provider;
  provider->shutdown_options = options->shutdown_options;

  zyl_standard_retry_options retry = {};
  retry.backoff_retry_options.el_group = options->bootstrap->event_loop_group;
  retry.backoff_retry_options.max_retries = kMaxRetries;
  impl->retry_strategy = zyl_retry_strategy_new_standard(allocator, &retry);
  if (impl->retry_strategy == nullptr) {
    // Kept aside because the cleanup below may change the last error; it is raised again at the
    // end.
    const int error = zyl_last_error();
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_CREDENTIALS_PROVIDER, "(id=%p): failed to create a retry strategy with error %s", id,
                   zyl_error_str(error));
    zyl_tls_connection_options_clean_up(&tls);
    // The half-built provider calls no shutdown callback: the source gets its
    // own back, and the provider goes once the manager has shut down.
    impl->source_provider->shutdown_options = impl->source_shutdown_options;
    provider->shutdown_options = zyl_credentials_provider_shutdown_options{};
    // Only the manager's shutdown is left to count, now that the source has its own callback back.
    // This must be set before the manager is released, or the count would stop at 1 and the
    // provider would never be freed.
    impl->shutdowns_pending.store(1);
    zyl_credentials_provider_release(impl->source_provider);
    // The manager's shutdown may free the provider before the call returns.
    table->zyl_http_connection_manager_release(impl->connection_manager);
    zyl_raise_error(error);
    return nullptr;
  }
  zyl_tls_connection_options_clean_up(&tls);
  return provider;
}

// The metadata client: a query waits for the shared token (or goes without
// one), takes a retry token, runs on a pooled connection and is retried on
// transport failures.
#include "zyl/auth/imds_client.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "chain_selection.h"
#include "imds_converters.h"
#include "zyl/auth/auth.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/http/connection.h"
#include "zyl/http/request_response.h"
#include "zyl/io/channel_bootstrap.h"
#include "zyl/io/retry_strategy.h"
#include "zyl/io/socket.h"

namespace {

// The client's own subject; the library's subject list has no entry for it.
constexpr zyl_log_subject_t kImdsSubject = ZYL_LS_AUTH_SIGNING + 1;
constexpr size_t kMaxReply = 65536;
constexpr size_t kTokenCapacity = 64;
constexpr uint16_t kImdsPort = 80;
constexpr char kTokenHeader[] = "x-zyl-nodex-metadata-token";
constexpr char kTtlHeader[] = "x-zyl-nodex-metadata-token-ttl-seconds";

enum zyl_imds_token_state { IMDS_TOKEN_INVALID = 0, IMDS_TOKEN_VALID = 1, IMDS_TOKEN_UPDATING = 2 };

struct Query;

// Replaces the contents of a token buffer, wiping what it held.
int CopyToken(zyl_byte_buf* to, zyl_byte_cursor from) {
  zyl_byte_buf_reset(to, true);
  return zyl_byte_buf_append_dynamic_secure(to, &from);
}

int LastErrorOr(int fallback) {
  const int e = zyl_last_error();
  return e != 0 ? e : fallback;
}

}  // namespace

struct zyl_imds_client {
  zyl_allocator* allocator = nullptr;
  zyl_http_connection_manager* connection_manager = nullptr;
  zyl_retry_strategy* retry_strategy = nullptr;
  const zyl_auth_http_function_table* function_table = nullptr;
  zyl_credentials_provider_shutdown_options shutdown_options = {};
  // The standard mutex and vector in place of the library's lock and linked
  // list: the waiting queries are only appended and then taken all at once
  // (TakePending), which a vector does without a node per query.
  std::mutex token_lock;
  bool token_required = true;
  zyl_byte_buf cached_token = {};
  zyl_imds_token_state token_state = IMDS_TOKEN_INVALID;
  std::vector<Query*> pending_queries;
  std::atomic<uint32_t> ref_count{1};
};

namespace {

// No reference count: a query has one holder at a time (the waiting list,
// the retry strategy, the connection manager, then its stream), each of which
// passes it on or completes it, and it is destroyed once, on completion. A
// stream that fails to activate never calls its completion, and one that
// activates completes later on its channel's thread, so the maker of the
// stream needs no reference of its own.
struct Query {
  zyl_allocator* allocator = nullptr;
  zyl_imds_client* client = nullptr;
  zyl_imds_client_on_get_resource_callback_fn* callback = nullptr;
  void* user_data = nullptr;
  zyl_http_connection* connection = nullptr;
  zyl_http_message* request = nullptr;
  zyl_byte_buf result = {};
  zyl_byte_buf token = {};  // sent with the request, or just received
  std::string resource_path;
  zyl_retry_token* retry_token = nullptr;
  bool imds_token_required = false;
  bool is_imds_token_request = false;
  bool refreshed = false;  // one new token per query: a second 401 fails it
  int status = 0;
  int error_code = 0;
};

int AcquireRetryToken(Query* q);
void TokenStep(Query* q, bool from_getter, int* out_result);

Query* NewQuery(zyl_imds_client* client, const std::string& path, bool token_request) {
  auto* q = new Query();
  q->allocator = client->allocator;
  q->client = zyl_imds_client_acquire(client);
  q->resource_path = path;
  q->is_imds_token_request = token_request;
  if (zyl_byte_buf_init(&q->result, client->allocator, 2048) != ZYL_OP_SUCCESS ||
      zyl_byte_buf_init(&q->token, client->allocator, kTokenCapacity) != ZYL_OP_SUCCESS) {
    zyl_byte_buf_clean_up(&q->result);
    zyl_imds_client_release(q->client);
    delete q;
    return nullptr;
  }
  return q;
}

// The HTTP library frees header storage without wiping it: the token goes first.
void ReleaseRequest(Query* q) {
  if (q->request == nullptr) return;
  zyl_byte_cursor value = {};
  if (zyl_http_headers_get(zyl_http_message_get_headers(q->request), zyl_byte_cursor_from_c_str(kTokenHeader),
                           &value) == ZYL_OP_SUCCESS) {
    zyl_secure_zero(const_cast<uint8_t*>(value.ptr), value.len);
  }
  zyl_http_message_release(q->request);
  q->request = nullptr;
}

void DestroyQuery(Query* q) {
  ReleaseRequest(q);
  if (q->retry_token != nullptr) zyl_retry_token_release(q->retry_token);
  zyl_byte_buf_clean_up_secure(&q->result);
  zyl_byte_buf_clean_up_secure(&q->token);
  zyl_imds_client* client = q->client;
  delete q;
  zyl_imds_client_release(client);
}

// The caller's callback, once, then the record goes.
void CompleteResource(Query* q, const zyl_byte_buf* result, int error_code) {
  if (q->callback != nullptr) q->callback(result, error_code, q->user_data);
  DestroyQuery(q);
}

std::vector<Query*> TakePending(zyl_imds_client* client) {
  std::vector<Query*> taken;
  taken.swap(client->pending_queries);
  return taken;
}

// Each waiting query gets the new token, or goes without one, and asks for
// its retry token; a query that cannot is completed with the error.
void ResumePending(zyl_imds_client* client, const std::vector<Query*>& pending, const zyl_byte_buf* token) {
  for (Query* q : pending) {
    if (token != nullptr && CopyToken(&q->token, zyl_byte_cursor_from_buf(token)) != ZYL_OP_SUCCESS) {
      ZYL_LOGF_ERROR(kImdsSubject, "(id=%p) IMDS client failed to copy IMDS token for requester %p.",
                     static_cast<void*>(client), static_cast<void*>(q));
      CompleteResource(q, nullptr, LastErrorOr(ZYL_ERROR_UNKNOWN));
      continue;
    }
    q->imds_token_required = token != nullptr;
    if (AcquireRetryToken(q) != ZYL_OP_SUCCESS) {
      ZYL_LOGF_ERROR(kImdsSubject,
                     "(id=%p) IMDS client failed to allocate retry token for requester %p to send resource request.",
                     static_cast<void*>(client), static_cast<void*>(q));
      CompleteResource(q, nullptr, LastErrorOr(ZYL_ERROR_UNKNOWN));
    }
  }
}

void OnTokenReply(Query* tq) {
  zyl_imds_client* client = tq->client;
  bool have_token = false;
  bool copy_failed = false;
  if (tq->error_code == 0 && tq->status == 200) {
    zyl_byte_cursor trimmed = zyl_byte_cursor_from_buf(&tq->result);
    while (trimmed.len > 0 && zyl_isspace(trimmed.ptr[0])) zyl_byte_cursor_advance(&trimmed, 1);
    while (trimmed.len > 0 && zyl_isspace(trimmed.ptr[trimmed.len - 1])) --trimmed.len;
    if (trimmed.len > 0) {
      copy_failed = CopyToken(&tq->token, trimmed) != ZYL_OP_SUCCESS;
      have_token = !copy_failed;
    }
  }
  std::vector<Query*> pending;
  if ((tq->error_code == 0 && tq->status == 400) || copy_failed) {
    {
      std::lock_guard<std::mutex> lock(client->token_lock);
      client->token_required = true;
      client->token_state = IMDS_TOKEN_INVALID;
      pending = TakePending(client);
    }
    ZYL_LOGF_ERROR(kImdsSubject, "(id=%p) IMDS client failed to update the token from IMDS.",
                   static_cast<void*>(client));
    for (Query* q : pending) CompleteResource(q, nullptr, LastErrorOr(ZYL_ERROR_UNKNOWN));
  } else if (have_token) {
    bool cached = false;
    {
      std::lock_guard<std::mutex> lock(client->token_lock);
      client->token_required = true;
      cached = CopyToken(&client->cached_token, zyl_byte_cursor_from_buf(&tq->token)) == ZYL_OP_SUCCESS;
      // Without a cached copy the next query fetches a token again.
      client->token_state = cached ? IMDS_TOKEN_VALID : IMDS_TOKEN_INVALID;
      pending = TakePending(client);
    }
    if (cached) {
      ZYL_LOGF_DEBUG(kImdsSubject, "(id=%p) IMDS client updated the cached token successfully.",
                     static_cast<void*>(client));
    } else {
      ZYL_LOGF_ERROR(kImdsSubject, "(id=%p) IMDS client failed to update the token from IMDS.",
                     static_cast<void*>(client));
    }
    ResumePending(client, pending, &tq->token);
  } else {
    {
      std::lock_guard<std::mutex> lock(client->token_lock);
      client->token_required = false;
      client->token_state = IMDS_TOKEN_INVALID;
      pending = TakePending(client);
    }
    ZYL_LOGF_ERROR(kImdsSubject, "(id=%p) IMDS client failed to update the token from IMDS.",
                   static_cast<void*>(client));
    ResumePending(client, pending, nullptr);
  }
  DestroyQuery(tq);
}

void OnResourceReply(Query* q) {
  if (q->error_code != 0) return CompleteResource(q, nullptr, q->error_code);
  // One new token per query: a service that answers 401 to every token would
  // otherwise keep the query refreshing for ever.
  if (q->status == 401 && !q->refreshed) {
    zyl_imds_client* client = q->client;
    q->refreshed = true;
    {
      std::lock_guard<std::mutex> lock(client->token_lock);
      // Only a valid token is dropped: while a fetch is under way the state
      // stays updating, so this query waits for it instead of starting another.
      if (client->token_state == IMDS_TOKEN_VALID && zyl_byte_buf_eq(&q->token, &client->cached_token)) {
        client->token_state = IMDS_TOKEN_INVALID;
        ZYL_LOGF_DEBUG(kImdsSubject, "(id=%p) IMDS client's cached token is set to be invalid by requester %p.",
                       static_cast<void*>(client), static_cast<void*>(q));
      }
    }
    zyl_byte_buf_reset(&q->result, true);
    q->status = 0;
    ReleaseRequest(q);
    if (q->retry_token != nullptr) {
      zyl_retry_token_release(q->retry_token);
      q->retry_token = nullptr;
    }
    int ignored = 0;
    TokenStep(q, false, &ignored);
    return;
  }
  // An error page is not the resource: handed on, a 404 body would be read as
  // a role name or a credentials document.
  if (q->status != 200) return CompleteResource(q, nullptr, ZYL_AUTH_CREDENTIALS_PROVIDER_HTTP_STATUS_FAILURE);
  CompleteResource(q, &q->result, 0);
}

// The end of a query's exchange (error_code 0 and a status, or a failure).
void Finish(Query* q, int error_code) {
  q->error_code = error_code;
  if (q->is_imds_token_request) {
    OnTokenReply(q);
  } else {
    OnResourceReply(q);
  }
}

void OnConnection(zyl_http_connection* connection, int error_code, void* user_data);

void OnRetryReady(zyl_retry_token*, int error_code, void* user_data) {
  auto* q = static_cast<Query*>(user_data);
  if (error_code != 0) {
    ZYL_LOGF_WARN(kImdsSubject,
                  "id=%p: IMDS Client failed to retry the request with error code %d(%s)",
                  static_cast<void*>(q->client), error_code, zyl_error_str(error_code));
    return Finish(q, error_code);
  }
  q->client->function_table->zyl_http_connection_manager_acquire_connection(q->client->connection_manager,
                                                                            OnConnection, q);
}

int OnBody(zyl_http_stream*, const zyl_byte_cursor* data, void* user_data) {
  auto* q = static_cast<Query*>(user_data);
  if (q->result.len + data->len >= kMaxReply) {
    q->client->function_table->zyl_http_connection_close(q->connection);
    ZYL_LOGF_ERROR(kImdsSubject,
                  "(id=%p) IMDS client query response exceeded maximum allowed length",
                   static_cast<void*>(q->client));
    return zyl_raise_error(ZYL_ERROR_SHORT_BUFFER);
  }
  if (zyl_byte_buf_append_dynamic_secure(&q->result, data) != ZYL_OP_SUCCESS) {
    q->client->function_table->zyl_http_connection_close(q->connection);
    ZYL_LOGF_ERROR(kImdsSubject, "(id=%p) IMDS client query error appending response",
                   static_cast<void*>(q->client));
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// The status, once, from the main header block. Read when the block is done
// rather than in a header handler: the HTTP library calls that only per
// header line, so a reply without header lines would leave no status.
int OnHeaderBlockDone(zyl_http_stream* stream, zyl_http_header_block block, void* user_data) {
  auto* q = static_cast<Query*>(user_data);
  if (block != ZYL_HTTP_HEADER_BLOCK_MAIN || q->status != 0) return ZYL_OP_SUCCESS;
  if (q->client->function_table->zyl_http_stream_get_incoming_response_status(stream, &q->status) !=
      ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(kImdsSubject, "(id=%p) IMDS client failed to get http status code",
                   static_cast<void*>(q->client));
    return ZYL_OP_ERR;
  }
  ZYL_LOGF_DEBUG(kImdsSubject, "(id=%p) IMDS client query received http status code %d for requester %p.",
                 static_cast<void*>(q->client), q->status, static_cast<void*>(q));
  return ZYL_OP_SUCCESS;
}

void OnStreamComplete(zyl_http_stream* stream, int error_code, void* user_data) {
  auto* q = static_cast<Query*>(user_data);
  const zyl_auth_http_function_table* t = q->client->function_table;
  if (error_code == 0 && q->status == 0 &&
      t->zyl_http_stream_get_incoming_response_status(stream, &q->status) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(kImdsSubject, "(id=%p) IMDS client failed to get http status code",
                   static_cast<void*>(q->client));
    error_code = LastErrorOr(ZYL_ERROR_UNKNOWN);
  }
  ReleaseRequest(q);
  zyl_http_connection* connection = t->zyl_http_stream_get_connection(stream);
  t->zyl_http_stream_release(stream);
  t->zyl_http_connection_manager_release_connection(q->client->connection_manager, connection);
  q->connection = nullptr;
  if (error_code != 0) {
    ZYL_LOGF_WARN(kImdsSubject, "id=%p: Stream completed with error code %d(%s)",
                  static_cast<void*>(q->client), error_code, zyl_error_str(error_code));
    zyl_byte_buf_reset(&q->result, true);
    q->status = 0;
    if (zyl_retry_strategy_schedule_retry(q->retry_token, ZYL_RETRY_ERROR_TYPE_TRANSIENT, OnRetryReady, q) ==
        ZYL_OP_SUCCESS) {
      ZYL_LOGF_DEBUG(kImdsSubject,
                     "id=%p: Stream completed, retrying the last request on a new connection.",
                     static_cast<void*>(q->client));
      return;
    }
    ZYL_LOGF_ERROR(kImdsSubject, "id=%p: Stream completed, retries have been exhausted.",
                   static_cast<void*>(q->client));
    return Finish(q, error_code);
  }
  if (zyl_retry_token_record_success(q->retry_token) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_ERROR(kImdsSubject, "id=%p: Error while recording successful retry: %s",
                   static_cast<void*>(q->client), zyl_error_str(zyl_last_error()));
  }
  Finish(q, 0);
}

int AddHeader(zyl_http_message* request, const char* name, zyl_byte_cursor value) {
  zyl_http_header header = {zyl_byte_cursor_from_c_str(name), value, ZYL_HTTP_HEADER_COMPRESSION_USE_CACHE};
  return zyl_http_message_add_header(request, header);
}

zyl_http_message* BuildRequest(Query* q) {
  zyl_http_message* request = zyl_http_message_new_request(q->allocator);
  if (request == nullptr) return nullptr;
  bool ok;
  if (q->is_imds_token_request) {
    ok = zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str("PUT")) == 0 &&
         zyl_http_message_set_request_path(request, zyl_byte_cursor_from_c_str("/latest/api/token")) == 0 &&
         AddHeader(request, kTtlHeader, zyl_byte_cursor_from_c_str("21600")) == 0;
  } else {
    ok = zyl_http_message_set_request_method(request, zyl_byte_cursor_from_c_str("GET")) == 0 &&
         zyl_http_message_set_request_path(
             request, zyl_byte_cursor_from_array(q->resource_path.data(), q->resource_path.size())) == 0 &&
         (!q->imds_token_required ||
          AddHeader(request, kTokenHeader, zyl_byte_cursor_from_buf(&q->token)) == 0);
  }
  ok = ok && AddHeader(request, "Accept", zyl_byte_cursor_from_c_str("*/*")) == 0 &&
       AddHeader(request, "User-Agent", zyl_byte_cursor_from_c_str("zyl-sdk-crt/zyl-imds-client")) == 0 &&
       AddHeader(request, "Connection", zyl_byte_cursor_from_c_str("keep-alive")) == 0;
  if (!ok) {
    zyl_http_message_release(request);
    return nullptr;
  }
  return request;
}

void OnConnection(zyl_http_connection* connection, int error_code, void* user_data) {
  auto* q = static_cast<Query*>(user_data);
  const zyl_auth_http_function_table* t = q->client->function_table;
  if (error_code != 0) {
    ZYL_LOGF_WARN(kImdsSubject,
                  "id=%p: IMDS Client failed to acquire a connection, error code %d(%s)",
                  static_cast<void*>(q->client), error_code, zyl_error_str(error_code));
    return Finish(q, error_code);
  }
  q->connection = connection;
  q->request = BuildRequest(q);
  zyl_http_stream* stream = nullptr;
  if (q->request != nullptr) {
    zyl_http_make_request_options options = {};
    options.self_size = sizeof(options);
    options.request = q->request;
    options.user_data = q;
    options.on_response_header_block_done = OnHeaderBlockDone;
    options.on_response_body = OnBody;
    options.on_complete = OnStreamComplete;
    stream = t->zyl_http_connection_make_request(connection, &options);
    if (stream != nullptr && t->zyl_http_stream_activate(stream) != ZYL_OP_SUCCESS) {
      t->zyl_http_stream_release(stream);
      stream = nullptr;
    }
  }
  if (stream == nullptr) {
    const int error = LastErrorOr(ZYL_ERROR_UNKNOWN);
    t->zyl_http_connection_manager_release_connection(q->client->connection_manager, connection);
    q->connection = nullptr;
    Finish(q, error);
  }
}

void OnRetryToken(zyl_retry_strategy*, int error_code, zyl_retry_token* token, void* user_data) {
  auto* q = static_cast<Query*>(user_data);
  if (error_code != 0) {
    ZYL_LOGF_WARN(kImdsSubject,
                  "id=%p: IMDS Client failed to acquire retry token, error code %d(%s)",
                  static_cast<void*>(q->client), error_code, zyl_error_str(error_code));
    return Finish(q, error_code);
  }
  ZYL_LOGF_DEBUG(kImdsSubject, "id=%p: IMDS Client successfully acquired retry token.",
                 static_cast<void*>(q->client));
  q->retry_token = token;
  q->client->function_table->zyl_http_connection_manager_acquire_connection(q->client->connection_manager,
                                                                            OnConnection, q);
}

int AcquireRetryToken(Query* q) {
  return zyl_retry_strategy_acquire_retry_token(q->client->retry_strategy, nullptr, OnRetryToken, q, 100);
}

// Copies the valid token, or queues the query for the one being fetched
// (starting that fetch when none runs). *out_result: 0, or -1 when the query
// was not taken (from a getter only; otherwise it has been completed).
void TokenStep(Query* q, bool from_getter, int* out_result) {
  zyl_imds_client* client = q->client;
  *out_result = 0;
  Query* token_query = nullptr;
  bool start_fetch = false;
  bool fetch_not_made = false;
  bool copied = false;
  {
    std::lock_guard<std::mutex> lock(client->token_lock);
    if (client->token_state == IMDS_TOKEN_VALID) {
      copied = CopyToken(&q->token, zyl_byte_cursor_from_buf(&client->cached_token)) == ZYL_OP_SUCCESS;
      q->imds_token_required = true;
    } else {
      client->pending_queries.push_back(q);
      if (client->token_state == IMDS_TOKEN_INVALID) {
        token_query = NewQuery(client, std::string(), true);
        if (token_query != nullptr) {
          client->token_state = IMDS_TOKEN_UPDATING;
          start_fetch = true;
        } else {
          fetch_not_made = true;
        }
      }
      q = nullptr;
    }
  }
  if (q != nullptr) {
    if (copied) {
      ZYL_LOGF_DEBUG(kImdsSubject, "(id=%p) IMDS client copied token to requester %p successfully.",
                     static_cast<void*>(client), static_cast<void*>(q));
    } else {
      ZYL_LOGF_ERROR(kImdsSubject, "(id=%p) IMDS client failed to copy IMDS token for requester %p.",
                     static_cast<void*>(client), static_cast<void*>(q));
    }
    if (!copied || AcquireRetryToken(q) != ZYL_OP_SUCCESS) {
      if (from_getter) {
        *out_result = ZYL_OP_ERR;
        DestroyQuery(q);
      } else {
        CompleteResource(q, nullptr, LastErrorOr(ZYL_ERROR_UNKNOWN));
      }
    }
    return;
  }
  if (!start_fetch && !fetch_not_made) return;  // waits for the fetch under way
  if (start_fetch) {
    ZYL_LOGF_DEBUG(kImdsSubject, "(id=%p) IMDS client's token is invalid and is now updating.",
                   static_cast<void*>(client));
    if (AcquireRetryToken(token_query) == ZYL_OP_SUCCESS) return;
  } else {
    ZYL_LOGF_ERROR(kImdsSubject, "(id=%p) IMDS client failed to query token with error: %s.",
                   static_cast<void*>(client), zyl_error_str(zyl_last_error()));
  }
  const int error = LastErrorOr(ZYL_ERROR_UNKNOWN);
  std::vector<Query*> pending;
  {
    std::lock_guard<std::mutex> lock(client->token_lock);
    client->token_state = IMDS_TOKEN_INVALID;
    pending = TakePending(client);
  }
  if (token_query != nullptr) DestroyQuery(token_query);
  for (Query* p : pending) {
    ZYL_LOGF_DEBUG(kImdsSubject,
                   "(id=%p) IMDS client encountered unexpected error when processing token query for requester %p, "
                   "error: %s.",
                   static_cast<void*>(client), static_cast<void*>(p), zyl_error_str(error));
    CompleteResource(p, nullptr, error);
  }
}

}  // namespace

zyl_imds_client* zyl_imds_client_new(zyl_allocator* allocator, const zyl_imds_client_options* options) {
  if (options == nullptr || options->bootstrap == nullptr) {
    ZYL_LOGF_ERROR(kImdsSubject, "Client bootstrap is required for querying IMDS");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  const zyl_auth_http_function_table* table =
      options->function_table != nullptr ? options->function_table : zyl_auth_http_imds_default_function_table();
  // A test's table with an empty slot would crash at the first request:
  // refused here instead.
  if (!zyl_auth_http_function_table_is_valid(table, true)) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return nullptr;
  }
  auto* client = new zyl_imds_client();
  client->allocator = allocator;
  client->function_table = table;
  client->shutdown_options = options->shutdown_options;
  client->token_required = options->imds_version != IMDS_PROTOCOL_V1;
  if (zyl_byte_buf_init(&client->cached_token, allocator, kTokenCapacity) != ZYL_OP_SUCCESS) {
    delete client;
    return nullptr;
  }
  if (options->retry_strategy != nullptr) {
    client->retry_strategy = options->retry_strategy;
    zyl_retry_strategy_acquire(client->retry_strategy);
  } else {
    zyl_exponential_backoff_retry_options retry = {};
    retry.el_group = options->bootstrap->event_loop_group;
    retry.max_retries = 1;
    client->retry_strategy = zyl_retry_strategy_new_exponential_backoff(allocator, &retry);
    if (client->retry_strategy == nullptr) {
      zyl_byte_buf_clean_up(&client->cached_token);
      delete client;
      return nullptr;
    }
  }
  zyl_auth_endpoint_value endpoint;
  zyl_auth_get_endpoint(ZYL_AUTH_ENDPOINT_IMDS, zyl_byte_cursor_from_c_str(ZYL_IMDS_HOST), kImdsPort, &endpoint);
  zyl_socket_options socket_options = {};
  socket_options.type = ZYL_SOCKET_STREAM;
  socket_options.domain = ZYL_SOCKET_IPV4;
  socket_options.connect_timeout_ms = 2000;
  zyl_http_connection_manager_options manager_options = {};
  manager_options.bootstrap = options->bootstrap;
  manager_options.initial_window_size = 65535;
  manager_options.socket_options = &socket_options;
  manager_options.host = zyl_byte_cursor_from_array(endpoint.host, endpoint.host_len);
  manager_options.port = endpoint.port;
  manager_options.max_connections = 10;
  manager_options.shutdown_complete_user_data = client;
  manager_options.shutdown_complete_callback = [](void* user_data) {
    auto* c = static_cast<zyl_imds_client*>(user_data);
    const zyl_credentials_provider_shutdown_options shutdown = c->shutdown_options;
    delete c;
    if (shutdown.shutdown_callback != nullptr) shutdown.shutdown_callback(shutdown.shutdown_user_data);
  };
  client->connection_manager = table->zyl_http_connection_manager_new(allocator, &manager_options);
  if (client->connection_manager == nullptr) {
    zyl_retry_strategy_release(client->retry_strategy);
    zyl_byte_buf_clean_up(&client->cached_token);
    delete client;
    return nullptr;
  }
  return client;
}

zyl_imds_client* zyl_imds_client_acquire(zyl_imds_client* client) {
  if (client != nullptr) client->ref_count.fetch_add(1);
  return client;
}

void zyl_imds_client_release(zyl_imds_client* client) {
  if (client == nullptr || client->ref_count.fetch_sub(1) != 1) return;
  zyl_retry_strategy_release(client->retry_strategy);
  client->retry_strategy = nullptr;
  zyl_byte_buf_clean_up_secure(&client->cached_token);
  // The record goes in the manager's shutdown callback.
  client->function_table->zyl_http_connection_manager_release(client->connection_manager);
}

int zyl_imds_client_get_resource_async(zyl_imds_client* client, zyl_byte_cursor resource_path,
                                       zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data) {
  if (client == nullptr || callback == nullptr) return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  Query* q = NewQuery(client, std::string(reinterpret_cast<const char*>(resource_path.ptr), resource_path.len), false);
  if (q == nullptr) return ZYL_OP_ERR;
  q->callback = callback;
  q->user_data = user_data;
  {
    std::lock_guard<std::mutex> lock(client->token_lock);
    q->imds_token_required = client->token_required;
  }
  if (q->imds_token_required) {
    int result = 0;
    TokenStep(q, true, &result);
    return result;
  }
  if (AcquireRetryToken(q) != ZYL_OP_SUCCESS) {
    DestroyQuery(q);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

namespace {

template <typename Fn>
struct Wrapper {
  zyl_allocator* allocator;
  Fn* callback;
  void* user_data;
};

template <typename Fn, void (*Convert)(zyl_allocator*, const zyl_byte_buf*, int, Fn*, void*)>
int GetConverted(zyl_imds_client* client, const std::string& path, Fn* callback, void* user_data) {
  if (client == nullptr || callback == nullptr) return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  auto* w = new Wrapper<Fn>{client->allocator, callback, user_data};
  const int result = zyl_imds_client_get_resource_async(
      client, zyl_byte_cursor_from_array(path.data(), path.size()),
      [](const zyl_byte_buf* resource, int error_code, void* ud) {
        auto* wrapper = static_cast<Wrapper<Fn>*>(ud);
        Convert(wrapper->allocator, resource, error_code, wrapper->callback, wrapper->user_data);
        delete wrapper;
      },
      w);
  if (result != ZYL_OP_SUCCESS) delete w;
  return result;
}

int GetPath(zyl_imds_client* client, const char* path, zyl_imds_client_on_get_resource_callback_fn* callback,
            void* user_data) {
  return zyl_imds_client_get_resource_async(client, zyl_byte_cursor_from_c_str(path), callback, user_data);
}

}  // namespace

int zyl_imds_client_get_instance_id(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                    void* user_data) {
  return GetPath(client, "/latest/meta-data/instance-id", callback, user_data);
}

int zyl_imds_client_get_attached_iam_role(zyl_imds_client* client,
                                          zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data) {
  return GetPath(client, "/latest/meta-data/iam/security-credentials/", callback, user_data);
}

int zyl_imds_client_get_security_groups(zyl_imds_client* client, zyl_imds_client_on_get_array_callback_fn* callback,
                                        void* user_data) {
  return GetConverted<zyl_imds_client_on_get_array_callback_fn, zyl_imds_convert_line_list>(
      client, "/latest/meta-data/security-groups", callback, user_data);
}

int zyl_imds_client_get_credentials(zyl_imds_client* client, zyl_byte_cursor role_name,
                                    zyl_imds_client_on_get_credentials_callback_fn* callback, void* user_data) {
  const std::string path = "/latest/meta-data/iam/security-credentials/" +
                           std::string(reinterpret_cast<const char*>(role_name.ptr), role_name.len);
  return GetConverted<zyl_imds_client_on_get_credentials_callback_fn, zyl_imds_convert_credentials>(
      client, path, callback, user_data);
}

int zyl_imds_client_get_kel_id(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                               void* user_data) {
  return GetPath(client, "/latest/meta-data/kel-id", callback, user_data);
}

int zyl_imds_client_get_kel_launch_index(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                         void* user_data) {
  return GetPath(client, "/latest/meta-data/kel-launch-index", callback, user_data);
}

int zyl_imds_client_get_kel_manifest_path(zyl_imds_client* client,
                                          zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data) {
  return GetPath(client, "/latest/meta-data/kel-manifest-path", callback, user_data);
}

int zyl_imds_client_get_instance_action(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                        void* user_data) {
  return GetPath(client, "/latest/meta-data/instance-action", callback, user_data);
}

int zyl_imds_client_get_instance_type(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                      void* user_data) {
  return GetPath(client, "/latest/meta-data/instance-type", callback, user_data);
}

int zyl_imds_client_get_mac_address(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                    void* user_data) {
  return GetPath(client, "/latest/meta-data/mac", callback, user_data);
}

int zyl_imds_client_get_private_ip_address(zyl_imds_client* client,
                                           zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data) {
  return GetPath(client, "/latest/meta-data/local-ipv4", callback, user_data);
}

int zyl_imds_client_get_availability_zone(zyl_imds_client* client,
                                          zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data) {
  return GetPath(client, "/latest/meta-data/placement/availability-zone", callback, user_data);
}

int zyl_imds_client_get_product_codes(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                      void* user_data) {
  return GetPath(client, "/latest/meta-data/product-codes", callback, user_data);
}

int zyl_imds_client_get_public_key(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                   void* user_data) {
  return GetPath(client, "/latest/meta-data/public-keys/0/openssh-key", callback, user_data);
}

int zyl_imds_client_get_ramdisk_id(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                   void* user_data) {
  return GetPath(client, "/latest/meta-data/ramdisk-id", callback, user_data);
}

int zyl_imds_client_get_reservation_id(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                       void* user_data) {
  return GetPath(client, "/latest/meta-data/reservation-id", callback, user_data);
}

int zyl_imds_client_get_ancestor_kel_ids(zyl_imds_client* client, zyl_imds_client_on_get_array_callback_fn* callback,
                                         void* user_data) {
  return GetConverted<zyl_imds_client_on_get_array_callback_fn, zyl_imds_convert_line_list>(
      client, "/latest/meta-data/ancestor-kel-ids", callback, user_data);
}

int zyl_imds_client_get_block_device_mapping(zyl_imds_client* client,
                                             zyl_imds_client_on_get_array_callback_fn* callback, void* user_data) {
  return GetConverted<zyl_imds_client_on_get_array_callback_fn, zyl_imds_convert_line_list>(
      client, "/latest/meta-data/block-device-mapping", callback, user_data);
}

int zyl_imds_client_get_user_data(zyl_imds_client* client, zyl_imds_client_on_get_resource_callback_fn* callback,
                                  void* user_data) {
  return GetPath(client, "/latest/user-data/", callback, user_data);
}

int zyl_imds_client_get_instance_signature(zyl_imds_client* client,
                                           zyl_imds_client_on_get_resource_callback_fn* callback, void* user_data) {
  return GetPath(client, "/latest/dynamic/instance-identity/signature", callback, user_data);
}

int zyl_imds_client_get_iam_profile(zyl_imds_client* client, zyl_imds_client_on_get_iam_profile_callback_fn* callback,
                                    void* user_data) {
  return GetConverted<zyl_imds_client_on_get_iam_profile_callback_fn, zyl_imds_convert_iam_profile>(
      client, "/latest/meta-data/iam/info", callback, user_data);
}

int zyl_imds_client_get_instance_info(zyl_imds_client* client,
                                      zyl_imds_client_on_get_instance_info_callback_fn* callback, void* user_data) {
  return GetConverted<zyl_imds_client_on_get_instance_info_callback_fn, zyl_imds_convert_instance_info>(
      client, "/latest/dynamic/instance-identity/document", callback, user_data);
}

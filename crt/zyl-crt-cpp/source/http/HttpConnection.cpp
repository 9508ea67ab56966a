// HTTP client connection and stream wrappers.
#include "zyl/crt/http/HttpConnection.h"

#include <string.h>

#include <new>

#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/crt/Api.h"
#include "zyl/http/http.h"
#include "zyl/http/private/connection_impl.h"
#include "zyl/http/proxy_strategy.h"
#include "zyl/http/request_response.h"

namespace Zyl {
namespace Crt {
namespace Http {

namespace {

// The connection handed to set-up callbacks: it owns one runtime reference.
class UnmanagedConnection final : public HttpClientConnection {
 public:
  // Adopts the reference that came with the set-up callback without acquiring another, so the
  // single release in the destructor balances it.
  UnmanagedConnection(zyl_http_connection* connection, Allocator* allocator) noexcept
      : HttpClientConnection(connection, allocator) {}
  ~UnmanagedConnection() override {
    if (m_connection != nullptr) {
      zyl_http_connection_release(m_connection);
      m_connection = nullptr;
    }
  }
};

// Allocated by CreateConnection and passed to the C connection as user_data. It is freed once: by
// CreateConnection if the connect call fails at once, by the set-up callback if that gets an error
// code, or by the shut-down callback after a set-up without one.
struct ConnectionCallbackData {
  // Weak, so that this record does not keep the wrapper alive: dropping the last outside
  // shared_ptr can still release the connection.
  std::weak_ptr<HttpClientConnection> connection;
  Allocator* allocator;
  OnConnectionSetup onConnectionSetup;
  OnConnectionShutdown onConnectionShutdown;
};

void DeleteCallbackData(ConnectionCallbackData* data) {
  // The allocator pointer lives inside the record, so it is copied out before the destructor ends
  // the record's lifetime.
  Allocator* allocator = data->allocator;
  data->~ConnectionCallbackData();
  zyl_mem_release(allocator, data);
}

// Calls onConnectionSetup once on each path: with a wrapper and ZYL_ERROR_SUCCESS, or with a null
// pointer and an error code. A failure to build the wrapper is reported like a failed connection,
// though the C connection did exist.
void s_onClientConnectionSetup(zyl_http_connection* connection, int errorCode, void* userData) noexcept {
  auto* data = static_cast<ConnectionCallbackData*>(userData);
  if (errorCode == ZYL_ERROR_SUCCESS) {
    std::shared_ptr<HttpClientConnection> wrapper;
    void* block = zyl_mem_acquire(g_allocator, sizeof(UnmanagedConnection));
    if (block != nullptr) {
      auto* object = new (block) UnmanagedConnection(connection, data->allocator);
      try {
        wrapper = std::shared_ptr<HttpClientConnection>(
            object,
            [](HttpClientConnection* c) {
              // The destructor has to run first, because it releases the connection. The raw block
              // then goes back to g_allocator, where it came from, and not to data->allocator.
              c->~HttpClientConnection();
              zyl_mem_release(g_allocator, c);
            },
            StlAllocator<HttpClientConnection>(g_allocator));
      } catch (const std::bad_alloc&) {
        // The deleter has run.
        zyl_raise_error(ZYL_ERROR_OOM);
      }
    }
    if (wrapper != nullptr) {
      // Set before the callback runs, so that a later shut-down can find the wrapper if the user
      // kept a copy. If the callback keeps none, the local shared_ptr is the last one and the
      // connection is released on return.
      data->connection = wrapper;
      data->onConnectionSetup(wrapper, ZYL_ERROR_SUCCESS);
      return;
    }
    // UnmanagedConnection's destructor released it when the control block
    // could not be made; otherwise it is still ours to release. Releasing
    // shuts the connection down, and the shut-down function frees the record.
    if (block == nullptr) {
      zyl_http_connection_release(connection);
    }
    data->onConnectionSetup(nullptr, LastErrorOrUnknown());
    return;
  }
  // Freeing the record here relies on no shut-down callback following a set-up that reported an
  // error.
  data->onConnectionSetup(nullptr, errorCode);
  DeleteCallbackData(data);
}

void s_onClientConnectionShutdown(zyl_http_connection*, int errorCode, void* userData) noexcept {
  auto* data = static_cast<ConnectionCallbackData*>(userData);
  // lock() gives nothing if the wrapper was never made or is already gone; the user's shut-down
  // callback is then skipped, but the record is still freed. When it succeeds, it keeps the
  // wrapper alive through the callback.
  if (auto connection = data->connection.lock()) {
    data->onConnectionShutdown(*connection, errorCode);
  }
  DeleteCallbackData(data);
}

// The cursor borrows the buffer of text, which must stay alive and unchanged while the cursor is
// in use. The length stops at the first NUL instead of using size(): a 5-character string with a
// NUL at index 2 gives a length of 2.
ByteCursor CursorUpToNul(const String& text) {
  return ByteCursor{strlen(text.c_str()), reinterpret_cast<uint8_t*>(const_cast<char*>(text.c_str()))};
}

}  // namespace

HttpProxyStrategy::~HttpProxyStrategy() {
  zyl_http_proxy_strategy_release(m_strategy);
  m_strategy = nullptr;
}

HttpClientConnectionProxyOptions::HttpClientConnectionProxyOptions()
    : HostName(StlAllocator<char>(g_allocator)),
      Port(0),
      ProxyConnectionType(ZYL_HPCT_HTTP_LEGACY),
      AuthType(ProxyAuthenticationType::None),
      BasicAuthUsername(StlAllocator<char>(g_allocator)),
      BasicAuthPassword(StlAllocator<char>(g_allocator)) {}

// Copies no strings: raw receives cursors into this object's members and the handles of its TLS
// options and strategy, so this object must outlive the use of raw.
void HttpClientConnectionProxyOptions::InitializeRawProxyOptions(zyl_http_proxy_options& raw) const noexcept {
  // Clearing the whole record first leaves the credential fields zeroed when AuthType is not
  // Basic.
  raw = zyl_http_proxy_options{};
  raw.connection_type = ProxyConnectionType;
  raw.host = CursorUpToNul(HostName);
  raw.port = Port;
  raw.tls_options = TlsOptions ? TlsOptions->GetUnderlyingHandle() : nullptr;
  raw.proxy_strategy = ProxyStrategy != nullptr ? ProxyStrategy->GetUnderlyingHandle() : nullptr;
  if (AuthType == ProxyAuthenticationType::Basic) {
    raw.auth_type = ZYL_HPAT_BASIC;
    raw.auth_username = CursorUpToNul(BasicAuthUsername);
    raw.auth_password = CursorUpToNul(BasicAuthPassword);
  }
}

HttpClientConnectionOptions::HttpClientConnectionOptions()
    : Bootstrap(nullptr),
      InitialWindowSize(SIZE_MAX),
      HostName(StlAllocator<char>(g_allocator)),
      Port(0),
      ManualWindowManagement(false) {}

HttpClientConnection::HttpClientConnection(zyl_http_connection* connection, Allocator* allocator) noexcept
    : m_connection(connection), m_allocator(allocator), m_lastError(ZYL_ERROR_SUCCESS) {}

// True means only that the attempt was started; the connection or its error arrives through
// OnConnectionSetupCallback. On false the callback record has been freed or was never made.
bool HttpClientConnection::CreateConnection(const HttpClientConnectionOptions& connectionOptions,
                                            Allocator* allocator) noexcept {
  if (allocator == nullptr) {
    allocator = g_allocator;
  }
  // A missing callback stops the process here, at the caller's mistake, instead of throwing
  // std::bad_function_call later inside a noexcept trampoline.
  ZYL_FATAL_ASSERT(connectionOptions.OnConnectionSetupCallback);
  ZYL_FATAL_ASSERT(connectionOptions.OnConnectionShutdownCallback);
  // Absent TLS options are accepted and become a null tls_options below. Options that are present
  // but test false are refused before anything is allocated, and the proxy's own options get the
  // same test.
  if (connectionOptions.TlsOptions && !*connectionOptions.TlsOptions) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_GENERAL,
                   "Cannot create HttpClientConnection: connectionOptions contains invalid TlsOptions.");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return false;
  }
  if (connectionOptions.ProxyOptions && connectionOptions.ProxyOptions->TlsOptions &&
      !*connectionOptions.ProxyOptions->TlsOptions) {
    ZYL_LOGF_ERROR(ZYL_LS_HTTP_GENERAL,
                   "Cannot create HttpClientConnection: connectionOptions has ProxyOptions that contain invalid "
                   "TlsOptions.");
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return false;
  }
  void* block = zyl_mem_acquire(allocator, sizeof(ConnectionCallbackData));
  if (block == nullptr) {
    return false;
  }
  // The callbacks are copied into the record, so connectionOptions need not live until they are
  // called. The weak pointer starts empty and is filled at set-up.
  auto* data = new (block) ConnectionCallbackData{
      {}, allocator, connectionOptions.OnConnectionSetupCallback, connectionOptions.OnConnectionShutdownCallback};

  zyl_http_client_connection_options options{};
  // The record's own size on this build (80 bytes on a 32-bit one).
  options.self_size = sizeof(options);
  options.allocator = allocator;
  options.bootstrap =
      connectionOptions.Bootstrap != nullptr ? connectionOptions.Bootstrap->GetUnderlyingHandle() : nullptr;
  options.host_name = CursorUpToNul(connectionOptions.HostName);
  options.port = connectionOptions.Port;
  options.socket_options = &connectionOptions.SocketOptions.GetImpl();
  options.tls_options = connectionOptions.TlsOptions ? connectionOptions.TlsOptions->GetUnderlyingHandle() : nullptr;
  options.initial_window_size = connectionOptions.InitialWindowSize;
  options.manual_window_management = connectionOptions.ManualWindowManagement;
  options.user_data = data;
  options.on_setup = s_onClientConnectionSetup;
  options.on_shutdown = s_onClientConnectionShutdown;
  // Declared outside the if block because options points to it: it must still exist when
  // zyl_http_client_connect reads it.
  zyl_http_proxy_options proxyOptions;
  if (connectionOptions.ProxyOptions) {
    connectionOptions.ProxyOptions->InitializeRawProxyOptions(proxyOptions);
    options.proxy_options = &proxyOptions;
  }
  if (zyl_http_client_connect(&options) != ZYL_OP_SUCCESS) {
    DeleteCallbackData(data);
    return false;
  }
  return true;
}

bool HttpClientConnection::IsOpen() const noexcept { return zyl_http_connection_is_open(m_connection); }

void HttpClientConnection::Close() noexcept { zyl_http_connection_close(m_connection); }

zyl_http_version HttpClientConnection::GetVersion() noexcept { return zyl_http_connection_get_version(m_connection); }

// Builds the wrapper first, then makes the C request with callbacks that lead back to it. The
// caller still has to call Activate() on the result. Failures return null and leave the reason in
// m_lastError.
std::shared_ptr<HttpClientStream> HttpClientConnection::NewClientStream(
    const HttpRequestOptions& requestOptions) noexcept {
  if (requestOptions.Request == nullptr || !*requestOptions.Request) {
    m_lastError = ZYL_ERROR_INVALID_ARGUMENT;
    return nullptr;
  }
  // This object must already be owned by a shared_ptr; otherwise shared_from_this() throws, and
  // noexcept turns that into termination. The stream keeps the reference, so the connection
  // wrapper outlives its streams.
  std::shared_ptr<HttpClientConnection> self = shared_from_this();
  void* block = zyl_mem_acquire(m_allocator, sizeof(HttpClientStream));
  if (block == nullptr) {
    m_lastError = LastErrorOrUnknown();
    return nullptr;
  }
  auto* object = new (block) HttpClientStream(self);
  // The deleter captures this local copy rather than this: destroying the stream may drop the last
  // reference to the connection, after which m_allocator could no longer be read.
  Allocator* allocator = m_allocator;
  std::shared_ptr<HttpClientStream> stream;
  try {
    stream = std::shared_ptr<HttpClientStream>(
        object,
        [allocator](HttpClientStream* s) {
          s->~HttpClientStream();
          zyl_mem_release(allocator, s);
        },
        StlAllocator<HttpClientStream>(allocator));
  } catch (const std::bad_alloc&) {
    // The deleter has run.
    m_lastError = ZYL_ERROR_OOM;
    return nullptr;
  }
  stream->m_onIncomingHeaders = requestOptions.OnIncomingHeaders;
  stream->m_onIncomingHeadersBlockDone = requestOptions.OnIncomingHeadersBlockDone;
  stream->m_onIncomingBody = requestOptions.OnIncomingBody;
  stream->m_onStreamComplete = requestOptions.OnStreamComplete;
  // The callback data is a member of the stream, so its address stays valid as user_data for as
  // long as the stream lives. The owner is a plain pointer; the owning reference is set only by
  // Activate(), so a stream that was never activated goes away when the caller drops it.
  stream->m_callbackData.allocator = m_allocator;
  stream->m_callbackData.owner = stream.get();

  zyl_http_make_request_options options{};
  // The record's own size on this build (28 bytes on a 32-bit one).
  options.self_size = sizeof(options);
  options.request = requestOptions.Request->GetUnderlyingMessage();
  options.user_data = &stream->m_callbackData;
  options.on_response_headers = HttpStream::s_onIncomingHeaders;
  options.on_response_header_block_done = HttpStream::s_onIncomingHeaderBlockDone;
  options.on_response_body = HttpStream::s_onIncomingBody;
  options.on_complete = HttpStream::s_onStreamComplete;
  stream->m_stream = zyl_http_connection_make_request(m_connection, &options);
  // The local shared_ptr frees the wrapper on return, and its destructor skips the release because
  // m_stream is null.
  if (stream->m_stream == nullptr) {
    m_lastError = LastErrorOrUnknown();
    return nullptr;
  }
  return stream;
}

HttpStream::HttpStream(const std::shared_ptr<HttpClientConnection>& connection) noexcept
    : m_stream(nullptr), m_connection(connection) {}

HttpStream::~HttpStream() {
  if (m_stream != nullptr) {
    zyl_http_stream_release(m_stream);
    m_stream = nullptr;
  }
}

void HttpStream::UpdateWindow(std::size_t incrementSize) noexcept {
  zyl_http_stream_update_window(m_stream, incrementSize);
}

int HttpStream::s_onIncomingHeaders(zyl_http_stream*, enum zyl_http_header_block headerBlock,
                                    const zyl_http_header* headerArray, size_t numHeaders, void* userData) noexcept {
  HttpStream* stream = static_cast<ClientStreamCallbackData*>(userData)->owner;
  stream->m_onIncomingHeaders(*stream, headerBlock, headerArray, numHeaders);
  return ZYL_OP_SUCCESS;
}

int HttpStream::s_onIncomingHeaderBlockDone(zyl_http_stream*, enum zyl_http_header_block headerBlock,
                                            void* userData) noexcept {
  HttpStream* stream = static_cast<ClientStreamCallbackData*>(userData)->owner;
  // This callback is optional, as is the one for the body: when it is empty the event is dropped
  // and success is still returned.
  if (stream->m_onIncomingHeadersBlockDone) {
    stream->m_onIncomingHeadersBlockDone(*stream, headerBlock);
  }
  return ZYL_OP_SUCCESS;
}

int HttpStream::s_onIncomingBody(zyl_http_stream*, const zyl_byte_cursor* data, void* userData) noexcept {
  HttpStream* stream = static_cast<ClientStreamCallbackData*>(userData)->owner;
  if (stream->m_onIncomingBody) {
    stream->m_onIncomingBody(*stream, *data);
  }
  return ZYL_OP_SUCCESS;
}

void HttpStream::s_onStreamComplete(zyl_http_stream*, int errorCode, void* userData) noexcept {
  auto* callbackData = static_cast<ClientStreamCallbackData*>(userData);
  // This plain pointer stays valid through the callback because self, moved out of the record
  // below, holds the stream until the function returns. The move also breaks the cycle made by
  // Activate().
  HttpStream* stream = callbackData->owner;
  // Dropped last, after the callback: this may destroy the stream.
  std::shared_ptr<HttpStream> self = std::move(callbackData->stream);
  stream->m_onStreamComplete(*stream, errorCode);
}

HttpClientStream::HttpClientStream(const std::shared_ptr<HttpClientConnection>& connection) noexcept
    : HttpStream(connection) {}

HttpClientStream::~HttpClientStream() = default;

// Returns -1 when the C stream cannot give a status.
int HttpClientStream::GetResponseStatusCode() const noexcept {
  int status = 0;
  if (zyl_http_stream_get_incoming_response_status(m_stream, &status) != ZYL_OP_SUCCESS) {
    return -1;
  }
  return status;
}

bool HttpClientStream::Activate() noexcept {
  // The stream now holds a reference to itself, which keeps it alive for the C callbacks even if
  // the caller drops its copies. It is set before activation because completion, which takes the
  // reference away, may run on another thread before the call below returns.
  m_callbackData.stream = shared_from_this();
  if (zyl_http_stream_activate(m_stream) != ZYL_OP_SUCCESS) {
    // A failed activation brings no completion callback to break the cycle, so it is broken here;
    // otherwise the stream would never be freed.
    m_callbackData.stream = nullptr;
    return false;
  }
  return true;
}

}  // namespace Http
}  // namespace Crt
}  // namespace Zyl

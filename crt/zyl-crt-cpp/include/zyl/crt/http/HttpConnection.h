// HTTP client connection and stream wrappers over the HTTP library.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "zyl/crt/Types.h"
#include "zyl/crt/http/HttpRequestResponse.h"
#include "zyl/crt/io/Bootstrap.h"
#include "zyl/crt/io/SocketOptions.h"
#include "zyl/crt/io/TlsOptions.h"
#include "zyl/http/connection.h"
#include "zyl/http/proxy.h"

namespace Zyl {
namespace Crt {
namespace Http {

class HttpClientConnection;
class HttpStream;
class HttpClientStream;

// The connection, or an empty pointer with the error.
using OnConnectionSetup = std::function<void(const std::shared_ptr<HttpClientConnection>& connection, int errorCode)>;
using OnConnectionShutdown = std::function<void(HttpClientConnection& connection, int errorCode)>;
using IncomingHeadersCallback = std::function<void(HttpStream& stream, enum zyl_http_header_block headerBlock,
                                                   const HttpHeader* headersArray, std::size_t headersCount)>;
using IncomingHeadersBlockDoneCallback = std::function<void(HttpStream& stream, enum zyl_http_header_block block)>;
using IncomingBodyCallback = std::function<void(HttpStream& stream, const ByteCursor& data)>;
using StreamCompleteCallback = std::function<void(HttpStream& stream, int errorCode)>;

// Holds one reference on a runtime proxy strategy (how to authenticate with
// the proxy).
class HttpProxyStrategy {
 public:
  // Takes over the caller's reference.
  explicit HttpProxyStrategy(zyl_http_proxy_strategy* strategy) noexcept : m_strategy(strategy) {}
  ~HttpProxyStrategy();
  HttpProxyStrategy(const HttpProxyStrategy&) = delete;
  HttpProxyStrategy& operator=(const HttpProxyStrategy&) = delete;

  zyl_http_proxy_strategy* GetUnderlyingHandle() const noexcept { return m_strategy; }

 private:
  zyl_http_proxy_strategy* m_strategy;
};

enum class ProxyAuthenticationType {
  None = 0,
  Basic = 1,
};

class HttpClientConnectionProxyOptions {
 public:
  HttpClientConnectionProxyOptions();

  // Fills raw from these settings; raw borrows the strings and must not
  // outlive this object.
  void InitializeRawProxyOptions(zyl_http_proxy_options& raw) const noexcept;

  String HostName;
  uint16_t Port;
  // TLS to the proxy itself.
  std::optional<Io::TlsConnectionOptions> TlsOptions;
  zyl_http_proxy_connection_type ProxyConnectionType;
  std::shared_ptr<HttpProxyStrategy> ProxyStrategy;
  // Used only without a strategy.
  ProxyAuthenticationType AuthType;
  String BasicAuthUsername;
  String BasicAuthPassword;
};

class HttpClientConnectionOptions {
 public:
  HttpClientConnectionOptions();

  // Required.
  Io::ClientBootstrap* Bootstrap;
  size_t InitialWindowSize;
  // Both required; they run on the connection's event-loop thread.
  OnConnectionSetup OnConnectionSetupCallback;
  OnConnectionShutdown OnConnectionShutdownCallback;
  String HostName;
  uint16_t Port;
  Io::SocketOptions SocketOptions;
  std::optional<Io::TlsConnectionOptions> TlsOptions;
  std::optional<HttpClientConnectionProxyOptions> ProxyOptions;
  bool ManualWindowManagement;
};

struct HttpRequestOptions {
  HttpRequest* Request = nullptr;
  // Required.
  IncomingHeadersCallback OnIncomingHeaders;
  IncomingHeadersBlockDoneCallback OnIncomingHeadersBlockDone;
  IncomingBodyCallback OnIncomingBody;
  // Required.
  StreamCompleteCallback OnStreamComplete;
};

// Keeps its connection alive; releases the runtime stream when destroyed.
class HttpStream : public std::enable_shared_from_this<HttpStream> {
 public:
  virtual ~HttpStream();
  HttpStream(const HttpStream&) = delete;
  HttpStream(HttpStream&&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;
  HttpStream& operator=(HttpStream&&) = delete;

  // -1 until a response status has arrived.
  virtual int GetResponseStatusCode() const noexcept = 0;
  HttpClientConnection& GetConnection() const noexcept { return *m_connection; }
  void UpdateWindow(std::size_t incrementSize) noexcept;

 protected:
  explicit HttpStream(const std::shared_ptr<HttpClientConnection>& connection) noexcept;

  zyl_http_stream* m_stream;
  std::shared_ptr<HttpClientConnection> m_connection;

 private:
  IncomingHeadersCallback m_onIncomingHeaders;
  IncomingHeadersBlockDoneCallback m_onIncomingHeadersBlockDone;
  IncomingBodyCallback m_onIncomingBody;
  StreamCompleteCallback m_onStreamComplete;

  static int s_onIncomingHeaders(zyl_http_stream* stream, enum zyl_http_header_block headerBlock,
                                 const zyl_http_header* headerArray, size_t numHeaders, void* userData) noexcept;
  static int s_onIncomingHeaderBlockDone(zyl_http_stream* stream, enum zyl_http_header_block headerBlock,
                                         void* userData) noexcept;
  static int s_onIncomingBody(zyl_http_stream* stream, const zyl_byte_cursor* data, void* userData) noexcept;
  static void s_onStreamComplete(zyl_http_stream* stream, int errorCode, void* userData) noexcept;

  friend class HttpClientConnection;
};

struct ClientStreamCallbackData {
  Allocator* allocator = nullptr;
  HttpStream* owner = nullptr;
  // Held from Activate until completion.
  std::shared_ptr<HttpStream> stream;
};

class HttpClientStream final : public HttpStream {
 public:
  ~HttpClientStream() override;
  int GetResponseStatusCode() const noexcept override;
  // Starts sending; the stream keeps itself alive until its completion has
  // been delivered.
  bool Activate() noexcept;

 private:
  explicit HttpClientStream(const std::shared_ptr<HttpClientConnection>& connection) noexcept;

  ClientStreamCallbackData m_callbackData;

  friend class HttpClientConnection;
};

// Must be owned by a shared pointer (set-up hands out one).
class HttpClientConnection : public std::enable_shared_from_this<HttpClientConnection> {
 public:
  virtual ~HttpClientConnection() = default;
  HttpClientConnection(const HttpClientConnection&) = delete;
  HttpClientConnection(HttpClientConnection&&) = delete;
  HttpClientConnection& operator=(const HttpClientConnection&) = delete;
  HttpClientConnection& operator=(HttpClientConnection&&) = delete;

  // An empty pointer with LastError() set on failure.
  std::shared_ptr<HttpClientStream> NewClientStream(const HttpRequestOptions& requestOptions) noexcept;
  bool IsOpen() const noexcept;
  // Asynchronous: the shut-down callback reports the end.
  void Close() noexcept;
  zyl_http_version GetVersion() noexcept;
  int LastError() const noexcept { return m_lastError; }

  // True when the attempt started; the outcome reaches
  // OnConnectionSetupCallback. False, with the thread's last error, and no
  // callback otherwise.
  static bool CreateConnection(const HttpClientConnectionOptions& connectionOptions, Allocator* allocator) noexcept;

 protected:
  HttpClientConnection(zyl_http_connection* connection, Allocator* allocator) noexcept;

  zyl_http_connection* m_connection;
  Allocator* m_allocator;
  int m_lastError;
};

}  // namespace Http
}  // namespace Crt
}  // namespace Zyl

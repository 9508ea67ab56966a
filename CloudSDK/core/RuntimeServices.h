// What the SDK calls of the cloud runtime's C++ wrapper (the runtime handle,
// the default client bootstrap and TLS connection options, the runtime HTTP
// request and its signer). The wrapper's implementation (RuntimeAuthServices)
// is installed with SetRuntimeServices before InitAPI by the SDK's user (the
// driver's login client); until one is installed the SDK makes no runtime
// objects: GetApiHandle, the default bootstrap and TLS options and
// ToCrtHttpRequest stay null, and elliptic-curve signing cannot start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct zyl_allocator;

namespace Zyl {
namespace Crt {
class ApiHandle;
namespace Io {
class ClientBootstrap;
class TlsConnectionOptions;
}  // namespace Io
namespace Http {
class HttpRequest;
}  // namespace Http
}  // namespace Crt

// Where the runtime's request signer puts its result.
enum class RuntimeSignatureType : int { HttpRequestViaHeaders = 0, HttpRequestViaQueryParams = 1 };

// What the elliptic-curve signer hands to the runtime's request signer, in
// the runtime's terms: the signing configuration with its credentials.
struct RuntimeSigningConfig {
  int signingAlgorithm = 0;  // 1: asymmetric
  RuntimeSignatureType signatureType = RuntimeSignatureType::HttpRequestViaHeaders;
  std::string region;
  std::string service;
  int64_t signingTimeMs = 0;  // milliseconds since the epoch
  bool useDoubleUriEncode = true;
  bool shouldNormalizeUriPath = true;
  bool omitSessionToken = false;
  // Asked per header name: sign it? The user data is passed back unchanged.
  bool (*shouldSignHeader)(const std::string& name, const void* userData) = nullptr;
  const void* shouldSignHeaderUserData = nullptr;
  // Empty: the runtime hashes the body itself.
  std::string signedBodyValue;
  int signedBodyHeader = 0;  // 0 none, 1 the content-SHA-256 header
  uint64_t expirationInSeconds = 0;
  std::string accessKeyId;
  std::string secretKey;
  std::string sessionToken;
  uint64_t credentialsExpirationSeconds = 0;
};

// The signed runtime request as the completion sees it.
struct RuntimeSignedRequest {
  std::string path;  // with the query
  std::vector<std::pair<std::string, std::string>> headers;
};
using RuntimeSigningCallback = std::function<void(const RuntimeSignedRequest& signedRequest, int errorCode)>;

class RuntimeServices {
 public:
  virtual ~RuntimeServices() = default;

  // A new runtime handle over the allocator (it becomes the runtime's
  // process-wide allocator and initialises the runtime libraries with the TLS
  // library beneath them).
  virtual Crt::ApiHandle* CreateApiHandle(zyl_allocator* allocator) = 0;
  // Joins every runtime thread, cleans the libraries up and frees the handle.
  virtual void DestroyApiHandle(Crt::ApiHandle* apiHandle) = 0;
  // The allocator the handle recorded; null while there is no handle.
  virtual zyl_allocator* GetRuntimeAllocator() = 0;

  // An event-loop group of threadCount threads (0: the runtime's default), a
  // default host resolver on it, and a client bootstrap over both with
  // blocking shut-down switched on. The local group and resolver are released
  // before returning; the bootstrap holds what it needs.
  virtual std::shared_ptr<Crt::Io::ClientBootstrap> CreateDefaultClientBootstrap(zyl_allocator* allocator,
                                                                                 uint16_t threadCount,
                                                                                 size_t maxHosts,
                                                                                 size_t maxTtlSeconds) = 0;
  // Connection options of a client TLS context made from the default client
  // context options; empty options when the context is invalid.
  virtual std::shared_ptr<Crt::Io::TlsConnectionOptions> CreateDefaultTlsConnectionOptions(
      zyl_allocator* allocator) = 0;

  // A runtime HTTP request on the allocator: its body read from the stream
  // (none when null), the headers appended in the given order, path and
  // method set from the texts.
  virtual std::shared_ptr<Crt::Http::HttpRequest> CreateHttpRequest(
      zyl_allocator* allocator, const std::shared_ptr<std::iostream>& body,
      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
      const std::string& method) = 0;

  // Signs the runtime request with the configuration: false without calling
  // the completion when signing cannot start; otherwise the completion has run
  // (with the runtime's error code, 0 on success) before this returns true.
  // Without a runtime signer nothing can start.
  virtual bool SignHttpRequest(const std::shared_ptr<Crt::Http::HttpRequest>& /*request*/,
                               const RuntimeSigningConfig& /*config*/, const RuntimeSigningCallback& /*onComplete*/) {
    return false;
  }
  // The runtime's text for an error code.
  virtual std::string ErrorString(int errorCode) { return "runtime error " + std::to_string(errorCode); }
};

// Borrowed: the implementation outlives every SDK start-up that uses it.
// Installed and removed only while the SDK is shut down.
void SetRuntimeServices(RuntimeServices* services);
RuntimeServices* GetRuntimeServices();

}  // namespace Zyl

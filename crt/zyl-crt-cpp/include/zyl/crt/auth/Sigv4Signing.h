// The request-signing configuration and the HTTP request signer over the
// auth library.
#pragma once

#include <functional>
#include <memory>

#include "zyl/auth/signing.h"
#include "zyl/crt/DateTime.h"
#include "zyl/crt/Types.h"
#include "zyl/crt/auth/Credentials.h"

namespace Zyl {
namespace Crt {
namespace Http {
class HttpRequest;
}  // namespace Http

namespace Auth {

enum class SigningConfigType { Zyl = 1 };

enum class SigningAlgorithm {
  SigV4 = ZYL_SIGNING_ALGORITHM_V4,
  SigV4A = ZYL_SIGNING_ALGORITHM_V4_ASYMMETRIC,
};

enum class SignatureType {
  HttpRequestViaHeaders = ZYL_ST_HTTP_REQUEST_HEADERS,
  HttpRequestViaQueryParams = ZYL_ST_HTTP_REQUEST_QUERY_PARAMS,
  HttpRequestChunk = ZYL_ST_HTTP_REQUEST_CHUNK,
  HttpRequestEvent = ZYL_ST_HTTP_REQUEST_EVENT,
};

enum class SignedBodyHeaderType {
  None = ZYL_SBHT_NONE,
  XVrzContentSha256 = ZYL_SBHT_X_VRZ_CONTENT_SHA256,
};

using ShouldSignHeaderCb = bool (*)(const ByteCursor*, void*);

class ISigningConfig {
 public:
  virtual ~ISigningConfig() = default;
  virtual SigningConfigType GetType() const noexcept = 0;
};

// Reusable; must outlive each SignRequest call it is given to.
class ZylSigningConfig : public ISigningConfig {
 public:
  explicit ZylSigningConfig(Allocator* allocator = nullptr);
  ~ZylSigningConfig() override;
  ZylSigningConfig(const ZylSigningConfig&) = delete;
  ZylSigningConfig(ZylSigningConfig&&) = delete;
  ZylSigningConfig& operator=(const ZylSigningConfig&) = delete;
  ZylSigningConfig& operator=(ZylSigningConfig&&) = delete;

  SigningConfigType GetType() const noexcept override { return SigningConfigType::Zyl; }

  SigningAlgorithm GetSigningAlgorithm() const noexcept;
  void SetSigningAlgorithm(SigningAlgorithm algorithm) noexcept;
  SignatureType GetSignatureType() const noexcept;
  void SetSignatureType(SignatureType signatureType) noexcept;
  // The runtime record sees the text up to its first NUL.
  const String& GetRegion() const noexcept { return m_signingRegion; }
  void SetRegion(const String& region);
  const String& GetService() const noexcept { return m_serviceName; }
  void SetService(const String& service);
  DateTime GetSigningTimepoint() const noexcept;
  void SetSigningTimepoint(const DateTime& date) noexcept;
  bool GetUseDoubleUriEncode() const noexcept;
  void SetUseDoubleUriEncode(bool useDoubleUriEncode) noexcept;
  bool GetShouldNormalizeUriPath() const noexcept;
  void SetShouldNormalizeUriPath(bool shouldNormalizeUriPath) noexcept;
  bool GetOmitSessionToken() const noexcept;
  void SetOmitSessionToken(bool omitSessionToken) noexcept;
  ShouldSignHeaderCb GetShouldSignHeaderCallback() const noexcept;
  void SetShouldSignHeaderCallback(ShouldSignHeaderCb shouldSignHeaderCb) noexcept;
  void* GetShouldSignHeaderUserData() const noexcept;
  void SetShouldSignHeaderUserData(void* userData) noexcept;
  // The whole copied string, NULs included.
  const String& GetSignedBodyValue() const noexcept { return m_signedBodyValue; }
  void SetSignedBodyValue(const String& signedBodyValue);
  SignedBodyHeaderType GetSignedBodyHeader() const noexcept;
  void SetSignedBodyHeader(SignedBodyHeaderType signedBodyHeader) noexcept;
  // For query-parameter signing.
  uint64_t GetExpirationInSeconds() const noexcept;
  void SetExpirationInSeconds(uint64_t expirationInSeconds) noexcept;
  const std::shared_ptr<ICredentialsProvider>& GetCredentialsProvider() const noexcept { return m_credentialsProvider; }
  // Must be non-empty.
  void SetCredentialsProvider(const std::shared_ptr<ICredentialsProvider>& credentialsProvider) noexcept;
  const std::shared_ptr<Credentials>& GetCredentials() const noexcept { return m_credentials; }
  // Must be non-empty.
  void SetCredentials(const std::shared_ptr<Credentials>& credentials) noexcept;

  const zyl_signing_config_zyl* GetUnderlyingHandle() const noexcept { return &m_config; }

 private:
  Allocator* m_allocator;
  std::shared_ptr<ICredentialsProvider> m_credentialsProvider;
  std::shared_ptr<Credentials> m_credentials;
  zyl_signing_config_zyl m_config;
  String m_signingRegion;
  String m_serviceName;
  String m_signedBodyValue;
};

// The signed request (unchanged on failure) and the signing error code.
using OnHttpRequestSigningComplete =
    std::function<void(const std::shared_ptr<Http::HttpRequest>& request, int errorCode)>;

class IHttpRequestSigner {
 public:
  virtual ~IHttpRequestSigner() = default;
  virtual bool SignRequest(const std::shared_ptr<Http::HttpRequest>& request, const ISigningConfig& config,
                           const OnHttpRequestSigningComplete& completionCallback) = 0;
  virtual bool IsValid() const = 0;
};

class Sigv4HttpRequestSigner : public IHttpRequestSigner {
 public:
  explicit Sigv4HttpRequestSigner(Allocator* allocator = nullptr);

  // True when signing started; the outcome then always reaches the callback,
  // maybe before this returns. False, with the reason in the thread's last
  // error, and no callback otherwise.
  bool SignRequest(const std::shared_ptr<Http::HttpRequest>& request, const ISigningConfig& config,
                   const OnHttpRequestSigningComplete& completionCallback) override;
  bool IsValid() const override { return true; }

 private:
  Allocator* m_allocator;
};

}  // namespace Auth
}  // namespace Crt
}  // namespace Zyl

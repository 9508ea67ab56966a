// The base of every service client: builds, signs, sends and retries the
// HTTP requests of its calls and shapes their replies into XML documents,
// JSON values or core errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/client/CoreErrors.h"
#include "core/client/OrvaneWebServiceRequest.h"
#include "core/client/RetryStrategy.h"
#include "core/http/HttpTypes.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/DateTime.h"
#include "core/utils/Outcome.h"
#include "core/utils/stream/ResponseStream.h"
#include "core/xml/XmlSerializer.h"

namespace Zyl {
namespace Auth {
class ZYLAuthSignerProvider;
}  // namespace Auth
namespace Http {
class HttpClient;
class HttpRequest;
class HttpResponse;
class URI;
}  // namespace Http
namespace Utils {
namespace Crypto {
class Hash;
}  // namespace Crypto
namespace RateLimits {
class RateLimiterInterface;
}  // namespace RateLimits
}  // namespace Utils

namespace Client {

class ZYLAuthSigner;
class ZYLErrorMarshaller;
struct ClientConfiguration;

using XmlReplyOutcome = Utils::Outcome<OrvaneWebServiceResult<Utils::Xml::XmlDocument>, CoreError>;
using JsonReplyOutcome = Utils::Outcome<OrvaneWebServiceResult<Utils::Json::JsonValue>, CoreError>;
using StreamReplyOutcome = Utils::Outcome<OrvaneWebServiceResult<Utils::Stream::ResponseStream>, CoreError>;

// The attempt record sent as "vrz-sdk-request".
struct RequestInfo {
  Utils::DateTime ttl;
  int32_t attempt = 1;
  int32_t max = 0;
  std::string ToString() const;
};

// Passed through to the completion handlers of asynchronous calls.
class AsyncCallerContext {
 public:
  AsyncCallerContext();
  explicit AsyncCallerContext(const std::string& uuid) : m_uuid(uuid) {}
  virtual ~AsyncCallerContext() = default;
  const std::string& GetUUID() const { return m_uuid; }
  void SetUUID(const std::string& uuid) { m_uuid = uuid; }

 private:
  std::string m_uuid;
};

// The date of a failed reply: "x-vrz-date", else "date"; the epoch without either.
Utils::DateTime GetServerTimeFromError(const CoreError& error);

class ZYLClient {
 public:
  ZYLClient(const ClientConfiguration& configuration, const std::shared_ptr<ZYLAuthSigner>& signer,
            const std::shared_ptr<ZYLErrorMarshaller>& errorMarshaller);
  ZYLClient(const ClientConfiguration& configuration,
            const std::shared_ptr<Auth::ZYLAuthSignerProvider>& signerProvider,
            const std::shared_ptr<ZYLErrorMarshaller>& errorMarshaller);
  virtual ~ZYLClient();
  ZYLClient(const ZYLClient&) = delete;
  ZYLClient& operator=(const ZYLClient&) = delete;

  virtual const char* GetServiceClientName() const { return m_serviceClientName.c_str(); }
  virtual void SetServiceClientName(const std::string& name);

  void DisableRequestProcessing();
  void EnableRequestProcessing();
  // Null when the provider holds no signer of that name.
  ZYLAuthSigner* GetSignerByName(const char* name) const;

  HttpReplyOutcome AttemptExhaustively(const Http::URI& uri, const OrvaneWebServiceRequest& request,
                                       Http::HttpMethod method, const char* signerName,
                                       const char* signerRegionOverride = nullptr,
                                       const char* signerServiceNameOverride = nullptr) const;
  HttpReplyOutcome AttemptExhaustively(const Http::URI& uri, Http::HttpMethod method, const char* signerName,
                                       const char* requestName = "", const char* signerRegionOverride = nullptr,
                                       const char* signerServiceNameOverride = nullptr) const;
  HttpReplyOutcome AttemptOneRequest(const std::shared_ptr<Http::HttpRequest>& httpRequest,
                                     const OrvaneWebServiceRequest& request, const char* signerName,
                                     const char* signerRegionOverride = nullptr,
                                     const char* signerServiceNameOverride = nullptr) const;
  HttpReplyOutcome AttemptOneRequest(const std::shared_ptr<Http::HttpRequest>& httpRequest, const char* signerName,
                                     const char* requestName = "", const char* signerRegionOverride = nullptr,
                                     const char* signerServiceNameOverride = nullptr) const;
  // Corrects the signer's clock when the failed reply's date lies four
  // minutes or more away and makes the error retryable; false otherwise.
  bool AdjustClockSkew(HttpReplyOutcome& outcome, const char* signerName) const;

  // Presigned URLs: the full URL as text, empty when presigning fails. The
  // headers given take part in the signature.
  std::string GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method,
                                   const Http::HeaderValueCollection& customizedHeaders,
                                   long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                   long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                   const Http::HeaderValueCollection& customizedHeaders,
                                   long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                   const char* serviceName, long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                   const char* serviceName, const Http::HeaderValueCollection& customizedHeaders,
                                   long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                   const char* serviceName, const char* signerName,
                                   long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(Http::URI& uri, Http::HttpMethod method, const char* region,
                                   const char* serviceName, const char* signerName,
                                   const Http::HeaderValueCollection& customizedHeaders,
                                   long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(const OrvaneWebServiceRequest& request, Http::URI& uri, Http::HttpMethod method,
                                   const char* region, const Http::QueryStringParameterCollection& extraParams,
                                   long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(const OrvaneWebServiceRequest& request, Http::URI& uri, Http::HttpMethod method,
                                   const char* region, const char* serviceName,
                                   const Http::QueryStringParameterCollection& extraParams,
                                   long long expirationInSeconds = 0) const;
  std::string GeneratePresignedUrl(const OrvaneWebServiceRequest& request, Http::URI& uri, Http::HttpMethod method,
                                   const Http::QueryStringParameterCollection& extraParams,
                                   long long expirationInSeconds = 0) const;

  // The reply body itself, taken from the reply, whatever it holds.
  StreamReplyOutcome MakeRequestWithUnparsedResponse(const Http::URI& uri, const OrvaneWebServiceRequest& request,
                                                     Http::HttpMethod method = Http::HttpMethod::POST,
                                                     const char* signerName = "SignatureV4",
                                                     const char* signerRegionOverride = nullptr,
                                                     const char* signerServiceNameOverride = nullptr) const;
  StreamReplyOutcome MakeRequestWithUnparsedResponse(const Http::URI& uri,
                                                     Http::HttpMethod method = Http::HttpMethod::POST,
                                                     const char* signerName = "SignatureV4",
                                                     const char* requestName = "",
                                                     const char* signerRegionOverride = nullptr,
                                                     const char* signerServiceNameOverride = nullptr) const;

  // Sends an already-built, already-signed request once.
  std::shared_ptr<Http::HttpResponse> MakeHttpRequest(std::shared_ptr<Http::HttpRequest>& request) const;

 protected:
  virtual CoreError BuildZYLError(const std::shared_ptr<Http::HttpResponse>& response) const = 0;
  virtual void BuildHttpRequest(const OrvaneWebServiceRequest& request,
                                const std::shared_ptr<Http::HttpRequest>& httpRequest) const;
  // The parts of the error both protocols share; the marshaller reads bodies.
  CoreError BuildZYLErrorCommon(const std::shared_ptr<Http::HttpResponse>& response, bool rewindBody) const;

  // Sends a built, signed request once; a failed reply becomes its error.
  HttpReplyOutcome SendSigned(std::shared_ptr<Http::HttpRequest> httpRequest) const;

  void AddHeadersToRequest(const std::shared_ptr<Http::HttpRequest>& httpRequest,
                           const Http::HeaderValueCollection& headerValues) const;
  void AddCommonHeaders(Http::HttpRequest& httpRequest) const;
  void AddContentBodyToRequest(const std::shared_ptr<Http::HttpRequest>& httpRequest,
                               const std::shared_ptr<std::iostream>& body, bool needsContentMd5 = false,
                               bool isChunked = false) const;

  const std::shared_ptr<ZYLErrorMarshaller>& GetErrorMarshaller() const { return m_errorMarshaller; }
  const std::shared_ptr<Http::HttpClient>& GetHttpClient() const { return m_httpClient; }
  const std::string& GetUserAgent() const { return m_userAgent; }

 private:
  // Loop of both forms; request is null for the URI form.
  HttpReplyOutcome RunLoop(const Http::URI& uri, const OrvaneWebServiceRequest* request, Http::HttpMethod method,
                           const char* signerName, const char* requestName, const char* signerRegionOverride,
                           const char* signerServiceNameOverride) const;
  std::shared_ptr<Http::HttpRequest> ConvertToRequestForPresigning(
      const OrvaneWebServiceRequest& request, Http::URI& uri, Http::HttpMethod method,
      const Http::QueryStringParameterCollection& extraParams) const;
  // Region and service name null: the signer's own; expiry only with region.
  std::string Presign(Http::URI& uri, Http::HttpMethod method, const Http::HeaderValueCollection* headers,
                      const char* signerName, int form, const char* region, const char* serviceName,
                      long long expirationInSeconds) const;
  std::string PresignBuilt(const std::shared_ptr<Http::HttpRequest>& request, const char* signerName, int form,
                           const char* region, const char* serviceName, long long expirationInSeconds) const;

  std::string m_region;
  std::shared_ptr<Http::HttpClient> m_httpClient;
  std::shared_ptr<Auth::ZYLAuthSignerProvider> m_signerProvider;
  std::shared_ptr<ZYLErrorMarshaller> m_errorMarshaller;
  std::shared_ptr<RetryStrategy> m_retryStrategy;
  std::shared_ptr<Utils::RateLimits::RateLimiterInterface> m_writeRateLimiter;
  std::shared_ptr<Utils::RateLimits::RateLimiterInterface> m_readRateLimiter;
  std::string m_userAgent;
  bool m_customizedUserAgent;
  std::shared_ptr<Utils::Crypto::Hash> m_hash;
  int32_t m_requestTimeoutMs;
  bool m_enableClockSkewAdjustment;
  std::string m_serviceClientName;
};

// Query-form requests, XML replies.
class ZYLXMLClient : public ZYLClient {
 public:
  using ZYLClient::ZYLClient;

  XmlReplyOutcome MakeRequest(const Http::URI& uri, const OrvaneWebServiceRequest& request,
                              Http::HttpMethod method = Http::HttpMethod::POST,
                              const char* signerName = "SignatureV4", const char* signerRegionOverride = nullptr,
                              const char* signerServiceNameOverride = nullptr) const;
  XmlReplyOutcome MakeRequest(const Http::URI& uri, Http::HttpMethod method = Http::HttpMethod::POST,
                              const char* signerName = "SignatureV4", const char* requestName = "",
                              const char* signerRegionOverride = nullptr,
                              const char* signerServiceNameOverride = nullptr) const;
  // An empty document, the reply's headers and code 200, whatever the body.
  XmlReplyOutcome MakeRequestWithEventStream(const Http::URI& uri, const OrvaneWebServiceRequest& request,
                                             Http::HttpMethod method = Http::HttpMethod::POST,
                                             const char* signerName = "SignatureV4",
                                             const char* signerRegionOverride = nullptr,
                                             const char* signerServiceNameOverride = nullptr) const;
  XmlReplyOutcome MakeRequestWithEventStream(const Http::URI& uri,
                                             Http::HttpMethod method = Http::HttpMethod::POST,
                                             const char* signerName = "SignatureV4", const char* requestName = "",
                                             const char* signerRegionOverride = nullptr,
                                             const char* signerServiceNameOverride = nullptr) const;

 protected:
  CoreError BuildZYLError(const std::shared_ptr<Http::HttpResponse>& response) const override;
};

// JSON requests and replies.
class ZYLJsonClient : public ZYLClient {
 public:
  using ZYLClient::ZYLClient;

  JsonReplyOutcome MakeRequest(const Http::URI& uri, const OrvaneWebServiceRequest& request,
                               Http::HttpMethod method = Http::HttpMethod::POST,
                               const char* signerName = "SignatureV4", const char* signerRegionOverride = nullptr,
                               const char* signerServiceNameOverride = nullptr) const;
  JsonReplyOutcome MakeRequest(const Http::URI& uri, Http::HttpMethod method = Http::HttpMethod::POST,
                               const char* signerName = "SignatureV4", const char* requestName = "",
                               const char* signerRegionOverride = nullptr,
                               const char* signerServiceNameOverride = nullptr) const;
  // Sends a request the caller has built and signed once, without retries;
  // the reply is shaped as by the URI form of MakeRequest.
  JsonReplyOutcome MakeEventStreamRequest(std::shared_ptr<Http::HttpRequest>& request) const;

 protected:
  CoreError BuildZYLError(const std::shared_ptr<Http::HttpResponse>& response) const override;
};

}  // namespace Client
}  // namespace Zyl

// Version-4 request signing: header signing and presigning with an
// HMAC-SHA256 signature over the canonical request.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "core/auth/signer/ZYLAuthSigner.h"
#include "core/http/HttpRequest.h"
#include "core/memory/ZylMemory.h"
#include "core/utils/Array.h"

namespace Zyl {
enum class RuntimeSignatureType : int;
namespace Utils {
namespace Crypto {
class Sha256;
class Sha256HMAC;
}  // namespace Crypto
}  // namespace Utils
namespace Auth {
class ZYLCredentials;
class ZYLCredentialsProvider;
}  // namespace Auth

namespace Client {

class ZYLAuthV4Signer : public ZYLAuthSigner {
 public:
  enum class PayloadSigningPolicy { AsRequested = 0, Always = 1, Never = 2 };

  ZYLAuthV4Signer(const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider, const char* serviceName,
                  const std::string& region, PayloadSigningPolicy signingPolicy = PayloadSigningPolicy::AsRequested,
                  bool useDoubleUriEncode = true,
                  Auth::ZYLSigningAlgorithm signingAlgorithm = Auth::ZYLSigningAlgorithm::SignatureV4);
  ~ZYLAuthV4Signer() override;

  using ZYLAuthSigner::SignRequest;
  bool SignRequest(Http::HttpRequest& request) const override;
  bool SignRequest(Http::HttpRequest& request, bool signBody) const override;
  bool SignRequest(Http::HttpRequest& request, const char* region, bool signBody) const override;
  bool SignRequest(Http::HttpRequest& request, const char* region, const char* serviceName,
                   bool signBody) const override;
  bool PresignRequest(Http::HttpRequest& request, long long expirationInSeconds) const override;
  bool PresignRequest(Http::HttpRequest& request, const char* region, long long expirationInSeconds) const override;
  bool PresignRequest(Http::HttpRequest& request, const char* region, const char* serviceName,
                      long long expirationInSeconds) const override;
  const char* GetName() const override;

  bool ShouldSignHeader(const std::string& header) const;
  static bool ServiceRequireUnsignedPayload(const std::string& serviceName);

  // The elliptic-curve variant: the cloud runtime signs, the result is copied
  // back (headers, or the query for presigning). Region and service name must
  // be given; the expiry is 0 for header signing.
  bool SignRequestWithSigV4a(Http::HttpRequest& request, const char* region, const char* serviceName, bool signBody,
                             long long expirationTimeInSeconds, RuntimeSignatureType signatureType) const;

 protected:
  std::string ComputePayloadHash(Http::HttpRequest& request) const;
  std::string GenerateStringToSign(const std::string& dateValue, const std::string& simpleDate,
                                   const std::string& canonicalRequestHash, const std::string& region,
                                   const std::string& serviceName) const;
  Utils::ByteBuffer ComputeHash(const std::string& secretKey, const std::string& simpleDate, const std::string& region,
                         const std::string& serviceName) const;
  std::string GenerateSignature(const std::string& stringToSign, const Utils::ByteBuffer& key) const;
  std::string GenerateSignature(const Auth::ZYLCredentials& credentials, const std::string& stringToSign,
                                const std::string& simpleDate, const std::string& region,
                                const std::string& serviceName) const;

  const std::shared_ptr<Auth::ZYLCredentialsProvider>& CredentialsProvider() const { return m_credentialsProvider; }
  const std::string& ServiceName() const { return m_serviceName; }
  const std::string& Region() const { return m_region; }

 private:
  // Canonical headers and signed-headers list of the headers now on the request.
  void CanonicalHeadersOf(const Http::HttpRequest& request, std::string& canonicalHeaders,
                          std::string& signedHeaders) const;
  // Hash, string to sign, signature; empty text on failure.
  std::string SignCanonicalRequest(const std::string& canonicalRequest, const Auth::ZYLCredentials& credentials,
                                   const std::string& longDate, const std::string& shortDate,
                                   const std::string& region, const std::string& serviceName) const;

  bool m_addContentSha256Header;
  Auth::ZYLSigningAlgorithm m_signingAlgorithm;
  std::shared_ptr<Auth::ZYLCredentialsProvider> m_credentialsProvider;
  std::string m_serviceName;
  std::string m_region;
  // Null only when the allocator refused them: every hash then fails.
  UniquePtr<Utils::Crypto::Sha256> m_sha256;
  UniquePtr<Utils::Crypto::Sha256HMAC> m_hmacSha256;
  std::set<std::string> m_unsignedHeaders;
  PayloadSigningPolicy m_payloadSigningPolicy;
  bool m_useDoubleUriEncode;
};

// The method, canonical path and canonical query lines, each ending in a line
// feed; sorts the request's own query string first.
std::string CanonicalizeRequestSigningString(Http::HttpRequest& request, bool useDoubleUriEncode);
// Names and values trimmed, folded lines joined, space runs collapsed; ordered by name.
Http::HeaderValueCollection CanonicalizeHeaders(Http::HeaderValueCollection&& headers);
// The signature of a signed request's "authorization" header; empty text when
// it does not end in a 64-character signature.
std::string GetAuthorizationHeader(const Http::HttpRequest& request);

}  // namespace Client
}  // namespace Zyl

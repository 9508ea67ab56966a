// Event-stream signing: the opening request declares a streaming payload and
// every message of the stream is signed over the signature of the one before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/auth/signer/ZYLAuthSigner.h"
#include "core/utils/Array.h"
#include "core/utils/threading/ReaderWriterLock.h"

namespace Zyl {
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

class ZYLAuthEventStreamV4Signer : public ZYLAuthSigner {
 public:
  // Asks the provider nothing until the first signature.
  ZYLAuthEventStreamV4Signer(const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider,
                             const char* serviceName, const std::string& region);
  ~ZYLAuthEventStreamV4Signer() override;

  // The sign-body flag is ignored: the opening request's body is never hashed.
  bool SignRequest(Http::HttpRequest& request) const override;
  bool SignRequest(Http::HttpRequest& request, bool signBody) const override;
  bool SignRequest(Http::HttpRequest& request, const char* region, bool signBody) const override;
  bool SignRequest(Http::HttpRequest& request, const char* region, const char* serviceName,
                   bool signBody) const override;
  // Adds ":date" and ":chunk-signature" (unless present) and replaces
  // priorSignature by the message's hex signature.
  bool SignEventMessage(Utils::Event::Message& message, std::string& priorSignature) const override;
  bool PresignRequest(Http::HttpRequest&, long long) const override { return false; }
  bool PresignRequest(Http::HttpRequest&, const char*, long long) const override { return false; }
  bool PresignRequest(Http::HttpRequest&, const char*, const char*, long long) const override { return false; }
  const char* GetName() const override;

  bool ShouldSignHeader(const std::string& header) const;

 protected:
  std::string GenerateStringToSign(const std::string& dateValue, const std::string& simpleDate,
                                   const std::string& canonicalRequestHash, const std::string& region,
                                   const std::string& serviceName) const;
  // The signing key; virtual so that a test can count the derivations.
  virtual Utils::ByteBuffer ComputeHash(const std::string& secretKey, const std::string& simpleDate,
                                        const std::string& region, const std::string& serviceName) const;
  // Raw 32-byte HMAC-SHA256; empty on failure.
  Utils::ByteBuffer GenerateSignature(const std::string& stringToSign, const Utils::ByteBuffer& key) const;
  // The same with the signing key of the cache.
  Utils::ByteBuffer GenerateSignature(const Auth::ZYLCredentials& credentials, const std::string& stringToSign,
                                      const std::string& simpleDate, const std::string& region,
                                      const std::string& serviceName) const;

 private:
  std::string m_serviceName;
  std::string m_region;
  std::unique_ptr<Utils::Crypto::Sha256> m_hash;
  std::unique_ptr<Utils::Crypto::Sha256HMAC> m_hmacSha256;
  mutable Utils::Threading::ReaderWriterLock m_signingKeyLock;
  mutable Utils::ByteBuffer m_cachedSigningKey;
  mutable std::string m_cachedDate;
  mutable std::string m_cachedSecretKey;
  // The scope the key was derived for: a key is only valid for its own region and service.
  mutable std::string m_cachedRegion;
  mutable std::string m_cachedServiceName;
  std::vector<std::string> m_unsignedHeaders;
  std::shared_ptr<Auth::ZYLCredentialsProvider> m_credentialsProvider;
};

}  // namespace Client
}  // namespace Zyl

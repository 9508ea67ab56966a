#include "core/auth/signer/ZYLAuthEventStreamV4Signer.h"

#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/SigningKey.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/crypto/Factories.h"
#include "core/http/HttpRequest.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/StringUtils.h"
#include "core/utils/event/EventMessage.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Client {

namespace {

const char TAG[] = "ZYLAuthEventStreamV4Signer";
const char ALGORITHM[] = "ZYL4-HMAC-SHA256";
const char PAYLOAD_ALGORITHM[] = "ZYL4-HMAC-SHA256-PAYLOAD";
const char STREAMING_PAYLOAD[] = "STREAMING-ZYL4-HMAC-SHA256-EVENTS";
const char SCOPE_TERMINATOR[] = "zyl4_request";
const char DATE_HEADER[] = "X-Vrz-Date";
const char SECURITY_TOKEN[] = "X-Vrz-Security-Token";
const char CONTENT_SHA256_HEADER[] = "x-vrz-content-sha256";
const char AUTHORIZATION_HEADER[] = "authorization";
const char EVENT_DATE_HEADER[] = ":date";
const char EVENT_SIGNATURE_HEADER[] = ":chunk-signature";
const char LONG_DATE_FORMAT[] = "%Y%m%dT%H%M%SZ";
const char SHORT_DATE_FORMAT[] = "%Y%m%d";

Utils::ByteBuffer ToBytes(const std::string& s) {
  return Utils::ByteBuffer(reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size()));
}

// The session token never reaches a trace line.
std::string ForTrace(std::string text, const std::string& sessionToken) {
  if (sessionToken.empty()) return text;
  for (size_t at = text.find(sessionToken); at != std::string::npos; at = text.find(sessionToken, at + 5)) {
    text.replace(at, sessionToken.size(), "*****");
  }
  return text;
}

// Name length, name, type 8 and the milliseconds as a big-endian 64-bit number.
std::string EncodeDateHeader(int64_t millis) {
  std::string out;
  out += static_cast<char>(sizeof(EVENT_DATE_HEADER) - 1);
  out += EVENT_DATE_HEADER;
  out += static_cast<char>(Utils::Event::EventHeaderValue::EventHeaderType::TIMESTAMP);
  const uint64_t value = static_cast<uint64_t>(millis);
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
  return out;
}

}  // namespace

ZYLAuthEventStreamV4Signer::ZYLAuthEventStreamV4Signer(
    const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider, const char* serviceName,
    const std::string& region)
    : m_serviceName(serviceName ? serviceName : ""),
      m_region(region),
      m_hash(new Utils::Crypto::Sha256()),
      m_hmacSha256(new Utils::Crypto::Sha256HMAC()),
      m_unsignedHeaders({"x-vrzn-trace-id", "user-agent"}),
      m_credentialsProvider(credentialsProvider) {}

ZYLAuthEventStreamV4Signer::~ZYLAuthEventStreamV4Signer() = default;

const char* ZYLAuthEventStreamV4Signer::GetName() const { return Auth::EVENTSTREAM_SIGV4_SIGNER; }

bool ZYLAuthEventStreamV4Signer::ShouldSignHeader(const std::string& header) const {
  const std::string lower = Utils::StringUtils::ToLower(header.c_str());
  for (const std::string& unsigned_ : m_unsignedHeaders) {
    if (lower == unsigned_) return false;
  }
  return true;
}

bool ZYLAuthEventStreamV4Signer::SignRequest(Http::HttpRequest& request) const {
  return SignRequest(request, nullptr, nullptr, true);
}

bool ZYLAuthEventStreamV4Signer::SignRequest(Http::HttpRequest& request, bool signBody) const {
  return SignRequest(request, nullptr, nullptr, signBody);
}

bool ZYLAuthEventStreamV4Signer::SignRequest(Http::HttpRequest& request, const char* region, bool signBody) const {
  return SignRequest(request, region, nullptr, signBody);
}

bool ZYLAuthEventStreamV4Signer::SignRequest(Http::HttpRequest& request, const char* region,
                                             const char* serviceName, bool /*signBody*/) const {
  const std::string signingRegion = region ? region : m_region;
  const std::string signingService = serviceName ? serviceName : m_serviceName;
  if (!m_credentialsProvider) return true;
  const Auth::ZYLCredentials credentials = m_credentialsProvider->GetZYLCredentials();
  if (credentials.GetZYLAccessKeyId().empty() || credentials.GetZYLSecretKey().empty()) return true;

  const std::string& sessionToken = credentials.GetSessionToken();
  if (!sessionToken.empty()) request.SetHeaderValue(SECURITY_TOKEN, sessionToken);
  request.SetHeaderValue(CONTENT_SHA256_HEADER, STREAMING_PAYLOAD);

  const Utils::DateTime now = GetSigningTimestamp();
  const std::string longDate = now.ToGmtString(LONG_DATE_FORMAT);
  const std::string shortDate = now.ToGmtString(SHORT_DATE_FORMAT);
  request.SetHeaderValue(DATE_HEADER, longDate);

  std::string canonicalHeaders, signedHeaders;
  for (const auto& header : CanonicalizeHeaders(request.GetHeaders())) {
    if (!ShouldSignHeader(header.first)) continue;
    canonicalHeaders += header.first + ":" + header.second + "\n";
    signedHeaders += header.first + ";";
  }
  if (!signedHeaders.empty()) signedHeaders.pop_back();
  ZYL_LOGSTREAM_DEBUG(TAG, "Canonical Header String: " << ForTrace(canonicalHeaders, sessionToken));
  ZYL_LOGSTREAM_DEBUG(TAG, "Signed Headers value:" << signedHeaders);

  std::string canonicalRequest = CanonicalizeRequestSigningString(request, true);
  canonicalRequest += canonicalHeaders + "\n" + signedHeaders + "\n" + STREAMING_PAYLOAD;
  ZYL_LOGSTREAM_DEBUG(TAG, "Canonical Request String: " << ForTrace(canonicalRequest, sessionToken));

  Utils::Crypto::HashResult hashed = m_hash->Calculate(canonicalRequest);
  if (!hashed.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(TAG, "Failed to hash (sha256) request string");
    ZYL_LOGSTREAM_DEBUG(TAG, "The request string is: \"" << ForTrace(canonicalRequest, sessionToken) << "\"");
    return false;
  }
  const std::string stringToSign = GenerateStringToSign(
      longDate, shortDate, Utils::HashingUtils::HexEncode(hashed.GetResultRef()), signingRegion, signingService);
  const Utils::ByteBuffer signature =
      GenerateSignature(credentials, stringToSign, shortDate, signingRegion, signingService);
  // A failed HMAC leaves no signature; the request is not sent unsigned.
  if (signature.GetSize() == 0) return false;

  const std::string authorization = std::string(ALGORITHM) + " Credential=" + credentials.GetZYLAccessKeyId() +
                                    "/" + shortDate + "/" + signingRegion + "/" + signingService + "/" +
                                    SCOPE_TERMINATOR + ", SignedHeaders=" + signedHeaders +
                                    ", Signature=" + Utils::HashingUtils::HexEncode(signature);
  ZYL_LOGSTREAM_DEBUG(TAG, "Signing request with: " << authorization);
  request.SetHeaderValue(AUTHORIZATION_HEADER, authorization);
  request.SetSigningAccessKey(credentials.GetZYLAccessKeyId());
  request.SetSigningRegion(signingRegion);
  return true;
}

bool ZYLAuthEventStreamV4Signer::SignEventMessage(Utils::Event::Message& message,
                                                  std::string& priorSignature) const {
  const Utils::DateTime now = GetSigningTimestamp();
  const std::string longDate = now.ToGmtString(LONG_DATE_FORMAT);
  const std::string shortDate = now.ToGmtString(SHORT_DATE_FORMAT);

  std::string stringToSign = std::string(PAYLOAD_ALGORITHM) + "\n" + longDate + "\n" + shortDate + "/" + m_region +
                             "/" + m_serviceName + "/" + SCOPE_TERMINATOR + "\n" + priorSignature + "\n";
  Utils::Crypto::HashResult headersHash = m_hash->Calculate(EncodeDateHeader(now.Millis()));
  if (!headersHash.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(TAG, "Failed to hash (sha256) non-signature headers.");
    return false;
  }
  stringToSign += Utils::HashingUtils::HexEncode(headersHash.GetResultRef()) + "\n";

  const std::vector<unsigned char>& payload = message.GetEventPayload();
  if (!payload.empty()) {
    Utils::Crypto::HashResult payloadHash =
        m_hash->Calculate(std::string(reinterpret_cast<const char*>(payload.data()), payload.size()));
    if (!payloadHash.Succeeded()) {
      ZYL_LOGSTREAM_ERROR(TAG, "Failed to hash (sha256) non-signature headers.");
      return false;
    }
    const std::string hex = Utils::HashingUtils::HexEncode(payloadHash.GetResultRef());
    ZYL_LOGSTREAM_DEBUG(TAG, "Payload hash  - " << hex);
    stringToSign += hex;
  } else {
    ZYL_LOGSTREAM_WARN(TAG, "Attempting to sign an empty message (no payload and no headers). It is unlikely that "
                            "this is the intended behavior.");
  }
  ZYL_LOGSTREAM_DEBUG(TAG, "Final String to sign: " << stringToSign);

  const Auth::ZYLCredentials credentials =
      m_credentialsProvider ? m_credentialsProvider->GetZYLCredentials() : Auth::ZYLCredentials();
  const Utils::ByteBuffer signature =
      GenerateSignature(credentials, stringToSign, shortDate, m_region, m_serviceName);
  // Likewise a failed HMAC signs no message: an empty signature would end the chain unnoticed, and the
  // message and the prior signature stay as they were.
  if (signature.GetSize() == 0) return false;
  priorSignature = Utils::HashingUtils::HexEncode(signature);
  ZYL_LOGSTREAM_DEBUG(TAG, "Final computed signing hash: " << priorSignature);

  message.InsertEventHeader(EVENT_DATE_HEADER, Utils::Event::EventHeaderValue::Timestamp(now.Millis()));
  message.InsertEventHeader(EVENT_SIGNATURE_HEADER, Utils::Event::EventHeaderValue(signature));
  ZYL_LOGSTREAM_INFO(TAG, "Event chunk final signature - " << priorSignature);
  return true;
}

std::string ZYLAuthEventStreamV4Signer::GenerateStringToSign(const std::string& dateValue,
                                                             const std::string& simpleDate,
                                                             const std::string& canonicalRequestHash,
                                                             const std::string& region,
                                                             const std::string& serviceName) const {
  return SigningKey::StringToSign(TAG, dateValue, simpleDate, canonicalRequestHash, region, serviceName);
}

Utils::ByteBuffer ZYLAuthEventStreamV4Signer::ComputeHash(const std::string& secretKey,
                                                          const std::string& simpleDate, const std::string& region,
                                                          const std::string& serviceName) const {
  return SigningKey::Derive(*m_hmacSha256, TAG, secretKey, simpleDate, region, serviceName, m_serviceName);
}

Utils::ByteBuffer ZYLAuthEventStreamV4Signer::GenerateSignature(const std::string& stringToSign,
                                                                const Utils::ByteBuffer& key) const {
  Utils::Crypto::HashResult signature = m_hmacSha256->Calculate(ToBytes(stringToSign), key);
  if (!signature.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(TAG, "Unable to hmac (sha256) final string");
    ZYL_LOGSTREAM_DEBUG(TAG, "The final string is: \"" << stringToSign << "\"");
    return Utils::ByteBuffer();
  }
  return signature.TakeResult();
}

Utils::ByteBuffer ZYLAuthEventStreamV4Signer::GenerateSignature(const Auth::ZYLCredentials& credentials,
                                                                const std::string& stringToSign,
                                                                const std::string& simpleDate,
                                                                const std::string& region,
                                                                const std::string& serviceName) const {
  const std::string& secretKey = credentials.GetZYLSecretKey();
  // Keyed by region and service too: a key derived for an opening request
  // signed with a region override must not sign the messages, which use the
  // signer's own region.
  auto cached = [&] {
    return m_cachedSigningKey.GetSize() > 0 && secretKey == m_cachedSecretKey && simpleDate == m_cachedDate &&
           region == m_cachedRegion && serviceName == m_cachedServiceName;
  };
  Utils::Threading::ReaderLockGuard guard(m_signingKeyLock);
  if (cached()) return GenerateSignature(stringToSign, m_cachedSigningKey);
  guard.UpgradeToWriterLock();
  if (!cached()) {
    m_cachedSigningKey = ComputeHash(secretKey, simpleDate, region, serviceName);
    m_cachedSecretKey = secretKey;
    m_cachedDate = simpleDate;
    m_cachedRegion = region;
    m_cachedServiceName = serviceName;
  }
  return GenerateSignature(stringToSign, m_cachedSigningKey);
}

}  // namespace Client
}  // namespace Zyl

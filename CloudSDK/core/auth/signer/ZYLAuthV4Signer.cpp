/*
 * Signs HTTP requests in two ways: SignRequest puts the signature into a header, PresignRequest
 * into the query string. Both settle region, service and credentials, add the values to be signed
 * to the request, build a canonical text from it and pass that to SignCanonicalRequest, which
 * hashes it and signs the hash with a key derived from secret, day, region and service. With the
 * asymmetric algorithm both hand over to SignRequestWithSigV4a, where the runtime signs and the
 * result is copied back. Whatever the signature must cover has to be in the request before the
 * canonical text is built.
 */
#include "core/auth/signer/ZYLAuthV4Signer.h"

#include <cstring>
#include <vector>

#include "core/RuntimeServices.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/SigningKey.h"
#include "core/crypto/Factories.h"
#include "core/http/HttpTypes.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Client {

namespace {

const char TAG[] = "ZYLAuthV4Signer";
const char ALGORITHM[] = "ZYL4-HMAC-SHA256";
const char KEY_PREFIX[] = "ZYL4";
const char SCOPE_TERMINATOR[] = "zyl4_request";
const char UNSIGNED_PAYLOAD[] = "UNSIGNED-PAYLOAD";
const char EMPTY_STRING_SHA256[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// This name and the next serve as header names in SignRequest and as query parameter names in
// PresignRequest.
const char DATE_HEADER[] = "X-Vrz-Date";
const char SECURITY_TOKEN[] = "X-Vrz-Security-Token";
const char CONTENT_SHA256_HEADER[] = "x-vrz-content-sha256";
const char AUTHORIZATION_HEADER[] = "authorization";
const char LONG_DATE_FORMAT[] = "%Y%m%dT%H%M%SZ";
const char SHORT_DATE_FORMAT[] = "%Y%m%d";
const char MASK[] = "*****";

// A fixed list does not depend on the locale and accepts negative char values, for which
// std::isspace is undefined.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A string of nothing but white space gives an empty one: the first loop moves b up to e and the
// second then stops at once.
std::string TrimSpace(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

Utils::ByteBuffer ToBytes(const std::string& s) {
  return Utils::ByteBuffer(reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size()));
}

void ReplaceAll(std::string& text, const std::string& what, const char* with) {
  // An empty search text matches at every position, so the loop below would insert forever.
  if (what.empty()) return;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + std::strlen(with))) {
    text.replace(at, what.size(), with);
  }
}

// The session token never reaches a trace line, neither plain nor as query text.
std::string ForTrace(std::string text, const std::string& sessionToken) {
  if (sessionToken.empty()) return text;
  // The canonical request holds the token URL-encoded when it came through the query and plain
  // when it came through a header, so both spellings are masked. A token "a+b" would also be
  // looked for as "a%2Bb".
  ReplaceAll(text, Utils::StringUtils::URLEncode(sessionToken.c_str()), MASK);
  ReplaceAll(text, sessionToken, MASK);
  return text;
}

}  // namespace

std::string CanonicalizeRequestSigningString(Http::HttpRequest& request, bool useDoubleUriEncode) {
  // This changes the request itself, so the query that is sent has the same form as the one that
  // is signed.
  request.GetUri().CanonicalizeQueryString();
  std::string out = Http::HttpMethodMapper::GetNameForHttpMethod(request.GetMethod());
  out += "\n";

  // The path is encoded on a copy, so the request keeps its own path. With double encoding, the
  // already encoded path becomes the copy's path and is encoded once more below.
  Http::URI uriCopy = request.GetUri();
  if (useDoubleUriEncode) {
    uriCopy.SetPath(uriCopy.GetURLEncodedPathRFC3986());
  }
  out += uriCopy.GetURLEncodedPath();
  out += "\n";

  const std::string& query = request.GetUri().GetQueryString();
  // The leading '?' is dropped. "?a=1" gives "a=1"; a query without '=', such as "?acl", gives
  // "acl=", a name with an empty value; a lone "?" or no query leaves the line empty. The size
  // test also keeps substr(1) away from an empty string.
  if (query.find('=') != std::string::npos) {
    out += query.substr(1);
  } else if (query.size() > 1) {
    out += query.substr(1) + "=";
  }
  out += "\n";
  return out;
}

// Brings each header value onto one line with single spaces. The value " a\n   b  c " is trimmed
// to "a\n   b  c", joined to "a b  c" and collapsed to "a b c". Empty lines inside a value vanish.
Http::HeaderValueCollection CanonicalizeHeaders(Http::HeaderValueCollection&& headers) {
  Http::HeaderValueCollection canonical;
  for (const auto& header : headers) {
    std::string value = TrimSpace(header.second);
    std::string joined;
    bool first = true;
    size_t start = 0;
    // With "<=" an empty value still takes one pass; since start becomes end + 1, the loop ends
    // once the last line is done.
    while (start <= value.size()) {
      size_t end = value.find('\n', start);
      if (end == std::string::npos) end = value.size();
      std::string line = value.substr(start, end - start);
      if (!line.empty()) {
        if (first) {
          joined = line;
          first = false;
        } else {
          std::string trimmed = TrimSpace(line);
          joined += " " + trimmed;
        }
      }
      start = end + 1;
    }
    std::string collapsed;
    collapsed.reserve(joined.size());
    for (char c : joined) {
      // Only runs of the space character shrink; a tab inside a line stays.
      if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
      collapsed += c;
    }
    // If two names are equal after trimming, the later value replaces the earlier one.
    canonical[TrimSpace(header.first)] = collapsed;
  }
  return canonical;
}

// Reads back the signature that SignRequest put at the end of the authorization header. A missing
// header, or one with another ending, is logged and gives an empty string.
std::string GetAuthorizationHeader(const Http::HttpRequest& request) {
  static const std::string kSignature = "Signature";
  const std::string value = request.HasHeader(AUTHORIZATION_HEADER) ? request.GetHeaderValue(AUTHORIZATION_HEADER)
                                                                    : std::string();
  size_t at = value.rfind(kSignature);
  // The header must end in "Signature=" and 64 hex digits: 9 + 1 + 64 = 74 characters. In a value
  // of 200 characters the word has to start at 126 and the digits at 136. The size test comes
  // before the subtraction, which would wrap around for a shorter value.
  if (at == std::string::npos || value.size() < 74 || at != value.size() - 74) {
    ZYL_LOGSTREAM_ERROR("ZYLClient", "Failed to extract signature from authorization header.");
    return std::string();
  }
  return value.substr(value.size() - 64);
}

// A null service name is stored as an empty string. The two crypto objects are created once and
// used for all signatures of this signer; where one is missing, the step that needs it reports
// failure.
ZYLAuthV4Signer::ZYLAuthV4Signer(const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider,
                                 const char* serviceName, const std::string& region,
                                 PayloadSigningPolicy signingPolicy, bool useDoubleUriEncode,
                                 Auth::ZYLSigningAlgorithm signingAlgorithm)
    : m_addContentSha256Header(true),
      m_signingAlgorithm(signingAlgorithm),
      m_credentialsProvider(credentialsProvider),
      m_serviceName(serviceName ? serviceName : ""),
      m_region(region),
      m_sha256(NewObject<Utils::Crypto::Sha256>(TAG)),
      m_hmacSha256(NewObject<Utils::Crypto::Sha256HMAC>(TAG)),
      m_unsignedHeaders({"user-agent", "x-vrzn-trace-id"}),
      m_payloadSigningPolicy(signingPolicy),
      m_useDoubleUriEncode(useDoubleUriEncode) {
  // A provider that loads lazily loads now, not at the first call.
  if (m_credentialsProvider) m_credentialsProvider->GetZYLCredentials();
}

ZYLAuthV4Signer::~ZYLAuthV4Signer() = default;

// One class serves two entries of the signer list, so the name must follow the algorithm.
const char* ZYLAuthV4Signer::GetName() const {
  return m_signingAlgorithm == Auth::ZYLSigningAlgorithm::AsymmetricSignatureV4 ? Auth::ASYMMETRIC_SIGV4_SIGNER
                                                                                : Auth::SIGV4_SIGNER;
}

// The name is lowered before the lookup, so entries of m_unsignedHeaders must be lower case.
// Headers listed there can change after signing without spoiling the signature.
bool ZYLAuthV4Signer::ShouldSignHeader(const std::string& header) const {
  return m_unsignedHeaders.find(Utils::StringUtils::ToLower(header.c_str())) == m_unsignedHeaders.end();
}

// For these services a presigned URL is signed with the unsigned-payload marker in place of the
// hash of an empty body.
bool ZYLAuthV4Signer::ServiceRequireUnsignedPayload(const std::string& serviceName) {
  return serviceName == "vesk" || serviceName == "vesk-object-lambda";
}

// The null region selects the region given at construction, and the body is signed unless the
// policy says otherwise.
bool ZYLAuthV4Signer::SignRequest(Http::HttpRequest& request) const { return SignRequest(request, nullptr, true); }

bool ZYLAuthV4Signer::SignRequest(Http::HttpRequest& request, bool signBody) const {
  return SignRequest(request, nullptr, nullptr, signBody);
}

bool ZYLAuthV4Signer::SignRequest(Http::HttpRequest& request, const char* region, bool signBody) const {
  return SignRequest(request, region, nullptr, signBody);
}

// The other overloads end here. A null region or service falls back to the signer's own, while an
// empty string is taken as given. False means that a signing step failed.
bool ZYLAuthV4Signer::SignRequest(Http::HttpRequest& request, const char* region, const char* serviceName,
                                  bool signBody) const {
  const std::string signingRegion = region ? region : m_region;
  const std::string signingService = serviceName ? serviceName : m_serviceName;
  // Without a provider, or with an empty key id or secret, the request goes out unsigned and that
  // counts as success, so true does not prove that a signature was added.
  if (!m_credentialsProvider) return true;
  Auth::ZYLCredentials credentials = m_credentialsProvider->GetZYLCredentials();
  if (credentials.GetZYLAccessKeyId().empty() || credentials.GetZYLSecretKey().empty()) return true;

  request.SetSigningAccessKey(credentials.GetZYLAccessKeyId());
  request.SetSigningRegion(signingRegion);

  // Always and Never override the caller's flag; any other policy leaves it as passed.
  if (m_payloadSigningPolicy == PayloadSigningPolicy::Always) signBody = true;
  if (m_payloadSigningPolicy == PayloadSigningPolicy::Never) signBody = false;

  if (m_signingAlgorithm == Auth::ZYLSigningAlgorithm::AsymmetricSignatureV4) {
    return SignRequestWithSigV4a(request, signingRegion.c_str(), signingService.c_str(), signBody, 0,
                                 RuntimeSignatureType::HttpRequestViaHeaders);
  }

  const std::string& sessionToken = credentials.GetSessionToken();
  // The token must be set before the headers are collected below, or the signature would not cover
  // it.
  if (!sessionToken.empty()) request.SetHeaderValue(SECURITY_TOKEN, sessionToken);

  std::string payloadHash;
  // Only HTTPS can leave the body out of the signature. Over plain HTTP it is hashed even when
  // signBody is false or the policy is Never.
  if (signBody || request.GetUri().GetScheme() != Http::Scheme::HTTPS) {
    payloadHash = ComputePayloadHash(request);
    if (payloadHash.empty()) return false;
  } else {
    payloadHash = UNSIGNED_PAYLOAD;
    ZYL_LOGSTREAM_DEBUG(TAG, "Note: Http payloads are not being signed. signPayloads="
                                 << signBody << " http scheme="
                                 << Http::SchemeMapper::ToString(request.GetUri().GetScheme()));
  }
  // The header carries the same text that closes the canonical request, be it a hash or the
  // unsigned marker; the two must agree.
  if (m_addContentSha256Header) request.SetHeaderValue(CONTENT_SHA256_HEADER, payloadHash);

  // Both date forms come from one instant, so the day in the scope matches the long date even
  // around midnight.
  const Utils::DateTime now = GetSigningTimestamp();
  const std::string longDate = now.ToGmtString(LONG_DATE_FORMAT);
  const std::string shortDate = now.ToGmtString(SHORT_DATE_FORMAT);
  request.SetHeaderValue(DATE_HEADER, longDate);

  std::string canonicalHeaders, signedHeaders;
  // From here on a header added to the request is no longer covered by the signature, so token,
  // payload hash and date are set above.
  CanonicalHeadersOf(request, canonicalHeaders, signedHeaders);
  ZYL_LOGSTREAM_DEBUG(TAG, "Canonical Header String: " << ForTrace(canonicalHeaders, sessionToken));
  ZYL_LOGSTREAM_DEBUG(TAG, "Signed Headers value:" << signedHeaders);

  std::string canonicalRequest = CanonicalizeRequestSigningString(request, m_useDoubleUriEncode);
  // Each canonical header already ends in a line break, so the extra one makes the blank line
  // between the headers and the list of their names.
  canonicalRequest += canonicalHeaders + "\n" + signedHeaders + "\n" + payloadHash;
  ZYL_LOGSTREAM_DEBUG(TAG, "Canonical Request String: " << ForTrace(canonicalRequest, sessionToken));

  const std::string signature =
      SignCanonicalRequest(canonicalRequest, credentials, longDate, shortDate, signingRegion, signingService);
  // On failure the request keeps the headers set above but gets no new authorization header.
  if (signature.empty()) return false;

  // The scope after the key id must have the same day, region, service and terminator as the
  // string to sign and the key derivation. The signature comes last, which GetAuthorizationHeader
  // relies on.
  std::string authorization = std::string(ALGORITHM) + " Credential=" + credentials.GetZYLAccessKeyId() + "/" +
                              shortDate + "/" + signingRegion + "/" + signingService + "/" + SCOPE_TERMINATOR +
                              ", SignedHeaders=" + signedHeaders + ", Signature=" + signature;
  ZYL_LOGSTREAM_DEBUG(TAG, "Signing request with: " << authorization);
  request.SetHeaderValue(AUTHORIZATION_HEADER, authorization);
  return true;
}

bool ZYLAuthV4Signer::PresignRequest(Http::HttpRequest& request, long long expirationInSeconds) const {
  return PresignRequest(request, nullptr, nullptr, expirationInSeconds);
}

bool ZYLAuthV4Signer::PresignRequest(Http::HttpRequest& request, const char* region,
                                     long long expirationInSeconds) const {
  return PresignRequest(request, region, nullptr, expirationInSeconds);
}

// Makes a URL that carries its own signature: algorithm, credential scope, date, expiry and token
// go into the query instead of headers. With no provider or incomplete credentials it returns true
// and leaves the URI as it was.
bool ZYLAuthV4Signer::PresignRequest(Http::HttpRequest& request, const char* region, const char* serviceName,
                                     long long expirationInSeconds) const {
  const std::string signingRegion = region ? region : m_region;
  const std::string signingService = serviceName ? serviceName : m_serviceName;
  if (!m_credentialsProvider) return true;
  Auth::ZYLCredentials credentials = m_credentialsProvider->GetZYLCredentials();
  if (credentials.GetZYLAccessKeyId().empty() || credentials.GetZYLSecretKey().empty()) return true;

  if (m_signingAlgorithm == Auth::ZYLSigningAlgorithm::AsymmetricSignatureV4) {
    // Body signing is off here; the query branch picks its body value by service alone.
    return SignRequestWithSigV4a(request, signingRegion.c_str(), signingService.c_str(), false, expirationInSeconds,
                                 RuntimeSignatureType::HttpRequestViaQueryParams);
  }

  Http::URI& uri = request.GetUri();
  // Every parameter except the signature must be added before the canonical request is built,
  // because the query is part of the signed text.
  uri.AddQueryStringParameter("X-Vrz-Expires", std::to_string(expirationInSeconds));
  const std::string& sessionToken = credentials.GetSessionToken();
  if (!sessionToken.empty()) uri.AddQueryStringParameter(SECURITY_TOKEN, sessionToken);

  const Utils::DateTime now = GetSigningTimestamp();
  const std::string longDate = now.ToGmtString(LONG_DATE_FORMAT);
  const std::string shortDate = now.ToGmtString(SHORT_DATE_FORMAT);
  uri.AddQueryStringParameter(DATE_HEADER, longDate);

  std::string canonicalHeaders, signedHeaders;
  // The headers already on the request are signed too, except the excluded ones, so whoever uses
  // the URL has to send them with the same values.
  CanonicalHeadersOf(request, canonicalHeaders, signedHeaders);
  uri.AddQueryStringParameter("X-Vrz-SignedHeaders", signedHeaders);
  ZYL_LOGSTREAM_DEBUG(TAG, "Canonical Header String: " << ForTrace(canonicalHeaders, sessionToken));
  ZYL_LOGSTREAM_DEBUG(TAG, "Signed Headers value: " << signedHeaders);

  uri.AddQueryStringParameter("X-Vrz-Algorithm", ALGORITHM);
  uri.AddQueryStringParameter("X-Vrz-Credential", credentials.GetZYLAccessKeyId() + "/" + shortDate + "/" +
                                                      signingRegion + "/" + signingService + "/" + SCOPE_TERMINATOR);
  request.SetSigningAccessKey(credentials.GetZYLAccessKeyId());
  request.SetSigningRegion(signingRegion);

  std::string canonicalRequest = CanonicalizeRequestSigningString(request, m_useDoubleUriEncode);
  // The body is unknown when a URL is presigned, so a fixed text takes the place of its hash and
  // the request's own body is not read.
  canonicalRequest += canonicalHeaders + "\n" + signedHeaders + "\n" +
                      (ServiceRequireUnsignedPayload(signingService) ? UNSIGNED_PAYLOAD : EMPTY_STRING_SHA256);
  ZYL_LOGSTREAM_DEBUG(TAG, "Canonical Request String: " << ForTrace(canonicalRequest, sessionToken));

  const std::string signature =
      SignCanonicalRequest(canonicalRequest, credentials, longDate, shortDate, signingRegion, signingService);
  if (signature.empty()) return false;
  // The signature cannot cover itself, so it is added after the canonical text has been signed.
  uri.AddQueryStringParameter("X-Vrz-Signature", signature);
  return true;
}

namespace {

const char V4A_TAG[] = "ZYLAuthSymmetricV4Signer";

// Applies the rule of ShouldSignHeader as a plain function for the runtime's callback. The untyped
// pointer must point to a std::set<std::string>, since the cast is not checked.
bool ShouldSignHeaderOf(const std::string& name, const void* unsignedHeaders) {
  const auto& names = *static_cast<const std::set<std::string>*>(unsignedHeaders);
  return names.find(Utils::StringUtils::ToLower(name.c_str())) == names.end();
}

}  // namespace

// Fills a configuration, lets the runtime sign a converted copy of the request and writes the
// outcome back into the caller's request. The signature type decides whether headers or the query
// string are taken over.
bool ZYLAuthV4Signer::SignRequestWithSigV4a(Http::HttpRequest& request, const char* region, const char* serviceName,
                                            bool signBody, long long expirationTimeInSeconds,
                                            RuntimeSignatureType signatureType) const {
  const Auth::ZYLCredentials credentials =
      m_credentialsProvider ? m_credentialsProvider->GetZYLCredentials() : Auth::ZYLCredentials();

  RuntimeSigningConfig config;
  config.signingAlgorithm = 1;
  config.signatureType = signatureType;
  config.region = region ? region : m_region;
  config.service = serviceName ? serviceName : m_serviceName;
  // The time includes the clock skew, as on the symmetric path.
  config.signingTimeMs = GetSigningTimestamp().Millis();
  config.useDoubleUriEncode = m_useDoubleUriEncode;
  config.shouldNormalizeUriPath = true;
  config.omitSessionToken = false;
  // This points into the signer and is not a copy, so the signer must live as long as the runtime
  // uses the configuration.
  config.shouldSignHeaderUserData = &m_unsignedHeaders;
  config.shouldSignHeader = ShouldSignHeaderOf;

  switch (signatureType) {
    case RuntimeSignatureType::HttpRequestViaHeaders:
      config.signedBodyValue = UNSIGNED_PAYLOAD;
      // The same condition as in SignRequest: the unsigned marker remains only for HTTPS without
      // body signing. A missing body gets the constant hash, and with a body the value is left
      // empty.
      if (signBody || request.GetUri().GetScheme() != Http::Scheme::HTTPS) {
        if (request.GetContentBody()) {
          config.signedBodyValue.clear();
        } else {
          config.signedBodyValue = EMPTY_STRING_SHA256;
          ZYL_LOGSTREAM_DEBUG(V4A_TAG, "Using cached empty string sha256 " << EMPTY_STRING_SHA256
                                                                          << " because payload is empty.");
        }
      } else {
        ZYL_LOGSTREAM_DEBUG(V4A_TAG, "Note: Http payloads are not being signed. signPayloads="
                                         << signBody << " http scheme="
                                         << Http::SchemeMapper::ToString(request.GetUri().GetScheme()));
      }
      config.signedBodyHeader = m_addContentSha256Header ? 1 : 0;
      break;
    case RuntimeSignatureType::HttpRequestViaQueryParams:
      config.signedBodyValue = ServiceRequireUnsignedPayload(config.service) ? UNSIGNED_PAYLOAD : EMPTY_STRING_SHA256;
      break;
    default:
      ZYL_LOGSTREAM_ERROR(V4A_TAG, "The signature type should be either \"HttpRequestViaHeaders\" or "
                                   "\"HttpRequestViaQueryParams\"");
      return false;
  }
  // A negative expiry would read as an unbounded one.
  config.expirationInSeconds = expirationTimeInSeconds > 0 ? static_cast<uint64_t>(expirationTimeInSeconds) : 0;
  config.accessKeyId = credentials.GetZYLAccessKeyId();
  config.secretKey = credentials.GetZYLSecretKey();
  config.sessionToken = credentials.GetSessionToken();
  const int64_t expiresMs = credentials.GetExpiration().Millis();
  // Milliseconds are cut to whole seconds, so 1999 becomes 1. Zero and negative times become 0, as
  // a negative number cast to unsigned would turn into a huge one.
  config.credentialsExpirationSeconds = expiresMs > 0 ? static_cast<uint64_t>(expiresMs / 1000) : 0;

  // Without a runtime, or a request it can take, signing cannot start: false
  // with the request unchanged, and nothing logged here.
  RuntimeServices* runtime = GetRuntimeServices();
  const std::shared_ptr<Crt::Http::HttpRequest> crtRequest = request.ToCrtHttpRequest();
  if (runtime == nullptr || !crtRequest) return false;

  bool success = true;
  // The callback refers to local variables and to the request by reference, so both must still
  // exist when it runs.
  const bool started = runtime->SignHttpRequest(
      crtRequest, config, [&](const RuntimeSignedRequest& signedRequest, int errorCode) {
        success = errorCode == 0;
        if (!success) {
          ZYL_LOGSTREAM_ERROR(V4A_TAG,
                              "Encountered internal error during signing process with ZYL signature version 4 "
                              "(Asymmetric):"
                                  << runtime->ErrorString(errorCode));
          return;
        }
        switch (signatureType) {
          case RuntimeSignatureType::HttpRequestViaHeaders:
            // Headers are set by name one at a time, so those the runtime does not return stay on
            // the request.
            for (const auto& header : signedRequest.headers) request.SetHeaderValue(header.first, header.second);
            break;
          case RuntimeSignatureType::HttpRequestViaQueryParams:
            // The signed path is parsed as a URI only to get at its query, which replaces the
            // request's whole query; host and path stay unchanged.
            request.GetUri().SetQueryString(Http::URI(signedRequest.path).GetQueryString());
            break;
          default:
            ZYL_LOGSTREAM_ERROR(V4A_TAG, "No action to take when signature type is neither "
                                         "\"HttpRequestViaHeaders\" nor \"HttpRequestViaQueryParams\"");
            success = false;
        }
      });
  // Both flags are needed: success starts as true and would stay so if signing never started and
  // the callback never ran.
  return started && success;
}

// Appends to both strings, so callers pass them in empty. One loop fills them, which keeps names
// and order alike: headers a=1 and b=2 give "a:1\nb:2\n" and "a;b".
void ZYLAuthV4Signer::CanonicalHeadersOf(const Http::HttpRequest& request, std::string& canonicalHeaders,
                                         std::string& signedHeaders) const {
  for (const auto& header : CanonicalizeHeaders(request.GetHeaders())) {
    if (!ShouldSignHeader(header.first)) continue;
    canonicalHeaders += header.first + ":" + header.second + "\n";
    signedHeaders += header.first + ";";
  }
  // Removes the last ';'. The test matters because pop_back on an empty string is undefined.
  if (!signedHeaders.empty()) signedHeaders.pop_back();
}

// Hashes the canonical request, wraps the hash with date and scope, and signs the result. An empty
// string reports failure, and both callers turn it into false.
std::string ZYLAuthV4Signer::SignCanonicalRequest(const std::string& canonicalRequest,
                                                  const Auth::ZYLCredentials& credentials,
                                                  const std::string& longDate, const std::string& shortDate,
                                                  const std::string& region, const std::string& serviceName) const {
  // A missing hash object is treated as a failed hash, so both cases share one error path.
  Utils::Crypto::HashResult hashed = m_sha256 ? m_sha256->Calculate(canonicalRequest) : Utils::Crypto::HashResult(false);
  if (!hashed.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(TAG, "Failed to hash (sha256) request string");
    ZYL_LOGSTREAM_DEBUG(TAG, "The request string is: \""
                                 << ForTrace(canonicalRequest, credentials.GetSessionToken()) << "\"");
    return std::string();
  }
  const std::string stringToSign = GenerateStringToSign(
      longDate, shortDate, Utils::HashingUtils::HexEncode(hashed.GetResultRef()), region, serviceName);
  return GenerateSignature(credentials, stringToSign, shortDate, region, serviceName);
}

// Returns the body hash in hex. Empty means failure and cannot be mistaken for a result, because a
// missing body also gives a full hash.
std::string ZYLAuthV4Signer::ComputePayloadHash(Http::HttpRequest& request) const {
  const std::shared_ptr<std::iostream>& body = request.GetContentBody();
  if (!body) {
    ZYL_LOGSTREAM_DEBUG(TAG, "Using cached empty string sha256 " << EMPTY_STRING_SHA256
                                                                 << " because payload is empty.");
    return EMPTY_STRING_SHA256;
  }
  Utils::Crypto::HashResult hashed = m_sha256 ? m_sha256->Calculate(*body) : Utils::Crypto::HashResult(false);
  // Hashing leaves the stream at its end, so it is rewound for whoever reads the body next. The
  // state is cleared first because seekg does nothing on a stream whose fail bit is set. This
  // happens after a failed hash as well.
  body->clear();
  body->seekg(0);
  if (!hashed.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(TAG, "Unable to hash (sha256) request body");
    return std::string();
  }
  return Utils::HashingUtils::HexEncode(hashed.GetResultRef());
}

std::string ZYLAuthV4Signer::GenerateStringToSign(const std::string& dateValue, const std::string& simpleDate,
                                                  const std::string& canonicalRequestHash,
                                                  const std::string& region,
                                                  const std::string& serviceName) const {
  return SigningKey::StringToSign(TAG, dateValue, simpleDate, canonicalRequestHash, region, serviceName);
}

Utils::ByteBuffer ZYLAuthV4Signer::ComputeHash(const std::string& secretKey, const std::string& simpleDate,
                                        const std::string& region, const std::string& serviceName) const {
  // The empty key returned here does no harm to the result: GenerateSignature tests the same
  // pointer and fails too.
  if (!m_hmacSha256) return Utils::ByteBuffer();
  return SigningKey::Derive(*m_hmacSha256, TAG, secretKey, simpleDate, region, serviceName, m_serviceName);
}

// The 32-byte HMAC becomes 64 hex digits, the length GetAuthorizationHeader expects. Failure gives
// an empty string.
std::string ZYLAuthV4Signer::GenerateSignature(const std::string& stringToSign, const Utils::ByteBuffer& key) const {
  Utils::Crypto::HashResult signature =
      m_hmacSha256 ? m_hmacSha256->Calculate(ToBytes(stringToSign), key) : Utils::Crypto::HashResult(false);
  if (!signature.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(TAG, "Unable to hmac (sha256) final string");
    ZYL_LOGSTREAM_DEBUG(TAG, "The final string is: \"" << stringToSign << "\"");
    return std::string();
  }
  std::string hex = Utils::HashingUtils::HexEncode(signature.GetResultRef());
  ZYL_LOGSTREAM_DEBUG(TAG, "Final computed signing hash: " << hex);
  return hex;
}

std::string ZYLAuthV4Signer::GenerateSignature(const Auth::ZYLCredentials& credentials,
                                               const std::string& stringToSign, const std::string& simpleDate,
                                               const std::string& region, const std::string& serviceName) const {
  // The key is derived for each signature: four HMAC steps in Derive, then one more over the
  // string to sign.
  return GenerateSignature(stringToSign, ComputeHash(credentials.GetZYLSecretKey(), simpleDate, region, serviceName));
}


namespace SigningKey {

// Chains four HMACs, each result being the key of the next: day, region, service, terminator. The
// key therefore fits just one day, region and service, and the order must not change. The first
// failing step ends the chain with an empty buffer. serviceForLog appears only in an error line,
// while serviceName is what gets hashed.
Utils::ByteBuffer Derive(Utils::Crypto::Sha256HMAC& hmac, const char* tag, const std::string& secretKey,
                         const std::string& simpleDate, const std::string& region, const std::string& serviceName,
                         const std::string& serviceForLog) {
  // The secret enters only here, with the prefix in front; the later steps see nothing but the
  // previous result.
  Utils::Crypto::HashResult kDate = hmac.Calculate(ToBytes(simpleDate), ToBytes(KEY_PREFIX + secretKey));
  if (!kDate.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(tag, "Failed to HMAC (SHA256) date string \"" << simpleDate << "\"");
    return Utils::ByteBuffer();
  }
  Utils::Crypto::HashResult kRegion = hmac.Calculate(ToBytes(region), kDate.GetResultRef());
  if (!kRegion.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(tag, "Failed to HMAC (SHA256) region string \"" << region << "\"");
    return Utils::ByteBuffer();
  }
  Utils::Crypto::HashResult kService = hmac.Calculate(ToBytes(serviceName), kRegion.GetResultRef());
  if (!kService.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(tag, "Failed to HMAC (SHA256) service string \"" << serviceForLog << "\"");
    return Utils::ByteBuffer();
  }
  Utils::Crypto::HashResult kSigning = hmac.Calculate(ToBytes(SCOPE_TERMINATOR), kService.GetResultRef());
  if (!kSigning.Succeeded()) {
    ZYL_LOGSTREAM_ERROR(tag, "Unable to HMAC (SHA256) request string");
    ZYL_LOGSTREAM_DEBUG(tag, "The request string is: \"" << SCOPE_TERMINATOR << "\"");
    return Utils::ByteBuffer();
  }
  return kSigning.TakeResult();
}

// Joins four lines: algorithm, long date, scope and request hash. The scope reads
// day/region/service/terminator and must equal the one in the credential text of SignRequest and
// PresignRequest. The tag only marks the trace line.
std::string StringToSign(const char* tag, const std::string& dateValue, const std::string& simpleDate,
                         const std::string& canonicalRequestHash, const std::string& region,
                         const std::string& serviceName) {
  std::string out = std::string(ALGORITHM) + "\n" + dateValue + "\n" + simpleDate + "/" + region + "/" +
                    serviceName + "/" + SCOPE_TERMINATOR + "\n" + canonicalRequestHash;
  ZYL_LOGSTREAM_DEBUG(tag, "Final String to sign: " << out);
  return out;
}

}  // namespace SigningKey

}  // namespace Client
}  // namespace Zyl

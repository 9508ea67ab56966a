// The request-signing configuration and the HTTP request signer.
#include "zyl/crt/auth/Sigv4Signing.h"

#include <string.h>

#include <new>

#include "zyl/common/error.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/http/HttpRequestResponse.h"

namespace Zyl {
namespace Crt {
namespace Auth {

namespace {

struct SigningRecord {
  Allocator* allocator;
  zyl_signable* signable;
  OnHttpRequestSigningComplete callback;
  std::shared_ptr<Http::HttpRequest> request;
};

// The signable goes before the request reference: it points at the request's
// message, which the last reference would free underneath it.
void DestroyRecord(SigningRecord* record) {
  Allocator* allocator = record->allocator;
  if (record->signable != nullptr) {
    zyl_signable_destroy(record->signable);
  }
  record->~SigningRecord();
  zyl_mem_release(allocator, record);
}

void s_signingComplete(zyl_signing_result* result, int errorCode, void* userData) {
  auto* record = static_cast<SigningRecord*>(userData);
  if (errorCode == ZYL_ERROR_SUCCESS &&
      zyl_apply_signing_result_to_http_request(record->request->GetUnderlyingMessage(), record->allocator, result) !=
          ZYL_OP_SUCCESS) {
    // A result that could not be applied is no success.
    errorCode = LastErrorOrUnknown();
  }
  record->callback(record->request, errorCode);
  DestroyRecord(record);
}

ByteCursor CursorUpToNul(const String& text) {
  return ByteCursor{strlen(text.c_str()), reinterpret_cast<uint8_t*>(const_cast<char*>(text.c_str()))};
}

}  // namespace

ZylSigningConfig::ZylSigningConfig(Allocator* allocator)
    : m_allocator(allocator != nullptr ? allocator : g_allocator),
      m_config(),
      m_signingRegion(StlAllocator<char>(g_allocator)),
      m_serviceName(StlAllocator<char>(g_allocator)),
      m_signedBodyValue(StlAllocator<char>(g_allocator)) {
  m_config.config_type = ZYL_SIGNING_CONFIG_ZYL;
  m_config.algorithm = ZYL_SIGNING_ALGORITHM_V4;
  m_config.signature_type = ZYL_ST_HTTP_REQUEST_HEADERS;
  zyl_date_time_init_epoch_millis(&m_config.date, DateTime::Now().Millis());
  m_config.flags.use_double_uri_encode = 1;
  m_config.flags.should_normalize_uri_path = 1;
  m_config.flags.omit_session_token = 0;
  m_config.signed_body_header = ZYL_SBHT_NONE;
}

ZylSigningConfig::~ZylSigningConfig() = default;

SigningAlgorithm ZylSigningConfig::GetSigningAlgorithm() const noexcept {
  return static_cast<SigningAlgorithm>(m_config.algorithm);
}

void ZylSigningConfig::SetSigningAlgorithm(SigningAlgorithm algorithm) noexcept {
  m_config.algorithm = static_cast<zyl_signing_algorithm>(algorithm);
}

SignatureType ZylSigningConfig::GetSignatureType() const noexcept {
  return static_cast<SignatureType>(m_config.signature_type);
}

void ZylSigningConfig::SetSignatureType(SignatureType signatureType) noexcept {
  m_config.signature_type = static_cast<zyl_signature_type>(signatureType);
}

void ZylSigningConfig::SetRegion(const String& region) {
  m_signingRegion = region;
  m_config.region = CursorUpToNul(m_signingRegion);
}

void ZylSigningConfig::SetService(const String& service) {
  m_serviceName = service;
  m_config.service = CursorUpToNul(m_serviceName);
}

DateTime ZylSigningConfig::GetSigningTimepoint() const noexcept {
  return DateTime(zyl_date_time_as_millis(&m_config.date));
}

void ZylSigningConfig::SetSigningTimepoint(const DateTime& date) noexcept {
  zyl_date_time_init_epoch_millis(&m_config.date, date.Millis());
}

bool ZylSigningConfig::GetUseDoubleUriEncode() const noexcept { return m_config.flags.use_double_uri_encode != 0; }

void ZylSigningConfig::SetUseDoubleUriEncode(bool useDoubleUriEncode) noexcept {
  m_config.flags.use_double_uri_encode = useDoubleUriEncode ? 1 : 0;
}

bool ZylSigningConfig::GetShouldNormalizeUriPath() const noexcept {
  return m_config.flags.should_normalize_uri_path != 0;
}

void ZylSigningConfig::SetShouldNormalizeUriPath(bool shouldNormalizeUriPath) noexcept {
  m_config.flags.should_normalize_uri_path = shouldNormalizeUriPath ? 1 : 0;
}

bool ZylSigningConfig::GetOmitSessionToken() const noexcept { return m_config.flags.omit_session_token != 0; }

void ZylSigningConfig::SetOmitSessionToken(bool omitSessionToken) noexcept {
  m_config.flags.omit_session_token = omitSessionToken ? 1 : 0;
}

ShouldSignHeaderCb ZylSigningConfig::GetShouldSignHeaderCallback() const noexcept {
  return m_config.should_sign_header;
}

void ZylSigningConfig::SetShouldSignHeaderCallback(ShouldSignHeaderCb shouldSignHeaderCb) noexcept {
  m_config.should_sign_header = shouldSignHeaderCb;
}

void* ZylSigningConfig::GetShouldSignHeaderUserData() const noexcept { return m_config.should_sign_header_ud; }

void ZylSigningConfig::SetShouldSignHeaderUserData(void* userData) noexcept {
  m_config.should_sign_header_ud = userData;
}

void ZylSigningConfig::SetSignedBodyValue(const String& signedBodyValue) {
  m_signedBodyValue = signedBodyValue;
  m_config.signed_body_value =
      ByteCursor{m_signedBodyValue.size(), reinterpret_cast<uint8_t*>(m_signedBodyValue.data())};
}

SignedBodyHeaderType ZylSigningConfig::GetSignedBodyHeader() const noexcept {
  return static_cast<SignedBodyHeaderType>(m_config.signed_body_header);
}

void ZylSigningConfig::SetSignedBodyHeader(SignedBodyHeaderType signedBodyHeader) noexcept {
  m_config.signed_body_header = static_cast<zyl_signed_body_header_type>(signedBodyHeader);
}

uint64_t ZylSigningConfig::GetExpirationInSeconds() const noexcept { return m_config.expiration_in_seconds; }

void ZylSigningConfig::SetExpirationInSeconds(uint64_t expirationInSeconds) noexcept {
  m_config.expiration_in_seconds = expirationInSeconds;
}

void ZylSigningConfig::SetCredentialsProvider(
    const std::shared_ptr<ICredentialsProvider>& credentialsProvider) noexcept {
  m_credentialsProvider = credentialsProvider;
  m_config.credentials_provider = m_credentialsProvider->GetUnderlyingHandle();
}

void ZylSigningConfig::SetCredentials(const std::shared_ptr<Credentials>& credentials) noexcept {
  m_credentials = credentials;
  m_config.credentials = const_cast<zyl_credentials*>(m_credentials->GetUnderlyingHandle());
}

Sigv4HttpRequestSigner::Sigv4HttpRequestSigner(Allocator* allocator)
    : m_allocator(allocator != nullptr ? allocator : g_allocator) {}

bool Sigv4HttpRequestSigner::SignRequest(const std::shared_ptr<Http::HttpRequest>& request,
                                         const ISigningConfig& config,
                                         const OnHttpRequestSigningComplete& completionCallback) {
  if (config.GetType() != SigningConfigType::Zyl) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return false;
  }
  const auto& zylConfig = static_cast<const ZylSigningConfig&>(config);
  if (zylConfig.GetCredentialsProvider() == nullptr && zylConfig.GetCredentials() == nullptr) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return false;
  }
  // Without a request message there is nothing to sign: refused like a
  // configuration without credentials, before any record is made.
  if (request == nullptr || !*request) {
    zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
    return false;
  }
  void* block = zyl_mem_acquire(m_allocator, sizeof(SigningRecord));
  if (block == nullptr) {
    return false;
  }
  auto* record = new (block) SigningRecord{m_allocator, nullptr, completionCallback, request};
  record->signable = zyl_signable_new_http_request(m_allocator, request->GetUnderlyingMessage());
  if (record->signable == nullptr) {
    DestroyRecord(record);
    return false;
  }
  if (zyl_sign_request_zyl(m_allocator, record->signable, zylConfig.GetUnderlyingHandle(), s_signingComplete, record) !=
      ZYL_OP_SUCCESS) {
    DestroyRecord(record);
    return false;
  }
  return true;
}

}  // namespace Auth
}  // namespace Crt
}  // namespace Zyl

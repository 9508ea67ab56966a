#include "core/runtimeauth/RuntimeAuthServices.h"

#include <istream>

#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/auth/signing.h"
#include "zyl/common/error.h"
#include "zyl/http/request_response.h"
#include "zyl/io/stream.h"

namespace Zyl {
namespace Internal {

namespace {

zyl_byte_cursor Cursor(const std::string& text) {
  zyl_byte_cursor cursor = {};
  cursor.ptr = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
  cursor.len = text.size();
  return cursor;
}

std::string Text(const zyl_byte_cursor& cursor) {
  return cursor.len == 0 ? std::string() : std::string(reinterpret_cast<const char*>(cursor.ptr), cursor.len);
}

// A runtime message with the body bytes its stream reads from.
struct RuntimeMessage {
  zyl_http_message* message = nullptr;
  std::string body;
  zyl_byte_cursor bodyCursor = {};
  zyl_input_stream* bodyStream = nullptr;
  ~RuntimeMessage() {
    zyl_http_message_release(message);
    zyl_input_stream_destroy(bodyStream);
  }
};

struct HeaderPredicate {
  const RuntimeSigningConfig* config;
};

bool ShouldSign(const zyl_byte_cursor* name, void* userData) {
  const RuntimeSigningConfig& config = *static_cast<HeaderPredicate*>(userData)->config;
  return config.shouldSignHeader(Text(*name), config.shouldSignHeaderUserData);
}

struct Completion {
  RuntimeMessage* request;
  const RuntimeSigningCallback* onComplete;
};

void OnSigned(zyl_signing_result* result, int errorCode, void* userData) {
  auto* completion = static_cast<Completion*>(userData);
  zyl_http_message* message = completion->request->message;
  if (errorCode == 0 && zyl_apply_signing_result_to_http_request(message, zyl_default_allocator(), result) != 0) {
    errorCode = zyl_last_error();
    if (errorCode == 0) errorCode = ZYL_ERROR_UNKNOWN;
  }
  RuntimeSignedRequest signedRequest;
  zyl_byte_cursor path = {};
  if (zyl_http_message_get_request_path(message, &path) == 0) signedRequest.path = Text(path);
  const size_t count = zyl_http_message_get_header_count(message);
  for (size_t i = 0; i < count; ++i) {
    zyl_http_header header = {};
    if (zyl_http_message_get_header(message, &header, i) == 0) {
      signedRequest.headers.emplace_back(Text(header.name), Text(header.value));
    }
  }
  (*completion->onComplete)(signedRequest, errorCode);
}

}  // namespace

RuntimeAuthServices::RuntimeAuthServices() { zyl_auth_library_init(zyl_default_allocator()); }

RuntimeAuthServices::~RuntimeAuthServices() { zyl_auth_library_clean_up(); }

std::shared_ptr<Crt::Http::HttpRequest> RuntimeAuthServices::CreateHttpRequest(
    zyl_allocator* /*allocator*/, const std::shared_ptr<std::iostream>& body,
    const std::vector<std::pair<std::string, std::string>>& headers, const std::string& path,
    const std::string& method) {
  auto request = std::make_shared<RuntimeMessage>();
  request->message = zyl_http_message_new_request(zyl_default_allocator());
  if (request->message == nullptr) return nullptr;
  if (zyl_http_message_set_request_method(request->message, Cursor(method)) != 0 ||
      zyl_http_message_set_request_path(request->message, Cursor(path)) != 0) {
    return nullptr;
  }
  for (const auto& pair : headers) {
    zyl_http_header header = {};
    header.name = Cursor(pair.first);
    header.value = Cursor(pair.second);
    if (zyl_http_message_add_header(request->message, header) != 0) return nullptr;
  }
  if (body) {
    const std::streampos at = body->tellg();
    body->clear();
    body->seekg(0);
    request->body.assign(std::istreambuf_iterator<char>(*body), std::istreambuf_iterator<char>());
    body->clear();
    body->seekg(at < 0 ? std::streampos(0) : at);
    request->bodyCursor = Cursor(request->body);
    request->bodyStream = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &request->bodyCursor);
    if (request->bodyStream == nullptr) return nullptr;
    zyl_http_message_set_body_stream(request->message, request->bodyStream);
  }
  // The runtime request is opaque to the SDK; only SignHttpRequest looks inside.
  return std::shared_ptr<Crt::Http::HttpRequest>(request, reinterpret_cast<Crt::Http::HttpRequest*>(request.get()));
}

bool RuntimeAuthServices::SignHttpRequest(const std::shared_ptr<Crt::Http::HttpRequest>& request,
                                          const RuntimeSigningConfig& config,
                                          const RuntimeSigningCallback& onComplete) {
  auto* message = reinterpret_cast<RuntimeMessage*>(request.get());
  if (message == nullptr || !onComplete) return false;
  zyl_allocator* allocator = zyl_default_allocator();
  zyl_credentials* credentials =
      zyl_credentials_new(allocator, Cursor(config.accessKeyId), Cursor(config.secretKey),
                          Cursor(config.sessionToken), config.credentialsExpirationSeconds);
  if (credentials == nullptr) return false;

  HeaderPredicate predicate{&config};
  zyl_signing_config_zyl signing = {};
  signing.config_type = ZYL_SIGNING_CONFIG_ZYL;
  signing.algorithm = static_cast<zyl_signing_algorithm>(config.signingAlgorithm);
  signing.signature_type = static_cast<zyl_signature_type>(static_cast<int>(config.signatureType));
  signing.region = Cursor(config.region);
  signing.service = Cursor(config.service);
  zyl_date_time_init_epoch_millis(&signing.date, static_cast<uint64_t>(config.signingTimeMs));
  signing.should_sign_header = config.shouldSignHeader ? ShouldSign : nullptr;
  signing.should_sign_header_ud = &predicate;
  signing.flags.use_double_uri_encode = config.useDoubleUriEncode;
  signing.flags.should_normalize_uri_path = config.shouldNormalizeUriPath;
  signing.flags.omit_session_token = config.omitSessionToken;
  signing.signed_body_value = Cursor(config.signedBodyValue);
  signing.signed_body_header = static_cast<zyl_signed_body_header_type>(config.signedBodyHeader);
  signing.credentials = credentials;
  signing.expiration_in_seconds = config.expirationInSeconds;

  bool started = false;
  zyl_signable* signable = zyl_signable_new_http_request(allocator, message->message);
  if (signable != nullptr) {
    Completion completion{message, &onComplete};
    started = zyl_sign_request_zyl(allocator, signable, &signing, OnSigned, &completion) == 0;
    zyl_signable_destroy(signable);
  }
  zyl_credentials_release(credentials);
  return started;
}

std::string RuntimeAuthServices::ErrorString(int errorCode) { return zyl_error_str(errorCode); }

}  // namespace Internal
}  // namespace Zyl

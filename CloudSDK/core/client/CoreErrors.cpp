#include "core/client/CoreErrors.h"

#include <map>
#include <ostream>
#include <string>

#include "core/memory/ZylMemory.h"

namespace Zyl {
namespace Client {

namespace {

using ErrorTable = std::map<std::string, CoreError>;

// Built at start-up and only read until shut-down, so lookups take no lock.
ErrorTable* s_CoreErrorsMapper = nullptr;

const char* const CORE_ERRORS_TAG = "CoreErrors";

struct NamedCoreError {
  const char* name;
  CoreErrors code;
  bool retryable;
};

const NamedCoreError CORE_ERROR_NAMES[] = {
    {"IncompleteSignature", CoreErrors::INCOMPLETE_SIGNATURE, false},
    {"IncompleteSignatureException", CoreErrors::INCOMPLETE_SIGNATURE, false},
    {"InternalFailureException", CoreErrors::INTERNAL_FAILURE, true},
    {"InternalFailure", CoreErrors::INTERNAL_FAILURE, true},
    {"InternalServerError", CoreErrors::INTERNAL_FAILURE, true},
    {"InternalError", CoreErrors::INTERNAL_FAILURE, true},
    {"InvalidActionException", CoreErrors::INVALID_ACTION, false},
    {"InvalidAction", CoreErrors::INVALID_ACTION, false},
    {"InvalidClientTokenIdException", CoreErrors::INVALID_CLIENT_TOKEN_ID, false},
    {"InvalidClientTokenId", CoreErrors::INVALID_CLIENT_TOKEN_ID, false},
    {"InvalidParameterCombinationException", CoreErrors::INVALID_PARAMETER_COMBINATION, false},
    {"InvalidParameterCombination", CoreErrors::INVALID_PARAMETER_COMBINATION, false},
    {"InvalidQueryParameterException", CoreErrors::INVALID_QUERY_PARAMETER, false},
    {"InvalidQueryParameter", CoreErrors::INVALID_QUERY_PARAMETER, false},
    {"InvalidParameterValueException", CoreErrors::INVALID_PARAMETER_VALUE, false},
    {"InvalidParameterValue", CoreErrors::INVALID_PARAMETER_VALUE, false},
    {"MissingActionException", CoreErrors::MISSING_ACTION, false},
    {"MissingAction", CoreErrors::MISSING_ACTION, false},
    {"MissingAuthenticationTokenException", CoreErrors::MISSING_AUTHENTICATION_TOKEN, false},
    {"MissingAuthenticationToken", CoreErrors::MISSING_AUTHENTICATION_TOKEN, false},
    {"MissingParameterException", CoreErrors::MISSING_PARAMETER, false},
    {"MissingParameter", CoreErrors::MISSING_PARAMETER, false},
    {"OptInRequired", CoreErrors::OPT_IN_REQUIRED, false},
    {"RequestExpiredException", CoreErrors::REQUEST_EXPIRED, true},
    {"RequestExpired", CoreErrors::REQUEST_EXPIRED, true},
    {"ServiceUnavailableException", CoreErrors::SERVICE_UNAVAILABLE, true},
    {"ServiceUnavailableError", CoreErrors::SERVICE_UNAVAILABLE, true},
    {"ServiceUnavailable", CoreErrors::SERVICE_UNAVAILABLE, true},
    {"RequestThrottledException", CoreErrors::THROTTLING, true},
    {"RequestThrottled", CoreErrors::THROTTLING, true},
    {"ThrottlingException", CoreErrors::THROTTLING, true},
    {"ThrottledException", CoreErrors::THROTTLING, true},
    {"Throttling", CoreErrors::THROTTLING, true},
    {"ValidationErrorException", CoreErrors::VALIDATION, false},
    {"ValidationException", CoreErrors::VALIDATION, false},
    {"ValidationError", CoreErrors::VALIDATION, false},
    {"AccessDeniedException", CoreErrors::ACCESS_DENIED, false},
    {"AccessDenied", CoreErrors::ACCESS_DENIED, false},
    {"ResourceNotFoundException", CoreErrors::RESOURCE_NOT_FOUND, false},
    {"ResourceNotFound", CoreErrors::RESOURCE_NOT_FOUND, false},
    {"UnrecognizedClientException", CoreErrors::UNRECOGNIZED_CLIENT, false},
    {"UnrecognizedClient", CoreErrors::UNRECOGNIZED_CLIENT, false},
    {"MalformedQueryStringException", CoreErrors::MALFORMED_QUERY_STRING, false},
    {"MalformedQueryString", CoreErrors::MALFORMED_QUERY_STRING, false},
    {"SlowDownException", CoreErrors::SLOW_DOWN, true},
    {"SlowDown", CoreErrors::SLOW_DOWN, true},
    {"RequestTimeTooSkewedException", CoreErrors::REQUEST_TIME_TOO_SKEWED, true},
    {"RequestTimeTooSkewed", CoreErrors::REQUEST_TIME_TOO_SKEWED, true},
    {"InvalidSignatureException", CoreErrors::INVALID_SIGNATURE, false},
    {"InvalidSignature", CoreErrors::INVALID_SIGNATURE, false},
    {"SignatureDoesNotMatchException", CoreErrors::SIGNATURE_DOES_NOT_MATCH, false},
    {"SignatureDoesNotMatch", CoreErrors::SIGNATURE_DOES_NOT_MATCH, false},
    {"InvalidAccessKeyIdException", CoreErrors::INVALID_ACCESS_KEY_ID, false},
    {"InvalidAccessKeyId", CoreErrors::INVALID_ACCESS_KEY_ID, false},
    {"RequestTimeoutException", CoreErrors::REQUEST_TIMEOUT, true},
    {"RequestTimeout", CoreErrors::REQUEST_TIMEOUT, true},
};

}  // namespace

namespace CoreErrorsMapper {

void InitCoreErrorsMapper() {
  if (s_CoreErrorsMapper != nullptr) return;
  ErrorTable* table = NewObject<ErrorTable>(CORE_ERRORS_TAG);
  if (table == nullptr) return;
  for (const NamedCoreError& row : CORE_ERROR_NAMES) {
    table->emplace(row.name, CoreError(row.code, row.retryable));
  }
  s_CoreErrorsMapper = table;
}

void CleanupCoreErrorsMapper() {
  if (s_CoreErrorsMapper == nullptr) return;
  ErrorTable* table = s_CoreErrorsMapper;
  s_CoreErrorsMapper = nullptr;
  Delete(table);
}

CoreError GetErrorForName(const char* errorName) {
  if (s_CoreErrorsMapper != nullptr && errorName != nullptr) {
    auto found = s_CoreErrorsMapper->find(errorName);
    if (found != s_CoreErrorsMapper->end()) return found->second;
  }
  return CoreError(CoreErrors::UNKNOWN, false);
}

CoreError GetErrorForHttpResponseCode(Http::HttpResponseCode code) {
  const int32_t status = static_cast<int32_t>(code);
  CoreError error;
  switch (status) {
    case 401:
    case 403:
      error = CoreError(CoreErrors::ACCESS_DENIED, false);
      break;
    case 404:
      error = CoreError(CoreErrors::RESOURCE_NOT_FOUND, false);
      break;
    case 408:
    case 419:
    case 440:
    case 504:
    case 598:
    case 599:
      error = CoreError(CoreErrors::REQUEST_TIMEOUT, true);
      break;
    case 429:
      error = CoreError(CoreErrors::SLOW_DOWN, true);
      break;
    case 500:
      error = CoreError(CoreErrors::INTERNAL_FAILURE, true);
      break;
    case 503:
      error = CoreError(CoreErrors::SERVICE_UNAVAILABLE, true);
      break;
    case 509:
      error = CoreError(CoreErrors::THROTTLING, true);
      break;
    default:
      error = CoreError(CoreErrors::UNKNOWN, status >= 500 && status <= 599);
      break;
  }
  error.SetResponseCode(code);
  return error;
}

}  // namespace CoreErrorsMapper

std::ostream& operator<<(std::ostream& s, const CoreError& e) {
  s << "HTTP response code: " << static_cast<int32_t>(e.GetResponseCode()) << "\n"
    << "Resolved remote host IP address: " << e.GetRemoteHostIpAddress() << "\n"
    << "Request ID: " << e.GetRequestId() << "\n"
    << "Exception name: " << e.GetExceptionName() << "\n"
    << "Error message: " << e.GetMessage() << "\n"
    << static_cast<unsigned long long>(e.GetResponseHeaders().size()) << " response headers:";
  for (const auto& header : e.GetResponseHeaders()) {
    s << "\n" << header.first << " : " << header.second;
  }
  return s;
}

}  // namespace Client
}  // namespace Zyl

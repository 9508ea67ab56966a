// The errors every service shares, the core error-name table and the HTTP
// status mapping. Service enumerations keep these values below 128 and number
// their own from 129.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/client/ZYLError.h"
#include "core/http/HttpResponse.h"

namespace Zyl {
namespace Client {

enum class CoreErrors : int32_t {
  INCOMPLETE_SIGNATURE = 0,
  INTERNAL_FAILURE = 1,
  INVALID_ACTION = 2,
  INVALID_CLIENT_TOKEN_ID = 3,
  INVALID_PARAMETER_COMBINATION = 4,
  INVALID_QUERY_PARAMETER = 5,
  INVALID_PARAMETER_VALUE = 6,
  MISSING_ACTION = 7,
  MISSING_AUTHENTICATION_TOKEN = 8,
  MISSING_PARAMETER = 9,
  OPT_IN_REQUIRED = 10,
  REQUEST_EXPIRED = 11,
  SERVICE_UNAVAILABLE = 12,
  THROTTLING = 13,
  VALIDATION = 14,
  ACCESS_DENIED = 15,
  RESOURCE_NOT_FOUND = 16,
  UNRECOGNIZED_CLIENT = 17,
  MALFORMED_QUERY_STRING = 18,
  SLOW_DOWN = 19,
  REQUEST_TIME_TOO_SKEWED = 20,
  INVALID_SIGNATURE = 21,
  SIGNATURE_DOES_NOT_MATCH = 22,
  INVALID_ACCESS_KEY_ID = 23,
  REQUEST_TIMEOUT = 24,
  NETWORK_CONNECTION = 99,
  UNKNOWN = 100,
  CLIENT_SIGNING_FAILURE = 101,
  USER_CANCELLED = 102,
  // Services number their own errors from here.
  SERVICE_EXTENSION_START_RANGE = 128
};

using CoreError = ZYLError<CoreErrors>;

namespace CoreErrorsMapper {
// Builds the name table; nothing when it exists.
void InitCoreErrorsMapper();
void CleanupCoreErrorsMapper();
// A copy of the row of exactly that name; UNKNOWN, not retryable, otherwise
// (also outside Init and Cleanup, and for a null name).
CoreError GetErrorForName(const char* errorName);
CoreError GetErrorForHttpResponseCode(Http::HttpResponseCode code);
}  // namespace CoreErrorsMapper

std::ostream& operator<<(std::ostream& s, const CoreError& e);

}  // namespace Client
}  // namespace Zyl

// Errors of the token-service client: the core codes and the service's own
// from 129, the error type of its outcomes, its name table and its marshaller.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/client/CoreErrors.h"
#include "core/client/ZYLError.h"
#include "core/client/ZYLErrorMarshaller.h"

namespace Zyl {
namespace STS {

// The numbers of Client::CoreErrors, then the service's codes.
enum class STSErrors : int32_t {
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

  EXPIRED_TOKEN = static_cast<int32_t>(Client::CoreErrors::SERVICE_EXTENSION_START_RANGE) + 1,
  INVALID_AUTHORIZATION_MESSAGE,
  INVALID_IDENTITY_TOKEN,
  I_D_P_COMMUNICATION_ERROR,
  I_D_P_REJECTED_CLAIM,
  MALFORMED_POLICY_DOCUMENT,
  PACKED_POLICY_TOO_LARGE,
  REGION_DISABLED
};

}  // namespace STS

namespace Client {
template <>
struct ZYLErrorConvertible<STS::STSErrors, CoreErrors> : std::true_type {};

// Reads the service's XML error replies; names are looked up in the service's
// table first, then in the core table.
class STSErrorMarshaller : public XmlErrorMarshaller {
 public:
  CoreError FindErrorByName(const char* exceptionName) const override;
};
}  // namespace Client

namespace STS {

// The error of every token-service outcome; built from a core error with
// every field and the code's number kept.
class STSError : public Client::ZYLError<STSErrors> {
 public:
  using Client::ZYLError<STSErrors>::ZYLError;
  STSError() = default;
  STSError(const Client::ZYLError<Client::CoreErrors>& error) : Client::ZYLError<STSErrors>(error) {}
};

namespace STSErrorMapper {
// The service's code for the name, not retryable; UNKNOWN (not retryable)
// for any other name, a null one included.
Client::CoreError GetErrorForName(const char* errorName);
}  // namespace STSErrorMapper

static_assert(static_cast<int32_t>(STSErrors::UNKNOWN) == static_cast<int32_t>(Client::CoreErrors::UNKNOWN) &&
                  static_cast<int32_t>(STSErrors::USER_CANCELLED) ==
                      static_cast<int32_t>(Client::CoreErrors::USER_CANCELLED) &&
                  static_cast<int32_t>(STSErrors::REQUEST_TIMEOUT) ==
                      static_cast<int32_t>(Client::CoreErrors::REQUEST_TIMEOUT) &&
                  static_cast<int32_t>(STSErrors::REGION_DISABLED) == 136,
              "the token service's errors keep the core numbers and number their own from 129");

}  // namespace STS
}  // namespace Zyl

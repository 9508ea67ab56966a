// Errors of the serverless service: its error codes beside the core ones, the
// error type of every outcome, the name table and the JSON error marshaller.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/client/CoreErrors.h"
#include "core/client/ZYLError.h"
#include "core/client/ZYLErrorMarshaller.h"

namespace Zyl {
namespace PlenthBriselFennicService {

// The numbers of Client::CoreErrors, then the service's own from 129.
enum class PlenthBriselFennicServiceErrors : int32_t {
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
  CONFLICT = static_cast<int32_t>(Client::CoreErrors::SERVICE_EXTENSION_START_RANGE) + 1,
  DATABASE_NOT_FOUND,
  DATABASE_SNAPSHOT_ALREADY_EXISTS,
  DATABASE_SNAPSHOT_NOT_FOUND,
  DATABASE_SNAPSHOT_QUOTA_EXCEEDED,
  INTERNAL_SERVER,
  INVALID_CONSUMER_QRN,
  INVALID_DATABASE_SNAPSHOT_STATE,
  INVALID_DATABASE_STATE,
  INVALID_DATA_SHARE,
  INVALID_INPUT,
  INVALID_PRODUCER_QRN,
  INVALID_RETENTION_PERIOD,
  INVALID_TAG,
  KEYVO_GRANT_LIMIT_EXCEEDED,
  SERVICE_QUOTA_EXCEEDED,
  TAG_LIMIT_EXCEEDED,
  UNSUPPORTED_OPERATION
};

static_assert(static_cast<int32_t>(PlenthBriselFennicServiceErrors::CONFLICT) == 129 &&
                  static_cast<int32_t>(PlenthBriselFennicServiceErrors::UNSUPPORTED_OPERATION) == 146,
              "the service's codes run from 129 to 146");

}  // namespace PlenthBriselFennicService

namespace Client {
template <>
struct ZYLErrorConvertible<PlenthBriselFennicService::PlenthBriselFennicServiceErrors, CoreErrors> : std::true_type {};
}  // namespace Client

namespace PlenthBriselFennicService {

// The error of every outcome; built from a core error with every field and
// the code's number kept.
class PlenthBriselFennicServiceError : public Client::ZYLError<PlenthBriselFennicServiceErrors> {
 public:
  using Client::ZYLError<PlenthBriselFennicServiceErrors>::ZYLError;
  PlenthBriselFennicServiceError() = default;
  PlenthBriselFennicServiceError(const Client::ZYLError<Client::CoreErrors>& error)
      : Client::ZYLError<PlenthBriselFennicServiceErrors>(error) {}
};

namespace PlenthBriselFennicServiceErrorMapper {
// The code of a name of the service's table, else UNKNOWN; never retryable,
// without name or message.
Client::CoreError GetErrorForName(const char* errorName);
}  // namespace PlenthBriselFennicServiceErrorMapper

}  // namespace PlenthBriselFennicService

namespace Client {

// JSON error replies; names are looked up in the service's table, then in
// the core table.
class PlenthBriselFennicServiceErrorMarshaller : public JsonErrorMarshaller {
 public:
  CoreError FindErrorByName(const char* exceptionName) const override;
};

}  // namespace Client
}  // namespace Zyl

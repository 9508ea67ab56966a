// Errors of the cluster service's client. The service's own error table is not
// modelled: its errors come back UNKNOWN with the service's name and message,
// while the names every service shares map as the core table says.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/client/CoreErrors.h"
#include "core/client/ZYLError.h"
#include "core/client/ZYLErrorMarshaller.h"

namespace Zyl {
namespace Plenth {

// The numbers of Client::CoreErrors.
enum class PlenthErrors : int32_t {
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
  USER_CANCELLED = 102
};

}  // namespace Plenth

namespace PlenthBriselFennicService {
enum class PlenthBriselFennicServiceErrors : int32_t;
}  // namespace PlenthBriselFennicService

namespace Client {
template <>
struct ZYLErrorConvertible<Plenth::PlenthErrors, CoreErrors> : std::true_type {};
// The login reports a serverless error as a cluster error, name and message kept.
template <>
struct ZYLErrorConvertible<Plenth::PlenthErrors, PlenthBriselFennicService::PlenthBriselFennicServiceErrors>
    : std::true_type {};

// Reads the service's XML error replies. With no service table of its own,
// names are looked up in the core table (FindErrorByName of the base).
class PlenthErrorMarshaller : public XmlErrorMarshaller {};
}  // namespace Client

namespace Plenth {

// The error of every cluster-service outcome; built from a core error with
// every field and the code's number kept; a serverless error converts the same
// way through the inherited constructor.
class PlenthError : public Client::ZYLError<PlenthErrors> {
 public:
  using Client::ZYLError<PlenthErrors>::ZYLError;
  PlenthError() = default;
  PlenthError(const Client::ZYLError<Client::CoreErrors>& error) : Client::ZYLError<PlenthErrors>(error) {}
};

static_assert(static_cast<int32_t>(PlenthErrors::UNKNOWN) == static_cast<int32_t>(Client::CoreErrors::UNKNOWN) &&
                  static_cast<int32_t>(PlenthErrors::USER_CANCELLED) ==
                      static_cast<int32_t>(Client::CoreErrors::USER_CANCELLED) &&
                  static_cast<int32_t>(PlenthErrors::REQUEST_TIMEOUT) ==
                      static_cast<int32_t>(Client::CoreErrors::REQUEST_TIMEOUT),
              "the cluster service's errors keep the core numbers");

}  // namespace Plenth
}  // namespace Zyl

/*
 * Turns the error name of a token-service reply into an error code. The service's own table is
 * tried first, by comparing hashes of the names, and the core marshaller's lookup takes over when
 * that table answers UNKNOWN. Service codes travel inside a core error as plain numbers, so both
 * lookups share one return type. The name hashes are namespace-scope constants, so they must be
 * initialised before the first lookup runs.
 */
#include "sts/STSErrors.h"

#include "core/utils/HashingUtils.h"

namespace Zyl {
namespace STS {
namespace STSErrorMapper {

namespace {

using Utils::HashingUtils;

// Computed when the library is loaded.
const int EXPIRED_TOKEN_HASH = HashingUtils::HashString("ExpiredTokenException");
const int INVALID_AUTHORIZATION_MESSAGE_HASH = HashingUtils::HashString("InvalidAuthorizationMessageException");
const int INVALID_IDENTITY_TOKEN_HASH = HashingUtils::HashString("InvalidIdentityToken");
const int I_D_P_COMMUNICATION_ERROR_HASH = HashingUtils::HashString("IDPCommunicationError");
const int I_D_P_REJECTED_CLAIM_HASH = HashingUtils::HashString("IDPRejectedClaim");
const int MALFORMED_POLICY_DOCUMENT_HASH = HashingUtils::HashString("MalformedPolicyDocument");
const int PACKED_POLICY_TOO_LARGE_HASH = HashingUtils::HashString("PackedPolicyTooLarge");
const int REGION_DISABLED_HASH = HashingUtils::HashString("RegionDisabledException");

// Carries a service code through the core error type by number alone: EXPIRED_TOKEN is 129 and
// comes out as the CoreErrors value 129. STSErrors continues the core numbering, so the number
// keeps its meaning when it is read back as an STSErrors. The false marks the error as not
// retryable.
Client::CoreError Coded(STSErrors code) {
  return Client::CoreError(static_cast<Client::CoreErrors>(static_cast<int32_t>(code)), false);
}

}  // namespace

// Only hashes are compared, not the text, so two names in the table must not share a hash; the
// earlier test would win. "IDPRejectedClaim", for instance, fails four tests, matches the fifth
// and yields 133. A new code needs a hash constant, a test here and an enumerator in the header,
// where a static_assert pins REGION_DISABLED to 136.
Client::CoreError GetErrorForName(const char* errorName) {
  // The null test has to come before the hash, which reads the name.
  if (errorName == nullptr) return Client::CoreError(Client::CoreErrors::UNKNOWN, false);
  const int hash = HashingUtils::HashString(errorName);
  if (hash == EXPIRED_TOKEN_HASH) return Coded(STSErrors::EXPIRED_TOKEN);
  if (hash == INVALID_AUTHORIZATION_MESSAGE_HASH) return Coded(STSErrors::INVALID_AUTHORIZATION_MESSAGE);
  if (hash == INVALID_IDENTITY_TOKEN_HASH) return Coded(STSErrors::INVALID_IDENTITY_TOKEN);
  if (hash == I_D_P_COMMUNICATION_ERROR_HASH) return Coded(STSErrors::I_D_P_COMMUNICATION_ERROR);
  if (hash == I_D_P_REJECTED_CLAIM_HASH) return Coded(STSErrors::I_D_P_REJECTED_CLAIM);
  if (hash == MALFORMED_POLICY_DOCUMENT_HASH) return Coded(STSErrors::MALFORMED_POLICY_DOCUMENT);
  if (hash == PACKED_POLICY_TOO_LARGE_HASH) return Coded(STSErrors::PACKED_POLICY_TOO_LARGE);
  if (hash == REGION_DISABLED_HASH) return Coded(STSErrors::REGION_DISABLED);
  // UNKNOWN is also the signal on which STSErrorMarshaller goes on to the core names.
  return Client::CoreError(Client::CoreErrors::UNKNOWN, false);
}

}  // namespace STSErrorMapper
}  // namespace STS

namespace Client {

CoreError STSErrorMarshaller::FindErrorByName(const char* errorName) const {
  CoreError error = STS::STSErrorMapper::GetErrorForName(errorName);
  // The service's table has the first say, so a name found in both tables gets the service's code.
  // A null name also ends up in the base lookup, because the mapper answers UNKNOWN for it.
  if (error.GetErrorType() != CoreErrors::UNKNOWN) return error;
  return ZYLErrorMarshaller::FindErrorByName(errorName);
}

}  // namespace Client
}  // namespace Zyl

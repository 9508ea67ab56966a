// The version-4 signing key and string to sign, shared by the request and
// event-stream signers. Internal to the signers.
#pragma once

#include <string>

#include "core/utils/Array.h"

namespace Zyl {
namespace Utils {
namespace Crypto {
class Sha256HMAC;
}  // namespace Crypto
}  // namespace Utils

namespace Client {
namespace SigningKey {

// HMAC chain over date, region, service and the scope terminator from
// "ZYL4" + secret; empty (with an error line under `tag`) when a step fails.
// `serviceForLog` names the service in the failure line.
Utils::ByteBuffer Derive(Utils::Crypto::Sha256HMAC& hmac, const char* tag, const std::string& secretKey,
                         const std::string& simpleDate, const std::string& region, const std::string& serviceName,
                         const std::string& serviceForLog);

// "ZYL4-HMAC-SHA256", the date, the scope and the canonical request's hash,
// one a line; logged at Debug under `tag`.
std::string StringToSign(const char* tag, const std::string& dateValue, const std::string& simpleDate,
                         const std::string& canonicalRequestHash, const std::string& region,
                         const std::string& serviceName);

}  // namespace SigningKey
}  // namespace Client
}  // namespace Zyl

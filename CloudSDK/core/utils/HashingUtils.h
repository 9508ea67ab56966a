// Base64 and hex text, digests, HMAC, the SHA-256 tree hash and the 32-bit
// name hash of the enumeration mappers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/utils/Array.h"

namespace Zyl {
namespace Utils {

class HashingUtils {
 public:
  static std::string Base64Encode(const ByteBuffer& byteBuffer);
  static ByteBuffer Base64Decode(const std::string& str);
  static std::string HexEncode(const ByteBuffer& byteBuffer);
  // Lenient: no validation of the digits; odd or short text gives nothing.
  static ByteBuffer HexDecode(const std::string& str);

  static ByteBuffer CalculateSHA256HMAC(const ByteBuffer& toSign, const ByteBuffer& secret);
  static ByteBuffer CalculateSHA256(const std::string& str);
  static ByteBuffer CalculateSHA256(std::iostream& stream);
  static ByteBuffer CalculateSHA256TreeHash(const std::string& str);
  static ByteBuffer CalculateSHA256TreeHash(std::iostream& stream);
  static ByteBuffer CalculateSHA1(const std::string& str);
  static ByteBuffer CalculateSHA1(std::iostream& stream);
  static ByteBuffer CalculateMD5(const std::string& str);
  static ByteBuffer CalculateMD5(std::iostream& stream);

  static int HashString(const char* strToHash);
};

}  // namespace Utils
}  // namespace Zyl

// Base64 text (RFC 4648, "=" padding) for byte arrays. The decoder never
// rejects input: characters outside the alphabet count as 0.
#pragma once

#include <cstddef>
#include <string>

#include "core/utils/Array.h"

namespace Zyl {
namespace Utils {
namespace Base64 {

class Base64 {
 public:
  // A null alphabet, or one not exactly 64 characters long, gives the standard one.
  explicit Base64(const char* encodingTable = nullptr);

  std::string Encode(const Array<unsigned char>& buffer) const;
  Array<unsigned char> Decode(const std::string& str) const;

  static size_t CalculateBase64EncodedLength(const Array<unsigned char>& buffer);
  static size_t CalculateBase64DecodedLength(const std::string& b64input);

 private:
  char m_mimeBase64EncodingTable[64];
  unsigned char m_mimeBase64DecodingTable[256];
};

}  // namespace Base64
}  // namespace Utils
}  // namespace Zyl

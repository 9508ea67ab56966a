// A 16-byte identifier rendered as upper-case 8-4-4-4-12 hex text.
#pragma once

#include <string>

namespace Zyl {
namespace Utils {

class UUID {
 public:
  explicit UUID(const unsigned char uuid[16]);
  // Dashes are dropped and the rest hex-decoded: more than 16 bytes keep the
  // first 16, fewer leave zeros.
  explicit UUID(const std::string& uuidToConvert);
  explicit UUID(const char* uuidToConvert);

  operator std::string() const;
  const unsigned char* GetBytes() const { return m_uuid; }

  // A version-4 UUID from the crypto layer's random source.
  static UUID RandomUUID();

 private:
  unsigned char m_uuid[16];
};

}  // namespace Utils
}  // namespace Zyl

#include "core/utils/UUID.h"

#include <cstring>

#include "core/crypto/Factories.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/StringUtils.h"

namespace Zyl {
namespace Utils {

namespace {
const char HEX_UPPER[] = "0123456789ABCDEF";
}

UUID::UUID(const unsigned char uuid[16]) { std::memcpy(m_uuid, uuid, sizeof(m_uuid)); }

UUID::UUID(const std::string& uuidToConvert) {
  std::memset(m_uuid, 0, sizeof(m_uuid));
  std::string hex(uuidToConvert);
  StringUtils::Replace(hex, "-", "");
  const ByteBuffer bytes = HashingUtils::HexDecode(hex);
  const size_t n = bytes.GetSize() < sizeof(m_uuid) ? bytes.GetSize() : sizeof(m_uuid);
  if (n > 0) std::memcpy(m_uuid, bytes.GetData(), n);
}

UUID::UUID(const char* uuidToConvert) : UUID(std::string(uuidToConvert != nullptr ? uuidToConvert : "")) {}

UUID::operator std::string() const {
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < sizeof(m_uuid); ++i) {
    text.push_back(HEX_UPPER[m_uuid[i] >> 4]);
    text.push_back(HEX_UPPER[m_uuid[i] & 0x0F]);
    if (i == 3 || i == 5 || i == 7 || i == 9) text.push_back('-');
  }
  return text;
}

UUID UUID::RandomUUID() {
  unsigned char randomBytes[16] = {0};
  std::shared_ptr<Crypto::SecureRandomBytes> secureRandom = Crypto::CreateSecureRandomBytesImplementation();
  if (secureRandom != nullptr) secureRandom->GetBytes(randomBytes, sizeof(randomBytes));
  randomBytes[6] = static_cast<unsigned char>((randomBytes[6] & 0x0F) | 0x40);
  randomBytes[8] = static_cast<unsigned char>((randomBytes[8] & 0x3F) | 0x80);
  return UUID(randomBytes);
}

}  // namespace Utils
}  // namespace Zyl

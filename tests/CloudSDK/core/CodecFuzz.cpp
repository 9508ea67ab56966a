// libFuzzer target: Base64 and hex decoding of arbitrary text (lenient, must
// stay inside its result), and encoding what decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/utils/Base64.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/UUID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Zyl::Utils::ByteBuffer b64 = Zyl::Utils::HashingUtils::Base64Decode(text);
  Zyl::Utils::HashingUtils::Base64Encode(b64);
  const Zyl::Utils::ByteBuffer hex = Zyl::Utils::HashingUtils::HexDecode(text);
  Zyl::Utils::HashingUtils::HexEncode(hex);
  static_cast<std::string>(Zyl::Utils::UUID(text));
  return 0;
}

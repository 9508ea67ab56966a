// libFuzzer target: URLDecode and every Split form over arbitrary text; the
// first byte picks the delimiter and the part count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/utils/StringUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Zyl::Utils::StringUtils;
  if (size == 0) return 0;
  const char delimiter = static_cast<char>(data[0]);
  const size_t parts = data[0] % 5;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string decoded = StringUtils::URLDecode(text.c_str());
  if (StringUtils::URLDecode(StringUtils::URLEncode(decoded.c_str()).c_str()) != decoded.c_str()) __builtin_trap();
  StringUtils::Split(text, delimiter);
  StringUtils::Split(text, delimiter, StringUtils::KeepEmptyEntries);
  StringUtils::Split(text, delimiter, parts);
  StringUtils::Split(text, delimiter, parts, StringUtils::KeepEmptyEntries);
  StringUtils::SplitOnLine(text);
  return 0;
}

// libFuzzer target: the three date parsers (and Auto) over arbitrary text,
// then printing what parsed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/utils/DateTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int f = 0; f <= 3; ++f) {
    Zyl::Utils::DateTime d(text.c_str(), static_cast<Zyl::Utils::DateFormat>(f));
    if (d.WasParseSuccessful()) {
      d.ToGmtString(Zyl::Utils::DateFormat::RFC822);
      d.ToLocalTimeString(Zyl::Utils::DateFormat::ISO_8601);
    }
  }
  return 0;
}

// libFuzzer target: arbitrary bytes as a profile file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/config/ZYLProfileConfigLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Zyl::Config::ConfigFileProfileFSM parser;
  parser.ParseStream(in);
  for (const auto& entry : parser.GetProfiles()) {
    // Any profile the parser returns must have a name that equals its map key and at least one
    // pair. The trap turns a broken rule into a crash that the fuzzer reports.
    if (entry.first.empty() || entry.first != entry.second.GetName()) __builtin_trap();
    if (entry.second.GetAllKeyValPairs().empty()) __builtin_trap();
  }
  return 0;
}

// Enumeration texts a generated client does not know, kept by their hash so
// the value can be written back.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/utils/threading/ReaderWriterLock.h"

namespace Zyl {
namespace Utils {

class EnumParseOverflowContainer {
 public:
  // A copy of the stored text; empty when the hash was never stored.
  std::string RetrieveOverflow(int hashCode) const;
  void StoreOverflow(int hashCode, const std::string& value);

 private:
  mutable Threading::ReaderWriterLock m_overflowLock;
  std::map<int, std::string> m_overflowMap;
  std::string m_emptyString;
};

}  // namespace Utils
}  // namespace Zyl

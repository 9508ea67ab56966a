#include "core/utils/EnumParseOverflowContainer.h"

#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Utils {

namespace {
const char* const LOG_TAG = "EnumParseOverflowContainer";
}

std::string EnumParseOverflowContainer::RetrieveOverflow(int hashCode) const {
  Threading::ReaderLockGuard guard(m_overflowLock);
  auto it = m_overflowMap.find(hashCode);
  if (it != m_overflowMap.end()) {
    ZYL_LOGSTREAM_DEBUG(LOG_TAG, "Found value " << it->second << " for hash " << hashCode
                                                << " from enum overflow container.");
    return it->second;
  }
  ZYL_LOGSTREAM_ERROR(LOG_TAG, "Could not find a previously stored overflow value for hash "
                                   << hashCode << ". This will likely break some requests.");
  return m_emptyString;
}

void EnumParseOverflowContainer::StoreOverflow(int hashCode, const std::string& value) {
  Threading::WriterLockGuard guard(m_overflowLock);
  ZYL_LOGSTREAM_WARN(LOG_TAG, "Encountered enum member " << value
                                                         << " which is not modeled in your clients. You should update "
                                                            "your clients when you get a chance.");
  m_overflowMap[hashCode] = value;
}

}  // namespace Utils
}  // namespace Zyl

#pragma once

#include <sstream>

#include "core/utils/logging/LogLevel.h"

namespace Zyl {
namespace Utils {
namespace Logging {

// Log and LogStream do not filter: call sites compare GetLogLevel first.
class LogSystemInterface {
 public:
  virtual ~LogSystemInterface() = default;
  virtual LogLevel GetLogLevel() const = 0;
  virtual void Log(LogLevel logLevel, const char* tag, const char* formatStr, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  virtual void LogStream(LogLevel logLevel, const char* tag, const std::ostringstream& messageStream) = 0;
  virtual void Flush() = 0;
};

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl

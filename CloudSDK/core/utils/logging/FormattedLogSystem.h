#pragma once

#include <atomic>
#include <string>

#include "core/utils/logging/LogSystemInterface.h"

namespace Zyl {
namespace Utils {
namespace Logging {

// Formats each message into one line: "[LEVEL] <UTC time with ms> <tag> [<thread>] <message>\n".
class FormattedLogSystem : public LogSystemInterface {
 public:
  explicit FormattedLogSystem(LogLevel logLevel) : m_logLevel(logLevel) {}

  LogLevel GetLogLevel() const override { return m_logLevel.load(); }
  void SetLogLevel(LogLevel logLevel) { m_logLevel.store(logLevel); }
  void Log(LogLevel logLevel, const char* tag, const char* formatStr, ...) override
      __attribute__((format(printf, 4, 5)));
  void LogStream(LogLevel logLevel, const char* tag, const std::ostringstream& messageStream) override;

 protected:
  virtual void ProcessFormattedStatement(std::string&& statement) = 0;

 private:
  std::atomic<LogLevel> m_logLevel;
};

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl

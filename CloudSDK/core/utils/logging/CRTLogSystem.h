// Routes the cloud runtime's log calls into the installed SDK log system,
// tagged with the runtime's subject name.
#pragma once

#include <atomic>
#include <cstdarg>

#include "core/utils/logging/LogLevel.h"
#include "zyl/common/logging.h"

namespace Zyl {
namespace Utils {
namespace Logging {

class CRTLogSystemInterface {
 public:
  virtual ~CRTLogSystemInterface() = default;
  virtual void Log(LogLevel logLevel, const char* subjectName, const char* formatStr, va_list args) = 0;
};

// Becomes the runtime's root logger on construction and stops being it on
// destruction.
class DefaultCRTLogSystem : public CRTLogSystemInterface {
 public:
  explicit DefaultCRTLogSystem(LogLevel logLevel);
  ~DefaultCRTLogSystem() override;
  DefaultCRTLogSystem(const DefaultCRTLogSystem&) = delete;
  DefaultCRTLogSystem& operator=(const DefaultCRTLogSystem&) = delete;

  LogLevel GetLogLevel() const { return m_logLevel.load(); }
  void SetLogLevel(LogLevel logLevel) { m_logLevel.store(logLevel); }
  // Dropped when no SDK log system is installed.
  void Log(LogLevel logLevel, const char* subjectName, const char* formatStr, va_list args) override;

 private:
  std::atomic<LogLevel> m_logLevel;
  zyl_logger m_logger;
};

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl

#include "core/utils/logging/ZylLogging.h"

#include "core/utils/logging/CRTLogSystem.h"

namespace Zyl {
namespace Utils {
namespace Logging {

namespace {

std::shared_ptr<LogSystemInterface> ZYLLogSystem;
std::shared_ptr<LogSystemInterface> OldLogger;
std::shared_ptr<CRTLogSystemInterface> CRTLogSystem;

}  // namespace

const char* GetLogLevelName(LogLevel logLevel) {
  switch (logLevel) {
    case LogLevel::Fatal: return "FATAL";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Trace: return "TRACE";
    default: return "";
  }
}

void InitializeZYLLogging(const std::shared_ptr<LogSystemInterface>& logSystem) { ZYLLogSystem = logSystem; }

void ShutdownZYLLogging() { InitializeZYLLogging(nullptr); }

LogSystemInterface* GetLogSystem() { return ZYLLogSystem.get(); }

void PushLogger(const std::shared_ptr<LogSystemInterface>& logSystem) {
  OldLogger = ZYLLogSystem;
  ZYLLogSystem = logSystem;
}

void PopLogger() {
  ZYLLogSystem = OldLogger;
  OldLogger = nullptr;
}

void InitializeCRTLogging(const std::shared_ptr<CRTLogSystemInterface>& crtLogSystem) { CRTLogSystem = crtLogSystem; }

void ShutdownCRTLogging() { CRTLogSystem = nullptr; }

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl

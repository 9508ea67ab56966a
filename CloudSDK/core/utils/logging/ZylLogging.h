// The process-wide log system holders and the call-site macros: a message is
// built only when a log system is installed and its level admits it.
#pragma once

#include <memory>
#include <sstream>

#include "core/utils/logging/LogSystemInterface.h"

namespace Zyl {
namespace Utils {
namespace Logging {

class CRTLogSystemInterface;

void InitializeZYLLogging(const std::shared_ptr<LogSystemInterface>& logSystem);
void ShutdownZYLLogging();
// Unowned; installing and removing happen only at start-up and shut-down.
LogSystemInterface* GetLogSystem();
// One level of saving only.
void PushLogger(const std::shared_ptr<LogSystemInterface>& logSystem);
void PopLogger();

void InitializeCRTLogging(const std::shared_ptr<CRTLogSystemInterface>& crtLogSystem);
void ShutdownCRTLogging();

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl

#define ZYL_LOG(level, tag, ...) \
  do { \
    ::Zyl::Utils::Logging::LogSystemInterface* zylLogSystem = ::Zyl::Utils::Logging::GetLogSystem(); \
    if (zylLogSystem != nullptr && zylLogSystem->GetLogLevel() >= (level)) { \
      zylLogSystem->Log((level), (tag), __VA_ARGS__); \
    } \
  } while (0)

#define ZYL_LOGSTREAM(level, tag, streamExpression) \
  do { \
    ::Zyl::Utils::Logging::LogSystemInterface* zylLogSystem = ::Zyl::Utils::Logging::GetLogSystem(); \
    if (zylLogSystem != nullptr && zylLogSystem->GetLogLevel() >= (level)) { \
      std::ostringstream zylLogStream; \
      zylLogStream << streamExpression; \
      zylLogSystem->LogStream((level), (tag), zylLogStream); \
    } \
  } while (0)

#define ZYL_LOGSTREAM_FATAL(tag, s) ZYL_LOGSTREAM(::Zyl::Utils::Logging::LogLevel::Fatal, tag, s)
#define ZYL_LOGSTREAM_ERROR(tag, s) ZYL_LOGSTREAM(::Zyl::Utils::Logging::LogLevel::Error, tag, s)
#define ZYL_LOGSTREAM_WARN(tag, s) ZYL_LOGSTREAM(::Zyl::Utils::Logging::LogLevel::Warn, tag, s)
#define ZYL_LOGSTREAM_INFO(tag, s) ZYL_LOGSTREAM(::Zyl::Utils::Logging::LogLevel::Info, tag, s)
#define ZYL_LOGSTREAM_DEBUG(tag, s) ZYL_LOGSTREAM(::Zyl::Utils::Logging::LogLevel::Debug, tag, s)
#define ZYL_LOGSTREAM_TRACE(tag, s) ZYL_LOGSTREAM(::Zyl::Utils::Logging::LogLevel::Trace, tag, s)

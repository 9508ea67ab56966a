#include "core/utils/logging/CRTLogSystem.h"

#include <cstdio>
#include <sstream>

#include "core/memory/ZylMemory.h"
#include "core/utils/Array.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Utils {
namespace Logging {

namespace {

DefaultCRTLogSystem* Impl(zyl_logger* logger) { return static_cast<DefaultCRTLogSystem*>(logger->p_impl); }

int s_zylCrtLoggerLog(zyl_logger* logger, zyl_log_level logLevel, zyl_log_subject_t subject, const char* format,
                      ...) {
  va_list args;
  va_start(args, format);
  Impl(logger)->Log(static_cast<LogLevel>(logLevel), zyl_log_subject_name(subject), format, args);
  va_end(args);
  return 0;
}

zyl_log_level s_zylCrtLoggerGetLogLevel(zyl_logger* logger, zyl_log_subject_t) {
  return static_cast<zyl_log_level>(Impl(logger)->GetLogLevel());
}

void s_zylCrtLoggerCleanUp(zyl_logger*) {}

int s_zylCrtLoggerSetLogLevel(zyl_logger* logger, zyl_log_level logLevel) {
  Impl(logger)->SetLogLevel(static_cast<LogLevel>(logLevel));
  return 0;
}

const zyl_logger_vtable s_crtLoggerVtable = {s_zylCrtLoggerLog, s_zylCrtLoggerGetLogLevel, s_zylCrtLoggerCleanUp,
                                             s_zylCrtLoggerSetLogLevel};

}  // namespace

DefaultCRTLogSystem::DefaultCRTLogSystem(LogLevel logLevel) : m_logLevel(logLevel) {
  m_logger.vtable = &s_crtLoggerVtable;
  m_logger.allocator = Zyl::get_zyl_allocator();
  m_logger.p_impl = this;
  zyl_logger_set(&m_logger);
}

DefaultCRTLogSystem::~DefaultCRTLogSystem() {
  if (zyl_logger_get() == &m_logger) {
    zyl_logger_set(nullptr);
    zyl_logger_clean_up(&m_logger);
  }
}

void DefaultCRTLogSystem::Log(LogLevel logLevel, const char* subjectName, const char* formatStr, va_list args) {
  LogSystemInterface* logSystem = GetLogSystem();
  if (logSystem == nullptr) return;
  va_list sizing;
  va_copy(sizing, args);
  const int needed = std::vsnprintf(nullptr, 0, formatStr, sizing);
  va_end(sizing);
  std::ostringstream message;
  if (needed > 0) {
    Array<char> buffer(static_cast<uint32_t>(needed) + 1);
    if (buffer.GetData() != nullptr) {
      std::vsnprintf(buffer.GetData(), buffer.GetSize(), formatStr, args);
      message.write(buffer.GetData(), needed);
    }
  }
  logSystem->LogStream(logLevel, subjectName, message);
}

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl

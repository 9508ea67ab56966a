// DSLogger: the driver log and the per-connection logs. Lines that pass the
// level and namespace filters go, one at a time and whole, to a rotating file
// logger; a connection's logging keys can replace that file logger.
#pragma once

#include <cstdarg>

#include "CriticalSection.h"
#include "DSIConnSettings.h"
#include "DSILogger.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DriverSupport {

class DSFileLogger;

class DSLogger : public DSI::DSILogger {
public:
    // Configured from the driver-wide settings.
    explicit DSLogger(const Support::talvik_wstring& in_logFileName);
    ~DSLogger() override;

    DSLogger(const DSLogger&) = delete;
    DSLogger& operator=(const DSLogger&) = delete;

    void LogLine(Support::LogLevel in_logLevel, const char* in_namespace, const char* in_className,
                 const char* in_functionName, const char* in_messageFormat,
                 va_list in_args) override __attribute__((format(printf, 6, 0)));

    // With "LogLevel" among the settings, switches to a new file logger built
    // from the connection's LogLevel, UseLogPrefix, LogPath, LogFileCount and
    // LogFileSize (with this logger's defaults, not the driver-wide values).
    void UpdateLoggingConfigs(const DSI::DSIConnSettingRequestMap& in_settings);

    // Accepted and unused: no line carries the id.
    void SetActivityId(const Support::talvik_wstring& in_activityId);

private:
    const Support::talvik_wstring m_logFileName;
    Support::talvik_wstring m_logPrefix;
    DSFileLogger* m_fileLogger;
    Support::CriticalSection m_criticalSection;
};
}  // namespace DriverSupport
}  // namespace Talvik

// DSILogger: the base of the system's loggers. It holds the level, the
// namespace filter and the locale, decides whether a call is written and hands
// each accepted call to LogLine.
#pragma once

#include <atomic>
#include <cstdarg>
#include <string>

#include "ILogger.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class DSILogger : public Support::ILogger {
public:
    // Level from "LogLevel", filter from "LogNamespace", locale from "DriverLocale".
    DSILogger();
    // Locale from "DriverLocale". A level above 6 stops the process.
    DSILogger(Support::LogLevel in_logLevel, const std::string& in_logNamespace);
    DSILogger(Support::LogLevel in_logLevel, const std::string& in_logNamespace,
              const std::string& in_locale);
    ~DSILogger() override;

    std::string GetLocale() const override { return m_locale; }
    Support::LogLevel GetLogLevel() const override
    {
        return m_logLevel.load(std::memory_order_relaxed);
    }

    void LogDebug(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_messageFormat, ...) override
        __attribute__((format(printf, 5, 6)));
    void LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const Support::ErrorException& in_exception) override;
    void LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_messageFormat, ...) override
        __attribute__((format(printf, 5, 6)));
    void LogFatal(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_messageFormat, ...) override
        __attribute__((format(printf, 5, 6)));
    void LogFunctionEntrance(const char* in_namespace, const char* in_className,
                             const char* in_functionName) override;
    void LogInfo(const char* in_namespace, const char* in_className, const char* in_functionName,
                 const char* in_messageFormat, ...) override
        __attribute__((format(printf, 5, 6)));
    void LogTrace(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_messageFormat, ...) override
        __attribute__((format(printf, 5, 6)));
    void LogWarning(const char* in_namespace, const char* in_className,
                    const char* in_functionName, const char* in_messageFormat, ...) override
        __attribute__((format(printf, 5, 6)));

    void SetLocale(const std::string& in_locale) override { m_locale = in_locale; }
    // Other threads may be logging meanwhile: the level is atomic.
    void SetLogLevel(Support::LogLevel in_logLevel) override
    {
        m_logLevel.store(in_logLevel, std::memory_order_relaxed);
    }

    // Writes one accepted call.
    virtual void LogLine(Support::LogLevel in_logLevel, const char* in_namespace,
                         const char* in_className, const char* in_functionName,
                         const char* in_messageFormat, va_list in_args)
        __attribute__((format(printf, 6, 0))) = 0;

    // "LOG_" prefixes are skipped for names; "Off".."Trace" or "0".."6" in any
    // case; otherwise the whole text as a decimal number clamped to 0..6;
    // empty or unreadable text gives 0.
    static Support::LogLevel ConvertStringToLogLevel(const std::string& in_text);
    static Support::LogLevel ConvertStringToLogLevel(const Support::talvik_wstring& in_text);
    // The five-character tag of a level ("UNKWN" for an unknown one).
    static const char* ConvertLogLevelToCString(Support::LogLevel in_logLevel);
    static std::string ConvertLogLevelToString(Support::LogLevel in_logLevel);

    // Whether the namespace begins with the filter (an empty filter takes all).
    static bool IsInNamespace(const std::string& in_filter, const char* in_namespace);
    // The text an exception is logged with: its message through the driver's
    // message source when a driver is installed, else its own description.
    static std::string GetExceptionText(const Support::ErrorException& in_exception,
                                        const std::string& in_locale);

protected:
    const std::string& GetLogNamespace() const { return m_logNamespace; }

    // Whether a call at the level from the namespace is written.
    bool IsWritten(Support::LogLevel in_logLevel, const char* in_namespace) const
    {
        return GetLogLevel() >= in_logLevel && IsInNamespace(m_logNamespace, in_namespace);
    }

private:
    std::atomic<Support::LogLevel> m_logLevel;
    std::string m_logNamespace;
    std::string m_locale;
};

namespace Impl {

// The local time of now with milliseconds, as "Mar 05 14:03:27.042".
void AppendTimeWithMilliseconds(std::string& io_text);
// The local time of now in whole seconds, as "Mar 05 14:03:27".
void AppendTimeInSeconds(std::string& io_text);
// Appends a caller's name to a printf format, doubling every "%" so that the
// name is printed as it stands.
void AppendAsFormatText(std::string& io_format, const char* in_text);
// The five-character tag, the thread id and the caller's qualified name, each
// followed by in_separator (the class and function only when in_namespace is
// null).
void AppendTagThreadAndCaller(std::string& io_format, Support::LogLevel in_logLevel,
                              const char* in_separator, const char* in_namespace,
                              const char* in_className, const char* in_functionName);
// The common line: the time (with or without milliseconds), tag, thread id,
// "namespace::class::function: " and the caller's format.
void AppendStandardLine(std::string& io_format, bool in_withMilliseconds,
                        Support::LogLevel in_logLevel, const char* in_namespace,
                        const char* in_className, const char* in_functionName,
                        const char* in_messageFormat);

}  // namespace Impl
}  // namespace DSI
}  // namespace Talvik

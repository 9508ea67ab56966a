// DSILog: a self-contained logger that appends to one plain file (or writes
// to standard error when the file cannot be opened), under its own lock and
// without rotation.
#pragma once

#include <cstdio>
#include <string>

#include "CriticalSection.h"
#include "ILogger.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class DSILog : public Support::ILogger {
public:
    // Level from "LogLevel", the file in the log folder, filter from
    // "LogNamespace"; an empty name stops the process. Opens the file at once
    // unless the level is 0.
    explicit DSILog(const Support::talvik_wstring& in_fileName);
    // The path as given.
    DSILog(const std::string& in_filePath, Support::LogLevel in_logLevel,
           const std::string& in_logNamespace);
    ~DSILog() override;

    DSILog(const DSILog&) = delete;
    DSILog& operator=(const DSILog&) = delete;

    std::string GetLocale() const override { return m_locale; }
    Support::LogLevel GetLogLevel() const override { return m_level; }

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
    // A level other than 0 opens the output when none is open; 0 closes it.
    void SetLogLevel(Support::LogLevel in_logLevel) override;
    virtual void SetLogNamespace(const std::string& in_logNamespace)
    {
        m_logNamespace = in_logNamespace;
    }
    // Reopens the output on the new name when the level is not 0.
    virtual void SetFilename(const Support::talvik_wstring& in_fileName);
    // The printf format of one line: time in seconds, tag, thread id,
    // "namespace::class::function: ", the caller's format and a line feed.
    virtual void FormatLogLine(std::string& io_format, Support::LogLevel in_logLevel,
                               const char* in_namespace, const char* in_className,
                               const char* in_functionName, const char* in_messageFormat);

    bool IsInNamespace(const char* in_namespace) const;
    // The level is not 0 and at least in_logLevel.
    bool IsInLevel(Support::LogLevel in_logLevel) const;

private:
    void OpenOutput();
    void CloseOutput();
    void WriteLine(Support::LogLevel in_logLevel, const char* in_namespace,
                   const char* in_className, const char* in_functionName,
                   const char* in_messageFormat, va_list in_args)
        __attribute__((format(printf, 6, 0)));

    FILE* m_file;
    Support::LogLevel m_level;
    Support::talvik_wstring m_fileName;
    std::string m_logNamespace;
    Support::CriticalSection m_lock;
    bool m_ownsFile;
    std::string m_locale;
};

}  // namespace DSI
}  // namespace Talvik

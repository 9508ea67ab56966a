// SharedFileLogger: several loggers on one rotating file, each marking its
// lines with a prefix of its own; fields are joined by a separator.
#pragma once

#include "DSILogger.h"

namespace Talvik {
namespace Support {
class FileHandler;
}

namespace DSI {

class SharedFileLogger : public DSILogger {
public:
    // Settings-driven level and filter; the file lies in the log folder.
    SharedFileLogger(const Support::talvik_wstring& in_fileName, const std::string& in_prefix,
                     const std::string& in_separator);
    SharedFileLogger(const Support::talvik_wstring& in_fileName, const std::string& in_prefix,
                     Support::LogLevel in_logLevel, const std::string& in_logNamespace,
                     const std::string& in_separator);
    // On the other logger's file, with its separator.
    SharedFileLogger(const SharedFileLogger& in_other, const std::string& in_prefix);
    SharedFileLogger(const SharedFileLogger& in_other, const std::string& in_prefix,
                     Support::LogLevel in_logLevel, const std::string& in_logNamespace);
    ~SharedFileLogger() override;

    SharedFileLogger(const SharedFileLogger&) = delete;
    SharedFileLogger& operator=(const SharedFileLogger&) = delete;

    void LogLine(Support::LogLevel in_logLevel, const char* in_namespace, const char* in_className,
                 const char* in_functionName, const char* in_messageFormat,
                 va_list in_args) override __attribute__((format(printf, 6, 0)));

    // Prefix, time in seconds, tag, thread id, "class::function" and the
    // caller's format, joined by the separator; the namespace is left out.
    void CreateFormatString(std::string& io_format, Support::LogLevel in_logLevel,
                            const char* in_className, const char* in_functionName,
                            const char* in_messageFormat) const;

private:
    std::string m_prefix;
    std::string m_separator;
    Support::FileHandler* m_fileHandler;
};

}  // namespace DSI
}  // namespace Talvik

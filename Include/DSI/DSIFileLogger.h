// DSIFileLogger: a DSILogger that writes its lines to a rotating log file,
// falling back to standard error when the file cannot be written.
#pragma once

#include <cstdint>

#include "DSILogger.h"

namespace Talvik {
namespace Support {
class FileHandler;
}

namespace DSI {

// Limits used when "LogFileSize" and "LogFileCount" are empty or unreadable.
static const uint32_t DSI_DEFAULT_LOG_FILE_SIZE = 20971520;
static const uint32_t DSI_DEFAULT_LOG_FILE_COUNT = 50;

class DSIFileLogger : public DSILogger {
public:
    // Settings-driven: the file lies in the log folder ("LogPath", or ".").
    explicit DSIFileLogger(const Support::talvik_wstring& in_fileName);
    // The path as given; size and count from the settings.
    DSIFileLogger(const Support::talvik_wstring& in_filePath, Support::LogLevel in_logLevel,
                  const std::string& in_logNamespace);
    DSIFileLogger(const Support::talvik_wstring& in_filePath, Support::LogLevel in_logLevel,
                  const std::string& in_logNamespace, uint32_t in_maxFileSize,
                  uint32_t in_maxFileCount);
    ~DSIFileLogger() override;

    DSIFileLogger(const DSIFileLogger&) = delete;
    DSIFileLogger& operator=(const DSIFileLogger&) = delete;

    void LogLine(Support::LogLevel in_logLevel, const char* in_namespace, const char* in_className,
                 const char* in_functionName, const char* in_messageFormat,
                 va_list in_args) override __attribute__((format(printf, 6, 0)));

    // Appends the printf format of one line: time with milliseconds, tag,
    // thread id, "namespace::class::function: " and the caller's format.
    virtual void CreateFormatString(std::string& io_format, Support::LogLevel in_logLevel,
                                    const char* in_namespace, const char* in_className,
                                    const char* in_functionName, const char* in_messageFormat);

    void SetFilename(const Support::talvik_wstring& in_filePath);

    // The settings store's log folder: "LogPath" (or "."), then "/".
    static Support::talvik_wstring GetLogFolder();
    static uint32_t GetMaxFileSizeSetting();
    static uint32_t GetMaxFileCountSetting();

private:
    Support::FileHandler* m_fileHandler;
};

namespace Impl {

// The write step of both file loggers (DSIFileLogger and SharedFileLogger):
// writes a formatted line through the handler; when it cannot write, answers
// false or throws, writes the line and a line feed to standard error instead.
// The arguments are copied before the first use, so the fallback formats
// them too.
void WriteFormattedLine(Support::FileHandler& in_handler, const char* in_format, va_list in_args)
    __attribute__((format(printf, 2, 0)));

}  // namespace Impl
}  // namespace DSI
}  // namespace Talvik

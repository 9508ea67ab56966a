/*
 * Sends accepted log lines to a reference-counted FileHandler and falls back to stderr when the
 * handler does not write them. LogLine first builds one printf format from time stamp, level,
 * thread, caller and message, then passes it with the unread arguments to
 * Impl::WriteFormattedLine, which SharedFileLogger uses too. The static getters turn the driver
 * settings into log folder, file size and file count, and SharedFileLogger creates its handler
 * from the same values.
 */
#include "DSIFileLogger.h"

#include <cstdio>

#include "ErrorException.h"
#include "FileHandler.h"
#include "ILogger.h"
#include "TalvikSettingReader.h"
#include "trace.h"

namespace Talvik {
namespace DSI {

using Support::FileHandler;
using Support::TalvikSettingReader;
using Support::talvik_wstring;

// Takes a bare file name and puts the configured log folder in front of it, while the other
// constructors use their path as given. Level and namespace come from the settings here.
DSIFileLogger::DSIFileLogger(const talvik_wstring& in_fileName)
    : DSILogger(),
      m_fileHandler(new FileHandler(GetLogFolder() + in_fileName, GetMaxFileSizeSetting(),
                                    GetMaxFileCountSetting()))
{
    // This reference is the one the destructor gives back with Release; the two must stay paired.
    m_fileHandler->Retain();
}

// Delegating keeps creation and Retain together, so the handler is retained once.
DSIFileLogger::DSIFileLogger(const talvik_wstring& in_filePath, Support::LogLevel in_logLevel,
                             const std::string& in_logNamespace)
    : DSIFileLogger(in_filePath, in_logLevel, in_logNamespace, GetMaxFileSizeSetting(),
                    GetMaxFileCountSetting())
{
}

DSIFileLogger::DSIFileLogger(const talvik_wstring& in_filePath, Support::LogLevel in_logLevel,
                             const std::string& in_logNamespace, uint32_t in_maxFileSize,
                             uint32_t in_maxFileCount)
    : DSILogger(in_logLevel, in_logNamespace),
      m_fileHandler(new FileHandler(in_filePath, in_maxFileSize, in_maxFileCount))
{
    m_fileHandler->Retain();
}

DSIFileLogger::~DSIFileLogger() { m_fileHandler->Release(); }

void DSIFileLogger::LogLine(Support::LogLevel in_logLevel, const char* in_namespace,
                            const char* in_className, const char* in_functionName,
                            const char* in_messageFormat, va_list in_args)
{
    std::string format;
    format.reserve(256);
    CreateFormatString(format, in_logLevel, in_namespace, in_className, in_functionName,
                       in_messageFormat);
    Impl::WriteFormattedLine(*m_fileHandler, format.c_str(), in_args);
}

void DSIFileLogger::CreateFormatString(std::string& io_format, Support::LogLevel in_logLevel,
                                       const char* in_namespace, const char* in_className,
                                       const char* in_functionName, const char* in_messageFormat)
{
    Impl::AppendStandardLine(io_format, true, in_logLevel, in_namespace, in_className,
                             in_functionName, in_messageFormat);
}

void DSIFileLogger::SetFilename(const talvik_wstring& in_filePath)
{
    m_fileHandler->SetFilepath(in_filePath);
}

talvik_wstring DSIFileLogger::GetLogFolder()
{
    const std::string folder = TalvikSettingReader::GetLogPath();
    return talvik_wstring(reinterpret_cast<const unsigned char*>(folder.data()),
                          static_cast<int>(folder.size()), Support::ENC_UTF_8);
}

uint32_t DSIFileLogger::GetMaxFileSizeSetting()
{
    return FileHandler::ConvertStringToMaxFileSize(TalvikSettingReader::GetLogFileSize(),
                                                   DSI_DEFAULT_LOG_FILE_SIZE);
}

uint32_t DSIFileLogger::GetMaxFileCountSetting()
{
    return FileHandler::ConvertStringToMaxFileCount(TalvikSettingReader::GetLogFileCount(),
                                                    DSI_DEFAULT_LOG_FILE_COUNT);
}

namespace Impl {

void WriteFormattedLine(FileHandler& in_handler, const char* in_format, va_list in_args)
{
    va_list fileArgs;
    // A va_list that has been walked cannot be read again. Each attempt therefore works on its own
    // copy, and stderr still gets all arguments after a file write that used up fileArgs.
    va_copy(fileArgs, in_args);
    bool written = false;
    try {
        if (in_handler.CanWrite())
            written = in_handler.WriteFormattedLine(in_format, fileArgs, true);
    } catch (...) {
        // The failure is at most traced and then dropped, so an exception from the handler does
        // not reach the code that logs. The inner catch does the same for a failure while tracing.
        if (talvik_trace_enabled(1)) {
            try {
                Support::ErrorException error(
                    Support::ErrorException::GetCurrentExceptionAsErrorException());
                Support::Impl::TraceError(__func__, __FILE__, __LINE__, error);
            } catch (...) {
            }
        }
    }
    va_end(fileArgs);
    if (written)
        return;
    va_list errArgs;
    va_copy(errArgs, in_args);
    vfprintf(stderr, in_format, errArgs);
    va_end(errArgs);
    // AppendStandardLine ends no line, so the newline is added here.
    fputc('\n', stderr);
    fflush(stderr);
}

}  // namespace Impl
}  // namespace DSI
}  // namespace Talvik

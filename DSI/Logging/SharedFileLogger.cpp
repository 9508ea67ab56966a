/*
 * Lets several loggers, each with its own prefix, write into one log file through one FileHandler.
 * The first logger creates the handler, and further ones are constructed from an existing logger
 * and share its handler by reference count, so they may be destroyed in any order. Each line is
 * built as a printf format whose fields are joined by the logger's separator, then written by the
 * same Impl::WriteFormattedLine that DSIFileLogger uses.
 */
#include "SharedFileLogger.h"

#include "DSIFileLogger.h"
#include "FileHandler.h"

namespace Talvik {
namespace DSI {

using Support::FileHandler;
using Support::talvik_wstring;

namespace {

// Returns the handler already retained, so the new logger owns one reference from the start.
FileHandler* MakeHandler(const talvik_wstring& in_fileName)
{
    FileHandler* handler =
        new FileHandler(DSIFileLogger::GetLogFolder() + in_fileName,
                        DSIFileLogger::GetMaxFileSizeSetting(),
                        DSIFileLogger::GetMaxFileCountSetting());
    handler->Retain();
    return handler;
}

// Adds a reference for the new logger, which its destructor gives back.
FileHandler* Share(FileHandler* in_handler)
{
    in_handler->Retain();
    return in_handler;
}

}  // namespace

SharedFileLogger::SharedFileLogger(const talvik_wstring& in_fileName, const std::string& in_prefix,
                                   const std::string& in_separator)
    : DSILogger(), m_prefix(in_prefix), m_separator(in_separator),
      m_fileHandler(MakeHandler(in_fileName))
{
}

SharedFileLogger::SharedFileLogger(const talvik_wstring& in_fileName, const std::string& in_prefix,
                                   Support::LogLevel in_logLevel,
                                   const std::string& in_logNamespace,
                                   const std::string& in_separator)
    : DSILogger(in_logLevel, in_logNamespace), m_prefix(in_prefix), m_separator(in_separator),
      m_fileHandler(MakeHandler(in_fileName))
{
}

// Only the separator and the file handler are taken over from in_other. Level and namespace are
// read from the settings again, even if in_other was given its own.
SharedFileLogger::SharedFileLogger(const SharedFileLogger& in_other, const std::string& in_prefix)
    : DSILogger(), m_prefix(in_prefix), m_separator(in_other.m_separator),
      m_fileHandler(Share(in_other.m_fileHandler))
{
}

SharedFileLogger::SharedFileLogger(const SharedFileLogger& in_other, const std::string& in_prefix,
                                   Support::LogLevel in_logLevel,
                                   const std::string& in_logNamespace)
    : DSILogger(in_logLevel, in_logNamespace), m_prefix(in_prefix),
      m_separator(in_other.m_separator), m_fileHandler(Share(in_other.m_fileHandler))
{
}

// Gives back this logger's one reference; loggers that share the handler hold their own.
SharedFileLogger::~SharedFileLogger() { m_fileHandler->Release(); }

// The namespace has already served its purpose in the filter and is not printed.
void SharedFileLogger::LogLine(Support::LogLevel in_logLevel, const char*,
                               const char* in_className, const char* in_functionName,
                               const char* in_messageFormat, va_list in_args)
{
    std::string format;
    format.reserve(256);
    CreateFormatString(format, in_logLevel, in_className, in_functionName, in_messageFormat);
    Impl::WriteFormattedLine(*m_fileHandler, format.c_str(), in_args);
}

void SharedFileLogger::CreateFormatString(std::string& io_format, Support::LogLevel in_logLevel,
                                          const char* in_className, const char* in_functionName,
                                          const char* in_messageFormat) const
{
    std::string separator;
    // Escaped once here, because the separator is put into the format several times and
    // AppendTagThreadAndCaller adds it unchanged. A separator of "%" becomes "%%" and prints as
    // "%".
    Impl::AppendAsFormatText(separator, m_separator.c_str());
    Impl::AppendAsFormatText(io_format, m_prefix.c_str());
    io_format += separator;
    Impl::AppendTimeInSeconds(io_format);
    io_format += separator;
    // With "|" as separator the line reads prefix|time|ERROR|1234|Class::Func|message. The null
    // namespace leaves out the part before the class.
    Impl::AppendTagThreadAndCaller(io_format, in_logLevel, separator.c_str(), nullptr,
                                   in_className, in_functionName);
    io_format += separator;
    if (in_messageFormat)
        io_format += in_messageFormat;
}

}  // namespace DSI
}  // namespace Talvik

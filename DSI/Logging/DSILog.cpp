/*
 * Writes log lines straight to a stdio stream: the named file, or stderr if that cannot be opened.
 * A log call passes the level and namespace filters first, then WriteLine formats the line outside
 * the lock and prints it inside. The constructors, SetLogLevel and SetFilename keep the stream in
 * step with the level: it is open while the level is not LOG_OFF and null otherwise. m_lock guards
 * changes to the stream as well as the printing, so a line is not written to a stream that is
 * being closed.
 */
#include "DSILog.h"

#include <cstdarg>

#include "DSIFileLogger.h"
#include "DSILogger.h"
#include "ErrorException.h"
#include "TalvikAbort.h"
#include "TalvikSettingReader.h"

namespace Talvik {
namespace DSI {

using Support::CriticalSectionLock;
using Support::LOG_OFF;
using Support::LogLevel;
using Support::TalvikSettingReader;

namespace {

// Checks the bare name before the folder is added, since the joined path would hide an empty name.
Support::talvik_wstring FolderAndName(const Support::talvik_wstring& in_fileName)
{
    TALVIK_ASSERT(0 < in_fileName.GetLength());
    return DSIFileLogger::GetLogFolder() + in_fileName;
}

// Lets the constructor check the path inside its initializer list, before m_fileName is built from
// it.
const std::string& CheckedName(const std::string& in_fileName)
{
    TALVIK_ASSERT(!in_fileName.empty());
    return in_fileName;
}

}  // namespace

DSILog::DSILog(const Support::talvik_wstring& in_fileName)
    : m_file(nullptr),
      m_level(DSILogger::ConvertStringToLogLevel(TalvikSettingReader::GetLogLevel())),
      m_fileName(FolderAndName(in_fileName)),
      m_logNamespace(TalvikSettingReader::GetLogNamespace()),
      m_ownsFile(false),
      m_locale(TalvikSettingReader::GetDriverLocale())
{
    if (m_level != Support::LOG_OFF)
        OpenOutput();
}

DSILog::DSILog(const std::string& in_filePath, LogLevel in_logLevel,
               const std::string& in_logNamespace)
    : m_file(nullptr),
      m_level(in_logLevel),
      m_fileName(CheckedName(in_filePath)),
      m_logNamespace(in_logNamespace),
      m_ownsFile(false),
      m_locale(TalvikSettingReader::GetDriverLocale())
{
    if (m_level != Support::LOG_OFF)
        OpenOutput();
}

DSILog::~DSILog()
{
    CriticalSectionLock lock(m_lock);
    CloseOutput();
}

// Does nothing if a stream is already open, so going from one active level to another keeps the
// same file. After construction the caller must hold m_lock.
void DSILog::OpenOutput()
{
    TALVIK_ASSERT(LOG_OFF != m_level);
    if (m_file)
        return;
    if (0 < m_fileName.GetLength()) {
        const std::string path = m_fileName.GetAsAnsiString(Support::talvik_wstring::s_appCharEncoding);
        // Append mode keeps the lines of earlier runs.
        m_file = fopen(path.c_str(), "a+");
        if (m_file) {
            m_ownsFile = true;
            return;
        }
    }
    // stderr belongs to the process, so m_ownsFile stays false and CloseOutput will not close it.
    // The fallback lasts until SetFilename, or a switch to LOG_OFF and back, makes OpenOutput try
    // the file again.
    m_file = stderr;
    m_ownsFile = false;
}

void DSILog::CloseOutput()
{
    if (m_file && m_ownsFile) {
        fflush(m_file);
        fclose(m_file);
    }
    // Cleared in every case, because OpenOutput takes a non-null m_file as already open.
    m_file = nullptr;
    m_ownsFile = false;
}

void DSILog::SetLogLevel(LogLevel in_logLevel)
{
    CriticalSectionLock lock(m_lock);
    m_level = in_logLevel;
    if (m_level != Support::LOG_OFF)
        OpenOutput();
    else
        CloseOutput();
}

// The name is used as given, without the log folder that the first constructor adds. With logging
// off it is only stored, and the next SetLogLevel that turns logging on opens it.
void DSILog::SetFilename(const Support::talvik_wstring& in_fileName)
{
    CriticalSectionLock lock(m_lock);
    if (m_level != Support::LOG_OFF)
        CloseOutput();
    m_fileName = in_fileName;
    if (m_level != Support::LOG_OFF)
        OpenOutput();
}

bool DSILog::IsInNamespace(const char* in_namespace) const
{
    return DSILogger::IsInNamespace(m_logNamespace, in_namespace);
}

bool DSILog::IsInLevel(LogLevel in_logLevel) const
{
    // A higher level lets more through: at LOG_WARNING an error is written and an info line is
    // not. The first test keeps a log that is off from accepting LOG_OFF itself, which the
    // comparison alone would let pass.
    return m_level != Support::LOG_OFF && m_level >= in_logLevel;
}

void DSILog::FormatLogLine(std::string& io_format, LogLevel in_logLevel, const char* in_namespace,
                           const char* in_className, const char* in_functionName,
                           const char* in_messageFormat)
{
    Impl::AppendStandardLine(io_format, false, in_logLevel, in_namespace, in_className,
                             in_functionName, in_messageFormat);
    // With the newline in the format, a single vfprintf writes the whole line.
    io_format += '\n';
}

void DSILog::WriteLine(LogLevel in_logLevel, const char* in_namespace, const char* in_className,
                       const char* in_functionName, const char* in_messageFormat, va_list in_args)
{
    std::string format;
    format.reserve(256);
    FormatLogLine(format, in_logLevel, in_namespace, in_className, in_functionName,
                  in_messageFormat);
    CriticalSectionLock lock(m_lock);
    // The filters ran before the lock was taken, so another thread may have switched the log off
    // since; the line is then dropped.
    if (!m_file)
        return;
    vfprintf(m_file, format.c_str(), in_args);
    fflush(m_file);
}

// The filters come before va_start, so the early return leaves no va_list open and a rejected line
// costs no formatting. It must be a macro, because va_start has to run in the variadic function
// itself.
#define DSI_LOG_FORWARD(level)                                                                \
    if (!IsInLevel(level) || !IsInNamespace(in_namespace))                                    \
        return;                                                                               \
    va_list args;                                                                             \
    va_start(args, in_messageFormat);                                                         \
    WriteLine(level, in_namespace, in_className, in_functionName, in_messageFormat, args);    \
    va_end(args)

void DSILog::LogDebug(const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOG_FORWARD(Support::LOG_DEBUG);
}

void DSILog::LogError(const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOG_FORWARD(Support::LOG_ERROR);
}

void DSILog::LogFatal(const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOG_FORWARD(Support::LOG_FATAL);
}

void DSILog::LogInfo(const char* in_namespace, const char* in_className,
                     const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOG_FORWARD(Support::LOG_INFO);
}

void DSILog::LogTrace(const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOG_FORWARD(Support::LOG_TRACE);
}

void DSILog::LogWarning(const char* in_namespace, const char* in_className,
                        const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOG_FORWARD(Support::LOG_WARNING);
}

#undef DSI_LOG_FORWARD

void DSILog::LogError(const char* in_namespace, const char* in_className,
                      const char* in_functionName, const Support::ErrorException& in_exception)
{
    // Tested here as well as in the call below, so that the message text is not looked up for a
    // line nobody will see.
    if (!IsInLevel(Support::LOG_ERROR) || !IsInNamespace(in_namespace))
        return;
    const std::string text = DSILogger::GetExceptionText(in_exception, m_locale);
    // The text goes in as an argument, not as the format, so a '%' inside it prints as it is.
    LogError(in_namespace, in_className, in_functionName, "%s", text.c_str());
}

void DSILog::LogFunctionEntrance(const char* in_namespace, const char* in_className,
                                 const char* in_functionName)
{
    // Holds only for levels above LOG_DEBUG, which means LOG_TRACE; LogTrace then applies the
    // namespace filter.
    if (m_level > Support::LOG_DEBUG)
        LogTrace(in_namespace, in_className, in_functionName, "+++++ enter +++++");
}

}  // namespace DSI
}  // namespace Talvik

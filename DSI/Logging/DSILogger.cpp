/*
 * Holds what the loggers share: filtering by level and namespace, reading a level from text,
 * turning an exception into text, and the pieces of a log line. A public Log call is checked with
 * IsWritten and then handed as a va_list to LogLine, which DSIFileLogger and SharedFileLogger
 * implement. Those build a printf format with the Impl functions, so names put into it must be
 * escaped while the caller's message format must not be. DSILog is no DSILogger here but borrows
 * the same helpers, which keeps the line layout alike.
 */
#include "DSILogger.h"

#include <sys/time.h>

#include <cstring>
#include <ctime>

#include "DSIDriverSingleton.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "IMessageSource.h"
#include "NumberConverter.h"
#include "TalvikAbort.h"
#include "TalvikSettingReader.h"
#include "Thread.h"

namespace Talvik {
namespace DSI {

using Support::LogLevel;

namespace {

// Passes a valid level through, so it can sit in an initializer list and stop a bad level before
// m_logLevel is set.
LogLevel CheckedLevel(LogLevel in_logLevel)
{
    // Unsigned, so that a negative number is refused as well.
    if (static_cast<unsigned int>(in_logLevel) > static_cast<unsigned int>(Support::LOG_MAX))
        TALVIK_ABORT("Assertion Failed: %s",
                     "(\"Invalid Log Level\", (in_logLevel >= LOG_MIN) && (in_logLevel <= LOG_MAX))");
    return in_logLevel;
}

// Both tables are indexed by the LogLevel value, so their order must follow the enum: index 3 is
// "Warning" and "WARN ".
const char* const s_levelNames[] = {"Off", "Fatal", "Error", "Warning", "Info", "Debug", "Trace"};
// Padded to five characters, so that the columns after the tag line up.
const char* const s_levelTags[] = {"OFF  ", "FATAL", "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};

// Formats one "%b %d %H:%M:%S" stamp of the given local time.
void AppendStamp(std::string& io_text, time_t in_seconds)
{
    struct tm local;
    char buffer[64];
    // If the time cannot be converted or formatted, the stamp is left empty and the rest of the
    // line is still written.
    if (!localtime_r(&in_seconds, &local) ||
        0 == strftime(buffer, sizeof(buffer), "%b %d %H:%M:%S", &local))
        buffer[0] = '\0';
    io_text += buffer;
}

}  // namespace

// Takes level, namespace and locale from the driver settings; the other constructors take the
// level and namespace from the caller.
DSILogger::DSILogger()
    : m_logLevel(ConvertStringToLogLevel(Support::TalvikSettingReader::GetLogLevel())),
      m_logNamespace(Support::TalvikSettingReader::GetLogNamespace()),
      m_locale(Support::TalvikSettingReader::GetDriverLocale())
{
}

DSILogger::DSILogger(LogLevel in_logLevel, const std::string& in_logNamespace)
    : m_logLevel(CheckedLevel(in_logLevel)),
      m_logNamespace(in_logNamespace),
      m_locale(Support::TalvikSettingReader::GetDriverLocale())
{
}

DSILogger::DSILogger(LogLevel in_logLevel, const std::string& in_logNamespace,
                     const std::string& in_locale)
    : m_logLevel(CheckedLevel(in_logLevel)), m_logNamespace(in_logNamespace), m_locale(in_locale)
{
}

DSILogger::~DSILogger() {}

// Filters first, so a rejected call returns before va_start and needs no va_end. LogLine gets the
// open va_list and must not call va_end on it, since that is done here.
#define DSI_LOGGER_FORWARD(level)                                                             \
    if (!IsWritten(level, in_namespace))                                                      \
        return;                                                                               \
    va_list args;                                                                             \
    va_start(args, in_messageFormat);                                                         \
    LogLine(level, in_namespace, in_className, in_functionName, in_messageFormat, args);      \
    va_end(args)

void DSILogger::LogDebug(const char* in_namespace, const char* in_className,
                         const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOGGER_FORWARD(Support::LOG_DEBUG);
}

void DSILogger::LogError(const char* in_namespace, const char* in_className,
                         const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOGGER_FORWARD(Support::LOG_ERROR);
}

void DSILogger::LogFatal(const char* in_namespace, const char* in_className,
                         const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOGGER_FORWARD(Support::LOG_FATAL);
}

void DSILogger::LogInfo(const char* in_namespace, const char* in_className,
                        const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOGGER_FORWARD(Support::LOG_INFO);
}

void DSILogger::LogTrace(const char* in_namespace, const char* in_className,
                         const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOGGER_FORWARD(Support::LOG_TRACE);
}

void DSILogger::LogWarning(const char* in_namespace, const char* in_className,
                           const char* in_functionName, const char* in_messageFormat, ...)
{
    DSI_LOGGER_FORWARD(Support::LOG_WARNING);
}

#undef DSI_LOGGER_FORWARD

void DSILogger::LogError(const char* in_namespace, const char* in_className,
                         const char* in_functionName, const Support::ErrorException& in_exception)
{
    // Checked before the text is built, because that may involve the driver's message source.
    if (!IsWritten(Support::LOG_ERROR, in_namespace))
        return;
    const std::string text = GetExceptionText(in_exception, m_locale);
    // Passed through "%s", so a '%' in the message is not taken for a conversion.
    LogError(in_namespace, in_className, in_functionName, "%s", text.c_str());
}

void DSILogger::LogFunctionEntrance(const char* in_namespace, const char* in_className,
                                    const char* in_functionName)
{
    // True only at LOG_TRACE, the one level above LOG_DEBUG.
    if (GetLogLevel() > Support::LOG_DEBUG)
        LogTrace(in_namespace, in_className, in_functionName, "+++++ enter +++++");
}

std::string DSILogger::GetExceptionText(const Support::ErrorException& in_exception,
                                        const std::string& in_locale)
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    // Without a driver there is no message source to translate the key, so the exception's own
    // string form is logged.
    if (!driver)
        return in_exception.ToString().GetAsAnsiString(Support::ENC_UTF_8);
    Support::SharedPtr<Support::IMessageSource> msgSource = driver->GetMessageSource();
    TALVIK_ASSERT(msgSource);
    // GetMessageText caches the text on the exception; the logged exception
    // itself stays as the caller made it.
    Support::ErrorException copy(in_exception);
    return copy.GetMessageText(msgSource, in_locale).GetAsAnsiString(Support::ENC_UTF_8);
}

// A plain prefix test: the filter "Talvik" accepts "Talvik::DSI" and also "TalvikX". An empty
// filter accepts everything, even a null namespace, which any other filter refuses.
bool DSILogger::IsInNamespace(const std::string& in_filter, const char* in_namespace)
{
    if (in_filter.empty())
        return true;
    return in_namespace && 0 == strncmp(in_namespace, in_filter.c_str(), in_filter.size());
}

// Accepts a level name in any case, a digit, or either of them after "LOG_": "debug", "LOG_DEBUG",
// "5" and "LOG_5" all give LOG_DEBUG. Other numbers are clamped to the valid range, and text that
// is no number turns logging off.
LogLevel DSILogger::ConvertStringToLogLevel(const std::string& in_text)
{
    const char* name = in_text.c_str();
    // The length test leaves a bare "LOG_" whole instead of cutting it down to an empty name.
    if (in_text.size() > 4 && 0 == strncasecmp(name, "LOG_", 4))
        name += 4;
    for (int level = Support::LOG_MIN; level <= Support::LOG_MAX; ++level) {
        // One character is enough for the number, as the highest level in the name table is 6.
        const char digit[2] = {static_cast<char>('0' + level), '\0'};
        if (0 == strcasecmp(name, s_levelNames[level]) || 0 == strcmp(name, digit))
            return static_cast<LogLevel>(level);
    }
    if (in_text.empty())
        return Support::LOG_OFF;

    // The whole text as received: "LOG_9" is no number and gives 0.
    int32_t value = 0;
    try {
        value = Support::NumberConverter::ConvertStringToInt32(in_text, true);
    } catch (const Support::ErrorException&) {
        return Support::LOG_OFF;
    }
    // Numbers the loop did not match are clamped here: "-3" gives LOG_OFF and "42" gives LOG_MAX.
    if (value < 0)
        return Support::LOG_OFF;
    if (value > Support::LOG_MAX)
        return Support::LOG_MAX;
    return static_cast<LogLevel>(value);
}

LogLevel DSILogger::ConvertStringToLogLevel(const Support::talvik_wstring& in_text)
{
    return ConvertStringToLogLevel(in_text.GetAsAnsiString(Support::ENC_UTF_8));
}

const char* DSILogger::ConvertLogLevelToCString(LogLevel in_logLevel)
{
    // The unsigned cast turns a negative level into a huge one, so a single comparison protects
    // the table from both ends.
    const unsigned int level = static_cast<unsigned int>(in_logLevel);
    return level <= static_cast<unsigned int>(Support::LOG_MAX) ? s_levelTags[level] : "UNKWN";
}

std::string DSILogger::ConvertLogLevelToString(LogLevel in_logLevel)
{
    return ConvertLogLevelToCString(in_logLevel);
}

namespace Impl {

void AppendTimeWithMilliseconds(std::string& io_text)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    AppendStamp(io_text, now.tv_sec);
    // The microseconds are cut, not rounded: 45678 gives 45, printed as ".045" with its leading
    // zero. Rounding up could reach 1000, which does not fit three digits.
    const unsigned int millis = static_cast<unsigned int>(now.tv_usec / 1000) % 1000;
    const char text[5] = {'.', static_cast<char>('0' + millis / 100),
                          static_cast<char>('0' + millis / 10 % 10),
                          static_cast<char>('0' + millis % 10), '\0'};
    io_text += text;
}

void AppendTimeInSeconds(std::string& io_text) { AppendStamp(io_text, time(nullptr)); }

// Names, prefixes and separators become part of the line's printf format: a
// '%' in one is doubled so that it prints as itself instead of reading an
// argument that was never passed.
void AppendAsFormatText(std::string& io_format, const char* in_text)
{
    if (!in_text)
        return;
    for (const char* at = in_text; *at; ++at) {
        if (*at == '%')
            io_format += '%';
        io_format += *at;
    }
}

// Appends, for example, "ERROR 1234 Ns::Class::Func" with a blank as separator. The separator goes
// into the format as it is, so a caller whose separator may hold a '%' must escape it first. A
// null namespace is left out together with its "::".
void AppendTagThreadAndCaller(std::string& io_format, LogLevel in_logLevel,
                              const char* in_separator, const char* in_namespace,
                              const char* in_className, const char* in_functionName)
{
    io_format += DSILogger::ConvertLogLevelToCString(in_logLevel);
    io_format += in_separator;
    io_format += std::to_string(static_cast<unsigned long long>(Support::Thread::GetThreadId()));
    io_format += in_separator;
    if (in_namespace) {
        AppendAsFormatText(io_format, in_namespace);
        io_format += "::";
    }
    AppendAsFormatText(io_format, in_className);
    io_format += "::";
    AppendAsFormatText(io_format, in_functionName);
}

void AppendStandardLine(std::string& io_format, bool in_withMilliseconds, LogLevel in_logLevel,
                        const char* in_namespace, const char* in_className,
                        const char* in_functionName, const char* in_messageFormat)
{
    if (in_withMilliseconds)
        AppendTimeWithMilliseconds(io_format);
    else
        AppendTimeInSeconds(io_format);
    io_format += ' ';
    // A null namespace becomes an empty one here, so the "::" after it stays and the caller reads
    // "::Class::Func".
    AppendTagThreadAndCaller(io_format, in_logLevel, " ", in_namespace ? in_namespace : "",
                             in_className, in_functionName);
    io_format += ": ";
    // Not escaped, unlike the names: its conversions are meant to read the caller's arguments. As
    // the text before it holds no live conversion, the first argument still meets the first
    // conversion of the message.
    if (in_messageFormat)
        io_format += in_messageFormat;
}

}  // namespace Impl
}  // namespace DSI
}  // namespace Talvik

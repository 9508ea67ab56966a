// The log glue: one statement, formatted once, to the logger and the trace.
#include <cerrno>
#include <cstdarg>
#include <new>

#include "ErrorException.h"
#include "ILogger.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "buf.h"
#include "trace.h"

namespace Talvik {
namespace Support {
namespace Impl {

namespace {

// The logger level and trace level of each kind.
struct LogMethod {
    // Compared with GetLogLevel() by >=, so a statement reaches the logger when the logger's level
    // is at least this one.
    LogLevel m_logLevel;
    // Compared with the process trace level the same way: at process level 2 a warning (2) is
    // traced and an info line (3) is not.
    int m_traceLevel;
};

LogMethod GetLogMethod(LogAndTr4ceType in_type)
{
    switch (in_type) {
    case LTT_FATAL:
        return {LOG_FATAL, 1};
    case LTT_ERROR:
        return {LOG_ERROR, 1};
    case LTT_WARNING:
        return {LOG_WARNING, 2};
    case LTT_INFO:
        return {LOG_INFO, 3};
    case LTT_DEBUG:
        return {LOG_DEBUG, 3};
    case LTT_TRACE:
        return {LOG_TRACE, 4};
    // Same levels as LTT_TRACE; the kinds part only in CallLogger, which has a separate logger
    // method for entrances.
    case LTT_FUNCTION_ENTRANCE:
        return {LOG_TRACE, 4};
    }
    TALVIK_INVALID_ENUM(in_type);
}

// Must agree with the pairs in GetLogMethod, or WillLogOrTr4ce would answer differently from what
// LogAndOrTr4ce then does.
int ToTR4CELevel(LogLevel in_logLevel)
{
    switch (in_logLevel) {
    case LOG_OFF:
        return 0;
    case LOG_FATAL:
    case LOG_ERROR:
        return 1;
    case LOG_WARNING:
        return 2;
    case LOG_INFO:
    case LOG_DEBUG:
        return 3;
    case LOG_TRACE:
        return 4;
    }
    TALVIK_INVALID_ENUM(in_logLevel);
}

// The process trace level (the low byte of the mode word), read first when
// the trace setting has not been read yet.
int ProcessTraceLevel()
{
    int32_t mode = talvik_trace_mode.load(std::memory_order_relaxed);
    if (mode == TRACE_MODE_UNREAD) {
        _talvik_trace_check();
        // The first load gave only the unread marker, so the mode is loaded again after the check.
        mode = talvik_trace_mode.load(std::memory_order_relaxed);
    }
    // Higher bits are masked off before levels are compared: a mode of 0x0103 gives level 3.
    return mode & 0xFF;
}

// The text is already formatted, so it goes in as an argument of "%s"; used as the format itself,
// a percent sign in it would be expanded again.
void CallLogger(ILogger* in_logger, LogAndTr4ceType in_type, const char* in_namespace,
                const char* in_className, const char* in_functionName, const char* in_text)
{
    switch (in_type) {
    case LTT_FATAL:
        in_logger->LogFatal(in_namespace, in_className, in_functionName, "%s", in_text);
        break;
    case LTT_ERROR:
        in_logger->LogError(in_namespace, in_className, in_functionName, "%s", in_text);
        break;
    case LTT_WARNING:
        in_logger->LogWarning(in_namespace, in_className, in_functionName, "%s", in_text);
        break;
    case LTT_INFO:
        in_logger->LogInfo(in_namespace, in_className, in_functionName, "%s", in_text);
        break;
    case LTT_DEBUG:
        in_logger->LogDebug(in_namespace, in_className, in_functionName, "%s", in_text);
        break;
    case LTT_TRACE:
        in_logger->LogTrace(in_namespace, in_className, in_functionName, "%s", in_text);
        break;
    case LTT_FUNCTION_ENTRANCE:
        in_logger->LogFunctionEntrance(in_namespace, in_className, in_functionName);
        break;
    }
}

}  // namespace

// Must give the same level as m_logLevel in GetLogMethod for each kind, so that a check made with
// it matches the later log call.
LogLevel ToLogLevel(LogAndTr4ceType in_type)
{
    switch (in_type) {
    case LTT_FATAL:
        return LOG_FATAL;
    case LTT_ERROR:
        return LOG_ERROR;
    case LTT_WARNING:
        return LOG_WARNING;
    case LTT_INFO:
        return LOG_INFO;
    case LTT_DEBUG:
        return LOG_DEBUG;
    case LTT_TRACE:
    case LTT_FUNCTION_ENTRANCE:
        return LOG_TRACE;
    }
    TALVIK_INVALID_ENUM(in_type);
}

// True if either sink would take the level. It knows nothing of in_toTrace, so LogAndOrTr4ce may
// still write nothing after a true answer when that flag is false.
bool WillLogOrTr4ce(const ILogger* in_logger, LogLevel in_logLevel)
{
    if (in_logger && in_logger->GetLogLevel() >= in_logLevel)
        return true;
    int traceLevel = ToTR4CELevel(in_logLevel);
    // LOG_OFF maps to 0, and without this exit a process level of 0 would pass the >= test below.
    if (traceLevel == 0)
        return false;
    return ProcessTraceLevel() >= traceLevel;
}

void LogAndOrTr4ce(ILogger* in_logger, LogAndTr4ceType in_type, bool in_toTrace,
                   const char* in_file, const char* in_namespace, const char* in_className,
                   const char* in_functionName, int in_line, const char* in_messageFormat, ...)
{
    // in_logger is left out because null is allowed: the statement can then go to the trace alone.
    TALVIK_ASSERT(in_file && in_namespace && in_className && in_functionName && in_messageFormat);
    LogMethod method = GetLogMethod(in_type);

    bool toLogger = in_logger && in_logger->GetLogLevel() >= method.m_logLevel;
    bool toTrace = false;
    if (in_toTrace)
        toTrace = ProcessTraceLevel() >= method.m_traceLevel;
    // Leaves before any buffer is set up or text formatted, so a statement nobody wants costs only
    // the level tests.
    if (!toLogger && !toTrace)
        return;

    // A buf_local_max of 0 or 1 halves to 0, which is refused below before the buffer is declared.
    unsigned int firstSize = buf_local_max / 2;
    if (firstSize == 0)
        TALVIK_THROW(std::bad_alloc());
    BUF_AUTO(text, firstSize);
    try {
        va_list args;
        va_start(args, in_messageFormat);
        // The arguments are walked once, here; both sinks then share the finished text, as a
        // va_list cannot be reused after this call.
        buf_vprintf(&text, in_messageFormat, args);
        va_end(args);
        // Makes room for the terminator, which is written at put without advancing it. The message
        // pointer is taken only afterwards, since growing a buffer may move its data.
        buf_fit(&text, 1);
        text.data[text.put] = '\0';
        const char* message = reinterpret_cast<const char*>(buf_head(&text));

        // The trace goes first, so its line is already handed over if the logger throws.
        if (toTrace)
            talvik_trace(method.m_traceLevel, in_functionName, in_file, in_line, "%s", message);
        if (toLogger)
            CallLogger(in_logger, in_type, in_namespace, in_className, in_functionName, message);
    } catch (...) {
        // The buffer is released on this path as well as the normal one; message points into it
        // and must not be used after either release.
        BUF_AUTO_RELEASE(text);
        throw;
    }
    BUF_AUTO_RELEASE(text);
}

// Being noexcept, it must catch everything itself: an exception leaving it would end the process
// through std::terminate.
void LogFunctionEntrance(ILogger* in_logger, const char* in_file, const char* in_namespace,
                         const char* in_className, const char* in_functionName, int in_line) noexcept
{
    try {
        if (WillLogOrTr4ce(in_logger, LOG_TRACE))
            LogAndOrTr4ce(in_logger, LTT_FUNCTION_ENTRANCE, true, in_file, in_namespace, in_className,
                          in_functionName, in_line, "unused");
    } catch (...) {
        // A lost entry line; the call goes on as it would have.
    }
}

// The kind, trace flag, file and line are ignored: with a logger present the exception goes to
// LogError whatever kind is passed, and nothing is traced here.
void LogAndOrTr4ce(ILogger* in_logger, LogAndTr4ceType, bool, const char*,
                   const char* in_namespace, const char* in_className, const char* in_functionName,
                   int, ErrorException in_exception)
{
    if (in_logger)
        in_logger->LogError(in_namespace, in_className, in_functionName, in_exception);
}

void Trace(int in_traceLevel, const char* in_functionName, const char* in_file, int in_line,
           const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    talvik_trace_va(in_traceLevel, in_functionName, in_file, in_line, in_format, args);
    va_end(args);
}

void TraceError(const char* in_functionName, const char* in_file, int in_line,
                const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    // Level 1 is fixed, the level GetLogMethod gives to fatal and error statements.
    talvik_trace_va(1, in_functionName, in_file, in_line, in_format, args);
    va_end(args);
}

void TraceError(const char* in_functionName, const char* in_file, int in_line,
                const ErrorException& in_exception)
{
    // Tested first so that the exception is not turned into text and converted when level 1 is
    // off.
    if (!talvik_trace_enabled(1))
        return;
    std::string text = in_exception.ToString().GetAsAnsiString(ENC_UTF_8);
    talvik_trace(1, in_functionName, in_file, in_line, "Exception: %s", text.c_str());
}

}  // namespace Impl
}  // namespace Support
}  // namespace Talvik

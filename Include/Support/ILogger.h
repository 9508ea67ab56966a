// The logger interface and the glue that routes each log statement to the
// logger and to the process trace.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The process trace's mode word (0: the trace is off), kept by the trace tool.
extern std::atomic<int32_t> talvik_trace_mode;

namespace Talvik {
namespace Support {

class ErrorException;

// A larger value is more verbose.
enum LogLevel {
    LOG_OFF = 0,
    LOG_FATAL = 1,
    LOG_ERROR = 2,
    LOG_WARNING = 3,
    LOG_INFO = 4,
    LOG_DEBUG = 5,
    LOG_TRACE = 6,
    LOG_MIN = LOG_OFF,
    LOG_MAX = LOG_TRACE
};

// Implemented by the data-store layer's loggers. A logger writes a call only
// when its own level is at least the call's level.
class ILogger {
public:
    virtual ~ILogger() {}

    // Locale in which exception messages are rendered.
    virtual std::string GetLocale() const = 0;
    virtual LogLevel GetLogLevel() const = 0;

    virtual void LogDebug(const char* in_namespace, const char* in_className,
                          const char* in_functionName, const char* in_messageFormat, ...) = 0;
    virtual void LogError(const char* in_namespace, const char* in_className,
                          const char* in_functionName, const ErrorException& in_exception) = 0;
    virtual void LogError(const char* in_namespace, const char* in_className,
                          const char* in_functionName, const char* in_messageFormat, ...) = 0;
    virtual void LogFatal(const char* in_namespace, const char* in_className,
                          const char* in_functionName, const char* in_messageFormat, ...) = 0;
    virtual void LogFunctionEntrance(const char* in_namespace, const char* in_className,
                                     const char* in_functionName) = 0;
    virtual void LogInfo(const char* in_namespace, const char* in_className,
                         const char* in_functionName, const char* in_messageFormat, ...) = 0;
    virtual void LogTrace(const char* in_namespace, const char* in_className,
                          const char* in_functionName, const char* in_messageFormat, ...) = 0;
    virtual void LogWarning(const char* in_namespace, const char* in_className,
                            const char* in_functionName, const char* in_messageFormat, ...) = 0;

    virtual void SetLocale(const std::string& in_locale) = 0;
    virtual void SetLogLevel(LogLevel in_logLevel) = 0;
};

namespace Impl {

// The kind of a log statement.
enum LogAndTr4ceType {
    LTT_FATAL = 0,
    LTT_ERROR = 1,
    LTT_WARNING = 2,
    LTT_INFO = 3,
    LTT_DEBUG = 4,
    LTT_TRACE = 5,
    LTT_FUNCTION_ENTRANCE = 6
};

// Stops the process: in_type is no kind.
[[noreturn]] void InvalidLogKind(LogAndTr4ceType in_type);

// The LogLevel of a kind; any other value stops the process. Inline, as
// every log statement asks it.
inline LogLevel ToLogLevel(LogAndTr4ceType in_type)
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
    InvalidLogKind(in_type);
}

// Whether a statement of the level would reach the trace; reads the trace
// setting first when it has not been read.
bool WillTr4ce(LogLevel in_logLevel);

// Stops the process: in_level is no level.
[[noreturn]] void InvalidLogLevel(LogLevel in_level);

// Whether a statement of the level would reach the logger or the trace.
// Inline: with the logger below the level and the trace off, the check is
// the logger's level and one load.
inline bool WillLogOrTr4ce(const ILogger* in_logger, LogLevel in_logLevel)
{
    if (static_cast<unsigned>(in_logLevel) > static_cast<unsigned>(LOG_MAX))
        InvalidLogLevel(in_logLevel);
    if (in_logger && in_logger->GetLogLevel() >= in_logLevel)
        return true;
    return talvik_trace_mode.load(std::memory_order_relaxed) != 0 && WillTr4ce(in_logLevel);
}

// Routes one statement. With in_toTrace false it goes to the logger only.
// The message is formatted once; the logger gets it with the format "%s".
void LogAndOrTr4ce(ILogger* in_logger, LogAndTr4ceType in_type, bool in_toTrace,
                   const char* in_file, const char* in_namespace, const char* in_className,
                   const char* in_functionName, int in_line, const char* in_messageFormat, ...)
    __attribute__((format(printf, 9, 10)));

// Whether an entrance line may be taken: the logger at trace level, or the
// trace on or not read yet. LogFunctionEntrance decides for good.
inline bool MayTakeEntranceLine(const ILogger* in_logger)
{
    return (in_logger && in_logger->GetLogLevel() >= LOG_TRACE) ||
           talvik_trace_mode.load(std::memory_order_relaxed) != 0;
}

// The entrance line of a function, when a channel takes trace lines. It never
// throws: whatever the logger or the trace raise is dropped, so that an entry
// line, written before the function's own error handling, can never turn a
// call that succeeds into a failure.
void LogFunctionEntrance(ILogger* in_logger, const char* in_file, const char* in_namespace,
                         const char* in_className, const char* in_functionName, int in_line) noexcept;

// Exception form: the logger's LogError only (when there is a logger).
void LogAndOrTr4ce(ILogger* in_logger, LogAndTr4ceType in_type, bool in_toTrace,
                   const char* in_file, const char* in_namespace, const char* in_className,
                   const char* in_functionName, int in_line, ErrorException in_exception);

void Trace(int in_traceLevel, const char* in_functionName, const char* in_file, int in_line,
           const char* in_format, ...) __attribute__((format(printf, 5, 6)));
void TraceError(const char* in_functionName, const char* in_file, int in_line,
                const char* in_format, ...) __attribute__((format(printf, 4, 5)));
// Traces "Exception: <ToString() as UTF-8>" at level 1.
void TraceError(const char* in_functionName, const char* in_file, int in_line,
                const ErrorException& in_exception);

}  // namespace Impl
}  // namespace Support
}  // namespace Talvik

// Log statements, expanded at the call site. in_file is the source path below
// the source root, for example "Statement/Statement.cpp". Arguments are built
// only when a channel takes the statement. Errors go to the logger only.
#define TALVIK_LOG_STATEMENT(logger, type, toTrace, file, ns, cls, fn, ...)                       \
    do {                                                                                          \
        ::Talvik::Support::ILogger* talvikLogger_ = (logger);                                     \
        if (::Talvik::Support::Impl::WillLogOrTr4ce(                                              \
                talvikLogger_, ::Talvik::Support::Impl::ToLogLevel(type)))                        \
            ::Talvik::Support::Impl::LogAndOrTr4ce(talvikLogger_, (type), (toTrace), (file), (ns), \
                                                   (cls), (fn), __LINE__, __VA_ARGS__);          \
    } while (0)

#define TALVIK_LOG_FATAL(logger, file, ns, cls, fn, ...) \
    TALVIK_LOG_STATEMENT(logger, ::Talvik::Support::Impl::LTT_FATAL, true, file, ns, cls, fn, __VA_ARGS__)
#define TALVIK_LOG_ERROR(logger, file, ns, cls, fn, ...) \
    TALVIK_LOG_STATEMENT(logger, ::Talvik::Support::Impl::LTT_ERROR, false, file, ns, cls, fn, __VA_ARGS__)
#define TALVIK_LOG_WARNING(logger, file, ns, cls, fn, ...) \
    TALVIK_LOG_STATEMENT(logger, ::Talvik::Support::Impl::LTT_WARNING, true, file, ns, cls, fn, __VA_ARGS__)
#define TALVIK_LOG_INFO(logger, file, ns, cls, fn, ...) \
    TALVIK_LOG_STATEMENT(logger, ::Talvik::Support::Impl::LTT_INFO, true, file, ns, cls, fn, __VA_ARGS__)
#define TALVIK_LOG_DEBUG(logger, file, ns, cls, fn, ...) \
    TALVIK_LOG_STATEMENT(logger, ::Talvik::Support::Impl::LTT_DEBUG, true, file, ns, cls, fn, __VA_ARGS__)
#define TALVIK_LOG_TRACE(logger, file, ns, cls, fn, ...) \
    TALVIK_LOG_STATEMENT(logger, ::Talvik::Support::Impl::LTT_TRACE, true, file, ns, cls, fn, __VA_ARGS__)
// The level check is inline: with the logger below trace level and the trace
// off (or unread, which the call reads), nothing is called but the level.
#define TALVIK_LOG_FUNCTION_ENTRANCE(logger, file, ns, cls, fn)                                   \
    do {                                                                                          \
        ::Talvik::Support::ILogger* talvikLogger_ = (logger);                                     \
        try {                                                                                     \
            if (::Talvik::Support::Impl::MayTakeEntranceLine(talvikLogger_))                      \
                ::Talvik::Support::Impl::LogFunctionEntrance(talvikLogger_, (file), (ns), (cls),  \
                                                             (fn), __LINE__);                     \
        } catch (...) {                                                                           \
        }                                                                                         \
    } while (0)

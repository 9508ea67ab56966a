/*
 * Checks how log statements reach two outputs: the ILogger passed in and the process trace on
 * standard error. The logger cases run in the test process and inspect the calls that
 * RecordingLogger has stored. The trace cases run in a death-test child, where the trace mode is
 * set before the first statement and Finish ends the child, and the parent then matches the
 * child's standard error. The last group expects broken preconditions to end the process with a
 * message that names the function.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "ILogger.h"
#include "MockMessageSource.h"
#include "SupportException.h"
#include "TalvikNumberCast.h"
#include "buf.h"
#include "trace.h"

using namespace Talvik::Support;
using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Records every call with its format and the formatted text.
class RecordingLogger : public ILogger {
public:
    // Holds copies, because the text comes from a stack buffer in Record and the other pointers
    // belong to the caller. Building a std::string from a null pointer is undefined, so the logger
    // must not be handed null names.
    struct Call {
        std::string method, ns, cls, fn, format, text;
    };

    explicit RecordingLogger(LogLevel in_level) : m_level(in_level) {}

    std::string GetLocale() const override { return "en-US"; }
    LogLevel GetLogLevel() const override
    {
        ++m_levelQueries;
        return m_level;
    }
    void SetLocale(const std::string&) override {}
    void SetLogLevel(LogLevel in_level) override { m_level = in_level; }

// A variadic function cannot hand its "..." on to another one, so each override opens its own
// va_list and gives that to Record. #Name turns the method name into the string stored in
// Call::method, so LogInfo is recorded as "LogInfo".
#define RECORDING_LOGGER_METHOD(Name)                                                          \
    void Name(const char* ns, const char* cls, const char* fn, const char* format, ...) override \
    {                                                                                          \
        va_list args;                                                                          \
        va_start(args, format);                                                                \
        Record(#Name, ns, cls, fn, format, args);                                              \
        va_end(args);                                                                          \
    }
    RECORDING_LOGGER_METHOD(LogDebug)
    RECORDING_LOGGER_METHOD(LogError)
    RECORDING_LOGGER_METHOD(LogFatal)
    RECORDING_LOGGER_METHOD(LogInfo)
    RECORDING_LOGGER_METHOD(LogTrace)
    RECORDING_LOGGER_METHOD(LogWarning)
#undef RECORDING_LOGGER_METHOD

    void LogError(const char* ns, const char* cls, const char* fn, const ErrorException& e) override
    {
        // Stored under a name of its own, so that a test can tell this overload from the
        // printf-style LogError. The format stays empty because the text comes from the exception
        // itself.
        calls.push_back({"LogErrorException", ns, cls, fn, "", U8(e.ToString())});
    }
    void LogFunctionEntrance(const char* ns, const char* cls, const char* fn) override
    {
        // An entrance has neither format nor text, so the method name and the three name fields
        // are all there is to check.
        calls.push_back({"LogFunctionEntrance", ns, cls, fn, "", ""});
    }

    std::vector<Call> calls;
    mutable int m_levelQueries = 0;

private:
    // Formats at once, since the va_list is valid only until the calling override returns.
    void Record(const char* method, const char* ns, const char* cls, const char* fn,
                const char* format, va_list args)
    {
        char text[16384];
        // vsnprintf cuts the text at 16383 characters plus the NUL. The longest message in these
        // tests has 5006 characters, so a shorter text in a Call means it was cut before it got
        // here.
        vsnprintf(text, sizeof text, format, args);
        calls.push_back({method, ns, cls, fn, format, text});
    }

    LogLevel m_level;
};

// The trace in a child process: TR4CE is read once per process, so every
// case that needs a trace level runs in its own child, which writes its trace
// to standard error and ends with "END".
void SetTraceLevel(const char* in_level)
{
    // The last argument 1 replaces a value inherited from the environment; with 0 an existing
    // TR4CE would win and the case would run at the wrong level.
    setenv("TR4CE", in_level, 1);
    // Read the variable again on the next trace call.
    talvik_trace_mode.store(TRACE_MODE_UNREAD);
}

void Finish()
{
    // Shows that the child got through all its statements; the trace cases require "END" in the
    // output next to their other conditions.
    fprintf(stderr, "END\n");
    // _exit does not flush stdio buffers, so this has to come before it.
    fflush(stderr);
    // Ends the child without running exit handlers or static destructors, which could add output.
    // Code 0 is what ExitedWithCode(0) expects.
    _exit(0);
}

}  // namespace

// The array index is the numeric value of the kind, so reordering the enum breaks this test. Kinds
// 5 and 6 share LOG_TRACE; 7 is the first value outside the range, and BrokenInvariantsStop uses
// it for that reason.
TEST(LogGlueTest, KindsMapToLevels)
{
    const LogLevel expected[] = {LOG_FATAL, LOG_ERROR, LOG_WARNING, LOG_INFO,
                                 LOG_DEBUG, LOG_TRACE, LOG_TRACE};
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(expected[k], Impl::ToLogLevel(static_cast<Impl::LogAndTr4ceType>(k)));
    EXPECT_EQ(0, LOG_MIN);
    EXPECT_EQ(6, LOG_MAX);
}

// At LOG_INFO the debug and trace statements are dropped, which leaves four of the six calls, in
// the order they were made.
TEST(LogGlueTest, LoggerReceivesEachStatementOnceAsPreformattedText)
{
    RecordingLogger logger(LOG_INFO);
    TALVIK_LOG_INFO(&logger, "Statement/Statement.cpp", "Talvik::ODBC", "Statement", "Execute",
                    "rows=%d pct=100%% name=%s", 5, "x");
    TALVIK_LOG_DEBUG(&logger, "F.cpp", "NS", "C", "F", "not at level %d", 5);
    TALVIK_LOG_WARNING(&logger, "F.cpp", "NS", "C", "F", "warned");
    TALVIK_LOG_ERROR(&logger, "F.cpp", "NS", "C", "F", "failed %s", "here");
    TALVIK_LOG_FATAL(&logger, "F.cpp", "NS", "C", "F", "fatal");
    TALVIK_LOG_TRACE(&logger, "F.cpp", "NS", "C", "F", "too verbose");
    // ASSERT rather than EXPECT, because the lines below index into calls and would read past its
    // end if one were missing.
    ASSERT_EQ(4u, logger.calls.size());
    EXPECT_EQ("LogInfo", logger.calls[0].method);
    EXPECT_EQ("Talvik::ODBC", logger.calls[0].ns);
    EXPECT_EQ("Statement", logger.calls[0].cls);
    EXPECT_EQ("Execute", logger.calls[0].fn);
    // The logger gets the finished text as the argument of "%s", not as a format. Otherwise the "%
    // n" in "pct=100% name=x" would be read as a conversion a second time.
    EXPECT_EQ("%s", logger.calls[0].format);
    EXPECT_EQ("rows=5 pct=100% name=x", logger.calls[0].text);
    EXPECT_EQ("LogWarning", logger.calls[1].method);
    EXPECT_EQ("LogError", logger.calls[2].method);
    EXPECT_EQ("failed here", logger.calls[2].text);
    EXPECT_EQ("LogFatal", logger.calls[3].method);

    RecordingLogger entrance(LOG_TRACE);
    TALVIK_LOG_FUNCTION_ENTRANCE(&entrance, "F.cpp", "NS", "C", "F");
    ASSERT_EQ(1u, entrance.calls.size());
    EXPECT_EQ("LogFunctionEntrance", entrance.calls[0].method);
}

// The message has 5000 + 3 = 5003 characters. The "end" at its tail makes a cut visible, and
// comparing the whole string also catches a changed middle.
TEST(LogGlueTest, LongMessagesArriveWhole)
{
    RecordingLogger logger(LOG_DEBUG);
    std::string big(5000, 'a');
    big += "end";
    Impl::LogAndOrTr4ce(&logger, Impl::LTT_DEBUG, true, "F.cpp", "NS", "C", "F", 1, "%s", big.c_str());
    ASSERT_EQ(1u, logger.calls.size());
    EXPECT_EQ(big, logger.calls[0].text);
}

TEST(LogGlueTest, LoggerFailurePassesToTheCaller)
{
    class ThrowingLogger : public RecordingLogger {
    public:
        ThrowingLogger() : RecordingLogger(LOG_INFO) {}
        // Overrides the method that an LTT_INFO statement ends up calling, so the exception starts
        // inside the logger call itself.
        void LogInfo(const char*, const char*, const char*, const char*, ...) override
        {
            throw std::runtime_error("logger failed");
        }
    } logger;
    std::string big(3000, 'c');  // a heap block that must be released
    EXPECT_THROW(Impl::LogAndOrTr4ce(&logger, Impl::LTT_INFO, true, "F.cpp", "NS", "C", "F", 1,
                                     "%s", big.c_str()),
                 std::runtime_error);
}

// The exception form passes over the level check: the logger is at LOG_OFF and still gets the
// call. The kind does not choose the method either, since LTT_INFO arrives at the LogError
// overload for exceptions.
TEST(LogGlueTest, ExceptionFormGoesToLogErrorOnly)
{
    RecordingLogger logger(LOG_OFF);
    ErrorException e(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"K");
    Impl::LogAndOrTr4ce(&logger, Impl::LTT_INFO, true, "F.cpp", "NS", "C", "F", 1, e);
    ASSERT_EQ(1u, logger.calls.size());
    EXPECT_EQ("LogErrorException", logger.calls[0].method);
    // With no logger there is nothing to record; the call only has to return normally.
    Impl::LogAndOrTr4ce(nullptr, Impl::LTT_INFO, true, "F.cpp", "NS", "C", "F", 1, e);
}

// LogCurrentException takes no exception argument and works on the one being handled, so it has to
// be called inside the catch block. A thrown std::string becomes the text of the logged exception.
TEST(LogGlueTest, LogCurrentExceptionReachesTheLogger)
{
    RecordingLogger logger(LOG_INFO);
    try {
        throw std::string("boom");
    } catch (...) {
        ErrorException::LogCurrentException(&logger, "F.cpp", "NS", "C", "F", 7);
    }
    ASSERT_EQ(1u, logger.calls.size());
    EXPECT_EQ("LogErrorException", logger.calls[0].method);
    EXPECT_EQ("boom", logger.calls[0].text);
}

// "WILL=100" reads as yes for LOG_INFO, no for LOG_TRACE and no for LOG_OFF. In the first case the
// error statement is expected to stay out of the trace as well, although info and debug are
// written. In the third, the missing "F.cpp" shows that no trace line was written, since trace
// lines carry the file name. In the last, 5000 letters plus the 6 of "<tail>" give 5006.
TEST(LogGlueTraceTest, ChannelTable)
{
    // The threadsafe style runs the test binary again for each child instead of only forking, so
    // no child inherits a trace mode already read in the parent. Changes to the environment stay
    // in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No logger, trace level 3: info and debug traced at 3, trace kind not.
    EXPECT_EXIT(
        {
            SetTraceLevel("3");
            fprintf(stderr, "WILL=%d%d%d\n", Impl::WillLogOrTr4ce(nullptr, LOG_INFO),
                    Impl::WillLogOrTr4ce(nullptr, LOG_TRACE), Impl::WillLogOrTr4ce(nullptr, LOG_OFF));
            TALVIK_LOG_INFO(nullptr, "Dir/Info.cpp", "NS", "C", "InfoFn", "info-%d", 1);
            TALVIK_LOG_DEBUG(nullptr, "Dir/Debug.cpp", "NS", "C", "DebugFn", "debug-%d", 2);
            TALVIK_LOG_TRACE(nullptr, "Dir/Trace.cpp", "NS", "C", "TraceFn", "trace-%d", 3);
            TALVIK_LOG_ERROR(nullptr, "Dir/Error.cpp", "NS", "C", "ErrorFn", "error-%d", 4);
            Finish();
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("WILL=100"), HasSubstr("info-1"), HasSubstr("InfoFn"), HasSubstr("Info.cpp"),
              HasSubstr("debug-2"), Not(HasSubstr("trace-3")), Not(HasSubstr("error-4")),
              HasSubstr("END")));

    // A logger at level 2 and an error-only statement: a warning writes nothing anywhere.
    EXPECT_EXIT(
        {
            SetTraceLevel("4");
            RecordingLogger logger(LOG_ERROR);
            Impl::LogAndOrTr4ce(&logger, Impl::LTT_WARNING, false, "F.cpp", "NS", "C", "F", 1,
                                "warn-%d", 1);
            if (!logger.calls.empty())
                fprintf(stderr, "LOGGER-CALLED\n");
            TALVIK_LOG_FUNCTION_ENTRANCE(nullptr, "F.cpp", "NS", "C", "EntryFn");
            Finish();
        },
        ::testing::ExitedWithCode(0),
        AllOf(Not(HasSubstr("warn-1")), Not(HasSubstr("LOGGER-CALLED")), HasSubstr("unused"),
              HasSubstr("EntryFn"), HasSubstr("END")));

    // Logger at 4, trace off: info reaches the logger only.
    EXPECT_EXIT(
        {
            unsetenv("TR4CE");
            talvik_trace_mode.store(TRACE_MODE_UNREAD);
            RecordingLogger logger(LOG_INFO);
            TALVIK_LOG_INFO(&logger, "F.cpp", "NS", "C", "F", "only-logger");
            fprintf(stderr, "calls=%zu text=%s\n", logger.calls.size(),
                    logger.calls.empty() ? "" : logger.calls[0].text.c_str());
            Finish();
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("calls=1 text=only-logger\n"), Not(HasSubstr("F.cpp")), HasSubstr("END")));

    // A long message reaches both channels whole.
    EXPECT_EXIT(
        {
            SetTraceLevel("3");
            RecordingLogger logger(LOG_INFO);
            std::string big(5000, 'b');
            TALVIK_LOG_INFO(&logger, "F.cpp", "NS", "C", "F", "%s<tail>", big.c_str());
            fprintf(stderr, "logger-size=%zu\n", logger.calls.at(0).text.size());
            Finish();
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr(std::string(5000, 'b') + "<tail>"), HasSubstr("logger-size=5006"),
              HasSubstr("END")));
}

// One child goes through three ways an exception can reach the trace, and the matcher then looks
// for the marks of each in the combined output. No logger takes part, so the trace is the only
// output.
TEST(LogGlueTraceTest, ThrowsAndExceptionsAreTraced)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetTraceLevel("1");
            try {
                // The trace quotes this expression as it is written in the source, so a change
                // here must be repeated in the expected "Throwing:" text.
                TALVIK_THROW(NumberConversionInvalidDataException(L"NumToStrConvFailed"));
            } catch (const ErrorException& e) {
                Impl::TraceError("TraceErrorFn", "F.cpp", 3, e);
            }
            try {
                (void)TALVIK_NUMBER_CAST(int, 3000000000u);
            } catch (const ErrorException&) {
                // A marker for the order of output: 3000000000 is above INT_MAX, so the cast
                // throws, and the pattern wants the cast's own line before this one.
                fprintf(stderr, "CAST-THROWN\n");
            }
            try {
                // An int is neither an ErrorException nor a string, so there is no text to take
                // from it and the trace says "Unknown exception type."
                throw 5;
            } catch (...) {
                ErrorException::LogCurrentException(nullptr, "L.cpp", "NS", "C", "LogFn", 9);
            }
            Finish();
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("Throwing: NumberConversionInvalidDataException(L\"NumToStrConvFailed\")"),
              HasSubstr("Current stack trace:"), HasSubstr("Exception: Unformatted ErrorException"),
              // The cast's trace line comes before its throw reaches the caller.
              ContainsRegex("source value: \\(3000000000\\).*CAST-THROWN"),
              HasSubstr("Exception: Unknown exception type."), HasSubstr("END")));
}

// Each case breaks one precondition: a null file name, or the value 7, one past the last valid
// kind or level. The expected patterns contain function names and the asserted condition, so
// renaming a parameter of LogAndOrTr4ce changes them too.
TEST(LogGlueDeathTest, BrokenInvariantsStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Impl::LogAndOrTr4ce(nullptr, Impl::LTT_INFO, true, nullptr, "NS", "C", "F", 1, "x"),
                 "LogAndOrTr4ce\\(\\).*Assertion Failed: in_file && in_namespace && in_className && "
                 "in_functionName && in_messageFormat");
    EXPECT_DEATH(Impl::ToLogLevel(static_cast<Impl::LogAndTr4ceType>(7)),
                 "ToLogLevel\\(\\).*Invalid enum value 7");
    EXPECT_DEATH(Impl::WillLogOrTr4ce(nullptr, static_cast<LogLevel>(7)),
                 "ToTR4CELevel\\(\\).*Invalid enum value 7");
    // With a logger at hand, the invalid kind is expected to stop in GetLogMethod, not in
    // ToLogLevel as above. The child runs the test body again and so builds its own logger.
    RecordingLogger logger(LOG_TRACE);
    EXPECT_DEATH(Impl::LogAndOrTr4ce(&logger, static_cast<Impl::LogAndTr4ceType>(7), true, "F",
                                     "NS", "C", "F", 1, "x"),
                 "GetLogMethod\\(\\).*Invalid enum value 7");
}

// The fatal stop and the assertion macros.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "SupportException.h"
#include "TalvikAssert.h"
#include "TestEnv.h"
#include "trace.h"

namespace {

// The return type lets the call stand as a %s argument, but no value ever comes back: it throws
// while the arguments are being evaluated.
const char* Throwing()
{
    throw std::runtime_error("boom while building");
}

// A file that cannot be opened gives an empty string, so a missing trace shows up as failed
// searches in the caller. Reading goes on until fread returns 0.
std::string ReadFile(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    fclose(f);
    return out;
}

class AbortDeath : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AbortDeath, AssertionNamesFunctionFileLineAndCondition)
{
    int x = 0;
    // The pattern leaves the directory and the line number open. "TestBody" is the method
    // googletest generates for a test, and the condition appears as it was written in the source.
    EXPECT_DEATH(TALVIK_ASSERT(x == 1),
                 "talvik_abort\\(\\) called from TestBody\\(\\) at [^ ]*AbortTest\\.cpp:[0-9]+ "
                 "for reason: Assertion Failed: x == 1\nCurrent stack trace:\n\tat ");
}

TEST_F(AbortDeath, MainFormWithoutFunction)
{
    // Without a function name the text is <UNKNOWN> with no parentheses after it. The ^ demands
    // that nothing is written before this line.
    EXPECT_DEATH(talvik_abort(nullptr, "some/File.cpp", 12, "code %d", 5),
                 "^talvik_abort\\(\\) called from <UNKNOWN> at some/File\\.cpp:12 for reason: code 5\n");
}

TEST_F(AbortDeath, InvalidEnumValue)
{
    EXPECT_DEATH(TALVIK_INVALID_ENUM(-7), "for reason: Invalid enum value -7\n");
}

TEST_F(AbortDeath, PercentSignsInTheReasonStayLiteral)
{
    // The reason is formatted once. If the finished text were used as a format again, its %d and
    // %s would fetch arguments that were never passed.
    EXPECT_DEATH(TALVIK_ABORT("cannot open %s", "a%d%s.txt"),
                 "for reason: cannot open a%d%s\\.txt\n");
    // The same holds for the file name, where a second formatting would meet %n, which writes to
    // memory.
    EXPECT_DEATH(talvik_abort("Fn", "dir%s/x%n.cpp", 3, "r"), "called from Fn\\(\\) at dir%s/x%n\\.cpp:3 for reason: r\n");
}

TEST_F(AbortDeath, LongReasonIsWrittenWhole)
{
    // The "|end" after 5000 characters proves that the tail is still there, so no fixed buffer may
    // cut the reason.
    std::string reason(5000, 'r');
    EXPECT_DEATH(TALVIK_ABORT("%s|end", reason.c_str()), "for reason: r{5000}\\|end\n");
}

TEST_F(AbortDeath, OlderFormsWriteTheirNoteFirst)
{
    // The note names the exact overload that was called, and the normal stop follows it. This form
    // formats its arguments: "value %d" with 9 gives "value 9".
    EXPECT_DEATH(talvik_abort("old.cpp", 4, "value %d", 9),
                 "^talvik_abort\\(const char\\*, int, const char\\*\\) deprecated in 10\\.1\\.17\\. Use "
                 "talvik_abort\\(const char\\*, const char\\*, const char\\*, int, const char\\*, "
                 "\\.\\.\\.\\) instead\\.\n"
                 "talvik_abort\\(\\) called from <UNKNOWN> at old\\.cpp:4 for reason: value 9\n");
    // The string form takes finished text, so the %s in it is printed as it is.
    EXPECT_DEATH(talvik_abort("old.cpp", 5, std::string("why %s")),
                 "^talvik_abort\\(const char\\*, int, const talvik_string&\\) deprecated in 10\\.0\\. Use "
                 "talvik_abort\\(const char\\*, const char\\*, const char\\*, int, const char\\*, "
                 "\\.\\.\\.\\) instead\\.\n"
                 "talvik_abort\\(\\) called from <UNKNOWN> at old\\.cpp:5 for reason: why %s\n");
}

TEST_F(AbortDeath, ExceptionWhileStoppingGivesTheNestedStop)
{
    // Throwing() fails before talvik_abort can be entered with the intended reason. The macro has
    // to catch this at the call site; otherwise the exception would escape and the process would
    // not stop there.
    EXPECT_DEATH(TALVIK_ABORT("%s", Throwing()),
                 "called from TestBody\\(\\) at [^ ]*AbortTest\\.cpp:[0-9]+ for reason: Exception "
                 "occurred while calling talvik_abort\\(\\): boom while building\n");
}

TEST_F(AbortDeath, StopIsTracedWithTheStackWhenTheTraceIsOn)
{
    if (getenv("TR4CE"))
        GTEST_SKIP() << "TR4CE is set in the test environment";
    // Forked without re-running the program, so the child writes where the parent reads.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string path = plenth_test::MakeTempDir("abort") + "/t.trc";
    std::string value = "1n:" + path;
    // The block runs in the child, so neither TR4CE nor the changed mode reaches the parent.
    // Resetting the mode to TRACE_MODE_UNREAD makes the child look at the variable it has just
    // set.
    EXPECT_DEATH(
        {
            setenv("TR4CE", value.c_str(), 1);
            talvik_trace_mode.store(TRACE_MODE_UNREAD);
            TALVIK_ASSERT(1 + 1 == 3);
        },
        "Assertion Failed: 1 \\+ 1 == 3\n");
    // EXPECT_DEATH returns after the child has ended, so the file is complete when it is read.
    std::string trace = ReadFile(path);
    // Position 0 means that the stop is the first thing in the trace.
    EXPECT_EQ(0u, trace.find("talvik_abort_impl:"));
    EXPECT_NE(std::string::npos,
              trace.find("\ttalvik_abort() called from TestBody() at "));
    EXPECT_NE(std::string::npos, trace.find("for reason: Assertion Failed: 1 + 1 == 3\n"));
    EXPECT_NE(std::string::npos, trace.find("\tCurrent stack trace:\n\tat "));
}

TEST(CurrentException, MessageOfTheExceptionBeingHandled)
{
    try {
        throw std::runtime_error("the message");
    } catch (...) {
        // It starts as true, so the check below proves that the function really clears the flag.
        bool failed = true;
        char* text = talvik_getCurrentExceptionMessageNoFail(&failed);
        EXPECT_STREQ("the message", text);
        EXPECT_FALSE(failed);
        // The text belongs to the caller and is released with free(), the fixed text for unknown
        // types included.
        free(text);
        // The flag is optional. A second call in the same handler gives the message again, so
        // reading it does not use up the exception.
        text = talvik_getCurrentExceptionMessageNoFail(nullptr);
        EXPECT_STREQ("the message", text);
        free(text);
    }
    try {
        // An int carries no message, so a fixed text comes back instead of a null pointer.
        throw 42;
    } catch (...) {
        char* text = talvik_getCurrentExceptionMessageNoFail(nullptr);
        EXPECT_STREQ("Unknown exception type.", text);
        free(text);
    }
}

TEST(CurrentException, MessageOfAnErrorException)
{
    try {
        throw Talvik::Support::SupportException(
            Talvik::Support::SupportError(Talvik::Support::SI_ERR_SEM_MAX_VALUE));
    } catch (...) {
        bool failed = true;
        char* text = talvik_getCurrentExceptionMessageNoFail(&failed);
        // Falling back to the unformatted form still counts as success.
        EXPECT_FALSE(failed);
        // No message text: the unformatted form with the diagnostic's log form
        // quoted inside it, row and column unknown, the general-error state.
        EXPECT_STREQ("Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"ErrSemaphoreMaxValue"
                     "\\\" ComponentID=3)\" ComponentID=3 RowNumber=UNKNOWN ColumnNumber=UNKNOWN DiagState=63}",
                     text);
        free(text);
    }
}

TEST(Strerror, TextOfAnErrorNumber)
{
    EXPECT_EQ(std::string(strerror(ENOENT)), talvik_strerror(ENOENT));
    // No error has this number; the expected wording is the one glibc uses for such numbers.
    EXPECT_EQ("Unknown error 4711", talvik_strerror(4711));
}

}  // namespace

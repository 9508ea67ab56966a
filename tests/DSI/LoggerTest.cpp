// The loggers: level names and parsing, the namespace filter, the line
// layouts, file naming and rotation, and the standard-error fallback.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "DSIFileLogger.h"
#include "DSITestDriver.h"
#include "ErrorException.h"
#include "DSILog.h"
#include "DSILogger.h"
#include "SharedFileLogger.h"
#include "TalvikSettingReader.h"
#include "FileTestUtil.h"
#include "TestEnv.h"

using Talvik::DSI::DSIFileLogger;
using Talvik::DSI::DSILog;
using Talvik::DSI::DSILogger;
using Talvik::DSI::SharedFileLogger;
using Talvik::Support::LogLevel;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::talvik_wstring;
using filetest::ReadAll;

namespace {

// A closing newline adds no empty element, so "a\nb\n" gives two lines, and a last line without a
// newline still counts. The sizes checked in the tests are therefore numbers of log lines.
std::vector<std::string> Lines(const std::string& in_text)
{
    std::vector<std::string> lines;
    std::istringstream in(in_text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A folder counts as well as a file, and a failure of stat for whatever cause reads as absent.
bool Exists(const std::string& in_path)
{
    struct stat st;
    return 0 == stat(in_path.c_str(), &st);
}

// Records the calls that pass the level and filter tests.
class CountingLogger : public DSILogger {
public:
    CountingLogger(LogLevel in_level, const std::string& in_filter, const std::string& in_locale = "en-US")
        : DSILogger(in_level, in_filter, in_locale)
    {
    }
    // Stores the level number, the function name and the formatted message, so a warning "x" from
    // function "w" becomes "3 w x". The namespace and class names are ignored.
    void LogLine(LogLevel in_level, const char*, const char*, const char* in_function,
                 const char* in_format, va_list in_args) override
    {
        // A longer message is cut to 255 characters and the closing null.
        char text[256];
        vsnprintf(text, sizeof(text), in_format, in_args);
        lines.push_back(std::to_string(in_level) + " " + in_function + " " + text);
    }
    std::vector<std::string> lines;
};

// Answers every message as "<locale>:<key>", counting what it was asked.
class EchoSource : public Talvik::Support::IMessageSource {
public:
    using WString = Talvik::Support::talvik_wstring;
    int GetNativeErrorCode(const WString&, int) override { return 7; }
    // The four overloads ignore the component and the parameters and go through Echo, so a request
    // is counted whichever of them the caller picks.
    void LoadMessage(const std::string& in_locale, const WString& in_key, int, WString& out_text) override
    {
        Echo(in_locale, in_key, out_text);
    }
    void LoadMessage(const std::string& in_locale, const WString& in_key, int, WString& out_text, int& out_code) override
    {
        Echo(in_locale, in_key, out_text);
        out_code = 7;
    }
    void LoadMessage(const std::string& in_locale, const WString& in_key, int, const std::vector<WString>&,
                     WString& out_text) override
    {
        Echo(in_locale, in_key, out_text);
    }
    void LoadMessage(const std::string& in_locale, const WString& in_key, int, const std::vector<WString>&,
                     WString& out_text, int& out_code) override
    {
        Echo(in_locale, in_key, out_text);
        out_code = 7;
    }
    // Stays 0 until a text is asked for, which lets a test prove that a suppressed message is not
    // even looked up.
    int loads = 0;

private:
    void Echo(const std::string& in_locale, const WString& in_key, WString& out_text)
    {
        ++loads;
        out_text = WString(in_locale + ":" + in_key.GetAsAnsiString(Talvik::Support::ENC_UTF_8));
    }
};

// Clears the settings a test sets.
class LoggerSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Finalize comes first so that settings left by earlier code do not carry over.
        // FileNameFollowsLogPath depends on this: it expects an empty "LogPath" before it sets
        // one.
        TalvikSettingReader::Finalize();
        TalvikSettingReader::InitializeInstance(talvik_wstring("talvik.ini"),
                                                talvik_wstring("TALVIKINI"),
                                                talvik_wstring("Driver"));
    }
    // The settings are reached through static functions and so shared by the whole process; a
    // value left behind would reach later tests.
    void TearDown() override { TalvikSettingReader::Finalize(); }
};

}  // namespace

TEST(DSILoggerLevels, ParsesNamesNumbersAndPrefixes)
{
    // Names match in any letter case, with or without "LOG_". A bare number above 6 is lowered to
    // 6 and a negative one gives 0, but after the prefix a number out of range gives 0: "9" is 6
    // while "LOG_9" is 0. Text that is neither a name nor wholly a number ("4x"), or a number too
    // large for 32 bits, also gives 0.
    const struct {
        const char* text;
        int level;
    } cases[] = {
        {"LOG_DEBUG", 5}, {"debug", 5}, {"5", 5}, {"Log_Debug", 5}, {"LOG_", 0}, {"LOG_9", 0},
        {"9", 6},         {"-2", 0},    {"verbose", 0}, {"", 0},    {"Off", 0},  {"FATAL", 1},
        {"error", 2},     {"Warning", 3}, {"LOG_INFO", 4}, {"trace", 6}, {"LOG_3", 3}, {"6", 6},
        {"99999999999", 0}, {"4x", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.level, DSILogger::ConvertStringToLogLevel(std::string(c.text))) << c.text;
        EXPECT_EQ(c.level, DSILogger::ConvertStringToLogLevel(talvik_wstring(std::string(c.text))))
            << c.text;
    }
}

TEST(DSILoggerLevels, TagsHaveFiveCharacters)
{
    // The index is the level, so the order matters. Shorter names are padded with spaces to keep
    // the columns of a log aligned.
    const char* const tags[] = {"OFF  ", "FATAL", "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};
    for (int level = 0; level <= 6; ++level)
        EXPECT_STREQ(tags[level], DSILogger::ConvertLogLevelToCString(static_cast<LogLevel>(level)));
    // 7 is the one value past LOG_MAX that the type can hold (its range is 0-7).
    EXPECT_STREQ("UNKWN", DSILogger::ConvertLogLevelToCString(static_cast<LogLevel>(7)));
    EXPECT_EQ("WARN ", DSILogger::ConvertLogLevelToString(Talvik::Support::LOG_WARNING));
}

TEST(DSILoggerLevels, LevelAndNamespaceDecideWhatIsWritten)
{
    // The level is a ceiling: at LOG_WARNING (3) the levels 1 to 3 pass and 4 to 6 are dropped, so
    // three of the seven calls are recorded.
    CountingLogger warning(Talvik::Support::LOG_WARNING, "");
    warning.LogFatal("Any", "C", "f", "x");
    warning.LogError("Any", "C", "e", "x");
    warning.LogWarning("Any", "C", "w", "x");
    warning.LogInfo("Any", "C", "i", "x");
    warning.LogDebug("Any", "C", "d", "x");
    warning.LogTrace("Any", "C", "t", "x");
    warning.LogFunctionEntrance("Any", "C", "entry");
    EXPECT_EQ((std::vector<std::string>{"1 f x", "2 e x", "3 w x"}), warning.lines);

    // A function entrance is logged at trace level, so a debug logger drops it too; the trace
    // logger records it as level 6 with a fixed text.
    CountingLogger debug(Talvik::Support::LOG_DEBUG, "");
    debug.LogFunctionEntrance("Any", "C", "entry");
    EXPECT_TRUE(debug.lines.empty());
    CountingLogger trace(Talvik::Support::LOG_TRACE, "");
    trace.LogFunctionEntrance("Any", "C", "entry");
    EXPECT_EQ((std::vector<std::string>{"6 entry +++++ enter +++++"}), trace.lines);

    // The filter is compared as a plain prefix of the caller's namespace, with no regard to where
    // a name ends, so "Talvik::ODBCX" passes for "Talvik::ODBC". "Talvik" alone is shorter than
    // the filter and fails.
    CountingLogger filtered(Talvik::Support::LOG_TRACE, "Talvik::ODBC");
    filtered.LogInfo("Talvik::ODBC", "C", "a", "%d", 1);
    filtered.LogInfo("Talvik::ODBCX", "C", "b", "%d", 2);
    filtered.LogInfo("Talvik::DSI", "C", "c", "%d", 3);
    filtered.LogInfo("Talvik", "C", "d", "%d", 4);
    EXPECT_EQ((std::vector<std::string>{"4 a 1", "4 b 2"}), filtered.lines);
}

// An exception is logged at error level as its message text in the logger's
// locale when a driver is installed, else in its unformatted form; the
// logged exception itself keeps no text.
TEST(DSILoggerLevels, ErrorExceptionsAreLoggedAsTheirMessageText)
{
    using Talvik::Support::ErrorException;
    const ErrorException error(Talvik::Support::DIAG_GENERAL_ERROR, 1, talvik_wstring("SomeKey"));
    CountingLogger french(Talvik::Support::LOG_ERROR, "", "fr-FR");
    french.LogError("Any", "C", "f", error);
    ASSERT_EQ(1u, french.lines.size());
    // A search by rfind from position 0 can match only at the start, so a result of 0 means that
    // the line begins with this text.
    EXPECT_EQ(0u, french.lines[0].rfind("2 f Unformatted ErrorException: {Message=", 0)) << french.lines[0];
    EXPECT_NE(std::string::npos, french.lines[0].find("SomeKey")) << french.lines[0];

    dsitest::ScopedDriver scoped;
    // The SharedPtr below owns the source. The raw pointer is kept to read the counter and stays
    // valid while the driver holds the source.
    EchoSource* source = new EchoSource();
    scoped.driver.source = Talvik::Support::SharedPtr<Talvik::Support::IMessageSource>(source);
    // Error is above the LOG_FATAL ceiling, so the call must be dropped before its text is built:
    // no line, and no request to the source.
    CountingLogger fatal(Talvik::Support::LOG_FATAL, "", "fr-FR");
    fatal.LogError("Any", "C", "f", error);
    EXPECT_TRUE(fatal.lines.empty());
    EXPECT_EQ(0, source->loads);
    // Removes the unformatted line from before the driver was installed, so that the whole vector
    // can be compared.
    french.lines.clear();
    french.LogError("Any", "C", "f", error);
    EXPECT_EQ((std::vector<std::string>{"2 f fr-FR:SomeKey"}), french.lines);
    EXPECT_EQ(0u, error.ToString().GetAsAnsiString(Talvik::Support::ENC_UTF_8).rfind("Unformatted", 0));
}

TEST(DSILoggerDeathTest, LevelAboveTraceStops)
{
    // The type can hold 7, but the constructor must refuse it. EXPECT_DEATH runs the statement in
    // a child process and looks for the text in its standard error, so the test program itself
    // goes on.
    EXPECT_DEATH(CountingLogger(static_cast<LogLevel>(7), ""), "Invalid Log Level");
}

TEST_F(LoggerSettings, SettingsGiveLevelFilterAndLocale)
{
    TalvikSettingReader::SetSetting("LogLevel", "LOG_WARNING", true);
    TalvikSettingReader::SetSetting("LogNamespace", "Talvik::DSI", true);
    TalvikSettingReader::SetSetting("DriverLocale", "de-DE", true);
    const std::string dir = plenth_test::MakeTempDir("logger");
    TalvikSettingReader::SetSetting("LogPath", dir, true);
    // The constructor gets a file name and nothing else, so level, filter, locale and folder must
    // come from the settings made above.
    DSIFileLogger logger(talvik_wstring("driver.log"));
    EXPECT_EQ(Talvik::Support::LOG_WARNING, logger.GetLogLevel());
    EXPECT_EQ("de-DE", logger.GetLocale());
    // Both calls pass the level and differ in their namespace, so a single line in the file shows
    // that the filter setting is applied.
    logger.LogWarning("Talvik::ODBC", "C", "f", "dropped");
    logger.LogWarning("Talvik::DSI", "C", "f", "kept");
    // The logger still exists here, so a line must reach the file without waiting for the
    // destructor.
    const std::vector<std::string> lines = Lines(ReadAll(dir + "/driver.log"));
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("kept"));
}

TEST_F(LoggerSettings, FileLineHasMillisecondsTagThreadAndNames)
{
    const std::string dir = plenth_test::MakeTempDir("logger");
    TalvikSettingReader::SetSetting("LogPath", dir, true);
    DSIFileLogger logger(talvik_wstring("driver.log"));
    // This test sets no "LogLevel", so the level is raised on the logger itself; the info line
    // below needs at least LOG_INFO.
    logger.SetLogLevel(Talvik::Support::LOG_TRACE);
    logger.LogInfo("Talvik::DSI", "SharedSingletonManager", "LogVersions", "SDK Version: %02d.%s",
                   10, "01");
    // A "%" in a caller's name is printed as it stands.
    logger.LogError("Ns%d", "C%s", "f%n", "value %d%%", 7);
    const std::vector<std::string> lines = Lines(ReadAll(dir + "/driver.log"));
    ASSERT_EQ(2u, lines.size());
    // The time ends in three digits of milliseconds. Of the two spaces after INFO, one pads the
    // tag to five characters and the other separates it from the number that follows.
    const std::regex first(
        "^[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} INFO  [0-9]+ "
        "Talvik::DSI::SharedSingletonManager::LogVersions: SDK Version: 10\\.01$");
    EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
    EXPECT_NE(std::string::npos, lines[1].find(" ERROR ")) << lines[1];
    // Only the message is a format: its "%d" becomes 7 and its "%%" a single percent sign, while
    // the same signs in the three names stay.
    EXPECT_NE(std::string::npos, lines[1].find(" Ns%d::C%s::f%n: value 7%")) << lines[1];
}

TEST_F(LoggerSettings, FileNameFollowsLogPath)
{
    // An empty "LogPath" is the working folder.
    EXPECT_EQ("./", DSIFileLogger::GetLogFolder().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
    // The setting has no closing slash, and the folder comes back with one, ready for a file name
    // to be appended.
    TalvikSettingReader::SetSetting("LogPath", "/var/log/odbc", true);
    EXPECT_EQ("/var/log/odbc/",
              DSIFileLogger::GetLogFolder().GetAsAnsiString(Talvik::Support::ENC_UTF_8));
}

TEST_F(LoggerSettings, FilesRotateBySizeAndCountSettings)
{
    const std::string dir = plenth_test::MakeTempDir("rotate");
    TalvikSettingReader::SetSetting("LogPath", dir, true);
    // The time at the start of a line alone takes 19 characters, so 200 bytes hold a few lines at
    // most and the forty written below force several rotations.
    TalvikSettingReader::SetSetting("LogFileSize", "200", true);
    TalvikSettingReader::SetSetting("LogFileCount", "3", true);
    EXPECT_EQ(200u, DSIFileLogger::GetMaxFileSizeSetting());
    EXPECT_EQ(3u, DSIFileLogger::GetMaxFileCountSetting());
    DSIFileLogger logger(talvik_wstring("conn.log"));
    logger.SetLogLevel(Talvik::Support::LOG_INFO);
    for (int i = 0; i < 40; ++i)
        logger.LogInfo("Ns", "C", "f", "line %d", i);
    // The count includes the file being written: with 3, conn.log and two older files remain, and
    // conn.3.log must not appear.
    EXPECT_TRUE(Exists(dir + "/conn.log"));
    EXPECT_TRUE(Exists(dir + "/conn.1.log"));
    EXPECT_TRUE(Exists(dir + "/conn.2.log"));
    EXPECT_FALSE(Exists(dir + "/conn.3.log"));
    // The last write may or may not have been followed by a rotation, so the newest line is looked
    // for in both the current file and the one before it.
    EXPECT_NE(std::string::npos,
              (ReadAll(dir + "/conn.log") + ReadAll(dir + "/conn.1.log")).find("line 39"));

    // An empty value and one that is not a number both fall back to the defaults, 20971520 bytes
    // (20 * 1024 * 1024) and 50 files.
    TalvikSettingReader::SetSetting("LogFileSize", "", true);
    TalvikSettingReader::SetSetting("LogFileCount", "x", true);
    EXPECT_EQ(20971520u, DSIFileLogger::GetMaxFileSizeSetting());
    EXPECT_EQ(50u, DSIFileLogger::GetMaxFileCountSetting());
}

TEST_F(LoggerSettings, UnwritableFileSendsEachLineToStandardError)
{
    // A regular file where the folder should be: no file can be opened below it.
    const std::string dir = plenth_test::MakeTempDir("nolog");
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the logger tries to use it as a folder.
    std::ofstream(dir + "/file") << "x";
    TalvikSettingReader::SetSetting("LogPath", dir + "/file", true);
    TalvikSettingReader::SetSetting("LogLevel", "INFO", true);
    DSIFileLogger logger(talvik_wstring("driver.log"));
    ::testing::internal::CaptureStderr();
    logger.LogInfo("Ns", "C", "f", "first %s %d", "text", 42);
    logger.LogWarning("Ns", "C", "g", "second %.1f", 2.5);
    const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStderr());
    // Other code in the process may write to standard error as well, so only lines with the names
    // used here are counted.
    std::vector<std::string> ours;
    for (const std::string& line : lines)
        if (line.find("Ns::C::") != std::string::npos)
            ours.push_back(line);
    // An ASSERT, since the checks below index both elements.
    ASSERT_EQ(2u, ours.size());
    EXPECT_NE(std::string::npos, ours[0].find("INFO  ")) << ours[0];
    EXPECT_NE(std::string::npos, ours[0].find("Ns::C::f: first text 42")) << ours[0];
    EXPECT_NE(std::string::npos, ours[1].find("Ns::C::g: second 2.5")) << ours[1];
}

TEST_F(LoggerSettings, DSILogFallsBackToStandardErrorAndKeepsIt)
{
    const std::string dir = plenth_test::MakeTempDir("dsilog");
    {
        std::ofstream(dir + "/file") << "x";
        // DSILog is given its full path, level and filter directly. The parent in this path is a
        // regular file, so the log file cannot be opened.
        DSILog log(dir + "/file/x.log", Talvik::Support::LOG_INFO, "");
        ::testing::internal::CaptureStderr();
        log.LogInfo("Ns", "C", "f", "to stderr %d", 5);
        // Switching off must silence the logger without closing the stream it fell back to, which
        // the process still needs.
        log.SetLogLevel(Talvik::Support::LOG_OFF);
        log.LogError("Ns", "C", "f", "dropped");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find("Ns::C::f: to stderr 5")) << err;
        EXPECT_EQ(std::string::npos, err.find("dropped")) << err;
    }
    // Standard error was not closed by the level change or the destructor.
    EXPECT_GE(fprintf(stderr, "%s", ""), 0);
    EXPECT_EQ(0, fflush(stderr));
}

TEST_F(LoggerSettings, DSILogReopensItsFileForAppending)
{
    const std::string dir = plenth_test::MakeTempDir("dsilog");
    const std::string path = dir + "/plain.log";
    DSILog log(path, Talvik::Support::LOG_INFO, "Talvik");
    log.LogInfo("Talvik::DSI", "C", "f", "one %d", 1);
    log.LogInfo("Other", "C", "f", "filtered");
    log.LogDebug("Talvik::DSI", "C", "f", "too verbose");
    log.SetLogLevel(Talvik::Support::LOG_OFF);
    log.LogInfo("Talvik::DSI", "C", "f", "while off");
    // The line written before the logger was switched off must survive this: a file opened anew by
    // truncation would hold "two" alone, and the count below would be 1.
    log.SetLogLevel(Talvik::Support::LOG_INFO);
    log.LogWarning("Talvik::DSI", "C", "f", "two");
    const std::vector<std::string> lines = Lines(ReadAll(path));
    ASSERT_EQ(2u, lines.size());
    // The same order of parts as in a DSIFileLogger line, but the time stops at whole seconds.
    const std::regex layout("^[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} INFO  [0-9]+ "
                            "Talvik::DSI::C::f: one 1$");
    EXPECT_TRUE(std::regex_match(lines[0], layout)) << lines[0];
    EXPECT_NE(std::string::npos, lines[1].find("WARN  ")) << lines[1];

    const std::string other = dir + "/other.log";
    // Later lines go to the new file, while the old one keeps its two lines and gains none.
    log.SetFilename(talvik_wstring(other));
    log.LogError("Talvik::DSI", "C", "f", "three");
    EXPECT_EQ(2u, Lines(ReadAll(path)).size());
    EXPECT_EQ(1u, Lines(ReadAll(other)).size());
}

TEST(DSILogDeathTest, EmptyNameStops)
{
    // The expected texts are the failed conditions, with parentheses escaped because EXPECT_DEATH
    // reads a regular expression. They differ because each constructor checks its own type of
    // string.
    EXPECT_DEATH(DSILog(std::string(), Talvik::Support::LOG_INFO, ""), "!in_fileName.empty\\(\\)");
    // The braces are needed: with parentheses the statement would declare a function named
    // talvik_wstring and build no logger.
    EXPECT_DEATH(DSILog{talvik_wstring(std::string())}, "0 < in_fileName.GetLength\\(\\)");
}

TEST_F(LoggerSettings, SharedFileLoggersShareOneFile)
{
    const std::string dir = plenth_test::MakeTempDir("shared");
    TalvikSettingReader::SetSetting("LogPath", dir, true);
    // Both loggers are created with new so that the test can end the first while the second, built
    // from it, goes on writing.
    SharedFileLogger* first =
        new SharedFileLogger(talvik_wstring("shared.log"), "A", Talvik::Support::LOG_INFO, "", "|");
    // Takes the file and the separator from the first logger but has its own prefix, "B".
    SharedFileLogger* second = new SharedFileLogger(*first, "B", Talvik::Support::LOG_INFO, "");
    first->LogInfo("Talvik::DSI", "Conn", "Open", "id %d", 1);
    delete first;
    // The file stays with the second logger.
    second->LogWarning("Talvik::DSI", "Conn", "Close", "id %d", 2);
    delete second;
    const std::vector<std::string> lines = Lines(ReadAll(dir + "/shared.log"));
    ASSERT_EQ(2u, lines.size());
    // The separator given to the first logger stands between prefix, time, tag, number, place and
    // message. The place is class and function only; the namespace still goes to the filter but is
    // not printed.
    const std::regex layout("^A\\|[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\|INFO \\|"
                            "[0-9]+\\|Conn::Open\\|id 1$");
    EXPECT_TRUE(std::regex_match(lines[0], layout)) << lines[0];
    EXPECT_EQ(0u, lines[1].find("B|")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find("|WARN |")) << lines[1];
    EXPECT_EQ(std::string::npos, lines[1].find("Talvik::DSI")) << lines[1];
}

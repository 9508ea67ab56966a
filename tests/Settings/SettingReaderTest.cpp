/*
 * Tests the settings store behind TalvikSettingReader, which is static and shared by the whole
 * process. The fixture gives each test a fresh store and its own INI file, found through an
 * environment variable and loaded on the first read rather than at initialization, so a test can
 * write the file and set values beforehand. Recording listeners show which changes were announced
 * and in what order. Tests that touch other shared state, such as the C locale, environment
 * variables or the DMCharacteristics singleton, undo it themselves, because the fixture resets
 * just the store and its variable.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DMCharacteristics.h"
#include "ErrorException.h"
#include "IniFileConfigurationReader.h"
#include "LocaleFixture.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "SupportException.h"
#include "TalvikSettingReader.h"
#include "TestEnv.h"
#include "WideStreamConverter.h"

using namespace Talvik::Support;
typedef TalvikSettingReader TSR;

namespace {

// One notification as the listener received it. The comparison lets a test check a whole list of
// changes at once, and the key is compared with its exact spelling.
struct Change
{
    std::string key, oldValue, newValue;
    bool operator==(const Change& o) const
    {
        return key == o.key && oldValue == o.oldValue && newValue == o.newValue;
    }
};

// Records each change it is told and, when given a shared list, adds its name there, so that
// several listeners show the order of their calls. The list is not owned and must outlive the
// recorder.
struct Recorder : TSR::Listener
{
    explicit Recorder(std::vector<std::string>* io_order = nullptr, const char* in_name = "")
        : order(io_order), name(in_name)
    {
    }
    void OnSettingChanged(const std::string& k, const std::string& o, const std::string& n) override
    {
        changes.push_back(Change{k, o, n});
        if (order)
            order->push_back(name);
    }
    std::vector<Change> changes;
    std::vector<std::string>* order;
    std::string name;
};

// A fresh store reading "test.ini" through the variable PLENTH_TEST_INI.
class SettingReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops a store left by an earlier test, so that the initialization below starts from
        // nothing.
        TSR::Finalize();
        m_dir = plenth_test::MakeTempDir("settings");
        TSR::InitializeInstance(talvik_wstring("test.ini"), talvik_wstring("PLENTH_TEST_INI"),
                                talvik_wstring("Driver"));
        // Holds the full path of the file, not its folder. Setting it after the initialization is
        // early enough, because the file is looked for on the first read.
        setenv("PLENTH_TEST_INI", (m_dir + "/test.ini").c_str(), 1);
    }
    void TearDown() override
    {
        TSR::Finalize();
        unsetenv("PLENTH_TEST_INI");
    }
    // The stream closes with this statement, so the next read of the store sees the complete text.
    // A second call replaces the earlier contents.
    void WriteIni(const std::string& in_text) { std::ofstream(m_dir + "/test.ini") << in_text; }

    std::string m_dir;
};

}  // namespace

TEST_F(SettingReader, FileReplacesUnprotectedValuesOnFirstRead)
{
    WriteIni("[Driver]\nLogLevel=6\nLOGPATH=/var/log/\nProtected=file\n[Other]\nLogNamespace=x\n");
    Recorder rec;
    TSR::RegisterListener(rec, "loglevel");
    TSR::SetSetting("LogLevel", "2", false);
    TSR::SetSetting("Protected", "program", true);
    // Forgets the change from empty to "2" made above, so that what remains comes from loading the
    // file.
    rec.changes.clear();
    // This first read loads the file: the unprotected "2" becomes "6" and the listener is told,
    // while the protected value two lines below survives.
    EXPECT_EQ(TSR::ReadSetting("LOGLEVEL"), "6");
    EXPECT_EQ(rec.changes, (std::vector<Change>{{"LOGLEVEL", "2", "6"}}));
    EXPECT_EQ(TSR::ReadSetting("Protected"), "program");
    // The getter appends a slash even when the value already ends in one, so "/var/log/" gives
    // "/var/log//".
    EXPECT_EQ(TSR::GetLogPath(), "/var/log//");
    // LogNamespace stands under [Other], and just the section named at initialization is taken.
    EXPECT_EQ(TSR::GetLogNamespace(), "");
    // After the load the program's value stays.
    TSR::SetSetting("LogLevel", "2", false);
    EXPECT_EQ(TSR::ReadSetting("LogLevel"), "2");
    TSR::UnregisterListener(rec, "LOGLEVEL");
}

// The default comparison of keys is ASCII without case whatever the C locale:
// under Turkish character types strcasecmp told "I" from "i".
TEST_F(SettingReader, KeysIgnoreAsciiCaseUnderATurkishCLocale)
{
    std::string why;
    if (!plenth_test::UseTurkishCType(&why))
        GTEST_SKIP() << why;
    WriteIni("[Driver]\nODBCInstLib=libfile.so\n");
    TSR::SetSetting("UseLogPrefix", "1", false);
    // The spellings differ in the letter i of "Prefix", the one letter whose case pairs change
    // under Turkish rules.
    EXPECT_EQ(TSR::ReadSetting("USELOGPREFIX"), "1");
    EXPECT_EQ(TSR::ReadSetting("ODBCInstLib"), "libfile.so");
    // The checks above are EXPECTs, which do not leave the test on failure, so the character types
    // are put back even then.
    plenth_test::RestoreCType();
}

TEST_F(SettingReader, ReadingAnUnsetKeyCreatesItEmpty)
{
    Recorder rec;
    TSR::RegisterListener(rec, "Fresh");
    EXPECT_EQ(TSR::ReadSetting("Fresh"), "");
    TSR::SetSetting("Fresh", "", false);
    // Reading created the key with an empty value, so setting it to empty is no change and nobody
    // is told.
    EXPECT_TRUE(rec.changes.empty());
    TSR::SetSetting("fresh", "v", false);
    TSR::SetSetting("FRESH", "v", false);
    // Two sets gave one notification: the second repeats the value "v" under another spelling of
    // the same key. The listener gets the key as the setter wrote it, "fresh", not as it was
    // registered.
    EXPECT_EQ(rec.changes, (std::vector<Change>{{"fresh", "", "v"}}));
    TSR::SetSettingWithoutNotifying("Fresh", "quiet");
    // The count stays at 1 although the value did change, which the next read confirms.
    EXPECT_EQ(rec.changes.size(), 1u);
    EXPECT_EQ(TSR::ReadSetting("Fresh"), "quiet");
    TSR::UnregisterListener(rec, "Fresh");
}

TEST_F(SettingReader, UnregisterSwapsWithTheLast)
{
    std::vector<std::string> order;
    Recorder a(&order, "A"), b(&order, "B"), c(&order, "C");
    TSR::RegisterListener(a, "K");
    TSR::RegisterListener(b, "K");
    TSR::RegisterListener(c, "K");
    TSR::UnregisterListener(a, "K");
    TSR::SetSetting("K", "1", false);
    // Removing A from the list A, B, C moves the last entry into its place, leaving C, B. Code
    // that depends on the order of registration must allow for this.
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B"}));
    TSR::UnregisterListener(b, "K");
    TSR::UnregisterListener(c, "K");
}

namespace {

// A listener that, when told, runs an action on the store (the lock is recursive).
struct Acting : Recorder
{
    Acting(std::vector<std::string>* io_order, const char* in_name) : Recorder(io_order, in_name) {}
    void OnSettingChanged(const std::string& k, const std::string& o, const std::string& n) override
    {
        // Records first, so the order list shows this listener before anything its action causes.
        Recorder::OnSettingChanged(k, o, n);
        if (action) {
            std::function<void()> once;
            // The action is moved out before it runs, so it runs once, and a change made from
            // within it finds no action here and cannot start it again. The local copy also keeps
            // the function alive while it executes.
            once.swap(action);
            once();
        }
    }
    std::function<void()> action;
};

}  // namespace

// Listeners that register or unregister listeners while they are told: the
// ones registered at the change are told in order, a one-shot listener leaves
// the rest untouched, a new one hears only the next change, and one that an
// earlier listener unregisters is not told.
TEST_F(SettingReader, ListenersMayRegisterAndUnregisterWhileTold)
{
    // Lets the first, middle and last listener in turn remove itself while being told, since
    // removal shifts the list differently in each place.
    for (int oneShotAt = 0; oneShotAt < 3; ++oneShotAt) {
        SCOPED_TRACE(oneShotAt);
        std::vector<std::string> order;
        Acting l0(&order, "0"), l1(&order, "1"), l2(&order, "2");
        Acting* all[] = {&l0, &l1, &l2};
        for (Acting* l : all)
            TSR::RegisterListener(*l, "K");
        Acting& oneShot = *all[oneShotAt];
        oneShot.action = [&] { TSR::UnregisterListener(oneShot, "K"); };
        // The store lives on between rounds, so the values a0, b0, a1, b1, a2, b2 all differ from
        // the one before; an equal value would notify nobody.
        TSR::SetSetting("K", "a" + std::to_string(oneShotAt), false);
        // The listener that removes itself has been told already, and the swap on removal must not
        // make the others be skipped or reordered in this round.
        EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2"}));
        order.clear();
        TSR::SetSetting("K", "b" + std::to_string(oneShotAt), false);
        EXPECT_EQ(order.size(), 2u);
        // The one-shot listener has already removed itself, so the other two are left to
        // unregister before they go out of scope.
        for (Acting* l : all)
            if (l != &oneShot)
                TSR::UnregisterListener(*l, "K");
    }

    std::vector<std::string> order;
    Acting a(&order, "A"), b(&order, "B"), c(&order, "C");
    TSR::RegisterListener(a, "L");
    TSR::RegisterListener(b, "L");
    TSR::RegisterListener(c, "L");
    // Enough new listeners to move the key's list in memory.
    std::vector<std::unique_ptr<Recorder>> added;
    a.action = [&] {
        for (int i = 0; i < 64; ++i) {
            // Each recorder is allocated on its own, so its address, which registration relies on,
            // stays the same when the vector grows.
            added.emplace_back(new Recorder(&order, "new"));
            TSR::RegisterListener(*added.back(), "L");
        }
    };
    b.action = [&] { TSR::UnregisterListener(c, "L"); };
    TSR::SetSetting("L", "1", false);
    // A's 64 new listeners are not told of this change, and C is dropped because B unregistered it
    // before its turn came.
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(a.changes, (std::vector<Change>{{"L", "", "1"}}));
    EXPECT_EQ(b.changes, a.changes);
    order.clear();
    TSR::SetSetting("L", "2", false);
    // A, B and the 64 new ones make 66. The actions were used up by the first change, so no more
    // are added.
    EXPECT_EQ(order.size(), 66u);
    EXPECT_EQ(added.front()->changes, (std::vector<Change>{{"L", "1", "2"}}));
    EXPECT_EQ(TSR::ReadSetting("L"), "2");
    TSR::UnregisterListener(a, "L");
    TSR::UnregisterListener(b, "L");
    // All must be unregistered here, since the store outlives the test body and the recorders do
    // not.
    for (auto& r : added)
        TSR::UnregisterListener(*r, "L");
}

TEST_F(SettingReader, ProgrammingErrorsStopTheProcess)
{
    Recorder a;
    // Death tests run the statement in a child process, so the store in this process is
    // unaffected. The expected text is a regular expression matched against the child's error
    // output, hence the escaped parentheses.
    EXPECT_DEATH(TSR::SetSetting("", "v", false), "!in_name.empty\\(\\)");
    EXPECT_DEATH(TSR::ReadSetting(""), "!in_valueName.empty\\(\\)");
    EXPECT_DEATH(TSR::UnregisterListener(a, "NoSuchKey"), "No listeners on that key");
    TSR::RegisterListener(a, "K");
    // Differs from the registered key in case alone, so it counts as the same key. The
    // registration above has to happen in this process for the child to inherit it.
    EXPECT_DEATH(TSR::RegisterListener(a, "k"), "register same <Listener, Key> combination twice");
    TSR::UnregisterListener(a, "K");
}

TEST_F(SettingReader, MalformedFileStaysUnloadedAndIsRetried)
{
    // The bad line comes after a valid LogLevel, so the whole load has to fail rather than keep
    // what was read before it.
    WriteIni("[Driver]\nLogLevel=3\njunk\n");
    try {
        TSR::ReadSetting("LogLevel");
        FAIL() << "no parse error";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8), "IniParseError");
    }
    // The encoding getters treat the failure as an empty value.
    EXPECT_EQ(TSR::GetDriverLocale(), "en-US");
    // The failed load did not mark the store as loaded, so the next read opens the corrected file
    // without a new initialization.
    WriteIni("[Driver]\nLogLevel=3\n");
    EXPECT_EQ(TSR::ReadSetting("LogLevel"), "3");
}

TEST_F(SettingReader, ReloadAfterFinalize)
{
    WriteIni("[Driver]\nDriverLocale=de-DE\n");
    EXPECT_EQ(TSR::GetDriverLocale(), "de-DE");
    WriteIni("[Driver]\nDriverLocale=fr-FR\n");
    // The file has been loaded once and is not looked at again, so the rewritten text goes
    // unnoticed until the store is finalized and initialized anew.
    EXPECT_EQ(TSR::GetDriverLocale(), "de-DE");
    TSR::Finalize();
    TSR::InitializeInstance(talvik_wstring("test.ini"), talvik_wstring("PLENTH_TEST_INI"),
                            talvik_wstring("Driver"));
    EXPECT_EQ(TSR::GetDriverLocale(), "fr-FR");
}

TEST_F(SettingReader, NamedSettings)
{
    WriteIni("[Driver]\nERRORMESSAGESPATH=msgs\nUseLogPrefix=TRUE\nTRACETOSTDERR=true\n"
             "ODBCInstLib=libodbcinst.so.2:libiodbcinst.so\nICURegexStackLimit=123\n");
    // A relative path is joined to the given base and gets a closing slash; the absolute one set
    // below replaces the base.
    EXPECT_EQ(TSR::GetErrorMessagesPath("/usr/lib/drv/"), "/usr/lib/drv/msgs/");
    TSR::SetErrorMessagesPath("/opt/msgs");
    EXPECT_EQ(TSR::GetErrorMessagesPath("/usr/lib/drv/"), "/opt/msgs/");
    EXPECT_TRUE(TSR::GetUseLogPrefix());
    TSR::SetSetting("UseLogPrefix", "yes", false);
    // "yes" does not count as true for this setting, while "TRUE" from the file does.
    EXPECT_FALSE(TSR::GetUseLogPrefix());
    TSR::SetUseLogPrefix(true);
    EXPECT_EQ(TSR::ReadSetting("UseLogPrefix"), "True");
    // The text "true" does not switch this one on, unlike UseLogPrefix above.
    EXPECT_FALSE(TSR::GetTraceToStdErr());
    // Neither this path nor the swap path is in the file, so both getters give their defaults.
    EXPECT_EQ(TSR::GetLogPath(), "./");
    EXPECT_EQ(TSR::GetSwapFilePath(), "/tmp/");
    EXPECT_EQ(TSR::GetODBCInstLibs(), (std::vector<std::string>{"libodbcinst.so.2", "libiodbcinst.so"}));
    // The single-library getter gives the first entry of the colon-separated list.
    EXPECT_EQ(TSR::GetODBCInstLib(), "libodbcinst.so.2");
    EXPECT_EQ(TSR::GetRegexStackLimit(), 123u);
    EXPECT_TRUE(TSR::GetUseTalvikOptimizedConverter());
    TSR::SetUseTalvikOptimizedConverter(true);
    // The stored setting has the opposite sense of the setter: enabling the converter writes
    // "false" to the Disable key.
    EXPECT_EQ(TSR::ReadSetting("DisableOptimizedEncodingConverter"), "false");
}

TEST_F(SettingReader, EncodingSettings)
{
    WriteIni("[Driver]\nANSIENCODING=ISO-8859-1\n");
    EXPECT_EQ(TSR::GetAppCharEncoding(), ENC_LATIN1);
    setenv("TALVIK_APP_ANSI_ENCODING", "UTF-8", 1);
    // The environment variable wins over the file's ANSIENCODING, and an unknown name in it throws
    // instead of falling back to the file.
    EXPECT_EQ(TSR::GetAppCharEncoding(), ENC_UTF_8);
    setenv("TALVIK_APP_ANSI_ENCODING", "no-such-encoding", 1);
    EXPECT_THROW(TSR::GetAppCharEncoding(), StartupInitException);
    unsetenv("TALVIK_APP_ANSI_ENCODING");

    // Without the singleton the encoding is still the UTF-32LE default. With one that finds no
    // manager the result is the same, and the fallback is also reported.
    SingletonWrapperT<DMCharacteristics>::DeleteInstance();
    EXPECT_EQ(TSR::GetDriverManagerEncoding(), ENC_UTF_32LE);
    SingletonWrapperT<DMCharacteristics>::SetInstance(new DMCharacteristics());
    Platform::SetLogToStdErr(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(TSR::GetDriverManagerEncoding(), ENC_UTF_32LE);
    const std::string echo = testing::internal::GetCapturedStderr();
    Platform::SetLogToStdErr(false);
    EXPECT_NE(echo.find("DriverManagerEncoding setting not loaded. Driver Manager not detected. "
                        "Use default encoding for iODBC."),
              std::string::npos)
        << echo;
    // No manager recognised: the installer libraries a system may hold, in order,
    // not an empty list, since a manager linked statically into the application
    // shows no symbols to recognise it by and would otherwise find no installer.
    EXPECT_EQ(TSR::GetODBCInstLibs(), (std::vector<std::string>{"libodbcinst.so", "libodbcinst.so.2",
                                                                 "libiodbcinst.so", "libiodbcinst.so.2"}));
    SingletonWrapperT<DMCharacteristics>::DeleteInstance();

    TSR::SetSetting("DRIVERMANAGERENCODING", "UTF-16", false);
    EXPECT_EQ(TSR::GetDriverManagerEncoding(), ENC_UTF_16LE);
    // A valid encoding name, accepted above for the application, but refused as a driver manager
    // encoding.
    TSR::SetSetting("DRIVERMANAGERENCODING", "utf-8", false);
    try {
        TSR::GetDriverManagerEncoding();
        FAIL();
    } catch (const StartupInitException& e) {
        EXPECT_EQ(e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8),
                  "DriverManagerEncoding setting is not a legal encoding.");
    }
}

// Under unixODBC (its library in the process's global scope, as when it has
// loaded the driver) and without DRIVERMANAGERENCODING: UTF-16, and the echo
// names the manager. In a child, since the library would stay loaded and be
// found by every later detection in this process.
TEST_F(SettingReader, UnderUnixOdbcTheEchoNamesTheManager)
{
    // A local load tests for the library without putting its symbols in the global scope, and it
    // is closed again before the child loads it globally.
    void* probe = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!probe)
        GTEST_SKIP() << "libodbc.so.2 is not installed (Debian package libodbc2)";
    dlclose(probe);
    // The exit code tells the cases apart: 0 for UTF-16LE, 1 for another encoding, 2 when the
    // library could not be loaded. The message is checked on the child's error output.
    EXPECT_EXIT(
        {
            if (!dlopen("libodbc.so.2", RTLD_NOW | RTLD_GLOBAL))
                _exit(2);
            SingletonWrapperT<DMCharacteristics>::DeleteInstance();
            SingletonWrapperT<DMCharacteristics>::SetInstance(new DMCharacteristics());
            Platform::SetLogToStdErr(true);
            const EncodingType encoding = TSR::GetDriverManagerEncoding();
            _exit(encoding == ENC_UTF_16LE ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "DriverManagerEncoding setting not loaded\\. Driver Manager detected\\. Use default encoding for "
        "unixODBC\\.");
}

TEST_F(SettingReader, OptimizedConverterSwitchReachesThePlatform)
{
    Platform* p = Platform::InitializePlatform(false);
    WideStreamConverterFactory* factory =
        dynamic_cast<WideStreamConverterFactory*>(p->GetWStreamConverterFactory());
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(factory->GetUseSiconv());
    TSR::SetSetting("DisableOptimizedEncodingConverter", "1", false);
    // The same factory object is asked again, so a changed setting must reach a platform that is
    // already running.
    EXPECT_FALSE(factory->GetUseSiconv());
    TSR::SetSetting("DisableOptimizedEncodingConverter", "no", false);
    EXPECT_TRUE(factory->GetUseSiconv());
    Platform::UninitializePlatform();
}

TEST_F(SettingReader, TurkishComparatorRefusesToMergeKeys)
{
    // Capital I with dot folds to i only in the Turkish mode.
    TSR::SetSetting("file", "a", false);
    // The bytes C4 B0 are U+0130 in UTF-8. The default comparison folds ASCII letters alone, so
    // this is a second key beside "file".
    TSR::SetSetting("F\xC4\xB0LE", "b", false);
    // Under Turkish folding both keys would become one and a value would be lost, so the switch is
    // refused and both keys must stay readable.
    EXPECT_THROW(TSR::OverrideKeyComparator(TSR::KEY_COMPARE_TURKISH_NOCASE), std::runtime_error);
    EXPECT_EQ(TSR::ReadSetting("FILE"), "a");
    EXPECT_EQ(TSR::ReadSetting("F\xC4\xB0LE"), "b");
    // This mode keeps the two keys apart, so the change of comparator is accepted.
    TSR::OverrideKeyComparator(TSR::KEY_COMPARE_UNICODE_NOCASE);
    EXPECT_EQ(TSR::ReadSetting("file"), "a");
}

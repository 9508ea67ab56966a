// The connection-setting readers over the connection settings, a driver-wide
// INI file named by the branded variable and a driver-ID file: aliases,
// precedence, typed readers, required settings, the delegation user id and
// custom properties. Cases that read the process-wide files run in a child.
#include <gtest/gtest.h>

#include <cstdlib>

#include <openssl/crypto.h>

#include "Core/DSConnectionUtils.h"
#include "DSEncryptionUtils.h"
#include "DSILogger.h"
#include "DSLogger.h"
#include "../TypedData/RecordingWarningListener.h"
#include "DSProductHelper.h"
#include "DSSSLHelperMethods.h"
#include "DidTestUtil.h"
#include "ErrorException.h"
#include "Platform.h"
#include "TalvikSettingReader.h"

using namespace Talvik;
using DSI::DSIConnSettingRequestMap;
using DriverSupport::DSAliasKeyMap;
using DriverSupport::DSConnectionSettingProperties;
using DriverSupport::DSConnectionUtils;
using DriverSupport::DSProductHelper;
using Support::ErrorException;
using Support::LogLevel;
using Support::Variant;
using Support::talvik_wstring;
using namespace didtest;

namespace {

talvik_wstring W(const std::string& in_text) { return talvik_wstring(in_text); }

// Keeps what a real logger would write, with lines and origins filled in step: entry i of one
// belongs to entry i of the other. LogLine does no level check itself, so a line that is missing
// was filtered out before it got here.
class RecordingLogger : public DSI::DSILogger {
public:
    RecordingLogger() : DSILogger(Support::LOG_DEBUG, "", "en-US") {}
    void LogLine(LogLevel in_level, const char*, const char* in_class, const char* in_function,
                 const char* in_format, va_list in_args) override
    {
        // A line longer than 511 characters is cut off by vsnprintf, so a test can't look for text
        // beyond that point.
        char text[512];
        vsnprintf(text, sizeof(text), in_format, in_args);
        lines.push_back(text);
        origins.push_back(std::to_string(static_cast<int>(in_level)) + " " + in_class + "::" +
                          in_function);
    }
    // Looks for a piece of text inside any single line; text split over two lines isn't found.
    bool Has(const std::string& in_text) const
    {
        for (const std::string& line : lines)
            if (line.find(in_text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
    // Level, class and function of each line.
    std::vector<std::string> origins;
};

// Records, when its locale is set, what the listener and the settings store
// hold at that moment.
class LocaleOrderLogger : public RecordingLogger {
public:
    // Only a reference to the listener is kept, so the listener must outlive this logger.
    explicit LocaleOrderLogger(const tdw_test::RecordingWarningListener& in_listener)
        : m_listener(in_listener)
    {
    }
    void SetLocale(const std::string& in_locale) override
    {
        // The snapshot is taken before the base class stores the new locale. An entry reads like
        // "de-DE listener=de-DE store=de-DE", which holds only if the listener and the store were
        // updated before the logger was called.
        seen.push_back(in_locale + " listener=" + m_listener.GetLocale() +
                       " store=" + Support::TalvikSettingReader::GetDriverLocale());
        RecordingLogger::SetLocale(in_locale);
    }
    std::vector<std::string> seen;

private:
    const tdw_test::RecordingWarningListener& m_listener;
};

// Builds a settings map from literals. A key given with empty text is present with an empty value,
// which the readers treat differently from a missing key.
DSIConnSettingRequestMap Settings(std::initializer_list<std::pair<const char*, const char*>> in_pairs)
{
    DSIConnSettingRequestMap map;
    for (const auto& kv : in_pairs)
        map[W(kv.first)] = Variant(std::string(kv.second));
    return map;
}

class ConnectionUtils : public ::testing::Test {
protected:
    void SetUp() override { Support::Platform::InitializePlatform(false); }
    void TearDown() override { Support::Platform::UninitializePlatform(); }
    // The test framework builds a new fixture for each test, so recorded lines, added aliases and
    // changed switches don't carry over from one test to the next.
    RecordingLogger m_log;
    DSConnectionSettingProperties m_props;
};

TEST_F(ConnectionUtils, AliasesAndFallbacks)
{
    // Called twice on purpose: adding the same alias again must leave one entry, not two.
    DSConnectionUtils::AddHostAliaskey(m_props.m_aliasKeys);
    DSConnectionUtils::AddHostAliaskey(m_props.m_aliasKeys);
    ASSERT_EQ(1u, m_props.m_aliasKeys[W("Host")].size());
    talvik_wstring value;
    // Host is missing but required; the alias Server satisfies the read, and it matches "SERVER"
    // regardless of letter case. In the second read both keys are given and the primary key wins
    // over its alias.
    EXPECT_TRUE(DSConnectionUtils::ReadSetting(W("Host"), Settings({{"SERVER", "s1"}}), value, m_log,
                                               true, m_props));
    EXPECT_EQ("s1", U8(value));
    EXPECT_TRUE(m_log.Has("Successfully read alias Server of Host from connection string/DSN."));
    EXPECT_TRUE(DSConnectionUtils::ReadSetting(W("Host"), Settings({{"SERVER", "s1"}, {"host", "h"}}),
                                               value, m_log, true, m_props));
    EXPECT_EQ("h", U8(value));
    // The primary key is matched exactly against the alias map.
    EXPECT_FALSE(DSConnectionUtils::ReadSetting(W("host"), Settings({{"Server", "s1"}}), value,
                                                m_log, false, m_props));

    // A fallback satisfies a required read; without both the error names the key.
    EXPECT_TRUE(DSConnectionUtils::ReadSetting(W("UID"), Settings({{"User", "u"}}), value, m_log,
                                               true, m_props, W("User")));
    EXPECT_EQ("u", U8(value));
    try {
        DSConnectionUtils::ReadSetting(W("UID"), Settings({}), value, m_log, true, m_props, W("User"));
        ADD_FAILURE() << "no error";
    } catch (const ErrorException& e) {
        EXPECT_EQ("DSIReqSettingNotFound", U8(e.GetMessageKeyOrText()));
        ASSERT_EQ(1u, e.GetMessageParams().size());
        // The error names the key that was asked for, UID, and not the fallback User that was also
        // tried.
        EXPECT_EQ("UID", U8(e.GetMessageParams()[0]));
    }
}

TEST_F(ConnectionUtils, TypedReaders)
{
    const struct {
        const char* text;
        bool value;
    } booleans[] = {{"TRUE", true}, {"True", true}, {"1", true}, {"yes", false},
                    {"on", false},  {"0", false},   {"2", false}, {"", false}};
    for (const auto& c : booleans) {
        // Starts as the opposite of the expected value, so the check passes only if the reader
        // really writes the result.
        bool value = !c.value;
        // The return value tells whether the key was found, not whether the text was a known
        // boolean. "yes", "on" and even empty text return true and store false.
        EXPECT_TRUE(DSConnectionUtils::ReadBooleanSetting(W("K"), Settings({{"k", c.text}}), value,
                                                          false, m_log, m_props));
        EXPECT_EQ(c.value, value) << c.text;
    }
    // With the key absent the reader returns false and leaves the variable alone, so a caller's
    // default survives.
    bool untouched = true;
    EXPECT_FALSE(DSConnectionUtils::ReadBooleanSetting(W("K"), Settings({}), untouched, false, m_log,
                                                       m_props));
    EXPECT_TRUE(untouched);

    std::string text = "dflt";
    // For strings an empty value is a real value: it replaces the default "dflt" and the read
    // counts as successful. The number readers below refuse empty text.
    EXPECT_TRUE(DSConnectionUtils::ReadUTF8StringSetting(W("K"), Settings({{"K", ""}}), text, false,
                                                         m_log, m_props));
    EXPECT_EQ("", text);

    uint16_t u16 = 9;
    EXPECT_TRUE(DSConnectionUtils::ReadUInt16Setting(W("K"), Settings({{"K", "65535"}}), u16, false,
                                                     m_log, m_props));
    EXPECT_EQ(65535, u16);
    // Out of range, not a number, empty and negative are all handled alike: the reader logs the
    // error, returns false and keeps the caller's 9. 65535 above is the largest value that passes.
    for (const char* bad : {"70000", "abc", "", "-1"}) {
        u16 = 9;
        EXPECT_FALSE(DSConnectionUtils::ReadUInt16Setting(W("K"), Settings({{"K", bad}}), u16, false,
                                                          m_log, m_props))
            << bad;
        EXPECT_EQ(9, u16);
    }
    EXPECT_TRUE(m_log.Has("Error occurred while reading setting K. Error: "));
    int32_t i32 = 0;
    EXPECT_TRUE(DSConnectionUtils::ReadInt32Setting(W("K"), Settings({{"K", "-42"}}), i32, false,
                                                    m_log, m_props));
    EXPECT_EQ(-42, i32);
    uint64_t u64 = 0;
    EXPECT_TRUE(DSConnectionUtils::ReadUInt64Setting(W("K"), Settings({{"K", "18446744073709551615"}}),
                                                     u64, false, m_log, m_props));
    EXPECT_EQ(UINT64_MAX, u64);

    // With this switch on, the same bad text that was only logged before now raises an error.
    m_props.m_throwOnInvalidValue = true;
    EXPECT_THROW(DSConnectionUtils::ReadUInt16Setting(W("K"), Settings({{"K", "70000"}}), u16, false,
                                                      m_log, m_props),
                 ErrorException);
    uint32_t u32 = 5;
    EXPECT_THROW(DSConnectionUtils::ReadUInt32Setting(W("K"), Settings({{"K", "abc"}}), u32, false,
                                                      m_log, m_props),
                 ErrorException);
    unsigned int native = 5;
    // This reader doesn't follow the switch, which is still on: it returns false, keeps 5 and
    // writes its own log line.
    EXPECT_FALSE(DSConnectionUtils::ReadUnsignedNativeSetting(W("K"), Settings({{"K", "abc"}}), native,
                                                              false, m_log, m_props));
    EXPECT_EQ(5u, native);
    EXPECT_TRUE(m_log.Has("Error occurred while trying to convert abc to unsigned native."));
}

TEST_F(ConnectionUtils, DelegationUID)
{
    // The case name is trimmed and compared without regard to letter case, so " upper " turns abc
    // into ABC. With no case given, or an unknown one such as Title, the user id is passed through
    // unchanged.
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> settings;
        const char* expected;
    } cases[] = {
        {{{"DelegationUID", "abc"}, {"DelegationUserIDCase", " upper "}}, "ABC"},
        {{{"DelegationUID", "AbC"}, {"DelegationUserIDCase", "LOWER"}}, "abc"},
        {{{"DelegationUID", "abc"}}, "abc"},
        {{{"DelegationUID", "abc"}, {"DelegationUserIDCase", "Title"}}, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, U8(DSConnectionUtils::GetDelegationUID(
                                  m_log, Settings(c.settings), m_props,
                                  talvik_wstring::CASE_INSENSITIVE_DEFAULT)));
    // A missing user id comes back as a null string, so callers can tell it from one that was
    // given.
    EXPECT_TRUE(DSConnectionUtils::GetDelegationUID(m_log, Settings({}), m_props,
                                                    talvik_wstring::CASE_INSENSITIVE_DEFAULT)
                    .IsNull());
    // The alias family reaches DelegationUIDCase.
    DSConnectionUtils::AddDelegationUserIdCaseAliasKey(m_props.m_aliasKeys);
    EXPECT_EQ("ABC", U8(DSConnectionUtils::GetDelegationUID(
                         m_log, Settings({{"DelegationUID", "abc"}, {"DelegationUIDCase", "Upper"}}),
                         m_props, talvik_wstring::CASE_INSENSITIVE_DEFAULT)));
}

TEST_F(ConnectionUtils, VerifyRequiredSettingHonoursAliasesAndFallbacks)
{
    DSConnectionUtils::AddSchemaAliaskey(m_props.m_aliasKeys);
    DSI::DSIConnSettingResponseMap response;
    // A key found under an alias or a fallback is still put into the response, but marked as not
    // required. Only a key found nowhere, like PWD here, is marked as required.
    DSConnectionUtils::VerifyRequiredSetting(W("Schema"), Settings({{"database", "d"}}), response,
                                             m_log, m_props);
    DSConnectionUtils::VerifyRequiredSetting(W("UID"), Settings({{"User", "u"}}), response, m_log,
                                             m_props, W("User"));
    DSConnectionUtils::VerifyRequiredSetting(W("PWD"), Settings({}), response, m_log, m_props);
    // A key supplied under its own name adds nothing to the response, even with an empty value.
    // That is why four calls leave three entries.
    DSConnectionUtils::VerifyRequiredSetting(W("Present"), Settings({{"present", ""}}), response,
                                             m_log, m_props);
    ASSERT_EQ(3u, response.size());
    EXPECT_FALSE(response.find(W("Schema"))->second->IsRequired());
    EXPECT_FALSE(response.find(W("UID"))->second->IsRequired());
    EXPECT_TRUE(response.find(W("PWD"))->second->IsRequired());
}

TEST_F(ConnectionUtils, ConnectionWideCustomProperties)
{
    const struct {
        // When both switches are on, lower case wins, as the last case shows.
        bool lower, upper;
        const char* name;
    } cases[] = {{false, false, "Foo"}, {true, false, "foo"}, {false, true, "FOO"}, {true, true, "foo"}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> props;
        // The key is trimmed and the prefix matched without regard to case, so "  custom_Foo"
        // yields the name Foo. "Custom_" has no name after the prefix and is dropped, and Other
        // lacks the prefix, which leaves exactly one property.
        DSConnectionUtils::ExtractConnectionWideCustProps(
            Settings({{"  custom_Foo", "v"}, {"Custom_", "ignored"}, {"Other", "x"}}), W("Custom_"),
            props, c.lower, c.upper);
        ASSERT_EQ(1u, props.size());
        // operator[] creates an empty entry for a name that isn't there, so a wrongly cased name
        // shows up as a mismatch with "v".
        EXPECT_EQ("v", props[c.name]) << c.name;
    }
}

TEST_F(ConnectionUtils, SettingsLogMasksEverySecretInTheFile)
{
    const std::string dir = plenth_test::MakeTempDir("dssettingslog");
    DriverSupport::DSLogger logger(W("settings.log"));
    logger.UpdateLoggingConfigs(Settings({{"LogLevel", "5"}, {"LogPath", dir.c_str()}}));
    const DSIConnSettingRequestMap settings =
        Settings({{"pwd", "secret-1"}, {"PassWord", "secret-2"}, {"PROXYpwd", "secret-3"},
                  {"clientprivatekeypwd", "secret-4"}, {"KERBEROSPASSWORD", "secret-5"},
                  {"encryptedpwd", "secret-6"}, {"MyToken", "secret-7"}, {"Server", "s"},
                  {"Empty", ""}});
    // Names given here are masked in addition to the default list. The comparison ignores letter
    // case, so "mytoken" covers the setting MyToken.
    const std::vector<std::string> further = {"mytoken"};
    DSConnectionUtils::LogConnectionSettings(logger, settings, &further,
                                             talvik_wstring::CASE_INSENSITIVE_DEFAULT, true);
    const std::string text = ReadFile(dir + "/settings.log");
    // Each key is logged in the spelling the caller used, followed by the same five asterisks
    // whatever the length of the value.
    for (const char* key : {"pwd", "PassWord", "PROXYpwd", "clientprivatekeypwd", "KERBEROSPASSWORD",
                            "encryptedpwd", "MyToken"})
        EXPECT_NE(std::string::npos, text.find(std::string(key) + ": *****")) << key;
    // All seven masked values start with this text, so a single search covers them.
    EXPECT_EQ(std::string::npos, text.find("secret-"));
    EXPECT_NE(std::string::npos, text.find("Server: s"));
    // An empty value is printed as empty.
    EXPECT_NE(std::string::npos, text.find("Empty: \n"));
    EXPECT_NE(std::string::npos, text.find("OpenSSL Version: "));
    // The default list accounts for the six masked keys other than MyToken. A key added to that
    // list changes this count.
    EXPECT_EQ(6u, DSConnectionUtils::GetSettingsToBlur().size());

    // Without the default list nothing but the given keys is masked.
    RecordingLogger plain;
    DSConnectionUtils::LogSettings(plain, Settings({{"PWD", "p"}, {"Key", "k"}}), {W("KEY")},
                                   talvik_wstring::CASE_INSENSITIVE_DEFAULT);
    EXPECT_TRUE(plain.Has("PWD: p"));
    EXPECT_TRUE(plain.Has("Key: *****"));
    // LogSettings writes the settings alone; the version line is added by LogConnectionSettings,
    // which was used above.
    EXPECT_FALSE(plain.Has("OpenSSL"));

    // At Info: no listing, no version line; the application line is verbatim.
    const std::string infoDir = plenth_test::MakeTempDir("dsinfolog");
    DriverSupport::DSLogger info(W("info.log"));
    info.UpdateLoggingConfigs(Settings({{"LogLevel", "4"}, {"LogPath", infoDir.c_str()}}));
    DSConnectionUtils::LogConnectionSettings(info, settings, nullptr,
                                             talvik_wstring::CASE_INSENSITIVE_DEFAULT, true);
    // This line is written at Info level, so it appears in a log that leaves out both the settings
    // and the version line.
    DSConnectionUtils::LogCallingApplicationInfo(info);
    const std::string infoText = ReadFile(infoDir + "/info.log");
    EXPECT_EQ(std::string::npos, infoText.find("Server"));
    EXPECT_EQ(std::string::npos, infoText.find("OpenSSL"));
    // The line names the build's own word size: a 64-bit driver calling
    // itself 32-bit would mislead whoever reads the log.
    EXPECT_NE(std::string::npos,
              infoText.find("loaded the " + std::to_string(sizeof(void*) * 8) + "-bit driver."));

    // A "%s" or "%n" in the application's name is text, never a format.
    RecordingLogger named;
    DSConnectionUtils::LogCallingApplicationInfo(named, W("app%s%n%d"));
    // Checked before lines[0] is read. It also shows that a name containing format marks still
    // produces one complete line.
    ASSERT_EQ(1u, named.lines.size());
    // The number is the pointer size in bits: with 8-byte pointers the line ends in "64-bit
    // driver."
    EXPECT_EQ("app%s%n%d loaded the " + std::to_string(sizeof(void*) * 8) + "-bit driver.",
              named.lines[0]);
}

TEST_F(ConnectionUtils, ConnectionLocaleReachesListenerStoreAndLogger)
{
    // The settings store is static and may hold a locale from elsewhere, so all three places start
    // from the same known value.
    Support::TalvikSettingReader::SetDriverLocale("en-US");
    tdw_test::RecordingWarningListener listener;
    listener.SetLocale("en-US");
    LocaleOrderLogger logger(listener);
    logger.SetLocale("en-US");
    // The SetLocale call just above has already been recorded; it is removed so that only calls
    // made by UpdateConnectionLocale are counted.
    logger.seen.clear();
    std::string locale = "kept";
    // Without a locale setting the function returns false and changes nothing: the output
    // variable, the listener, the store and the logger keep what they had, and the logger isn't
    // called at all.
    EXPECT_FALSE(DSConnectionUtils::UpdateConnectionLocale(Settings({}), &listener, logger, locale));
    EXPECT_EQ("kept", locale);
    EXPECT_EQ("en-US", listener.GetLocale());
    EXPECT_EQ("en-US", Support::TalvikSettingReader::GetDriverLocale());
    EXPECT_EQ("en-US", logger.GetLocale());
    EXPECT_TRUE(logger.seen.empty());

    // The listener first, then the settings store, then the logger.
    EXPECT_TRUE(DSConnectionUtils::UpdateConnectionLocale(Settings({{"locale", "de-DE"}}), &listener,
                                                          logger, locale));
    EXPECT_EQ("de-DE", locale);
    EXPECT_EQ("de-DE", listener.GetLocale());
    EXPECT_EQ("de-DE", Support::TalvikSettingReader::GetDriverLocale());
    EXPECT_EQ("de-DE", logger.GetLocale());
    // Comparing with a one-element list also proves that the logger was called just once.
    EXPECT_EQ(std::vector<std::string>{"de-DE listener=de-DE store=de-DE"}, logger.seen);

    // Without a listener the store and the logger still get it; the text is
    // not checked.
    EXPECT_TRUE(DSConnectionUtils::UpdateConnectionLocale(Settings({{"LOCALE", "xx-Nowhere"}}), nullptr,
                                                          logger, locale));
    EXPECT_EQ("xx-Nowhere", locale);
    // The listener wasn't passed to the last call, so it still holds the locale from the call
    // before.
    EXPECT_EQ("de-DE", listener.GetLocale());
    EXPECT_EQ("xx-Nowhere", Support::TalvikSettingReader::GetDriverLocale());
    EXPECT_EQ("xx-Nowhere", logger.GetLocale());
    // The store outlives the fixture, so the made-up locale must not stay behind for later tests.
    Support::TalvikSettingReader::SetDriverLocale("");
}

TEST_F(ConnectionUtils, TheTlsLibraryVersionLineComesFromTheSslHelper)
{
    const std::string expected = std::string("OpenSSL Version: ") + OpenSSL_version(OPENSSL_VERSION);
    RecordingLogger direct;
    DriverSupport::DSSSLHelperMethods::LogSslVersion(direct);
    ASSERT_EQ(std::vector<std::string>{expected}, direct.lines);
    // The origin holds the level number, then class and function. It is compared again below to
    // show that the settings listing gets its version line from this same helper and not from a
    // copy.
    EXPECT_EQ(std::to_string(static_cast<int>(Support::LOG_DEBUG)) + " DSSSLHelperMethods::LogSslVersion",
              direct.origins.at(0));

    // The settings listing ends with it, after the settings.
    RecordingLogger listing;
    DSConnectionUtils::LogConnectionSettings(listing, Settings({{"Server", "s"}}), nullptr,
                                             talvik_wstring::CASE_INSENSITIVE_DEFAULT, true);
    // Stops the test on an empty list, since calling back() on an empty vector is undefined.
    ASSERT_FALSE(listing.lines.empty());
    EXPECT_EQ(expected, listing.lines.back());
    EXPECT_EQ(direct.origins.at(0), listing.origins.back());

    // Below Debug there is no line.
    RecordingLogger info;
    info.SetLogLevel(Support::LOG_INFO);
    DriverSupport::DSSSLHelperMethods::LogSslVersion(info);
    // The recording logger stores whatever reaches it, so an empty list means that the level was
    // checked before a line was passed on.
    EXPECT_TRUE(info.lines.empty());
}

TEST_F(ConnectionUtils, DriverWideConfigurationAndDriverIDValues)
{
    const std::string dir = plenth_test::MakeTempDir("dsutils");
    const std::string ini = dir + "/example.ini";
    // Server and Custom_Foo also appear in the connection settings, but with the value "conn", so
    // the value that comes back shows its source. OnlyWide and Custom_Bar exist only here. The
    // precedence flag is written as "true", which doesn't turn precedence on; the block below
    // shows that "1" does.
    WriteFile(ini, "[Driver]\nServer=wide\nOnlyWide=w\nCustom_Foo=wide\nCustom_Bar=b\n"
                   "DriverConfigTakePrecedence=true\n");
    // In the driver-ID file the switch works only as "1". With "true" the driver-wide file isn't
    // consulted by default, and a read of OnlyWide finds nothing until the properties ask for that
    // source.
    const struct {
        const char* flag;
        bool wideConsulted;
    } didCases[] = {{"1", true}, {"true", false}};
    for (const auto& c : didCases) {
        // Each case gets its own file, utils_1.did and utils_true.did, so neither child reads the
        // other's switch.
        const std::string did = dir + "/utils_" + c.flag + ".did";
        ASSERT_TRUE(MakeDid(did, std::string("<driver>\n<UseDriverWideConfigurations>") + c.flag +
                                     "</UseDriverWideConfigurations>\n<DidKey>from-did</DidKey>\n"
                                     "</driver>\n"));
        const std::string didName = DidNameFor(did);
        const bool wide = c.wideConsulted;
        // The child sets up the product info and the INI file before the first read, as the
        // readers depend on both. The checks then share one props object and must stay in order,
        // because each switch stays on for those that follow. Server comes from the connection
        // until precedence is set, then from the INI file; DidKey is found only once driver-ID
        // values are asked for, and the other sources still override such a value. custom is
        // cleared between the two extractions so that the first result can't pass for the second.
        DID_IN_CHILD({
            Support::Platform::InitializePlatform(false);
            DSProductHelper::SetProductInfo(W(didName), W("My Driver"), W("1.4.52.1000"),
                                            "Example Product", nullptr, nullptr, W("Example Co"));
            setenv("EXAMPLECOTALVIKINI", ini.c_str(), 1);
            Support::TalvikSettingReader::SetConfigurationIniFile(W("example.ini"));
            RecordingLogger log;
            DSConnectionSettingProperties props;
            talvik_wstring value;
            const DSIConnSettingRequestMap conn = Settings({{"Server", "conn"}, {"Custom_Foo", "conn"}});
            checks.Equal(DSConnectionUtils::ReadSetting(W("OnlyWide"), conn, value, log, false, props),
                         wide, "driver-wide consulted per the driver-ID value");
            checks.Check(DSConnectionUtils::ReadSetting(W("Server"), conn, value, log, false, props) &&
                             U8(value) == "conn",
                         "connection settings first");
            props.m_useDriverWideConfigs = true;
            props.m_driverConfigTakesPrecedence = true;
            checks.Check(DSConnectionUtils::ReadSetting(W("Server"), conn, value, log, false, props) &&
                             U8(value) == "wide",
                         "driver-wide first with precedence");
            checks.Check(log.Has("Reading Server from driver-wide configurations."), "line");
            props.m_driverConfigTakesPrecedence = false;
            checks.Check(DSConnectionUtils::ReadSetting(W("OnlyWide"), conn, value, log, false, props) &&
                             U8(value) == "w",
                         "driver-wide second");
            checks.Check(!DSConnectionUtils::ReadSetting(W("DidKey"), conn, value, log, false, props),
                         "driver-ID values only when asked");
            props.m_readDriverIDValue = true;
            checks.Check(DSConnectionUtils::ReadSetting(W("DidKey"), conn, value, log, false, props) &&
                             U8(value) == "from-did",
                         "driver-ID value");
            checks.Check(DSConnectionUtils::ReadSetting(W("Server"), conn, value, log, false, props) &&
                             U8(value) == "conn",
                         "other sources replace the driver-ID value");
            checks.Check(!DSConnectionUtils::IsDriverConfigTakePrecedence(conn, log, DSAliasKeyMap()),
                         "\"true\" is not precedence");
            checks.Check(DSConnectionUtils::IsDriverConfigTakePrecedence(
                             Settings({{"DriverConfigTakePrecedence", "1"}}), log, DSAliasKeyMap()),
                         "\"1\" is precedence");
            checks.Check(!DSConnectionUtils::IsDriverConfigTakePrecedence(log, DSAliasKeyMap(), nullptr),
                         "driver-wide only");
            std::map<std::string, std::string> custom;
            DSConnectionUtils::ExtractCustProps(conn, W("Custom_"), custom, false, false, false);
            checks.Equal(custom["Foo"], std::string("conn"), "connection values win");
            checks.Equal(custom["Bar"], std::string("b"), "driver-wide property");
            custom.clear();
            DSConnectionUtils::ExtractCustProps(conn, W("Custom_"), custom, true, false, false);
            checks.Equal(custom["Foo"], std::string("wide"), "driver-wide values win");
            DSI::DSIConnSettingResponseMap response;
            DSConnectionUtils::VerifyRequiredSetting(W("OnlyWide"), conn, response, log, props);
            checks.Check(!response.find(W("OnlyWide"))->second->IsRequired(), "supplied driver-wide");
            unsetenv("EXAMPLECOTALVIKINI");
        });
    }
}

}  // namespace

namespace {

// The message key and parameter of an error, or "ok".
template <typename F>
std::string ErrorOf(F in_call)
{
    // Runs the call and turns its outcome into text that fits a table of expected values, for
    // example "DSInvalidPortError|Port". Only ErrorException is translated; anything else passes
    // through and fails the test.
    try {
        in_call();
    } catch (const ErrorException& e) {
        std::string text = U8(e.GetMessageKeyOrText());
        for (const talvik_wstring& param : e.GetMessageParams())
            text += "|" + U8(param);
        return text;
    }
    return "ok";
}

TEST_F(ConnectionUtils, Ports)
{
    // Both ends of the 16-bit range are valid, so 0 is a port and 65536 isn't. Bad text raises an
    // error unless ThrowIfInvalidPort is "0" or "false"; then the reader just returns false.
    // Either way the caller's port, 7 here, is left untouched.
    const struct {
        const char* text;
        const char* throwSwitch;
        const char* expected;
        uint16_t port;
    } cases[] = {
        {"0", nullptr, "ok", 0},          {"65535", nullptr, "ok", 65535},
        {"65536", nullptr, "DSInvalidPortError|Port", 7}, {"-1", nullptr, "DSInvalidPortError|Port", 7},
        {"abc", nullptr, "DSInvalidPortError|Port", 7},   {"", "1", "DSInvalidPortError|Port", 7},
        {"abc", "0", "ok", 7},            {"65536", "false", "ok", 7},
    };
    for (const auto& c : cases) {
        DSIConnSettingRequestMap settings = Settings({{"port", c.text}});
        // Left out when null, so those cases show the behaviour without the switch, which is to
        // raise the error.
        if (c.throwSwitch)
            settings[W("ThrowIfInvalidPort")] = Variant(std::string(c.throwSwitch));
        uint16_t port = 7;
        bool stored = false;
        EXPECT_EQ(c.expected, ErrorOf([&] {
                      stored = DSConnectionUtils::ReadPort(settings, port, false, m_log, m_props, W("Port"));
                  }))
            << c.text;
        EXPECT_EQ(c.port, port) << c.text;
        // Only the two valid ports report success. After an error the assignment never happens and
        // stored keeps its initial false.
        EXPECT_EQ(std::string(c.text) == "0" || std::string(c.text) == "65535", stored) << c.text;
    }
    uint16_t port = 7;
    // A missing port isn't an invalid one: it is simply not found when optional, and when required
    // it gives the general missing-setting error instead of the port error.
    EXPECT_FALSE(DSConnectionUtils::ReadPort(Settings({}), port, false, m_log, m_props, W("Port")));
    EXPECT_EQ("DSIReqSettingNotFound|Port", ErrorOf([&] {
                  DSConnectionUtils::ReadPort(Settings({}), port, true, m_log, m_props, W("Port"));
              }));
}

TEST_F(ConnectionUtils, UserAgentEntries)
{
    // The accepted form is a product, optionally a slash and a version, then optionally a space
    // and a comment in parentheses. A comment may stand alone and an empty entry passes, but a
    // slash needs text on both sides. Errors about a character carry that character: in "App/1.0
    // x" the space is reported, because after a version it may only lead into a comment. Comments
    // accept UTF-8 letters, but neither a nested parenthesis nor a tab.
    const struct {
        const char* entry;
        const char* expected;
    } cases[] = {
        {"App/1.0 (Linux; x86)", "ok"},
        {"(note)", "ok"},
        {"", "ok"},
        {"App", "ok"},
        {"App (caf\xC3\xA9)", "ok"},
        {"App/", "UserAgentEmptyProductVer"},
        {"/1.0", "UserAgentEmptyProductName"},
        {"(x", "UserAgentCommentNotEnclosedInParen"},
        {"App (", "UserAgentCommentNotEnclosedInParen"},
        {"App (a(b))", "InvalidCharacterInUserAgentComment|("},
        {"App (a\tb)", "InvalidCharacterInUserAgentComment|\t"},
        {"=App", "InvalidCharacterInUserAgentProductName|="},
        {"App;", "InvalidCharacterInUserAgentProductName|;"},
        {"App/1.0 x", "InvalidCharacterInUserAgentProductVer| "},
        {"App/1/2", "InvalidCharacterInUserAgentProductVer|/"},
        {"A\x01pp", "InvalidCharacterInUserAgentProductName|\x01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ErrorOf([&] { DSConnectionUtils::ValidateUserAgentEntry(c.entry); }))
            << c.entry;
    // A byte above 127 in the product is refused, whatever it decodes to.
    EXPECT_NE("ok", ErrorOf([&] { DSConnectionUtils::ValidateUserAgentEntry("\xC3\xA4pp"); }));

    std::string agent = "kept";
    // The entry is trimmed before it is checked and stored, so "  App/2 " becomes "App/2".
    EXPECT_TRUE(DSConnectionUtils::ReadUserAgentSettings(Settings({{"UserAgentEntry", "  App/2 "}}),
                                                         agent, false, m_log, m_props));
    EXPECT_EQ("App/2", agent);
    EXPECT_THROW(DSConnectionUtils::ReadUserAgentSettings(Settings({{"UserAgentEntry", "App/"}}),
                                                          agent, false, m_log, m_props),
                 ErrorException);
    // The refused entry never reached the output: the check comes before the assignment.
    EXPECT_EQ("App/2", agent);
}

TEST_F(ConnectionUtils, MinTlsFromTheSettings)
{
    // Starts at a different value, so the 1 read back must come from the setting "1.1".
    DriverSupport::DSMinTLSVersion version = DriverSupport::DSMinTLSVersion(3);
    DSConnectionUtils::ReadMinTlsConnectionSettings(Settings({{"min_tls", "1.1"}}), version, m_log);
    EXPECT_EQ(1, static_cast<int>(version));
}

}  // namespace

namespace {

using DriverSupport::DSEncryptionUtils;
using DriverSupport::DSHttpProxyProperties;
using DriverSupport::DSHttpProxySettings;
using DriverSupport::DSUidPwdProperties;
using DriverSupport::DSUidPwdSettings;

// Fills in the key names for one set of credentials. The prefix is put in front of each name when
// settings are read: "Old" and "User" give OldUser. A null prefix leaves that field at its
// default. Both values are marked as required, and callers that need them optional reset the flags
// afterwards.
DSUidPwdProperties Record(const char* in_prefix, const char* in_uid, const char* in_pwd,
                          const char* in_encrypted)
{
    DSUidPwdProperties record;
    if (in_prefix)
        record.m_keyPrefix = W(in_prefix);
    record.m_uidKey = W(in_uid);
    record.m_pwdKey = W(in_pwd);
    record.m_encryptedPwdKey = W(in_encrypted);
    record.m_isUidRequired = true;
    record.m_isPwdRequired = true;
    return record;
}

std::string Encrypted(const std::string& in_plain)
{
    std::string hex;
    // With null for pass and salt, the result can be decrypted by the readers below, which are
    // given no key material either.
    DSEncryptionUtils::EncryptPWDToHex(in_plain, hex, nullptr, nullptr);
    return hex;
}

TEST_F(ConnectionUtils, UserNameAndPassword)
{
    const DSUidPwdProperties record = Record(nullptr, "UID", "PWD", "EncryptedPWD");
    const std::string enc = Encrypted("from-hex");
    // A plain password wins, and an encrypted one beside it isn't even looked at, so text that
    // isn't hex does no harm there. With no password at all the error names PWD, not the encrypted
    // key. "0011" is hex but can't be decrypted, which surfaces as an OpenSSL error.
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> settings;
        const char* expected;
    } cases[] = {
        {{{"UID", "u"}, {"PWD", "p"}}, "u/p"},
        {{{"UID", "u"}, {"encryptedpwd", enc.c_str()}}, "u/from-hex"},
        {{{"UID", "u"}, {"PWD", "plain"}, {"EncryptedPWD", "not hex at all"}}, "u/plain"},
        {{{"PWD", "p"}}, "DSIReqSettingNotFound|UID"},
        {{{"UID", "u"}}, "DSIReqSettingNotFound|PWD"},
        {{{"UID", "u"}, {"EncryptedPWD", "0011"}}, "DSOpenSSLError"},
    };
    for (const auto& c : cases) {
        DSUidPwdSettings out;
        std::string error = ErrorOf([&] {
            DSConnectionUtils::ReadUidPwdConnectionSettings(Settings(c.settings), out, m_log, record,
                                                            m_props);
        });
        // The parameters of this error carry details from the library, so only the message key is
        // compared.
        if (error.rfind("DSOpenSSLError", 0) == 0)
            error = "DSOpenSSLError";
        EXPECT_EQ(c.expected, error == "ok" ? out.m_uid + "/" + out.m_pwd : error);
    }
    // m_log has collected the lines of all the cases at Debug level, and the decrypted password
    // must not be in any of them.
    for (const std::string& line : m_log.lines)
        EXPECT_EQ(std::string::npos, line.find("from-hex")) << line;
}

TEST_F(ConnectionUtils, OlderPasswordKeys)
{
    const DSUidPwdProperties legacy = Record("Old", "User", "Pass", "EncPass");
    DSUidPwdProperties record = Record("New", "UID", "PWD", "EncryptedPWD");
    // Only the pointer is stored, so the older record must live as long as this one.
    record.m_legacyProperties = &legacy;
    const std::string enc = Encrypted("old-secret");
    // The older keys are a fallback for each value separately: a new user name may go with an old
    // password. A new password wins over an old one, plain or encrypted. When neither is given,
    // the error names the new key.
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> settings;
        const char* expected;
    } cases[] = {
        {{{"OldUser", "ou"}, {"OldPass", "op"}}, "ou/op"},
        {{{"NewUID", "nu"}, {"OldPass", "op"}, {"NewPWD", "np"}}, "nu/np"},
        {{{"NewUID", "nu"}, {"OldEncPass", enc.c_str()}}, "nu/old-secret"},
        {{{"NewUID", "nu"}, {"OldEncPass", enc.c_str()}, {"NewPWD", "np"}}, "nu/np"},
        {{{"NewUID", "nu"}}, "DSIReqSettingNotFound|NewPWD"},
        {{}, "DSIReqSettingNotFound|NewUID"},
    };
    for (const auto& c : cases) {
        DSUidPwdSettings out;
        const std::string error = ErrorOf([&] {
            DSConnectionUtils::ReadUidPwdConnectionSettings(Settings(c.settings), out, m_log, record,
                                                            m_props);
        });
        EXPECT_EQ(c.expected, error == "ok" ? out.m_uid + "/" + out.m_pwd : error);
    }
}

TEST_F(ConnectionUtils, BrowseResponseForCredentialsAndProxy)
{
    DSI::DSIConnSettingResponseMap none;
    DSConnectionUtils::UpdateUidPwdConnectionSettings(Settings({}), none, m_log);
    ASSERT_EQ(2u, none.size());
    EXPECT_TRUE(none.find(W("UID"))->second->IsRequired());
    EXPECT_TRUE(none.find(W("PWD"))->second->IsRequired());
    DSI::DSIConnSettingResponseMap encrypted;
    // An encrypted password is enough to make PWD optional, but PWD still stays in the response.
    DSConnectionUtils::UpdateUidPwdConnectionSettings(Settings({{"EncryptedPWD", "00"}}), encrypted,
                                                      m_log);
    EXPECT_TRUE(encrypted.find(W("PWD"))->second->IsOptional());

    DSHttpProxyProperties proxy;
    // The cast assigns only the credential part that the proxy record inherits; its own fields are
    // filled in below. The required flags set by Record are then switched off, because a proxy may
    // need no login.
    static_cast<DSUidPwdProperties&>(proxy) = Record("Proxy", "UID", "PWD", "EncryptedPWD");
    proxy.m_isUidRequired = false;
    proxy.m_isPwdRequired = false;
    proxy.m_useProxyKey = W("UseProxy");
    proxy.m_proxyHostKey = W("ProxyHost");
    proxy.m_proxyPortKey = W("ProxyPort");
    DSI::DSIConnSettingResponseMap off;
    // With the proxy off, the response holds a single entry. Host and port are asked for as
    // required only after UseProxy is switched on, and the user name is then offered as optional.
    DSConnectionUtils::UpdateHttpProxyConnectionSettings(Settings({}), off, m_log, proxy, m_props);
    EXPECT_EQ(1u, off.size());
    DSI::DSIConnSettingResponseMap on;
    DSConnectionUtils::UpdateHttpProxyConnectionSettings(Settings({{"UseProxy", "1"}}), on, m_log,
                                                         proxy, m_props);
    EXPECT_TRUE(on.find(W("ProxyHost"))->second->IsRequired());
    EXPECT_TRUE(on.find(W("ProxyPort"))->second->IsRequired());
    EXPECT_TRUE(on.find(W("ProxyUID"))->second->IsOptional());

    // The expected text is use flag, host, port and authentication type. With the proxy off the
    // host is ignored even though it was given. The type keeps the 9 set beforehand unless
    // credentials are present, and then becomes 1. A proxy without a host is an error that names
    // ProxyHost.
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> settings;
        const char* expected;
    } reads[] = {
        {{{"UseProxy", "0"}, {"ProxyHost", "h"}}, "0||0|9"},
        {{{"UseProxy", "1"}, {"ProxyHost", "h"}, {"ProxyPort", "3128"}}, "1|h|3128|9"},
        {{{"UseProxy", "1"}, {"ProxyHost", "h"}, {"ProxyPort", "3128"}, {"ProxyUID", "pu"},
          {"ProxyPWD", "pp"}},
         "1|h|3128|1"},
        {{{"UseProxy", "1"}, {"ProxyPort", "3128"}}, "DSIReqSettingNotFound|ProxyHost"},
    };
    for (const auto& c : reads) {
        DSHttpProxySettings out;
        out.m_proxyAuthType = 9;
        const std::string error = ErrorOf([&] {
            DSConnectionUtils::ReadHttpProxySettings(out, Settings(c.settings), m_log, proxy, m_props);
        });
        EXPECT_EQ(c.expected, error == "ok" ? std::to_string(out.m_useProxy) + "|" + out.m_proxyHost +
                                                  "|" + std::to_string(out.m_proxyPort) + "|" +
                                                  std::to_string(out.m_proxyAuthType)
                                            : error);
    }
}

}  // namespace

namespace {

using DriverSupport::DSSSLProperties;
using DriverSupport::DSSSLSettings;

TEST_F(ConnectionUtils, TlsSettings)
{
    // TLS not always on: "SSL" decides, absent keeps the caller's default.
    DSSSLSettings off;
    off.m_trustedCerts = "kept";
    // With "SSL" set to 0 the remaining TLS settings aren't applied: TrustedCerts is in the
    // request, yet the old value stays.
    DSConnectionUtils::ReadSslConnectionSettings(Settings({{"SSL", "0"}, {"TrustedCerts", "x"}}), off,
                                                 m_log, false, m_props);
    EXPECT_FALSE(off.m_isSSL);
    EXPECT_EQ("kept", off.m_trustedCerts);
    DSSSLSettings byDefault;
    // The request has no "SSL" key, so this default decides, and the certificate file is read.
    byDefault.m_isSSL = true;
    DSConnectionUtils::ReadSslConnectionSettings(Settings({{"TrustedCerts", "ca.pem"}}), byDefault,
                                                 m_log, false, m_props);
    EXPECT_EQ("ca.pem", byDefault.m_trustedCerts);

    DSSSLSettings system;
    // The system trust store takes the place of a certificate file, so the TrustedCerts value in
    // the request must not overwrite this one.
    system.m_trustedCerts = "kept";
    DSConnectionUtils::ReadSslConnectionSettings(
        Settings({{"UseSystemTrustStore", "1"}, {"TrustedCerts", "x"}, {"AllowHostNameCNMismatch", "true"},
                  {"Min_TLS", "1.1"}}),
        system, m_log, true, m_props);
    EXPECT_TRUE(system.m_isSSL);
    EXPECT_TRUE(system.m_useSystemTrustStore);
    EXPECT_TRUE(system.m_allowHostNameCNMismatch);
    EXPECT_EQ("kept", system.m_trustedCerts);
    EXPECT_EQ(DriverSupport::DSMinTLSVersion(1), system.m_minTlsVersion);

    DSSSLSettings bundled;
    DSConnectionUtils::ReadSslConnectionSettings(Settings({{"UseSystemTrustStore", "0"}}), bundled, m_log,
                                                 true, m_props);
    // Guards the substr below: with fewer than 11 characters the subtraction would wrap around and
    // substr would throw. 11 is the length of "cacerts.pem", the file used by default when neither
    // the system store nor a path is given.
    ASSERT_GE(bundled.m_trustedCerts.size(), 11u);
    EXPECT_EQ("cacerts.pem", bundled.m_trustedCerts.substr(bundled.m_trustedCerts.size() - 11));

    // Two-way TLS with a prefix, an older prefix and client-key keys.
    const talvik_wstring older = W("Old");
    // The credential record is reused for the client key: the user name slot holds the key for the
    // private key file and the password slot the one for its password. With the prefix, the names
    // become TLSClientPrivateKey and TLSClientPrivateKeyPWD.
    DSUidPwdProperties clientKey = Record("TLS", "ClientPrivateKey", "ClientPrivateKeyPWD", "EncKeyPWD");
    clientKey.m_isPwdRequired = false;
    DSSSLProperties record;
    record.m_keyPrefix = W("TLS");
    // The record keeps pointers to the older prefix here and to the client key record below, so
    // both locals must outlive it.
    record.m_legacyKeyPrefix = &older;
    record.m_isTwoWaySSLSupported = true;
    // The older prefix alone is enough to switch two-way TLS on. Once it is on, the record must
    // say how to read the client key, or the read stops with this error.
    EXPECT_EQ("DSClientPrivateKeyPropsNeededError", ErrorOf([&] {
                  DSSSLSettings out;
                  DSConnectionUtils::ReadSslConnectionSettings(Settings({{"OldTwoWaySSL", "1"}}), out,
                                                               m_log, record, true, m_props);
              }));
    record.m_clientKeyProperties = &clientKey;
    // The certificate is required for two-way TLS, and the error names it with the current prefix,
    // not the older one.
    EXPECT_EQ("DSIReqSettingNotFound|TLSClientCert", ErrorOf([&] {
                  DSSSLSettings out;
                  DSConnectionUtils::ReadSslConnectionSettings(Settings({{"TLSTwoWaySSL", "1"}}), out,
                                                               m_log, record, true, m_props);
              }));
    DSSSLSettings twoWay;
    // Each value looks up its prefix on its own: the certificate comes from the older prefix, the
    // private key and its password from the current one.
    DSConnectionUtils::ReadSslConnectionSettings(
        Settings({{"TLSTwoWaySSL", "1"}, {"OldClientCert", "c.pem"}, {"TLSClientPrivateKey", "k.pem"},
                  {"TLSClientPrivateKeyPWD", "kp"}}),
        twoWay, m_log, record, true, m_props);
    EXPECT_EQ("c.pem", twoWay.m_clientCert);
    EXPECT_EQ("k.pem", twoWay.m_clientPrivateKey);
    EXPECT_EQ("kp", twoWay.m_clientPrivateKeyPwd);

    DSI::DSIConnSettingResponseMap plain;
    DSConnectionUtils::UpdateSslConnectionSettings(Settings({}), plain, m_log);
    // Min_TLS is read when it is given, but it isn't among the six entries offered in the
    // response.
    EXPECT_EQ(6u, plain.size());
    EXPECT_FALSE(plain.Contains(W("Min_TLS")));
    DSI::DSIConnSettingResponseMap withClient;
    // Switching two-way TLS on adds the client entries. The key password is only optional because
    // the client key record was marked that way above.
    DSConnectionUtils::UpdateSslConnectionSettings(Settings({{"TLSTwoWaySSL", "1"}}), withClient, m_log,
                                                   record, m_props);
    EXPECT_TRUE(withClient.find(W("TLSClientCert"))->second->IsRequired());
    EXPECT_TRUE(withClient.find(W("TLSClientPrivateKey"))->second->IsRequired());
    EXPECT_TRUE(withClient.find(W("TLSClientPrivateKeyPWD"))->second->IsOptional());
}

}  // namespace

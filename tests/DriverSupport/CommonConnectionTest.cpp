// The common connection base through a test connection whose HandleConnect
// records the settings it was given: the order of a connect, the test key,
// the name-length limits, IgnoreTransactions, file data sources, the browse
// response and the semantics hooks that read the connection.
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "AttributeData.h"
#include "ConnectionSettingsRequest.h"
#include "Core/DSCommonConnection.h"
#include "Core/DSConnectionUtils.h"
#include "DSEncryptionUtils.h"
#include "DSCommonDriver.h"
#include "DSIEnvironment.h"
#include "DSLogger.h"
#include "DSODBCSemantics.h"
#include "ErrorException.h"
#include "Platform.h"
#include "TalvikSettingReader.h"
#include "TestEnv.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/UtilityFactory.h"

using namespace Talvik;
using DSI::DSIConnSettingRequestMap;
using DSI::DSIConnSettingResponseMap;
using DriverSupport::DSCommonConnection;
using DriverSupport::DSLogger;
using Support::AttributeData;
using Support::ErrorException;
using Support::Variant;
using Support::talvik_wstring;

namespace {

// Converts to UTF-8 so that driver strings compare directly with the plain literals in the tests.
std::string U8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(Support::ENC_UTF_8); }

// A file that can't be opened gives an empty string, not an error. A test that searches the result
// for expected text therefore fails on a missing log, while one that expects text to be absent
// would pass.
std::string ReadFile(const std::string& in_path)
{
    std::ifstream in(in_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct EmptyConverterFactory : Support::SqlConverterFactory {
};

struct TestUtilityFactory : Support::UtilityFactory {
    Support::AutoPtr<Support::SqlConverterFactory> CreateSqlConverterFactory() override
    {
        return Support::AutoPtr<Support::SqlConverterFactory>(new EmptyConverterFactory());
    }
};

class TestEnvironment : public DSI::DSIEnvironment {
public:
    explicit TestEnvironment(DSI::IDriver* in_driver) : DSIEnvironment(in_driver) {}
    // The tests build TestConnection themselves, so the environment has no connection to hand out.
    // Overriding one overload hides the base class's others, and the using declaration below
    // brings them back into view.
    DSI::IConnection* CreateConnection() override { return nullptr; }
    using DSIEnvironment::CreateConnection;
};

class TestDriver : public DriverSupport::DSCommonDriver {
public:
    DSI::IEnvironment* CreateEnvironment() override { return new TestEnvironment(this); }
    Support::UtilityFactory* CreateUtilityFactory() override { return new TestUtilityFactory(); }
};

class TestConnection : public DSCommonConnection {
public:
    // The logger gets only a file name here; its folder comes later from the LogPath setting.
    // in_logDir has to be the same folder as that LogPath, or HandleConnect reads no conn.log and
    // logAtConnect stays empty.
    TestConnection(DSI::IEnvironment* in_environment, const std::string& in_logDir)
        : DSCommonConnection(in_environment),
          m_logger(new DSLogger(talvik_wstring("conn.log"))),
          m_logDir(in_logDir)
    {
    }
    DSI::IStatement* CreateStatement() override { return nullptr; }
    void Disconnect() override {}
    Support::ILogger* GetLog() override { return m_logger.get(); }
    DSLogger* GetDSLogger() override { return m_logger.get(); }

    // Runs inside Connect and takes a snapshot of what the base class has done so far: the
    // settings it passes on and the log written up to this point. It ends by setting the catalog
    // limit to 7, so a test can tell whether the base publishes its own limit before or after this
    // hook.
    void HandleConnect(const DSIConnSettingRequestMap& in_settings) override
    {
        ++connects;
        // One connection is connected several times in the looped tests. Without this, a key from
        // an earlier case, such as Database, would still be found in a later one.
        seen.clear();
        for (const auto& entry : in_settings)
            seen[U8(entry.first)] = U8(entry.second.GetWStringValue());
        // What the connection's log file holds by now.
        logAtConnect = ReadFile(m_logDir + "/conn.log");
        // A value the driver sets is replaced by a limit given in the settings.
        SetProperty(DSI::DSI_CONN_MAX_CATALOG_NAME_LEN, AttributeData::MakeNewUInt16AttributeData(7));
    }
    void HandleDoReset() override { ++resets; }
    void HandleUpdateConnectionSettings(const DSIConnSettingRequestMap&,
                                        DSIConnSettingResponseMap& io_response) override
    {
        // The size is taken on entry, so it counts the entries that the base class put into the
        // response before calling this hook.
        responseAtHandle = io_response.size();
    }

    uint16_t Limit(DSI::DSIConnPropertyKey in_key) { return GetProperty(in_key)->GetUInt16Value(); }

    int connects = 0;
    int resets = 0;
    size_t responseAtHandle = 0;
    std::map<std::string, std::string> seen;
    std::string logAtConnect;

private:
    std::unique_ptr<DSLogger> m_logger;
    std::string m_logDir;
};

// A plain map behind the request interface. The map is public so that a test can also hand it to a
// reader that takes bare settings, without going through Connect.
class Request : public DSI::ConnectionSettingsRequest {
public:
    void AddOrUpdateConnectionSetting(const talvik_wstring& in_key, const Variant& in_value) override
    {
        settings[in_key] = in_value;
    }
    const DSIConnSettingRequestMap& GetSettings() const override { return settings; }
    bool IsUserInputSetting(const talvik_wstring&) const override { return false; }
    void RemoveConnectionSetting(const talvik_wstring& in_key) override { settings.erase(in_key); }
    bool AreSettingsModifiable() const override { return true; }
    // Writes through operator[], so a second Set of the same key replaces the first value. It
    // returns the request itself so that calls can be chained.
    Request& Set(const char* in_key, const std::string& in_value)
    {
        settings[talvik_wstring(in_key)] = Variant(in_value);
        return *this;
    }
    DSIConnSettingRequestMap settings;
};

class CommonConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The platform comes first, then each object before the one that is built from a pointer
        // to it: driver, environment, connection. TearDown releases them in exactly the reverse
        // order, and the platform goes last.
        Support::Platform::InitializePlatform(false);
        m_dir = plenth_test::MakeTempDir("dsconn");
        m_driver.reset(new TestDriver());
        m_environment.reset(new TestEnvironment(m_driver.get()));
        m_connection.reset(new TestConnection(m_environment.get(), m_dir));
    }
    void TearDown() override
    {
        m_connection.reset();
        m_environment.reset();
        m_driver.reset();
        Support::Platform::UninitializePlatform();
    }
    // A request that logs at trace level into the scratch folder.
    Request Logged()
    {
        Request request;
        request.Set("LogLevel", "6").Set("LogPath", m_dir);
        return request;
    }
    // The key and parameters of the error that Connect raises.
    std::string ConnectError(Request& in_request)
    {
        // Flattens an error into one string: the message key, then each parameter after a bar. A
        // key DSConfigValTest with parameters Server and host1 becomes
        // "DSConfigValTest|Server|host1". Exceptions of other types aren't caught here and fail
        // the test.
        try {
            m_connection->Connect(in_request);
        } catch (const ErrorException& e) {
            std::string text = U8(e.GetMessageKeyOrText());
            for (const talvik_wstring& param : e.GetMessageParams())
                text += "|" + U8(param);
            EXPECT_EQ(110, e.GetComponentId());
            return text;
        }
        return "no error";
    }

    std::string m_dir;
    std::unique_ptr<TestDriver> m_driver;
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<TestConnection> m_connection;
};

TEST_F(CommonConnection, LogMovesToLogPathBeforeTheDriversConnect)
{
    Request request = Logged();
    m_connection->Connect(request);
    EXPECT_EQ(1, m_connection->connects);
    // logAtConnect was read inside HandleConnect, so finding text in it proves that the log file
    // already stood in the LogPath folder by then. The second search also shows that the limits
    // are read before the driver's hook, although they are published after it.
    EXPECT_NE(std::string::npos, m_connection->logAtConnect.find("Connect"));
    EXPECT_NE(std::string::npos, m_connection->logAtConnect.find("ReadMaxCatalogNameLen"));
}

TEST_F(CommonConnection, ConfigValToTestReportsOneSettingAndStopsTheConnect)
{
    // A padded name is trimmed before it is looked up and reported. For a sensitive key the error
    // carries the name, in the spelling that was asked for, but not the value. UID isn't in the
    // request and still gives the sensitive error, so that check comes before the one for
    // presence; Port is neither sensitive nor present and gives the "not passed in" error.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Server", "DSConfigValTest|Server|host1"},
        {" Server ", "DSConfigValTest|Server|host1"},
        {"PWD", "DSSensitiveConfigUsedInTestError|PWD"},
        {"pwd", "DSSensitiveConfigUsedInTestError|pwd"},
        {"Password", "DSSensitiveConfigUsedInTestError|Password"},
        {"encryptedPWD", "DSSensitiveConfigUsedInTestError|encryptedPWD"},
        {"UID", "DSSensitiveConfigUsedInTestError|UID"},
        {"Port", "DSTestConfigNotPassedInError|Port"},
    };
    for (const auto& c : cases) {
        Request request;
        request.Set("Server", "host1").Set("PWD", "secret").Set("EncryptedPWD", "abcd");
        request.Set("ConfigValToTest", c.name);
        EXPECT_EQ(c.expected, ConnectError(request)) << c.name;
    }
    // None of the eight cases above reached the driver's hook. A name made only of blanks counts
    // as no test at all, so the connect below goes through and the counter moves to 1.
    EXPECT_EQ(0, m_connection->connects);

    Request blank;
    blank.Set("ConfigValToTest", "   ");
    m_connection->Connect(blank);
    EXPECT_EQ(1, m_connection->connects);
}

TEST_F(CommonConnection, NameLengthLimitsArePublishedAfterTheDriversConnectAndReset)
{
    // Taken before the connect, as these two limits must come out unchanged: the schema limit
    // isn't in the request and the column limit is given an unusable value.
    const uint16_t schemaBefore = m_connection->Limit(DSI::DSI_CONN_MAX_SCHEMA_NAME_LEN);
    const uint16_t columnBefore = m_connection->Limit(DSI::DSI_CONN_MAX_COLUMN_NAME_LEN);
    Request request = Logged();
    request.Set("MaxCatalogNameLen", "128").Set("MaxColumnNameLen", "70000").Set("MaxTableNameLen", "64");
    m_connection->Connect(request);
    // HandleConnect set this limit to 7 during the connect. Reading 128 shows that the value from
    // the settings is written after the hook returns.
    EXPECT_EQ(128, m_connection->Limit(DSI::DSI_CONN_MAX_CATALOG_NAME_LEN));
    EXPECT_EQ(64, m_connection->Limit(DSI::DSI_CONN_MAX_TABLE_NAME_LEN));
    // 70000 is above 65535, the largest 16-bit value. It is dropped with a log line and the old
    // limit stays; a plain cast would have left 70000 - 65536 = 4464. The connect itself doesn't
    // fail.
    EXPECT_EQ(columnBefore, m_connection->Limit(DSI::DSI_CONN_MAX_COLUMN_NAME_LEN));
    EXPECT_EQ(schemaBefore, m_connection->Limit(DSI::DSI_CONN_MAX_SCHEMA_NAME_LEN));
    const std::string log = ReadFile(m_dir + "/conn.log");
    EXPECT_NE(std::string::npos, log.find("Invalid max column name length value 70000. Error: "));

    // HandleDoReset in the test connection only counts, so the limits checked below are those the
    // base class holds once the reset is over.
    m_connection->Reset();
    EXPECT_EQ(1, m_connection->resets);
    EXPECT_EQ(64, m_connection->Limit(DSI::DSI_CONN_MAX_TABLE_NAME_LEN));
    EXPECT_EQ(128, m_connection->Limit(DSI::DSI_CONN_MAX_CATALOG_NAME_LEN));
}

TEST_F(CommonConnection, IgnoreTransactionsSwitch)
{
    DriverSupport::DSODBCSemantics semantics;
    // Before any connect the flag is off, and Commit throws in that state. The same call at the
    // end of the test must return quietly once transactions are ignored.
    EXPECT_FALSE(semantics.AllowFakeTransactions(*m_connection));
    EXPECT_ANY_THROW(m_connection->Commit());
    // Only "1" and "true" in any letter case switch the flag on. The cases alternate between on
    // and off, so each connect has to change what the one before it left, and the last one leaves
    // the flag on for the check with the setting absent.
    const struct {
        const char* value;
        bool ignored;
    } cases[] = {{"TRUE", true}, {"yes", false}, {"1", true}, {"2", false}, {"true", true}};
    for (const auto& c : cases) {
        Request request;
        request.Set("IgnoreTransactions", c.value);
        m_connection->Connect(request);
        EXPECT_EQ(c.ignored, m_connection->IsTransactionIgnored()) << c.value;
        EXPECT_EQ(c.ignored, semantics.AllowFakeTransactions(*m_connection)) << c.value;
    }
    // Absent: the flag stays as the last connect left it.
    Request absent;
    m_connection->Connect(absent);
    EXPECT_TRUE(m_connection->IsTransactionIgnored());
    m_connection->BeginTransaction();
    m_connection->Commit();
    m_connection->Rollback();
}

TEST_F(CommonConnection, SensitiveAttributes)
{
    // The spellings mix upper and lower case on purpose: the match must not depend on letter case.
    for (const char* key : {"kerberospassword", "uid", "PWD", "password", "proxypwd",
                            "CLIENTPRIVATEKEYPWD", "EncryptedPwd"})
        EXPECT_TRUE(m_connection->IsSensitiveAttribute(talvik_wstring(key))) << key;
    EXPECT_FALSE(m_connection->IsSensitiveAttribute(talvik_wstring("Server")));
}

TEST_F(CommonConnection, BrowseResponseListsTheMissingCommonKeysFirst)
{
    Request none;
    DSIConnSettingResponseMap response;
    m_connection->UpdateConnectionSettings(none, response);
    // The response and the count seen by the hook are both 5, so the base class adds its keys
    // before it calls the driver, and the hook here adds none of its own.
    EXPECT_EQ(5u, response.size());
    EXPECT_EQ(5u, m_connection->responseAtHandle);
    for (const char* key : {"MaxCatalogNameLen", "MaxColumnNameLen", "MaxSchemaNameLen",
                            "MaxTableNameLen", "IgnoreTransactions"})
        EXPECT_TRUE(response.Contains(talvik_wstring(key))) << key;

    // A key that is present with an empty value counts as supplied. IgnoreTransactions drops out
    // of the response and 5 - 1 = 4 entries remain.
    Request empty;
    empty.Set("IgnoreTransactions", "");
    DSIConnSettingResponseMap second;
    m_connection->UpdateConnectionSettings(empty, second);
    EXPECT_EQ(4u, second.size());
}

TEST_F(CommonConnection, FileDataSource)
{
    const std::string path = m_dir + "/file.dsn";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // Connect reads it. The section name is in lower case here and in upper case in the tests
    // below; both are accepted.
    std::ofstream(path) << "[odbc]\nServer=filehost\nDatabase=filedb\n";
    // Only keys named in ConfigsFromFileDSN are taken from the file, and there they replace the
    // value in the request. Port is listed in the first case but isn't in the file, so 5439 stays.
    // Database is in the file but shows up only when listed. With no list, or with a file that
    // doesn't exist, the request's own values remain and the connect still succeeds.
    const struct {
        const char* list;
        std::string file;
        const char* server;
        const char* port;
        const char* database;
    } cases[] = {
        {"Server, Port", path, "filehost", "5439", ""},
        {"server", path, "filehost", "5439", ""},
        {"Database", path, "host1", "5439", "filedb"},
        {nullptr, path, "host1", "5439", ""},
        {"Server", m_dir + "/missing.dsn", "host1", "5439", ""},
    };
    for (const auto& c : cases) {
        Request request = Logged();
        request.Set("Server", "host1").Set("Port", "5439").Set("FILEDSN", c.file);
        // A null list leaves the key out of the request altogether, which is a different case from
        // an empty list.
        if (c.list)
            request.Set("ConfigsFromFileDSN", c.list);
        m_connection->Connect(request);
        const auto& seen = m_connection->seen;
        EXPECT_EQ(c.server, seen.at("Server")) << (c.list ? c.list : "(none)");
        EXPECT_EQ(c.port, seen.at("Port"));
        // at() throws for a key that isn't there, so an absent Database is turned into the empty
        // text that the table expects.
        EXPECT_EQ(c.database, seen.count("Database") ? seen.at("Database") : "");
        // The key keeps the letter case of the connection string.
        EXPECT_EQ(0u, seen.count("server"));
    }
    EXPECT_NE(std::string::npos, ReadFile(m_dir + "/conn.log")
                                     .find("Unable to open the file DSN " + m_dir + "/missing.dsn."));
}

TEST_F(CommonConnection, FileDataSourceInTheHomeFolder)
{
    const std::string home = std::getenv("HOME");
    // The file name starts with a dot while FILEDSN gives the name without it, so a hit proves
    // that the dot and the home folder are added during the lookup.
    std::ofstream(home + "/.home_i37.dsn") << "[ODBC]\nServer=homehost\n";
    Request request;
    request.Set("Server", "host1").Set("FILEDSN", "home_i37.dsn").Set("ConfigsFromFileDSN", "Server");
    m_connection->Connect(request);
    EXPECT_EQ("homehost", m_connection->seen.at("Server"));
}

// A bare name is looked for in the working directory first, then as the
// hidden file in the home folder.
TEST_F(CommonConnection, FileDataSourceByBareNameInTheWorkingDirectory)
{
    // The same bare name exists in both folders with different servers, so the server that comes
    // back tells which file was read.
    const std::string home = std::getenv("HOME");
    std::ofstream(home + "/.cwd_i37.dsn") << "[ODBC]\nServer=homehost\n";
    std::ofstream(m_dir + "/cwd_i37.dsn") << "[ODBC]\nServer=cwdhost\n";
    char saved[4096];
    // The working directory belongs to the whole process. It is saved here and put back at the end
    // so that later tests don't run inside the scratch folder.
    ASSERT_NE(nullptr, getcwd(saved, sizeof saved));
    ASSERT_EQ(0, chdir(m_dir.c_str()));
    const struct {
        const char* file;
        const char* server;
    } cases[] = {{"cwd_i37.dsn", "cwdhost"}, {"./cwd_i37.dsn", "cwdhost"}, {"home_only_i37.dsn", "homehost"}};
    // This name exists only in the home folder, so the lookup finds nothing in the working
    // directory and moves on to the hidden file.
    std::ofstream(home + "/.home_only_i37.dsn") << "[ODBC]\nServer=homehost\n";
    for (const auto& c : cases) {
        Request request;
        request.Set("Server", "host1").Set("FILEDSN", c.file).Set("ConfigsFromFileDSN", "Server");
        m_connection->Connect(request);
        EXPECT_EQ(c.server, m_connection->seen.at("Server")) << c.file;
    }
    EXPECT_EQ(0, chdir(saved));
}

TEST_F(CommonConnection, StandardCredentialKeysWithTheCallersKeyMaterial)
{
    static const unsigned char pass[] = "abcdefghijklmnopqrstuvwxyz012345";
    static const unsigned char salt[] = {9, 9, 9, 9, 1, 1, 1, 1};
    std::string hex;
    // The password is encrypted here and decrypted in the read below with the same pass and salt;
    // the two calls must be given matching material. The reader works on the bare settings map, so
    // no Connect is needed first.
    DriverSupport::DSEncryptionUtils::EncryptPWDToHex("s3cret", hex, pass, salt);
    Request request;
    request.Set("UID", "u").Set("EncryptedPWD", hex);
    DriverSupport::DSUidPwdSettings out;
    DriverSupport::DSConnectionUtils::ReadUidPwdConnectionSettings(request.settings, *m_connection, out,
                                                                   *m_connection->GetLog(), pass, salt);
    EXPECT_EQ("u", out.m_uid);
    EXPECT_EQ("s3cret", out.m_pwd);
}

TEST(ODBCSemanticsTest, SemanticsComeFromTheCommonDriver)
{
    Support::Platform::InitializePlatform(false);
    {
        // The inner scope makes sure that the semantics object and the driver are gone before the
        // platform is shut down.
        TestDriver driver;
        std::unique_ptr<DSI::ODBCSemantics> semantics(driver.CreateODBCSemantics());
        EXPECT_NE(nullptr, dynamic_cast<DriverSupport::DSODBCSemantics*>(semantics.get()));
    }
    Support::Platform::UninitializePlatform();
}

TEST(ODBCSemanticsTest, TurkishAndAzerbaijaniLocalesFoldTheDottedI)
{
    Support::Platform::InitializePlatform(false);
    TestDriver driver;
    TestEnvironment environment(&driver);
    TestConnection connection(&environment, plenth_test::MakeTempDir("dssem"));
    DriverSupport::DSODBCSemantics semantics;
    // Copied into a string because the pointer that ICU returns refers to its own storage, which
    // the calls below may change. The default locale is process-wide, so it has to be restored
    // from this copy at the end.
    const std::string before = uloc_getDefault();
    for (const char* locale : {"tr_TR", "az_AZ", "en_US", "de_DE"}) {
        // Must start fresh in each round: ICU functions return without doing anything when they
        // are given a status that already holds an error.
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(locale, &status);
        // The first letter is enough only for the four locales in this list: tr_TR and az_AZ
        // match, en_US and de_DE don't. Another locale starting with t or a would be taken for a
        // Turkic one.
        const bool turkish = locale[0] == 't' || locale[0] == 'a';
        EXPECT_EQ(turkish ? talvik_wstring::CASE_INSENSITIVE_FOLD_DOTTED_I
                          : talvik_wstring::CASE_INSENSITIVE_DEFAULT,
                  semantics.GetCaseInsensitiveBehaviourForConnSettings(connection))
            << locale;
        // The static, driver-level form has no connection to look at and must still give the same
        // answer for the same default locale.
        EXPECT_EQ(semantics.GetCaseInsensitiveBehaviourForConnSettings(connection),
                  DriverSupport::DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver());
    }
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(before.c_str(), &status);
    Support::Platform::UninitializePlatform();
}

}  // namespace

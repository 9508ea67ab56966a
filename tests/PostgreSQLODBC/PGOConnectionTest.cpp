// The driver's connection without a PostgreSQL server: fixed properties, key
// lookups, the checks of a connect request, failures before the session, and
// sessions with the scripted fake backend.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "AttributeData.h"
#include "ClientTestUtil.h"
#include "ConnectionFixture.h"
#include "ConnectionRequestUtil.h"
#include "FakeBackend.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGOEnvironment.h"
#include "PGOStatement.h"
#include "Platform.h"
#include "RecordingWarningListener.h"
#include "TestEnv.h"

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::Request;
using clienttest::U8;
using DSI::DSIConnSettingRequestMap;
using DSI::DSIConnSettingResponseMap;
using Support::ErrorException;
using Support::talvik_wstring;
using Support::Variant;

namespace {

// Drives a PGOConnection through property reads, setting lookups, connect requests and access-mode
// changes, and compares the resulting settings, errors and warnings with literal expectations. The
// fixture builds a new environment and connection for each test; a test that needs a session
// starts a scripted backend and points the request at its port. ProfiledConnection makes
// SetAuthProfile callable from a test, so lookups in a JSON profile can be checked without logging
// in. ErrorOf flattens a raised error into one string, so a single assertion covers its key,
// SQLSTATE and parameters.
class ProfiledConnection : public PGOConnection {
public:
    using PGOConnection::PGOConnection;
    using PGOConnection::SetAuthProfile;
};

// The key, SQLSTATE and parameters of the error the call raises.
std::string ErrorOf(const std::function<void()>& in_call)
{
    try {
        // Only ErrorException is turned into text; an exception of another type leaves the helper
        // and fails the test.
        in_call();
    } catch (const ErrorException& e) {
        // The result has the form key/state, then "|" and the text of each parameter, for instance
        // "DSIReqSettingNotFound/28000|UID".
        std::string text = U8(e.GetMessageKeyOrText());
        // An error carries either its own SQLSTATE text or just a state key. The custom text is
        // used when present, otherwise the key is translated into its five characters.
        text += "/" + std::string(e.HasCustomState() ? e.GetCustomState().c_str()
                                                     : Support::SQLState::GetStateText(e.GetStateKey()));
        for (const talvik_wstring& param : e.GetMessageParams())
            text += "|" + U8(param);
        return text;
    }
    // This text doubles as the success value: tests compare with it to assert that a call did not
    // throw.
    return "no error";
}

class PGOConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The platform comes up before the environment and the connection are built, and TearDown
        // takes them down in the opposite order.
        Support::Platform::InitializePlatform(false);
        clienttest::RecordProductInfo();
        m_environment.reset(new PGOEnvironment(&m_driver));
        m_connection.reset(new ProfiledConnection(m_environment.get()));
        // The connection is handed the address of a fixture member. That member outlives it,
        // because TearDown destroys the connection first.
        m_connection->RegisterWarningListener(&m_warnings);
    }
    void TearDown() override
    {
        // The connection was built with a raw pointer to the environment, so it must go first; the
        // platform is released once both are gone.
        m_connection.reset();
        m_environment.reset();
        Support::Platform::UninitializePlatform();
    }

    // A complete plain request for a server on the port.
    static Request Plain(int in_port)
    {
        Request r;
        r.Set("UID", "u").Set("PWD", "p").Set("Servername", "127.0.0.1").Set("Database", "d");
        // The fake backend speaks no TLS, so a session needs it switched off. A case that sets
        // SSLmode or Port again replaces the value given here.
        r.Set("Port", std::to_string(in_port)).Set("SSLmode", "disable");
        return r;
    }

    // Suits properties read as 32-bit values; 16-bit ones such as DSI_CONN_TXN_CAPABLE are read
    // with GetUInt16Value in the tests.
    uint32_t U32(DSI::DSIConnPropertyKey in_key)
    {
        return m_connection->GetProperty(in_key)->GetUInt32Value();
    }
    std::string Text(DSI::DSIConnPropertyKey in_key)
    {
        return U8(*m_connection->GetProperty(in_key)->GetWStringValue());
    }

    // Declared before the environment, which is built with its address, so member destruction
    // cannot remove the driver first.
    conntest::ConnDriver m_driver;
    std::unique_ptr<PGOEnvironment> m_environment;
    std::unique_ptr<ProfiledConnection> m_connection;
    // Posts pile up over all connects of a test, so a test with several connects has to clear them
    // in between.
    tdw_test::RecordingWarningListener m_warnings;
};

TEST_F(PGOConnectionTest, FixedPropertiesFromConstructionAndReset)
{
    EXPECT_EQ("PostgreSQLODBC", Text(DSI::DSI_CONN_SERVER_NAME));
    EXPECT_EQ("User", Text(DSI::DSI_CONN_USER_NAME));
    EXPECT_EQ(2u, m_connection->GetProperty(DSI::DSI_CONN_TXN_CAPABLE)->GetUInt16Value());
    EXPECT_EQ(490539u, U32(DSI::DSI_CONN_ALTER_TABLE));
    EXPECT_EQ(17029087u, U32(DSI::DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS));
    EXPECT_EQ(64u, m_connection->GetProperty(DSI::DSI_CONN_MAX_IDENTIFIER_LEN)->GetUInt16Value());
    EXPECT_EQ("procedure", Text(DSI::DSI_CONN_PROCEDURE_TERM));
    // Overwriting the name gives Reset something to undo; without this step the comparison after
    // it would pass even if Reset did nothing.
    m_connection->SetProperty(DSI::DSI_CONN_SERVER_NAME,
                              Support::AttributeData::MakeNewWStringAttributeData(talvik_wstring("x")));
    m_connection->Reset();
    EXPECT_EQ("PostgreSQLODBC", Text(DSI::DSI_CONN_SERVER_NAME));
    // Without a session the connection is dead and transactions have nothing
    // to run on.
    EXPECT_EQ(1u, U32(DSI::DSI_CONN_CONNECTION_DEAD));
    EXPECT_EQ("PGONotConnected/08003", ErrorOf([&] { m_connection->Commit(); }));
    EXPECT_EQ("PGONotConnected/08003", ErrorOf([&] { m_connection->BeginTransaction(); }));
    EXPECT_EQ("PGONotConnected/08003", ErrorOf([&] { m_connection->Rollback(); }));
    // Neither call may throw: disconnecting without a session is allowed, and so is repeating it.
    m_connection->Disconnect();
    m_connection->Disconnect();
}

TEST_F(PGOConnectionTest, StatementsNumbersAndSensitiveKeys)
{
    // The caller owns the new statement. As a local it is deleted at the end of the test body,
    // before TearDown destroys the connection.
    std::unique_ptr<DSI::IStatement> statement(m_connection->CreateStatement());
    EXPECT_NE(nullptr, dynamic_cast<PGOStatement*>(statement.get()));
    // Numbers start at 1 on a new connection and rise by one with each call. The statement created
    // above has not used one up.
    EXPECT_EQ(1u, m_connection->GetStatementID());
    EXPECT_EQ(2u, m_connection->GetStatementID());
    // The match ignores case, as "PWD" and "pwd" show, and it covers the user name as well as
    // passwords and keys.
    for (const char* key : {"PWD", "pwd", "ProxyPwd", "SECRETACCESSKEY", "SecretAccessKeyEncrypted",
                            "Password", "UID"})
        EXPECT_TRUE(m_connection->IsSensitiveAttribute(talvik_wstring(key))) << key;
    EXPECT_FALSE(m_connection->IsSensitiveAttribute(talvik_wstring("Database")));
    EXPECT_FALSE(m_connection->CanPrompt(Request()));
}

TEST_F(PGOConnectionTest, LookupsReadFlagsNumbersAndTheProfile)
{
    Request r;
    // The flag values are paired with defaults opposite to the expected result, except for the
    // empty E, so a value that was ignored would show up as a failure.
    r.Set("BoolsAsChar", "off").Set("A", "no").Set("B", "F").Set("C", "00").Set("D", "FALSE");
    r.Set("E", "").Set("CacheSize", "0").Set("Fetch", "0").Set("MaxVarchar", "-1");
    r.Set("Letters", "abc");
    const DSIConnSettingRequestMap& s = r.settings;
    PGOConnection& c = *m_connection;
    // The key is found although its case differs. "off" and "00" are not among the spellings of
    // false and read as true, while "no", "F" and "FALSE" read as false.
    EXPECT_TRUE(c.GetOptionalSettingDefault(talvik_wstring("boolsaschar"), s, false));
    EXPECT_FALSE(c.GetOptionalSettingDefault(talvik_wstring("A"), s, true));
    EXPECT_FALSE(c.GetOptionalSettingDefault(talvik_wstring("B"), s, true));
    EXPECT_TRUE(c.GetOptionalSettingDefault(talvik_wstring("C"), s, false));
    EXPECT_FALSE(c.GetOptionalSettingDefault(talvik_wstring("D"), s, true));
    // An empty value counts as not set, so the default is returned; the numeric lookup of E
    // further down gives its default 7 for the same reason.
    EXPECT_TRUE(c.GetOptionalSettingDefault(talvik_wstring("E"), s, true));
    // Zero is out of range for CacheSize, as -1 is for MaxVarchar below; both give the caller's
    // default instead of an error.
    EXPECT_EQ(100, c.GetOptionalSettingDefault(talvik_wstring("CacheSize"), s, 100));
    // Fetch has no range check of its own: the connect turns 0 into 100.
    EXPECT_EQ(0, c.GetOptionalSettingDefault(talvik_wstring("Fetch"), s, 100));
    EXPECT_EQ(255, c.GetOptionalSettingDefault(talvik_wstring("MaxVarchar"), s, 255));
    EXPECT_EQ(7, c.GetOptionalSettingDefault(talvik_wstring("E"), s, 7));
    // Text that is no number raises an error and does not fall back to the default 1.
    EXPECT_NE("no error",
              ErrorOf([&] { c.GetOptionalSettingDefault(talvik_wstring("Letters"), s, 1); }));
    // The required lookup also treats an empty value as missing, and names the key in the error.
    EXPECT_EQ("DSIReqSettingNotFound/28000|E",
              ErrorOf([&] { c.GetRequiredSetting(talvik_wstring("E"), s); }));

    // Only JSON booleans count for flags and only JSON integers for numbers.
    m_connection->SetAuthProfile(Zyl::Utils::Json::JsonValue(
        "{\"useunicode\": \"0\", \"cachesize\": \"0\", \"keepalivetime\": 42, "
        "\"enabletabletypes\": false, \"Database\": \"0\"}"));
    // The request has no UseUnicode, so the profile is asked. Its "0" is a JSON string and not a
    // boolean, so the default true stands.
    EXPECT_TRUE(c.GetOptionalSettingDefault(talvik_wstring("UseUnicode"), s, true));
    // The empty map takes the request's own CacheSize out of play and leaves the profile as the
    // source. Its "0" is a string as well, so 5 is returned.
    EXPECT_EQ(5, c.GetOptionalSettingDefault(talvik_wstring("CacheSize"), DSIConnSettingRequestMap(), 5));
    // A mixed-case key finds the lower-case member "keepalivetime", and since 42 is a JSON integer
    // it replaces the default 0.
    EXPECT_EQ(42, c.GetOptionalSettingDefault(talvik_wstring("KeepAliveTime"), s, 0));
    EXPECT_FALSE(c.GetOptionalSettingDefault(talvik_wstring("EnableTableTypes"), s, true));
    // Exact member names for the other two lookups; the value is kept.
    EXPECT_EQ("0", c.GetRequiredSetting(talvik_wstring("Database"), s).GetStringValue());
    // The lookup above asked for "Database"; finding the entry as "DATABASE" shows that the kept
    // settings are compared without regard to case.
    EXPECT_EQ(1u, c.GetConnectionSettings().count(talvik_wstring("DATABASE")));
    const Variant* value = nullptr;
    // The profile spells the member "Database", so the lower-case key misses it. The value kept by
    // the earlier lookup does not help either: this lookup does not consult the kept settings.
    EXPECT_FALSE(c.GetOptionalSetting(talvik_wstring("database"), s, &value));
}

TEST_F(PGOConnectionTest, UpdateConnectionSettingsListsWhatIsMissing)
{
    // Lists the reported keys, each followed by "!" if required or "?" if optional, and a space. A
    // search for "UID? " thus checks presence and status at once. It is case-sensitive, so
    // "ProxyPwd? " cannot pass for "PWD? ".
    const auto keys = [&](const Request& in_request) {
        DSIConnSettingResponseMap response;
        m_connection->HandleUpdateConnectionSettings(in_request.settings, response);
        std::string text;
        for (const auto& entry : response)
            text += U8(entry.first) + (entry.second->IsRequired() ? "!" : "?") + " ";
        return text;
    };
    const std::string empty = keys(Request());
    for (const char* expected : {"Port? ", "Database! ", "UID! ", "PWD! ", "Servername! ",
                                 "KerberosServiceName? ", "ProxyPwd? ", "MaxBytea? "})
        EXPECT_NE(std::string::npos, empty.find(expected)) << expected << " in " << empty;
    DSIConnSettingResponseMap all;
    m_connection->HandleUpdateConnectionSettings(DSIConnSettingRequestMap(), all);
    // The exact count notices a key that is added or dropped, which the substring searches above
    // would miss.
    EXPECT_EQ(28u, all.size());

    // With IAM on, the user and password become optional and the server name is no longer asked
    // for at all.
    Request iam;
    iam.Set("IAM", "1");
    const std::string withIam = keys(iam);
    EXPECT_NE(std::string::npos, withIam.find("UID? "));
    EXPECT_NE(std::string::npos, withIam.find("PWD? "));
    EXPECT_EQ(std::string::npos, withIam.find("Servername"));
    Request iamOff;
    // Here "off" does leave IAM off, so the server name is required again.
    // GetOptionalSettingDefault differs: it reads "off" as true.
    iamOff.Set("IAM", "off");
    EXPECT_NE(std::string::npos, keys(iamOff).find("Servername! "));

    // Kerberos relaxes the password alone; the user and the server name stay required.
    Request kerberos;
    kerberos.Set("UseKerberos", "1");
    const std::string withKerberos = keys(kerberos);
    EXPECT_NE(std::string::npos, withKerberos.find("UID! "));
    EXPECT_NE(std::string::npos, withKerberos.find("PWD? "));
    EXPECT_NE(std::string::npos, withKerberos.find("Servername! "));

    Request aliases;
    // Host stands in for Servername, which then drops out of the list. The empty EPWD does not
    // stand in for PWD, so the password is still reported as required.
    aliases.Set("UID", "").Set("Username", "x").Set("Host", "h").Set("EPWD", "");
    const std::string withAliases = keys(aliases);
    EXPECT_EQ(std::string::npos, withAliases.find("Username"));
    EXPECT_EQ(std::string::npos, withAliases.find("Host!"));
    EXPECT_EQ(std::string::npos, withAliases.find("Servername"));
    EXPECT_NE(std::string::npos, withAliases.find("PWD! "));
}

TEST_F(PGOConnectionTest, ConnectFailuresBeforeTheSession)
{
    // No fake backend runs in this test, so each failure has to come from the checks, from an
    // attempt to reach a peer, or from the session's own refusal.
    Request full = Plain(1);
    const struct {
        const char* removed;
        const char* expected;
    } missing[] = {{"UID", "DSIReqSettingNotFound/28000|UID"},
                   {"PWD", "DSIReqSettingNotFound/28000|PWD"},
                   {"Servername", "DSIReqSettingNotFound/28000|Servername"},
                   {"Database", "DSIReqSettingNotFound/28000|Database"}};
    for (const auto& c : missing) {
        // Working on a copy keeps each round to a single missing key, so the error must name
        // exactly that one.
        Request r = full;
        r.settings.erase(talvik_wstring(c.removed));
        // A misspelt alias is no alias.
        r.Set(std::string(c.removed) + "x", "v");
        EXPECT_EQ(c.expected, ErrorOf([&] { m_connection->Connect(r); })) << c.removed;
    }
    // A negative ConnectionTimeout raises a conversion error here, whereas a negative MaxVarchar
    // quietly becomes the default. The listed text is only the start of the error, since
    // parameters may follow it.
    const struct {
        const char* key;
        const char* value;
        const char* expectedStart;
    } bad[] = {{"MaxVarchar", "letters", "StrToNumConv"},
               {"Port", "x", "StrToNumConv"},
               {"ConnectionTimeout", "-1", "StrToNumConv"},
               {"IAM", "1", "PGOConnectionError/08S01"},
               {"ConfigValToTest", "Password", "DSSensitiveConfigUsedInTestError"}};
    for (const auto& c : bad) {
        Request r = full;
        r.Set(c.key, c.value);
        // Position 0 means the error begins with the expected text; "no error" or a match further
        // along fails the check.
        EXPECT_EQ(0u, ErrorOf([&] { m_connection->Connect(r); }).find(c.expectedStart)) << c.key;
    }
    // A secret that cannot be deciphered (no method can be, here) is logged and left
    // empty; the session then refuses the empty password.
    Request encrypted = full;
    // With PWD gone, the encrypted EPWD is the one source of the password. Its presence satisfies
    // the check for a missing setting, which is why the error is not DSIReqSettingNotFound.
    encrypted.settings.erase(talvik_wstring("PWD"));
    encrypted.Set("EPWD", "c2VjcmV0");
    EXPECT_EQ("PGOEmptyKeyError/HY000|PWD", ErrorOf([&] { m_connection->Connect(encrypted); }));
    encrypted.Set("SystemWideEncryption", "1");
    EXPECT_EQ("PGOEmptyKeyError/HY000|PWD", ErrorOf([&] { m_connection->Connect(encrypted); }));
    // The settings stay readable after a failed connect; the tests rely on this to see what was
    // read.
    EXPECT_EQ("", m_connection->GetSettings().m_password);
    // The proxy credentials then carry the user and an empty password.
    Request proxy = full;
    proxy.Set("ProxyHost", "127.0.0.1").Set("ProxyPort", "1").Set("ProxyUid", "pu").Set("EPROXYPWD", "c2VjcmV0");
    // Only the key is compared, because the state and message depend on how the attempt to reach
    // the proxy fails.
    EXPECT_EQ(0u, ErrorOf([&] { m_connection->Connect(proxy); }).find("PGOConnectionError/"));
    // Base64 of "pu:", that is the user, a colon and nothing after it.
    EXPECT_EQ("cHU6", m_connection->GetSettings().m_proxyCredentials);
    // A failed connect leaves no client behind and does not set the connected flag.
    EXPECT_EQ(nullptr, m_connection->GetClient());
    EXPECT_FALSE(m_connection->GetSettings().m_isConnected);
}

TEST_F(PGOConnectionTest, AccessModeBeforeConnectingSendsNothing)
{
    m_connection->SetProperty(DSI::DSI_CONN_ACCESS_MODE,
                              Support::AttributeData::MakeNewUInt32AttributeData(1));
    EXPECT_TRUE(m_connection->GetSettings().m_readOnly);
    EXPECT_EQ("Y", Text(DSI::DSI_CONN_DATA_SOURCE_READ_ONLY));
    EXPECT_EQ(1u, U32(DSI::DSI_CONN_ACCESS_MODE));
    // 2 is neither read-only (1) nor read-write (0). It is ignored without an error, so the
    // read-only state set before it remains.
    m_connection->SetProperty(DSI::DSI_CONN_ACCESS_MODE,
                              Support::AttributeData::MakeNewUInt32AttributeData(2));
    EXPECT_TRUE(m_connection->GetSettings().m_readOnly);
    m_connection->SetProperty(DSI::DSI_CONN_ACCESS_MODE,
                              Support::AttributeData::MakeNewUInt32AttributeData(0));
    EXPECT_EQ("N", Text(DSI::DSI_CONN_DATA_SOURCE_READ_ONLY));
}

// Settings as the connect leaves them, read against the fake backend.
TEST_F(PGOConnectionTest, ConnectReadsEveryKey)
{
    struct Case {
        // Applied on top of the plain request, so an entry can add a key or replace one such as
        // Port.
        std::map<std::string, std::string> extra;
        std::function<void(const PGOSettings&)> check;
        // The first two parameters of each expected warning, joined by a comma, in the order
        // posted. An empty list means that no warning may appear.
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {{}, [](const PGOSettings& s) {
             // With nothing added to the plain request, these are the defaults.
             EXPECT_EQ(100, s.m_cacheSize);
             EXPECT_EQ(255, s.m_maxVarchar);
             EXPECT_EQ(8190, s.m_maxLongVarchar);
             EXPECT_EQ(1, s.m_keepAlives);
             EXPECT_EQ(1, s.m_clientProtocolVersion);
             EXPECT_TRUE(s.m_boolsAsChar && s.m_useUnicode && s.m_currentDbOnly);
             EXPECT_EQ(DriverSupport::DS_MIN_TLS_1_2, s.m_minTlsVersion);
             EXPECT_EQ(0u, s.m_connectionTimeout);
             // The password of the request, "p", is stored in this field too.
             EXPECT_EQ("p", s.m_secretAccessKey);
             EXPECT_FALSE(s.m_datashareEnabled);
         }, {}},
        {{{"Fetch", ""}, {"CacheSize", "500"}, {"MaxVarchar", "-1"}, {"KeepAlives", "0"},
          {"KeepAlivesIdle", "30"}, {"UseDeclareFetch", "0"}, {"DeclareFetchMode", "1"},
          {"Min_TLS", "1.3"}, {"username", "other"}, {"SSLmode", "VERIFY-FULL"}},
         [](const PGOSettings& s) {
             // Fetch feeds the same field, but it is empty here and counts as not set, so
             // CacheSize decides.
             EXPECT_EQ(500, s.m_cacheSize);
             EXPECT_EQ(255, s.m_maxVarchar);
             EXPECT_EQ(0, s.m_keepAlives);
             EXPECT_EQ(30, s.m_keepAlivesIdle);
             // UseDeclareFetch is "0" in this request, yet DeclareFetchMode "1" is enough to turn
             // the mode on.
             EXPECT_TRUE(s.m_useDeclareFetch);
             EXPECT_EQ(DriverSupport::DS_MIN_TLS_1_2, s.m_minTlsVersion);
             EXPECT_EQ("u", s.m_user);  // UID wins over Username
             // The mode is stored in lower case, whatever case the request used.
             EXPECT_EQ("verify-full", s.m_sslMode);
         }, {}},
        {{{"Fetch", "0"}, {"Min_TLS", "1.1"}, {"Port", "65536"}, {"ProxyHost", "proxy"},
          {"ProxyUid", "pu"}, {"SingleRowMode", "1"}, {"UseDeclareFetch", "1"},
          {"UseMultipleStatements", "1"}},
         [](const PGOSettings& s) {
             EXPECT_EQ(100, s.m_cacheSize);
             EXPECT_EQ(DriverSupport::DS_MIN_TLS_1_1, s.m_minTlsVersion);
             // Read unchanged; the wire client then refuses it.
             EXPECT_EQ(65536, s.m_port);
             EXPECT_EQ("proxy", s.m_proxyHost);
             EXPECT_EQ("cHU6", s.m_proxyCredentials);  // "pu:"
             // Declare/fetch wins over the other two modes. Both were requested, both are switched
             // off, and each yields a warning naming the disabled option first and the winner
             // second.
             EXPECT_TRUE(s.m_useDeclareFetch);
             EXPECT_FALSE(s.m_singleRowMode);
             EXPECT_FALSE(s.m_useMultipleStatements);
         },
         {"SingleRowMode,UseDeclareFetch", "UseMultipleStatements,UseDeclareFetch"}},
        {{{"SingleRowMode", "1"}, {"UseMultipleStatements", "1"}, {"ProxyUid", "pu"},
          {"UseKerberos", "1"}, {"SSLmode", "strict"}},
         [](const PGOSettings& s) {
             // Without declare/fetch, single-row mode wins over multiple statements, with one
             // warning.
             EXPECT_TRUE(s.m_singleRowMode);
             EXPECT_FALSE(s.m_useMultipleStatements);
             // A proxy user without a ProxyHost produces no credentials.
             EXPECT_TRUE(s.m_proxyCredentials.empty());
             EXPECT_FALSE(s.m_useKerberos);
             EXPECT_EQ("verify-ca", s.m_sslMode);
         },
         {"UseMultipleStatements,SingleRowMode"}},
    };
    for (const Case& c : cases) {
        // A new backend per case keeps the scripted sessions apart. Its port is read after Start
        // and goes into the request.
        plenth_test::FakeBackend fake;
        ASSERT_TRUE(fake.Start("conn_accepts_all"));
        Request r = Plain(fake.Port());
        for (const auto& entry : c.extra)
            r.Set(entry.first, entry.second);
        // With a TLS mode (the fake speaks no TLS) or a port out of range
        // the connect fails; the record shows what was read all the same.
        m_warnings.posts.clear();
        const std::string error = ErrorOf([&] { m_connection->Connect(r); });
        // Cases that set SSLmode or Port may fail to connect; the rest must succeed, so an
        // unexpected error cannot hide behind settings that happen to match.
        if (!c.extra.count("SSLmode") && !c.extra.count("Port")) {
            ASSERT_EQ("no error", error);
            EXPECT_TRUE(m_connection->GetSettings().m_isConnected);
        }
        c.check(m_connection->GetSettings());
        std::vector<std::string> warnings;
        for (const auto& post : m_warnings.posts) {
            EXPECT_EQ(Support::DIAG_OPT_VAL_CHANGED, post.state);
            EXPECT_EQ("PGOOptionsGetResultSetsWarning", post.key);
            warnings.push_back(post.params.at(0) + "," + post.params.at(1));
        }
        // Comparing whole lists checks the number and order of the warnings as well as their text.
        EXPECT_EQ(c.warnings, warnings);
        // This also runs after a failed connect, and the same connection object then serves the
        // next case.
        m_connection->Disconnect();
    }
}

TEST_F(PGOConnectionTest, SizesOutOfRangeFallBackWithAWarningLine)
{
    const std::string dir = plenth_test::MakeTempDir("pgosizes");
    plenth_test::FakeBackend fake;
    ASSERT_TRUE(fake.Start("conn_accepts_all"));
    Request r = Plain(fake.Port());
    // Logging goes to a directory made for this test, so the warning lines can be read back from
    // its files.
    r.Set("LogLevel", "3").Set("LogPath", dir);
    // 0, 0 and -5 are all out of range and must give 100, 255 and 255. The connect itself still
    // succeeds.
    r.Set("CacheSize", "0").Set("MaxVarchar", "0").Set("MaxBytea", "-5");
    ASSERT_EQ("no error", ErrorOf([&] { m_connection->Connect(r); }));
    EXPECT_EQ(100, m_connection->GetSettings().m_cacheSize);
    EXPECT_EQ(255, m_connection->GetSettings().m_maxVarchar);
    EXPECT_EQ(255, m_connection->GetSettings().m_maxBytea);
    m_connection->Disconnect();
    std::string text;
    // If the directory cannot be opened, the text stays empty and the searches at the end fail, so
    // a missing log does not go unnoticed.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            // Keeps just the connection logs; "." and ".." drop out through the same check.
            if (std::string(entry->d_name).find("_connection_") == std::string::npos)
                continue;
            std::ifstream file(dir + "/" + entry->d_name);
            text += std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        closedir(d);
    }
    // The lookup's own warning line names the key and the default it takes.
    for (const char* line : {"CacheSize is out of range. Converting to default value: 100",
                             "MaxVarchar is out of range. Converting to default value: 255",
                             "MaxBytea is out of range. Converting to default value: 255"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
}

TEST_F(PGOConnectionTest, SessionPropertiesAndAccessModeWithTheFakeBackend)
{
    plenth_test::FakeBackend fake;
    ASSERT_TRUE(fake.Start("conn_accepts_all"));
    Request r = Plain(fake.Port());
    r.Set("UseUnicode", "0").Set("ReadOnly", "1");
    // The timeout is set as a property before connecting. The request has no ConnectionTimeout, so
    // these 30 seconds end up in the settings.
    m_connection->SetProperty(DSI::DSI_CONN_LOGIN_TIMEOUT,
                              Support::AttributeData::MakeNewUInt32AttributeData(30));
    // Before a session, the isolation level is the default one, read committed.
    EXPECT_EQ(2u, U32(DSI::DSI_CONN_TRANSACTION_ISOLATION));
    m_connection->Connect(r);
    EXPECT_EQ(30u, m_connection->GetSettings().m_connectionTimeout);
    EXPECT_EQ("Plenth", Text(DSI::DSI_CONN_DBMS_NAME));
    EXPECT_EQ("d", Text(DSI::DSI_CONN_CURRENT_CATALOG));
    EXPECT_EQ("u", Text(DSI::DSI_CONN_USER_NAME));
    // UseUnicode is "0" in this request, and no conversions from wide character types are offered.
    EXPECT_EQ(0u, U32(DSI::DSI_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS));
    // The same mask as the 17029087 read before a session in the first test, here in hexadecimal.
    // The VARCHAR mask on the next line differs from it by the single bit 0x800.
    EXPECT_EQ(0x103D7DFu, U32(DSI::DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS));
    EXPECT_EQ(0x103DFDFu, U32(DSI::DSI_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS));
    EXPECT_EQ(0u, m_connection->GetProperty(DSI::DSI_CONN_MAX_CONCURRENT_ACTIVITIES)->GetUInt16Value());
    EXPECT_EQ(1u, U32(DSI::DSI_CONN_ACCESS_MODE));
    EXPECT_EQ("Y", Text(DSI::DSI_CONN_DATA_SOURCE_READ_ONLY));
    EXPECT_EQ(0u, U32(DSI::DSI_CONN_CONNECTION_DEAD));
    // With a session open, the change is also sent to the server as a SET statement, which is
    // looked for in the record below.
    m_connection->SetProperty(DSI::DSI_CONN_ACCESS_MODE,
                              Support::AttributeData::MakeNewUInt32AttributeData(0));
    EXPECT_EQ("N", Text(DSI::DSI_CONN_DATA_SOURCE_READ_ONLY));
    m_connection->Disconnect();
    fake.Stop();
    const std::string received = fake.Received();
    // The first statement stems from ReadOnly=1 in the request and the second from the property
    // change, so they are expected in this order.
    const size_t on = received.find("SET readonly = true");
    ASSERT_NE(std::string::npos, on);
    EXPECT_LT(on, received.find("SET readonly = false"));
    EXPECT_NE(std::string::npos,
              received.find("SET application_name = 'Orvane Plenth ODBC Driver 1.4.52.1000'"));
    EXPECT_TRUE(m_warnings.posts.empty());
}

TEST_F(PGOConnectionTest, DatashareIsOnOnlyForLowerCaseOn)
{
    // One connection serves both rounds, so the second also shows that the flag set by the first
    // does not survive into a new session.
    for (const auto& c : {std::make_pair("conn_datashare_on", true),
                          std::make_pair("conn_datashare_upper", false)}) {
        plenth_test::FakeBackend fake;
        ASSERT_TRUE(fake.Start(c.first));
        Request r = Plain(fake.Port());
        m_connection->Connect(r);
        EXPECT_EQ(c.second, m_connection->GetSettings().m_datashareEnabled) << c.first;
        m_connection->Disconnect();
    }
}

}  // namespace

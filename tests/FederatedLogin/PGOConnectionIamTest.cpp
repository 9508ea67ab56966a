// The connection's side of federated login without a PostgreSQL server: the
// federated-login keys, authentication profiles from the cluster-service fake
// (through the SDK's testing host), the credential cache and what the connect
// does with a hit, a miss and the JWT plug-in.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestUtil.h"
#include "ConnectionFixture.h"
#include "ConnectionRequestUtil.h"
#include "DSProductHelper.h"
#include "HttpFakes.h"
#include "IamTestUtil.h"
#include "PGOConnection.h"
#include "PGOCredentials.h"
#include "PGOEnvironment.h"
#include "PGOIamClient.h"
#include "PGOProductUtils.h"
#include "TestPort.h"
#include "Platform.h"
#include "core/internal/HostTable.h"
#include "plenth/PlenthClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

// The tests' view of the connection's login state and the process-wide cache.
struct PGOConnectionIamInspector {
    // A non-null client is the tests' sign that a login client was created. It stays null with IAM
    // off and for the JWT plug-in, and is set once a profile has been fetched.
    static bool HasIamClient(const PGOConnection& in_connection) { return in_connection.m_iamClient != nullptr; }
    // Returns a reference into the connection, not a copy, so a test can assign fields directly
    // and then see what later calls on the same connection write to them.
    static PGOSettings& Settings(PGOConnection& in_connection) { return in_connection.m_settings; }
    // Counts the entries of the static map, which all connections of the process share. The
    // threaded test calls it only after joining its threads.
    static size_t CacheSize() { return PGOConnection::s_iamCredentialsCache.size(); }
    static void ClearCache()
    {
        // The entries and the remembered settings of the last store belong together, because an
        // entry is served only to settings that match that record. Both are reset, so that no test
        // starts with half of another test's cache.
        PGOConnection::s_iamCredentialsCache.clear();
        PGOConnection::s_pgoSettings = PGOSettings();
    }
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

namespace {

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::Request;
using iam_test::CatchError;
using iam_test::U;
using Inspector = PGOConnectionIamInspector;
using Support::talvik_wstring;

// ConnectionProfileTest writes this pair into the fake's secrets file and Profiled() signs with
// it. The two uses must agree, or the fake does not know the signing key and profile requests end
// as "not found".
const char kOwner[] = "AKIDCLUSTEROWNER";
const char kSecret[] = "cluster/secret+key";

// "101 PGOUnsupportedEncryptionMethod DPAPI_USER" for errors of the
// standard HY000 state.
std::string KeyLine(const iam_test::Caught& in_caught)
{
    // Only the first parameter is shown. An error without parameters gives a line that ends in a
    // space after the key, and an expected text would need that space too.
    return std::to_string(in_caught.component) + " " + in_caught.key + " " +
           (in_caught.params.empty() ? "" : in_caught.params[0]);
}

// The connection failure as the driver raises it from a bare text.
std::string ConnectionError(const std::string& in_text)
{
    return "08S01 101 PGOConnectionError [SQLState 08S01] " + in_text;
}

// Expiry times are milliseconds since the epoch, so this reads the system clock and not a steady
// one. NowMillis() + 600000 is ten minutes ahead, and NowMillis() - 1000 has already expired.
int64_t NowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The defaults "" and 0 mean that no endpoint is set. Credentials built that way leave the server
// and port of the connection as they are when they are written into its settings.
PGOCredentials Temporary(const std::string& in_user, const std::string& in_password, int64_t in_expiry,
                         const std::string& in_host = "", uint16_t in_port = 0)
{
    PGOCredentials credentials(in_user, in_password, in_expiry);
    credentials.SetHost(in_host);
    credentials.SetPort(in_port);
    return credentials;
}

// A loopback port nothing listens on.
int ClosedPort()
{
    // ConnectionCacheTest treats a result of 0 as failure and checks for it before using the port.
    return plenth_test_port();
}

class ConnectionIamTest : public iam_test::IamEnvTest {
protected:
    void SetUp() override
    {
        iam_test::IamEnvTest::SetUp();
        // One try per service call: failing calls end at once.
        env.Set("ZYL_RETRY_MODE", "standard");
        env.Set("ZYL_MAX_ATTEMPTS", "1");
        Support::Platform::InitializePlatform(false);
        clienttest::RecordProductInfo();
        // The environment points at the driver and the connection at the environment, so they are
        // built in this order and taken down in reverse.
        m_environment.reset(new PGOEnvironment(&m_driver));
        m_connection = NewConnection();
        // The cache is static and outlives a fixture, so it is emptied here as well as in
        // TearDown. The tests check exact entry counts and rely on starting from zero.
        Inspector::ClearCache();
    }
    void TearDown() override
    {
        // The resets are explicit because the members would otherwise be destroyed only after
        // TearDown returns, when the platform is already uninitialized. The connection goes first,
        // as it was given a raw pointer to the environment.
        m_connection.reset();
        m_environment.reset();
        Inspector::ClearCache();
        Support::Platform::UninitializePlatform();
    }

    std::unique_ptr<PGOConnection> NewConnection()
    {
        // The fixture keeps the environment and passes a raw pointer, so a connection made here
        // must be gone before TearDown resets m_environment.
        return std::unique_ptr<PGOConnection>(new PGOConnection(m_environment.get()));
    }

    // The federated-login fields a fresh connection reads from the request.
    PGOSettings Read(const Request& in_request, EncryptionMethod in_method = ENCRYPTION_DPAPI_USER)
    {
        // A new connection for each call keeps values of an earlier request from showing through.
        // The settings are returned by value because the connection ends with this function.
        // Errors from SetIamSettings pass through to the caller, where the failure tests catch
        // them.
        std::unique_ptr<PGOConnection> connection = NewConnection();
        connection->SetIamSettings(in_request.settings, in_method);
        return connection->GetSettings();
    }

    // Returns a new request by value, so a test can chain Set() calls on it without changing what
    // the next case starts from.
    static Request Iam()
    {
        Request r;
        r.Set("IAM", "1");
        return r;
    }

    conntest::ConnDriver m_driver;
    std::unique_ptr<PGOEnvironment> m_environment;
    std::unique_ptr<PGOConnection> m_connection;
};

// ---- The keys ----

// Every federated-login key with a value of its own, for the off and on cases.
Request AllKeys()
{
    Request r;
    // The values are chosen to differ from the defaults, so that a key read by mistake shows up:
    // DisableCache is "0" because its default under IAM is true. IAMDuration 1000 lies between the
    // limits 900 and 3600 and so arrives unchanged. Texts are distinct, so two swapped fields
    // would be noticed. IAM itself is left to the caller.
    const char* const texts[][2] = {
        {"DisableCache", "0"}, {"AccessKeyID", "akid"}, {"SecretAccessKey", "sak"}, {"SessionToken", "st"},
        {"Region", "r-1"}, {"IAMDuration", "1000"}, {"ClusterId", "cid"}, {"DbUser", "dbu"}, {"DbGroups", "g1,g2"},
        {"ForceLowercase", "1"}, {"Profile", "prof"}, {"EndpointUrl", "https://e"}, {"StsEndpointUrl", "https://s"},
        {"AuthType", "Static"}, {"AutoCreate", "1"}, {"CaPath", "/ca"}, {"CaFile", "/ca/f.crt"},
        {"app_name", "an"}, {"partner_spid", "ps"}, {"loginToRp", "rp"}, {"plugin_name", "Okta"},
        {"idp_host", "idp.example"}, {"idp_port", "8443"}, {"idp_tenant", "ten"}, {"client_secret", "cs"},
        {"client_id", "ci"}, {"idp_response_timeout", "77"}, {"login_url", "https://l"},
        {"web_identity_token", "wit"}, {"provider_name", "pn"}, {"dbgroups_filter", "gf"},
        {"listen_port", "7890"}, {"app_id", "aid"}, {"preferred_role", "role"}, {"ssl_insecure", "1"},
        {"InstanceProfile", "1"}, {"https_proxy_host", "ph"}, {"https_proxy_port", "3128"},
        {"https_proxy_username", "pu"}, {"https_proxy_password", "pp"}, {"idp_use_https_proxy", "1"}};
    for (const auto& t : texts)
        r.Set(t[0], t[1]);
    return r;
}

TEST_F(ConnectionIamTest, WithoutIamNoFederatedKeyIsRead)
{
    // The empty string stands for leaving the key out, see the check on *iam below, so the loop
    // also covers a request that does not mention IAM at all.
    for (const char* iam : {"", "0", "off", "OFF", "no", "false"}) {
        Request r = AllKeys();
        // A profile would need keys and the service: not even it is looked at.
        r.Set("AuthProfile", "etl-profile").Set("SecretAccessKeyEncrypted", "c2VjcmV0");
        if (*iam)
            r.Set("IAM", iam);
        const PGOSettings s = Read(r);
        const PGOSettings fresh;
// PGO_SETTINGS_FIELDS expands this once per listed field, so a field added to that list is
// compared here without a change to the test. Each field type needs an operator==, and #name puts
// the field into the failure message.
#define PGO_EXPECT_DEFAULT(type, name) EXPECT_TRUE(s.name == fresh.name) << #name << " with IAM=" << iam;
        PGO_SETTINGS_FIELDS(PGO_EXPECT_DEFAULT)
#undef PGO_EXPECT_DEFAULT
    }
}

TEST_F(ConnectionIamTest, EveryKeyReachesItsField)
{
    Request r = AllKeys();
    r.Set("IAM", "1");
    const PGOSettings s = Read(r);
    EXPECT_TRUE(s.m_iamAuth);
    EXPECT_FALSE(s.m_disableCache);
    // Pointers to members let one loop check many fields: s.*t.field reads the field a row names.
    // A failure prints the expected value, which is enough to find the row because the values
    // differ.
    const struct {
        std::string PGOSettings::*field;
        const char* value;
    } texts[] = {{&PGOSettings::m_accessKeyId, "akid"},    {&PGOSettings::m_secretAccessKey, "sak"},
                 {&PGOSettings::m_sessionToken, "st"},     {&PGOSettings::m_region, "r-1"},
                 {&PGOSettings::m_clusterId, "cid"},       {&PGOSettings::m_dbUser, "dbu"},
                 {&PGOSettings::m_profile, "prof"},        {&PGOSettings::m_authType, "Static"},
                 {&PGOSettings::m_caPath, "/ca"},          {&PGOSettings::m_caFile, "/ca/f.crt"},
                 {&PGOSettings::m_appName, "an"},          {&PGOSettings::m_partnerSpid, "ps"},
                 {&PGOSettings::m_loginToRp, "rp"},        {&PGOSettings::m_pluginName, "Okta"},
                 {&PGOSettings::m_idpTenant, "ten"},       {&PGOSettings::m_clientSecret, "cs"},
                 {&PGOSettings::m_clientId, "ci"},         {&PGOSettings::m_loginUrl, "https://l"},
                 {&PGOSettings::m_webIdentityToken, "wit"}, {&PGOSettings::m_providerName, "pn"},
                 {&PGOSettings::m_dbGroupsFilter, "gf"},   {&PGOSettings::m_httpsProxyHost, "ph"},
                 {&PGOSettings::m_httpsProxyUsername, "pu"}, {&PGOSettings::m_httpsProxyPassword, "pp"}};
    for (const auto& t : texts)
        EXPECT_EQ(t.value, s.*t.field) << t.value;
    // The wide fields have a table of their own because their member type differs and they must go
    // through U() before they can be compared with a narrow literal.
    const struct {
        talvik_wstring PGOSettings::*field;
        const char* value;
    } wides[] = {{&PGOSettings::m_dbGroups, "g1,g2"},   {&PGOSettings::m_endpointUrl, "https://e"},
                 {&PGOSettings::m_stsEndpointUrl, "https://s"}, {&PGOSettings::m_idpHost, "idp.example"},
                 {&PGOSettings::m_appId, "aid"},          {&PGOSettings::m_preferredRole, "role"}};
    for (const auto& w : wides)
        EXPECT_EQ(w.value, U(s.*w.field)) << w.value;
    for (bool PGOSettings::*flag : {&PGOSettings::m_forceLowercase, &PGOSettings::m_autoCreate,
                                    &PGOSettings::m_sslInsecure, &PGOSettings::m_instanceProfile,
                                    &PGOSettings::m_idpUseHttpsProxy})
        EXPECT_TRUE(s.*flag);
    // 1000 is inside the allowed range and so is not adjusted. The other numbers are ports and a
    // timeout whose values differ, which would reveal a mix-up between two of them.
    EXPECT_EQ(1000, s.m_iamDuration);
    EXPECT_EQ(8443, s.m_idpPort);
    EXPECT_EQ(77, s.m_idpResponseTimeout);
    EXPECT_EQ(7890, s.m_listenPort);
    EXPECT_EQ(3128, s.m_httpsProxyPort);
    // Keys the federated-login reading leaves to the connect flow.
    EXPECT_TRUE(s.m_user.empty());
    EXPECT_TRUE(s.m_server.empty());
}

TEST_F(ConnectionIamTest, DefaultsAndTheRulesOfSingleKeys)
{
    const PGOSettings plain = Read(Iam());
    // Caching has to be asked for: a request with IAM but no DisableCache does not use the cache.
    // This is why ConnectionCacheTest sets the key to "0" in its base request.
    EXPECT_TRUE(plain.m_disableCache);
    EXPECT_EQ(900, plain.m_iamDuration);
    EXPECT_EQ(U(PGOProductUtils::GetDefaultCaFile()), plain.m_caFile);
    // "root.crt" has 8 characters, so substr(size - 8) is the file name at the end of the path.
    // The next check adds the name straight to the directory, which therefore has to end in its
    // separator.
    EXPECT_EQ("root.crt", plain.m_caFile.substr(plain.m_caFile.size() - 8));
    EXPECT_EQ(U(DriverSupport::DSProductHelper::GetDirectoryPath()) + "root.crt", plain.m_caFile);

    // The duration is clamped to 900 through 3600 rather than refused: 899 and -7 become 900, 1200
    // stays, and 5000 becomes 3600.
    const struct {
        const char* value;
        int32_t expected;
    } durations[] = {{"100", 900}, {"899", 900}, {"900", 900}, {"1200", 1200}, {"3600", 3600}, {"5000", 3600},
                     {"-7", 900}};
    for (const auto& d : durations)
        EXPECT_EQ(d.expected, Read(Iam().Set("IAMDuration", d.value)).m_iamDuration) << d.value;

    // The region is trimmed of blanks and tabs and lower-cased, so " \tEU-West-1  " is read as
    // "eu-west-1".
    EXPECT_EQ("eu-west-1", Read(Iam().Set("Region", " \tEU-West-1  ")).m_region);
    // "off" is false for ssl_insecure as for IAM.
    for (const char* off : {"off", "Off", "0", "no", "false"})
        EXPECT_FALSE(Read(Iam().Set("ssl_insecure", off)).m_sslInsecure) << off;
    EXPECT_TRUE(Read(Iam().Set("ssl_insecure", "true")).m_sslInsecure);
    for (const char* on : {"1", "on", "yes", "TRUE"})
        EXPECT_TRUE(Read(Iam().Set("IAM", on)).m_iamAuth) << on;

    // The proxy's other keys only with its host; its plain password wins and
    // its protected twin is then never deciphered (the test's decryption
    // method would refuse it), with a user name or without one.
    const PGOSettings hostless = Read(Iam().Set("https_proxy_port", "3128").Set("https_proxy_username", "u"));
    // The request did carry port 3128 and a user name. Without https_proxy_host both are dropped,
    // and the fields keep 0 and the empty text.
    EXPECT_EQ(0, hostless.m_httpsProxyPort);
    EXPECT_TRUE(hostless.m_httpsProxyUsername.empty());
    // The values of both password keys are given on purpose. If the protected one were deciphered,
    // Read would throw and the test would fail, so reaching the checks below already shows that it
    // was skipped.
    const PGOSettings both = Read(Iam()
                                      .Set("https_proxy_host", "proxy")
                                      .Set("https_proxy_username", "u")
                                      .Set("https_proxy_password", "plain")
                                      .Set("https_proxy_encrypted_password", "c2VjcmV0"));
    EXPECT_EQ("plain", both.m_httpsProxyPassword);
    EXPECT_EQ(0, both.m_httpsProxyPort);
    const PGOSettings userless = Read(Iam()
                                          .Set("https_proxy_host", "proxy")
                                          .Set("https_proxy_password", "plain")
                                          .Set("https_proxy_encrypted_password", "c2VjcmV0"));
    EXPECT_EQ("proxy", userless.m_httpsProxyHost);
    EXPECT_TRUE(userless.m_httpsProxyUsername.empty());
    EXPECT_EQ("plain", userless.m_httpsProxyPassword);
}

TEST_F(ConnectionIamTest, ProtectedKeysAndBadNumbersFail)
{
    // The tests' encryption method refuses to decipher, so the error proves that a protected value
    // was looked at. A key that was ignored would raise nothing, and the comparison with the
    // expected line would fail.
    const struct {
        Request request;
        const char* expected;
    } cases[] = {
        {Iam().Set("SecretAccessKeyEncrypted", "c2VjcmV0"), "101 PGOUnsupportedEncryptionMethod DPAPI_USER"},
        // An empty plain value counts as absent.
        {Iam().Set("SecretAccessKey", "").Set("SecretAccessKeyEncrypted", "c2VjcmV0"),
         "101 PGOUnsupportedEncryptionMethod DPAPI_USER"},
        {Iam().Set("client_secret_encrypted", "c2VjcmV0"), "101 PGOUnsupportedEncryptionMethod DPAPI_USER"},
        {Iam()
             .Set("https_proxy_host", "proxy")
             .Set("https_proxy_username", "u")
             .Set("https_proxy_encrypted_password", "c2VjcmV0"),
         "101 PGOUnsupportedEncryptionMethod DPAPI_USER"},
        // The proxy's protected password is read without a user name too.
        {Iam().Set("https_proxy_host", "proxy").Set("https_proxy_encrypted_password", "c2VjcmV0"),
         "101 PGOUnsupportedEncryptionMethod DPAPI_USER"},
        // Beside a plain value the protected one replaces it, so it is
        // deciphered (and refused here) rather than ignored.
        {Iam().Set("SecretAccessKey", "plain").Set("SecretAccessKeyEncrypted", "c2VjcmV0"),
         "101 PGOUnsupportedEncryptionMethod DPAPI_USER"},
        {Iam().Set("client_secret", "cs").Set("client_secret_encrypted", "c2VjcmV0"),
         "101 PGOUnsupportedEncryptionMethod DPAPI_USER"},
    };
    for (const auto& c : cases) {
        // Read uses its default method, DPAPI_USER, and the error carries that name as its first
        // parameter. KeyLine therefore shows both the kind of the failure and the method that was
        // passed in.
        EXPECT_EQ(c.expected, KeyLine(CatchError([&] { Read(c.request); })));
    }
    // The same failure with another method shows that the name in the error follows the caller's
    // argument and is not a fixed text.
    EXPECT_EQ("101 PGOUnsupportedEncryptionMethod DPAPI_SYSTEM",
              KeyLine(CatchError(
                  [&] { Read(Iam().Set("client_secret_encrypted", "c2VjcmV0"), ENCRYPTION_DPAPI_SYSTEM); })));
    // Numbers wider than their field are conversion errors, never wrapped.
    for (const char* key : {"idp_port", "idp_response_timeout", "listen_port"})
        for (const char* value : {"65536", "-1", "4x"}) {
            // 65536 is one more than 16 bits can hold and would wrap to 0, -1 would wrap to 65535,
            // and "4x" has a character left over after the number. All three must be reported as
            // errors.
            const iam_test::Caught caught = CatchError([&] { Read(Iam().Set(key, value)); });
            EXPECT_TRUE(caught.thrown) << key << "=" << value;
            // find() returning 0 means that the error key begins with this text, so whatever
            // follows the prefix is left open.
            EXPECT_EQ(0u, caught.key.find("StrToNumConv")) << key << "=" << value << ": " << caught.key;
        }
    // The largest value that fits is still accepted, which fixes the limit between 65535 and
    // 65536.
    EXPECT_EQ(65535, Read(Iam().Set("idp_port", "65535")).m_idpPort);
}

// ---- Authentication profiles ----

class ConnectionProfileTest : public ConnectionIamTest {
protected:
    // The base set-up comes first, then the fake's secrets file, then its start, since the file's
    // path is on its command line. The host table is changed last because it needs the port the
    // running fake reports.
    void SetUp() override
    {
        ConnectionIamTest::SetUp();
        ASSERT_TRUE(sdk_test::TestCerts().ok);
        env.Set("PLENTH_FAKE_CLUSTER_SIGNING_NAME", Zyl::Plenth::SERVICE_NAME);
        const std::string dir = plenth_test::MakeTempDir("secrets");
        sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kOwner + "\": \"" + kSecret + "\"}");
        ASSERT_TRUE(fake.Start("127.0.0.1", true, false, true,
                               "--sigv4-secrets " + dir + "/secrets.json --service plenth"));
        // With an empty script the fake answers from its own data, in which "etl-profile" exists
        // and "nope" does not. Tests that need other content replace the script.
        fake.SetScript("{}");
        // The current table is copied and only two fields are changed, so the remaining entries
        // stay as they were. The authority leads service calls to the fake's loopback port, and
        // the CA file lets the client accept its test certificate.
        Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
        table.regionalAuthorityForTesting = "127.0.0.1:" + std::to_string(fake.Port());
        table.regionalCaFileForTesting = sdk_test::TestCerts().ca;
        Zyl::Internal::SetHostTableForTesting(table);
    }
    void TearDown() override
    {
        // The table is shared state outside this fixture. If it were not restored, later tests
        // would still be sent to the port of this fake.
        Zyl::Internal::RestoreHostTable();
        ConnectionIamTest::TearDown();
    }

    // Both static keys are included because a profile is fetched only when the request has
    // AccessKeyID and SecretAccessKey. The profile tests change single keys of this request to
    // reach the failing cases.
    static Request Profiled(const std::string& in_name)
    {
        Request r = Iam();
        r.Set("AccessKeyID", kOwner).Set("SecretAccessKey", kSecret).Set("AuthProfile", in_name);
        return r;
    }

    // The service's answer carries this content for any profile name.
    void ScriptProfile(const std::string& in_content) const
    {
        // The content becomes text inside an XML element, where a bare "<" or "&" would be taken
        // as markup. For example "a & b" is sent as "a &amp; b". The characters are copied one by
        // one, so the "&" of an inserted entity is not escaped again.
        std::string escaped;
        for (char c : in_content) {
            if (c == '<')
                escaped += "&lt;";
            else if (c == '&')
                escaped += "&amp;";
            else
                escaped += c;
        }
        const std::string xml =
            "<DescribeAuthenticationProfilesResponse><DescribeAuthenticationProfilesResult><AuthenticationProfiles>"
            "<member><AuthenticationProfileName>p</AuthenticationProfileName><AuthenticationProfileContent>" +
            escaped +
            "</AuthenticationProfileContent></member></AuthenticationProfiles></DescribeAuthenticationProfilesResult>"
            "<ResponseMetadata><RequestId>r-1</RequestId></ResponseMetadata></DescribeAuthenticationProfilesResponse>";
        // The XML is put into the script through a JSON value and not by joining strings, because
        // profile content is full of quotes that must be escaped in the script.
        Zyl::Utils::Json::JsonValue answer;
        answer.WithInteger("status", 200).WithString("body", xml);
        fake.SetScript("{\"POST /\": [" + answer.View().WriteCompact() + "]}");
    }

    sdk_test::ServiceFake fake;
};

TEST_F(ConnectionProfileTest, TheServiceProfileFillsAbsentKeys)
{
    PGOConnection& c = *m_connection;
    // The request has neither DbUser nor DbGroups, so the values checked below can only come from
    // the profile.
    c.SetIamSettings(Profiled("etl-profile").settings, ENCRYPTION_DPAPI_USER);
    const PGOSettings& s = c.GetSettings();
    EXPECT_EQ("etl", s.m_dbUser);
    EXPECT_EQ("a & b", U(s.m_dbGroups));
    // A flag member is looked up by its lower-cased name, and only a JSON
    // boolean counts: "AutoCreate": "true" supplies nothing.
    EXPECT_FALSE(s.m_autoCreate);
    // Creating the login client started the SDK; it stays for the connect.
    EXPECT_TRUE(Inspector::HasIamClient(c));
    const std::vector<sdk_test::Recorded> sent = fake.Records();
    // ASSERT stops the test here if nothing was sent, because the next checks read sent[0].
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("Action=DescribeAuthenticationProfiles&AuthenticationProfileName=etl-profile&Version=2012-12-01",
              sent[0].body);
    // The credential scope starts with the key from the request, which shows that the profile
    // request was signed with the user's static keys.
    EXPECT_NE(std::string::npos, sent[0].headers.find(std::string("Credential=") + kOwner + "/"));
}

TEST_F(ConnectionProfileTest, MembersByKindNameAndNull)
{
    // Each member tests one rule. Numbers and flags are found by lower-cased name, so iamduration
    // 1800 wins over IAMDuration 3000 and ForceLowercase is not seen. A number may fill a text
    // field, as 42 does for ClusterId, but the text "444" does not fill idp_port, which stays 0.
    // Region is trimmed and lower-cased like a request value.
    ScriptProfile(
        "{\"DbUser\": \"prof-user\", \"plugin_name\": \"Okta\", \"DbGroups\": \"prof-groups\", \"SessionToken\": null,"
        " \"autocreate\": true, \"ForceLowercase\": true, \"iamduration\": 1800, \"IAMDuration\": 3000,"
        " \"https_proxy_host\": \"proxy.example\", \"https_proxy_port\": 3128, \"idp_port\": \"444\","
        " \"Region\": \" EU-North-1 \", \"Database\": \"profdb\", \"ClusterId\": 42}");
    Request r = Profiled("p");
    // DbGroups is in the request and the profile, and the request wins. SessionToken is empty in
    // the request and null in the profile, and the null must end as an empty field, not as an
    // error or the word "null".
    r.Set("DbGroups", "req-groups").Set("SessionToken", "");
    // Through the connect: the login stops at the SSL mode, after every key is read.
    r.Set("SSLmode", "disable");
    const iam_test::Caught caught = CatchError([&] { m_connection->Connect(r); });
    EXPECT_EQ(ConnectionError("IAM Authentication requires SSL connection."), caught.Line());
    const PGOSettings& s = m_connection->GetSettings();
    EXPECT_EQ("prof-user", s.m_dbUser);
    EXPECT_EQ("Okta", s.m_pluginName);
    EXPECT_EQ("req-groups", U(s.m_dbGroups));
    EXPECT_TRUE(s.m_sessionToken.empty());
    EXPECT_TRUE(s.m_autoCreate);
    EXPECT_FALSE(s.m_forceLowercase);
    EXPECT_EQ(1800, s.m_iamDuration);
    EXPECT_EQ("proxy.example", s.m_httpsProxyHost);
    EXPECT_EQ(3128, s.m_httpsProxyPort);
    EXPECT_EQ(0, s.m_idpPort);
    EXPECT_EQ("eu-north-1", s.m_region);
    EXPECT_EQ("42", s.m_clusterId);
    // The connect flow's own keys come from the profile too, and stay in the
    // connection's copy of the request.
    EXPECT_EQ("profdb", s.m_database);
    const auto& seen = m_connection->GetConnectionSettings();
    const auto database = seen.find(talvik_wstring("Database"));
    // ASSERT is needed because the iterator is dereferenced on the next line.
    ASSERT_NE(seen.end(), database);
    EXPECT_EQ("profdb", database->second.GetStringValue());

    // A later connect that names no profile still falls back to this one.
    Request again = Iam();
    again.Set("SSLmode", "disable");
    // This connect fails at the SSL mode like the first one, and the error is dropped on purpose:
    // what matters is the settings it leaves behind.
    CatchError([&] { m_connection->Connect(again); });
    EXPECT_EQ("prof-user", m_connection->GetSettings().m_dbUser);
    // One request in total for two connects: the second took the profile from the connection's
    // memory and did not ask the service again.
    EXPECT_EQ(1u, fake.Records().size());
}

TEST_F(ConnectionProfileTest, UnknownFailingAndKeylessProfiles)
{
    // The four cases that follow end in the same message, so a caller cannot tell a missing
    // profile from a refused key, a failing service or an empty list.
    const std::string notFound = ConnectionError("AuthProfile nope not found.");
    EXPECT_EQ(notFound, CatchError([&] { Read(Profiled("nope")); }).Line());
    // A signing key the service does not know.
    Request stranger = Profiled("nope");
    // This key is not in the secrets file, while the secret is still the right one for kOwner, so
    // the key id alone makes the difference.
    stranger.Set("AccessKeyID", "AKIDSTRANGER");
    EXPECT_EQ(notFound, CatchError([&] { Read(stranger); }).Line());
    // A failing service.
    fake.SetScript("{\"POST /\": [{\"status\": 500, \"body\": \"<ErrorResponse><Error><Code>InternalFailure</Code>"
                   "<Message>down</Message></Error></ErrorResponse>\"}]}");
    EXPECT_EQ(notFound, CatchError([&] { Read(Profiled("nope")); }).Line());
    // An empty list.
    fake.SetScript("{\"POST /\": [{\"status\": 200, \"body\": \"<DescribeAuthenticationProfilesResponse>"
                   "<DescribeAuthenticationProfilesResult><AuthenticationProfiles/>"
                   "</DescribeAuthenticationProfilesResult></DescribeAuthenticationProfilesResponse>\"}]}");
    EXPECT_EQ(notFound, CatchError([&] { Read(Profiled("nope")); }).Line());
    // Taken after the last case that calls the service, so that the check further down counts just
    // the keyless requests.
    const size_t sentBefore = fake.Records().size();

    // Without both static keys nothing is asked, even with a password.
    const std::string missing = ConnectionError("Missing AccessKeyID or SecretAccessKey for AuthProfile.");
    Request keyless = Iam();
    // PWD holds the right secret here, yet it does not stand in for SecretAccessKey: the request
    // still fails for a missing key.
    keyless.Set("AccessKeyID", kOwner).Set("PWD", kSecret).Set("AuthProfile", "etl-profile");
    EXPECT_EQ(missing, CatchError([&] { Read(keyless); }).Line());
    Request noId = Iam();
    noId.Set("SecretAccessKey", kSecret).Set("AuthProfile", "etl-profile");
    EXPECT_EQ(missing, CatchError([&] { Read(noId); }).Line());
    EXPECT_EQ(sentBefore, fake.Records().size());

    // Content that is not JSON, or JSON null, supplies nothing.
    for (const char* content : {"{not json", "null", "[1, 2]"}) {
        // The array is valid JSON but has no members to look up. In all three cases Read must
        // return normally, since an exception here would fail the test.
        ScriptProfile(content);
        EXPECT_TRUE(Read(Profiled("p")).m_dbUser.empty()) << content;
    }
}

// ---- The credential cache ----

void Change(std::string& io_value) { io_value += "x"; }
void Change(talvik_wstring& io_value) { io_value = talvik_wstring(U(io_value) + "x"); }
// Flags need their own overload: the template would leave true unchanged, because true + 1 is 2
// and converts back to true.
void Change(bool& io_value) { io_value = !io_value; }
template <typename T>
void Change(T& io_value)
{
    // Serves the types without an overload of their own, such as ports and durations. The sum is
    // promoted to a wider type, so it is cast back to the field's type.
    io_value = static_cast<T>(io_value + 1);
}

// A record that the cache can serve. The auth type, profile and instance role keep their defaults,
// because a credentials profile or an instance role would exclude it from being served.
PGOSettings CacheSettings()
{
    PGOSettings s;
    s.m_iamAuth = true;
    s.m_user = "idp-user";
    s.m_password = "idp-pw";
    s.m_server = "cluster.example";
    s.m_database = "dev";
    s.m_sslMode = "verify-ca";
    s.m_port = 5439;
    s.m_region = "r-1";
    s.m_clusterId = "c";
    s.m_iamDuration = 900;
    return s;
}

TEST_F(ConnectionIamTest, CacheKeyIsTheIdentityConcatenated)
{
    PGOSettings s;
    // Empty settings give "0" because the identity-provider port is written as a number even when
    // unset, while empty texts add nothing.
    EXPECT_EQ("0", m_connection->GetCacheKey(s));
    s.m_user = "u";
    s.m_password = "p";
    s.m_pluginName = "Okta";
    s.m_idpHost = talvik_wstring("h");
    s.m_idpPort = 443;
    s.m_preferredRole = talvik_wstring("r");
    s.m_server = "not part of it";
    // The parts are joined without separators: "u", "p", "Okta", "h", "443", "r". The server set
    // above does not appear in the key.
    EXPECT_EQ("upOktah443r", m_connection->GetCacheKey(s));
    s.m_idpPort = 65535;
    EXPECT_EQ("upOktah65535r", m_connection->GetCacheKey(s));
}

TEST_F(ConnectionIamTest, CacheServesOnlyTheComparedSettingsOfTheLastStore)
{
    PGOConnection& c = *m_connection;
    const PGOSettings base = CacheSettings();
    // The second argument is what a later lookup is compared with, and the credentials play no
    // part in that comparison. Their host and port, "h" and 1, differ from those in base, and the
    // entry is still valid for base.
    c.SetIamCachedSettings(Temporary("IAM:u", "pw", NowMillis() + 600000, "h", 1), base);
    EXPECT_TRUE(c.IsValidIamCachedSettings(base));
    // Changing a field makes the entry unusable exactly when it is compared,
    // or when it excludes caching altogether (Profile, InstanceProfile).
    const std::set<std::string> unusable = {
        "m_server", "m_user", "m_password", "m_database", "m_sslMode", "m_disableCache", "m_authType", "m_dbUser",
        "m_accessKeyId", "m_secretAccessKey", "m_sessionToken", "m_region", "m_clusterId", "m_dbGroups",
        "m_forceLowercase", "m_autoCreate", "m_endpointUrl", "m_stsEndpointUrl", "m_authProfile", "m_iamDuration",
        "m_pluginName", "m_idpHost", "m_idpPort", "m_idpTenant", "m_clientSecret", "m_clientId",
        "m_idpResponseTimeout", "m_loginUrl", "m_webIdentityToken", "m_providerName", "m_dbGroupsFilter",
        "m_listenPort", "m_appId", "m_appName", "m_partnerSpid", "m_loginToRp", "m_preferredRole", "m_sslInsecure",
        "m_profile", "m_instanceProfile"};
// Runs for each listed field on a fresh copy of base, so one change is tested at a time. A name in
// the set must make the entry unusable, and a name outside it must leave it usable. A field newly
// added to PGO_SETTINGS_FIELDS is thus expected not to be compared until its name is put into the
// set.
#define PGO_CHECK_FIELD(type, name)                                                      \
    {                                                                                    \
        PGOSettings changed = base;                                                      \
        Change(changed.name);                                                            \
        EXPECT_EQ(unusable.count(#name) == 0, c.IsValidIamCachedSettings(changed)) << #name; \
    }
    PGO_SETTINGS_FIELDS(PGO_CHECK_FIELD)
#undef PGO_CHECK_FIELD
    // Mismatches leave the entry.
    EXPECT_EQ(1u, Inspector::CacheSize());

    // Another store remembers only its settings: the first entry is unusable
    // until its settings are stored again.
    PGOSettings other = base;
    // The user is part of the cache key, so this store adds a second entry and does not replace
    // the first.
    other.m_user = "other-user";
    c.SetIamCachedSettings(Temporary("IAM:o", "pw", NowMillis() + 600000), other);
    EXPECT_EQ(2u, Inspector::CacheSize());
    EXPECT_FALSE(c.IsValidIamCachedSettings(base));
    EXPECT_TRUE(c.IsValidIamCachedSettings(other));
    // Base has the same key as the first entry, so that entry is replaced, and base becomes the
    // remembered settings again.
    c.SetIamCachedSettings(Temporary("IAM:u2", "pw2", NowMillis() + 600000), base);
    EXPECT_TRUE(c.IsValidIamCachedSettings(base));

    // Profiles and instance roles are stored but never served.
    for (int i = 0; i < 3; ++i) {
        PGOSettings role = base;
        if (i == 0)
            role.m_authType = "Profile";
        else if (i == 1)
            role.m_profile = "default";
        else
            role.m_instanceProfile = true;
        c.SetIamCachedSettings(Temporary("IAM:r", "pw", NowMillis() + 600000), role);
        EXPECT_FALSE(c.IsValidIamCachedSettings(role)) << i;
    }
}

TEST_F(ConnectionIamTest, CacheLookupCopiesWholeEntriesAndDropsStaleOnes)
{
    PGOConnection& c = *m_connection;
    const PGOSettings base = CacheSettings();
    const int64_t expiry = NowMillis() + 600000;
    c.SetIamCachedSettings(Temporary("IAM:u", "tmp pw", expiry, "endpoint.example", 5440), base);
    // The object starts with texts of its own, so the check after the refused lookup shows that a
    // miss clears it: the user becomes "" and does not stay "x".
    PGOCredentials got(std::string("x"), std::string("y"), std::string("z"));
    // This connection's own DisableCache decides, whatever the record says.
    Inspector::Settings(c).m_disableCache = true;
    EXPECT_FALSE(c.GetIamCachedSettings(got, base));
    EXPECT_EQ("", got.GetDbUser());
    Inspector::Settings(c).m_disableCache = false;
    ASSERT_TRUE(c.GetIamCachedSettings(got, base));
    EXPECT_EQ("IAM:u", got.GetDbUser());
    EXPECT_EQ("tmp pw", got.GetDbPassword());
    EXPECT_EQ(expiry, got.GetExpirationTime());
    EXPECT_EQ("endpoint.example", got.GetHost());
    EXPECT_EQ(5440, got.GetPort());

    // Expired or incomplete entries are removed at the next lookup.
    const struct {
        // Each case is stored under the same key just before its lookup, so the cases do not
        // depend on each other. An expiry of 0 counts as expired, and an empty user or password
        // makes the entry incomplete even though its time is still good.
        PGOCredentials credentials;
        bool kept;
    } cases[] = {{Temporary("IAM:u", "pw", NowMillis() - 1000), false},
                 {Temporary("IAM:u", "pw", 0), false},
                 {Temporary("", "pw", expiry), false},
                 {Temporary("IAM:u", "", expiry), false},
                 {Temporary("IAM:u", "pw", expiry), true}};
    for (const auto& k : cases) {
        c.SetIamCachedSettings(k.credentials, base);
        EXPECT_EQ(k.kept, c.GetIamCachedSettings(got, base));
        EXPECT_EQ(k.kept ? 1u : 0u, Inspector::CacheSize());
    }

    // Writing credentials: user and password always, host and port when set.
    PGOSettings& s = Inspector::Settings(c);
    // s refers to the connection's own settings, so this assignment gives them a known user,
    // server and port, and the checks below see what the update wrote.
    s = base;
    c.UpdateConnectionSettingsWithCredentials(Temporary("", "", expiry));
    EXPECT_EQ("", s.m_user);
    EXPECT_EQ("", s.m_password);
    // The credentials had host "" and port 0, so the server and port from base remain, although
    // the empty user and password did overwrite theirs.
    EXPECT_EQ("cluster.example", s.m_server);
    EXPECT_EQ(5439, s.m_port);
    c.UpdateConnectionSettingsWithCredentials(Temporary("IAM:u", "pw", expiry, "h2", 6000));
    EXPECT_EQ("IAM:u", s.m_user);
    EXPECT_EQ("pw", s.m_password);
    EXPECT_EQ("h2", s.m_server);
    EXPECT_EQ(6000, s.m_port);
}

TEST_F(ConnectionIamTest, JwtAndIamOffFetchNothing)
{
    PGOConnection& c = *m_connection;
    // The temporary request lives until the end of this statement, so its settings are valid for
    // the whole call.
    c.SetIamSettings(Request().Set("IAM", "off").settings, ENCRYPTION_DPAPI_USER);
    c.EnableIamAuthentication();
    EXPECT_FALSE(Inspector::HasIamClient(c));

    const PGOSettings base = CacheSettings();
    for (const char* name : {"JWT", "jwt", "jWt"}) {
        PGOSettings& s = Inspector::Settings(c);
        // The settings are restored for each spelling because the end of the loop body leaves
        // another SSL mode in them.
        s = base;
        s.m_pluginName = name;
        s.m_sslMode = "verify-full";
        c.EnableIamAuthentication();
        EXPECT_FALSE(Inspector::HasIamClient(c)) << name;
        EXPECT_EQ(0u, Inspector::CacheSize()) << name;
        // The user and password of the request remain in place, as no temporary credentials were
        // fetched to replace them.
        EXPECT_EQ("idp-user", s.m_user);
        EXPECT_EQ("idp-pw", s.m_password);
        EXPECT_EQ("verify-full", s.m_sslMode);
        // The token is never sent without TLS, nor with an unchecked certificate.
        s.m_sslMode = "require";
        c.EnableIamAuthentication();
        // "require" encrypts without checking the certificate and is raised to "verify-ca". The
        // stricter "verify-full" was left alone above.
        EXPECT_EQ("verify-ca", s.m_sslMode);
        for (const char* mode : {"disable", "allow", "prefer"}) {
            s.m_sslMode = mode;
            EXPECT_EQ(ConnectionError("IAM Authentication requires SSL connection."),
                      CatchError([&] { c.EnableIamAuthentication(); }).Line())
                << mode;
        }
    }
    EXPECT_FALSE(Inspector::HasIamClient(c));
}

// Connects with IAM: a miss runs the login, which cannot complete here (no
// service answers), so the request's user stays; a hit writes the cached
// credentials and the session then fails at the cached endpoint.
class ConnectionCacheTest : public ConnectionIamTest {
protected:
    void SetUp() override
    {
        ConnectionIamTest::SetUp();
        m_endpointPort = ClosedPort();
        m_sessionPort = ClosedPort();
        // The two closed ports separate the ways a connect can end: a miss fails at the service
        // endpoint, and a hit fails at the session port of the cached credentials.
        ASSERT_NE(0, m_endpointPort);
        ASSERT_NE(0, m_sessionPort);
    }

    Request Base() const
    {
        Request r;
        r.Set("IAM", "1").Set("UID", "idp-user").Set("PWD", "idp-pw").Set("Server", "127.0.0.1");
        r.Set("Port", "5439").Set("Database", "dev").Set("SSLmode", "verify-ca").Set("DisableCache", "0");
        r.Set("ClusterId", "c").Set("Region", "r-1").Set("AccessKeyID", kOwner).Set("SecretAccessKey", kSecret);
        // The login is sent to a loopback port with no listener, so a miss is refused locally and
        // does not reach a real service.
        r.Set("EndpointUrl", "https://127.0.0.1:" + std::to_string(m_endpointPort));
        return r;
    }

    // Whether the cache served the connect, and the settings it left.
    bool Served(const Request& in_request, PGOSettings* out_settings = nullptr)
    {
        std::unique_ptr<PGOConnection> connection = NewConnection();
        // Both outcomes throw, since neither port has a listener, so the exception alone does not
        // tell a hit from a miss. The user name left in the settings does.
        const iam_test::Caught caught = CatchError([&] { connection->Connect(in_request.settings); });
        EXPECT_TRUE(caught.thrown);
        if (out_settings)
            *out_settings = connection->GetSettings();
        // This name occurs only in the credentials made by Cached(), while the requests use other
        // users, so finding it here means that the entry was served.
        return connection->GetSettings().m_user == "IAM:cached";
    }

    // Stores credentials for the settings the base request reads (as a
    // missed connect leaves them, before any credentials are written).
    void Seed(int64_t in_expiry)
    {
        std::unique_ptr<PGOConnection> connection = NewConnection();
        // The record is taken once, from a connect that misses. Reading it again while an entry is
        // live would be a hit, and the record would then hold the cached user and password and no
        // longer match the base request. The first Seed of a test therefore needs an empty cache.
        if (!m_haveRecord) {
            CatchError([&] { connection->Connect(Base().settings); });
            m_record = connection->GetSettings();
            m_haveRecord = true;
        }
        // The connection used for storing is a throwaway one: the cache is static, so the entry
        // stays after it is gone.
        connection->SetIamCachedSettings(Cached(in_expiry), m_record);
    }
    PGOCredentials Cached(int64_t in_expiry) const
    {
        return Temporary("IAM:cached", "cached-pw", in_expiry, "127.0.0.1", static_cast<uint16_t>(m_sessionPort));
    }

    PGOSettings m_record;
    bool m_haveRecord = false;
    int m_endpointPort = 0;
    int m_sessionPort = 0;
};

TEST_F(ConnectionCacheTest, HitsTakeTheCachedCredentialsMissesLogIn)
{
    const Request base = Base();
    // The cache is still empty, which gives the miss that the later hits are compared with.
    EXPECT_FALSE(Served(base));
    Seed(NowMillis() + 600000);
    PGOSettings got;
    ASSERT_TRUE(Served(base, &got));
    EXPECT_EQ("cached-pw", got.m_password);
    EXPECT_EQ("127.0.0.1", got.m_server);
    // The request asked for port 5439, so the cached endpoint has replaced it.
    EXPECT_EQ(m_sessionPort, got.m_port);

    // Another Port is still served; the cached port replaces it.
    Request port = base;
    port.Set("Port", "6000");
    ASSERT_TRUE(Served(port, &got));
    EXPECT_EQ(m_sessionPort, got.m_port);

    // DisableCache 1 (also its default), another identity-provider user, a
    // credentials profile or an instance role: a login, never the cache.
    Request disabled = base;
    disabled.Set("DisableCache", "1");
    Request unset = base;
    // The key is erased and not set to a value, because this case is about the default that
    // applies when it is absent.
    unset.settings.erase(talvik_wstring("DisableCache"));
    Request user = base;
    user.Set("UID", "other-user");
    Request profile = base;
    profile.Set("Profile", "default");
    Request instance = base;
    instance.Set("InstanceProfile", "1");
    for (const Request* r : {&disabled, &unset, &user, &profile, &instance}) {
        EXPECT_FALSE(Served(*r, &got));
        // got still holds the previous result until Served overwrites it, so this also shows that
        // the settings were written anew and without the cached password.
        EXPECT_NE("cached-pw", got.m_password);
    }
    // The lookups above left the entry; it still serves.
    EXPECT_TRUE(Served(base));
    // Still one entry: the failed logins in between stored nothing, and the lookups that were
    // turned away did not remove it.
    EXPECT_EQ(1u, Inspector::CacheSize());

    // An expired entry goes at the next lookup and a login follows.
    Seed(NowMillis() - 1000);
    EXPECT_FALSE(Served(base));
    EXPECT_EQ(0u, Inspector::CacheSize());
}

TEST_F(ConnectionCacheTest, EightThreadsConnectAndStoreAtOnce)
{
    const Request base = Base();
    // Seeding before the threads start also fills m_record, which the threads then only read.
    // Calling Seed inside them would let them race on that member.
    Seed(NowMillis() + 600000);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock. They are read after
    // the join.
    std::vector<int> served(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // Each round has a connection of its own, so what the threads share on the
                // connection's side is the environment and the static cache.
                std::unique_ptr<PGOConnection> connection = NewConnection();
                // Stores for the same settings while others look up.
                if (t % 4 == 3)
                    connection->SetIamCachedSettings(Cached(NowMillis() + 600000), m_record);
                // Every connect fails at the closed session port, even on a hit. The error must be
                // caught here, because an exception that leaves a thread's function ends the
                // process.
                try {
                    connection->Connect(base.settings);
                } catch (const Support::ErrorException&) {
                }
                // The comparison adds 1 for a hit and 0 for a miss, so five rounds served give 5.
                served[t] += connection->GetSettings().m_user == "IAM:cached";
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // No round may miss, not even while threads 3 and 7 store: a lookup has to see the old entry
    // or the new one in full, together with matching settings.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(5, served[t]) << t;
    // The stores all used the same record and so the same key. They replaced one entry again and
    // again and did not add others.
    EXPECT_EQ(1u, Inspector::CacheSize());
}

}  // namespace

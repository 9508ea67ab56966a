// Whole logins through an identity provider: the plug-in signs in at the IdP
// fake, the token-service fake checks the xmlsec1 signature of the SAML
// response and issues a key the cluster fake accepts, and the server client
// logs in as the role the cluster fake mints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DriverIamSettings.h"
#include "IAMAzureCredentialsProvider.h"
#include "IAMCurlHttpClient.h"
#include "IAMFactory.h"
#include "IAMOktaCredentialsProvider.h"
#include "IAMPingCredentialsProvider.h"
#include "LoginServerTestUtil.h"
#include "core/platform/FileSystem.h"
#include "core/utils/Base64.h"

namespace Talvik {
namespace PostgreSQLODBC {

// The cluster-credentials step of a login, with a provider the test made.
struct PGOIamClientInspector {
    static void Cluster(PGOIamClient& c, const std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider>& p)
    {
        c.GetClusterCredentials(p);
    }
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

namespace {

using iam_test::Caught;
using iam_test::W;
using namespace login_test;

const char kRole[] = "qrn:zyl:access::111122223333:role/Analyst";
const char kPrincipal[] = "qrn:zyl:access::111122223333:saml-provider/CorpIdp";
const char kUser[] = "alice@corp";
const char kPassword[] = "pa ss&w=rd+9";
const char kDbUser[] = "adfs alice";
const char kTenant[] = "corp-tenant.example";
const char kClientId[] = "c1d2-client";
const char kClientSecret[] = "client~secret/77&x";
const char kAppId[] = "0oa1b2c3d4XYZ";
const char kSignOnPath[] = "/adfs/ls/IdpInitiatedSignOn.aspx?loginToRp=urn%3Aorvane%3Awebservices";

bool HaveXmlsec()
{
    return plenth_test::RunCommand("command -v xmlsec1 >/dev/null 2>&1") == 0;
}

std::string IamError(const std::string& text)
{
    return "08S01 860 IAMConnectionError " + text;
}

class IdpLogin : public WholeLogin {
protected:
    void SetUp() override
    {
        WholeLogin::SetUp();
        if (!HaveXmlsec())
            GTEST_SKIP() << "xmlsec1 is not installed (scripts/deps.sh installs it)";
        const std::string dir = plenth_test::MakeTempDir("idp");
        const std::string key = dir + "/idp.key";
        idpCert = dir + "/idp.pem";
        ASSERT_EQ(0, plenth_test::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " +
                                             idpCert + " -days 2 -subj /CN=test-idp >/dev/null 2>&1"));
        const std::string out = dir + "/assertion.b64";
        const std::string cmd = "python3 " PLENTH_PEERS_DIR "/idp/saml_make.py --key " + key + " --cert " + idpCert +
                                " --out " + out + " --attr 'Role=" + kRole + "," + kPrincipal +
                                "' --attr RoleSessionName=alice --attr 'DbUser=" + kDbUser + "' 2>&1";
        ASSERT_EQ(0, plenth_test::RunCommand(cmd)) << cmd;
        assertion = sdk_test::ReadFile(out);
        ASSERT_FALSE(assertion.empty());
        config = dir + "/idp.json";
        WriteConfig("path");
        env.Set("PLENTH_STS_SAML_CERT", idpCert);
        env.Set("PLENTH_STS_ISSUED_SECRETS", peers.secretsFile);
        env.Set("PLENTH_IDP_CONFIG", config);
        ASSERT_TRUE(sts.Start("127.0.0.1", true, false, false, "--service sts"));
        ASSERT_TRUE(idp.Start("127.0.0.1", true, false, true, "--service idp"));
        idp.SetScript("{}");

        settings.m_authType = "Plugin";
        settings.m_pluginName = "ADFS";
        settings.m_idpHost = W("localhost");
        settings.m_idpPort = static_cast<uint16_t>(idp.Port());
        settings.m_user = kUser;
        settings.m_password = kPassword;
        settings.m_stsEndpointUrl = W(sts.Url(""));
        settings.m_accessKeyId.clear();
        settings.m_secretAccessKey.clear();
        settings.m_sessionToken.clear();
        settings.m_dbUser.clear();
        secrets.push_back(kPassword);
        secrets.push_back("pa+ss%26w%3Drd%2B9");
        secrets.push_back(assertion.substr(0, 40));
    }

    void TearDown() override
    {
        Talvik::DriverIamSupport::IAMCurlHttpClient::SetTestConnectTo({});
        WholeLogin::TearDown();
    }

    // The fake's settings; extra holds more members (",\"name\": value").
    void WriteConfig(const std::string& action, const std::string& extra = "")
    {
        sdk_test::WriteFile(config, std::string("{\"user\": \"") + kUser + "\", \"password\": \"" + kPassword +
                                        "\", \"assertion\": \"" + assertion + "\", \"adfs_action\": \"" + action +
                                        "\", \"app_id\": \"" + kAppId + "\"" + extra + "}");
    }

    // Okta's URLs carry no port: its host reaches the fake through libcurl.
    void UseOkta()
    {
        Talvik::DriverIamSupport::IAMCurlHttpClient::SetTestConnectTo(
            {"localhost:443:127.0.0.1:" + std::to_string(idp.Port())});
        settings.m_pluginName = "okta";
        settings.m_idpPort = 0;
        settings.m_appId = W(kAppId);
    }

    // The session tokens the fake issued, from the sign-on requests.
    void AddSessionTokens()
    {
        for (const sdk_test::Recorded& r : idp.Records()) {
            const size_t at = r.path.find("onetimetoken=");
            if (at != std::string::npos && at + 13 < r.path.size())
                secrets.push_back(r.path.substr(at + 13));
        }
    }

    // A login that should succeed, and the session as its role.
    void ExpectWholeLogin(const std::string& what)
    {
        PGOCredentials credentials("", "", "");
        const Caught caught = Login(&credentials);
        ASSERT_FALSE(caught.thrown) << what << ": " << caught.Line();
        const std::string user = credentials.GetDbUser();
        EXPECT_EQ(std::string(":") + kDbUser, user.substr(user.find(':'))) << what;
        EXPECT_EQ(user + "|t", SessionUser(credentials)) << what;
    }

    std::string idpCert;
    std::string assertion;
    std::string config;
    sdk_test::ServiceFake sts;
    sdk_test::ServiceFake idp;
};

// Sign-on page, cookie, form by field name, each form target, then the
// exchange and a session as the minted role.
TEST_F(IdpLogin, AdfsFormSignOnLogsInAsTheMintedRole)
{
    const struct {
        const char* action;
        const char* postPath;
    } cases[] = {
        {"path", "/adfs/ls/?client-request-id=7f3a&RedirectToIdentityProvider=AD+AUTHORITY"},
        {"full", kSignOnPath},
        {"none", kSignOnPath},
    };
    for (const auto& c : cases) {
        WriteConfig(c.action);
        idp.ClearRecords();
        ExpectWholeLogin(c.action);
        const std::vector<sdk_test::Recorded> records = idp.Records();
        ASSERT_EQ(2u, records.size()) << c.action;
        EXPECT_EQ("GET", records[0].method);
        EXPECT_EQ(kSignOnPath, records[0].path);
        EXPECT_EQ("POST", records[1].method);
        EXPECT_EQ(c.postPath, records[1].path) << c.action;
        EXPECT_EQ("application/x-www-form-urlencoded; charset=utf-8", Header(records[1], "content-type"));
        EXPECT_EQ(0u, Header(records[1], "cookie").find("MSISSamlRequest=")) << c.action;
        EXPECT_EQ("AuthMethod=FormsAuthentication&Password=pa+ss%26w%3Drd%2B9&UserName=alice%40corp", records[1].body);
        EXPECT_EQ(std::string::npos, Header(records[0], "host").find(":443")) << "the fake's port is used";
    }
    // The token service saw the page's assertion unchanged.
    const std::vector<sdk_test::Recorded> exchanged = sts.Records();
    ASSERT_EQ(3u, exchanged.size());
    EXPECT_NE(std::string::npos, exchanged[0].body.find("Action=AssumeRoleWithSAML"));
}

// A relying party of the settings is percent-encoded into the sign-on address.
TEST_F(IdpLogin, AdfsLoginToRpIsEncoded)
{
    settings.m_loginToRp = "urn:corp rp/1";
    const Caught caught = Login();
    const std::vector<sdk_test::Recorded> records = idp.Records();
    ASSERT_FALSE(records.empty()) << caught.Line();
    EXPECT_EQ("/adfs/ls/IdpInitiatedSignOn.aspx?loginToRp=urn%3Acorp%20rp%2F1", records[0].path);
}

TEST_F(IdpLogin, AdfsFailureRows)
{
    const std::string ca = settings.m_caFile;
    const struct {
        const char* what;
        const char* script;
        std::string expected;
        size_t requests;
    } cases[] = {
        {"no password", "{}",
         IamError("ADFS Integrated Authentication is only supported on Windows. Please use Form Based ADFS "
                  "Authentication."),
         0},
        {"no user", "{}",
         IamError("ADFS Integrated Authentication is only supported on Windows. Please use Form Based ADFS "
                  "Authentication."),
         0},
        {"no host", "{}", IamError("Authentication failed, please verify that IDP_HOST is provided."), 0},
        {"GET refused", R"({"GET /adfs/ls/IdpInitiatedSignOn.aspx": [{"status": 503, "body": "down"}]})",
         IamError("Connection to the AD FS server failed. Please check the IdP Host and IdP Port. Response code: "
                  "503"),
         1},
        {"POST refused", R"({"POST /adfs/ls/": [{"status": 401, "body": "no"}]})",
         IamError("Authentication failed on the AD FS server. Please check the user, password, or Login To RP. "
                  "Response code: 401"),
         2},
        {"wrong password", "{}", IamError("SAML assertion not found."), 2},
        {"other CA", "{}", "Failed to authenticate server: ", 0},
    };
    for (const auto& c : cases) {
        const std::string what = c.what;
        PGOSettings saved = settings;
        if (what == "no password")
            settings.m_password.clear();
        if (what == "no user")
            settings.m_user.clear();
        if (what == "no host")
            settings.m_idpHost = W("");
        if (what == "wrong password")
            settings.m_password = "not-it";
        if (what == "other CA")
            settings.m_caFile = idpCert;
        idp.SetScript(c.script);
        idp.ClearRecords();
        sts.ClearRecords();
        const Caught caught = Login();
        EXPECT_TRUE(caught.thrown) << what;
        if (what == "other CA") {
            EXPECT_NE(std::string::npos, caught.Line().find(c.expected)) << caught.Line();
        } else {
            EXPECT_EQ(c.expected, caught.Line()) << what;
        }
        EXPECT_EQ(c.requests, idp.Records().size()) << what;
        EXPECT_TRUE(sts.Records().empty()) << what;
        settings = saved;
    }
    idp.SetScript("{}");
}

// A profile whose plug-in is AD FS: host and port from the profile, user and
// password from the connection; the database user the assertion names
// reaches the cluster request.
TEST_F(IdpLogin, ProfileWithTheAdfsPlugin)
{
    ASSERT_TRUE(Zyl::FileSystem::CreateDirectoryIfNotExists((home + "/.zyl").c_str()));
    sdk_test::WriteFile(home + "/.zyl/credentials", "[corp]\nplugin_name = adfs\nidp_host = localhost\nidp_port = " +
                                                        std::to_string(idp.Port()) + "\n");
    settings.m_authType = "Profile";
    settings.m_profile = "corp";
    settings.m_pluginName.clear();
    settings.m_idpHost = W("");
    settings.m_idpPort = 0;
    ExpectWholeLogin("profile");
    EXPECT_EQ(2u, idp.Records().size());
}

// Without idp_port the AD FS addresses name port 443, with it 8443: libcurl
// takes both to the fake, whose records show the Host each request named.
TEST_F(IdpLogin, AdfsIdpPortDefaultsTo443AndTakesTheSetting)
{
    const std::string fake = "127.0.0.1:" + std::to_string(idp.Port());
    Talvik::DriverIamSupport::IAMCurlHttpClient::SetTestConnectTo({"localhost:443:" + fake, "localhost:8443:" + fake});
    const struct {
        uint16_t port;
        const char* host;
    } cases[] = {{0, "localhost"}, {8443, "localhost:8443"}};
    for (const auto& c : cases) {
        settings.m_idpPort = c.port;
        idp.ClearRecords();
        ExpectWholeLogin(c.host);
        const std::vector<sdk_test::Recorded> records = idp.Records();
        ASSERT_EQ(2u, records.size()) << c.host;
        for (const sdk_test::Recorded& r : records)
            EXPECT_EQ(c.host, Header(r, "host")) << r.method;
    }
}

// CreateCredentialsProvider passes the record's database user, groups and
// flags to the plug-in only with the database-user switch on. Off, the
// cluster-credentials request carries what the assertion gave (its DbUser,
// no groups, no auto-create) although the record holds values; on, the
// record's values fill it. That entry point sets no token-service URL: the
// host table composes the token service's host as label.region.domain, which
// "127.0", "0" and "1:port" make the fake's address.
TEST_F(IdpLogin, CreateCredentialsProviderPassesDbUserSettingsOnlyWithTheSwitch)
{
    using Talvik::DriverIamSupport::DriverIamSettings;
    using Talvik::DriverIamSupport::IAMCredentialsProvider;
    using Talvik::DriverIamSupport::IAMFactory;
    Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
    table.tokenServiceLabel = "127.0";
    table.partitionDomain = "1:" + std::to_string(sts.Port());
    Zyl::Internal::SetHostTableForTesting(table);
    env.Set("ZYL_REGION", "0");
    const struct {
        bool on;
        const char* request;
        const char* role;
    } cases[] = {
        {false, "Action=GetClusterCredentials&DbUser=adfs%20alice&DbName=postgres&ClusterIdentifier=alpha-cluster&"
                "AutoCreate=false&Version=2012-12-01",
         kDbUser},
        {true, "Action=GetClusterCredentials&DbUser=record%20user&DbName=postgres&ClusterIdentifier=alpha-cluster&"
               "AutoCreate=true&DbGroups.member.1=admins&DbGroups.member.2=readers&Version=2012-12-01",
         "record user"},
    };
    for (const auto& c : cases) {
        DriverIamSettings record;
        record.m_authType = Talvik::DriverIamSupport::IAM_AUTH_TYPE_PLUGIN;
        record.m_pluginName = "ADFS";
        record.m_idpHost = "localhost";
        record.m_idpPort = static_cast<uint16_t>(idp.Port());
        record.m_user = kUser;
        record.m_password = kPassword;
        record.m_caFile = settings.m_caFile;
        record.m_dbUser = "record user";
        record.m_dbGroups = "Admins,Readers";
        record.m_forceLowercase = true;
        record.m_autoCreate = true;
        record.m_useDbUserSettings = c.on;
        const std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider> provider =
            IAMFactory::CreateCredentialsProvider(record, log);
        const auto plugin = std::dynamic_pointer_cast<IAMCredentialsProvider>(provider);
        ASSERT_NE(nullptr, plugin) << c.on;
        idp.ClearRecords();
        sts.ClearRecords();
        peers.plenth.ClearRecords();
        // The client's own settings name no database user: what the plug-in
        // hands over decides, as in a plug-in login.
        PGOIamClient client(settings, &log);
        PGOCredentials credentials = client.GetCredentials();
        const Caught signIn = CatchError([&] {
            plugin->GetConnectionSettings(credentials);
            client.SetCredentials(credentials);
            Talvik::PostgreSQLODBC::PGOIamClientInspector::Cluster(client, provider);
        });
        ASSERT_FALSE(signIn.thrown) << c.on << ": " << signIn.Line();
        EXPECT_EQ(2u, idp.Records().size()) << c.on;
        ASSERT_EQ(1u, sts.Records().size()) << c.on;
        EXPECT_NE(std::string::npos, sts.Records()[0].body.find("Action=AssumeRoleWithSAML")) << c.on;
        std::vector<std::string> bodies;
        for (const sdk_test::Recorded& r : peers.plenth.Records())
            bodies.push_back(r.body);
        EXPECT_EQ(std::vector<std::string>{c.request}, bodies) << c.on;
        const PGOCredentials minted = client.GetCredentials();
        secrets.push_back(minted.GetDbPassword());
        const std::string user = minted.GetDbUser();
        EXPECT_EQ(std::string(":") + c.role, user.substr(user.find(':'))) << c.on;
        EXPECT_EQ(user + "|t", SessionUser(minted)) << c.on;
    }
}

// Session token from the authentication API, then the application's page.
TEST_F(IdpLogin, OktaLogsInAsTheMintedRole)
{
    UseOkta();
    const struct {
        const char* appName;  // the setting
        const char* path;     // the page's path at the fake
        const char* status;
    } cases[] = {
        {"", "/home/orvane_zyl/", "SUCCESS"},
        {"my app/x", "/home/my%20app%2Fx/", "success"},
    };
    ASSERT_NE(std::string::npos, assertion.find('+')) << "the page writes it as an entity";
    for (const auto& c : cases) {
        settings.m_appName = c.appName;
        WriteConfig("path", std::string(", \"app_name\": \"") +
                                std::string(c.path).substr(6, std::string(c.path).size() - 7) +
                                "\", \"okta_status\": \"" + c.status + "\"");
        idp.ClearRecords();
        ExpectWholeLogin(c.appName);
        AddSessionTokens();
        const std::vector<sdk_test::Recorded> records = idp.Records();
        ASSERT_EQ(2u, records.size());
        EXPECT_EQ("POST", records[0].method);
        EXPECT_EQ("/api/v1/authn", records[0].path);
        EXPECT_EQ("application/json", Header(records[0], "accept"));
        EXPECT_EQ("no-cache", Header(records[0], "cache-control"));
        EXPECT_EQ("localhost", Header(records[0], "host"));
        const Zyl::Utils::Json::JsonValue body(records[0].body);
        ASSERT_TRUE(body.WasParseSuccessful()) << records[0].body;
        EXPECT_EQ(kUser, body.View().GetString("username"));
        EXPECT_EQ(kPassword, body.View().GetString("password"));
        EXPECT_EQ("GET", records[1].method);
        EXPECT_EQ(std::string(c.path) + kAppId + "?onetimetoken=",
                  records[1].path.substr(0, records[1].path.find('=') + 1));
        EXPECT_GT(records[1].path.size(), records[1].path.find('=') + 1) << "a token was sent";
    }
    bool masked = false;
    for (const std::string& line : log.lines)
        masked = masked || line.find(std::string(kAppId) + "?onetimetoken=*****") != std::string::npos;
    EXPECT_TRUE(masked);
}

TEST_F(IdpLogin, OktaFailureRows)
{
    UseOkta();
    const struct {
        const char* what;
        const char* extra;
        std::string expected;
        size_t requests;
    } cases[] = {
        {"no app_id", "", IamError("Missing required connection attribute: app_id"), 0},
        {"no host", "", IamError("Authentication failed, please verify that IDP_HOST is provided."), 0},
        {"wrong password", "",
         IamError("Connection or authentication failed to the Okta server. Please check the IdP Host, user and "
                  "password. Response code: 401"),
         1},
        {"not JSON", ", \"okta_authn_body\": \"<html>hello</html>\"",
         IamError("Failed to retrieve Okta session token. Please verify the connection settings."), 1},
        {"MFA", ", \"okta_status\": \"MFA_REQUIRED\"", IamError("SAML assertion not found."), 2},
        {"wrong app", "", IamError("Failed to retrieve SAML assertion from the Okta server. Please check App ID and "
                                   "App Name. Response code: 404"),
         2},
    };
    for (const auto& c : cases) {
        const std::string what = c.what;
        PGOSettings saved = settings;
        if (what == "no app_id")
            settings.m_appId = W("");
        if (what == "no host")
            settings.m_idpHost = W("");
        if (what == "wrong password")
            settings.m_password = "not-it";
        if (what == "wrong app")
            settings.m_appId = W("0oaOTHER");
        WriteConfig("path", std::string(", \"app_name\": \"orvane_zyl\"") + c.extra);
        idp.ClearRecords();
        sts.ClearRecords();
        const Caught caught = Login();
        AddSessionTokens();
        EXPECT_EQ(c.expected, caught.Line()) << what;
        const std::vector<sdk_test::Recorded> records = idp.Records();
        EXPECT_EQ(c.requests, records.size()) << what;
        if (what == "MFA" && records.size() == 2) {
            EXPECT_EQ(std::string("/home/orvane_zyl/") + kAppId + "?onetimetoken=", records[1].path);
        }
        EXPECT_TRUE(sts.Records().empty()) << what;
        settings = saved;
    }
    // The page's value as the plug-in hands it on: "&#x2b;" and "&#x3d;"
    // decoded, "&amp;" kept.
    Talvik::DriverIamSupport::IAMConfiguration bag{Talvik::DriverIamSupport::IAMCredentials("", "", "")};
    bag.SetIdpHost("localhost");
    bag.SetAppId(kAppId);
    bag.SetUser(kUser);
    bag.SetPassword(kPassword);
    bag.SetCaFile(settings.m_caFile);
    for (const bool amp : {false, true}) {
        WriteConfig("path", std::string(", \"app_name\": \"orvane_zyl\"") + (amp ? ", \"okta_amp\": true" : ""));
        Talvik::DriverIamSupport::IAMOktaCredentialsProvider plugin(&log, bag, {});
        std::string got;
        const Caught direct = iam_test::CatchError([&] { got = plugin.GetSamlAssertion(); });
        AddSessionTokens();
        EXPECT_FALSE(direct.thrown) << direct.Line();
        EXPECT_TRUE(got == (amp ? "&amp;" : "") + assertion) << "amp " << amp;
    }
}

// The wrapper around the token's bytes: Base64url, any fill, "&#x3d;" fill.
TEST(AzureWrapper, DecodesTheTokenBetweenTheStatusAndTheEnd)
{
    const std::string head =
        "<samlp:Response xmlns:samlp=\"urn:oasis:names:tc:SAML:2.0:protocol\"><samlp:Status>"
        "<samlp:StatusCode Value=\"urn:oasis:names:tc:SAML:2.0:status:Success\"/></samlp:Status>";
    const struct {
        const char* token;
        std::string bytes;
    } cases[] = {
        {"aGk", "hi"}, {"aA", "h"}, {"aA&#x3d;&#x3d;", "h"}, {"aGk&#x3d;", "hi"}, {"aGk=", "hi"},
        {"-_8", "\xfb\xff"}, {"PD94", "<?x"}, {"", ""},
    };
    for (const auto& c : cases) {
        const std::string wrapped = Talvik::DriverIamSupport::IAMAzureCredentialsProvider::WrapToken(c.token);
        const Zyl::Utils::Array<unsigned char> raw = Zyl::Utils::Base64::Base64().Decode(wrapped);
        const std::string text(reinterpret_cast<const char*>(raw.GetData()), raw.GetSize());
        EXPECT_EQ(head + c.bytes + "</samlp:Response>", text) << c.token;
        EXPECT_EQ(0u, wrapped.size() % 4);
    }

    // A length of 4n + 1 gets three "=": the group of one character and its
    // fill decode to one byte more than the whole groups give.
    const std::string odd = Talvik::DriverIamSupport::IAMAzureCredentialsProvider::WrapToken("aGkxa");
    EXPECT_EQ(Talvik::DriverIamSupport::IAMAzureCredentialsProvider::WrapToken("aGkxa==="), odd);
    const Zyl::Utils::Array<unsigned char> raw = Zyl::Utils::Base64::Base64().Decode(odd);
    const std::string text(reinterpret_cast<const char*>(raw.GetData()), raw.GetSize());
    ASSERT_EQ(head.size() + 4 + std::string("</samlp:Response>").size(), text.size());
    EXPECT_EQ(head + "hi1", text.substr(0, head.size() + 3));
}

class AzureLogin : public IdpLogin {
protected:
    void SetUp() override
    {
        IdpLogin::SetUp();
        if (IsSkipped())
            return;
        const std::string dir = plenth_test::MakeTempDir("azure-cert");
        const std::string ca = sdk_test::TestCerts().dir;
        ASSERT_EQ(0, plenth_test::RunCommand(
                         "cd " + dir + " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                         "-keyout srv.key -out srv.csr -subj /CN=localhost >/dev/null 2>&1 && printf "
                         "'subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:" +
                         std::string(Talvik::DriverIamSupport::AZURE_SIGN_IN_HOST) +
                         "\\n' > srv.ext && openssl x509 -req -in srv.csr -CA " + ca + "/ca.pem -CAkey " + ca +
                         "/ca.key -CAcreateserial -out srv.pem -days 2 -extfile srv.ext >/dev/null 2>&1"));
        ASSERT_TRUE(azure.Start("127.0.0.1", true, false, true,
                                "--service idp --cert " + dir + "/srv.pem --key " + dir + "/srv.key"));
        azure.SetScript("{}");
        Talvik::DriverIamSupport::IAMCurlHttpClient::SetTestConnectTo(
            {std::string(Talvik::DriverIamSupport::AZURE_SIGN_IN_HOST) + ":443:127.0.0.1:" +
             std::to_string(azure.Port())});
        settings.m_pluginName = "AzureAD";
        settings.m_idpHost = W("");
        settings.m_idpPort = 0;
        settings.m_idpTenant = kTenant;
        settings.m_clientId = kClientId;
        settings.m_clientSecret = kClientSecret;
        secrets.push_back(kClientSecret);
        secrets.push_back("client~secret%2F77%26x");
    }

    void WriteAzure(const std::string& extra)
    {
        WriteConfig("path", std::string(", \"azure_tenant\": \"") + kTenant + "\", \"client_id\": \"" + kClientId +
                                "\", \"client_secret\": \"" + kClientSecret + "\"" + extra);
    }

    sdk_test::ServiceFake azure;
};

TEST_F(AzureLogin, TokenGrantLogsInAsTheMintedRole)
{
    const struct {
        const char* extra;
        const char* what;
    } cases[] = {
        {", \"azure_mod\": 1", "length 4n+2, fill dropped"},
        {", \"azure_mod\": 2", "length 4n+3, fill dropped"},
        {", \"azure_mod\": 1, \"azure_fill\": \"entity\"", "fill as entities"},
        {", \"azure_mod\": 0", "no fill needed"},
    };
    for (const auto& c : cases) {
        WriteAzure(c.extra);
        azure.ClearRecords();
        ExpectWholeLogin(c.what);
        const std::vector<sdk_test::Recorded> records = azure.Records();
        ASSERT_EQ(1u, records.size()) << c.what;
        EXPECT_EQ(std::string("/") + kTenant + "/oauth2/token", records[0].path);
        EXPECT_EQ(Talvik::DriverIamSupport::AZURE_SIGN_IN_HOST, Header(records[0], "host"));
        EXPECT_EQ("application/json", Header(records[0], "accept"));
        EXPECT_EQ("application/x-www-form-urlencoded; charset=utf-8", Header(records[0], "content-type"));
        EXPECT_EQ(std::string("client_id=") + kClientId + "&client_secret=client~secret%2F77%26x&grant_type=password"
                      "&password=pa+ss%26w%3Drd%2B9&requested_token_type=urn%3Aietf%3Aparams%3Aoauth%3Atoken-type"
                      "%3Asaml2&resource=" + kClientId + "&username=alice%40corp",
                  records[0].body);
    }
}

TEST_F(AzureLogin, FailureRows)
{
    const struct {
        const char* what;
        const char* extra;
        std::string expected;
        size_t requests;
    } cases[] = {
        {"no tenant, no user", "", IamError("Authentication failed, please verify that IDP_TENANT is provided."), 0},
        {"no user, no password", "", IamError("Authentication failed, please verify that USER is provided."), 0},
        {"no password", "", IamError("Authentication failed, please verify that PASSWORD is provided."), 0},
        {"no secret, no id", "", IamError("Authentication failed, please verify that CLIENT_SECRET is provided."), 0},
        {"no id", "", IamError("Authentication failed, please verify that CLIENT_ID is provided."), 0},
        {"refused", "",
         IamError("Authentication failed on the Azure server. Please check the IdP Tenant, User, Password, Client "
                  "Secret and Client ID. Response code: 401"),
         1},
        {"not JSON", ", \"azure_body\": \"<html/>\"",
         IamError("Failed to retrieve Azure json response. Please verify the connection settings."), 1},
        {"no token", ", \"azure_body\": \"{}\"", IamError("No role found in the SAML assertion."), 1},
    };
    for (const auto& c : cases) {
        const std::string what = c.what;
        PGOSettings saved = settings;
        if (what.find("no tenant") == 0)
            settings.m_idpTenant.clear();
        if (what.find("no user") != std::string::npos)
            settings.m_user.clear();
        if (what.find("no password") != std::string::npos)
            settings.m_password.clear();
        if (what.find("no secret") == 0)
            settings.m_clientSecret.clear();
        if (what.find("no id") != std::string::npos)
            settings.m_clientId.clear();
        if (what == "refused")
            settings.m_clientSecret = "wrong-secret";
        WriteAzure(c.extra);
        azure.ClearRecords();
        sts.ClearRecords();
        const Caught caught = Login();
        EXPECT_EQ(c.expected, caught.Line()) << what;
        EXPECT_EQ(c.requests, azure.Records().size()) << what;
        EXPECT_TRUE(sts.Records().empty()) << what;
        settings = saved;
    }
}

// The login form's fields by type, id and name (case-sensitive).
TEST(PingForm, FieldsByTypeIdAndName)
{
    Talvik::DriverIamSupport::IAMConfiguration bag{Talvik::DriverIamSupport::IAMCredentials("", "", "")};
    bag.SetUser("u@corp");
    bag.SetPassword("pw");
    Talvik::DriverIamSupport::IAMPingCredentialsProvider plugin(nullptr, bag, {});
    const std::string parse = IamError("Failed to parse login form.");
    const struct {
        const char* what;
        std::vector<std::string> tags;
        std::string expected;  // name=value lines, or the failure
    } cases[] = {
        {"id username, pass, hidden",
         {R"( id="username" type="text" name="login")", R"( type="password" name="my.pass")",
          R"( type="hidden" name="ok" value="1")"},
         "login=u@corp;my.pass=pw;ok=1;"},
        {"e-mail candidate, hidden of that name keeps its value",
         {R"( type="text" name="email")", R"( type="hidden" name="email" value="kept")",
          R"( type="password" name="pass")"},
         "email=kept;pass=pw;"},
        {"last candidate only",
         {R"( type="text" name="user1")", R"( type="text" name="email2")", R"( type="text" name="user3")",
          R"( type="password" name="pass")"},
         "pass=pw;user3=u@corp;"},
        {"second id username like any other",
         {R"( type="text" id="username" name="a")", R"( type="text" id="username" name="b" value="v")",
          R"( type="password" name="pass")"},
         "a=u@corp;b=v;pass=pw;"},
        {"password name without pass", {R"( id="username" type="text" name="u")", R"( type="password" name="pw")"},
         parse},
        {"type Password", {R"( id="username" type="text" name="u")", R"( type="Password" name="pass")"}, parse},
        {"name PASSWORD", {R"( id="username" type="text" name="u")", R"( type="password" name="PASSWORD")"}, parse},
        {"no user input", {R"( type="password" name="pass")", R"( type="hidden" name="x" value="1")"}, parse},
        {"duplicate",
         {R"( type="password" name="pass1")", R"( id="username" type="text" name="u")",
          R"( type="password" name="pass2")"},
         IamError("Duplicate password fields on login page.")},
        {"no tags", {}, parse},
    };
    for (const auto& c : cases) {
        std::string got;
        const Caught caught = iam_test::CatchError([&] {
            for (const auto& field : plugin.GetNameValuePairFromInputTag(c.tags))
                got += field.first + "=" + field.second + ";";
        });
        EXPECT_EQ(c.expected, caught.thrown ? caught.Line() : got) << c.what;
    }
}

class PingLogin : public IdpLogin {
protected:
    void SetUp() override
    {
        IdpLogin::SetUp();
        if (IsSkipped())
            return;
        settings.m_pluginName = "Ping";
    }
};

TEST_F(PingLogin, FormLoginLogsInAsTheMintedRole)
{
    const std::string start = "/idp/startSSO.ping?PartnerSpId=urn%3Aorvane%3Awebservices";
    const struct {
        const char* form;
        const char* extra;
        const char* body;
    } cases[] = {
        {"standard", "", "pf.adapterId=HTMLForm&pf.ok=clicked&pf.pass=pa+ss%26w%3Drd%2B9&pf.username=alice%40corp"},
        {"email", ", \"ping_user_field\": \"email\"",
         "email=alice%40corp&pf.adapterId=HTMLForm&pf.pass=pa+ss%26w%3Drd%2B9"},
    };
    for (const auto& c : cases) {
        WriteConfig("path", std::string(", \"ping_form\": \"") + c.form + "\"" + c.extra);
        idp.ClearRecords();
        ExpectWholeLogin(c.form);
        const std::vector<sdk_test::Recorded> records = idp.Records();
        ASSERT_EQ(2u, records.size());
        EXPECT_EQ("GET", records[0].method);
        EXPECT_EQ(start, records[0].path);
        EXPECT_EQ("POST", records[1].method);
        EXPECT_EQ(start, records[1].path) << "the start URL, not the form's action";
        EXPECT_EQ(0u, Header(records[1], "cookie").find("PF="));
        EXPECT_EQ(c.body, records[1].body);
    }
    // A partner id of the settings, percent-encoded.
    settings.m_partnerSpid = "urn:corp sp";
    WriteConfig("path", ", \"ping_spid\": \"urn:corp sp\"");
    idp.ClearRecords();
    ExpectWholeLogin("partner id");
    ASSERT_FALSE(idp.Records().empty());
    EXPECT_EQ("/idp/startSSO.ping?PartnerSpId=urn%3Acorp%20sp", idp.Records()[0].path);
}

TEST_F(PingLogin, FailureRows)
{
    const struct {
        const char* what;
        const char* script;
        const char* extra;
        std::string expected;
        size_t requests;
    } cases[] = {
        {"no host", "{}", "", IamError("Authentication failed, please verify that IDP_HOST is provided."), 0},
        {"start refused", R"({"GET /idp/startSSO.ping": [{"status": 500, "body": "x"}]})", "",
         IamError("Connection to the Ping server failed. Please check the IdP Host, IdP Port and Partner SPID. "
                  "Response code: 500"),
         1},
        {"login refused", R"({"POST /idp/startSSO.ping": [{"status": 403, "body": "x"}]})", "",
         IamError("Authentication failed on the Ping server. Please check the user and password. Response code: "
                  "403"),
         2},
        {"duplicate", "{}", ", \"ping_form\": \"duplicate\"", IamError("Duplicate password fields on login page."),
         1},
        {"wrong password", "{}", "", IamError("SAML assertion not found."), 2},
    };
    for (const auto& c : cases) {
        const std::string what = c.what;
        PGOSettings saved = settings;
        if (what == "no host")
            settings.m_idpHost = W("");
        if (what == "wrong password")
            settings.m_password = "not-it";
        WriteConfig("path", c.extra);
        idp.SetScript(c.script);
        idp.ClearRecords();
        sts.ClearRecords();
        const Caught caught = Login();
        EXPECT_EQ(c.expected, caught.Line()) << what;
        EXPECT_EQ(c.requests, idp.Records().size()) << what;
        EXPECT_TRUE(sts.Records().empty()) << what;
        settings = saved;
    }
    idp.SetScript("{}");
}

}  // namespace

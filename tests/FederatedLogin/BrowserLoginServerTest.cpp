// Browser logins: the fake URL opener of tests/peers/idp plays the browser
// against the local web server. Browser SAML fetches the identity-provider
// fake's auto-submitting page and posts its signed SAMLResponse; the token
// fake checks it, the cluster fake mints the role and the server client logs
// in as that role.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "IAMAzureCredentialsProvider.h"
#include "IAMBrowserAzureCredentialsProvider.h"
#include "IAMBrowserLogin.h"
#include "IAMCurlHttpClient.h"
#include "IAMBrowserSamlCredentialsProvider.h"
#include "IAMPluginFactory.h"
#include "LoginServerTestUtil.h"
#include "core/utils/threading/Deadline.h"

namespace {

using iam_test::Caught;
using iam_test::W;
using namespace login_test;
using Talvik::DriverIamSupport::AZURE_SIGN_IN_HOST;
using Talvik::DriverIamSupport::IAMBrowserAzureCredentialsProvider;
using Talvik::DriverIamSupport::IAMBrowserLogin;
using Talvik::DriverIamSupport::IAMBrowserSamlCredentialsProvider;
using Talvik::DriverIamSupport::IAMConfiguration;
using Talvik::DriverIamSupport::IAMCredentials;
using Talvik::DriverIamSupport::IAMPluginFactory;

const char kRole[] = "qrn:zyl:access::111122223333:role/Analyst";
const char kPrincipal[] = "qrn:zyl:access::111122223333:saml-provider/CorpIdp";
const char kDbUser[] = "browser bea";
const char* const kOpeners[] = {"xdg-open", "sensible-browser", "x-www-browser", "gnome-open"};

std::string IamError(const std::string& text)
{
    return "08S01 860 IAMConnectionError " + text;
}

// One run of an opener as the fake recorded it.
struct OpenerRun {
    std::string name;
    std::vector<std::string> argv;
    int pid = 0;
    std::string posted;  // the listener's status, when the opener posted
};

// The peers of a browser login: the token fake that checks the assertion's
// signature, the identity-provider fake, and the fake openers, alone on PATH.
class BrowserLogin : public WholeLogin {
protected:
    void SetUp() override
    {
        WholeLogin::SetUp();
        if (plenth_test::RunCommand("command -v xmlsec1 >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xmlsec1 is not installed (scripts/deps.sh installs it)";
        const std::string dir = plenth_test::MakeTempDir("browser");
        const std::string key = dir + "/idp.key";
        const std::string cert = dir + "/idp.pem";
        ASSERT_EQ(0, plenth_test::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " +
                                             cert + " -days 2 -subj /CN=test-idp >/dev/null 2>&1"));
        const std::string out = dir + "/assertion.b64";
        ASSERT_EQ(0, plenth_test::RunCommand("python3 " PLENTH_PEERS_DIR "/idp/saml_make.py --key " + key +
                                             " --cert " + cert + " --out " + out + " --attr 'Role=" + kRole + "," +
                                             kPrincipal + "' --attr RoleSessionName=bea --attr 'DbUser=" + kDbUser +
                                             "' 2>&1"));
        assertion = sdk_test::ReadFile(out);
        ASSERT_FALSE(assertion.empty());
        idpConfig = dir + "/idp.json";
        WriteIdp("");
        env.Set("PLENTH_STS_SAML_CERT", cert);
        env.Set("PLENTH_STS_ISSUED_SECRETS", peers.secretsFile);
        env.Set("PLENTH_IDP_CONFIG", idpConfig);
        ASSERT_TRUE(sts.Start("127.0.0.1", true, false, false, "--service sts"));
        ASSERT_TRUE(idp.Start("127.0.0.1", true, false, true, "--service idp"));
        idp.SetScript("{}");

        ASSERT_EQ(0, plenth_test::RunCommand("python3 -c 'import sys; print(sys.executable)'", &python));
        while (!python.empty() && python.back() == '\n')
            python.pop_back();
        openerDir = plenth_test::MakeTempDir("openers");
        openerRecord = dir + "/openers.jsonl";
        openerConfig = dir + "/openers.json";
        sdk_test::WriteFile(openerRecord, "");
        WriteOpeners("");
        env.Set("PLENTH_OPENER_RECORD", openerRecord);
        env.Set("PLENTH_OPENER_CONFIG", openerConfig);

        listenPort = wiretest::FreePort();
        settings.m_authType = "Plugin";
        settings.m_pluginName = "BrowserSAML";
        settings.m_loginUrl = LoginUrl("");
        settings.m_listenPort = static_cast<uint16_t>(listenPort);
        settings.m_idpResponseTimeout = 30;
        settings.m_stsEndpointUrl = W(sts.Url(""));
        settings.m_accessKeyId.clear();
        settings.m_secretAccessKey.clear();
        settings.m_sessionToken.clear();
        settings.m_dbUser.clear();
        secrets.push_back(assertion.substr(0, 40));
        secrets.push_back(assertion.substr(assertion.size() / 2, 40));

        StartMorePeers();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Last: the fakes above start through the shell's PATH.
        InstallOpeners({"xdg-open", "sensible-browser", "x-www-browser", "gnome-open"});
        env.Set("PATH", openerDir);
    }

    // Peers of a derived fixture, started while PATH is still the host's.
    virtual void StartMorePeers() {}

    std::string LoginUrl(const std::string& in_extra)
    {
        return idp.Url("/browser/saml?listen=" + std::to_string(listenPort) + in_extra, "localhost");
    }

    // Wrappers that run the fake opener under these names (PATH may hold
    // nothing else, so they name the interpreter by its path).
    void InstallOpeners(const std::vector<std::string>& in_names)
    {
        for (const char* name : kOpeners)
            unlink((openerDir + "/" + name).c_str());
        for (const std::string& name : in_names) {
            const std::string path = openerDir + "/" + name;
            sdk_test::WriteFile(path, "#!/bin/sh\nexec '" + python + "' '" PLENTH_PEERS_DIR "/idp/fake_opener.py' --as " +
                                          name + " \"$@\"\n");
            ASSERT_EQ(0, chmod(path.c_str(), 0755));
        }
    }

    void WriteIdp(const std::string& in_extra)
    {
        sdk_test::WriteFile(idpConfig, "{\"assertion\": \"" + assertion + "\"" + in_extra + "}");
    }

    // in_extra: more members of the openers' settings (",\"name\": value").
    void WriteOpeners(const std::string& in_extra)
    {
        sdk_test::WriteFile(openerConfig, "{\"ca\": \"" + sdk_test::TestCerts().ca + "\"" + in_extra + "}");
    }

    std::vector<OpenerRun> Runs() const
    {
        std::vector<OpenerRun> runs;
        std::istringstream lines(sdk_test::ReadFile(openerRecord));
        std::string line;
        while (std::getline(lines, line)) {
            const Zyl::Utils::Json::JsonValue json(line);
            const Zyl::Utils::Json::JsonView view = json.View();
            if (view.ValueExists("posted")) {
                for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
                    if (it->name == view.GetString("name")) {
                        it->posted = view.GetString("posted");
                        break;
                    }
                }
                continue;
            }
            OpenerRun run;
            run.name = view.GetString("name");
            run.pid = view.GetInteger("pid");
            const auto argv = view.GetArray("argv");
            for (size_t i = 0; i < argv.GetSize(); ++i)
                run.argv.push_back(argv[i].AsString());
            runs.push_back(run);
        }
        return runs;
    }

    std::string Names() const
    {
        std::string names;
        for (const OpenerRun& run : Runs())
            names += (names.empty() ? "" : " ") + run.name;
        return names;
    }

    void ExpectWholeLogin(const std::string& in_what)
    {
        PGOCredentials credentials("", "", "");
        const Caught caught = Login(&credentials);
        ASSERT_FALSE(caught.thrown) << in_what << ": " << caught.Line();
        const std::string user = credentials.GetDbUser();
        EXPECT_EQ(std::string(":") + kDbUser, user.substr(user.find(':'))) << in_what;
        EXPECT_EQ(user + "|t", SessionUser(credentials)) << in_what;
    }

    // The plug-in alone, for what the login shows only in its assertion.
    std::unique_ptr<IAMBrowserSamlCredentialsProvider> Plugin()
    {
        const IAMPluginFactory::ArgumentsMap arguments = {{"login_url", settings.m_loginUrl},
                                                          {"listen_port", std::to_string(listenPort)},
                                                          {"idp_response_timeout", "30"}};
        auto plugin = IAMPluginFactory::CreateBrowserSamlPlugin(&log, IAMConfiguration(IAMCredentials("", "", "")),
                                                                arguments);
        return std::unique_ptr<IAMBrowserSamlCredentialsProvider>(
            dynamic_cast<IAMBrowserSamlCredentialsProvider*>(plugin.release()));
    }

    std::string assertion;
    std::string idpConfig;
    std::string python;
    std::string openerDir;
    std::string openerRecord;
    std::string openerConfig;
    int listenPort = 0;
    sdk_test::ServiceFake sts;
    sdk_test::ServiceFake idp;
};

// The page posts the signed response (as sent, or wrapped in CR LF lines as
// many identity providers send it); the first opener gets login_url as its
// one unchanged argument, "&", "'", "#", "!", "%" and "," included.
TEST_F(BrowserLogin, SamlLogsInAsTheMintedRole)
{
    const struct {
        const char* extra;
        const char* idp;
        const char* what;
    } cases[] = {
        {"", "", "plain"},
        {"&a='b'!c%41,d#frag", "", "URL characters"},
        {"", ", \"browser_wrap\": true", "CR LF lines"},
    };
    for (const auto& c : cases) {
        settings.m_loginUrl = LoginUrl(c.extra);
        WriteIdp(c.idp);
        sdk_test::WriteFile(openerRecord, "");
        idp.ClearRecords();
        ExpectWholeLogin(c.what);
        const std::vector<OpenerRun> runs = Runs();
        ASSERT_EQ(1u, runs.size()) << c.what;
        EXPECT_EQ("xdg-open", runs[0].name);
        EXPECT_EQ(std::vector<std::string>{settings.m_loginUrl}, runs[0].argv) << c.what;
        EXPECT_EQ("200", runs[0].posted) << c.what;
        const std::vector<sdk_test::Recorded> pages = idp.Records();
        ASSERT_EQ(1u, pages.size());
        EXPECT_EQ(0u, pages[0].path.find("/browser/saml?listen=" + std::to_string(listenPort))) << pages[0].path;
    }
    EXPECT_EQ(3u, sts.Records().size());
}

// Openers are tried in order until one works; with none, the listener's
// time-out ends the login. The time-out is short where it is what ends the
// login, and two minutes, which no busy machine needs, where an opener posts.
TEST_F(BrowserLogin, OpenersInTurn)
{
    const struct {
        std::vector<std::string> installed;
        const char* openers;
        const char* runs;
        bool succeeds;
    } cases[] = {
        {{"sensible-browser", "x-www-browser"}, "", "sensible-browser", true},
        {{"xdg-open", "sensible-browser"}, ", \"xdg-open\": {\"act\": false, \"exit\": 3}", "xdg-open sensible-browser",
         true},
        {{"xdg-open", "sensible-browser", "x-www-browser", "gnome-open"},
         ", \"xdg-open\": {\"act\": false, \"exit\": 1}, \"sensible-browser\": {\"act\": false, \"exit\": 2}, "
         "\"x-www-browser\": {\"act\": false, \"exit\": 1}, \"gnome-open\": {\"act\": false, \"exit\": 1}",
         "xdg-open sensible-browser x-www-browser gnome-open", false},
        {{}, "", "", false},
    };
    for (const auto& c : cases) {
        settings.m_idpResponseTimeout = c.succeeds ? 120 : 2;
        InstallOpeners(c.installed);
        WriteOpeners(c.openers);
        sdk_test::WriteFile(openerRecord, "");
        const Caught caught = Login();
        EXPECT_EQ(c.runs, Names()) << c.runs;
        if (c.succeeds)
            EXPECT_FALSE(caught.thrown) << c.runs << ": " << caught.Line();
        else
            EXPECT_EQ(IamError("Connection timeout. Please verify the connection settings."), caught.Line()) << c.runs;
    }
}

// The connect's login timeout shortens the wait for the browser's answer
// (five minutes here, a minute at most however busy the machine) and names
// the browser sign-in as the step that ran out.
TEST_F(BrowserLogin, LoginTimeoutBoundsTheBrowserWait)
{
    settings.m_idpResponseTimeout = 300;
    InstallOpeners({});
    const Zyl::Utils::Threading::ScopedDeadline deadline(1000);
    const auto start = std::chrono::steady_clock::now();
    const Caught caught = Login();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(61));
    EXPECT_EQ(IamError("Connection timeout. Please verify the connection settings."), caught.Line());
    EXPECT_EQ(0u, Zyl::Utils::Threading::Deadline::ExpiredStep().find("the browser sign-in at https://"))
        << Zyl::Utils::Threading::Deadline::ExpiredStep();
}

// The login's waits for an opener and for its listener: the one the test
// waits to pass short, the other two minutes, which no busy machine needs to
// start a listener or an opener; back to 10 s each at the end of the test.
struct ShortWaits {
    ShortWaits(std::chrono::milliseconds in_opener, std::chrono::milliseconds in_server)
    {
        IAMBrowserLogin::SetWaits(in_opener, in_server);
    }
    ~ShortWaits() { IAMBrowserLogin::SetWaits(std::chrono::seconds(10), std::chrono::seconds(10)); }
};

// An opener still running after the wait (10 s, here 1 s) counts as launched:
// the login goes on without it and the opener is reaped later without blocking.
TEST_F(BrowserLogin, OpenerThatStaysRunning)
{
    const ShortWaits waits(std::chrono::seconds(1), std::chrono::seconds(120));
    WriteOpeners(", \"xdg-open\": {\"stay\": 600}");
    ExpectWholeLogin("staying opener");
    const std::vector<OpenerRun> runs = Runs();
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("200", runs[0].posted);
    const std::string proc = "/proc/" + std::to_string(runs[0].pid) + "/stat";
    ASSERT_EQ(0, access(proc.c_str(), F_OK)) << "the opener was waited for";
    // No descriptor of the login (the listening socket above all) reached it.
    std::string descriptors;
    plenth_test::RunCommand("/bin/ls -l /proc/" + std::to_string(runs[0].pid) + "/fd", &descriptors);
    EXPECT_EQ(std::string::npos, descriptors.find("socket:")) << descriptors;
    ASSERT_EQ(0, kill(runs[0].pid, SIGTERM));
    for (int i = 0; i < 12000 && access(proc.c_str(), F_OK) == 0; ++i) {
        IAMBrowserLogin::ReapOpeners();
        usleep(10000);
    }
    EXPECT_NE(0, access(proc.c_str(), F_OK)) << "the opener was not reaped";
}

// A taken port: no listener within the wait (10 s, here 1 s), and no browser is
// opened.
TEST_F(BrowserLogin, PortTakenOpensNoBrowser)
{
    const ShortWaits waits(std::chrono::seconds(120), std::chrono::seconds(1));
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(listenPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, listen(taken, 1));
    EXPECT_EQ(IamError("Server couldn't start listening."), Login().Line());
    close(taken);
    EXPECT_EQ("", Names());
}

// A form without SAMLResponse reaches the listener: the SAML base finds no
// assertion.
TEST_F(BrowserLogin, FormWithoutSamlResponse)
{
    WriteIdp(", \"browser_omit\": true");
    EXPECT_EQ(IamError("Failed to retrieve SAML assertion. Please verify the connection settings."), Login().Line());
    ASSERT_EQ(1u, Runs().size());
    EXPECT_EQ("200", Runs()[0].posted);
    EXPECT_TRUE(sts.Records().empty());
}

// The posted value is URL-decoded ("+" is a blank, "%2B" a plus), then loses
// its CR LF pairs.
TEST_F(BrowserLogin, PostedValueIsDecodedWithoutCrLf)
{
    WriteOpeners(", \"saml_body\": \"RelayState=r&SAMLResponse=a%2Bb%3Dc%0D%0Ad+e%0D%0A%0D%0Af%0Dg%0A%0A%0Dh%\"");
    auto plugin = Plugin();
    ASSERT_NE(nullptr, plugin);
    EXPECT_EQ("a+b=cd ef\rg\n\n\rh%", plugin->RequestSamlAssertion());
}

// Browser Azure AD: the opener reads the state and redirect URI from the
// authorization URL and posts a code (or not) to the listener; the token
// endpoint of the identity-provider fake, reached for the sign-in host,
// redeems the code.
class BrowserAzureLogin : public BrowserLogin {
protected:
    void StartMorePeers() override
    {
        const std::string dir = plenth_test::MakeTempDir("azure-cert");
        const std::string ca = sdk_test::TestCerts().dir;
        ASSERT_EQ(0, plenth_test::RunCommand(
                         "cd " + dir + " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                         "-keyout srv.key -out srv.csr -subj /CN=localhost >/dev/null 2>&1 && printf "
                         "'subjectAltName=DNS:" + std::string(AZURE_SIGN_IN_HOST) +
                         "\\n' > srv.ext && openssl x509 -req -in srv.csr -CA " + ca + "/ca.pem -CAkey " + ca +
                         "/ca.key -CAcreateserial -out srv.pem -days 2 -extfile srv.ext >/dev/null 2>&1"));
        ASSERT_TRUE(azure.Start("127.0.0.1", true, false, true,
                                "--service idp --cert " + dir + "/srv.pem --key " + dir + "/srv.key"));
        azure.SetScript("{}");
        Talvik::DriverIamSupport::IAMCurlHttpClient::SetTestConnectTo(
            {std::string(AZURE_SIGN_IN_HOST) + ":443:127.0.0.1:" + std::to_string(azure.Port())});
        WriteAzure("");
        WriteOpeners(std::string(", \"azure\": \"code\", \"code\": \"") + kCode + "\"");
        settings.m_pluginName = "BrowserAzureAD";
        settings.m_loginUrl.clear();
        settings.m_idpTenant = kTenant;
        settings.m_clientId = kClientId;
        // The listener never uses the port of the settings: here it is taken.
        taken = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        ASSERT_EQ(0, listen(taken, 1));
        ASSERT_EQ(0, getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length));
        listenPort = ntohs(address.sin_port);
        settings.m_listenPort = static_cast<uint16_t>(listenPort);
        secrets.push_back(kCode);
    }

    void TearDown() override
    {
        Talvik::DriverIamSupport::IAMCurlHttpClient::SetTestConnectTo({});
        if (taken >= 0)
            close(taken);
        BrowserLogin::TearDown();
    }

    void WriteAzure(const std::string& in_extra)
    {
        WriteIdp(std::string(", \"azure_tenant\": \"") + kTenant + "\", \"client_id\": \"" + kClientId +
                 "\", \"azure_code\": \"" + kCode + "\", \"azure_mod\": 1" + in_extra);
    }

    // The port and the state of the authorization URL the opener got.
    struct Authorization {
        std::string port;
        std::string state;
    };
    Authorization Authorized(const std::string& in_url)
    {
        const std::string head = std::string("https://") + AZURE_SIGN_IN_HOST + "/" + kTenant +
                                 "/oauth2/authorize?client_id=" + kClientId +
                                 "&response_type=code&redirect_uri=http%3A%2F%2Flocalhost%3A";
        const std::string middle = "%2Fplenth%2F&response_mode=form_post&scope=openid&state=";
        EXPECT_EQ(0u, in_url.find(head)) << in_url;
        const size_t at = in_url.find(middle);
        if (in_url.find(head) != 0 || at == std::string::npos)
            return {};
        return {in_url.substr(head.size(), at - head.size()), in_url.substr(at + middle.size())};
    }

    static constexpr const char* kTenant = "corp-tenant.example";
    static constexpr const char* kClientId = "c1d2-client";
    static constexpr const char* kCode = "0.AXcode-4471_Q";
    sdk_test::ServiceFake azure;
    int taken = -1;
};

// Two logins in one process: each names the port the listener bound (never
// the one of the settings) in the URL and the redirect URI, with a state of
// its own; the token request has its seven fields in order.
TEST_F(BrowserAzureLogin, CodeGrantLogsInAsTheMintedRole)
{
    std::vector<Authorization> seen;
    for (int i = 0; i < 2; ++i) {
        sdk_test::WriteFile(openerRecord, "");
        azure.ClearRecords();
        ExpectWholeLogin("login " + std::to_string(i));
        const std::vector<OpenerRun> runs = Runs();
        ASSERT_EQ(1u, runs.size());
        ASSERT_EQ(1u, runs[0].argv.size());
        EXPECT_EQ("200", runs[0].posted);
        const Authorization authorization = Authorized(runs[0].argv[0]);
        EXPECT_EQ(32u, authorization.state.size());
        EXPECT_NE(std::to_string(listenPort), authorization.port);
        const std::vector<sdk_test::Recorded> records = azure.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(std::string("/") + kTenant + "/oauth2/token", records[0].path);
        EXPECT_EQ(AZURE_SIGN_IN_HOST, Header(records[0], "host"));
        EXPECT_EQ("application/json", Header(records[0], "accept"));
        EXPECT_EQ("application/x-www-form-urlencoded; charset=utf-8", Header(records[0], "content-type"));
        EXPECT_EQ(std::string("client_id=") + kClientId + "&code=0.AXcode-4471_Q&grant_type=authorization_code"
                      "&redirect_uri=http%3A%2F%2Flocalhost%3A" + authorization.port + "%2Fplenth%2F"
                      "&requested_token_type=urn%3Aietf%3Aparams%3Aoauth%3Atoken-type%3Asaml2&resource=" + kClientId +
                      "&scope=openid",
                  records[0].body);
        seen.push_back(authorization);
    }
    EXPECT_NE(seen[0].state, seen[1].state);
    EXPECT_NE(seen[0].port, seen[1].port);
}

TEST_F(BrowserAzureLogin, FailureRows)
{
    const char* noCode = "Failed to retrieve authorization code token. Please verify the connection settings.";
    const char* noToken = "Failed to retrieve access token. Please verify the connection settings.";
    const struct {
        const char* what;
        const char* opener;
        const char* idp;
        std::string expected;
        size_t requests;
    } cases[] = {
        {"other state", "other_state", "", IamError(noCode), 0},
        {"error post", "error", "", IamError(noCode), 0},
        {"no state", "no_state", "", IamError(noCode), 0},
        {"no post", "none", "", IamError("Connection timeout. Please verify the connection settings."), 0},
        {"not JSON", "code", ", \"azure_body\": \"<html>access_token</html>\"", IamError(noToken), 1},
        {"no token", "code", ", \"azure_body\": \"{\\\"token_type\\\": \\\"Bearer\\\"}\"", IamError(noToken),
         1},
        {"unknown code", "code", ", \"azure_code\": \"another\"",
         IamError("Authentication failed on the Browser server. Please check the IdP Tenant and Client ID. Response "
                  "code: 400"),
         1},
        {"no tenant", "code", "", IamError("Authentication failed, please verify that IDP_TENANT is provided."), 0},
        {"no client id", "code", "", IamError("Authentication failed, please verify that CLIENT_ID is provided."), 0},
    };
    for (const auto& c : cases) {
        const std::string what = c.what;
        // Short only where the time-out ends the login; an opener that posts
        // gets two minutes, which no busy machine needs.
        settings.m_idpResponseTimeout = what == "no post" ? 2 : 120;
        const PGOSettings saved = settings;
        if (what == "no tenant")
            settings.m_idpTenant.clear();
        if (what == "no client id")
            settings.m_clientId.clear();
        WriteOpeners(std::string(", \"azure\": \"") + c.opener + "\", \"code\": \"" + kCode + "\"");
        WriteAzure(c.idp);
        sdk_test::WriteFile(openerRecord, "");
        azure.ClearRecords();
        EXPECT_EQ(c.expected, Login().Line()) << what;
        EXPECT_EQ(c.requests, azure.Records().size()) << what;
        EXPECT_EQ(what == "no tenant" || what == "no client id" ? "" : "xdg-open", Names()) << what;
        settings = saved;
    }
    EXPECT_TRUE(sts.Records().empty());
}

// ssl_insecure turns the certificate check of the token request off.
TEST_F(BrowserAzureLogin, SslInsecureSkipsTheTokenEndpointsCertificateCheck)
{
    for (const bool insecure : {false, true}) {
        IAMConfiguration config(IAMCredentials("", "", ""));
        config.SetCaFile(sdk_test::TestCerts().otherCa);
        IAMPluginFactory::ArgumentsMap arguments = {
            {"idp_tenant", kTenant}, {"client_id", kClientId}, {"listen_port", "5555"}};
        if (insecure)
            arguments["ssl_insecure"] = "1";
        auto made = IAMPluginFactory::CreateBrowserAzurePlugin(&log, config, arguments);
        auto* plugin = dynamic_cast<IAMBrowserAzureCredentialsProvider*>(made.get());
        ASSERT_NE(nullptr, plugin);
        azure.ClearRecords();
        std::string token;
        const Caught caught = iam_test::CatchError([&] { token = plugin->RequestAccessToken(kCode); });
        if (insecure) {
            EXPECT_FALSE(caught.thrown) << caught.Line();
            EXPECT_FALSE(token.empty());
            EXPECT_EQ(1u, azure.Records().size());
        } else {
            EXPECT_EQ(0u, caught.Line().find(IamError("Failed to authenticate server: "))) << caught.Line();
            EXPECT_TRUE(azure.Records().empty());
        }
    }
}

TEST(BrowserAzurePlugin, ArgumentDefaults)
{
    const IAMConfiguration bag(IAMCredentials("", "", ""));
    auto made = IAMPluginFactory::CreateBrowserAzurePlugin(nullptr, bag, {{"idp_tenant", "t"}, {"client_id", "c"}});
    auto* plugin = dynamic_cast<IAMBrowserAzureCredentialsProvider*>(made.get());
    ASSERT_NE(nullptr, plugin);
    plugin->ValidateArgumentsMap();
    EXPECT_EQ("120", plugin->GetArgumentsMap().at("idp_response_timeout"));
    EXPECT_EQ(0u, plugin->GetArgumentsMap().count("listen_port"));
    // A tenant that makes no valid URL fails before any browser opens.
    auto spaced = IAMPluginFactory::CreateBrowserAzurePlugin(
        nullptr, bag, {{"idp_tenant", "my tenant"}, {"client_id", "c"}, {"idp_response_timeout", "0"}});
    EXPECT_EQ(IamError("LOGIN_URL is not a valid URL starting with https://."),
              iam_test::CatchError([&] { spaced->GetZYLCredentials(); }).Line());
}

TEST(BrowserSamlPlugin, EraseLineFeeds)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ab\r\ncd", "abcd"}, {"\r\n\r\n", ""},     {"a\rb", "a\rb"},         {"a\nb", "a\nb"},
        {"\n\r", "\n\r"},     {"\r\r\n\n", ""},     {"x\r\r\ny", "x\ry"},     {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        IAMBrowserSamlCredentialsProvider::EraseLineFeeds(text);
        EXPECT_EQ(c.out, text) << c.in;
    }
}

TEST(BrowserSamlPlugin, ArgumentChecksComeBeforeAnyListener)
{
    const IAMConfiguration bag(IAMCredentials("", "", ""));
    auto defaults = IAMPluginFactory::CreateBrowserSamlPlugin(nullptr, bag, {{"login_url", "https://idp.example/x"}});
    auto* plugin = dynamic_cast<IAMBrowserSamlCredentialsProvider*>(defaults.get());
    ASSERT_NE(nullptr, plugin);
    plugin->ValidateArgumentsMap();
    EXPECT_EQ("7890", plugin->GetArgumentsMap().at("listen_port"));
    EXPECT_EQ("120", plugin->GetArgumentsMap().at("idp_response_timeout"));

    const struct {
        IAMPluginFactory::ArgumentsMap arguments;
        std::string expected;
    } cases[] = {
        {{}, IamError("Authentication failed, please verify that LOGIN_URL is provided.")},
        {{{"login_url", "http://idp.example/x"}}, IamError("LOGIN_URL is not a valid URL starting with https://.")},
        {{{"login_url", "https://idp.example/a b"}}, IamError("LOGIN_URL is not a valid URL starting with https://.")},
    };
    for (const auto& c : cases) {
        auto made = IAMPluginFactory::CreateBrowserSamlPlugin(nullptr, bag, c.arguments);
        EXPECT_EQ(c.expected, iam_test::CatchError([&] { made->GetZYLCredentials(); }).Line());
    }
    // A time-out that is no 32-bit number fails before any listener starts.
    for (const char* timeout : {"soon", "2147483648"}) {
        auto made = IAMPluginFactory::CreateBrowserSamlPlugin(
            nullptr, bag, {{"login_url", "https://idp.example/x"}, {"idp_response_timeout", timeout}, {"listen_port", "0"}});
        auto* browser = dynamic_cast<IAMBrowserSamlCredentialsProvider*>(made.get());
        EXPECT_THROW(browser->RequestSamlAssertion(), std::logic_error) << timeout;
    }
}

// The state is 32 characters over the whole alphabet, drawn from the system's
// random source, not 9 to 35 characters of only the first L + 1 letters from a
// generator seeded with one word: a short or narrow state is far easier for
// another local page to guess and so forge the identity provider's post.
TEST(BrowserLoginState, TenThousandStatesAreDistinctOverTheWholeAlphabet)
{
    std::set<std::string> states;
    std::set<char> seen;
    for (int i = 0; i < 10000; ++i) {
        const std::string state = IAMBrowserLogin::GenerateState();
        ASSERT_EQ(32u, state.size());
        states.insert(state);
        seen.insert(state.begin(), state.end());
    }
    EXPECT_EQ(10000u, states.size());
    EXPECT_EQ(std::string("0123456789abcdefghijklmnopqrstuvwxyz"), std::string(seen.begin(), seen.end()));
    for (const auto& range : {std::make_pair(0, 0), std::make_pair(-3, 3), std::make_pair(5, 6),
                              std::make_pair(INT32_MIN, INT32_MAX)}) {
        for (int i = 0; i < 200; ++i) {
            const int v = IAMBrowserLogin::GenerateRandomInteger(range.first, range.second);
            EXPECT_GE(v, range.first);
            EXPECT_LE(v, range.second);
        }
    }
}

}  // namespace

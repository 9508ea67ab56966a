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

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "IAMBrowserLogin.h"
#include "IAMBrowserSamlCredentialsProvider.h"
#include "IAMPluginFactory.h"
#include "LoginServerTestUtil.h"

namespace {

using iam_test::Caught;
using iam_test::W;
using namespace login_test;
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

        // Last: the fakes above start through the shell's PATH.
        InstallOpeners({"xdg-open", "sensible-browser", "x-www-browser", "gnome-open"});
        env.Set("PATH", openerDir);
    }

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
// time-out ends the login.
TEST_F(BrowserLogin, OpenersInTurn)
{
    settings.m_idpResponseTimeout = 2;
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

// An opener still running after 10 s counts as launched: the login goes on
// without it and the opener is reaped later without blocking.
TEST_F(BrowserLogin, OpenerThatStaysRunning)
{
    WriteOpeners(", \"xdg-open\": {\"stay\": 600}");
    ExpectWholeLogin("staying opener");
    const std::vector<OpenerRun> runs = Runs();
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("200", runs[0].posted);
    const std::string proc = "/proc/" + std::to_string(runs[0].pid) + "/stat";
    ASSERT_EQ(0, access(proc.c_str(), F_OK)) << "the opener was waited for";
    ASSERT_EQ(0, kill(runs[0].pid, SIGTERM));
    for (int i = 0; i < 500 && access(proc.c_str(), F_OK) == 0; ++i) {
        IAMBrowserLogin::ReapOpeners();
        usleep(10000);
    }
    EXPECT_NE(0, access(proc.c_str(), F_OK)) << "the opener was not reaped";
}

// A taken port: no listener within 10 s, and no browser is opened.
TEST_F(BrowserLogin, PortTakenOpensNoBrowser)
{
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

// The SAML base with a test plug-in whose assertions saml_make.py writes and
// signs with xmlsec1, exchanged at the token-service fake, which checks each
// signature with xmlsec1 --verify.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTestUtil.h"
#include "HttpFakes.h"
#include "IAMText.h"
#include "IamTestUtil.h"
#include "PluginTestUtil.h"
#include "SdkFixture.h"
#include "core/utils/StringUtils.h"

namespace {

using iam_test::TestSamlPlugin;
using Talvik::DriverIamSupport::IAMConfiguration;
using Talvik::DriverIamSupport::IAMCredentials;

const char kRoleA[] = "qrn:zyl:access::111122223333:role/Analyst";
const char kRoleB[] = "qrn:zyl:access::111122223333:role/Builder";
const char kIdp[] = "qrn:zyl:access::111122223333:saml-provider/CorpIdp";

struct SigningKey {
    std::string key;
    std::string cert;
    bool ok = false;
};

const SigningKey& IdpKey()
{
    static SigningKey k = [] {
        SigningKey s;
        const std::string dir = plenth_test::MakeTempDir("idp-key");
        s.key = dir + "/idp.key";
        s.cert = dir + "/idp.pem";
        s.ok = plenth_test::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + s.key + " -out " +
                                       s.cert + " -days 2 -subj /CN=test-idp >/dev/null 2>&1") == 0;
        return s;
    }();
    return k;
}

bool HaveXmlsec()
{
    return plenth_test::RunCommand("command -v xmlsec1 >/dev/null 2>&1") == 0;
}

std::string Failure(const std::function<void()>& call)
{
    const iam_test::Caught caught = iam_test::CatchError(call);
    return caught.thrown ? caught.Line() : "<no failure>";
}

std::string Param(const std::string& body, const std::string& name)
{
    const std::string all = "&" + body + "&";
    const size_t at = all.find("&" + name + "=");
    if (at == std::string::npos)
        return "<absent>";
    const size_t from = at + name.size() + 2;
    return all.substr(from, all.find('&', from) - from);
}

class SamlExchange : public sdk_test::StartedSdk {
protected:
    void SetUp() override
    {
        StartedSdk::SetUp();
        if (!HaveXmlsec())
            GTEST_SKIP() << "xmlsec1 is not installed (scripts/deps.sh installs it)";
        ASSERT_TRUE(IdpKey().ok);
        ASSERT_TRUE(sdk_test::TestCerts().ok);
        env.Set("PLENTH_STS_SAML_CERT", IdpKey().cert);
        ASSERT_TRUE(sts.Start("127.0.0.1", true, false, true, "--service sts"));
        sts.SetScript("{}");
    }

    IAMConfiguration Bag() const
    {
        IAMConfiguration bag{IAMCredentials("", "", "")};
        bag.SetIdpHost("idp.example");
        bag.SetStsEndpointUrl(sts.Url(""));
        bag.SetCaFile(sdk_test::TestCerts().ca);
        bag.SetRegion("test-region-1");
        bag.SetStsConnectionTimeout(60000);
        return bag;
    }

    // saml_make.py's Base64 text for the attributes.
    std::string Assertion(const std::vector<std::string>& attrs, const std::string& extra = "")
    {
        const std::string out = home + "/assertion.b64";
        std::string cmd = "python3 " PLENTH_PEERS_DIR "/idp/saml_make.py --key " + IdpKey().key + " --cert " +
                          IdpKey().cert + " --out " + out + " " + extra;
        for (const std::string& a : attrs)
            cmd += " --attr '" + a + "'";
        EXPECT_EQ(0, plenth_test::RunCommand(cmd + " 2>&1")) << cmd;
        return sdk_test::ReadFile(out);
    }

    static std::string RoleValue(const std::string& first, const std::string& second)
    {
        return "Role=" + first + "," + second;
    }

    sdk_test::ServiceFake sts;
};

TEST_F(SamlExchange, RoleAndPrincipalEitherOrderUnsignedThreeFields)
{
    for (const std::string& value :
         {RoleValue(kRoleA, kIdp), RoleValue(kIdp, kRoleA), "Role= " + std::string(kIdp) + " , " + kRoleA + " "}) {
        sts.ClearRecords();
        filetest::RecordingLogger log{Talvik::Support::LOG_TRACE};
        TestSamlPlugin plugin(Bag(), {}, &log);
        plugin.assertion = Assertion({value, "Role=only-one-piece", "Role=a,b,c"});
        const Zyl::Auth::ZYLCredentials got = plugin.GetZYLCredentials();
        EXPECT_EQ(0u, got.GetZYLAccessKeyId().find("ASIAFAKE")) << got.GetZYLAccessKeyId();
        EXPECT_FALSE(got.GetZYLSecretKey().empty());
        EXPECT_FALSE(got.GetSessionToken().empty());
        EXPECT_EQ(Zyl::Auth::ZYLCredentials().GetExpiration(), got.GetExpiration());
        EXPECT_EQ("443", plugin.Arguments().at("idp_port"));
        // A second call answers from the cache.
        EXPECT_EQ(got, plugin.GetZYLCredentials());
        EXPECT_EQ(1, plugin.assertionCalls);

        const std::vector<sdk_test::Recorded> records = sts.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_FALSE(sdk_test::HasHeaderName(records[0].headers, "Authorization"));
        const std::string& body = records[0].body;
        EXPECT_EQ(Zyl::Utils::StringUtils::URLEncode(kRoleA), Param(body, "RoleQrn"));
        EXPECT_EQ(Zyl::Utils::StringUtils::URLEncode(kIdp), Param(body, "PrincipalQrn"));
        EXPECT_EQ(Zyl::Utils::StringUtils::URLEncode(plugin.assertion.c_str()), Param(body, "SAMLAssertion"));
        size_t fields = 0;
        for (char c : body)
            fields += c == '&';
        EXPECT_EQ(4u, fields) << body;  // Action, the three fields, Version
        EXPECT_EQ("<absent>", Param(body, "DurationSeconds"));

        // Trace level: the role pair is logged, never the assertion or the issued secrets.
        bool rolesLogged = false;
        for (const std::string& line : log.lines) {
            rolesLogged = rolesLogged || line.find(std::string("Using RoleQrn: ") + kRoleA +
                                                   ", PrincipalQrn: " + kIdp) != std::string::npos;
            EXPECT_EQ(std::string::npos, line.find(plugin.assertion.substr(0, 40))) << line;
            EXPECT_EQ(std::string::npos, line.find(got.GetZYLSecretKey())) << line;
            EXPECT_EQ(std::string::npos, line.find(got.GetSessionToken())) << line;
        }
        EXPECT_TRUE(rolesLogged);
    }
}

TEST_F(SamlExchange, RoleChoiceAndDatabaseArguments)
{
    // Byte order: "B..." sorts before "a...".
    const std::string lower = "qrn:zyl:access::111122223333:role/analyst";
    const std::string upper = "qrn:zyl:access::111122223333:role/Zeta";
    const std::string both =
        Assertion({RoleValue(lower, kIdp), RoleValue(kIdp, upper), "RoleSessionName=session-user", "DbGroups=dev_a",
                   "DbGroups=ops", "DbGroups=dev_b", "ForceLowercase=false", "AutoCreate=TRUE"});
    {
        TestSamlPlugin plugin(Bag());
        plugin.assertion = both;
        plugin.GetZYLCredentials();
        EXPECT_EQ(Zyl::Utils::StringUtils::URLEncode(upper.c_str()), Param(sts.Records().back().body, "RoleQrn"));
        EXPECT_EQ("session-user", plugin.Arguments().at("dbuser"));
        EXPECT_EQ("dev_a,ops,dev_b", plugin.Arguments().at("dbgroups"));
        EXPECT_EQ(0u, plugin.Arguments().count("forcelowercase"));
        EXPECT_EQ("1", plugin.Arguments().at("autocreate"));
        const IAMCredentials saved = plugin.Saved();
        EXPECT_EQ("session-user", saved.GetDbUser());
        EXPECT_TRUE(saved.GetAutoCreate());
        EXPECT_FALSE(saved.GetForceLowercase());
    }
    {
        IAMConfiguration bag = Bag();
        bag.SetPreferredRole(lower);
        bag.SetDbUser("setting-user");
        bag.SetDbGroupsFilter("dev_.*");
        TestSamlPlugin plugin(bag);
        plugin.assertion = both;
        plugin.GetZYLCredentials();
        EXPECT_EQ(Zyl::Utils::StringUtils::URLEncode(lower.c_str()), Param(sts.Records().back().body, "RoleQrn"));
        EXPECT_EQ("setting-user", plugin.Arguments().at("dbuser"));
        // The connection's groups were absent: the assertion's, filtered.
        EXPECT_EQ("ops", plugin.Arguments().at("dbgroups"));
    }
    struct Filter {
        const char* filter;
        const char* groups;
    } filters[] = {{"dev", "dev_a,ops,dev_b"}, {"", "dev_a,ops,dev_b"}, {"ops|dev_a", "dev_b"}, {".*", nullptr}};
    for (const Filter& f : filters) {
        IAMConfiguration bag = Bag();
        bag.SetDbGroupsFilter(f.filter);
        TestSamlPlugin plugin(bag);
        plugin.assertion = both;
        plugin.GetZYLCredentials();
        if (f.groups == nullptr)
            EXPECT_EQ(0u, plugin.Arguments().count("dbgroups")) << f.filter;
        else
            EXPECT_EQ(f.groups, plugin.Arguments().at("dbgroups")) << f.filter;
    }
    // DbUser wins over the session name; flags in any case; no prefix on the elements.
    TestSamlPlugin plugin(Bag());
    plugin.assertion = Assertion(
        {RoleValue(kRoleB, kIdp), "DbUser=db-user", "RoleSessionName=s", "ForceLowercase=1", "AutoCreate=yes"},
        "--no-prefix");
    plugin.GetZYLCredentials();
    EXPECT_EQ("db-user", plugin.Arguments().at("dbuser"));
    EXPECT_EQ("1", plugin.Arguments().at("forcelowercase"));
    EXPECT_EQ(0u, plugin.Arguments().count("autocreate"));
}

TEST_F(SamlExchange, FailureTexts)
{
    const std::string valid = Assertion({RoleValue(kRoleA, kIdp)});
    const std::string prefix = "08S01 860 IAMConnectionError ";
    struct Case {
        const char* name;
        std::function<void(TestSamlPlugin&, IAMConfiguration&)> prepare;
        std::string text;
    } cases[] = {
        {"no idp_host", [](TestSamlPlugin& p, IAMConfiguration&) { p.Arguments().erase("idp_host"); },
         "Authentication failed, please verify that IDP_HOST is provided."},
        {"bad idp_host", [](TestSamlPlugin& p, IAMConfiguration&) { p.Arguments()["idp_host"] = "idp_1"; },
         "IDP_HOST contains invalid character(s)"},
        {"empty assertion", [](TestSamlPlugin& p, IAMConfiguration&) { p.assertion.clear(); },
         "Failed to retrieve SAML assertion. Please verify the connection settings."},
        {"not XML", [](TestSamlPlugin& p, IAMConfiguration&) { p.assertion = "bm90IDx4bWw="; }, "<parser>"},
        {"no usable role",
         [this](TestSamlPlugin& p, IAMConfiguration&) {
             p.assertion = Assertion({"Role=a,b,c", "DbUser=x"});
         },
         "No role found in the SAML assertion."},
        {"preferred role in other case",
         [](TestSamlPlugin& p, IAMConfiguration&) {
             p.Arguments()["preferred_role"] = "qrn:zyl:access::111122223333:role/analyst";
         },
         "Preferred role not found in the SAML assertion."},
        {"bad filter", [](TestSamlPlugin&, IAMConfiguration&) {}, "dbgroups_filter is not a valid regular expression."},
        {"signature broken",
         [this](TestSamlPlugin& p, IAMConfiguration&) {
             p.assertion = Assertion({RoleValue(kRoleA, kIdp)}, "--tamper");
         },
         "InvalidIdentityToken: The SAML assertion signature does not verify (HTTP response code: 400)"},
    };
    for (Case& c : cases) {
        IAMConfiguration bag = Bag();
        if (std::string(c.name) == "bad filter")
            bag.SetDbGroupsFilter("(dev");
        TestSamlPlugin plugin(bag);
        plugin.assertion =
            std::string(c.name) == "bad filter" ? Assertion({RoleValue(kRoleA, kIdp), "DbGroups=g"}) : valid;
        c.prepare(plugin, bag);
        const std::string got = Failure([&] { plugin.GetZYLCredentials(); });
        if (c.text == "<parser>") {
            EXPECT_EQ(0u, got.find(prefix + "XML_")) << got;
        } else {
            EXPECT_EQ(prefix + c.text, got) << c.name;
        }
        EXPECT_FALSE(plugin.CanUseCachedZylCredentials()) << c.name;
        EXPECT_EQ("", plugin.Saved().GetAccessId());
    }
}

}  // namespace

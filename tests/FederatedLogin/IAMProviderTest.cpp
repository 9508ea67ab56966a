// The credentials-provider base that plug-ins derive from, the URL check and
// the factory's creators, against a started SDK in a fresh HOME; the
// instance role comes from the scripted metadata fake.
#include <gtest/gtest.h>

#include <regex>

#include "FileTestUtil.h"
#include "HttpFakes.h"
#include "IAMCredentialsProvider.h"
#include "IAMAdfsCredentialsProvider.h"
#include "IAMBrowserAzureCredentialsProvider.h"
#include "IAMBrowserSamlCredentialsProvider.h"
#include "IAMExternalCredentialsProvider.h"
#include "IAMOktaCredentialsProvider.h"
#include "IAMFactory.h"
#include "IamTestUtil.h"
#include "core/Api.h"
#include "core/auth/DefaultZYLCredentialsProviderChain.h"
#include "core/auth/InstanceCredentialsProviders.h"

namespace {

using Talvik::DriverIamSupport::DriverIamSettings;
using Talvik::DriverIamSupport::IAMConfiguration;
using Talvik::DriverIamSupport::IAMCredentials;
using Talvik::DriverIamSupport::IAMCredentialsProvider;
using Talvik::DriverIamSupport::IAMFactory;
using Talvik::DriverIamSupport::IAMAdfsCredentialsProvider;
using Talvik::DriverIamSupport::IAMBrowserAzureCredentialsProvider;
using Talvik::DriverIamSupport::IAMBrowserSamlCredentialsProvider;
using Talvik::DriverIamSupport::IAMOktaCredentialsProvider;
using Talvik::DriverIamSupport::IAMExternalCredentialsProvider;
using Talvik::DriverIamSupport::IAMProfileCredentialsProvider;
using Zyl::Auth::ZYLCredentials;

// The latest time the system clock can express serves as the expiry of credentials that do not
// expire.
const std::chrono::system_clock::time_point kNever = std::chrono::system_clock::time_point::max();

// A plug-in that signs in on its first GetZYLCredentials: it saves platform
// credentials and what the assertion told about the database user.
class SigningInPlugin : public IAMCredentialsProvider {
public:
    SigningInPlugin(const std::string& in_user, const std::string& in_groups, bool in_lower, bool in_create)
        : IAMCredentialsProvider(nullptr, IAMConfiguration(IAMCredentials("", "", ""))),
          m_user(in_user), m_groups(in_groups), m_lower(in_lower), m_create(in_create)
    {
    }
    // Signs in only while the base has no usable keys. SaveSettings stores both keys, so a second
    // call skips the block and the base answers with what was saved.
    ZYLCredentials GetZYLCredentials() override
    {
        ++calls;
        if (!CanUseCachedZylCredentials()) {
            SaveSettings(ZYLCredentials("AKPLUGIN", "plugin-secret", "plugin-token"));
            // The database fields are set on the saved credentials directly, because SaveSettings
            // takes only the platform part.
            m_savedCredentials.SetDbUser(m_user);
            m_savedCredentials.SetDbGroups(m_groups);
            m_savedCredentials.SetForceLowercase(m_lower);
            m_savedCredentials.SetAutoCreate(m_create);
        }
        return IAMCredentialsProvider::GetZYLCredentials();
    }
    // Counts calls, not sign-ins: the tests read from it how often the base came through the
    // override.
    int calls = 0;

private:
    std::string m_user, m_groups;
    bool m_lower, m_create;
};

// The base as it stands, with the saved credentials reachable.
class BarePlugin : public IAMCredentialsProvider {
public:
    BarePlugin() : IAMCredentialsProvider(nullptr, IAMConfiguration(IAMCredentials("", "", ""))) {}
    // Returns a reference, so a test can write into the credentials that the base itself uses.
    IAMCredentials& Saved() { return m_savedCredentials; }
};

TEST(IamProviderBase, CachedCredentialsNeedBothKeysAndIgnoreExpiry)
{
    // One second after the start of 1970, and so long expired.
    const Zyl::Utils::DateTime past(std::chrono::system_clock::time_point(std::chrono::seconds(1)));
    // Usable means that both id and secret are there. The token does not matter, as "AK" with a
    // token but no secret is refused, and the last row is usable although it has expired.
    const struct {
        const char* id;
        const char* secret;
        const char* token;
        bool expired;
        bool usable;
    } cases[] = {{"", "", "", false, false},      {"AK", "", "tok", false, false}, {"", "SK", "", false, false},
                 {"AK", "SK", "", false, true},   {"AK", "SK", "tok", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "/" + c.secret);
        BarePlugin plugin;
        EXPECT_FALSE(plugin.CanUseCachedZylCredentials());
        ZYLCredentials saved(c.id, c.secret, c.token);
        if (c.expired)
            saved.SetExpiration(past);
        // Set before SaveSettings, to show that saving replaces the platform credentials and
        // leaves the database fields alone.
        plugin.Saved().SetDbUser("kept");
        plugin.SaveSettings(saved);
        EXPECT_EQ("kept", plugin.GetIAMCredentials().GetDbUser());
        EXPECT_EQ(c.usable, plugin.CanUseCachedZylCredentials());
        const ZYLCredentials answered = plugin.GetZYLCredentials();
        if (c.usable) {
            EXPECT_EQ(saved, answered);
        } else {
            // Without both keys the answer is wholly empty, not the half that was saved, and it
            // raises no error.
            EXPECT_EQ(ZYLCredentials(), answered);
            EXPECT_EQ(Zyl::Utils::DateTime(kNever), answered.GetExpiration());
        }
    }
}

TEST(IamProviderBase, ConnectionSettingsPassOnlyWhatTheLoginProduced)
{
    // A learned user with no groups and both flags off changes only the user.
    SigningInPlugin userOnly("learned", "", false, false);
    IAMCredentials target("", "", "");
    // These values are there before the login. The plug-in learned no groups and no flag, so
    // neither may be overwritten with an empty text or false.
    target.SetDbGroups("mine");
    target.SetAutoCreate(true);
    userOnly.GetConnectionSettings(target);
    // GetConnectionSettings fetches the credentials itself, so no caller has to sign in first.
    EXPECT_EQ(1, userOnly.calls);
    EXPECT_EQ("learned", target.GetDbUser());
    EXPECT_EQ("mine", target.GetDbGroups());
    EXPECT_FALSE(target.GetForceLowercase());
    EXPECT_TRUE(target.GetAutoCreate());
    // The access keys stay in the provider. Only the database fields are passed on to the target.
    EXPECT_EQ("", target.GetAccessId());

    // Everything learned reaches the target; nothing learned changes nothing.
    SigningInPlugin all("u2", "G1,G2", true, true);
    IAMCredentials full("", "", "");
    all.GetConnectionSettings(full);
    EXPECT_EQ("u2", full.GetDbUser());
    EXPECT_EQ("G1,G2", full.GetDbGroups());
    EXPECT_TRUE(full.GetForceLowercase());
    EXPECT_TRUE(full.GetAutoCreate());
    SigningInPlugin nothing("", "", false, false);
    IAMCredentials untouched("", "", "");
    untouched.SetDbUser("configured");
    // A flag that the login did not set cannot clear one that was configured: it can turn true
    // here but not back to false.
    untouched.SetForceLowercase(true);
    nothing.GetConnectionSettings(untouched);
    EXPECT_EQ("configured", untouched.GetDbUser());
    EXPECT_TRUE(untouched.GetForceLowercase());

    // The saved login is reused by later calls, however old it is.
    const IAMCredentials copy = all.GetIAMCredentials();
    // The first call came from GetConnectionSettings and the second from GetIAMCredentials. The
    // second found saved keys and did not sign in again.
    EXPECT_EQ(2, all.calls);
    EXPECT_EQ("AKPLUGIN", copy.GetAccessId());
    EXPECT_EQ("plugin-secret", copy.GetSecretKey());
    EXPECT_EQ("plugin-token", copy.GetSessionToken());
    EXPECT_EQ("u2", copy.GetDbUser());
    EXPECT_EQ("AKPLUGIN", all.GetZYLCredentials().GetZYLAccessKeyId());
}

TEST(IamProviderBase, ValidateUrlMatchesTheWholeText)
{
    const std::regex pattern("^(https)://[-a-zA-Z0-9+&@#/%?=~_!:,.']*[-a-zA-Z0-9+&@#/%=~_']");
    const struct {
        std::string url;
        bool valid;
    } cases[] = {
        {"https://login.example.com:8443/adfs/ls/idpinitiatedsignon.aspx?loginToRp=urn:x&b=2", true},
        {"https://h", true},
        {"https://h/path#frag'", true},
        {"https://h/~u/a+b@c%20d", true},
        {"http://login.example.com:8443/adfs?a=1&b=2", false},
        {"HTTPS://login.example.com:8443/adfs?a=1&b=2", false},
        {"Https://login.example.com/", false},
        {"https://login.example.com/a b", false},
        {"https://login.example.com/adfs?", false},
        {"https://login.example.com/adfs.", false},
        {"https://login.example.com/adfs!", false},
        {"https://login.example.com:", false},
        {"https://login.example.com/a,", false},
        {"https://", false},
        {"", false},
        {" https://h", false},
        {"https://h\n", false},
        {"https://h/\"x", false},
        {"https://h/<script>", false},
        {"xhttps://h", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Checks the table against the pattern first. ValidateURL is then held to the same
        // answers, so the two cannot drift apart unnoticed.
        EXPECT_EQ(c.valid, std::regex_match(c.url, pattern));
        // A good URL gives true and a bad one throws. The inner expectation would catch a plain
        // false, which a caller might overlook.
        const iam_test::Caught caught =
            iam_test::CatchError([&] { EXPECT_TRUE(IAMCredentialsProvider::ValidateURL(c.url)); });
        EXPECT_EQ(!c.valid, caught.thrown);
        if (caught.thrown) {
            EXPECT_EQ("08S01 860 IAMConnectionError LOGIN_URL is not a valid URL starting with https://.",
                      caught.Line());
        }
    }
    // A long URL is scanned, not backtracked.
    EXPECT_TRUE(IAMCredentialsProvider::ValidateURL("https://h/" + std::string(4 << 20, 'a')));
    // 4 << 20 gives 4194304 characters, and only the question mark after them makes the URL
    // invalid. The whole text has to be read before it can be refused, which is the costly case
    // for a matcher that backtracks.
    EXPECT_TRUE(iam_test::CatchError([] {
                    IAMCredentialsProvider::ValidateURL("https://h/" + std::string(4 << 20, 'a') + "?");
                }).thrown);
}

class IamFactory : public iam_test::IamEnvTest {
protected:
    // The base sets up the environment first, so that the SDK starts with the test's variables and
    // not with those of the user.
    void SetUp() override
    {
        IamEnvTest::SetUp();
        Zyl::InitAPI(options);
    }
    void TearDown() override { Zyl::ShutdownAPI(options); }

    // The same object goes to InitAPI and ShutdownAPI, which is why it is a member.
    Zyl::SDKOptions options;
    // Keeps the logged lines, so that a test can search them for secrets.
    filetest::RecordingLogger log;
};

// The pointer cast gives null for a provider of another type, so this tests the type without
// asking for credentials.
bool IsDefaultChain(const IAMFactory::ProviderPtr& p)
{
    return std::dynamic_pointer_cast<Zyl::Auth::DefaultZYLCredentialsProviderChain>(p) != nullptr;
}

TEST_F(IamFactory, StaticAndDefaultCreators)
{
    IAMConfiguration config(IAMCredentials("AKSTATIC", "static-secret", "static-token"));
    const auto fixed = IAMFactory::CreateStaticCredentialsProvider(config);
    EXPECT_EQ(ZYLCredentials("AKSTATIC", "static-secret", "static-token"), fixed->GetZYLCredentials());
    EXPECT_EQ(Zyl::Utils::DateTime(kNever), fixed->GetZYLCredentials().GetExpiration());
    // Three empty texts are no error at this point: the provider is made and answers with empty
    // credentials.
    const auto empty = IAMFactory::CreateStaticCredentialsProvider(IAMConfiguration(IAMCredentials("", "", "")));
    EXPECT_TRUE(empty->GetZYLCredentials().IsEmpty());

    // Set before the chain is made. The chain is expected to find these keys in the environment.
    env.Set("ZYL_ACCESS_KEY_ID", "AKENV");
    env.Set("ZYL_SECRET_ACCESS_KEY", "env-secret");
    const auto chain = IAMFactory::CreateDefaultCredentialsProvider();
    ASSERT_TRUE(IsDefaultChain(chain));
    EXPECT_EQ("AKENV", chain->GetZYLCredentials().GetZYLAccessKeyId());
    EXPECT_EQ("env-secret", chain->GetZYLCredentials().GetZYLSecretKey());
}

TEST_F(IamFactory, CreateCredentialsProviderChoosesByAuthType)
{
    // Type 0 and the numbers that no creator claims all end at the default chain. The keys are
    // filled in to show that these types ignore them.
    for (int authType : {0, 5, -1, 99}) {
        DriverIamSettings settings;
        settings.m_authType = authType;
        settings.m_accessKeyId = "AKIGNORED";
        settings.m_secretAccessKey = "ignored-secret";
        EXPECT_TRUE(IsDefaultChain(IAMFactory::CreateCredentialsProvider(settings, log))) << authType;
    }

    DriverIamSettings keys;
    keys.m_authType = 1;
    keys.m_accessKeyId = "AK1";
    keys.m_secretAccessKey = "sk1";
    keys.m_sessionToken = "st1";
    auto fixed = IAMFactory::CreateCredentialsProvider(keys, log);
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<Zyl::Auth::SimpleZYLCredentialsProvider>(fixed));
    EXPECT_EQ(ZYLCredentials("AK1", "sk1", "st1"), fixed->GetZYLCredentials());

    // Type 1 without keys stays with the fixed provider and hands out empty credentials. It does
    // not fall back to the default chain, which might sign in as somebody else.
    DriverIamSettings noKeys;
    noKeys.m_authType = 1;
    fixed = IAMFactory::CreateCredentialsProvider(noKeys, log);
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<Zyl::Auth::SimpleZYLCredentialsProvider>(fixed));
    EXPECT_EQ(ZYLCredentials("", "", ""), fixed->GetZYLCredentials());

    // Only the kind of provider is checked for type 4. Its credentials are read in the
    // IamFactoryInstance test, where a metadata server answers.
    DriverIamSettings instance;
    instance.m_authType = 4;
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Zyl::Auth::InstanceProfileCredentialsProvider>(
                           IAMFactory::CreateCredentialsProvider(instance, log)));
}

TEST_F(IamFactory, ProfileAndPluginKinds)
{
    // Type 2 takes the profile by name, and the name must arrive in the provider unchanged.
    DriverIamSettings profile;
    profile.m_authType = 2;
    profile.m_profileName = "dev";
    auto made = std::dynamic_pointer_cast<IAMProfileCredentialsProvider>(
        IAMFactory::CreateCredentialsProvider(profile, log));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("dev", made->GetProfileName());

    // A name with blanks is no known plug-in: the external one, which needs no argument.
    DriverIamSettings plugin;
    plugin.m_authType = 3;
    // The name is not trimmed, so this is not the "okta" used further down.
    plugin.m_pluginName = " Okta ";
    // A marker that does not occur elsewhere, for the search through the log at the end of the
    // test.
    plugin.m_clientSecret = "client-secret-777";
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMExternalCredentialsProvider>(
                           IAMFactory::CreateCredentialsProvider(plugin, log)));
    // An empty bag is enough for the direct creators, since the tests look at the type and ask for
    // no sign-in.
    IAMConfiguration bag{IAMCredentials("", "", "")};
    plugin.m_pluginName = "BrowserSaml";
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMBrowserSamlCredentialsProvider>(
                           IAMFactory::CreateCredentialsProvider(plugin, log)));
    // The direct creator must give the same type as the choice by name. The pairs below repeat
    // this for the other plug-ins.
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMBrowserSamlCredentialsProvider>(
                           IAMFactory::CreateBrowserSamlCredentialsProvider(&log, bag)));
    plugin.m_pluginName = "browserazuread";
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMBrowserAzureCredentialsProvider>(
                           IAMFactory::CreateCredentialsProvider(plugin, log)));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMBrowserAzureCredentialsProvider>(
                           IAMFactory::CreateBrowserAzureCredentialsProvider(&log, bag)));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMExternalCredentialsProvider>(
                           IAMFactory::CreateExternalCredentialsProvider(&log, bag)));
    // An empty plug-in name is AD FS.
    plugin.m_pluginName = "";
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMAdfsCredentialsProvider>(
                           IAMFactory::CreateCredentialsProvider(plugin, log)));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMAdfsCredentialsProvider>(
                           IAMFactory::CreateAdfsCredentialsProvider(&log, bag)));
    plugin.m_pluginName = "okta";
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMOktaCredentialsProvider>(
                           IAMFactory::CreateCredentialsProvider(plugin, log)));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<IAMOktaCredentialsProvider>(
                           IAMFactory::CreateOktaCredentialsProvider(&log, bag)));
    // The log has by now been handed to every creator call of this test that takes one. No line
    // may contain the client secret.
    for (const std::string& line : log.lines)
        EXPECT_EQ(std::string::npos, line.find("client-secret-777")) << line;
}

// The compute instance's role from the metadata fake.
class IamFactoryInstance : public IamFactory {
protected:
    // Calls the SetUp of IamEnvTest and not that of IamFactory, because the latter would start the
    // SDK at once. The fake must run and the variables must be set before InitAPI.
    void SetUp() override
    {
        IamEnvTest::SetUp();
        // The second argument is false, so this fake speaks plain HTTP.
        ASSERT_TRUE(fake.Start("127.0.0.1", false, false, true));
        // The answers follow the order of the lookup: a session token, the name of the role, then
        // the credentials under that name. The name ends in a line break, which must be cut off or
        // the third path would not match. The credentials are JSON inside a JSON string, hence the
        // escaped quotes.
        fake.SetScript(
            R"({"PUT /latest/api/token": [{"status": 200, "body": "iam-imds-tok"}],
                "GET /latest/meta-data/iam/security-credentials": [{"status": 200, "body": "login-role\n"}],
                "GET /latest/meta-data/iam/security-credentials/login-role": [{"status": 200, "body": )"
            R"("{\"Code\": \"Success\", \"AccessKeyId\": \"AKINSTANCE\", )"
            R"(\"SecretAccessKey\": \"instance-secret\", \"Token\": \"instance-token\", )"
            R"(\"Expiration\": \"2999-01-01T00:00:00Z\"}"}]})");
        env.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT", fake.Url(""));
        env.Unset("ZYL_NODEX_METADATA_DISABLED");
        Zyl::InitAPI(options);
    }

    // Outlives the SDK: TearDown shuts the SDK down before the members of the fixture are
    // destroyed.
    sdk_test::ServiceFake fake;
};

TEST_F(IamFactoryInstance, InstanceRoleComesFromTheMetadataService)
{
    const auto provider = IAMFactory::CreateInstanceProfileCredentialsProvider();
    ASSERT_NE(nullptr, std::dynamic_pointer_cast<Zyl::Auth::InstanceProfileCredentialsProvider>(provider));
    // The values can only come from the scripted role, as the test sets no keys of its own.
    const ZYLCredentials credentials = provider->GetZYLCredentials();
    EXPECT_EQ("AKINSTANCE", credentials.GetZYLAccessKeyId());
    EXPECT_EQ("instance-secret", credentials.GetZYLSecretKey());
    EXPECT_EQ("instance-token", credentials.GetSessionToken());
    size_t roleReads = 0;
    // The comparison adds 1 for a matching path and 0 for any other.
    for (const auto& r : fake.Records())
        roleReads += r.path == "/latest/meta-data/iam/security-credentials/login-role";
    // Making the provider and asking it once must cost a single read of the role's credentials,
    // not one for each step.
    EXPECT_EQ(1u, roleReads);
}

}  // namespace

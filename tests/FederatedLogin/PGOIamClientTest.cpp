// The driver's login client up to its first service request: the SDK
// start-up count, the SSL check, the provider choice, the settings bag, the
// host name's labels, the service-client configuration, the cluster request
// and every failure that comes before a request. Requests that do go out meet
// a closed loopback port; no test reaches the network.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <regex>
#include <thread>
#include <vector>

#include "FileTestUtil.h"
#include "IamTestUtil.h"
#include "PGOIamClient.h"
#include "PGOProductUtils.h"
#include "core/Api.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/client/ClientConfiguration.h"
#include "core/http/HttpClientFactory.h"
#include "core/http/standard/StandardHttpRequest.h"
#include "plenth/PlenthErrors.h"
#include "plenth/model/ClusterCredentials.h"

namespace Talvik {
namespace PostgreSQLODBC {

// The tests' view of the client's private steps.
struct PGOIamClientInspector {
    using ProviderPtr = std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider>;
    // Plain copy of the three labels, so that tests outside this struct need not name the client's
    // own HostLabels type.
    struct Host {
        bool serverless;
        std::string cluster;
        std::string region;
    };

    static void Validate(PGOIamClient& c) { c.ValidateConnectionAttributes(); }
    static std::string Infer(PGOIamClient& c) { return c.InferCredentialsProvider(); }
    static DriverIamSupport::IAMConfiguration Bag(PGOIamClient& c, const std::string& kind)
    {
        return c.CreateIAMConfiguration(kind);
    }
    static Host ParseHost(const PGOIamClient& c)
    {
        const PGOIamClient::HostLabels h = c.ParseHost();
        return {h.m_serverless, h.m_clusterLabel, h.m_regionLabel};
    }
    // Parses the host name anew on each call and hands the labels on, so the region in the
    // returned configuration comes from the same parsing step that ParseHost exposes.
    static Zyl::Client::ClientConfiguration ClientConfig(const PGOIamClient& c)
    {
        return c.MakeClientConfiguration(c.ParseHost());
    }
    // Builds and serialises the request without sending it, so the tests can compare its members
    // with no credentials and no service.
    static std::string ClusterPayload(const PGOIamClient& c)
    {
        return c.MakeClusterCredentialsRequest(c.ParseHost()).SerializePayload();
    }
    // Enters the cluster step directly with a provider of the test's choice, null included.
    // Connect would run the SSL check and make its own provider first, so a null provider could
    // not be passed in that way.
    static void Cluster(PGOIamClient& c, const ProviderPtr& p) { c.GetClusterCredentials(p); }
    static void Serverless(PGOIamClient& c, const ProviderPtr& p) { c.GetServerlessCredentials(p); }
    static void ThrowError(PGOIamClient& c, const Zyl::Plenth::PlenthError& e) { c.ThrowExceptionWithError(e); }
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

namespace {

using Talvik::DriverIamSupport::IAMConfiguration;
using Talvik::PostgreSQLODBC::PGOCredentials;
using Talvik::PostgreSQLODBC::PGOIamClient;
using Talvik::PostgreSQLODBC::PGOIamClientInspector;
using Talvik::PostgreSQLODBC::PGOSettings;
using Talvik::Support::Variant;
using iam_test::CatchError;
using iam_test::W;
using Inspect = PGOIamClientInspector;

// The whole rendered error, prefix included, so a change of state, error type or wording all fail
// the comparison.
const char kSslText[] = "08S01 101 PGOConnectionError [SQLState 08S01] IAM Authentication requires SSL connection.";

// Prefix of the errors the client raises itself. Errors raised while a provider is made or asked
// carry IAMConnectionError instead, and the tests spell those out in full.
std::string ConnError(const std::string& text) { return "08S01 101 PGOConnectionError [SQLState 08S01] " + text; }

// Whether the SDK runs: its HTTP factory is installed only then.
bool SdkRunning() { return Zyl::Http::CreateHttpClient(Zyl::Client::ClientConfiguration()) != nullptr; }

// Fixture holding settings that describe a valid cluster login, which each test then bends in one
// respect. The tests change settings first and build a new client afterwards, so none of them
// depends on whether a living client notices later changes.
class IamClient : public iam_test::IamEnvTest {
protected:
    void SetUp() override
    {
        IamEnvTest::SetUp();
        // This mode passes the SSL check, and the server name below has enough labels to yield the
        // cluster examplecluster and the region us-west-2. Tests that expect an earlier failure
        // have to override one of these values.
        settings.m_sslMode = "verify-full";
        settings.m_port = 5439;
        settings.m_database = "dev";
        settings.m_server = "examplecluster.abc123xyz789.us-west-2.plenth.zylcloud.example";
        // A bound socket that never listens: connections to it are refused at once.
        closedPort = socket(AF_INET, SOCK_STREAM, 0);
        // Value initialisation leaves sin_port at 0, which asks the kernel for a free port. Tests
        // running side by side therefore do not collide on a fixed number.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // In and out parameter: getsockname reads the buffer size from it and writes back the size
        // of the address.
        socklen_t length = sizeof(address);
        ASSERT_EQ(0, bind(closedPort, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        // Overwrites the address with the one really bound; before this call the port in it is
        // still 0 and the URL below would be useless.
        ASSERT_EQ(0, getsockname(closedPort, reinterpret_cast<sockaddr*>(&address), &length));
        // The port is kept in network byte order and has to be converted before it is printed. The
        // scheme must be https, since an http endpoint would be refused before any connection is
        // tried.
        closedUrl = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        settings.m_endpointUrl = W(closedUrl);
        env.Set("ZYL_RETRY_MODE", "standard");
        // A refused connection counts as worth retrying, so more attempts would only add waiting
        // time to each test that meets the closed port.
        env.Set("ZYL_MAX_ATTEMPTS", "1");
    }
    // The socket stays bound until here, so no other process can take the port and start listening
    // on it while a test runs.
    void TearDown() override { close(closedPort); }

    // The login's request met the closed port.
    static bool Refused(const iam_test::Caught& in_caught)
    {
        // Code 7 is curl's "could not connect". Seeing it proves that the login passed all its
        // local checks and got as far as opening a connection.
        return in_caught.Line() == ConnError("curlCode: 7, Couldn't connect to server");
    }

    int closedPort = -1;
    std::string closedUrl;
    PGOSettings settings;
    // Records from trace level up, so both the ENTRANCE and the DEBUG lines are kept. All clients
    // of a test share it, and a test that counts lines per case must clear it before building the
    // client.
    filetest::RecordingLogger log{Talvik::Support::LOG_TRACE};
};

TEST_F(IamClient, SdkStartsWithTheFirstClientAndStopsAfterTheLast)
{
    // Holds only if no client is left over from an earlier test, because the start-up count
    // belongs to the process and not to the fixture.
    EXPECT_FALSE(SdkRunning());
    {
        auto first = std::make_unique<PGOIamClient>(settings, &log);
        EXPECT_TRUE(SdkRunning());
        auto second = std::make_unique<PGOIamClient>(settings, &log);
        // The client that started the SDK goes first while another still lives. Stopping must
        // depend on the count and not on which client did the starting, or second would be left
        // without a running SDK.
        first.reset();
        EXPECT_TRUE(SdkRunning());
        second.reset();
        EXPECT_FALSE(SdkRunning());
    }
    // A later login starts it again.
    PGOIamClient again(settings, &log);
    EXPECT_TRUE(SdkRunning());
}

// The client's SDK start-up runs over the cloud runtime: the handle and its
// default objects exist while a client lives, and the elliptic-curve signer
// signs through the runtime's own signer.
TEST_F(IamClient, SdkStartUpRunsOverTheCloudRuntime)
{
    {
        PGOIamClient client(settings, &log);
        ASSERT_NE(nullptr, Zyl::GetApiHandle());
        EXPECT_NE(nullptr, Zyl::GetDefaultClientBootstrap());
        EXPECT_NE(nullptr, Zyl::GetDefaultTlsConnectionOptions());

        auto credentials = std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
            Zyl::Auth::ZYLCredentials("AKIDV4A", "v4a/secret+key", "v4a-token"));
        // The asymmetric algorithm is what brings the runtime into play; the region argument
        // becomes a region set and not part of the key's scope.
        Zyl::Client::ZYLAuthV4Signer signer(credentials, "svc", "test-region-1",
                                            Zyl::Client::ZYLAuthV4Signer::PayloadSigningPolicy::AsRequested,
                                            true, Zyl::Auth::ZYLSigningAlgorithm::AsymmetricSignatureV4);
        Zyl::Http::Standard::StandardHttpRequest request("https://svc.example/a?b=2",
                                                         Zyl::Http::HttpMethod::GET);
        ASSERT_TRUE(signer.SignRequest(request));
        const std::string authorization = request.GetHeaderValue("authorization");
        // The scope is date, service and terminator with no region in it, unlike the symmetric
        // variant. An ECDSA signature varies from run to run and in length, so the pattern accepts
        // 16 or more hex digits followed by optional asterisks as padding, and no fixed value can
        // be compared.
        EXPECT_TRUE(std::regex_match(authorization,
                                     std::regex("ZYL4-ECDSA-P256-SHA256 Credential=AKIDV4A/\\d{8}/svc/zyl4_request, "
                                                "SignedHeaders=[a-z0-9;-]+, Signature=[0-9a-f]{16,}\\**")))
            << authorization;
        // The region left out of the scope travels in this header instead.
        EXPECT_EQ("test-region-1", request.GetHeaderValue("x-vrz-region-set"));
        EXPECT_EQ("v4a-token", request.GetHeaderValue("x-vrz-security-token"));
    }
    // Checked outside the block, after the client's destructor has run: as the last client it must
    // take the handle and the default objects down with it.
    EXPECT_EQ(nullptr, Zyl::GetApiHandle());
    EXPECT_EQ(nullptr, Zyl::GetDefaultClientBootstrap());
}

TEST_F(IamClient, EightThreadsShareTheStartUp)
{
    std::atomic<int> running{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each round makes its own copy of the settings and its own client, so the threads only
        // read the shared fixture. What they really contend for is the SDK's start-up count, which
        // goes up and down 160 times in changing order.
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                PGOSettings own = settings;
                // Null is a valid logger here, and it keeps the threads away from the shared
                // recorder.
                PGOIamClient client(own, nullptr);
                // While its own client lives, a thread must find the SDK running, whatever clients
                // the other threads destroy at that moment.
                running += SdkRunning() ? 1 : 0;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // 8 threads times 20 rounds. A smaller number means that some client was alive while the SDK
    // was stopped.
    EXPECT_EQ(160, running.load());
    EXPECT_FALSE(SdkRunning());
}

// The services that take keys and hand out database passwords are never
// spoken to in plain text: the connect stops before any provider or request.
TEST_F(IamClient, OnlyHttpsEndpointsPass)
{
    // A mode that passes the SSL check, so a refusal below can only come from the endpoint check.
    settings.m_sslMode = "verify-ca";
    const struct {
        const char* endpoint;
        const char* sts;
        const char* refused;  // null: passes
    } cases[] = {
        {"https://127.0.0.1:1", "HTTPS://sts.example", nullptr},
        {"svc.example:443", "", nullptr},
        {"http://127.0.0.1:1", "", "EndpointUrl must be an https URL: federated login sends and receives credentials "
                                   "there, and http would carry them unencrypted (http://127.0.0.1:1)."},
        {"", "HTTP://sts.example", "StsEndpointUrl must be an https URL: federated login sends and receives "
                                   "credentials there, and http would carry them unencrypted (HTTP://sts.example)."},
        {"ftp://svc.example", "", "EndpointUrl must be an https URL: federated login sends and receives credentials "
                                  "there, and ftp would carry them unencrypted (ftp://svc.example)."},
    };
    for (const auto& c : cases) {
        settings.m_endpointUrl = W(c.endpoint);
        settings.m_stsEndpointUrl = W(c.sts);
        PGOIamClient client(settings, &log);
        // Calls the check alone; with Connect, the rows that pass would go on to look for
        // credentials and fail there.
        const iam_test::Caught caught = CatchError([&] { Inspect::Validate(client); });
        if (c.refused == nullptr)
            EXPECT_FALSE(caught.thrown) << c.endpoint << " " << c.sts << ": " << caught.Line();
        else
            EXPECT_EQ(ConnError(c.refused), caught.Line());
    }
}

TEST_F(IamClient, OnlyEncryptingSslModesPass)
{
    for (const char* mode : {"require", "verify-ca", "verify-full"}) {
        settings.m_sslMode = mode;
        PGOIamClient client(settings, &log);
        // Only the check is run, because a full Connect would continue past it and throw for
        // another reason.
        EXPECT_FALSE(CatchError([&] { Inspect::Validate(client); }).thrown) << mode;
    }
    // The comparison is exact. "prefer" and "allow" are out because they permit a plain
    // connection, and so are near misses: "Require" by its case, "verify_ca" by its underscore,
    // "verify-full " by its trailing space, and the empty mode.
    for (const char* mode : {"disable", "allow", "prefer", "", "Require", "verify_ca", "verify-full "}) {
        settings.m_sslMode = mode;
        // A plug-in kind would fail differently: the check comes before any provider.
        settings.m_pluginName = "okta";
        PGOIamClient client(settings, &log);
        EXPECT_EQ(kSslText, CatchError([&] { client.Connect(); }).Line()) << "[" << mode << "]";
        // A refused login leaves the client's result empty, so nothing half filled can be picked
        // up afterwards.
        EXPECT_EQ("", client.GetCredentials().GetDbUser());
    }
}

TEST_F(IamClient, ProviderKindFromTheSettings)
{
    // With an empty type the first match wins: plug-in name, instance profile, profile name, then
    // both static keys; one key alone gives "". The type "Profile" only decides between instance
    // profile and named profile, so plug-in and keys do not count and the row with neither gives
    // "". Any other type shown is returned as written, even "Chain" or the lower-case "profile".
    const struct {
        const char* authType;
        const char* plugin;
        bool instance;
        const char* profile;
        const char* accessKey;
        const char* secretKey;
        const char* kind;
    } cases[] = {
        {"", "", false, "", "", "", ""},
        {"", "", false, "", "AK", "SK", "Static"},
        {"", "", false, "", "AK", "", ""},
        {"", "", false, "", "", "SK", ""},
        {"", "okta", true, "dev", "AK", "SK", "Plugin"},
        {"", "", true, "dev", "AK", "SK", "InstanceProfile"},
        {"", "", false, "dev", "AK", "SK", "Profile"},
        {"Profile", "", true, "dev", "", "", "InstanceProfile"},
        {"Profile", "", false, "dev", "", "", "Profile"},
        {"Profile", "okta", false, "", "AK", "SK", ""},
        {"profile", "", false, "dev", "", "", "profile"},
        {"Static", "okta", true, "dev", "", "", "Static"},
        {"InstanceProfile", "", false, "", "", "", "InstanceProfile"},
        {"Plugin", "", false, "", "AK", "SK", "Plugin"},
        {"Chain", "", false, "", "AK", "SK", "Chain"},
    };
    // All six inputs are written for each row, so nothing from the row before can influence the
    // choice.
    for (const auto& c : cases) {
        settings.m_authType = c.authType;
        settings.m_pluginName = c.plugin;
        settings.m_instanceProfile = c.instance;
        settings.m_profile = c.profile;
        settings.m_accessKeyId = c.accessKey;
        settings.m_secretAccessKey = c.secretKey;
        PGOIamClient client(settings, &log);
        EXPECT_EQ(c.kind, Inspect::Infer(client))
            << c.authType << "|" << c.plugin << "|" << c.instance << "|" << c.profile << "|" << c.accessKey;
    }
}

TEST_F(IamClient, ConnectLogsTheKindThenMakesTheProvider)
{
    // An empty kind is logged as "Default". "Chain" and the lower-case "profile" name no special
    // provider and end in the default chain as well. " Okta " gets as far as that plug-in's check
    // for a host, which shows that the name is trimmed and its case ignored, while the log names
    // the kind and not the plug-in.
    const struct {
        const char* authType;
        const char* plugin;
        const char* profile;
        const char* logged;
        const char* error;
    } cases[] = {
        {"", "", "", "IAM AuthType: Default", "no credentials"},
        {"Chain", "", "", "IAM AuthType: Chain", "no credentials"},
        {"profile", "", "dev", "IAM AuthType: profile", "no credentials"},
        {"", " Okta ", "", "IAM AuthType: Plugin",
         "08S01 860 IAMConnectionError Authentication failed, please verify that IDP_HOST is provided."},
        {"", "NoSuchIdp", "", "IAM AuthType: Plugin",
         "08S01 860 IAMConnectionError Failed to retrieve SAML assertion. Please verify the connection settings."},
        {"Profile", "", "dev", "IAM AuthType: Profile", "08S01 860 IAMConnectionError No ZYL profile found: dev"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        settings.m_authType = c.authType;
        settings.m_pluginName = c.plugin;
        settings.m_profile = c.profile;
        // The kind line is counted per client, so lines from earlier rows must go first.
        log.lines.clear();
        PGOIamClient client(settings, &log);
        const iam_test::Caught caught = CatchError([&] { client.Connect(); });
        ASSERT_TRUE(caught.thrown);
        // A marker in the table and not the message itself: the real text is long and compared
        // only by its beginning, so anything after the list of places may vary.
        if (std::string(c.error) == "no credentials") {
            // The default chain found nothing in the fresh HOME: it says where
            // it looked, and no request goes out unsigned.
            EXPECT_EQ(0u, caught.Line().find(ConnError(
                          "No credentials for federated login were found. Tried the AccessKeyID and SecretAccessKey "
                          "settings, the environment variables ZYL_ACCESS_KEY_ID and ZYL_SECRET_ACCESS_KEY, the "
                          "shared credentials and config files, a credential process, a web identity token file, "
                          "single sign-on")))
                << caught.Line();
        } else {
            EXPECT_EQ(c.error, caught.Line());
        }
        // The line must appear exactly once although the login fails, which shows that the kind is
        // logged before the provider can throw.
        size_t kindLines = 0;
        for (const std::string& l : log.Of("DEBUG"))
            kindLines += l == std::string("DEBUG Talvik::PostgreSQLODBC::PGOIamClient::Connect: ") + c.logged;
        EXPECT_EQ(1u, kindLines);
    }
}

// Fills nearly every setting at once, then checks which of them reach the bag for each kind.
// Values that belong to another kind must stay out even though they are set.
TEST_F(IamClient, SettingsBagPerKind)
{
    settings.m_dbUser = "dbuser";
    // A non-ASCII name, given as UTF-8 bytes and stored wide, has to come back as the same bytes;
    // an ASCII one would not show a wrong conversion.
    settings.m_dbGroups = W("Gr\xC3\xBCn,Blau");
    settings.m_forceLowercase = true;
    settings.m_autoCreate = true;
    settings.m_stsEndpointUrl = W("https://sts.local:1");
    settings.m_endpointUrl = W("https://svc.local:2");
    settings.m_authProfile = "ap";
    settings.m_user = "uid";
    settings.m_password = "pwd";
    settings.m_caFile = "/ca.pem";
    settings.m_accessKeyId = "AK";
    settings.m_secretAccessKey = "SK";
    settings.m_sessionToken = "ST";
    settings.m_region = "eu-1";
    settings.m_profile = "dev";
    // Spaces and capitals are there on purpose: the bag must hold "azuread".
    settings.m_pluginName = "  AzureAD ";
    settings.m_idpHost = W("idp.example");
    settings.m_idpPort = 8443;
    settings.m_idpTenant = "tenant";
    settings.m_clientSecret = "csecret";
    settings.m_clientId = "cid";
    settings.m_idpResponseTimeout = 30;
    settings.m_loginUrl = "https://login";
    settings.m_listenPort = 7890;
    settings.m_appId = W("appid");
    settings.m_preferredRole = W("role");
    settings.m_sslInsecure = true;
    settings.m_partnerSpid = "spid";
    settings.m_loginToRp = "rp";
    settings.m_appName = "app";
    settings.m_dbGroupsFilter = "filter";
    settings.m_webIdentityToken = "jwt";
    settings.m_providerName = "provider";
    // Sets only the flag for proxying identity provider traffic. No proxy host is given, so the
    // bag reports the flag as true and still says that no HTTPS proxy is in use.
    settings.m_idpUseHttpsProxy = true;
    PGOIamClient client(settings, &log);

    for (const char* kind : {"", "Static", "Profile", "InstanceProfile", "Plugin"}) {
        SCOPED_TRACE(kind);
        const IAMConfiguration bag = Inspect::Bag(client, kind);
        EXPECT_EQ("dbuser", bag.GetDbUser());
        EXPECT_EQ("Gr\xC3\xBCn,Blau", bag.GetDbGroups());
        EXPECT_TRUE(bag.GetForceLowercase());
        EXPECT_TRUE(bag.GetAutoCreate());
        EXPECT_EQ("https://sts.local:1", bag.GetStsEndpointUrl());
        EXPECT_EQ("https://svc.local:2", bag.GetEndpointUrl());
        EXPECT_EQ("ap", bag.GetAuthProfile());
        // The timeout was not set, so this is the default in milliseconds.
        EXPECT_EQ(60000, bag.GetStsConnectionTimeout());
        EXPECT_EQ("uid", bag.GetUser());
        EXPECT_EQ("pwd", bag.GetPassword());
        EXPECT_EQ("/ca.pem", bag.GetCaFile());
        EXPECT_TRUE(bag.GetUseProxyIdpAuth());
        EXPECT_FALSE(bag.GetUsingHTTPSProxy());
        // A null variant means the setting was never put into the bag, which the typed getters
        // cannot tell from an empty string.
        EXPECT_EQ(Variant::VARIANT_NULL, bag.GetSetting("https_proxy_host").GetValueType());
        // The provider name stays out for all five kinds, the plug-in included, although it is set
        // above.
        EXPECT_EQ(Variant::VARIANT_NULL, bag.GetSetting("provider_name").GetValueType());
        const bool isStatic = std::string(kind) == "Static";
        // The keys are set in every round but handed over for "Static" alone. For "Profile" the
        // bag holds "dev" and no key, so a provider cannot pick up credentials that the chosen
        // kind does not use.
        EXPECT_EQ(isStatic ? "AK" : "", bag.GetAccessId());
        EXPECT_EQ(isStatic ? "SK" : "", bag.GetSecretKey());
        EXPECT_EQ(isStatic ? "ST" : "", bag.GetSessionToken());
        EXPECT_EQ(std::string(kind) == "Profile" ? "dev" : "", bag.GetProfileName());
        const bool isPlugin = std::string(kind) == "Plugin";
        // The region goes into the bag for plug-ins only; the other kinds leave it null.
        EXPECT_EQ(isPlugin ? Variant::VARIANT_WSTRING : Variant::VARIANT_NULL, bag.GetSetting("region").GetValueType());
        EXPECT_EQ(isPlugin ? Variant::VARIANT_WSTRING : Variant::VARIANT_NULL,
                  bag.GetSetting("plugin_name").GetValueType());
        if (isPlugin) {
            EXPECT_EQ("azuread", bag.GetPluginName());
            EXPECT_EQ("eu-1", bag.GetRegion());
            EXPECT_EQ("idp.example", bag.GetIdpHost());
            EXPECT_EQ(8443, bag.GetIdpPort());
            EXPECT_EQ("tenant", bag.GetIdpTenant());
            EXPECT_EQ("csecret", bag.GetClientSecret());
            EXPECT_EQ("cid", bag.GetClientId());
            EXPECT_EQ(30, bag.GetIdpResponseTimeout());
            EXPECT_EQ("https://login", bag.GetLoginURL());
            EXPECT_EQ(7890, bag.GetListenPort());
            EXPECT_EQ("appid", bag.GetAppId());
            EXPECT_EQ("role", bag.GetPreferredRole());
            EXPECT_TRUE(bag.GetSslInsecure());
            EXPECT_EQ("spid", bag.GetPartnerSpId());
            EXPECT_EQ("rp", bag.GetLoginToRp());
            EXPECT_EQ("app", bag.GetAppName());
            EXPECT_EQ("filter", bag.GetDbGroupsFilter());
            EXPECT_EQ("jwt", bag.GetWebIdentityToken());
        } else {
            EXPECT_EQ(Variant::VARIANT_NULL, bag.GetSetting("idp_host").GetValueType());
            EXPECT_EQ(Variant::VARIANT_NULL, bag.GetSetting("client_secret").GetValueType());
        }
    }
}

TEST_F(IamClient, SettingsBagTimeoutAndProxy)
{
    const struct {
        int64_t seconds;
        int64_t bag;
    } timeouts[] = {{0, 60000}, {-3, 60000}, {5, 5000}, {LLONG_MAX, LLONG_MAX}, {LLONG_MIN, 60000}};
    for (const auto& t : timeouts) {
        settings.m_stsConnectionTimeout = t.seconds;
        PGOIamClient client(settings, &log);
        EXPECT_EQ(t.bag, Inspect::Bag(client, "").GetStsConnectionTimeout()) << t.seconds;
    }

    // It is the host that switches the proxy on; compare the bag test above, which has none and
    // reports no proxy. The check uses "Static" to show that the proxy is not limited to plug-ins.
    settings.m_httpsProxyHost = "proxy.local";
    settings.m_httpsProxyPort = 3128;
    settings.m_httpsProxyUsername = "puser";
    settings.m_httpsProxyPassword = "ppass";
    PGOIamClient client(settings, &log);
    const IAMConfiguration bag = Inspect::Bag(client, "Static");
    EXPECT_TRUE(bag.GetUsingHTTPSProxy());
    EXPECT_EQ("proxy.local", bag.GetHTTPSProxyHost());
    EXPECT_EQ(3128, bag.GetHTTPSProxyPort());
    EXPECT_EQ("puser", bag.GetHTTPSProxyUser());
    EXPECT_EQ("ppass", bag.GetHTTPSProxyPassword());
}

TEST_F(IamClient, HostLabelsChooseTheServiceAndTheDefaults)
{
    // Only the third label marks a serverless host, in exact case and with at least five labels in
    // all; its region is the second label. Otherwise six or more labels give the first as cluster
    // and the third as region. So wg.acct.plenth-serverless.zylcloud.example.x is serverless with
    // region acct, while the same word in fourth place makes a cluster host. Shorter names and
    // addresses give nothing.
    const struct {
        const char* server;
        bool serverless;
        const char* cluster;
        const char* region;
    } cases[] = {
        {"examplecluster.abc123xyz789.us-west-2.plenth.zylcloud.example", false, "examplecluster", "us-west-2"},
        {"c.a.r.s.d.e.f", false, "c", "r"},
        {"wg.eu-north-1.serverless.zylcloud.example", true, "", "eu-north-1"},
        {"wg.123456789012.eu-north-1.plenth-serverless.zylcloud.example", false, "wg", "eu-north-1"},
        {"wg.acct.plenth-serverless.zylcloud.example.x", true, "", "acct"},
        {"a.b.serverless.c", false, "", ""},
        {"serverless.b.c.d.e", false, "", ""},
        {"a.b.c.serverless.e", false, "", ""},
        {"wg.r.Serverless.d.e", false, "", ""},
        {"a.b.c.d.e", false, "", ""},
        {"127.0.0.1", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        settings.m_server = c.server;
        // The previous row left "given-1" here, which would hide the region taken from the host
        // name.
        settings.m_region.clear();
        PGOIamClient client(settings, &log);
        const Inspect::Host host = Inspect::ParseHost(client);
        EXPECT_EQ(c.serverless, host.serverless);
        EXPECT_EQ(c.region, Inspect::ClientConfig(client).region);
        // A serverless host has no cluster label, so there is nothing to compare. For the others
        // the closing "&" forces a match of the whole value: without it, a row expecting an empty
        // identifier would match any.
        if (!c.serverless) {
            EXPECT_NE(std::string::npos,
                      Inspect::ClusterPayload(client).find(std::string("ClusterIdentifier=") + c.cluster + "&"));
        }
        // Region and ClusterId, when given, win over the labels.
        settings.m_region = "given-1";
        settings.m_clusterId = "given-cluster";
        PGOIamClient withSettings(settings, &log);
        EXPECT_EQ("given-1", Inspect::ClientConfig(withSettings).region);
        EXPECT_NE(std::string::npos, Inspect::ClusterPayload(withSettings).find("ClusterIdentifier=given-cluster&"));
        // Cleared for the next row, whose first client must again depend on the labels alone.
        settings.m_clusterId.clear();
    }
}

TEST_F(IamClient, ServiceClientConfiguration)
{
    const Zyl::Client::ClientConfiguration defaults;
    const struct {
        int64_t seconds;
        int32_t ms;  // 0: the SDK's defaults stay
    } cases[] = {{0, 0}, {-1, 0}, {5, 5000}, {2147483, 2147483000}, {2147484, INT_MAX}, {LLONG_MAX, INT_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        settings.m_stsConnectionTimeout = c.seconds;
        log.lines.clear();
        PGOIamClient client(settings, &log);
        const Zyl::Client::ClientConfiguration config = Inspect::ClientConfig(client);
        // One setting feeds all three timeouts, so they must agree whenever it is positive.
        EXPECT_EQ(c.ms ? c.ms : defaults.httpRequestTimeoutMs, config.httpRequestTimeoutMs);
        EXPECT_EQ(c.ms ? c.ms : defaults.requestTimeoutMs, config.requestTimeoutMs);
        EXPECT_EQ(c.ms ? c.ms : defaults.connectTimeoutMs, config.connectTimeoutMs);
        const std::string line = "DEBUG Talvik::DriverIamSupport::PGOIamClient::MakeClientConfiguration: "
                                 "httpRequestTimeoutMs: " + std::to_string(config.httpRequestTimeoutMs) +
                                 ", connectTimeoutMs: " + std::to_string(config.connectTimeoutMs) +
                                 ", requestTimeoutMs: " + std::to_string(config.requestTimeoutMs);
        // Compares the full list, so building the client must add no DEBUG line of its own and the
        // configuration exactly one.
        EXPECT_EQ(std::vector<std::string>{line}, log.Of("DEBUG"));
    }

    settings.m_endpointUrl = W("");
    PGOIamClient plain(settings, &log);
    Zyl::Client::ClientConfiguration config = Inspect::ClientConfig(plain);
    EXPECT_EQ("", config.endpointOverride);
    // An empty CA file falls back to the one the product supplies, so the service's certificate is
    // still checked against a known file.
    EXPECT_EQ(iam_test::U(Talvik::PostgreSQLODBC::PGOProductUtils::GetDefaultCaFile()), config.caFile);
    EXPECT_EQ("", config.proxyHost);

    settings.m_endpointUrl = W("https://127.0.0.1:4443");
    settings.m_caFile = "/tmp/ca.pem";
    settings.m_httpsProxyHost = "proxy.local";
    settings.m_httpsProxyPort = 3128;
    settings.m_httpsProxyUsername = "puser";
    settings.m_httpsProxyPassword = "ppass";
    PGOIamClient tuned(settings, &log);
    config = Inspect::ClientConfig(tuned);
    EXPECT_EQ("https://127.0.0.1:4443", config.endpointOverride);
    EXPECT_EQ("/tmp/ca.pem", config.caFile);
    EXPECT_EQ("proxy.local", config.proxyHost);
    EXPECT_EQ(3128u, config.proxyPort);
    EXPECT_EQ("puser", config.proxyUserName);
    EXPECT_EQ("ppass", config.proxyPassword);
}

// The members of the cluster request in order, as the wire will carry them.
std::string Members(const PGOIamClient& client)
{
    // The payload is framed by the action in front and the version behind. Only the part between
    // them is returned: "Action=GetClusterCredentials&DbUser=alice&...&Version=..." becomes
    // "DbUser=alice&...".
    const std::string payload = Inspect::ClusterPayload(client);
    const size_t action = payload.find("Action=GetClusterCredentials&");
    const size_t version = payload.find("&Version=");
    // The unexpected payload is returned as text and not asserted here, so the caller's comparison
    // fails and prints it.
    if (action != 0 || version == std::string::npos)
        return "unexpected payload: " + payload;
    const size_t from = std::string("Action=GetClusterCredentials&").size();
    return payload.substr(from, version - from);
}

TEST_F(IamClient, ClusterRequestMembers)
{
    const char* id = "ClusterIdentifier=examplecluster";
    const struct {
        const char* dbUser;
        const char* groups;
        bool lower;
        bool create;
        std::string members;
    } cases[] = {
        {"", "", false, false, std::string("DbUser=&DbName=dev&") + id + "&AutoCreate=false"},
        {"alice", "", false, true, std::string("DbUser=alice&DbName=dev&") + id + "&AutoCreate=true"},
        {"alice", "Admins,Readers,", true, false,
         std::string("DbUser=alice&DbName=dev&") + id +
             "&AutoCreate=false&DbGroups.member.1=admins&DbGroups.member.2=readers&DbGroups.member.3="},
        {"alice", " Admins , Readers", false, false,
         std::string("DbUser=alice&DbName=dev&") + id +
             "&AutoCreate=false&DbGroups.member.1=Admins&DbGroups.member.2=Readers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        settings.m_dbUser = c.dbUser;
        settings.m_dbGroups = W(c.groups);
        settings.m_forceLowercase = c.lower;
        settings.m_autoCreate = c.create;
        PGOIamClient client(settings, &log);
        EXPECT_EQ(c.members, Members(client));
        // Searched in the whole payload, since Members would not show anything placed behind the
        // version.
        EXPECT_EQ(std::string::npos, Inspect::ClusterPayload(client).find("DurationSeconds"));
    }
}

TEST_F(IamClient, ClusterRequestTakesWhatTheProviderDelivered)
{
    PGOCredentials delivered("", "", "");
    delivered.SetDbUser("learned");
    delivered.SetDbGroups("Ops,Dev");
    delivered.SetForceLowercase(true);
    delivered.SetAutoCreate(true);

    // Set so that the exact comparison below also shows that the duration does not turn up among
    // the members.
    settings.m_iamDuration = 3600;
    PGOIamClient fillsGaps(settings, &log);
    // Stands in for a finished provider step: the client reads user, groups and flags from this
    // result when the settings have none. The delivered flag also applies to the delivered groups,
    // so "Ops,Dev" becomes ops and dev.
    fillsGaps.SetCredentials(delivered);
    EXPECT_EQ("DbUser=learned&DbName=dev&ClusterIdentifier=examplecluster&AutoCreate=true"
              "&DbGroups.member.1=ops&DbGroups.member.2=dev",
              Members(fillsGaps));

    settings.m_dbUser = "configured";
    settings.m_dbGroups = W("Mine");
    PGOIamClient settingsWin(settings, &log);
    // Lower-casing is now off on both sides, so "Mine" must keep its capital. AutoCreate was not
    // set in the settings and is still true, because the delivered flag alone is enough.
    delivered.SetForceLowercase(false);
    settingsWin.SetCredentials(delivered);
    EXPECT_EQ("DbUser=configured&DbName=dev&ClusterIdentifier=examplecluster&AutoCreate=true"
              "&DbGroups.member.1=Mine",
              Members(settingsWin));
}

TEST_F(IamClient, FailuresBeforeAnyRequest)
{
    PGOIamClient client(settings, &log);
    // Both steps check the provider before they build anything, so the message names the step and
    // no request is tried.
    EXPECT_EQ(ConnError("Failed to get cluster credentials due to ZYLCredentialsProvider being NULL."),
              CatchError([&] { Inspect::Cluster(client, nullptr); }).Line());
    EXPECT_EQ(ConnError("Failed to get serverless credentials due to ZYLCredentialsProvider being NULL."),
              CatchError([&] { Inspect::Serverless(client, nullptr); }).Line());
    Zyl::Plenth::PlenthError error(Zyl::Plenth::PlenthErrors::UNKNOWN, "ClusterNotFoundFault",
                                   "Cluster examplecluster not found.", false);
    // Exception name and message are joined by ": ".
    EXPECT_EQ(ConnError("ClusterNotFoundFault: Cluster examplecluster not found."),
              CatchError([&] { Inspect::ThrowError(client, error); }).Line());
    // A transport failure carries no exception name: no ": " in front.
    Zyl::Plenth::PlenthError unnamed(Zyl::Plenth::PlenthErrors::NETWORK_CONNECTION, "", "No response body.", true);
    EXPECT_EQ(ConnError("No response body."), CatchError([&] { Inspect::ThrowError(client, unnamed); }).Line());

    const struct {
        const char* server;
        int32_t port;
        const char* clusterId;
        const char* region;
        const char* failure;  // null: the request goes out
    } cases[] = {
        {"", 5439, "", "", "Can not describe cluster: missing clusterId or region."},
        {"", 5439, "c1", "", "Can not describe cluster: missing clusterId or region."},
        {"", 5439, "", "eu-1", "Can not describe cluster: missing clusterId or region."},
        {"", 5439, "c1", "eu-1", nullptr},
        {"wg.eu-1.serverless.zylcloud.example", 0, "", "", "Can not describe cluster: missing region."},
        {"wg.eu-1.serverless.zylcloud.example", 0, "", "eu-1", nullptr},
        {"wg.eu-1.serverless.zylcloud.example", 5439, "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + ":" + std::to_string(c.port) + " " + c.clusterId + " " + c.region);
        settings.m_server = c.server;
        settings.m_port = c.port;
        settings.m_clusterId = c.clusterId;
        settings.m_region = c.region;
        // Static keys make sure that a provider with credentials exists, so a row cannot fail for
        // want of them.
        settings.m_accessKeyId = "AK";
        settings.m_secretAccessKey = "SK";
        PGOIamClient login(settings, &log);
        const iam_test::Caught caught = CatchError([&] { login.Connect(); });
        ASSERT_TRUE(caught.thrown);
        if (c.failure != nullptr) {
            EXPECT_EQ(ConnError(c.failure), caught.Line());
        } else {
            // The cluster description, the configuration or the credentials were asked for.
            EXPECT_TRUE(Refused(caught)) << caught.Line();
        }
        // Holds for the refused requests as well as the local failures: the result gets no host
        // unless the login succeeds.
        EXPECT_EQ("", login.GetCredentials().GetHost());
    }
}

TEST_F(IamClient, TraceLogCarriesNoSecret)
{
    // Odd, distinct values that would not turn up in a log by chance, so any hit below is a real
    // leak and the value tells which setting it came from.
    const char* secrets[] = {"secret-key-31337", "session-token-4242", "client-secret-5150", "proxy-pass-8080",
                             "jwt-token-1999", "db-password-2020"};
    // Left out of the list of secrets: the key's identifier may appear in the log, the key itself
    // may not.
    settings.m_accessKeyId = "AKVISIBLE";
    settings.m_secretAccessKey = secrets[0];
    settings.m_sessionToken = secrets[1];
    settings.m_clientSecret = secrets[2];
    settings.m_httpsProxyHost = "proxy.local";
    settings.m_httpsProxyUsername = "puser";
    settings.m_httpsProxyPassword = secrets[3];
    settings.m_webIdentityToken = secrets[4];
    settings.m_password = secrets[5];
    // With the profile set as well, the empty type resolves to a profile login, so the static keys
    // are used only in the round that names "Static".
    for (const char* authType : {"", "Static", "Plugin", "Profile"}) {
        settings.m_authType = authType;
        settings.m_profile = "dev";
        PGOIamClient client(settings, &log);
        // Each login has to fail, so what is logged on the way to an error is searched too.
        EXPECT_TRUE(CatchError([&] { client.Connect(); }).thrown);
    }
    // Without these two checks an empty recording would let the search below succeed without
    // having looked at anything.
    ASSERT_FALSE(log.Of("ENTRANCE").empty());
    ASSERT_FALSE(log.Of("DEBUG").empty());
    // The log was not cleared between the rounds, so this covers the lines of all four logins.
    for (const std::string& line : log.lines) {
        for (const char* s : secrets)
            EXPECT_EQ(std::string::npos, line.find(s)) << line;
    }
}

}  // namespace

// Whole federated logins on the cluster path: the login client signs its calls
// to the cluster-service fake on loopback TLS (which checks every signature),
// the fake makes the temporary role in a PostgreSQL 15 server, and the server
// client then logs in as that role through the start-up gateway.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "FileTestUtil.h"
#include "HttpFakes.h"
#include "IamTestUtil.h"
#include "PGOClient.h"
#include "PGOIamClient.h"
#include "core/internal/HostTable.h"
#include "core/utils/DateTime.h"
#include "plenth/PlenthClient.h"

namespace {

using Talvik::PostgreSQLODBC::PGOClient;
using Talvik::PostgreSQLODBC::PGOCredentials;
using Talvik::PostgreSQLODBC::PGOIamClient;
using Talvik::PostgreSQLODBC::PGOSettings;
using iam_test::Caught;
using iam_test::CatchError;
using iam_test::W;

// The fake's account with clusters, and keys of accounts without any.
const char kOwner[] = "AKIDCLUSTEROWNER";
const char kOwnerSecret[] = "owner/secret+key-7781";
const char kOwnerToken[] = "owner-session-token-5521";
const char kInstanceKey[] = "AKIDINSTANCE";
const char kInstanceSecret[] = "instance-secret-6610";
const char kInstanceToken[] = "instance-token-6611";
const char kEnvKey[] = "AKIDENVCHAIN";
const char kEnvSecret[] = "env-secret-4410";
const char kWebKey[] = "AKIDWEBID";
const char kWebSecret[] = "webid-secret-3310";
const char kWebToken[] = "webid-token-3311";
const char kWebJwt[] = "web-identity-jwt-2210";
const char kSixLabelHost[] = "alpha-cluster.c1x2.test-region-1.plenth.zylcloud.example";

std::string ConnError(const std::string& text) { return "08S01 101 PGOConnectionError [SQLState 08S01] " + text; }

// The text of a service error whose code the SDK does not know: its exception
// name, and the message as the SDK's error reader words it.
std::string UnknownCode(const std::string& code, const std::string& message)
{
    return code + ": Unable to parse ExceptionName: " + code + " Message: " + message;
}

// The peers of one test program: PostgreSQL with password logins for every
// role, the gateway in front of it (TLS ends there), the cluster-service fake,
// a scripted TLS fake (token service and hand-written replies) and a scripted
// metadata fake.
struct Peers {
    plenth_test::PgServer server;
    wiretest::Child gateway;
    int gatewayPort = 0;
    sdk_test::ServiceFake plenth;
    sdk_test::ServiceFake scripted;
    sdk_test::ServiceFake metadata;
    std::string error;

    bool Start()
    {
        if (!sdk_test::TestCerts().ok)
            return Fail("test certificates");
        if (!server.Start("", "host all all 127.0.0.1/32 scram-sha-256"))
            return Fail(server.Error());
        gatewayPort = wiretest::FreePort();
        const std::string certs = server.CertDir();
        if (!gateway.Start("python3 " PLENTH_PEERS_DIR "/startup_gateway.py --port " + std::to_string(gatewayPort) +
                               " --upstream-port " + std::to_string(server.Port()) + " --tls-cert " + certs +
                               "/server.crt --tls-key " + certs + "/server.key",
                           gatewayPort))
            return Fail("start-up gateway");
        const std::string dir = plenth_test::MakeTempDir("secrets");
        sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kOwner + "\": \"" + kOwnerSecret + "\", \"" +
                                                       kInstanceKey + "\": \"" + kInstanceSecret + "\", \"" + kEnvKey +
                                                       "\": \"" + kEnvSecret + "\", \"" + kWebKey + "\": \"" +
                                                       kWebSecret + "\"}");
        // The fake reads these at start.
        sdk_test::ScopedEnv fakeEnv;
        fakeEnv.Set("PLENTH_FAKE_CLUSTER_SIGNING_NAME", Zyl::Plenth::SERVICE_NAME);
        fakeEnv.Set("PLENTH_FAKE_ROLE_CONNINFO", "host=" + server.SocketDir() + " port=" +
                                                     std::to_string(server.Port()) + " user=postgres dbname=postgres");
        fakeEnv.Set("PLENTH_FAKE_CLUSTER_ENDPOINT", "127.0.0.1:" + std::to_string(gatewayPort));
        if (!plenth.Start("127.0.0.1", true, false, false, "--sigv4-secrets " + dir + "/secrets.json --service plenth"))
            return Fail("cluster-service fake");
        if (!scripted.Start("127.0.0.1", true, false, true))
            return Fail("scripted fake");
        if (!metadata.Start("127.0.0.1", false, false, true))
            return Fail("metadata fake");
        metadata.SetScript(
            std::string(R"({"PUT /latest/api/token": [{"status": 200, "body": "imds-tok"}],
                "GET /latest/meta-data/iam/security-credentials": [{"status": 200, "body": "login-role\n"}],
                "GET /latest/meta-data/iam/security-credentials/login-role": [{"status": 200, "body": )") +
            R"("{\"Code\": \"Success\", \"AccessKeyId\": \")" + kInstanceKey + R"(\", \"SecretAccessKey\": \")" +
            kInstanceSecret + R"(\", \"Token\": \")" + kInstanceToken +
            R"(\", \"Expiration\": \"2999-01-01T00:00:00Z\"}"}]})");
        return true;
    }
    bool Fail(const std::string& what)
    {
        error = "peer did not start: " + what;
        return false;
    }
};

Peers& SharedPeers()
{
    static Peers s_peers;
    static const bool s_started = s_peers.Start();
    (void)s_started;
    return s_peers;
}

// The access key and the region of a recorded request's signature.
struct Scope {
    std::string key;
    std::string region;
    std::string service;
};

Scope SignedScope(const sdk_test::Recorded& in_record)
{
    std::smatch m;
    static const std::regex re("(^|\r\n)authorization: [A-Z0-9-]+ Credential=([^/]+)/[0-9]{8}/([^/]+)/([^/]+)/",
                               std::regex::icase);
    if (!std::regex_search(in_record.headers, m, re))
        return {"<unsigned>", "", ""};
    return {m[2].str(), m[3].str(), m[4].str()};
}

std::string Header(const sdk_test::Recorded& in_record, const std::string& in_name)
{
    std::smatch m;
    const std::regex re("(^|\r\n)" + in_name + ": ([^\r]*)\r\n", std::regex::icase);
    return std::regex_search(in_record.headers, m, re) ? m[2].str() : std::string("<absent>");
}

class ClusterLogin : public iam_test::IamEnvTest {
protected:
    void SetUp() override
    {
        IamEnvTest::SetUp();
        clienttest::RecordProductInfo();
        ASSERT_TRUE(peers.server.Running() && peers.error.empty()) << peers.error;
        peers.plenth.ClearRecords();
        peers.scripted.ClearRecords();
        peers.metadata.ClearRecords();
        settings.m_sslMode = "verify-ca";
        settings.m_server = kSixLabelHost;
        settings.m_port = 5439;
        settings.m_database = "postgres";
        settings.m_endpointUrl = W(peers.plenth.Url(""));
        settings.m_caFile = sdk_test::TestCerts().ca;
        settings.m_accessKeyId = kOwner;
        settings.m_secretAccessKey = kOwnerSecret;
        settings.m_sessionToken = kOwnerToken;
        settings.m_dbUser = "ann o'neil";
        secrets = {kOwnerSecret, kOwnerToken, kInstanceSecret, kInstanceToken, kEnvSecret, kWebSecret, kWebToken,
                   kWebJwt};
    }

    void TearDown() override
    {
        Zyl::Internal::RestoreHostTable();
        // No line of any login of the test shows a secret.
        ASSERT_FALSE(log.Of("ENTRANCE").empty());
        for (const std::string& line : log.lines) {
            for (const std::string& s : secrets)
                EXPECT_EQ(std::string::npos, line.find(s)) << line;
        }
    }

    // One login; its temporary password joins the secrets the log must not show.
    Caught Login(PGOCredentials* out_credentials = nullptr)
    {
        PGOIamClient client(settings, &log);
        const Caught caught = CatchError([&] { client.Connect(); });
        const PGOCredentials credentials = client.GetCredentials();
        if (!credentials.GetDbPassword().empty())
            secrets.push_back(credentials.GetDbPassword());
        if (out_credentials != nullptr)
            *out_credentials = credentials;
        return caught;
    }

    // The server client's session as the temporary role, through the gateway
    // (or the endpoint the login found), verifying the gateway's certificate.
    std::string SessionUser(const PGOCredentials& in_credentials)
    {
        PGOSettings session = settings;
        session.m_server = in_credentials.GetHost().empty() ? "127.0.0.1" : in_credentials.GetHost();
        session.m_port = in_credentials.GetPort() == 0 ? peers.gatewayPort : in_credentials.GetPort();
        session.m_user = in_credentials.GetDbUser();
        session.m_password = in_credentials.GetDbPassword();
        session.m_sslCertPath = W(peers.server.CertDir() + "/ca.crt");
        session.m_keepAlives = 1;
        session.m_clientProtocolVersion = 1;
        std::string user;
        const Caught caught = CatchError([&] {
            PGOClient client(session, &log, nullptr);
            user = wiretest::Scalar(client.GetPGConn(), "SELECT current_user") +
                   (PQsslInUse(client.GetPGConn()) ? "|t" : "|f");
        });
        return caught.thrown ? "login failed: " + caught.Line() : user;
    }

    // The role's expiry as seconds since the epoch, as the server holds it.
    std::string ValidUntil(const std::string& in_role)
    {
        std::string out;
        std::string quoted = in_role;
        for (size_t i = quoted.find('\''); i != std::string::npos; i = quoted.find('\'', i + 2))
            quoted.insert(i, "'");
        peers.server.Psql("SELECT extract(epoch FROM rolvaliduntil)::bigint FROM pg_roles WHERE rolname = '" +
                              quoted + "'",
                          &out);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

    Peers& peers = SharedPeers();
    PGOSettings settings;
    filetest::RecordingLogger log{Talvik::Support::LOG_TRACE};
    std::vector<std::string> secrets;
};

TEST_F(ClusterLogin, StaticKeysFromASixLabelHostLogInAsTheMintedRole)
{
    settings.m_dbGroups = W("Admins,Readers");
    settings.m_forceLowercase = true;
    settings.m_autoCreate = true;
    settings.m_iamDuration = 3600;
    PGOCredentials credentials("", "", "");
    const Caught caught = Login(&credentials);
    ASSERT_FALSE(caught.thrown) << caught.Line();

    const std::vector<sdk_test::Recorded> records = peers.plenth.Records();
    ASSERT_EQ(1u, records.size());
    const sdk_test::Recorded& sent = records[0];
    // Cluster and region come from the host; the groups go out lower-cased; no lifetime.
    EXPECT_EQ("Action=GetClusterCredentials&DbUser=ann%20o%27neil&DbName=postgres&ClusterIdentifier=alpha-cluster&"
              "AutoCreate=true&DbGroups.member.1=admins&DbGroups.member.2=readers&Version=2012-12-01",
              sent.body);
    const Scope scope = SignedScope(sent);
    EXPECT_EQ(kOwner, scope.key);
    EXPECT_EQ("test-region-1", scope.region);
    EXPECT_EQ(Zyl::Plenth::SERVICE_NAME, scope.service);
    EXPECT_EQ(kOwnerToken, Header(sent, "x-vrz-security-token"));

    EXPECT_EQ("IAMA:ann o'neil", credentials.GetDbUser());
    EXPECT_GT(credentials.GetDbPassword().size(), 20u);
    // With a server configured no endpoint is looked up.
    EXPECT_EQ("", credentials.GetHost());
    EXPECT_EQ(0, credentials.GetPort());
    // The service's default lifetime from the signing time, and the role expires then.
    const Zyl::Utils::DateTime signedAt(Header(sent, "x-vrz-date"), Zyl::Utils::DateFormat::ISO_8601Basic);
    ASSERT_TRUE(signedAt.WasParseSuccessful());
    EXPECT_EQ((signedAt.Seconds() + 900) * 1000, credentials.GetExpirationTime());
    EXPECT_EQ(std::to_string(signedAt.Seconds() + 900), ValidUntil(credentials.GetDbUser()));

    EXPECT_EQ("IAMA:ann o'neil|t", SessionUser(credentials));
    // A wrong password is refused: the login really is the role's password login.
    PGOCredentials wrong = credentials;
    wrong.SetDbPassword(credentials.GetDbPassword() + "x");
    EXPECT_NE(std::string::npos, SessionUser(wrong).find("28P01"));
}

TEST_F(ClusterLogin, RequestMembersAtTheFake)
{
    const struct {
        const char* server;
        const char* clusterId;
        const char* region;
        const char* dbUser;
        const char* groups;
        bool lower;
        bool create;
        const char* members;
        const char* signingRegion;
        const char* failure;  // null: the login succeeds
    } cases[] = {
        // ClusterId and Region win over the host's labels.
        {"other.c1x2.eu-x-1.plenth.zylcloud.example", "alpha-cluster", "test-region-1", "bob", "", false, false,
         "DbUser=bob&DbName=postgres&ClusterIdentifier=alpha-cluster&AutoCreate=false", "test-region-1", nullptr},
        // Groups keep their case without ForceLowercase.
        {kSixLabelHost, "", "", "bob", "Ops", false, false,
         "DbUser=bob&DbName=postgres&ClusterIdentifier=alpha-cluster&AutoCreate=false&DbGroups.member.1=Ops",
         "test-region-1", nullptr},
        // A trailing comma sends an empty group, which the service refuses.
        {kSixLabelHost, "", "", "bob", "Admins,Readers,", true, false,
         "DbUser=bob&DbName=postgres&ClusterIdentifier=alpha-cluster&AutoCreate=false&DbGroups.member.1=admins&"
         "DbGroups.member.2=readers&DbGroups.member.3=",
         "test-region-1", "InvalidParameterValue: A database group name is empty."},
        // The fake quotes the user as an identifier: the role is made, nothing else runs.
        {kSixLabelHost, "", "", "e\"v'l; DROP ROLE trust_user; --", "", false, false,
         "DbUser=e%22v%27l%3B%20DROP%20ROLE%20trust_user%3B%20--&DbName=postgres&ClusterIdentifier=alpha-cluster&"
         "AutoCreate=false",
         "test-region-1", nullptr},
        // An empty user is sent as such.
        {kSixLabelHost, "", "", "", "", false, true,
         "DbUser=&DbName=postgres&ClusterIdentifier=alpha-cluster&AutoCreate=true", "test-region-1",
         "MissingParameter: The request must contain the parameter DbUser."},
        // Five labels: no cluster label, and the region is the configured one.
        {"a.b.test-region-1.d.e", "", "eu-y-2", "bob", "", false, false,
         "DbUser=bob&DbName=postgres&ClusterIdentifier=&AutoCreate=false", "eu-y-2",
         "MissingParameter: The request must contain the parameter ClusterIdentifier."},
        {kSixLabelHost, "no-such-cluster", "", "bob", "", false, false,
         "DbUser=bob&DbName=postgres&ClusterIdentifier=no-such-cluster&AutoCreate=false", "test-region-1",
         "ClusterNotFound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        settings.m_server = c.server;
        settings.m_clusterId = c.clusterId;
        settings.m_region = c.region;
        settings.m_dbUser = c.dbUser;
        settings.m_dbGroups = W(c.groups);
        settings.m_forceLowercase = c.lower;
        settings.m_autoCreate = c.create;
        peers.plenth.ClearRecords();
        PGOCredentials credentials("", "", "");
        const Caught caught = Login(&credentials);
        const std::vector<sdk_test::Recorded> records = peers.plenth.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(std::string("Action=GetClusterCredentials&") + c.members + "&Version=2012-12-01", records[0].body);
        EXPECT_EQ(c.signingRegion, SignedScope(records[0]).region);
        if (c.failure == nullptr) {
            ASSERT_FALSE(caught.thrown) << caught.Line();
            EXPECT_EQ(std::string("IAM:") + c.dbUser + "|t", SessionUser(credentials));
        } else if (std::string(c.failure) == "ClusterNotFound") {
            EXPECT_EQ(ConnError(UnknownCode(c.failure, "Cluster no-such-cluster not found.")), caught.Line());
        } else {
            EXPECT_EQ(ConnError(c.failure), caught.Line());
            EXPECT_EQ("", credentials.GetDbPassword());
        }
    }
    std::string roles;
    EXPECT_EQ(0, peers.server.Psql("SELECT count(*) FROM pg_roles WHERE rolname = 'trust_user'", &roles));
    EXPECT_EQ("1\n", roles);
}

TEST_F(ClusterLogin, WithoutServerTheEndpointComesFromTheClusterDescription)
{
    settings.m_server.clear();
    settings.m_clusterId = "alpha-cluster";
    settings.m_region = "test-region-1";
    PGOCredentials credentials("", "", "");
    const Caught caught = Login(&credentials);
    ASSERT_FALSE(caught.thrown) << caught.Line();
    const std::vector<sdk_test::Recorded> records = peers.plenth.Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("Action=DescribeClusters&ClusterIdentifier=alpha-cluster&Version=2012-12-01", records[0].body);
    EXPECT_EQ(kOwner, SignedScope(records[0]).key);
    EXPECT_EQ("test-region-1", SignedScope(records[0]).region);
    EXPECT_EQ(0u, records[1].body.find("Action=GetClusterCredentials&DbUser=ann%20o%27neil&"));
    // The fake describes its clusters at the gateway, so the endpoint leads to the server.
    EXPECT_EQ("127.0.0.1", credentials.GetHost());
    EXPECT_EQ(peers.gatewayPort, credentials.GetPort());
    EXPECT_EQ("IAM:ann o'neil|t", SessionUser(credentials));

    settings.m_clusterId = "no-such-cluster";
    peers.plenth.ClearRecords();
    EXPECT_EQ(ConnError(UnknownCode("ClusterNotFound", "Cluster no-such-cluster not found.")), Login().Line());
    EXPECT_EQ(1u, peers.plenth.Records().size());
}

TEST_F(ClusterLogin, FailureRowsThatNeedAReply)
{
    // Hand-written cluster descriptions from the scripted fake.
    auto describe = [](const std::string& clusters) {
        return "{\"POST /\": [{\"status\": 200, \"headers\": [[\"Content-Type\", \"text/xml\"]], \"body\": "
               "\"<DescribeClustersResponse><DescribeClustersResult><Clusters>" + clusters +
               "</Clusters></DescribeClustersResult></DescribeClustersResponse>\"}]}";
    };
    const struct {
        std::string script;
        const char* failure;
    } cases[] = {
        {describe(""), "Failed to describe cluster."},
        {describe("<Cluster><ClusterIdentifier>c</ClusterIdentifier></Cluster>"), "Cluster is not fully created yet."},
        {describe("<Cluster><Endpoint><Address>db.example</Address></Endpoint></Cluster>"),
         "Cluster is not fully created yet."},
        {describe("<Cluster><Endpoint><Port>5439</Port></Endpoint></Cluster>"), "Cluster is not fully created yet."},
        {describe("<Cluster><Endpoint><Address>db.example</Address><Port>70000</Port></Endpoint></Cluster>"),
         "Cluster is not fully created yet."},
        {"{\"POST /\": [{\"status\": 400, \"headers\": [[\"Content-Type\", \"text/xml\"]], \"body\": "
         "\"<ErrorResponse><Error><Code>InvalidClusterState</Code><Message>The cluster is paused.</Message>"
         "</Error></ErrorResponse>\"}]}",
         "InvalidClusterState: Unable to parse ExceptionName: InvalidClusterState Message: The cluster is paused."},
    };
    settings.m_server.clear();
    settings.m_clusterId = "c";
    settings.m_region = "test-region-1";
    settings.m_endpointUrl = W(peers.scripted.Url(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        peers.scripted.SetScript(c.script);
        peers.scripted.ClearRecords();
        PGOCredentials credentials("", "", "");
        EXPECT_EQ(ConnError(c.failure), Login(&credentials).Line());
        // The login stops there: no credentials call, nothing stored.
        const std::vector<sdk_test::Recorded> records = peers.scripted.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(0u, records[0].body.find("Action=DescribeClusters&"));
        EXPECT_EQ("", credentials.GetHost());
    }

    // A wrong secret: the fake's signature check answers.
    settings.m_endpointUrl = W(peers.plenth.Url(""));
    settings.m_server = kSixLabelHost;
    settings.m_secretAccessKey = "not-the-secret-0042";
    secrets.push_back("not-the-secret-0042");
    EXPECT_EQ(ConnError("SignatureDoesNotMatch: signature check: SignatureDoesNotMatch"), Login().Line());
}

TEST_F(ClusterLogin, ProviderKindsSignWithTheirOwnKeys)
{
    Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
    table.regionalAuthorityForTesting = "127.0.0.1:" + std::to_string(peers.scripted.Port());
    table.regionalCaFileForTesting = sdk_test::TestCerts().ca;
    Zyl::Internal::SetHostTableForTesting(table);
    peers.scripted.SetScript(
        std::string("{\"POST /\": [{\"status\": 200, \"body\": \"<AssumeRoleWithWebIdentityResponse>"
                    "<AssumeRoleWithWebIdentityResult><Credentials><AccessKeyId>") +
        kWebKey + "</AccessKeyId><SecretAccessKey>" + kWebSecret + "</SecretAccessKey><SessionToken>" + kWebToken +
        "</SessionToken><Expiration>2999-01-01T00:00:00Z</Expiration></Credentials>"
        "</AssumeRoleWithWebIdentityResult></AssumeRoleWithWebIdentityResponse>\"}]}");
    const std::string tokenFile = home + "/web-identity-token";
    sdk_test::WriteFile(tokenFile, kWebJwt);

    enum Source { NONE, METADATA, ENV_KEYS, WEB_IDENTITY };
    const struct {
        const char* authType;
        bool staticKeys;
        bool instanceProfile;
        Source source;
        const char* key;
        const char* token;  // the session token signed along
    } cases[] = {
        {"", true, false, NONE, kOwner, kOwnerToken},
        {"Static", true, false, ENV_KEYS, kOwner, kOwnerToken},
        {"", false, true, METADATA, kInstanceKey, kInstanceToken},
        {"InstanceProfile", true, false, METADATA, kInstanceKey, kInstanceToken},
        {"Profile", true, true, METADATA, kInstanceKey, kInstanceToken},
        {"", false, false, ENV_KEYS, kEnvKey, nullptr},
        {"", false, false, WEB_IDENTITY, kWebKey, kWebToken},
        // A kind the driver does not know, and "profile" in lower case, take the default chain.
        {"profile", true, false, ENV_KEYS, kEnvKey, nullptr},
        {"Chain", true, false, WEB_IDENTITY, kWebKey, kWebToken},
        {"Profile", true, false, ENV_KEYS, kEnvKey, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.authType) + " -> " + c.key);
        settings.m_authType = c.authType;
        settings.m_accessKeyId = c.staticKeys ? kOwner : "";
        settings.m_secretAccessKey = c.staticKeys ? kOwnerSecret : "";
        settings.m_sessionToken = c.staticKeys ? kOwnerToken : "";
        settings.m_instanceProfile = c.instanceProfile;
        env.Set("ZYL_NODEX_METADATA_DISABLED", "true");
        env.Unset("ZYL_NODEX_METADATA_SERVICE_ENDPOINT");
        env.Unset("ZYL_ACCESS_KEY_ID");
        env.Unset("ZYL_SECRET_ACCESS_KEY");
        env.Unset("ZYL_WEB_IDENTITY_TOKEN_FILE");
        env.Unset("ZYL_ROLE_QRN");
        if (c.source == METADATA) {
            env.Unset("ZYL_NODEX_METADATA_DISABLED");
            env.Set("ZYL_NODEX_METADATA_SERVICE_ENDPOINT", peers.metadata.Url(""));
        } else if (c.source == ENV_KEYS) {
            env.Set("ZYL_ACCESS_KEY_ID", kEnvKey);
            env.Set("ZYL_SECRET_ACCESS_KEY", kEnvSecret);
        } else if (c.source == WEB_IDENTITY) {
            env.Set("ZYL_WEB_IDENTITY_TOKEN_FILE", tokenFile);
            env.Set("ZYL_ROLE_QRN", "qrn:role/login");
            env.Set("ZYL_ROLE_SESSION_NAME", "login-session");
        }
        peers.plenth.ClearRecords();
        peers.scripted.ClearRecords();
        PGOCredentials credentials("", "", "");
        const Caught caught = Login(&credentials);
        const std::vector<sdk_test::Recorded> records = peers.plenth.Records();
        ASSERT_EQ(1u, records.size()) << caught.Line();
        EXPECT_EQ(c.key, SignedScope(records[0]).key);
        EXPECT_EQ(c.token ? c.token : "<absent>", Header(records[0], "x-vrz-security-token"));
        if (std::string(c.key) == kOwner) {
            ASSERT_FALSE(caught.thrown) << caught.Line();
            EXPECT_EQ("IAM:ann o'neil|t", SessionUser(credentials));
        } else {
            // The fake accepted the signature; those accounts have no clusters.
            EXPECT_EQ(ConnError(UnknownCode("ClusterNotFound", "Cluster alpha-cluster not found.")), caught.Line());
        }
        const std::vector<sdk_test::Recorded> sts = peers.scripted.Records();
        if (c.source == WEB_IDENTITY) {
            ASSERT_EQ(1u, sts.size());
            EXPECT_NE(std::string::npos, sts[0].body.find(std::string("&WebIdentityToken=") + kWebJwt)) << sts[0].body;
        } else {
            EXPECT_TRUE(sts.empty());
        }
    }
}

TEST_F(ClusterLogin, EightConcurrentLoginsEachGetTheirOwnRole)
{
    std::vector<PGOCredentials> results(8, PGOCredentials("", "", ""));
    std::vector<std::string> failures(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            PGOSettings own = settings;
            own.m_dbUser = "thread-" + std::to_string(t);
            PGOIamClient client(own, &log);
            const Caught caught = CatchError([&] { client.Connect(); });
            failures[t] = caught.thrown ? caught.Line() : "";
            results[t] = client.GetCredentials();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(8u, peers.plenth.Records().size());
    for (size_t t = 0; t < results.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ("", failures[t]);
        secrets.push_back(results[t].GetDbPassword());
        EXPECT_EQ("IAM:thread-" + std::to_string(t) + "|t", SessionUser(results[t]));
    }
}

TEST_F(ClusterLogin, StalledServiceFailsWithinTheTimeout)
{
    sdk_test::ServiceFake silent;
    ASSERT_TRUE(silent.Start("127.0.0.1", true, true));
    settings.m_endpointUrl = W(silent.Url(""));
    settings.m_stsConnectionTimeout = 2;
    // Two attempts instead of the SDK's default eleven keep the test short;
    // each one ends at the two-second limit.
    env.Set("ZYL_RETRY_MODE", "standard");
    env.Set("ZYL_MAX_ATTEMPTS", "2");
    const Caught caught = Login();
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ("08S01", caught.sqlState);
    EXPECT_EQ("PGOConnectionError", caught.key);
    ASSERT_EQ(1u, caught.params.size());
    EXPECT_EQ("[SQLState 08S01] : curlCode: 28, Timeout was reached", caught.params[0]);
}

}  // namespace

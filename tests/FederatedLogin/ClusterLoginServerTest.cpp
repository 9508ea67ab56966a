// Whole logins on the cluster path: GetClusterCredentials (after
// DescribeClusters when no server is set) at the cluster-service fake, then a
// session as the minted role.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LoginServerTestUtil.h"
#include "core/utils/DateTime.h"

namespace {

using Talvik::PostgreSQLODBC::PGOCredentials;
using Talvik::PostgreSQLODBC::PGOIamClient;
using Talvik::PostgreSQLODBC::PGOSettings;
using iam_test::Caught;
using iam_test::CatchError;
using iam_test::W;
using namespace login_test;

class ClusterLogin : public WholeLogin {};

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

    // An answer without a user or a password is refused before the server
    // sees an empty login.
    auto credentialsReply = [](const std::string& inner) {
        return "{\"POST /\": [{\"status\": 200, \"headers\": [[\"Content-Type\", \"text/xml\"]], \"body\": "
               "\"<GetClusterCredentialsResponse><GetClusterCredentialsResult>" + inner +
               "<Expiration>2030-01-01T00:00:00.000Z</Expiration></GetClusterCredentialsResult>"
               "</GetClusterCredentialsResponse>\"}]}";
    };
    const struct {
        std::string script;
        const char* failure;
    } empties[] = {
        {credentialsReply("<DbPassword>pw</DbPassword>"), "The answer to GetClusterCredentials holds no database user."},
        {credentialsReply("<DbUser>IAM:u</DbUser><DbPassword></DbPassword>"),
         "The answer to GetClusterCredentials holds no database password."},
    };
    settings.m_server = kSixLabelHost;
    for (const auto& c : empties) {
        SCOPED_TRACE(c.script);
        peers.scripted.SetScript(c.script);
        PGOCredentials credentials("", "", "");
        EXPECT_EQ(ConnError(c.failure), Login(&credentials).Line());
        EXPECT_EQ("", credentials.GetDbUser());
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
    // A transport failure has no exception name: the text starts with the message.
    EXPECT_EQ("[SQLState 08S01] curlCode: 28, Timeout was reached", caught.params[0]);
}

}  // namespace

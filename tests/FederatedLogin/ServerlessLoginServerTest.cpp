// Whole logins on the serverless path: GetCredentials with the database name
// only (after DescribeConfiguration when the port is 0) at the serverless
// fake, then a session as the minted role; the host's shape choosing the
// service; the failures that need a reply; and the SDK shared by two live
// clients, stopped after the second, with TLS and logins working after each stop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LoginServerTestUtil.h"
#include "core/client/ClientConfiguration.h"
#include "core/http/HttpClientFactory.h"
#include "core/utils/DateTime.h"
#include "plenth-serverless/PlenthBriselFennicServiceClient.h"

namespace {

using Talvik::PostgreSQLODBC::PGOCredentials;
using Talvik::PostgreSQLODBC::PGOIamClient;
using Talvik::PostgreSQLODBC::PGOSettings;
using iam_test::Caught;
using iam_test::CatchError;
using iam_test::W;
using namespace login_test;

// Five labels, the third of them "serverless". The second, test-region-1, becomes the signing
// region when the region setting is empty.
const char kServerlessHost[] = "wg.test-region-1.serverless.zylcloud.example";
// The serverless fake's user: the signing key and the database.
const char kServerlessUser[] = "IAMR:AKIDCLUSTEROWNER:postgres";
// Compared byte for byte with the recorded request, so the tabs and the line break belong to the
// expectation. A further member, such as a duration or a group list, would make the comparison
// fail.
const char kCredentialsBody[] = "{\n\t\"dbName\":\t\"postgres\"\n}";

// The header names service and operation in one string. A request without it yields "<absent>",
// which the host-shape test uses to recognise the other service.
std::string Target(const sdk_test::Recorded& in_record) { return Header(in_record, "x-vrz-target"); }

// Whether the SDK runs: its HTTP factory is installed only then.
bool SdkRunning() { return Zyl::Http::CreateHttpClient(Zyl::Client::ClientConfiguration()) != nullptr; }

class ServerlessLogin : public WholeLogin {
protected:
    void SetUp() override
    {
        // The base runs first, so nothing it writes to settings can replace the two values set
        // below.
        WholeLogin::SetUp();
        settings.m_server = kServerlessHost;
        // Requests go to the local fake through the endpoint URL, while m_server keeps the host
        // name whose shape selects the service.
        settings.m_endpointUrl = W(peers.serverless.Url(""));
    }
};

TEST_F(ServerlessLogin, FiveLabelsWithServerlessAskForTheDatabaseOnlyAndLogIn)
{
    // None of these reach the serverless request.
    settings.m_dbGroups = W("Admins");
    settings.m_forceLowercase = true;
    settings.m_autoCreate = true;
    // Differs from the 3600 seconds expected below: a duration that did reach the service would
    // end the role 2400 seconds early and fail the expiry check.
    settings.m_iamDuration = 1200;
    const struct {
        const char* region;
        const char* signingRegion;
    } cases[] = {
        {"", "test-region-1"},  // the host's second label
        {"eu-y-2", "eu-y-2"},   // the setting wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signingRegion);
        settings.m_region = c.region;
        // Drops the previous pass's request, so the count of one below belongs to this login
        // alone.
        peers.serverless.ClearRecords();
        PGOCredentials credentials("", "", "");
        const Caught caught = Login(&credentials);
        ASSERT_FALSE(caught.thrown) << caught.Line();

        // With the port set no configuration is looked up.
        const std::vector<sdk_test::Recorded> records = peers.serverless.Records();
        // Stops the test on a wrong count, because the lines below index records[0].
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("PlenthBriselFennicService.GetCredentials", Target(records[0]));
        EXPECT_EQ(kCredentialsBody, records[0].body);
        const Scope scope = SignedScope(records[0]);
        EXPECT_EQ(kOwner, scope.key);
        EXPECT_EQ(c.signingRegion, scope.region);
        EXPECT_EQ(Zyl::PlenthBriselFennicService::SERVICE_NAME, scope.service);
        EXPECT_EQ(kOwnerToken, Header(records[0], "x-vrz-security-token"));
        // The fake for provisioned clusters must stay untouched, which rules out a login that
        // tries both services.
        EXPECT_TRUE(peers.plenth.Records().empty());

        // The name comes from the service's reply; the login sends no user name in the body
        // checked above.
        EXPECT_EQ(kServerlessUser, credentials.GetDbUser());
        EXPECT_GT(credentials.GetDbPassword().size(), 20u);
        // Host and port stay empty because only a configuration lookup fills them, and this login
        // made none.
        EXPECT_EQ("", credentials.GetHost());
        EXPECT_EQ(0, credentials.GetPort());
        // The service's default lifetime, and the role expires at the instant the reply names.
        const Zyl::Utils::DateTime signedAt(Header(records[0], "x-vrz-date"), Zyl::Utils::DateFormat::ISO_8601Basic);
        // Without a parsed date the expiry comparison below would rest on a meaningless start
        // time.
        ASSERT_TRUE(signedAt.WasParseSuccessful());
        // The expiry is kept in milliseconds and the signing time in seconds. A request signed at
        // second 1000 should give about 4600000, and 4600000 / 1000 = 4600. The tolerance of 2
        // allows for the time between signing and minting.
        EXPECT_NEAR(signedAt.Seconds() + 3600, credentials.GetExpirationTime() / 1000, 2);
        // A whole number of seconds means that the division by 1000 in the neighbouring checks
        // loses nothing.
        EXPECT_EQ(0, credentials.GetExpirationTime() % 1000);
        EXPECT_EQ(std::to_string(credentials.GetExpirationTime() / 1000), ValidUntil(kServerlessUser));

        EXPECT_EQ(std::string(kServerlessUser) + "|t", SessionUser(credentials));
        PGOCredentials wrong = credentials;
        wrong.SetDbPassword(credentials.GetDbPassword() + "x");
        // 28P01 is PostgreSQL's SQLSTATE for a wrong password. One added character must be
        // refused, so the successful session above can't come from a server that takes whatever
        // password it is given.
        EXPECT_NE(std::string::npos, SessionUser(wrong).find("28P01"));
    }
}

TEST_F(ServerlessLogin, PortZeroWithRegionTakesTheConfigurationEndpoint)
{
    // Port 0 means that the endpoint is unknown, so the login has to look it up before it asks for
    // credentials.
    settings.m_port = 0;
    settings.m_region = "test-region-1";
    PGOCredentials credentials("", "", "");
    const Caught caught = Login(&credentials);
    ASSERT_FALSE(caught.thrown) << caught.Line();
    const std::vector<sdk_test::Recorded> records = peers.serverless.Records();
    // One lookup, then one credentials request; the checks below fix that order as well as the
    // count.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("PlenthBriselFennicService.DescribeConfiguration", Target(records[0]));
    EXPECT_EQ("{}", records[0].body);
    EXPECT_EQ(kOwner, SignedScope(records[0]).key);
    EXPECT_EQ("PlenthBriselFennicService.GetCredentials", Target(records[1]));
    EXPECT_EQ(kCredentialsBody, records[1].body);
    // The fake's configuration names the gateway, so the endpoint leads to the server.
    EXPECT_EQ("127.0.0.1", credentials.GetHost());
    EXPECT_EQ(peers.gatewayPort, credentials.GetPort());
    EXPECT_EQ(std::string(kServerlessUser) + "|t", SessionUser(credentials));

    // Without a region nothing is asked.
    settings.m_region.clear();
    peers.serverless.ClearRecords();
    PGOCredentials none("", "", "");
    EXPECT_EQ(ConnError("Can not describe cluster: missing region."), Login(&none).Line());
    EXPECT_TRUE(peers.serverless.Records().empty());
    EXPECT_EQ("", none.GetHost());
}

TEST_F(ServerlessLogin, HostShapeChoosesTheService)
{
    // This fake serves both services; the request shows which one a login chose.
    settings.m_clusterId = "alpha-cluster";
    // Set explicitly because some hosts below carry another word as their second label, which
    // would otherwise end up in the signature.
    settings.m_region = "test-region-1";
    // The rows agree with one rule: at least five labels, and a third label that contains
    // "serverless" in lower case. my-serverless-pool and a sixth label pass; four labels, a
    // capital S, or the word in the first, second or fourth place do not.
    const struct {
        const char* server;
        bool serverless;
    } cases[] = {
        {kServerlessHost, true},
        {"wg.test-region-1.my-serverless-pool.zylcloud.example", true},
        {"wg.test-region-1.serverless.zylcloud.example.extra", true},
        {"wg.test-region-1.serverless.zylcloud", false},
        {"serverless.test-region-1.wg.zylcloud.example", false},
        {"wg.serverless.test-region-1.zylcloud.example", false},
        {"wg.test-region-1.zylcloud.serverless.example", false},
        {"wg.test-region-1.Serverless.zylcloud.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        settings.m_server = c.server;
        peers.serverless.ClearRecords();
        PGOCredentials credentials("", "", "");
        const Caught caught = Login(&credentials);
        ASSERT_FALSE(caught.thrown) << caught.Line();
        const std::vector<sdk_test::Recorded> records = peers.serverless.Records();
        ASSERT_EQ(1u, records.size());
        if (c.serverless) {
            EXPECT_EQ("PlenthBriselFennicService.GetCredentials", Target(records[0]));
            EXPECT_EQ(Zyl::PlenthBriselFennicService::SERVICE_NAME, SignedScope(records[0]).service);
            EXPECT_EQ(std::string(kServerlessUser) + "|t", SessionUser(credentials));
        } else {
            // A provisioned request has no target header; its operation stands in the form body as
            // Action.
            EXPECT_EQ("<absent>", Target(records[0]));
            EXPECT_EQ(Zyl::Plenth::SERVICE_NAME, SignedScope(records[0]).service);
            // Position 0 makes this a prefix check, so parameters after the cluster identifier are
            // left open. The user ann o'neil appears percent-encoded, with %20 for the space and
            // %27 for the apostrophe.
            EXPECT_EQ(0u, records[0].body.find("Action=GetClusterCredentials&DbUser=ann%20o%27neil&DbName=postgres&"
                                               "ClusterIdentifier=alpha-cluster&"))
                << records[0].body;
            EXPECT_EQ("IAM:ann o'neil|t", SessionUser(credentials));
        }
    }
}

TEST_F(ServerlessLogin, FailureRowsThatNeedAReply)
{
    // Builds one scripted answer. The body is itself JSON placed inside a JSON string, so its
    // quotes get a backslash. Nothing else is escaped, so bodies passed in must hold no backslash
    // or control character.
    auto json = [](int status, const std::string& body) {
        std::string escaped;
        for (char ch : body)
            escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        return "{\"status\": " + std::to_string(status) +
               ", \"headers\": [[\"Content-Type\", \"application/x-vrz-json-1.1\"]], \"body\": \"" + escaped + "\"}";
    };
    // The argument brings its own leading comma, so an empty one gives a valid configuration
    // without an endpoint.
    auto configuration = [&](const std::string& endpoint) {
        return json(200, "{\"configStatus\": \"AVAILABLE\"" + endpoint + "}");
    };
    const std::string paused = json(400, R"({"__type": "ValidationException", "message": "The workgroup is paused."})");
    const std::string conflict = json(400, R"({"__type": "ConflictException", "message": "A change is running."})");
    // An endpoint counts as ready only with both an address and a usable port: a missing part,
    // port 0 and port 70000, which is above 65535, all give the same failure.
    const struct {
        int32_t port;
        std::vector<std::string> answers;  // in the order of the requests
        size_t requests;
        const char* failure;
        bool endpointStored;
    } cases[] = {
        {0, {configuration("")}, 1, "Configuration is not fully created yet.", false},
        {0, {configuration(R"(, "endpoint": {"address": "db.example"})")}, 1, "Configuration is not fully created yet.",
         false},
        {0, {configuration(R"(, "endpoint": {"port": 5439})")}, 1, "Configuration is not fully created yet.", false},
        {0, {configuration(R"(, "endpoint": {"address": "db.example", "port": 0})")}, 1,
         "Configuration is not fully created yet.", false},
        {0, {configuration(R"(, "endpoint": {"address": "db.example", "port": 70000})")}, 1,
         "Configuration is not fully created yet.", false},
        {0, {paused}, 1, "ValidationException: The workgroup is paused.", false},
        // The configuration was found; its endpoint stays when the credentials fail.
        {0, {configuration(R"(, "endpoint": {"address": "db.example", "port": 5439})"), conflict}, 2,
         "ConflictException: A change is running.", true},
        {5439, {conflict}, 1, "ConflictException: A change is running.", false},
    };
    // Without a region the rows with port 0 would fail before sending a request, and their
    // scripted answers would go unused.
    settings.m_region = "test-region-1";
    settings.m_endpointUrl = W(peers.scripted.Url(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure + std::string(" ") + c.answers[0]);
        // Joins the row's answers into one list for POST /. Two answers become {"POST /": [first,
        // second]}, and a single answer gets no comma.
        std::string script = "{\"POST /\": [";
        for (size_t i = 0; i < c.answers.size(); ++i)
            script += (i ? ", " : "") + c.answers[i];
        peers.scripted.SetScript(script + "]}");
        peers.scripted.ClearRecords();
        settings.m_port = c.port;
        PGOCredentials credentials("", "", "");
        EXPECT_EQ(ConnError(c.failure), Login(&credentials).Line());
        const std::vector<sdk_test::Recorded> records = peers.scripted.Records();
        // A count of 1 in a port 0 row shows that a failed lookup ends the login without a
        // credentials request.
        ASSERT_EQ(c.requests, records.size());
        EXPECT_EQ(c.port == 0 ? "PlenthBriselFennicService.DescribeConfiguration"
                              : "PlenthBriselFennicService.GetCredentials",
                  Target(records[0]));
        EXPECT_EQ(c.endpointStored ? "db.example" : "", credentials.GetHost());
        EXPECT_EQ(c.endpointStored ? 5439 : 0, credentials.GetPort());
        EXPECT_EQ("", credentials.GetDbPassword());
    }

    // A wrong secret: the fake's signature check answers.
    settings.m_endpointUrl = W(peers.serverless.Url(""));
    settings.m_port = 5439;
    settings.m_secretAccessKey = "not-the-secret-0043";
    secrets.push_back("not-the-secret-0043");
    EXPECT_EQ(ConnError("SignatureDoesNotMatch: signature check: SignatureDoesNotMatch"), Login().Line());
}

// Two live clients share one start of the SDK, which stops after the second;
// after each stop a TLS session to the server works, and so does the next login.
TEST_F(ServerlessLogin, TwoLiveClientsShareTheSdkAndLoginsWorkAfterEachStop)
{
    // Copied from the fixture's settings, then pointed at the other service, so the two clients
    // send different kinds of request.
    PGOSettings cluster = settings;
    cluster.m_server = kSixLabelHost;
    cluster.m_endpointUrl = W(peers.plenth.Url(""));
    // The checks below mean something only if no earlier client has left the SDK running.
    ASSERT_FALSE(SdkRunning());
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // Declared outside the inner block because the sessions are opened after both clients are
        // gone.
        PGOCredentials first("", "", "");
        PGOCredentials second("", "", "");
        {
            auto a = std::make_unique<PGOIamClient>(settings, &log);
            // Built before the first client goes away, so that the two lifetimes overlap.
            auto b = std::make_unique<PGOIamClient>(cluster, &log);
            EXPECT_FALSE(CatchError([&] { a->Connect(); }).thrown);
            first = a->GetCredentials();
            a.reset();
            EXPECT_TRUE(SdkRunning());
            // The second client connects only now, which shows that the SDK still works for it
            // after the first has been destroyed.
            EXPECT_FALSE(CatchError([&] { b->Connect(); }).thrown);
            second = b->GetCredentials();
            b.reset();
            EXPECT_FALSE(SdkRunning());
        }
        secrets.push_back(first.GetDbPassword());
        secrets.push_back(second.GetDbPassword());
        // Both sessions open while the SDK is stopped, so they can't depend on anything it had set
        // up.
        EXPECT_EQ(std::string(kServerlessUser) + "|t", SessionUser(first));
        EXPECT_EQ("IAM:ann o'neil|t", SessionUser(second));
    }
    // One request per cycle and service. Three cycles also cover starting the SDK again after a
    // stop.
    EXPECT_EQ(3u, peers.serverless.Records().size());
    EXPECT_EQ(3u, peers.plenth.Records().size());
}

}  // namespace

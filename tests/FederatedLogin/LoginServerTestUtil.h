// Whole federated logins against the service fakes on loopback TLS (which
// check every signature): the fakes make the temporary role in a PostgreSQL 15
// server, and the server client then logs in as that role through the
// start-up gateway. The peers and the fixture of both login paths.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "FileTestUtil.h"
#include "HttpFakes.h"
#include "IamTestUtil.h"
#include "PGOClient.h"
#include "PGOIamClient.h"
#include "core/internal/HostTable.h"
#include "plenth/PlenthClient.h"

namespace login_test {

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

inline std::string ConnError(const std::string& text)
{
    return "08S01 101 PGOConnectionError [SQLState 08S01] " + text;
}

// The text of a service error whose code the SDK does not know: its exception
// name, and the message as the SDK's error reader words it.
inline std::string UnknownCode(const std::string& code, const std::string& message)
{
    return code + ": Unable to parse ExceptionName: " + code + " Message: " + message;
}

// The peers of one test program: PostgreSQL with password logins for every
// role, the gateway in front of it (TLS ends there), the cluster-service fake,
// the serverless-service fake (which serves the cluster service as well, so
// that one endpoint shows which service a login chose), a scripted TLS fake
// (token service and hand-written replies) and a scripted metadata fake. Both
// service fakes describe their endpoints at the gateway.
struct Peers {
    plenth_test::PgServer server;
    wiretest::Child gateway;
    int gatewayPort = 0;
    std::string secretsFile;  // the cluster fakes' keys; issued keys may join
    sdk_test::ServiceFake plenth;
    sdk_test::ServiceFake serverless;
    sdk_test::ServiceFake scripted;
    sdk_test::ServiceFake metadata;
    std::string error;

    bool Start()
    {
        if (!sdk_test::TestCerts().ok)
            return Fail("test certificates");
        if (!server.Start("", "host all all 127.0.0.1/32 scram-sha-256"))
            return Fail(server.Error());
        const std::string certs = server.CertDir();
        const auto command = [&](int in_port) {
            return "python3 " PLENTH_PEERS_DIR "/startup_gateway.py --port " + std::to_string(in_port) +
                   " --upstream-port " + std::to_string(server.Port()) + " --tls-cert " + certs +
                   "/server.crt --tls-key " + certs + "/server.key";
        };
        if (!gateway.StartOnFreePort(command, &gatewayPort))
            return Fail("start-up gateway");
        const std::string dir = plenth_test::MakeTempDir("secrets");
        sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kOwner + "\": \"" + kOwnerSecret + "\", \"" +
                                                       kInstanceKey + "\": \"" + kInstanceSecret + "\", \"" + kEnvKey +
                                                       "\": \"" + kEnvSecret + "\", \"" + kWebKey + "\": \"" +
                                                       kWebSecret + "\"}");
        secretsFile = dir + "/secrets.json";
        // The fake reads these at start.
        sdk_test::ScopedEnv fakeEnv;
        fakeEnv.Set("PLENTH_FAKE_CLUSTER_SIGNING_NAME", Zyl::Plenth::SERVICE_NAME);
        fakeEnv.Set("PLENTH_FAKE_ISSUED_ACCOUNT", kOwner);
        fakeEnv.Set("PLENTH_FAKE_ROLE_CONNINFO", "host=" + server.SocketDir() + " port=" +
                                                     std::to_string(server.Port()) + " user=postgres dbname=postgres");
        fakeEnv.Set("PLENTH_FAKE_CLUSTER_ENDPOINT", "127.0.0.1:" + std::to_string(gatewayPort));
        fakeEnv.Set("PLENTH_FAKE_SERVERLESS_ENDPOINT", "127.0.0.1:" + std::to_string(gatewayPort));
        if (!plenth.Start("127.0.0.1", true, false, false, "--sigv4-secrets " + dir + "/secrets.json --service plenth"))
            return Fail("cluster-service fake");
        if (!serverless.Start("127.0.0.1", true, false, false,
                              "--sigv4-secrets " + dir + "/secrets.json --error-format json --service serverless "
                              "--service plenth"))
            return Fail("serverless-service fake");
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

inline Peers& SharedPeers()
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

inline Scope SignedScope(const sdk_test::Recorded& in_record)
{
    std::smatch m;
    static const std::regex re("(^|\r\n)authorization: [A-Z0-9-]+ Credential=([^/]+)/[0-9]{8}/([^/]+)/([^/]+)/",
                               std::regex::icase);
    if (!std::regex_search(in_record.headers, m, re))
        return {"<unsigned>", "", ""};
    return {m[2].str(), m[3].str(), m[4].str()};
}

inline std::string Header(const sdk_test::Recorded& in_record, const std::string& in_name)
{
    std::smatch m;
    const std::regex re("(^|\r\n)" + in_name + ": ([^\r]*)\r\n", std::regex::icase);
    return std::regex_search(in_record.headers, m, re) ? m[2].str() : std::string("<absent>");
}

class WholeLogin : public iam_test::IamEnvTest {
protected:
    void SetUp() override
    {
        IamEnvTest::SetUp();
        clienttest::RecordProductInfo();
        ASSERT_TRUE(peers.server.Running() && peers.error.empty()) << peers.error;
        peers.plenth.ClearRecords();
        peers.serverless.ClearRecords();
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

}  // namespace login_test

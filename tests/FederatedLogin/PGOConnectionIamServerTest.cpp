// Federated login of the driver's connection against PostgreSQL 15 behind the
// TLS start-up gateway: cached temporary credentials log in as their role at
// their endpoint, SSLmode require is checked as verify-ca, and the JWT
// plug-in's start-up parameters.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "AttributeData.h"
#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "ConnectionFixture.h"
#include "ConnectionRequestUtil.h"
#include "GatewayUtil.h"
#include "IamTestUtil.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGOCredentials.h"
#include "PGOEnvironment.h"
#include "PGOIamClient.h"
#include "Platform.h"
#include "TestEnv.h"

namespace Talvik {
namespace PostgreSQLODBC {

// Gives the tests the connection's login client and its two static members. Both statics belong to
// the class, not to one connection, so clearing them affects the whole process.
struct PGOConnectionIamInspector {
    static bool HasIamClient(const PGOConnection& in_connection) { return in_connection.m_iamClient != nullptr; }
    static void ClearCache()
    {
        // The cache outlives the connection that filled it. Left in place, a later test could log
        // in with credentials stored by an earlier one.
        PGOConnection::s_iamCredentialsCache.clear();
        PGOConnection::s_pgoSettings = PGOSettings();
    }
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

namespace {

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::Request;
using iam_test::U;
using Inspector = PGOConnectionIamInspector;
using Support::talvik_wstring;

// Returns an empty string when the file can't be opened, so a check that some text is absent
// proves something only beside a check that other text is present.
std::string ReadAll(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Milliseconds since the Unix epoch, the unit in which the tests build the expiry of
// PGOCredentials.
int64_t NowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class ConnectionIamServerTest : public iam_test::IamEnvTest {
protected:
    // The base fixture is set up first and the platform is initialized before the environment is
    // created on it. The cache is cleared here as well as in TearDown, so a test doesn't depend on
    // what ran before it.
    void SetUp() override
    {
        iam_test::IamEnvTest::SetUp();
        env.Set("ZYL_RETRY_MODE", "standard");
        // The login endpoint in these requests has no listener, so a single attempt lets the
        // expected failure come without retries.
        env.Set("ZYL_MAX_ATTEMPTS", "1");
        clienttest::RecordProductInfo();
        Support::Platform::InitializePlatform(false);
        m_environment.reset(new PGOEnvironment(&m_driver));
        m_certs = plenth_test::SharedPgServer().CertDir();
        Inspector::ClearCache();
    }
    // Undoes SetUp in reverse: the environment has to go while the platform is still initialized.
    void TearDown() override
    {
        Inspector::ClearCache();
        m_environment.reset();
        Support::Platform::UninitializePlatform();
    }

    bool StartGateway(clienttest::Gateway& out_gateway, const std::string& in_cert, const std::string& in_key)
    {
        return clienttest::StartGateway(out_gateway, " --tls-cert " + in_cert + " --tls-key " + in_key);
    }

    // The request of a federated login whose own endpoint leads nowhere.
    Request Iam(int in_port) const
    {
        Request r;
        r.Set("IAM", "1").Set("UID", "idp-user").Set("PWD", "idp-pw").Set("Server", "localhost");
        r.Set("Port", std::to_string(in_port)).Set("Database", "postgres").Set("SSLmode", "verify-ca");
        r.Set("SSLCertPath", m_certs + "/ca.crt").Set("DisableCache", "0").Set("ClusterId", "c");
        r.Set("Region", "r-1").Set("AccessKeyID", "AKIDCLUSTEROWNER").Set("SecretAccessKey", "k");
        // The port is picked anew on each call, so two calls can give different endpoints. A test
        // seeds and connects with the same Request, which keeps the settings equal.
        r.Set("EndpointUrl", "https://127.0.0.1:" + std::to_string(wiretest::FreePort()));
        return r;
    }

    // Stores temporary credentials for the settings the request reads, as a
    // missed connect (whose login cannot complete here) leaves them.
    void Seed(const Request& in_request, const std::string& in_user, const std::string& in_password, int in_port)
    {
        std::unique_ptr<PGOConnection> connection(new PGOConnection(m_environment.get()));
        // The connect has to fail, but it also makes the connection read the request into its
        // settings, and those are what the credentials are stored under below.
        EXPECT_TRUE(iam_test::CatchError([&] { connection->Connect(in_request.settings); }).thrown);
        // The expiry lies 600000 ms, or ten minutes, ahead, so the credentials are still valid
        // when the test connects.
        PGOCredentials credentials(in_user, in_password, NowMillis() + 600000);
        credentials.SetHost("127.0.0.1");
        credentials.SetPort(static_cast<uint16_t>(in_port));
        connection->SetIamCachedSettings(credentials, connection->GetSettings());
    }

    // "connected as USER" or the error's parameter.
    std::string Outcome(const Request& in_request, std::unique_ptr<PGOConnection>* out_connection = nullptr)
    {
        // Each call uses a new connection, so what it shares with Seed is the static cache and not
        // a member of the connection.
        std::unique_ptr<PGOConnection> connection(new PGOConnection(m_environment.get()));
        std::string outcome;
        try {
            connection->Connect(in_request.settings);
            // The user name comes from the connection and not from the request, so a login with
            // cached credentials shows scram_user where the request says idp-user. A session
            // without TLS gives a different text and fails the comparison.
            outcome = std::string(PQsslInUse(connection->GetClient()->GetPGConn()) ? "connected as "
                                                                                    : "connected without TLS as ") +
                      U(*connection->GetProperty(DSI::DSI_CONN_USER_NAME)->GetWStringValue());
        } catch (const Support::ErrorException& e) {
            outcome = e.GetMessageParams().empty() ? U(e.GetMessageKeyOrText()) : U(e.GetMessageParams()[0]);
        }
        // The connection is handed over after a failed connect too, so a caller checks GetClient()
        // before using it.
        if (out_connection)
            *out_connection = std::move(connection);
        return outcome;
    }

    // Declared before the environment, which holds a pointer to it: members are destroyed in
    // reverse order, so the driver outlives the environment.
    conntest::ConnDriver m_driver;
    std::unique_ptr<PGOEnvironment> m_environment;
    std::string m_certs;
};

TEST_F(ConnectionIamServerTest, CachedCredentialsLogInAsTheirRoleAtTheirEndpoint)
{
    clienttest::Gateway gateway;
    ASSERT_TRUE(StartGateway(gateway, m_certs + "/server.crt", m_certs + "/server.key"));
    // The request names a port nothing listens on: only the cached endpoint works.
    const Request request = Iam(wiretest::FreePort());
    Seed(request, "scram_user", "scram_user_pw", gateway.port);
    std::unique_ptr<PGOConnection> connection;
    EXPECT_EQ("connected as scram_user", Outcome(request, &connection));
    ASSERT_TRUE(connection && connection->GetClient());
    // The request named another port, so this value can only have come from the cached
    // credentials.
    EXPECT_EQ(gateway.port, connection->GetSettings().m_port);
    EXPECT_EQ("127.0.0.1", connection->GetSettings().m_server);
    // The login client is released once the session is open.
    EXPECT_FALSE(Inspector::HasIamClient(*connection));
    EXPECT_EQ("verify-ca", connection->GetSettings().m_sslMode);
}

TEST_F(ConnectionIamServerTest, LogsOfAServedConnectHoldNoSecret)
{
    clienttest::Gateway gateway;
    ASSERT_TRUE(StartGateway(gateway, m_certs + "/server.crt", m_certs + "/server.key"));
    const std::string dir = plenth_test::MakeTempDir("iamlog");
    Request request = Iam(wiretest::FreePort());
    request.Set("LogLevel", "6").Set("LogPath", dir).Set("SecretAccessKey", "sak-secret-9");
    // SSLmode require, in place of the verify-ca set by Iam, is what leads to the log line about
    // verify-ca checked below.
    request.Set("SessionToken", "st-secret-9").Set("client_secret", "cs-secret-9").Set("SSLmode", "require");
    // Through the common connect, which applies the logging keys.
    {
        // Seed connects with the bare settings, so its steps are repeated here with the whole
        // request.
        std::unique_ptr<PGOConnection> miss(new PGOConnection(m_environment.get()));
        EXPECT_TRUE(iam_test::CatchError([&] { miss->Connect(request); }).thrown);
        PGOCredentials credentials("scram_user", "scram_user_pw", NowMillis() + 600000);
        credentials.SetPort(static_cast<uint16_t>(gateway.port));
        credentials.SetHost("127.0.0.1");
        miss->SetIamCachedSettings(credentials, miss->GetSettings());
        std::unique_ptr<PGOConnection> hit(new PGOConnection(m_environment.get()));
        hit->Connect(request);
        // The request's UID is idp-user; scram_user shows that the second connect took the cached
        // credentials.
        EXPECT_EQ("scram_user", hit->GetSettings().m_user);
    }
    std::string logs;
    if (DIR* d = opendir(dir.c_str())) {
        // Names starting with a dot are skipped, which leaves out the directory itself and its
        // parent.
        while (dirent* entry = readdir(d))
            if (entry->d_name[0] != '.')
                logs += ReadAll(dir + "/" + entry->d_name);
        closedir(d);
    }
    // These two lines must be present: if no log had been written or read, the search for secrets
    // below would pass on an empty string.
    EXPECT_NE(std::string::npos, logs.find("EnableIamAuthentication"));
    EXPECT_NE(std::string::npos, logs.find("with IAM the session uses verify-ca"));
    for (const char* secret : {"idp-pw", "sak-secret-9", "st-secret-9", "cs-secret-9", "scram_user_pw"})
        EXPECT_EQ(std::string::npos, logs.find(secret)) << secret;
}

TEST_F(ConnectionIamServerTest, RequireIsCheckedAsVerifyCaWithIam)
{
    // A gateway certificate from a CA the connection does not trust.
    const std::string dir = plenth_test::MakeTempDir("foreign");
    // The steps are joined with &&, so a failure in one of them gives a nonzero status and stops
    // the test before the gateway starts.
    const std::string cmd = "cd " + dir +
                            " && openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout gw.key -out gw.csr"
                            " >/dev/null 2>&1 && openssl x509 -req -in gw.csr -CA " + m_certs +
                            "/other-ca.crt -CAkey " + m_certs +
                            "/other-ca.key -set_serial 99 -days 30 -out gw.crt >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    clienttest::Gateway gateway;
    ASSERT_TRUE(StartGateway(gateway, dir + "/gw.crt", dir + "/gw.key"));

    Request request = Iam(gateway.port);
    request.Set("SSLmode", "require");
    Seed(request, "scram_user", "scram_user_pw", gateway.port);
    EXPECT_NE(0u, Outcome(request).find("certificate verify failed")) << Outcome(request);
    // Both success texts of Outcome begin with "connected", so this rules out a session with or
    // without TLS.
    EXPECT_EQ(std::string::npos, Outcome(request).find("connected"));

    // A password login with require takes the certificate unchecked.
    Request password;
    // This request sets neither IAM nor a CA file. It reaches the same gateway with the same
    // certificate, so the gateway itself is shown to work.
    password.Set("UID", "scram_user").Set("PWD", "scram_user_pw").Set("Server", "127.0.0.1");
    password.Set("Port", std::to_string(gateway.port)).Set("Database", "postgres").Set("SSLmode", "require");
    EXPECT_EQ("connected as scram_user", Outcome(password));
}

TEST_F(ConnectionIamServerTest, JwtSendsItsTokenInTheStartupMessageOnlyOverTls)
{
    clienttest::Gateway gateway;
    ASSERT_TRUE(StartGateway(gateway, m_certs + "/server.crt", m_certs + "/server.key"));
    Request request;
    // The mixed case is deliberate input: the start-up message is expected to carry the name
    // exactly as written here.
    request.Set("IAM", "1").Set("plugin_name", "jWt").Set("web_identity_token", "jwt-token-1");
    request.Set("provider_name", "idp-provider").Set("UID", "scram_user").Set("PWD", "scram_user_pw");
    request.Set("Server", "127.0.0.1").Set("Port", std::to_string(gateway.port)).Set("Database", "postgres");
    request.Set("SSLmode", "verify-ca").Set("SSLCertPath", m_certs + "/ca.crt");
    std::unique_ptr<PGOConnection> connection;
    EXPECT_EQ("connected as scram_user", Outcome(request, &connection));
    EXPECT_FALSE(Inspector::HasIamClient(*connection));
    const std::string startup = ReadAll(gateway.record);
    for (const char* pair : {"plugin_name\0jWt", "idp_type\0AzureAD", "provider_name\0idp-provider"}) {
        // The literals contain a NUL, where strlen stops, so the length is added up from both
        // halves: for plugin_name and jWt it is 11 + 1 + 3 = 15 bytes.
        const std::string wanted(pair, std::strlen(pair) + 1 + std::strlen(pair + std::strlen(pair) + 1));
        // Start-up parameters are NUL-terminated strings, so the NUL on either side makes the
        // match cover a whole name and a whole value, not part of a longer one.
        EXPECT_NE(std::string::npos, startup.find(std::string(1, '\0') + wanted + std::string(1, '\0')))
            << pair;
    }
    // The wire client keeps the token for the identity-token request (code
    // 14), which a stock server never sends.
    EXPECT_EQ(std::string::npos, startup.find("jwt-token-1"));

    // Without TLS the connect fails before a byte reaches the gateway.
    request.Set("SSLmode", "disable");
    EXPECT_EQ("[SQLState 08S01] IAM Authentication requires SSL connection.", Outcome(request));
    // The record still equals the copy taken after the first login, so the refused connect added
    // nothing to it.
    EXPECT_EQ(startup, ReadAll(gateway.record));
}

}  // namespace

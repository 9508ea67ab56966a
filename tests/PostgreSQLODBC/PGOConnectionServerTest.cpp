// The driver's connection against PostgreSQL 15 behind the start-up gateway:
// login and published properties, transactions seen from another session,
// the connection-dead check, the access mode and the connection logs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "AttributeData.h"
#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "ConnectionFixture.h"
#include "ConnectionRequestUtil.h"
#include "DSProductHelper.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGOEnvironment.h"
#include "PGOUtils.h"
#include "Platform.h"
#include "RecordingWarningListener.h"
#include "TestEnv.h"

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::Request;
using clienttest::U8;
using Support::talvik_wstring;
using Support::Variant;

namespace {

// Gives back the whole file as one string. A path that cannot be opened gives an empty string, not
// an error, so a caller that needs content has to check for it, as the log test does by looking
// for "Connect".
std::string ReadFile(const std::string& in_path)
{
    std::ifstream in(in_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test opens driver connections through the gateway's port and checks them from outside with
// m_admin, a libpq session opened from the server's own connection info. Connections are locals of
// the test body, so they are gone before TearDown releases the environment they point to.
class PGOConnectionServerTest : public ::testing::Test {
protected:
    // Runs once per suite, before any object of the fixture exists, which is why the port it
    // leaves behind is static. PGOConnectionTlsTest inherits it.
    static void SetUpTestSuite()
    {
        clienttest::RecordProductInfo();
        clienttest::Gateway* gateway = clienttest::SharedGateway();
        ASSERT_TRUE(gateway);
        s_port = gateway->port;
    }
    void SetUp() override
    {
        // A failed assertion in SetUpTestSuite only leaves that function, with the port still 0.
        // Checking here stops each test before it tries to log in to port 0.
        ASSERT_NE(0, s_port);
        Support::Platform::InitializePlatform(false);
        m_environment.reset(new PGOEnvironment(&m_driver));
        m_admin = wiretest::Connect(plenth_test::SharedPgServer().ConnInfo("postgres"));
        ASSERT_EQ(CONN_OK, PQstatus(m_admin.get()));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the session and the environment go first, while the platform layer
        // is still initialized.
        m_admin.reset();
        m_environment.reset();
        Support::Platform::UninitializePlatform();
    }

    // A fresh request on each call, so a test can override single settings without touching
    // another's. TLS is switched off here; Through() takes that setting out again.
    static Request Login()
    {
        Request r;
        r.Set("UID", "scram_user").Set("PWD", "scram_user_pw").Set("Server", "127.0.0.1");
        r.Set("Port", std::to_string(s_port)).Set("Database", "postgres").Set("SSLmode", "disable");
        return r;
    }
    std::unique_ptr<PGOConnection> Connected(Request in_request,
                                             Support::IWarningListener* in_listener = nullptr)
    {
        // Held by the unique_ptr before Connect runs, so a login that throws still destroys the
        // connection while the exception travels on to the test.
        std::unique_ptr<PGOConnection> c(new PGOConnection(m_environment.get()));
        if (in_listener)
            c->RegisterWarningListener(in_listener);
        // Comes after the listener is registered, so that warnings raised during the login are
        // recorded too.
        c->Connect(in_request);
        return c;
    }
    std::string Admin(const std::string& in_sql) { return wiretest::Scalar(m_admin.get(), in_sql); }
    // The server's own view of the connection, found by backend PID. It has to be asked from the
    // admin session: a query sent over the watched connection would report itself as "active".
    std::string StateOf(PGOConnection& in_connection)
    {
        return Admin("SELECT state FROM pg_stat_activity WHERE pid = " +
                     std::to_string(PQbackendPID(in_connection.GetClient()->GetPGConn())));
    }
    // Only for properties that hold a wide string; the numeric ones are read with their own
    // getters in the tests.
    static std::string Text(PGOConnection& in_c, DSI::DSIConnPropertyKey in_key)
    {
        return U8(*in_c.GetProperty(in_key)->GetWStringValue());
    }

    static int s_port;
    conntest::ConnDriver m_driver;
    // Built with a pointer to m_driver, so it stays declared after it: members are destroyed in
    // reverse order and the driver outlives the environment.
    std::unique_ptr<PGOEnvironment> m_environment;
    wiretest::Conn m_admin;
};

int PGOConnectionServerTest::s_port = 0;

TEST_F(PGOConnectionServerTest, LoginPublishesTheServersProperties)
{
    std::unique_ptr<PGOConnection> c = Connected(Login());
    const std::string pid = std::to_string(PQbackendPID(c->GetClient()->GetPGConn()));
    EXPECT_EQ("Orvane Plenth ODBC Driver 1.4.52.1000",
              Admin("SELECT application_name FROM pg_stat_activity WHERE pid = " + pid));
    EXPECT_EQ("Plenth", Text(*c, DSI::DSI_CONN_DBMS_NAME));
    // The expected text is worked out from the running server's version number, so a minor update
    // does not break the test. The next check pins the major version: find gives 0 only if the
    // text begins with "15.".
    EXPECT_EQ(PGOUtils::FormatDbmsVersion(std::stoi(Admin("SHOW server_version_num"))),
              Text(*c, DSI::DSI_CONN_DBMS_VER));
    EXPECT_EQ(0u, Text(*c, DSI::DSI_CONN_DBMS_VER).find("15."));
    EXPECT_EQ("127.0.0.1", Text(*c, DSI::DSI_CONN_SERVER_NAME));
    EXPECT_EQ("scram_user", Text(*c, DSI::DSI_CONN_USER_NAME));
    EXPECT_EQ("postgres", Text(*c, DSI::DSI_CONN_CURRENT_CATALOG));
    // Every result is on the client once it executed: no limit.
    EXPECT_EQ(0u, c->GetProperty(DSI::DSI_CONN_MAX_CONCURRENT_ACTIVITIES)->GetUInt16Value());
    EXPECT_EQ(1u, c->GetProperty(DSI::DSI_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS)->GetUInt32Value());
    // The mask is compared as a whole, so one conversion bit gained or lost fails the test.
    EXPECT_EQ(0x1E3D4DEu,
              c->GetProperty(DSI::DSI_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS)->GetUInt32Value());
    EXPECT_EQ(0u, c->GetProperty(DSI::DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS)->GetUInt32Value());
    EXPECT_EQ(0u, c->GetProperty(DSI::DSI_CONN_CONNECTION_DEAD)->GetUInt32Value());
    EXPECT_TRUE(c->GetSettings().m_isConnected);

    // With multiple statements on, the limit on asynchronous statements goes from 1 to 0, which in
    // ODBC means no stated limit; the one on concurrent activities stays 0.
    std::unique_ptr<PGOConnection> multiple = Connected(Login().Set("UseMultipleStatements", "1"));
    EXPECT_EQ(0u, multiple->GetProperty(DSI::DSI_CONN_MAX_CONCURRENT_ACTIVITIES)->GetUInt16Value());
    EXPECT_EQ(0u,
              multiple->GetProperty(DSI::DSI_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS)->GetUInt32Value());
    // Rows streamed as they are fetched hold the connection: one at a time.
    for (const char* key : {"SingleRowMode", "UseDeclareFetch"}) {
        // A new connection for each key, so each of the two streaming modes has to bring the limit
        // down to 1 by itself.
        std::unique_ptr<PGOConnection> streams = Connected(Login().Set(key, "1"));
        EXPECT_EQ(1u, streams->GetProperty(DSI::DSI_CONN_MAX_CONCURRENT_ACTIVITIES)->GetUInt16Value())
            << key;
    }
}

TEST_F(PGOConnectionServerTest, TransactionsAreSeenFromAnotherSession)
{
    std::unique_ptr<PGOConnection> c = Connected(Login());
    EXPECT_EQ("idle", StateOf(*c));
    PGOClient& client = *c->GetClient();
    client.SetAutocommit(false);
    c->BeginTransaction();
    // The begin goes out with the application's first command.
    EXPECT_EQ("idle", StateOf(*c));
    // The same execution number, 1, goes through all four calls: checked, executed, its results
    // dropped, finished. The state is read only after that, since a command still running would
    // show as "active".
    client.CheckForValidExecutionNumber(1);
    client.ExecuteDirect("select 1", PGOClient::ParameterSources(), 1);
    client.DiscardPendingResults(1);
    client.FinishExecution(1);
    EXPECT_EQ("idle in transaction", StateOf(*c));
    c->Commit();
    EXPECT_EQ("idle", StateOf(*c));
    // A transaction without any command: as nothing was executed after the begin, the rollback
    // must leave the session idle.
    c->BeginTransaction();
    c->Rollback();
    EXPECT_EQ("idle", StateOf(*c));
}

TEST_F(PGOConnectionServerTest, ATerminatedBackendIsDeadWhileTheStatusStillSaysOk)
{
    std::unique_ptr<PGOConnection> c = Connected(Login());
    pg_conn* conn = c->GetClient()->GetPGConn();
    const std::string pid = std::to_string(PQbackendPID(conn));
    // The second argument is a timeout in milliseconds. With it the function returns true, "t" as
    // text, only once the backend process has really ended, or false after ten seconds.
    EXPECT_EQ("t", Admin("SELECT pg_terminate_backend(" + pid + ", 10000)"));
    // PQstatus returns what libpq last noted and does not look at the socket, so it cannot serve
    // as the dead check.
    EXPECT_EQ(CONN_OK, PQstatus(conn));
    // The check reads only what has arrived: the server's farewell must be
    // there first, which a busy machine may deliver a little after the
    // backend has gone.
    pollfd farewell{PQsocket(conn), POLLIN, 0};
    // Waits up to 30 seconds and returns 1 when the socket is readable, 0 on timeout. Poll takes
    // no bytes off the socket, so the property check below still finds them.
    EXPECT_EQ(1, poll(&farewell, 1, 30000));
    EXPECT_EQ(1u, c->GetProperty(DSI::DSI_CONN_CONNECTION_DEAD)->GetUInt32Value());
    // After a disconnect there is no session left to ask, and the property must still answer 1
    // instead of failing.
    c->Disconnect();
    EXPECT_EQ(1u, c->GetProperty(DSI::DSI_CONN_CONNECTION_DEAD)->GetUInt32Value());
}

// Were the value expanded as a connection string, "host=elsewhere" would redirect the login. The
// server's error 3D000, unknown database, quoting the whole text shows that it arrived as one
// name.
TEST_F(PGOConnectionServerTest, ADatabaseIsOnlyAName)
{
    try {
        Connected(Login().Set("Database", "x host=elsewhere"));
        ADD_FAILURE() << "connected";
    } catch (const Support::ErrorException& e) {
        ASSERT_EQ(1u, e.GetMessageParams().size());
        EXPECT_NE(std::string::npos, U8(e.GetMessageParams()[0]).find("x host=elsewhere"));
        EXPECT_NE(std::string::npos, U8(e.GetMessageParams()[0]).find("3D000"));
    }
}

TEST_F(PGOConnectionServerTest, ReadOnlyRefusedByTheServerKeepsReadWrite)
{
    tdw_test::RecordingWarningListener warnings;
    std::unique_ptr<PGOConnection> c = Connected(Login(), &warnings);
    c->SetProperty(DSI::DSI_CONN_ACCESS_MODE, Support::AttributeData::MakeNewUInt32AttributeData(1));
    // Fatal, because the lines below index the first post. The refusal must come as exactly one
    // warning and not as an exception.
    ASSERT_EQ(1u, warnings.posts.size());
    EXPECT_EQ("PGOReadOnlyNotApplied", warnings.posts[0].key);
    EXPECT_NE(std::string::npos, warnings.posts[0].params.at(0).find("readonly"));
    // The stored setting and both properties derived from the access mode must agree on
    // read-write, so an application is never told of a protection the session does not have.
    EXPECT_FALSE(c->GetSettings().m_readOnly);
    EXPECT_EQ("N", Text(*c, DSI::DSI_CONN_DATA_SOURCE_READ_ONLY));
    EXPECT_EQ(0u, c->GetProperty(DSI::DSI_CONN_ACCESS_MODE)->GetUInt32Value());
    // The session is usable afterwards.
    c->BeginTransaction();
    c->Rollback();
}

TEST_F(PGOConnectionServerTest, ConnectionLogsAreNumberedAndMaskSecrets)
{
    const std::string dir = plenth_test::MakeTempDir("pgolog");
    // Two secrets with different texts: the password the login uses and one that belongs to the
    // proxy settings.
    Request r = Login().Set("LogLevel", "6").Set("LogPath", dir).Set("ProxyPwd", "proxy_secret_pw");
    std::unique_ptr<PGOConnection> first = Connected(r);
    std::unique_ptr<PGOConnection> second = Connected(r);
    // Both connections end before the files are read, so each log covers its connection's whole
    // life.
    first.reset();
    second.reset();
    std::vector<std::string> names;
    // A folder that cannot be opened leaves the list empty, and the count below then stops the
    // test.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d))
            if (std::string(entry->d_name).find("_connection_") != std::string::npos)
                names.push_back(entry->d_name);
        closedir(d);
    }
    ASSERT_EQ(2u, names.size());
    const auto number = [](const std::string& in_name) {
        // Takes the digits between the last underscore and the next dot: "a_connection_7.log"
        // gives "7", hence 7.
        const size_t at = in_name.rfind('_') + 1;
        return std::stoul(in_name.substr(at, in_name.find('.', at) - at));
    };
    const unsigned long a = number(names[0]);
    const unsigned long b = number(names[1]);
    // readdir returns names in no set order, so the smaller number is picked first; 4 and 3 pass
    // as 3 + 1 = 4. The starting number is left open.
    EXPECT_EQ(std::min(a, b) + 1, std::max(a, b));
    for (const std::string& name : names) {
        const std::string text = ReadFile(dir + "/" + name);
        EXPECT_NE(std::string::npos, text.find("Connect")) << name;
        EXPECT_EQ(std::string::npos, text.find("scram_user_pw")) << name;
        EXPECT_EQ(std::string::npos, text.find("proxy_secret_pw")) << name;
        // Together with the search for "Connect" this keeps an empty log, or one without the
        // settings, from passing the two checks for absent passwords.
        EXPECT_NE(std::string::npos, text.find("*****")) << name;
    }
}

// A gateway that terminates TLS with the peer's certificate (or the given
// one), up to the given version.
class TlsGateway {
public:
    // The command is a function of the port because StartOnFreePort chooses it and stores it in
    // the member port, which is 0 until then. False means that the gateway did not start.
    bool Start(const std::string& in_cert, const std::string& in_key, const std::string& in_max)
    {
        const auto command = [&](int in_port) {
            return "python3 " PLENTH_PEERS_SOURCE_DIR "/startup_gateway.py --port " + std::to_string(in_port) +
                   " --upstream-port " + std::to_string(plenth_test::SharedPgServer().Port()) + " --tls-cert " +
                   in_cert + " --tls-key " + in_key + " --tls-max " + in_max;
        };
        return child.StartOnFreePort(command, &port);
    }
    int port = 0;
    wiretest::Child child;
};

class PGOConnectionTlsTest : public PGOConnectionServerTest {
protected:
    void SetUp() override
    {
        PGOConnectionServerTest::SetUp();
        m_certs = plenth_test::SharedPgServer().CertDir();
    }
    void TearDown() override
    {
        // Also reached when a test stops at a failed assertion, so the CA file does not stay
        // behind for the other test programs. The path is empty if UseRoot never ran.
        if (!m_rootCrt.empty())
            std::remove(m_rootCrt.c_str());
        PGOConnectionServerTest::TearDown();
    }
    // The driver's default CA file lies beside the driver (here the test
    // program); only one test writes it, since the test programs share the
    // folder.
    void UseRoot(const std::string& in_ca)
    {
        m_rootCrt = U8(DriverSupport::DSProductHelper::GetDirectoryPath()) + "root.crt";
        // Replaced whole, so that a connect of another test program never
        // reads half a file.
        const std::string next = m_rootCrt + ".next";
        // Written in the same folder as its target, since a rename replaces a file in one step
        // only within one file system.
        wiretest::WriteFile(next, ReadFile(m_certs + "/" + in_ca), 0644);
        ASSERT_EQ(0, std::rename(next.c_str(), m_rootCrt.c_str()));
    }
    // Without in_default, the peer's CA is named with SSLCertPath.
    Request Through(const TlsGateway& in_gateway, const char* in_server = "127.0.0.1",
                    bool in_default = false)
    {
        Request r = Login().Set("Port", std::to_string(in_gateway.port)).Set("Server", in_server);
        // Removes the "disable" set by Login(), so the driver's own default mode applies unless a
        // test sets another.
        r.settings.erase(talvik_wstring("SSLmode"));
        if (!in_default)
            r.Set("SSLCertPath", m_certs + "/ca.crt");
        return r;
    }
    // "connected" or the error's parameter.
    std::string Outcome(const Request& in_request)
    {
        try {
            std::unique_ptr<PGOConnection> c = Connected(in_request);
            // A session that came up unencrypted gets its own text, so it cannot pass where
            // "connected" is expected.
            return PQsslInUse(c->GetClient()->GetPGConn()) ? "connected" : "connected without TLS";
        } catch (const Support::ErrorException& e) {
            return e.GetMessageParams().empty() ? U8(e.GetMessageKeyOrText())
                                                : U8(e.GetMessageParams()[0]);
        }
    }

    std::string m_certs;
    std::string m_rootCrt;
};

// One test program at a time: the default CA file beside the driver is loaded
// by every TLS connect, and each test program's server has its own CA.
TEST_F(PGOConnectionTlsTest, TlsThroughTheGateway)
{
    {
        SCOPED_TRACE("DefaultVerifyCaChecksTheRootBesideTheDriver");
        TlsGateway gateway;
        UseRoot("ca.crt");
        ASSERT_TRUE(gateway.Start(m_certs + "/server.crt", m_certs + "/server.key", "1.3"));
        EXPECT_EQ("connected", Outcome(Through(gateway, "127.0.0.1", true)));
        const auto mode = [&](const char* in_server, const char* in_mode) {
            return Outcome(Through(gateway, in_server, true).Set("SSLmode", in_mode));
        };
        // The server certificate names localhost, 127.0.0.1 and ::1.
        EXPECT_EQ("connected", mode("localhost", "VERIFY-FULL"));
        EXPECT_EQ("connected", mode("127.0.0.1", "verify-full"));
        // An unknown mode with no driver-ID default is verify-ca.
        EXPECT_EQ("connected", mode("127.0.0.1", "strict"));
        // The server's certificate stays the same and only the trusted CA changes. The default and
        // the unknown mode must now refuse, while "require" encrypts without checking the issuer
        // and still connects.
        UseRoot("other-ca.crt");
        EXPECT_NE("connected", Outcome(Through(gateway, "127.0.0.1", true)));
        EXPECT_NE("connected", mode("127.0.0.1", "strict"));
        EXPECT_EQ("connected", mode("127.0.0.1", "require"));
        // Removed at once, as the blocks below name their CA with SSLCertPath and should not meet
        // the wrong one here.
        std::remove(m_rootCrt.c_str());
    }
    {
        SCOPED_TRACE("VerifyFullChecksTheName");
        // A certificate of the right CA for another name.
        const std::string dir = plenth_test::MakeTempDir("pgotls");
        // Makes a key and a request for elsewhere.invalid, then signs it with the peer's CA.
        // Joined by &&, the command returns 0 only if every step worked.
        const std::string cmd =
            "cd " + dir + " && openssl req -newkey rsa:2048 -nodes -subj /CN=elsewhere.invalid"
            " -keyout other.key -out other.csr >/dev/null 2>&1 && openssl x509 -req -in other.csr"
            " -CA " + m_certs + "/ca.crt -CAkey " + m_certs + "/ca.key -set_serial 4242 -days 30"
            " -out other.crt >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        TlsGateway gateway;
        ASSERT_TRUE(gateway.Start(dir + "/other.crt", dir + "/other.key", "1.3"));
        // The default mode accepts this certificate because its issuer is right. Only verify-full
        // compares the name, and it must refuse both a host name and an address.
        EXPECT_EQ("connected", Outcome(Through(gateway, "localhost")));
        EXPECT_NE("connected", Outcome(Through(gateway, "localhost").Set("SSLmode", "verify-full")));
        EXPECT_NE("connected", Outcome(Through(gateway, "127.0.0.1").Set("SSLmode", "verify-full")));
    }
    {
        SCOPED_TRACE("TheDefaultMinimumRefusesTls11");
        TlsGateway old;
        ASSERT_TRUE(old.Start(m_certs + "/server.crt", m_certs + "/server.key", "1.1"));
        // Refused for its version; with a minimum of 1.0 the version passes
        // (this machine's TLS library then refuses the old signatures).
        EXPECT_NE(std::string::npos, Outcome(Through(old)).find("protocol version"));
        // An unreadable minimum falls back to the default and does not lift the limit.
        EXPECT_NE(std::string::npos,
                  Outcome(Through(old).Set("Min_TLS", "unknown")).find("protocol version"));
        const std::string legacy = Outcome(Through(old).Set("Min_TLS", "1.0"));
        EXPECT_EQ(std::string::npos, legacy.find("protocol version")) << legacy;
        TlsGateway capped;
        ASSERT_TRUE(capped.Start(m_certs + "/server.crt", m_certs + "/server.key", "1.2"));
        // With 1.1 refused above and a gateway capped at 1.2 accepted here, the default minimum is
        // pinned to 1.2.
        EXPECT_EQ("connected", Outcome(Through(capped)));
    }
}

}  // namespace

// The server session against PostgreSQL 15 behind the start-up gateway.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "PGOConvertToLiteral.h"
#include "TestEnv.h"

using namespace Talvik::PostgreSQLODBC;
using clienttest::ExpectError;
using clienttest::Settings;
using clienttest::U8;
using Talvik::Support::talvik_wstring;

namespace {

// Opens real sessions through a start-up gateway and checks what the server and the wire client
// saw of them. The suite starts by fetching the shared gateway, whose port feeds the settings and
// whose record file keeps the start-up bytes sent. The tests then construct a client, which
// connects in its constructor, and query over that client's own connection. They cover the
// start-up parameters, the failures before and during login, a session killed from outside, and
// parameter values inlined into SQL text.
class PGOClientServerTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The port and the record path are static because a
    // new fixture object is made for each test.
    static void SetUpTestSuite()
    {
        clienttest::RecordProductInfo();
        clienttest::Gateway* gateway = clienttest::SharedGateway();
        ASSERT_TRUE(gateway);
        s_port = gateway->port;
        // Points into the gateway object and copies nothing, so the gateway has to outlive the
        // tests that read the record.
        s_record = &gateway->record;
    }

    static PGOSettings ScramUser(const std::string& in_server)
    {
        return Settings(in_server, s_port, "scram_user", "scram_user_pw");
    }

    // Runs the text straight on the client's wire connection, so a setting changed or read here is
    // that of the client's session. A failure comes back as text starting with "<error", which the
    // terminated-backend test relies on.
    static std::string Scalar(PGOClient& in_client, const char* in_sql)
    {
        return wiretest::Scalar(in_client.GetPGConn(), in_sql);
    }

    // The value of a connection option as the wire client holds it.
    static std::string Option(PGOClient& in_client, const char* in_keyword)
    {
        // Two markers keep apart a keyword the wire client does not know and one it knows but
        // holds no value for.
        std::string value = "<absent>";
        // The array belongs to the caller and ends at an entry with a null keyword. The value is
        // copied into a string before the array is freed.
        pg_conninfo_option* options = PQconninfo(in_client.GetPGConn());
        for (pg_conninfo_option* o = options; o && o->keyword; ++o)
            if (std::strcmp(o->keyword, in_keyword) == 0)
                value = o->value ? o->value : "<null>";
        PQconninfoFree(options);
        return value;
    }

    static int s_port;
    static const std::string* s_record;
};

int PGOClientServerTest::s_port = 0;
const std::string* PGOClientServerTest::s_record = nullptr;

}  // namespace

TEST_F(PGOClientServerTest, OpensWithTheServiceStartupParameters)
{
    PGOSettings s = ScramUser("127.0.0.1");
    PGOClient client(s, nullptr, nullptr);
    EXPECT_EQ("2", Scalar(client, "SHOW extra_float_digits"));
    EXPECT_EQ("UTF8", Scalar(client, "SHOW client_encoding"));
    EXPECT_EQ("127.0.0.1", Option(client, "hostaddr"));
    EXPECT_EQ("postgres", U8(client.GetDatabase()));
    EXPECT_EQ(0, client.GetExtendedProtocolVersion());
    EXPECT_EQ(1, client.GetDbmsFlavor());
    // The number packs the version: 150004 gives 150004 / 10000 = 15, then 4 / 100 = 0 and 4 % 100
    // = 4, so the expected text is "15.0.4".
    const int number = std::stoi(Scalar(client, "SHOW server_version_num"));
    EXPECT_EQ(std::to_string(number / 10000) + "." + std::to_string(number % 10000 / 100) + "." +
                  std::to_string(number % 100),
              U8(client.GetDatabaseVersion()));

    std::string sent;
    ASSERT_EQ(0, plenth_test::RunCommand("cat " + *s_record, &sent));
    // Start-up parameters travel as name, zero byte, value, zero byte. Matching the closing zero
    // byte keeps a longer value from passing: "1" does not match a sent "10".
    auto has = [&](const std::string& in_key, const std::string& in_value) {
        return sent.find(in_key + std::string(1, '\0') + in_value + std::string(1, '\0')) !=
               std::string::npos;
    };
    EXPECT_TRUE(has("driver_version", "Orvane Plenth ODBC Driver 1.4.52.1000"));
    EXPECT_TRUE(has("os_version", Impl::OperatingSystemText()));
    EXPECT_TRUE(has("plugin_name", "none"));
    // An empty idp_type is handed over, and the wire client sends only
    // non-empty service parameters.
    EXPECT_EQ(std::string::npos, sent.find("idp_type"));
    EXPECT_TRUE(has("client_protocol_version", "1"));
}

TEST_F(PGOClientServerTest, HostNameGoesAsHost)
{
    PGOSettings s = ScramUser("localhost");
    PGOClient client(s, nullptr, nullptr);
    EXPECT_EQ("localhost", Option(client, "host"));
    EXPECT_EQ("localhost", U8(client.GetHost()));
    EXPECT_EQ("1", Scalar(client, "SELECT 1"));
}

TEST_F(PGOClientServerTest, WrongPasswordKeepsTheServerState)
{
    // The login fails inside the constructor, so no client object comes to exist. The server's own
    // state, 28P01 for a wrong password, has to survive into the error.
    PGOSettings s = Settings("127.0.0.1", s_port, "scram_user", "wrong");
    ExpectError([&] { PGOClient client(s, nullptr, nullptr); }, "PGOConnectionError", "28P01",
                "[SQLState 28P01] ");
}

TEST_F(PGOClientServerTest, EmptyKeysFailBeforeConnecting)
{
    for (const char* key : {"UID", "PWD", "Servername", "Database"}) {
        // Fresh settings in each round leave exactly one field empty, so the key named in the
        // error can come from that field alone.
        PGOSettings s = ScramUser("127.0.0.1");
        if (std::string(key) == "UID")
            s.m_user.clear();
        else if (std::string(key) == "PWD")
            s.m_password.clear();
        else if (std::string(key) == "Servername")
            s.m_server.clear();
        else
            s.m_database.clear();
        try {
            PGOClient client(s, nullptr, nullptr);
            ADD_FAILURE() << key;
        } catch (const Talvik::Support::ErrorException& e) {
            EXPECT_EQ("PGOEmptyKeyError", U8(e.GetLocalizableDiagnostic().GetMessageKey()));
            EXPECT_EQ(key, U8(e.GetLocalizableDiagnostic().GetMessageParameters()[0]
                                  .GetStringForLogging()));
        }
    }
}

TEST_F(PGOClientServerTest, TerminatedBackendMakesTheSessionDead)
{
    PGOSettings s = ScramUser("127.0.0.1");
    PGOClient client(s, nullptr, nullptr);
    const std::string pid = Scalar(client, "SELECT pg_backend_pid()");
    // A separate session ends the backend, so the client gets no notice until it next uses its
    // connection.
    ASSERT_EQ(0, plenth_test::SharedPgServer().Psql("SELECT pg_terminate_backend(" + pid + ")"));
    // The next exchange finds the connection closed.
    const std::string answer = Scalar(client, "SELECT 1");
    EXPECT_EQ(0u, answer.find("<error")) << answer;
    // Both calls report the dead session with the same key, state and words, although neither
    // sends a query of its own in this test.
    ExpectError([&] { client.GetHost(); }, "PGOConnectionDead", "08S01",
                "[SQLState 08S01] the server ended the session, or the network connection to it broke");
    ExpectError([&] { client.CheckConnectionStatus(); }, "PGOConnectionDead", "08S01",
                "[SQLState 08S01] the server ended the session, or the network connection to it broke");
}

// Hostile values inlined as literals read back as data under both settings of
// standard_conforming_strings.
TEST_F(PGOClientServerTest, InlinedLiteralsRoundTripAsData)
{
    PGOSettings s = ScramUser("127.0.0.1");
    PGOClient client(s, nullptr, nullptr);
    // Starts at 1 because a text value cannot hold a zero byte, and stops at 127 because a lone
    // higher byte is not valid UTF-8. The bytea value below has no such limits and takes 0 to 255.
    std::string everyText;
    for (int b = 1; b < 128; ++b)
        everyText.push_back(static_cast<char>(b));
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    const std::vector<std::string> values = {
        "O'Brien", "O\\'Brien", "\\", "'; DROP TABLE pg_class; --", "$1", "a\\'; SELECT 1; --",
        "it''s", "\\\\'", "gr\xc3\xbcn", everyText};
    for (const char* conforming : {"on", "off"}) {
        SCOPED_TRACE(conforming);
        // Several statements go in one call and the value of the last comes back, so the SHOW
        // proves that the setting took effect before any literal is tried.
        ASSERT_EQ(conforming, wiretest::Scalar(client.GetPGConn(),
                                               std::string("SET escape_string_warning = off; SET standard_conforming_strings = ") +
                                                   conforming +
                                                   "; SHOW standard_conforming_strings"));
        // The converter is told the mode the session is in. With "off" the server reads a
        // backslash in a plain literal as an escape, with "on" as itself, so a mismatch would
        // change the value.
        const PGOConvertToLiteral convert(std::string(conforming) == "on");
        for (const std::string& value : values) {
            const std::vector<talvik_wstring> literals = {
                convert.MakeStringLiteral(value.data(), value.size(), nullptr),
                convert.MakeByteaLiteral(reinterpret_cast<const unsigned char*>(everyByte.data()),
                                         everyByte.size())};
            // Position in the list decides the marker: literal 0 replaces $1 and literal 1
            // replaces $2. The $2 inside the comment and the $1 inside the quoted text are not
            // markers and have to stay as they are, as does a value that is itself "$1".
            const std::string sql = Impl::InlineParameterLiterals(
                "SELECT $1 /* $2 */ || '|$1|' || encode($2, 'hex')", literals);
            // Builds the lower-case hex that encode returns, high half first: byte 0xAB gives
            // digits[10] and digits[11], "ab".
            std::string hex;
            for (unsigned char b : everyByte) {
                static const char digits[] = "0123456789abcdef";
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
            EXPECT_EQ(value + "|$1|" + hex, wiretest::Scalar(client.GetPGConn(), sql.c_str()))
                << sql;
        }
    }
}

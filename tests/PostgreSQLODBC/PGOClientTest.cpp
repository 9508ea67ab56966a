// The server session without a server: the keywords handed to the wire
// client, status names, and sessions with the scripted fake backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestUtil.h"
#include "FakeBackend.h"
#include "PGOClient.h"
#include "StepHarness.h"
#include "StepUtilities.h"

using namespace Talvik::PostgreSQLODBC;
using clienttest::ExpectError;
using clienttest::Settings;
using clienttest::U8;
using Talvik::Support::talvik_wstring;

namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Tests the session class without a real server. One group calls the builder that turns settings
// into an ordered keyword list for the wire client, using this map for lookups where order does
// not matter. Another group connects to a fake backend started with a named script and checks what
// the session reports or which error it raises. The two turn tests drive one client from several
// threads, where an execution number has to obtain the turn before it runs and give it back after.
// The rest checks status texts and the column metadata query.
std::map<std::string, std::string> AsMap(const Parameters& in_parameters)
{
    return std::map<std::string, std::string>(in_parameters.begin(), in_parameters.end());
}

class PGOClientTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so no test has to record the product information
    // itself.
    static void SetUpTestSuite() { clienttest::RecordProductInfo(); }
};

}  // namespace

TEST_F(PGOClientTest, KeywordsInOrderForAPlainLogin)
{
    PGOSettings s = Settings("db.example.com", 5439, "u", "p");
    const Parameters p = Impl::BuildConnectionParameters(s);
    std::vector<std::string> keys;
    for (const auto& kv : p)
        keys.push_back(kv.first);
    const std::vector<std::string> expected = {
        "host", "port", "dbname", "user", "password", "sslmode", "keepalives", "options",
        "driver_version", "os_version", "plugin_name", "idp_type", "client_protocol_version",
        "ssldefaultrootcert", "min_tls"};
    // Comparing whole lists checks the order and also that no further keyword slipped in, neither
    // of which the map below can show.
    EXPECT_EQ(expected, keys);
    auto m = AsMap(p);
    EXPECT_EQ("db.example.com", m["host"]);
    EXPECT_EQ("5439", m["port"]);
    EXPECT_EQ("-c extra_float_digits=2", m["options"]);
    EXPECT_EQ("Orvane Plenth ODBC Driver 1.4.52.1000", m["driver_version"]);
    EXPECT_EQ(Impl::OperatingSystemText(), m["os_version"]);
    EXPECT_NE("Unknown", m["os_version"]);
    EXPECT_EQ("none", m["plugin_name"]);
    // Looking up an absent key in the map would also give an empty text; the list comparison above
    // is what proves that the keyword is present with an empty value.
    EXPECT_EQ("", m["idp_type"]);
    EXPECT_EQ("1", m["client_protocol_version"]);
    EXPECT_EQ("0", m["min_tls"]);
    const std::string root = m["ssldefaultrootcert"];
    // "root.crt" has 8 characters, so this compares the end of the path and leaves its directory
    // open.
    EXPECT_EQ("root.crt", root.substr(root.size() - 8));
}

TEST_F(PGOClientTest, AddressesGoAsHostaddr)
{
    // An address needs all its parts: "10.0.0" has three numbers and is treated as a host name.
    const struct {
        const char* server;
        const char* keyword;
    } cases[] = {{"10.0.0.5", "hostaddr"}, {"::1", "hostaddr"}, {"127.0.0.1", "hostaddr"},
                 {"localhost", "host"},    {"10.0.0", "host"},  {"db.example.com", "host"}};
    for (const auto& c : cases) {
        const Parameters p = Impl::BuildConnectionParameters(Settings(c.server, 1, "u", "p"));
        EXPECT_EQ(c.keyword, p[0].first) << c.server;
        EXPECT_EQ(c.server, p[0].second);
        // An address is also the host name that verify-full checks.
        const bool isAddress = std::string("hostaddr") == c.keyword;
        // An address takes two entries, hostaddr then host, which moves port to index 2. A name
        // takes one, so port is at index 1.
        EXPECT_EQ(isAddress ? "host" : "port", p[1].first) << c.server;
        if (isAddress) {
            EXPECT_EQ(c.server, p[1].second);
        }
    }
}

TEST_F(PGOClientTest, OptionalKeywords)
{
    PGOSettings s = Settings("h", 1, "u", "p");
    // Zero is a value to send, not a sign to leave the keyword out: keepalives goes out as "0"
    // while the three tuning keywords are absent.
    s.m_keepAlives = 0;
    auto m = AsMap(Impl::BuildConnectionParameters(s));
    EXPECT_EQ("0", m["keepalives"]);
    // Uses count because operator[] would insert the missing key and hide the difference between
    // absent and empty.
    for (const char* absent : {"keepalives_idle", "keepalives_interval", "keepalives_count",
                               "proxyhost", "proxyport", "proxyauthtype", "proxycredentials",
                               "provider_name", "aad_token", "sslrootcert", "sslcert", "sslkey",
                               "connect_timeout"})
        EXPECT_EQ(0u, m.count(absent)) << absent;

    // The same settings object is filled further and the list rebuilt from it, so what was set
    // earlier stays in force in the later checks.
    s.m_keepAlivesIdle = 30;
    s.m_keepAlivesInterval = 5;
    s.m_keepAlivesCount = 3;
    s.m_proxyCredentials = "dTpw";  // without a proxy host: no proxy keyword at all
    s.m_connectionTimeout = 7;
    // The keyword carries a number, not a version text: this setting goes out as "2", while the
    // plain login sends "0".
    s.m_minTlsVersion = Talvik::DriverSupport::DS_MIN_TLS_1_2;
    s.m_sslCertPath = talvik_wstring("/etc/ca.pem");
    s.m_providerName = "prov";
    s.m_webIdentityToken = "tok";
    m = AsMap(Impl::BuildConnectionParameters(s));
    EXPECT_EQ("30", m["keepalives_idle"]);
    EXPECT_EQ("5", m["keepalives_interval"]);
    EXPECT_EQ("3", m["keepalives_count"]);
    EXPECT_EQ(0u, m.count("proxyhost"));
    EXPECT_EQ("7", m["connect_timeout"]);
    EXPECT_EQ("2", m["min_tls"]);
    EXPECT_EQ("/etc/ca.pem", m["sslrootcert"]);
    EXPECT_EQ("prov", m["provider_name"]);
    EXPECT_EQ("tok", m["aad_token"]);

    // The proxy host is what switches the proxy keywords on. Without credentials only the host and
    // port are expected; once credentials are set, the type "Basic" and the credentials text,
    // unchanged, join them.
    s.m_proxyHost = "proxy";
    s.m_proxyPort = 3128;
    s.m_proxyCredentials.clear();
    m = AsMap(Impl::BuildConnectionParameters(s));
    EXPECT_EQ("proxy", m["proxyhost"]);
    EXPECT_EQ("3128", m["proxyport"]);
    EXPECT_EQ(0u, m.count("proxyauthtype"));
    s.m_proxyCredentials = "dTpw";
    m = AsMap(Impl::BuildConnectionParameters(s));
    EXPECT_EQ("Basic", m["proxyauthtype"]);
    EXPECT_EQ("dTpw", m["proxycredentials"]);
}

TEST_F(PGOClientTest, PluginAndIdentityProviderType)
{
    // Without IAM the plugin name is ignored and "none" is sent, as it is with IAM and an empty
    // name. The provider type depends on the whole name regardless of case: "jWt" gives AzureAD
    // and keeps its spelling in plugin_name, while "JWTX" gives an empty type.
    const struct {
        bool iam;
        const char* plugin;
        const char* name;
        const char* idp;
    } cases[] = {{false, "JWT", "none", ""},    {true, "", "none", ""},
                 {true, "JWT", "JWT", "AzureAD"}, {true, "jWt", "jWt", "AzureAD"},
                 {true, "Okta", "Okta", ""},    {true, "JWTX", "JWTX", ""}};
    for (const auto& c : cases) {
        PGOSettings s = Settings("h", 1, "u", "p");
        s.m_iamAuth = c.iam;
        s.m_pluginName = c.plugin;
        auto m = AsMap(Impl::BuildConnectionParameters(s));
        EXPECT_EQ(c.name, m["plugin_name"]) << c.iam << c.plugin;
        EXPECT_EQ(c.idp, m["idp_type"]) << c.iam << c.plugin;
    }
}

TEST_F(PGOClientTest, EmptyRequiredSettings)
{
    // The rows also fix the order of the checks: with everything empty and no IAM, UID is the key
    // reported. A client certificate stands in for the password. With IAM the user, password and
    // server may be empty, but the database is still required.
    const struct {
        bool iam;
        const char* server;
        const char* user;
        const char* password;
        const char* database;
        const char* clientCert;
        const char* key;  // nullptr: no error
    } cases[] = {
        {false, "h", "", "p", "d", "", "UID"},
        {false, "h", "u", "", "d", "", "PWD"},
        {false, "h", "u", "", "d", "/c.pem", nullptr},
        {false, "", "u", "p", "d", "", "Servername"},
        {false, "h", "u", "p", "", "", "Database"},
        {false, "", "", "", "", "", "UID"},
        {true, "", "", "", "d", "", nullptr},
        {true, "", "", "", "", "", "Database"},
    };
    for (const auto& c : cases) {
        PGOSettings s = Settings(c.server, 1, c.user, c.password);
        s.m_database = c.database;
        s.m_iamAuth = c.iam;
        // Set only for a non-empty path, so the other rows keep the certificate setting they
        // started with.
        if (*c.clientCert)
            s.m_sslClientCert = talvik_wstring(c.clientCert);
        SCOPED_TRACE(std::string(c.key ? c.key : "none") + (c.iam ? " iam" : ""));
        if (!c.key) {
            EXPECT_NO_THROW(Impl::BuildConnectionParameters(s));
            // A row without an expected key ends here; going on would reach the failure for a
            // missing exception.
            continue;
        }
        try {
            Impl::BuildConnectionParameters(s);
            ADD_FAILURE() << "no exception";
        } catch (const Talvik::Support::ErrorException& e) {
            EXPECT_EQ(Talvik::Support::DIAG_GENERAL_ERROR, e.GetStateKey());
            EXPECT_EQ(101, e.GetComponentId());
            EXPECT_EQ("PGOEmptyKeyError", U8(e.GetLocalizableDiagnostic().GetMessageKey()));
            // Stops the test on a wrong count, since the next check reads element 0.
            ASSERT_EQ(1u, e.GetLocalizableDiagnostic().GetMessageParameters().size());
            EXPECT_EQ(c.key,
                      U8(e.GetLocalizableDiagnostic().GetMessageParameters()[0].GetStringForLogging()));
        }
    }
}

TEST_F(PGOClientTest, StatusNames)
{
    const char* const names[] = {"CONNECTION_OK",          "CONNECTION_BAD",
                                 "CONNECTION_STARTED",     "CONNECTION_MADE",
                                 "CONNECTION_AWAITING_RESPONSE", "CONNECTION_AUTH_OK",
                                 "CONNECTION_SETENV",      "CONNECTION_SSL_STARTUP",
                                 "CONNECTION_NEEDED",      "CONNECTION_STATUS_UNKNOWN",
                                 "CONNECTION_STATUS_UNKNOWN", "CONNECTION_STATUS_UNKNOWN"};
    // Values 0 to 8 have names of their own; 9 to 11 lie past them and have to fall back to the
    // unknown text without reading beyond a table.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(names[i], U8(PGOClient::ConnStatusTypeToString(static_cast<ConnStatusType>(i))))
            << i;
    // 15 is the largest value the type can hold (its range is 0-15).
    EXPECT_EQ("CONNECTION_STATUS_UNKNOWN",
              U8(PGOClient::ConnStatusTypeToString(static_cast<ConnStatusType>(15))));
}

// The lost session's message says what a status means, never its name.
TEST_F(PGOClientTest, StatusWords)
{
    EXPECT_EQ("the server ended the session, or the network connection to it broke",
              U8(PGOClient::DescribeConnStatus(CONN_BAD)));
    EXPECT_EQ("the session's start-up did not finish", U8(PGOClient::DescribeConnStatus(CONN_STARTED)));
    // Goes through the type's full range of 0 to 15, so values without a name have to yield words
    // too.
    for (int i = 0; i < 16; ++i) {
        const std::string words = U8(PGOClient::DescribeConnStatus(static_cast<ConnStatusType>(i)));
        EXPECT_FALSE(words.empty()) << i;
        // The search is case-sensitive: the ordinary word "connection" may appear, as it does in
        // the text for a bad connection, but not the upper-case prefix of the status names.
        EXPECT_EQ(std::string::npos, words.find("CONNECTION")) << i;
    }
}

TEST_F(PGOClientTest, FakeBackendReportsItsProtocolLevel)
{
    // Declared before the client, so the client closes its session while the backend still exists.
    plenth_test::FakeBackend fake;
    ASSERT_TRUE(fake.Start("session_level2"));
    PGOSettings s = Settings("127.0.0.1", fake.Port(), "u", "p");
    PGOClient client(s, nullptr, nullptr);
    // The level comes from what the server reports: this script gives 2, while other scripts in
    // this suite leave it at 0.
    EXPECT_EQ(2, client.GetExtendedProtocolVersion());
    EXPECT_EQ(1, client.GetDbmsFlavor());
    EXPECT_EQ("15.0.0", U8(client.GetDatabaseVersion()));
    EXPECT_EQ("postgres", U8(client.GetDatabase()));
    EXPECT_EQ("127.0.0.1", U8(client.GetHost()));
    const std::string received = fake.Received();
    // The session sends this statement itself while it opens; the test has run no query.
    EXPECT_NE(std::string::npos, received.find("set client_encoding to 'UTF8'"));
}

// The version text is the number's major, minor and revision: 80002 is
// 8.0.2, with no leading zeros.
TEST_F(PGOClientTest, VersionTextFromTheVersionNumber)
{
    plenth_test::FakeBackend fake;
    ASSERT_TRUE(fake.Start("session_version_8_0_2"));
    PGOSettings s = Settings("127.0.0.1", fake.Port(), "u", "p");
    PGOClient client(s, nullptr, nullptr);
    EXPECT_EQ("8.0.2", U8(client.GetDatabaseVersion()));
}

TEST_F(PGOClientTest, RefusedClientEncoding)
{
    {
        // The inner block ends this backend before the second one starts. Here the refusal fails
        // the connect with the server's state 22023.
        plenth_test::FakeBackend fake;
        ASSERT_TRUE(fake.Start("session_encoding_refused_latin1"));
        PGOSettings s = Settings("127.0.0.1", fake.Port(), "u", "p");
        ExpectError([&] { PGOClient client(s, nullptr, nullptr); }, "PGOConnectionError", "22023",
                    "[SQLState 22023] ");
    }
    plenth_test::FakeBackend fake;
    ASSERT_TRUE(fake.Start("session_encoding_refused_utf8"));
    PGOSettings s = Settings("127.0.0.1", fake.Port(), "u", "p");
    // With this script the same constructor has to succeed: a refusal does not end the session in
    // this case, and the protocol level stays 0.
    PGOClient client(s, nullptr, nullptr);
    EXPECT_EQ(0, client.GetExtendedProtocolVersion());
}

// The connect deadline passing is the login timeout: HYT00, the wire
// client's text in the message. The fake's endless SCRAM rounds keep the
// connect busy until the deadline of one second ends it.
TEST_F(PGOClientTest, ConnectDeadlineIsTimeoutExpired)
{
    plenth_test::FakeBackend fake;
    ASSERT_TRUE(fake.Start("scram_huge_iterations"));
    PGOSettings s = Settings("127.0.0.1", fake.Port(), "u", "scram-pw");
    // One second bounds the test's own running time as well, because the script's login would not
    // finish by itself.
    s.m_connectionTimeout = 1;
    ExpectError([&] { PGOClient client(s, nullptr, nullptr); }, "PGOConnectionError", "HYT00",
                "[SQLState HYT00] timeout expired");
}

TEST_F(PGOClientTest, ExecutionTurn)
{
    plenth_test::FakeBackend fake;
    ASSERT_TRUE(fake.Start("session_level2"));
    PGOSettings s = Settings("127.0.0.1", fake.Port(), "u", "p");
    PGOClient client(s, nullptr, nullptr);

    // A call that returns means the number now holds the turn, and FinishExecution with the same
    // number gives it back. The client reads the settings object during these calls, so changing s
    // later in the test changes how the open session behaves, and s has to outlive the client.
    client.CheckForValidExecutionNumber(1);
    client.CheckForValidExecutionNumber(1);  // the holder passes again
    // The same thread with another number would wait for itself.
    ExpectError([&] { client.CheckForValidExecutionNumber(2); }, "PGOConcurrentStatementError",
                "HY014", nullptr);
    client.FinishExecution(7);  // not the holder: nothing changes

    // A second thread waits until the holder finishes.
    std::atomic<bool> passed(false);
    // The lambda uses the client and the flag by reference, so the thread has to be joined before
    // either goes out of scope.
    std::thread other([&] {
        client.CheckForValidExecutionNumber(3);
        passed = true;
        client.FinishExecution(3);
    });
    // Gives the thread up to about 100 ms (50 rounds of 2 ms) to get through wrongly, and leaves
    // early if it does.
    for (int i = 0; i < 50 && !passed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(passed.load());
    client.FinishExecution(1);
    // Joining first makes the next check certain: the flag is set before the thread ends.
    other.join();
    EXPECT_TRUE(passed.load());

    // With single statements enforced a second execution is refused at once.
    s.m_enforceSingleStatement = true;
    // Takes the turn on this thread, so the other thread's request meets a holder. With the
    // setting on, that request has to throw where number 3 waited earlier.
    client.CheckForValidExecutionNumber(4);
    std::thread refused([&] {
        ExpectError([&] { client.CheckForValidExecutionNumber(5); },
                    "PGOConcurrentStatementError", "HY014", nullptr);
    });
    // Joined before number 4 finishes; otherwise the other thread might ask for a turn that is
    // already free and would not be refused.
    refused.join();
    client.FinishExecution(4);
    client.CheckForValidExecutionNumber(5);  // a free session proceeds
    client.FinishExecution(5);

    // Finishing "nobody" on a free turn adds no permit: a second thread still
    // waits for the holder instead of passing the semaphore at once.
    s.m_enforceSingleStatement = false;
    // No execution holds the turn here, and -1 is the value for nobody, so without care this call
    // would look like the holder finishing.
    client.FinishExecution(-1);
    client.CheckForValidExecutionNumber(6);
    std::atomic<bool> secondRefused(false), asking(false);
    std::thread second([&] {
        try {
            asking = true;
            client.CheckForValidExecutionNumber(8);
            client.FinishExecution(8);
        } catch (const Talvik::Support::ErrorException&) {
            // Caught inside the thread because an exception leaving a thread function ends the
            // whole program. The flag carries the result to the main thread.
            secondRefused = true;
        }
    });
    // The flag is set just before the request, so the thread may still be short of its wait when
    // this loop ends; the pause that follows covers that gap.
    while (!asking)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it reach the wait
    client.FinishExecution(6);
    second.join();
    // Number 8 has to get the turn by waiting for number 6. Had the earlier call added a permit,
    // it would have gone past the semaphore and met a holder.
    EXPECT_FALSE(secondRefused.load());
}

// The turn goes in the order it was asked for: a holder that gives it back
// and asks again at once waits behind the call already waiting, also when it
// asks before that call's wait has begun. Each thread is held at its steps;
// on a turn that went to whoever came first the holder took it back at once.
TEST_F(PGOClientTest, TurnGoesInTheOrderAsked)
{
    plenth_test::FakeBackend fake;
    ASSERT_TRUE(fake.Start("session_level2"));
    PGOSettings s = Settings("127.0.0.1", fake.Port(), "u", "p");
    PGOClient client(s, nullptr, nullptr);
    // Switched on before the threads start, so that they stop at their first steps.
    steptest::EnableSteps();
    using Talvik::Support::StepUtilities;
    // These controllers are declared before the threads that use them and so are destroyed after
    // them.
    steptest::StepThread holder("A"), waiter("B");
    // A takes the turn as number 1, gives it back and asks again as number 3 with nothing in
    // between, the case in which it could overtake B.
    std::thread a([&] {
        holder.Attach();
        client.CheckForValidExecutionNumber(1);
        StepUtilities::SendStepMessage("held");
        client.FinishExecution(1);
        client.CheckForValidExecutionNumber(3);
        StepUtilities::SendStepMessage("holds_again");
        client.FinishExecution(3);
    });
    std::thread b([&] {
        waiter.Attach();
        StepUtilities::SendStepMessage("asks");
        client.CheckForValidExecutionNumber(2);
        StepUtilities::SendStepMessage("holds");
        client.FinishExecution(2);
    });
    // A failed ASSERT returns from the test at once. This guard, declared last and so destroyed
    // first, still frees and joins both threads; destroying a thread that is not joined would end
    // the program.
    struct Join {
        std::thread& a;
        std::thread& b;
        steptest::StepThread& holder;
        steptest::StepThread& waiter;
        ~Join()
        {
            // Both are released before either join: A may be waiting for a turn that B holds, so
            // joining A with B still held would hang.
            holder.Release();
            waiter.Release();
            a.join();
            b.join();
        }
    } join{a, b, holder, waiter};

    ASSERT_TRUE(holder.HoldAt("held"));
    // B asks while A holds: it waits, held before its wait begins.
    ASSERT_TRUE(waiter.HoldAt("asks"));
    // Lets B run on from "asks" into its request, where "turn_wait" is the next step because
    // number 1 holds the turn.
    waiter.Go();
    ASSERT_TRUE(waiter.HoldAt("turn_wait"));
    // A gives the turn back and asks again at once.
    holder.Go();
    // This step lies inside FinishExecution, so A is stopped while it gives back number 1.
    ASSERT_TRUE(holder.HoldAt("turn_give"));
    holder.Go();
    // Next reports whichever step A reaches. "turn_wait" shows that number 3 had to queue;
    // "holds_again" would mean it took the turn although B asked first.
    ASSERT_EQ("turn_wait", holder.Next()) << "the holder took the turn back past the waiting call";
    EXPECT_FALSE(client.HoldsTurn(3));
    // B's wait finds the turn its own, whatever A does meanwhile.
    waiter.Go();
    ASSERT_TRUE(waiter.HoldAt("holds"));
    // B holds the turn while A is still stopped at its own wait, so the order of asking decided
    // and not the order of waking.
    EXPECT_TRUE(client.HoldsTurn(2));
    waiter.Go();
    // B has given the turn back; it runs free to its end.
    ASSERT_TRUE(waiter.HoldAt("turn_give"));
    // Ends the step control of B, so its remaining steps no longer stop it and the turn can pass
    // on to number 3.
    waiter.Release();
    holder.Go();
    ASSERT_TRUE(holder.HoldAt("holds_again"));
    EXPECT_TRUE(client.HoldsTurn(3));
    // A still has to give back number 3; the guard's release lets it pass the steps on the way and
    // then joins it.
    holder.Go();
}

TEST_F(PGOClientTest, ColumnMetadataQueryJoinsOneSelectPerTable)
{
    // No tables means no query: the result is a null string, so a caller can tell that there is
    // nothing to run.
    EXPECT_TRUE(PGOClient::CreateColumnMetadataQuery({}).IsNull());
    const std::string one = U8(PGOClient::CreateColumnMetadataQuery({16384}));
    EXPECT_EQ(0u, one.find("(select n.nspname, c.oid, c.relname, a.attnum, a.attnotnull, a.attname, "));
    // The identity column is asked for only when the second argument is true; left out, it counts
    // as false.
    EXPECT_EQ(std::string::npos, one.find("attidentity"));
    EXPECT_NE(std::string::npos,
              U8(PGOClient::CreateColumnMetadataQuery({16384}, true)).find(" or a.attidentity <> ''"));
    EXPECT_NE(std::string::npos, one.find("c.oid = 16384)"));
    // Even a single select ends with a space, so text appended to the query needs no separator.
    EXPECT_EQ(' ', one.back());
    // The ids are given as 30, 10, 20 but have to appear in ascending order, so the query text
    // does not depend on the order of the input.
    const std::string three = U8(PGOClient::CreateColumnMetadataQuery({30, 10, 20}));
    size_t unions = 0;
    // Counts the joins by searching again from one past the last hit. Three selects need two
    // joins, so a leading or trailing one would raise the count.
    for (size_t at = three.find("UNION ALL "); at != std::string::npos;
         at = three.find("UNION ALL ", at + 1))
        ++unions;
    EXPECT_EQ(2u, unions);
    EXPECT_LT(three.find("c.oid = 10)"), three.find("c.oid = 20)"));
    EXPECT_LT(three.find("c.oid = 20)"), three.find("c.oid = 30)"));
}

// The identity-provider HTTP client against the HTTPS fake of
// tests/peers/cloud on loopback (openssl-made CA), and tinyproxy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "HttpFakes.h"
#include "IAMCurlHttpClient.h"
#include "IamTestUtil.h"
#include "TestPort.h"
#include "core/Api.h"
#include "core/http/HttpClientFactory.h"
#include "core/http/HttpRequest.h"
#include "core/utils/stream/ResponseStream.h"
#include "core/utils/threading/Deadline.h"

namespace {

using Talvik::DriverIamSupport::HttpClientConfig;
using Talvik::DriverIamSupport::HttpResponse;
using Talvik::DriverIamSupport::IAMCurlHttpClient;
using Talvik::DriverIamSupport::IAMHttpClient;
using Zyl::Http::HttpMethod;

// The result is only a number. Another process may take the port before its user binds it, so
// Tinyproxy::Start also watches that its own child stays alive.
int UnusedPort()
{
    return plenth_test_port();
}

bool Listening(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port and address go into the structure in network byte order, hence htons here and htonl for
    // the address.
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// tinyproxy on loopback with Basic authentication, logging its tunnels.
class Tinyproxy {
public:
    // The child is stopped before its folder goes, because it keeps its log there. An empty m_dir
    // means that Start made no folder, and then nothing is removed.
    ~Tinyproxy()
    {
        m_child.Stop();
        if (!m_dir.empty())
            plenth_test::RunCommand("rm -rf '" + m_dir + "'");
    }
    // Gives false both when tinyproxy is not installed and when it does not come up, so a caller
    // cannot tell the two apart. connectPort is the one port to which the proxy will open tunnels.
    bool Start(int connectPort)
    {
        std::string bin;
        if (plenth_test::RunCommand("command -v tinyproxy", &bin) != 0)
            return false;
        // The shell ends the path with a line break. Left in, it would end the command given to
        // Spawn before its arguments.
        bin = bin.substr(0, bin.find('\n'));
        // Run as root, tinyproxy drops to nobody: its log goes to a folder of its own.
        char dir[] = "/tmp/plenth-idp-proxy-XXXXXX";
        // mkdtemp replaces the X characters in place, which is why dir is a writable array and not
        // a pointer to a literal.
        if (mkdtemp(dir) == nullptr)
            return false;
        // Stored before the later steps that can fail, so that the destructor removes the folder
        // even when Start returns false.
        m_dir = dir;
        // mkdtemp creates the folder with mode 0700, for its owner alone. A tinyproxy that has
        // changed to nobody could not create its log there.
        chmod(m_dir.c_str(), 0777);
        m_port = UnusedPort();
        // LogLevel Connect makes the proxy write down its tunnel requests, which the proxy test
        // looks for through Log(). The BasicAuth pair has to match the user name and the second
        // password of that test.
        std::string conf = "Port " + std::to_string(m_port) + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n" +
                           "LogFile \"" + m_dir + "/tinyproxy.log\"\nLogLevel Connect\nConnectPort " +
                           std::to_string(connectPort) + "\nAllow 127.0.0.1\nBasicAuth idp-user proxy-pw\n";
        // Only root may change to another user, so an ordinary user's configuration leaves these
        // two lines out.
        if (getuid() == 0)
            conf += "User nobody\nGroup nogroup\n";
        sdk_test::WriteFile(m_dir + "/tinyproxy.conf", conf);
        // With -d tinyproxy stays in the foreground. Without it the started process would end at
        // once, and Alive() would report a failure although the proxy runs.
        if (!m_child.Spawn(bin + " -d -c " + m_dir + "/tinyproxy.conf >/dev/null 2>&1"))
            return false;
        // Start polls every 10 milliseconds and returns as soon as the port answers. The 120
        // seconds only bound the wait on a very slow machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!m_child.Alive()) // first: another process may hold its port
                return false;
            if (Listening(m_port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Zero until Start has picked a port.
    int Port() const { return m_port; }
    // Reads the file anew at each call. It has to be called while the object lives, since the
    // destructor deletes the folder.
    std::string Log() const { return sdk_test::ReadFile(m_dir + "/tinyproxy.log"); }

private:
    sdk_test::Child m_child;
    std::string m_dir;
    int m_port = 0;
};

class IdpHttpClient : public iam_test::IamEnvTest {
protected:
    // The assertions are fatal, and googletest does not run a test body after a fatal failure in
    // SetUp. The tests can therefore rely on the certificates and on a running server.
    void SetUp() override
    {
        IamEnvTest::SetUp();
        ASSERT_TRUE(sdk_test::TestCerts().ok);
        // The second argument selects TLS: the plain-text server of RedirectToPlainHttpIsRefused
        // passes false there.
        ASSERT_TRUE(fake.Start("127.0.0.1", true, false, true));
        // With an empty script the fake still serves its own paths, such as /echo, /redirect and
        // /stall, which several tests use without a script of theirs.
        fake.SetScript("{}");
    }
    // Trusts the test CA and allows 60000 milliseconds for a request. Fields not set here keep
    // their defaults, under which certificates are verified and redirects are followed.
    static HttpClientConfig Config()
    {
        HttpClientConfig config;
        config.m_caFile = sdk_test::TestCerts().ca;
        config.m_timeout = 60000;
        return config;
    }
    static std::string Header(const sdk_test::Recorded& r, const std::string& name)
    {
        // The line break before the name ties the match to the start of a line: "Type" does not
        // match inside "Content-Type: ". The same break is put before the whole text so that the
        // first header can match too. The search respects case.
        const std::string key = "\r\n" + name + ": ";
        const std::string all = "\r\n" + r.headers;
        const size_t at = all.find(key);
        if (at == std::string::npos)
            return "<absent>";
        const size_t from = at + key.size();
        // When no line break follows, find gives npos, and substr then cuts at the end of the
        // text.
        return all.substr(from, all.find("\r\n", from) - from);
    }
    // Turns the outcome of a call into text. A call that throws nothing gives "<no failure>", so
    // EXPECT_NE against that text accepts any error, while EXPECT_EQ pins the exact one.
    static std::string Failure(const std::function<void()>& call)
    {
        const iam_test::Caught caught = iam_test::CatchError(call);
        return caught.thrown ? caught.Line() : "<no failure>";
    }

    sdk_test::ServiceFake fake;
};

TEST(IdpHttpHelpers, FormBodyJsonBodyAndStatusCheck)
{
    // The fields sit in a std::map, so the body follows the byte order of the keys and not the
    // order written here: "a" comes before "b", and "Z" before "k y". A blank becomes +, and "1&2"
    // becomes 1%262, so that a value cannot split the form.
    struct Case {
        std::map<std::string, std::string> fields;
        std::string body;
    } cases[] = {
        {{{"b", "x y"}, {"a", "1&2"}}, "a=1%262&b=x+y"},
        {{{"v", "a+b%c"}}, "v=a%2Bb%25c"},
        {{{"k y", "-._~"}, {"Z", ""}}, "Z=&k+y=-._~"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.body, IAMHttpClient::CreateHttpFormRequestBody(c.fields));

    HttpResponse ok;
    ok.m_statusCode = 200;
    EXPECT_FALSE(iam_test::CatchError([&] { IAMHttpClient::CheckHttpResponseStatus(ok, "x"); }).thrown);
    // Only 200 passes. Even the success codes 201 and 204 are errors to this check.
    for (uint16_t status : {201, 204, 302, 404, 500}) {
        HttpResponse r;
        r.m_statusCode = status;
        EXPECT_EQ(
            "08S01 860 IAMConnectionError Login page failed. Response code: " + std::to_string(status),
            iam_test::CatchError([&] { IAMHttpClient::CheckHttpResponseStatus(r, "Login page failed."); }).Line());
    }

    HttpClientConfig config;
    config.m_userAgent = "agent/1";
    config.m_caFile = "/x/ca.pem";
    config.m_proxyHost = "proxy.example";
    config.m_proxyPort = 3128;
    config.m_proxyUserName = "u";
    config.m_verifySSL = false;
    // The value 2 stands for never following, as the mapped redirectPolicy shows below.
    config.m_followRedirects = 2;
    // 5000000000 does not fit into 32 bits and would become 705032704 if it were cut off. The
    // mapping limits it to INT32_MAX in all three timeouts.
    config.m_timeout = 5000000000LL;
    const Zyl::Client::ClientConfiguration mapped = IAMHttpClient::GetClientConfiguration(config);
    EXPECT_EQ("agent/1", mapped.userAgent);
    EXPECT_EQ("/x/ca.pem", mapped.caFile);
    EXPECT_EQ("", mapped.caPath);
    EXPECT_EQ("proxy.example", mapped.proxyHost);
    EXPECT_EQ(3128u, mapped.proxyPort);
    EXPECT_EQ("u", mapped.proxyUserName);
    EXPECT_EQ("", mapped.proxyPassword);
    EXPECT_FALSE(mapped.verifySSL);
    EXPECT_EQ(Zyl::Client::FollowRedirectsPolicy::NEVER, mapped.redirectPolicy);
    EXPECT_EQ(INT32_MAX, mapped.httpRequestTimeoutMs);
    EXPECT_EQ(INT32_MAX, mapped.connectTimeoutMs);
    EXPECT_EQ(INT32_MAX, mapped.requestTimeoutMs);
    // Without a host the mapped configuration names no proxy, even though port and user name are
    // still set in config.
    config.m_proxyHost.clear();
    EXPECT_EQ("", IAMHttpClient::GetClientConfiguration(config).proxyHost);

    EXPECT_EQ("", IAMHttpClient::GetHttpResponseContentBody(nullptr));
    Zyl::SDKOptions options;
    Zyl::InitAPI(options);
    auto request = Zyl::Http::CreateHttpRequest(std::string("https://127.0.0.1/x"), HttpMethod::POST,
                                                Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
    ASSERT_NE(nullptr, request);
    // The length counts bytes, not characters: "a", "=" and the two UTF-8 bytes of the umlaut make
    // 4.
    IAMHttpClient::SetHttpPostRequestBody(request, "a=\xC3\xA4");
    EXPECT_EQ("4", request->GetHeaderValue("content-length"));
    std::ostringstream body;
    body << request->GetContentBody()->rdbuf();
    EXPECT_EQ("a=\xC3\xA4", body.str());
    Zyl::ShutdownAPI(options);
}

// User agent, form POST, a cookie set by the first answer, a GET after the
// POST without a body, and JSON that Python reads back.
TEST_F(IdpHttpClient, AgentCookiesMethodsAndBodies)
{
    fake.SetScript(R"({"GET /login": [{"status": 200, "body": "page",
                        "headers": [["Set-Cookie", "sid=abc123; Path=/"]]}],
                       "POST /form": [{"status": 200, "body": "posted"}],
                       "POST /json": [{"status": 201, "body": "{}"}],
                       "GET /after": [{"status": 200, "body": "got"}]})");
    // All four requests go through one client, because the cookie of the first answer has to come
    // back in the later ones.
    IAMCurlHttpClient client(Config());
    HttpResponse page = client.MakeHttpRequest(fake.Url("/login"), HttpMethod::GET, {}, "");
    EXPECT_EQ(200, page.m_statusCode);
    EXPECT_EQ("page", page.m_body);
    // The header text begins with the status line, so the search must succeed at position 0.
    EXPECT_EQ(0u, page.m_header.find("HTTP/1.1 200")) << page.m_header;
    EXPECT_NE(std::string::npos, page.m_header.find("Set-Cookie: sid=abc123")) << page.m_header;

    const std::string form = IAMHttpClient::CreateHttpFormRequestBody({{"user", "a b"}, {"password", "p&w"}});
    EXPECT_EQ("posted", client.MakeHttpRequest(fake.Url("/form"), HttpMethod::POST, {}, form).m_body);
    const std::string json = IAMHttpClient::CreateHttpJsonRequestBody({{"username", "u\"1"}, {"pw", "\\x\n"}});
    // The Content-Type given here takes the place of the form type that the previous POST carried
    // without naming one.
    EXPECT_EQ(201, client
                       .MakeHttpRequest(fake.Url("/json"), HttpMethod::POST,
                                        {{"Content-Type", "application/json"}, {"Accept", "*/*"}}, json)
                       .m_statusCode);
    // A GET on a client that has just sent two POSTs. A method, body or length left over from them
    // would show in the fourth record.
    EXPECT_EQ("got", client.MakeHttpRequest(fake.Url("/after"), HttpMethod::GET, {}, "").m_body);

    const std::vector<sdk_test::Recorded> records = fake.Records();
    // Fatal, because the lines below index the records up to 3.
    ASSERT_EQ(4u, records.size());
    // Config() sets no user agent, so this is the client's own default.
    EXPECT_EQ("curl/7.44.0", Header(records[0], "User-Agent"));
    EXPECT_EQ("<absent>", Header(records[0], "Cookie"));
    EXPECT_EQ("POST", records[1].method);
    EXPECT_EQ(form, records[1].body);
    EXPECT_EQ("password=p%26w&user=a+b", records[1].body);
    EXPECT_EQ("application/x-www-form-urlencoded", Header(records[1], "Content-Type"));
    EXPECT_EQ("sid=abc123", Header(records[1], "Cookie"));
    EXPECT_EQ("application/json", Header(records[2], "Content-Type"));
    EXPECT_EQ("GET", records[3].method);
    EXPECT_EQ("", records[3].body);
    EXPECT_EQ("<absent>", Header(records[3], "Content-Length"));
    EXPECT_EQ("sid=abc123", Header(records[3], "Cookie"));

    // The body reaches Python through a file, so its quotes and backslashes need no protection
    // from the shell.
    const std::string file = home + "/body.json";
    sdk_test::WriteFile(file, records[2].body);
    std::string out;
    // Sorting the items leaves the order of the JSON keys open. The values must come back as a
    // backslash, an x and a line break, and as a u, a quote and a 1.
    ASSERT_EQ(0, plenth_test::RunCommand(
                     "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                     "print(sorted(d.items()) == [(\"pw\", \"\\\\x\\n\"), (\"username\", \"u\\\"1\")])' " +
                         file,
                     &out));
    EXPECT_EQ("True\n", out) << records[2].body;
}

TEST_F(IdpHttpClient, RedirectPolicyAndLimit)
{
    HttpClientConfig never = Config();
    never.m_followRedirects = 2;
    // With redirects off, the 302 is returned as an ordinary answer with its Location and body,
    // and no error is raised.
    HttpResponse moved =
        IAMCurlHttpClient(never).MakeHttpRequest(fake.Url("/redirect?code=302&to=/echo"), HttpMethod::GET, {}, "");
    EXPECT_EQ(302, moved.m_statusCode);
    EXPECT_NE(std::string::npos, moved.m_header.find("Location: /echo")) << moved.m_header;
    EXPECT_EQ("moved", moved.m_body);

    // /r0 -> /r1 -> ... -> /r50 -> /end: 51 redirects from /r0, 50 from /r1.
    std::string script = "{\"GET /end\": [{\"status\": 200, \"body\": \"end\"}]";
    for (int i = 0; i <= 50; ++i) {
        // For i = 49 the next path is /r50, and for i = 50 it is /end.
        const std::string next = i == 50 ? "/end" : "/r" + std::to_string(i + 1);
        script += ", \"GET /r" + std::to_string(i) + "\": [{\"status\": 302, \"headers\": [[\"Location\", \"" + next +
                  "\"]]}]";
    }
    fake.SetScript(script + "}");
    IAMCurlHttpClient client(Config());
    // Exactly 50 redirects are still followed. The header text gathers the answers on the way:
    // "Location: /r50" was sent by /r49.
    HttpResponse fifty = client.MakeHttpRequest(fake.Url("/r1"), HttpMethod::GET, {}, "");
    EXPECT_EQ(200, fifty.m_statusCode);
    EXPECT_EQ("end", fifty.m_body);
    EXPECT_NE(std::string::npos, fifty.m_header.find("Location: /r50"));
    // One redirect more is an error. The expected text is taken from the linked libcurl, since its
    // wording may differ between versions.
    EXPECT_EQ("08S01 860 IAMConnectionError Failed to authenticate server: " +
                  std::string(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)),
              Failure([&] { client.MakeHttpRequest(fake.Url("/r0"), HttpMethod::GET, {}, ""); }));
}

// A 307 keeps the method and the body; to a plain-text URL it must not go.
TEST_F(IdpHttpClient, RedirectToPlainHttpIsRefused)
{
    sdk_test::ServiceFake plain;
    ASSERT_TRUE(plain.Start("127.0.0.1", false));
    IAMCurlHttpClient client(Config());
    // On a 302 libcurl by default turns the POST into a GET without its body. That hop must be
    // refused as well, not only those that would carry the password.
    for (const char* code : {"307", "308", "302"}) {
        const std::string url = fake.Url(std::string("/redirect?code=") + code + "&to=" + plain.Url("/echo"));
        EXPECT_EQ("08S01 860 IAMConnectionError Failed to authenticate server: " +
                      std::string(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)),
                  Failure([&] { client.MakeHttpRequest(url, HttpMethod::POST, {}, "password=secret"); }))
            << code;
    }
    // The rule also holds for the first URL, not just for the target of a redirect.
    EXPECT_NE("<no failure>",
              Failure([&] { client.MakeHttpRequest(plain.Url("/echo"), HttpMethod::GET, {}, ""); }));
    // An error alone would not show that nothing was sent. The plain server must have seen no
    // request, and the HTTPS fake just the three first hops.
    EXPECT_TRUE(plain.Records().empty());
    EXPECT_EQ(3u, fake.Records().size());
}

TEST_F(IdpHttpClient, ProxyWithCredentialsAndEnvironmentIgnored)
{
    // A proxy named by the environment is never used.
    env.Set("https_proxy", "http://127.0.0.1:" + std::to_string(UnusedPort()));
    // Nothing is expected to listen on these ports, so a client that obeyed the variables would
    // fail the request below.
    env.Set("HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(UnusedPort()));
    env.Set("ALL_PROXY", "http://127.0.0.1:" + std::to_string(UnusedPort()));
    EXPECT_EQ(
        200, IAMCurlHttpClient(Config()).MakeHttpRequest(fake.Url("/echo"), HttpMethod::GET, {}, "").m_statusCode);

    Tinyproxy proxy;
    // The check of the environment has already run, so a skip leaves out just the tunnel part.
    if (!proxy.Start(fake.Port()))
        GTEST_SKIP() << "tinyproxy is not installed (scripts/deps.sh installs it)";
    HttpClientConfig config = Config();
    config.m_proxyHost = "127.0.0.1";
    config.m_proxyPort = static_cast<uint16_t>(proxy.Port());
    config.m_proxyUserName = "idp-user";
    config.m_proxyPassword = "wrong";
    EXPECT_NE("<no failure>", Failure([&] {
                  IAMCurlHttpClient(config).MakeHttpRequest(fake.Url("/echo"), HttpMethod::GET, {}, "");
              }));
    // The single record is the direct request from above. With the wrong password no request got
    // through the proxy to the server.
    EXPECT_EQ(1u, fake.Records().size());

    config.m_proxyPassword = "proxy-pw";
    HttpResponse r = IAMCurlHttpClient(config).MakeHttpRequest(fake.Url("/echo"), HttpMethod::POST, {}, "x=1");
    EXPECT_EQ(200, r.m_statusCode);
    EXPECT_EQ("ok:POST:x=1", r.m_body);
    // The proxy's reply to the tunnel request is part of the header text.
    EXPECT_EQ(0u, r.m_header.find("HTTP/1.")) << r.m_header;
    // The proxy's status line stands at position 0. If both searches met at one place, the text
    // would begin with the server's own answer and lack the proxy's.
    EXPECT_NE(r.m_header.find("HTTP/1.1 200 OK"), r.m_header.find("HTTP/1.")) << r.m_header;
    // The log entry proves that the request used the tunnel and did not go to the server directly.
    EXPECT_NE(std::string::npos, proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(fake.Port())));
    EXPECT_EQ(2u, fake.Records().size());
}

// The login deadline read on the steady clock moved on by a test's amount.
std::atomic<int64_t> g_skewMs{0};
// SetClock is handed this plain function, which can carry no state of its own, so the offset lives
// in the global g_skewMs.
Zyl::Utils::Threading::Deadline::Clock::time_point SkewedNow()
{
    return Zyl::Utils::Threading::Deadline::Clock::now() + std::chrono::milliseconds(g_skewMs.load());
}
// Puts the moved clock in place for one scope. The destructor hands back nullptr even when an
// assertion leaves the test early, so that later tests do not read this clock.
struct SkewedClock {
    SkewedClock()
    {
        // Reset before the clock is installed, or an offset left by an earlier test would count
        // from the first reading.
        g_skewMs = 0;
        Zyl::Utils::Threading::Deadline::SetClock(SkewedNow);
    }
    ~SkewedClock() { Zyl::Utils::Threading::Deadline::SetClock(nullptr); }
};

// A sign-in's requests start only while the login deadline holds: once it
// has passed, a request fails unsent and names the identity provider. The
// clock is moved, not waited for.
TEST_F(IdpHttpClient, NoRequestStartsOnceTheLoginDeadlineHasPassed)
{
    namespace Threading = Zyl::Utils::Threading;
    // Declared before the deadline, so the deadline is measured on this clock from the start and
    // is destroyed before the clock is put back.
    const SkewedClock clock;
    IAMCurlHttpClient client(Config());
    const Threading::ScopedDeadline deadline(60000);
    EXPECT_EQ(200, client.MakeHttpRequest(fake.Url("/echo"), HttpMethod::GET, {}, "").m_statusCode);
    // The deadline was set 60000 milliseconds ahead, so a jump of 61000 puts it about one second
    // in the past.
    g_skewMs = 61000;
    EXPECT_EQ("08S01 860 IAMConnectionError Failed to authenticate server: the login timeout expired",
              Failure([&] { client.MakeHttpRequest(fake.Url("/echo"), HttpMethod::GET, {}, ""); }));
    // The one record is the request made before the jump.
    EXPECT_EQ(1u, fake.Records().size());
    EXPECT_EQ("the identity provider at 127.0.0.1:" + std::to_string(fake.Port()), Threading::Deadline::ExpiredStep());
}

TEST_F(IdpHttpClient, TimeOutAndCertificateVerification)
{
    HttpClientConfig quick = Config();
    // A short limit keeps the test quick, as /stall is there to outlast it.
    quick.m_timeout = 1000;
    EXPECT_EQ(
        "08S01 860 IAMConnectionError Failed to authenticate server: " +
            std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)),
        Failure([&] { IAMCurlHttpClient(quick).MakeHttpRequest(fake.Url("/stall"), HttpMethod::GET, {}, ""); }));

    HttpClientConfig foreign = Config();
    // This CA did not sign the fake's certificate, so verification has to fail.
    foreign.m_caFile = sdk_test::TestCerts().otherCa;
    EXPECT_EQ(
        "08S01 860 IAMConnectionError Failed to authenticate server: " +
            std::string(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)),
        Failure([&] { IAMCurlHttpClient(foreign).MakeHttpRequest(fake.Url("/echo"), HttpMethod::GET, {}, ""); }));
    // The wrong CA stays set. That the request now succeeds shows that verification was the only
    // obstacle.
    foreign.m_verifySSL = false;
    EXPECT_EQ(200,
              IAMCurlHttpClient(foreign).MakeHttpRequest(fake.Url("/echo"), HttpMethod::GET, {}, "").m_statusCode);
    // A CA directory works in place of a file.
    HttpClientConfig byDir = Config();
    // The file still names the CA that failed above, so only the directory can make this request
    // succeed.
    byDir.m_caFile = sdk_test::TestCerts().otherCa;
    byDir.m_caPath = sdk_test::TestCerts().caDir;
    EXPECT_EQ(200,
              IAMCurlHttpClient(byDir).MakeHttpRequest(fake.Url("/echo"), HttpMethod::GET, {}, "").m_statusCode);
}

}  // namespace

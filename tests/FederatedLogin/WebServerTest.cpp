// The local web server of browser logins on its own, driven from Python's
// http.client and plain sockets (tests/peers/idp/listener_client.py): the
// request grammar, the reset between connections, the port and time-out
// rules, large and slow requests and descriptors above 1023.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileTestUtil.h"
#include "Http/Parser.h"
#include "Http/Socket.h"
#include "Http/SocketStream.h"
#include "Http/WEBServer.h"
#include "HttpFakes.h"
#include "TestEnv.h"
#include "TestPort.h"
#include "core/utils/threading/Deadline.h"

namespace {

std::string Client(int in_port, const std::string& in_args)
{
    std::string out;
    plenth_test::RunCommand("python3 " PLENTH_PEERS_DIR "/idp/listener_client.py --port " + std::to_string(in_port) +
                                " " + in_args + " 2>&1",
                            &out);
    return out;
}

// Until the listener listens: two minutes at most, which no busy machine needs.
void WaitUntilListening(const WEBServer& in_server)
{
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!in_server.IsListening() && std::chrono::steady_clock::now() < patience)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A server on a port the system chooses, already listening.
std::unique_ptr<WEBServer> Started(Talvik::Support::ILogger* in_log, int32_t in_timeout = 60,
                                   const std::string& in_state = "st4te")
{
    std::unique_ptr<WEBServer> server(new WEBServer(in_log, in_state, "0", in_timeout));
    server->LaunchServer();
    WaitUntilListening(*server);
    return server;
}

// One client per argument text, side by side, each against a new server of
// its own; the servers are joined when this returns.
std::vector<std::string> SideBySide(const std::vector<std::string>& in_args,
                                    std::vector<std::unique_ptr<WEBServer>>& out_servers)
{
    std::vector<std::string> outputs(in_args.size());
    std::vector<std::thread> clients;
    for (size_t i = 0; i < in_args.size(); ++i) {
        out_servers.push_back(Started(nullptr));
        const int port = out_servers.back()->IsListening() ? out_servers.back()->GetListenPort() : 0;
        clients.emplace_back([&outputs, &in_args, i, port] { outputs[i] = Client(port, in_args[i]); });
    }
    for (std::thread& t : clients)
        t.join();
    for (auto& server : out_servers)
        server->Join();
    return outputs;
}

// The length given in a reply's Content-Length and the body's own length.
void ExpectLength(const std::string& in_reply, const std::string& in_status, size_t in_length)
{
    const size_t end = in_reply.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, end);
    EXPECT_EQ("HTTP/1.1 " + in_status + "\r\nContent-Length: " + std::to_string(in_length) +
                  "\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8",
              in_reply.substr(0, end));
    EXPECT_EQ(in_length, in_reply.size() - end - 4);
}

TEST(WebServerReplies, AreFixedPages)
{
    ExpectLength(ValidResponse, "200 OK", 298);
    ExpectLength(InvalidResponse, "400 Bad Request", 95);
    EXPECT_NE(std::string::npos, ValidResponse.find("Thank you for using Orvane Plenth! You can now close this window."));
}

// Each malformed request gets the 400 page, and a correct POST on the next
// connection still gets the 200 page and ends the listener: the parser starts
// afresh per connection, so a request that broke off in its headers or body
// does not turn the browser's real answer into a 400. The cases run
// side by side, each against a server of its own.
TEST(WebServer, MalformedRequestsGet400AndACorrectPostAfterThemStillWorks)
{
    const char* bad[] = {"get",         "get_form",        "no_slash",         "query",    "lower_method",
                         "http10",      "extra_word",      "charset",          "length_plus_one",
                         "length_minus_one", "lf_only",    "headers_8193",     "no_type",  "lower_type_name",
                         "no_colon",    "amp_first",       "amp_last",         "no_equals", "cut_headers",
                         "over_1mib"};
    const size_t n = sizeof(bad) / sizeof(bad[0]);
    std::vector<std::string> args;
    for (const char* name : bad)
        args.push_back(std::string("--bad ") + name + " --body 'SAMLResponse=ok%2B1&RelayState=r'");
    std::vector<std::unique_ptr<WEBServer>> servers;
    const std::vector<std::string> outputs = SideBySide(args, servers);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(std::string(bad[i]) + " 400\npost 200 298 298\n", outputs[i]) << bad[i];
        EXPECT_EQ("ok%2B1", servers[i]->GetSamlResponse()) << bad[i];
        EXPECT_FALSE(servers[i]->IsTimeout());
    }
}

// Header lines (each with its CR) totalling exactly 8192 bytes are accepted.
TEST(WebServer, HeadersOfExactly8192BytesAreAccepted)
{
    std::unique_ptr<WEBServer> server = Started(nullptr);
    EXPECT_EQ("headers_8192 200\n", Client(server->GetListenPort(), "--bad headers_8192 --no-post"));
    server->Join();
    EXPECT_EQ("abc", server->GetSamlResponse());
}

// The code counts only with the server's state, byte for byte; fields stay
// percent-encoded and the first of a repeated name wins.
TEST(WebServer, CodeNeedsTheServersState)
{
    const struct {
        const char* body;
        const char* code;
        const char* saml;
    } cases[] = {
        {"code=c0de%2F1&state=st4te", "c0de%2F1", ""},
        {"state=st4te&code=abc&code=second", "abc", ""},
        {"code=abc&state=st4tE", "", ""},
        {"code=abc&state=st4te%20", "", ""},
        {"code=abc", "", ""},
        {"error=access_denied&error_description=cancelled&state=st4te", "", ""},
        {"SAMLResponse=a+b%3D%0D%0A&SAMLResponse=other&code=", "", "a+b%3D%0D%0A"},
        {"=&SAMLResponse=", "", ""},
    };
    std::vector<std::string> args;
    for (const auto& c : cases)
        args.push_back(std::string("--body '") + c.body + "'");
    std::vector<std::unique_ptr<WEBServer>> servers;
    const std::vector<std::string> outputs = SideBySide(args, servers);
    for (size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ("post 200 298 298\n", outputs[i]) << cases[i].body;
        EXPECT_EQ(cases[i].code, servers[i]->GetCode()) << cases[i].body;
        EXPECT_EQ(cases[i].saml, servers[i]->GetSamlResponse()) << cases[i].body;
    }
}

// A signed SAML response with its certificates runs to hundreds of KiB, so
// the request cap is 1 MiB rather than 16 KiB, and the reads take what has
// arrived instead of a fixed second per 2 KiB: such an answer completes.
TEST(WebServer, LargeSamlResponseCompletes)
{
    std::unique_ptr<WEBServer> server = Started(nullptr);
    EXPECT_EQ("post 200 298 298\n", Client(server->GetListenPort(), "--big 300000"));
    server->Join();
    EXPECT_EQ(std::string(300000 - 13, 'Q'), server->GetSamlResponse());
}

// The time-out also ends a connection that keeps sending: the listener is
// done while the client still drips. The time-out leaves the client's start
// room on a busy machine; the drip lasts far beyond it.
TEST(WebServer, DrippingClientCannotHoldTheListener)
{
    std::unique_ptr<WEBServer> server = Started(nullptr, 10);
    const std::string done = plenth_test::MakeTempDir("drip") + "/done";
    sdk_test::Child client;
    ASSERT_TRUE(client.Spawn("python3 " PLENTH_PEERS_DIR "/idp/listener_client.py --port " +
                             std::to_string(server->GetListenPort()) + " --drip 120 --drip-done-file " + done +
                             " >/dev/null 2>&1"));
    server->Join();
    EXPECT_NE(0, access(done.c_str(), F_OK)) << "the listener waited for the client";
    client.Stop();
    EXPECT_FALSE(server->IsTimeout());
    EXPECT_EQ("", server->GetSamlResponse());
}

// The calling thread's login deadline ends the listener before its own
// time-out (two minutes).
TEST(WebServer, LoginDeadlineEndsTheListener)
{
    const Zyl::Utils::Threading::ScopedDeadline deadline(300);
    WEBServer server(nullptr, "s", "0", 120);
    const auto start = std::chrono::steady_clock::now();
    server.LaunchServer();
    server.Join();
    EXPECT_TRUE(server.IsTimeout());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(WebServer, NoConnectionIsATimeout)
{
    std::unique_ptr<WEBServer> server = Started(nullptr, 1);
    ASSERT_TRUE(server->IsListening());
    server->Join();
    EXPECT_TRUE(server->IsTimeout());
    EXPECT_EQ("", server->GetCode());
}

// A port in use never listens; port text that names no port neither (getaddrinfo
// would take 70000 as 4464 and 65536 as any port).
TEST(WebServer, TakenOrBadPortNeverListens)
{
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, listen(taken, 1));
    ASSERT_EQ(0, getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length));
    filetest::RecordingLogger log(Talvik::Support::LOG_TRACE);
    for (const std::string& port : {std::to_string(ntohs(address.sin_port)), std::string("no-such-service-x"),
                                   std::string("70000"),
                                   std::string("65536")}) {
        WEBServer server(&log, "s", port, 5);
        server.LaunchServer();
        server.Join();
        EXPECT_FALSE(server.IsListening()) << port;
        EXPECT_TRUE(server.IsTimeout()) << port;
    }
    close(taken);
    bool logged = false;
    for (const std::string& line : log.lines)
        logged = logged || line.find("Can not start listening on port: ") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Port "0" binds a free port; a named port is the one bound.
TEST(WebServer, PortZeroAndANamedPort)
{
    std::unique_ptr<WEBServer> chosen = Started(nullptr);
    ASSERT_TRUE(chosen->IsListening());
    const int port = chosen->GetListenPort();
    EXPECT_GT(port, 0);
    EXPECT_EQ("post 200 298 298\n", Client(port, ""));
    chosen->Join();

    const std::string free = std::to_string(plenth_test_port());
    WEBServer named(nullptr, "s", free, 30);
    named.LaunchServer();
    WaitUntilListening(named);
    ASSERT_TRUE(named.IsListening());
    EXPECT_EQ(free, std::to_string(named.GetListenPort()));
    EXPECT_EQ("post 200 298 298\n", Client(named.GetListenPort(), ""));
    named.Join();
    EXPECT_EQ("abc", named.GetSamlResponse());
}

TEST(WebServer, ListeningDescriptorAbove1023Works)
{
    rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    const rlimit saved = limit;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1100)
        GTEST_SKIP() << "the descriptor limit is below 1100";
    limit.rlim_cur = 1100;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    std::vector<int> filler;
    for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY)) {
        filler.push_back(fd);
        if (fd >= 1030)
            break;
    }
    {
        std::unique_ptr<WEBServer> server = Started(nullptr);
        ASSERT_TRUE(server->IsListening());
        EXPECT_EQ("post 200 298 298\n", Client(server->GetListenPort(), ""));
        server->Join();
        EXPECT_EQ("abc", server->GetSamlResponse());
    }
    for (int fd : filler)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_FALSE(filler.empty());
    EXPECT_GE(filler.back(), 1030);
}

// The log shows the request line and header names, never header values or
// the body, also when a body is read as a header (LF-only lines).
TEST(WebServer, LogShowsNoHeaderValueOrBody)
{
    filetest::RecordingLogger log(Talvik::Support::LOG_TRACE);
    {
        std::unique_ptr<WEBServer> server = Started(&log);
        Client(server->GetListenPort(),
               "--bad lf_only --body 'SAMLResponse=Sens1tiveAssertion&RelayState=x' --header 'Cookie: sess=C00kieValue'");
        server->Join();
        EXPECT_EQ("Sens1tiveAssertion", server->GetSamlResponse());
    }
    bool requestLine = false;
    bool cookieName = false;
    for (const std::string& line : log.lines) {
        requestLine = requestLine || line.find("request line: POST /plenth/ HTTP/1.1") != std::string::npos;
        cookieName = cookieName || line.find("header: Cookie") != std::string::npos;
        for (const char* secret : {"Sens1tive", "C00kie", "SAMLResponse=abc", "urlencoded"})
            EXPECT_EQ(std::string::npos, line.find(secret)) << line;
    }
    EXPECT_TRUE(requestLine);
    EXPECT_TRUE(cookieName);
}

// The parser alone: header white space, first name wins, case of names.
TEST(WebServerParser, HeaderAndBodyRules)
{
    const struct {
        const char* request;
        Parser::Result result;
        const char* saml;
    } cases[] = {
        {"POST /plenth/ HTTP/1.1\r\nContent-Type: application/x-www-form-\t urlencoded \r\nContent-Length:"
         " 1 6\r\n\r\nSAMLResponse=a b",
         Parser::COMPLETE, "a b"},
        {"POST /plenth/ HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Type: text/plain\r\n"
         "Content-Length: 14\r\n\r\nSAMLResponse=x",
         Parser::COMPLETE, "x"},
        {"POST /plenth/ HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 14\r\n\r\nSAMLResponse=x",
         Parser::REJECTED, ""},
        {"\tPOST  /plenth/\tHTTP/1.1 \r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 14\r\n\r\n"
         "SAMLResponse=x",
         Parser::COMPLETE, "x"},
        {"POST /plenth/ HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 14\r\n\r\n"
         "SAMLResponse=x&",
         Parser::REJECTED, ""},
        {"", Parser::NOTHING_READ, ""},
        {"POST /plenth/ HTTP/1.1\r\n", Parser::REJECTED, ""},
    };
    for (const auto& c : cases) {
        Parser parser(nullptr, "POST", "/plenth/", "HTTP/1.1", 8192);
        std::istringstream in(c.request);
        EXPECT_EQ(c.result, parser.Parse(in)) << c.request;
        EXPECT_EQ(c.saml, parser.RetrieveSamlResponse()) << c.request;
    }
}

// Receive gives what arrived at once, and the stream ends at the peer's close.
TEST(WebServerSocket, StreamReadsWhatArrivesAndEndsAtClose)
{
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
    Socket reader(nullptr, pair[0]);
    ASSERT_TRUE(reader.SetNonBlocking());
    const std::string sent(100000, 'z');
    std::thread writer([&] {
        size_t at = 0;
        while (at < sent.size()) {
            const ssize_t n = write(pair[1], sent.data() + at, sent.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        close(pair[1]);
    });
    SocketStream buffer(reader);
    std::istream in(&buffer);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writer.join();
    EXPECT_EQ(sent, got);
}

}  // namespace

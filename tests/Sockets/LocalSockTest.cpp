// Local sockets, UDP, address tools, descriptor sets and SIGPIPE suppression.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "TestEnv.h"
#include "TraceCapture.h"
#include "sockx.h"

TEST(LocalSockTest, BindConnectAndPassDescriptors)
{
    std::string path = plenth_test::MakeTempDir("pipe") + "/s";
    int listener = pipe_bind(path.c_str());
    ASSERT_GE(listener, 0);
    int client = pipe_connect(path.c_str());
    ASSERT_GE(client, 0);
    int server = pipe_accept(listener);
    ASSERT_GE(server, 0);
    EXPECT_EQ(3, pipe_send(client, "abc", 3));
    ASSERT_EQ(1, pipe_ready(server, 5));
    char buffer[16];
    EXPECT_EQ(3, pipe_recv(server, buffer, sizeof buffer));

    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    EXPECT_EQ(5, pipe_sendfd(client, fds[1], "hello", 5));
    int got = -1;
    memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(5, pipe_recvfd(server, &got, buffer, sizeof buffer));
    EXPECT_STREQ("hello", buffer);
    ASSERT_GE(got, 0);
    EXPECT_NE(fds[1], got);
    EXPECT_EQ(FD_CLOEXEC, fcntl(got, F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(1, write(got, "z", 1));  // the passed descriptor is the pipe's end
    char c = 0;
    ASSERT_EQ(1, read(fds[0], &c, 1));
    EXPECT_EQ('z', c);
    close(got);

    EXPECT_EQ(0, pipe_sendfd(client, fds[0], nullptr, 0));
    got = -1;
    EXPECT_EQ(0, pipe_recvfd(server, &got, buffer, sizeof buffer));
    EXPECT_GE(got, 0);
    close(got);

    // A message without a descriptor is refused.
    EXPECT_EQ(1, pipe_send(client, "q", 1));
    EXPECT_EQ(-1, pipe_recvfd(server, &got, buffer, sizeof buffer));
    EXPECT_EQ(-1, got);

    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(0, pipe_close(client));
    pipe_close(server);
    pipe_close(listener);

    EXPECT_EQ(-1, pipe_connect((path + "-missing").c_str()));
    EXPECT_EQ(EINVAL, errno);
    std::string longPath(109, 'p');
    EXPECT_EQ(-1, pipe_bind(longPath.c_str()));
    EXPECT_EQ(EINVAL, errno);
}

TEST(LocalSockTest, PairsAreConnected)
{
    int pair[2];
    ASSERT_EQ(0, unpipe(pair));
    EXPECT_EQ(2, sock_send(pair[0], "hi", 2));
    char buffer[4];
    EXPECT_EQ(2, sock_recv(pair[1], buffer, sizeof buffer));
    EXPECT_EQ(1, sock_getopt(pair[0], SOCK_EXCLOSE));
    sock_close(pair[0]);
    sock_close(pair[1]);
    EXPECT_EQ(-1, unpipe(nullptr));
    EXPECT_EQ(EINVAL, errno);

    ASSERT_EQ(0, _unpipe(pair));
    EXPECT_EQ(TCP4, sock_type(pair[0]));
    EXPECT_EQ(0, sock_getopt(pair[1], SOCK_NOWAIT));
    EXPECT_EQ(3, sock_send(pair[1], "tcp", 3));
    EXPECT_EQ(3, sock_recv(pair[0], buffer, sizeof buffer));
    sock_close(pair[0]);
    sock_close(pair[1]);
}

TEST(LocalSockTest, UdpRoundTrip)
{
    int receiver = udp_bind("127.0.0.1", 0);
    ASSERT_GE(receiver, 0);
    EXPECT_EQ(UDP4, sock_type(receiver));
    int port = 0;
    sock_addr(receiver, nullptr, &port, nullptr, 0);
    int sender = udp_open(UDP4);
    ASSERT_GE(sender, 0);
    EXPECT_EQ(4, udp_send(sender, "ping", 4, "127.0.0.1", port));
    EXPECT_EQ(-1, udp_send(sender, "ping", 4, "", port));
    ASSERT_EQ(1, sock_ready(receiver, 0, 5));
    char buffer[16];
    char from[SOCK_IP_MAX];
    int fromPort = 0;
    EXPECT_EQ(4, udp_recv(receiver, buffer, sizeof buffer, from, &fromPort));
    EXPECT_STREQ("127.0.0.1", from);
    EXPECT_GT(fromPort, 0);
    sock_setopt(receiver, SOCK_NOWAIT, 1);
    EXPECT_EQ(-2, udp_recv(receiver, buffer, sizeof buffer, nullptr, nullptr));
    sock_close(sender);
    sock_close(receiver);
    EXPECT_DEATH(udp_open(TCP4), "type == UDP4 \\|\\| type == UDP6");
}

TEST(LocalSockTest, InterfaceListingHasLoopback)
{
    char text[4096];
    ifattrs(text, sizeof text);
    EXPECT_NE(nullptr, strstr(text, "{ IP=127.0.0.1 Name=\"lo\" UP|LOOPBACK|RUNNING")) << text;
    char tiny[8];
    ifattrs(tiny, sizeof tiny);
    EXPECT_LT(strlen(tiny), sizeof tiny);
}

TEST(LocalSockTest, AddressTests)
{
    struct Case {
        const char* ip;
        const char* entry;
        int in;
    } cases[] = {
        {"10.1.2.3", "10.0.0.0/8", 1},  {"10.1.2.3", "10.0.0.0/33", 0},
        {"10.1.2.3", "0.0.0.0/0", 1},   {"10.1.2.3", "10.1.2.3/32", 1},
        {"10.1.2.4", "10.1.2.3/32", 0}, {"11.1.2.3", "10.0.0.0/8", 0},
        {"::1", "::1/128", 0},          {"10.1.2.3", "10.0.0.0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.in, in_cidr(c.ip, c.entry)) << c.ip << " in " << c.entry;
    EXPECT_EQ(1, in_cidrs("192.168.1.5", "10.0.0.0/8,192.168.0.0/16", ","));
    EXPECT_EQ(1, in_cidrs("192.168.1.5", nullptr, ","));
    EXPECT_EQ(1, in_cidrs("192.168.1.5", "", ","));
    EXPECT_EQ(0, in_cidrs("192.168.1.5", "10.0.0.0/8,,172.16.0.0/12", ","));
    // Long lists (the copy on the stack, then on the heap) are read to their end.
    for (size_t entries : {90u, 300u}) {
        std::string list;
        for (size_t i = 0; i < entries; ++i)
            list += "10.0.0.0/8;";
        SCOPED_TRACE(list.size());
        EXPECT_EQ(0, in_cidrs("192.168.1.5", list.c_str(), ";"));
        list += "192.168.0.0/16";
        EXPECT_EQ(1, in_cidrs("192.168.1.5", list.c_str(), ";"));
    }

    EXPECT_EQ(1, is_mucast("239.1.1.1"));
    EXPECT_EQ(1, is_mucast("ff02::1"));
    EXPECT_EQ(0, is_mucast("fec0::1"));
    EXPECT_EQ(0, is_mucast("10.0.0.1"));
    EXPECT_EQ(0, is_mucast("not an address"));

    char ip[SOCK_IP_MAX];
    EXPECT_EQ(IP_V4_MAPPED, ip_type("::ffff:10.1.2.3", ip));
    EXPECT_STREQ("10.1.2.3", ip);
    EXPECT_EQ(IP_V6, ip_type("::1", ip));
    EXPECT_STREQ("::1", ip);
    EXPECT_EQ(IP_V4, ip_type("localhost", ip));
    EXPECT_STREQ("127.0.0.1", ip);
    EXPECT_EQ(IP_NONE, ip_type("no-such-host.invalid", ip));
    EXPECT_STREQ("", ip);
}

TEST(LocalSockTest, IpValues)
{
    using Talvik::IP;
    EXPECT_THROW(
        {
            try {
                IP::FromIP("10.0.0.1", true, IP_V6);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ("Invalid address for expected type!", e.what());
                throw;
            }
        },
        std::runtime_error);
    EXPECT_STREQ("10.0.0.1", IP::FromIP("10.0.0.1", true, IP_NONE).GetText());
    EXPECT_EQ(IP_V4, IP::FromIP("10.0.0.1", true, IP_V4).GetType());
    IP normal = IP::Invalid;
    EXPECT_EQ(IP_V4_MAPPED, IP::FromIP("::ffff:1.2.3.4", true, IP_V4_MAPPED).GetType(&normal));
    EXPECT_STREQ("1.2.3.4", normal.GetText());
    std::string tooLong(60, '1');
    {
        // A text without its NUL is traced as it becomes the invalid value,
        // validated or not; a sound text is not.
        plenth_test::TraceCapture trace(3);
        EXPECT_FALSE(IP::FromHostnameOrIP(tooLong.c_str(), false, IP_NONE).IsValid());
        EXPECT_NE(std::string::npos, trace.Text().find("Special case, source address isn't null-terminated or too long."))
            << trace.Text();
    }
    {
        plenth_test::TraceCapture trace(3);
        EXPECT_TRUE(IP::FromHostnameOrIP("10.0.0.1", false, IP_NONE).IsValid());
        EXPECT_EQ(std::string::npos, trace.Text().find("Special case")) << trace.Text();
    }
    EXPECT_EQ(IP_NONE, IP::Invalid.GetType());
    EXPECT_THROW(IP::FromHostnameOrIP(tooLong.c_str(), true, IP_NONE), std::runtime_error);
    EXPECT_DEATH(IP::FromIP("10.0.0.1", true, static_cast<IP_TYPE>(4)), "Invalid in_allowedTypes=4!");
}

// Each refusal is traced first, with its throw expression and the stack.
TEST(LocalSockTest, IpRefusalsAreTraced)
{
    using Talvik::IP;
    const std::string tooLong(60, '1');
    const struct {
        std::function<void()> call;
        const char* expression;
    } cases[] = {
        {[] { IP::FromIP("10.0.0.1", true, IP_V6); },
         "std::runtime_error(\"Invalid address for expected type!\")"},
        {[&] { IP::FromHostnameOrIP(tooLong.c_str(), true, IP_NONE); },
         "std::runtime_error(\"Invalid address! Either not null terminated, or too long.\")"},
    };
    for (const auto& c : cases) {
        plenth_test::TraceCapture trace(1);
        EXPECT_THROW(c.call(), std::runtime_error);
        const std::string text = trace.Text();
        const size_t at = text.find(std::string("Throwing: ") + c.expression);
        EXPECT_NE(std::string::npos, at) << text;
        EXPECT_NE(std::string::npos, text.find("Current stack trace:", at)) << text;
    }
}

TEST(LocalSockTest, DescriptorSets)
{
    fd_set a, b;
    FD_ZERO(&a);
    FD_ZERO(&b);
    FD_SET(3, &a);
    FD_SET(40, &a);
    FD_SET(70, &a);
    int out[1 + FD_SETSIZE];
    EXPECT_EQ(3, get_fds(&a, 100, out));
    EXPECT_EQ(3, out[0]);
    EXPECT_EQ(3, out[1]);
    EXPECT_EQ(40, out[2]);
    EXPECT_EQ(70, out[3]);
    EXPECT_EQ(2, get_fds(&a, 0, out));  // the first 64 descriptors

    FD_SET(3, &b);
    FD_SET(5, &b);
    FD_SET(70, &b);
    clr_fds(&a, 100, &b);
    EXPECT_EQ(1, get_fds(&b, 100, out));
    EXPECT_EQ(5, out[1]);

    FD_ZERO(&b);
    EXPECT_EQ(0, sync_fd_set(9, &b));
    EXPECT_TRUE(FD_ISSET(9, &b));
    EXPECT_NE(0, sync_fd_set(10, &b));
    EXPECT_NE(0, sync_fd_clr(9, &b));
    EXPECT_FALSE(FD_ISSET(9, &b));
    FD_SET(3, &b);
    sync_clr_fds(&a, 100, &b);
    EXPECT_FALSE(FD_ISSET(3, &b));
    EXPECT_TRUE(FD_ISSET(10, &b));
}

TEST(LocalSockTest, SigPipeSuppressionNestsAndRestoresTheMask)
{
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    ASSERT_EQ(0, sigismember(&before, SIGPIPE));
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    close(pair[1]);
    ASSERT_EQ(0, suppress_epipe_if_needed());
    ASSERT_EQ(0, suppress_epipe_if_needed());
    // A plain write (no MSG_NOSIGNAL) to a closed peer raises SIGPIPE, held back.
    EXPECT_EQ(-1, write(pair[0], "x", 1));
    EXPECT_EQ(EPIPE, errno);
    EXPECT_EQ(0, unsuppress_epipe_if_needed());
    EXPECT_EQ(0, unsuppress_epipe_if_needed());
    sigset_t after, pending;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(0, sigismember(&after, SIGPIPE));
    sigpending(&pending);
    EXPECT_EQ(0, sigismember(&pending, SIGPIPE));
    close(pair[0]);
    EXPECT_DEATH(unsuppress_epipe_if_needed(), "state && state->RefCount");
}

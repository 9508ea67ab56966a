// The socket layer over loopback.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "sock.h"
#include "TestPort.h"

namespace {

// A listener on 127.0.0.1 with the port it got.
struct Listener {
    Listener() : skt(sock_bind("127.0.0.1", 0)), port(0)
    {
        if (skt >= 0)
            sock_addr(skt, nullptr, &port, nullptr, 0);
    }
    ~Listener() { sock_close(skt); }
    int skt;
    int port;
};

// Idle time, probe interval and probe count.
std::vector<int> KeepaliveTimers(int in_skt)
{
    std::vector<int> values;
    for (int name : {TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT}) {
        int value = 0;
        socklen_t n = sizeof value;
        getsockopt(in_skt, IPPROTO_TCP, name, &value, &n);
        values.push_back(value);
    }
    return values;
}

// A loopback port nothing listens on.
int FreePort() { return plenth_test_port(); }

}  // namespace

TEST(SockTest, HostIpsNumericEmptyAndBadArguments)
{
    char ips[SOCK_IP_MAX * 4];
    EXPECT_EQ(1, host_ips("2001:0db8:0000:0000:0000:0000:0000:0001", 80, ips, sizeof ips, 5));
    EXPECT_STREQ("2001:db8::1", ips);
    EXPECT_EQ(1, host_ips("127.0.0.1", 0, ips, sizeof ips, 5));
    EXPECT_STREQ("127.0.0.1", ips);
    errno = EBADF;
    EXPECT_EQ(0, host_ips("", 80, ips, sizeof ips, 5));
    EXPECT_EQ(0, errno);
    EXPECT_STREQ("", ips);
    EXPECT_EQ(-1, host_ips("127.0.0.1", 70000, ips, sizeof ips, 5));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, host_ips("127.0.0.1", 80, nullptr, 10, 5));
    EXPECT_EQ(0, host_ips("no-such-host.invalid", 80, ips, sizeof ips, 5));
}

TEST(SockTest, HostIpsKeepsOnlyWhatFitsButCountsAll)
{
    char ips[SOCK_IP_MAX * 4];
    int all = host_ips("localhost", 80, ips, sizeof ips, 99);
    ASSERT_GE(all, 1);
    // Too small for even one address: nothing written, every entry counted.
    char tiny[4];
    EXPECT_EQ(all, host_ips("localhost", 80, tiny, sizeof tiny, 99));
    EXPECT_STREQ("", tiny);
    EXPECT_EQ(1, host_ips("localhost", 80, ips, sizeof ips, 1));
}

TEST(SockTest, ConnectAcceptSendRecvPeekAndAddresses)
{
    Listener server;
    ASSERT_GE(server.skt, 0);
    ASSERT_GT(server.port, 0);
    EXPECT_EQ(TCP4, sock_type(server.skt));
    EXPECT_EQ(-1, sock_connect(nullptr, server.port, 0));
    int client = sock_connect("127.0.0.1", server.port, 0);
    ASSERT_GE(client, 0);
    EXPECT_EQ(1, sock_getopt(client, SOCK_EXCLOSE));
    EXPECT_EQ(1, sock_getopt(client, SOCK_NODELAY));
    EXPECT_EQ(0, sock_getopt(client, SOCK_NOWAIT));
    int accepted = sock_accept(server.skt);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(1, sock_getopt(accepted, SOCK_EXCLOSE));

    // A blocking socket with nothing queued: peek answers 0 at once.
    char buffer[16];
    EXPECT_EQ(0, sock_peek(accepted, buffer, sizeof buffer, 0));
    EXPECT_EQ(5, sock_send(client, "hello", 5));
    ASSERT_EQ(1, sock_ready(accepted, 0, 5));
    EXPECT_EQ(5, sock_peek(accepted, buffer, sizeof buffer, 1));
    EXPECT_EQ(5, sock_recv(accepted, buffer, sizeof buffer));
    EXPECT_EQ(0, memcmp(buffer, "hello", 5));

    struct iovec parts[2] = {{const_cast<char*>("ab"), 2}, {const_cast<char*>("cde"), 3}};
    EXPECT_EQ(5, sock_sendv(accepted, 2, parts));
    ASSERT_EQ(1, sock_ready(client, 0, 5));
    EXPECT_EQ(5, sock_recv(client, buffer, sizeof buffer));
    EXPECT_EQ(0, memcmp(buffer, "abcde", 5));

    char ip[SOCK_IP_MAX];
    int port = 0;
    EXPECT_EQ(0, sock_peer(client, ip, &port, nullptr, 0));
    EXPECT_STREQ("127.0.0.1", ip);
    EXPECT_EQ(server.port, port);
    EXPECT_TRUE(is_local(ip));

    // Non-blocking receive with nothing queued: would block (-2, EAGAIN).
    EXPECT_EQ(0, sock_setopt(client, SOCK_NOWAIT, 1));
    EXPECT_EQ(1, sock_getopt(client, SOCK_NOWAIT));
    EXPECT_EQ(-2, sock_recv(client, buffer, sizeof buffer));
    EXPECT_EQ(EAGAIN, errno);

    // The peer's orderly close reads as 0; a send to it then fails without SIGPIPE.
    sock_close(accepted);
    EXPECT_EQ(0, sock_setopt(client, SOCK_NOWAIT, 0));
    EXPECT_EQ(0, sock_recv(client, buffer, sizeof buffer));
    int rc = 0;
    for (int i = 0; i < 50 && rc >= 0; ++i)
        rc = sock_send(client, "x", 1);
    EXPECT_EQ(-1, rc);
    sock_close(client);
}

TEST(SockTest, AnyAddressListenerReportsThisMachine)
{
    int skt = sock_bind("0.0.0.0", 0);
    ASSERT_GE(skt, 0);
    char ip[SOCK_IP_MAX];
    char name[256];
    int port = 0;
    ASSERT_EQ(0, sock_addr(skt, ip, &port, nullptr, 0));
    EXPECT_STREQ("0.0.0.0", ip);
    EXPECT_GT(port, 0);
    // The any-address names this machine by its canonical name.
    if (sock_addr(skt, ip, &port, name, sizeof name) == 0) {
        EXPECT_NE(0u, strlen(name));
    }
    sock_close(skt);
}

TEST(SockTest, OptionsTable)
{
    int skt = sock_connect("127.0.0.1", FreePort(), 1);
    // Nobody listens: the connect is refused at once or under way.
    if (skt < 0)
        skt = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(skt, 0);
    ASSERT_EQ(0, sock_setopt(skt, SOCK_KEEPALIVE, 100));
    EXPECT_EQ((std::vector<int>{10, 10, 9}), KeepaliveTimers(skt));
    EXPECT_EQ(100, sock_getopt(skt, SOCK_KEEPALIVE));
    EXPECT_EQ(0, sock_setopt(skt, SOCK_KEEPALIVE, 0));
    EXPECT_EQ(0, sock_getopt(skt, SOCK_KEEPALIVE));

    EXPECT_EQ(0, sock_setopt(skt, SOCK_LINGER, 7));
    EXPECT_EQ(7, sock_getopt(skt, SOCK_LINGER));
    EXPECT_EQ(0, sock_setopt(skt, SOCK_LINGER, 0));
    EXPECT_EQ(0, sock_getopt(skt, SOCK_LINGER));

    EXPECT_EQ(-1, sock_setopt(skt, SOCK_MUCAST_TTL, 256));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(0, sock_setopt(skt, SOCK_LOOPBACK_FAST_PATH, 1));
    EXPECT_EQ(0, sock_getopt(skt, SOCK_LOOPBACK_FAST_PATH));
    EXPECT_EQ(-1, sock_setopt(skt, 15, 1));
    EXPECT_EQ(-1, sock_getopt(-1, SOCK_NODELAY));
    EXPECT_EQ(EINVAL, errno);

    EXPECT_EQ(0, sock_flush(skt));  // not corked: nothing to do
    ASSERT_EQ(0, sock_setopt(skt, SOCK_CORK, 1));
    EXPECT_EQ(0, sock_flush(skt));
    EXPECT_EQ(1, sock_getopt(skt, SOCK_CORK));
    sock_close(skt);
}

TEST(SockTest, KeepaliveShortDelays)
{
    int skt = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(0, sock_setopt(skt, SOCK_KEEPALIVE, 5));
    EXPECT_EQ((std::vector<int>{1, 1, 4}), KeepaliveTimers(skt));
    close(skt);
}

TEST(SockTest, NonBlockingConnectUnderWayReturnsTheSocket)
{
    Listener server;
    int skt = sock_connect("127.0.0.1", server.port, 1);
    ASSERT_GE(skt, 0);
    EXPECT_EQ(1, sock_getopt(skt, SOCK_NOWAIT));
    EXPECT_EQ(1, sock_ready(skt, 1, 5));
    sock_close(skt);
}

TEST(SockTest, ConnectsRacesAddressesAndGivesUpCleanly)
{
    Listener server;
    int skt = sock_connects("localhost", server.port, 5);
    ASSERT_GE(skt, 0);
    EXPECT_EQ(0, sock_getopt(skt, SOCK_NOWAIT));  // handed back blocking
    int accepted = sock_accept(server.skt);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(2, sock_send(skt, "ok", 2));
    char buffer[4];
    EXPECT_EQ(2, sock_recv(accepted, buffer, sizeof buffer));
    sock_close(accepted);
    sock_close(skt);

    // Nobody listens: -1, and no socket is left open.
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    close(probe);
    EXPECT_EQ(-1, sock_connects("127.0.0.1", FreePort(), 1));
    int after = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_EQ(probe, after);
    close(after);
    EXPECT_EQ(-1, sock_connects("", 80, 1));
}

TEST(SockTest, TypeNamesAndErrors)
{
    EXPECT_STREQ("UNKNOWN", sock_typename(7));
    EXPECT_STREQ("INVALID", sock_typename(-1));
    EXPECT_STREQ("TCP6", sock_typename(TCP6));
    EXPECT_EQ(-1, sock_type(-1));
    errno = EAGAIN;
    EXPECT_EQ(-2, getSockErr());
    errno = ECONNRESET;
    EXPECT_EQ(-1, getSockErr());
    errno = 0;
    EXPECT_EQ(0, getSockErr());
    char text[512];
    int err = 0;
    errno = ENOENT;
    sock_error(text, &err);
    EXPECT_EQ(ENOENT, err);
    EXPECT_STREQ(strerror(ENOENT), text);
    EXPECT_FALSE(is_local(nullptr));
    EXPECT_FALSE(is_local("127.0.0.2"));
    EXPECT_TRUE(is_local("::1"));
    errno = EBADF;
    EXPECT_EQ(-1, eclose(-1));
    EXPECT_EQ(EBADF, errno);
}

TEST(SockTest, DumpListsOpenSockets)
{
    Listener server;
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    sock_dump(out, server.skt, server.skt);
    fclose(out);
    std::string dump(text, size);
    free(text);
    EXPECT_NE(std::string::npos, dump.find("127.0.0.1:" + std::to_string(server.port)))
        << dump;
}

TEST(SockTest, ResolverTraceWrapper)
{
    struct addrinfo* list = GETADDRINFO("127.0.0.1", "80", &SOCK_CONNECT_HINT);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(AF_INET, list->ai_family);
    freeaddrinfo(list);
    EXPECT_EQ(nullptr, GETADDRINFO("no-such-host.invalid", "80", &SOCK_CONNECT_HINT));
    EXPECT_DEATH(GETADDRINFO(nullptr, nullptr, &SOCK_CONNECT_HINT), "in_node \\|\\| in_service");
}

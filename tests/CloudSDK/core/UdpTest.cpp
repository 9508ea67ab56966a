/*
 * Sends real datagrams between sockets on this machine and checks what arrives, then checks name
 * resolution, refused addresses and the rules for host names. Servers bind to port 0, which lets
 * the system choose a free port, and the tests read that port back before sending to it. Each
 * receive first polls for up to ten seconds, so a lost datagram fails the test and does not hang
 * it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <string>

#include "core/net/SimpleUDP.h"

namespace {

using Zyl::Net::SimpleUDP;

// Asks the socket for its local address and converts the port from network to host byte order. A
// result of 0 means that the query failed.
uint16_t BoundPort(const SimpleUDP& s) {
  sockaddr_storage a;
  socklen_t len = sizeof(a);
  if (getsockname(s.GetUnderlyingSocket(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                       : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// Failures come back as marker texts, so a failed comparison prints whether nothing arrived or the
// read went wrong.
std::string Receive(const SimpleUDP& s) {
  pollfd p{s.GetUnderlyingSocket(), POLLIN, 0};
  if (poll(&p, 1, 10000) != 1) return "<nothing>";
  uint8_t buf[256];
  const int n = s.ReceiveData(buf, sizeof(buf));
  return n < 0 ? "<error>" : std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

// Binding is tried as well as opening, since a system can offer IPv6 sockets and still have no ::1
// address.
bool HasIpv6Loopback() {
  SimpleUDP probe(false);
  return probe.GetUnderlyingSocket() >= 0 && probe.BindToLocalHost(0) == 0;
}

TEST(SdkSimpleUDP, DatagramsOverLoopback) {
  for (bool v4 : {true, false}) {
    if (!v4 && !HasIpv6Loopback()) continue;
    SimpleUDP server(v4, 1 << 16, 1 << 16);
    ASSERT_EQ(0, server.BindToLocalHost(0));
    const uint16_t port = BoundPort(server);
    ASSERT_NE(0, port);

    SimpleUDP sender(v4);
    const std::string one = "to-localhost";
    EXPECT_EQ(static_cast<int>(one.size()),
              sender.SendDataToLocalHost(reinterpret_cast<const uint8_t*>(one.data()), one.size(), port));
    // The port was named for that one call, so sending this way does not connect the socket.
    EXPECT_FALSE(sender.IsConnected());
    EXPECT_EQ(one, Receive(server));

    SimpleUDP client(v4 ? "127.0.0.1" : "::1", port);
    EXPECT_EQ(v4 ? AF_INET : AF_INET6, client.GetAddressFamily());
    EXPECT_EQ(v4 ? "127.0.0.1" : "::1", client.GetHostIP());
    // Constructing from a host and port only settles the address; the first SendData makes the
    // connection and the second reuses it.
    EXPECT_FALSE(client.IsConnected());
    const std::string two = "first", three = "second";
    EXPECT_EQ(5, client.SendData(reinterpret_cast<const uint8_t*>(two.data()), two.size()));
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(6, client.SendData(reinterpret_cast<const uint8_t*>(three.data()), three.size()));
    EXPECT_EQ(two, Receive(server));

    sockaddr_storage from;
    size_t fromLen = sizeof(from);
    uint8_t buf[64];
    // The first datagram is already taken, so the one waiting here is the second, read this time
    // together with its sender's address.
    pollfd p{server.GetUnderlyingSocket(), POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 10000));
    EXPECT_EQ(6, server.ReceiveDataFrom(reinterpret_cast<sockaddr*>(&from), &fromLen, buf, sizeof(buf)));
    EXPECT_EQ(v4 ? AF_INET : AF_INET6, from.ss_family);
    // The client never chose a port, so this compares the reported sender with the port the system
    // gave it.
    EXPECT_EQ(BoundPort(client), ntohs(v4 ? reinterpret_cast<sockaddr_in*>(&from)->sin_port
                                          : reinterpret_cast<sockaddr_in6*>(&from)->sin6_port));
  }
}

TEST(SdkSimpleUDP, NamesResolveAndBadAddressesAreRefused) {
  SimpleUDP named("localhost", 9);
  EXPECT_FALSE(named.GetHostIP().empty());
  // The invalid top-level domain is reserved and never resolves, so the result does not depend on
  // the network.
  SimpleUDP unknown("no-such-host.invalid", 9);
  EXPECT_TRUE(unknown.GetHostIP().empty());
  EXPECT_EQ(-1, unknown.SendData(reinterpret_cast<const uint8_t*>("x"), 1));
  EXPECT_FALSE(unknown.IsConnected());
  SimpleUDP plain(true);
  EXPECT_EQ(-1, plain.ConnectToHost("not-an-address", 9));
  EXPECT_FALSE(plain.IsConnected());
}

TEST(SdkHostValidation, LabelsAndHosts) {
  struct Case {
    std::string text;
    bool label, host;
  } cases[] = {
      {"a", true, true},
      {"a-1", true, true},
      {std::string(63, 'a'), true, true},
      {std::string(64, 'a'), false, false},
      {"", false, false},
      {"-a", false, false},
      {"a-", false, false},
      {"a_b", false, false},
      {"us-west-2", true, true},
      {"sts.us-west-2.example.com", false, true},
      {"sts.us_west.example.com", false, false},
      {"a..b", false, true},
      {".", false, false},
      {"h\xC3\xA9", false, false},
  };
  // A label holds at most 63 characters and neither starts nor ends with a hyphen. A host may join
  // labels with dots, so sts.us-west-2.example.com is a host but no label, and one bad label such
  // as us_west spoils the whole name.
  for (const Case& c : cases) {
    EXPECT_EQ(c.label, Zyl::Utils::IsValidDnsLabel(c.text)) << c.text;
    EXPECT_EQ(c.host, Zyl::Utils::IsValidHost(c.text)) << c.text;
  }
}

}  // namespace

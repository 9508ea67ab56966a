#include "TestPort.h"

#include "TestEnv.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <set>
#include <string>

namespace {

// Reservations go to a folder of this test, so the shared one is left alone.
class TestPort : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plenth_test::MakeTempDir("ports");
    ::setenv("PLENTH_TEST_PORT_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("PLENTH_TEST_PORT_DIR"); }
  std::string dir_;
};

// A listening or connected socket on family's loopback address; its port in *port, the
// listener a connection goes to in *peer.
int Hold(int family, bool listener, int* port, int* peer) {
  const int fd = socket(family, SOCK_STREAM, 0);
  sockaddr_storage a{};
  socklen_t len;
  if (family == AF_INET6) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
    a6->sin6_family = AF_INET6;
    a6->sin6_addr = in6addr_loopback;
    len = sizeof *a6;
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
    a4->sin_family = AF_INET;
    a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *a4;
  }
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 4) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  if (listener) return fd;
  // The local end of an outgoing connection, which draws from the same range.
  const int client = socket(family, SOCK_STREAM, 0);
  const bool ok = connect(client, reinterpret_cast<sockaddr*>(&a), len) == 0;
  sockaddr_storage local{};
  socklen_t local_len = sizeof local;
  if (!ok || getsockname(client, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) {
    close(client);
    close(fd);
    return -1;
  }
  *peer = fd;  // kept open: a reset connection gives its port back
  *port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  return client;
}

}  // namespace

// Picks never repeat while reserved, lie outside the kernel's ephemeral range and can be
// bound by the child they are for.
TEST_F(TestPort, PicksAreDistinctBindableAndOutsideTheEphemeralRange) {
  int lo = 0, hi = 0;
  plenth_port_range(&lo, &hi);
  int first = 0, last = 0;
  FILE* f = fopen("/proc/sys/net/ipv4/ip_local_port_range", "r");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(2, fscanf(f, "%d %d", &first, &last));
  fclose(f);
  std::set<int> seen;
  for (int i = 0; i < 400; ++i) {
    const int port = plenth_test_port();
    ASSERT_GE(port, lo);
    ASSERT_LT(port, hi);
    if (first - 15000 >= 1000) {
      EXPECT_LT(port, first);
    }
    EXPECT_TRUE(seen.insert(port).second) << "port " << port << " handed out twice";
    EXPECT_TRUE(plenth_port_bindable(port)) << port;
  }
}

// A port held by a listener or by a connection's local end, on IPv4 or IPv6, is in use.
TEST_F(TestPort, HeldPortsAreNotBindable) {
  for (int family : {AF_INET, AF_INET6}) {
    for (bool listener : {true, false}) {
      int port = 0, peer = -1;
      const int fd = Hold(family, listener, &port, &peer);
      if (fd < 0 && family == AF_INET6) continue;  // no IPv6 loopback here
      ASSERT_GE(fd, 0);
      EXPECT_FALSE(plenth_port_bindable(port)) << family << " listener=" << listener;
      close(fd);
      if (peer >= 0) close(peer);
    }
  }
}

// A live reservation, the script's or this process's, keeps a port; a stale one frees it.
TEST_F(TestPort, ReservationsAreSharedWithTheScriptAndExpire) {
  std::string out;
  ASSERT_EQ(0, plenth_test::RunCommand("python3 " PLENTH_PEERS_DIR "/test_port.py 2", &out)) << out;
  const int by_script = std::stoi(out);
  const int second = std::stoi(out.substr(out.find('\n') + 1));
  EXPECT_NE(by_script, second);
  EXPECT_EQ(0, plenth_port_reserve(dir_.c_str(), by_script));

  const int mine = plenth_test_port();
  ASSERT_NE(0, mine);
  EXPECT_EQ(0, plenth_port_reserve(dir_.c_str(), mine));
  ASSERT_EQ(0, plenth_test::RunCommand("python3 -c 'import sys; sys.path.insert(0, \"" PLENTH_PEERS_DIR
                                       "\"); import test_port; print(int(test_port.reserve(\"" +
                                           dir_ + "\", " + std::to_string(mine) + ")))'",
                                       &out));
  EXPECT_EQ("0\n", out);

  const std::string path = dir_ + "/" + std::to_string(mine);
  timeval old[2] = {{time(nullptr) - PLENTH_PORT_STALE_SECONDS - 60, 0},
                    {time(nullptr) - PLENTH_PORT_STALE_SECONDS - 60, 0}};
  ASSERT_EQ(0, utimes(path.c_str(), old));
  EXPECT_EQ(1, plenth_port_reserve(dir_.c_str(), mine));
  EXPECT_EQ(0, plenth_port_reserve(dir_.c_str(), mine));
}

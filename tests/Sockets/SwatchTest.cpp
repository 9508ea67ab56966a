// The socket watch set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "sock.h"
#include "swatch.h"

namespace {

struct Pair {
    Pair() { ok = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) == 0; }
    ~Pair()
    {
        if (ok) {
            close(fd[0]);
            close(fd[1]);
        }
    }
    int fd[2];
    bool ok;
};

}  // namespace

// A wait on an empty set times out with no report (not EINVAL).
TEST(SwatchTest, EmptySetWaitTimesOut)
{
    swatch_s* set = swatch_create();
    ASSERT_NE(nullptr, set);
    std::vector<int> readable{7}, writable{8};
    EXPECT_EQ(0, swatch_get(set, 0, readable, writable, nullptr));
    EXPECT_TRUE(readable.empty());
    EXPECT_TRUE(writable.empty());
    swatch_destroy(set);
}

TEST(SwatchTest, UnsteadyMemberReportsOncePerArming)
{
    int listener = sock_bind("127.0.0.1", 0);
    ASSERT_GE(listener, 0);
    int port = 0;
    sock_addr(listener, nullptr, &port, nullptr, 0);
    int skt = sock_connect("127.0.0.1", port, 1);
    ASSERT_GE(skt, 0);
    swatch_s* set = swatch_create();
    ASSERT_NE(nullptr, set);
    swatch_add(set, skt, 0);
    swatch_need(set, skt, SWATCH_WRITE);
    std::vector<int> readable, writable;
    EXPECT_EQ(1, swatch_get(set, 5, readable, writable, nullptr));
    EXPECT_EQ(std::vector<int>{skt}, writable);
    EXPECT_TRUE(readable.empty());
    // Disarmed after its report: nothing until the next swatch_need.
    EXPECT_EQ(0, swatch_get(set, 1, readable, writable, nullptr));
    EXPECT_TRUE(writable.empty());
    swatch_need(set, skt, SWATCH_WRITE);
    EXPECT_EQ(1, swatch_get(set, 0, readable, writable, nullptr));
    swatch_del(set, skt);
    EXPECT_EQ(0, swatch_get(set, 0, readable, writable, nullptr));
    swatch_destroy(set);
    sock_close(skt);
    sock_close(listener);
}

TEST(SwatchTest, SteadyMemberStaysReadableUntilDrained)
{
    Pair p;
    ASSERT_TRUE(p.ok);
    swatch_s* set = swatch_create();
    swatch_add(set, p.fd[0], 1);
    swatch_add(set, p.fd[0], 1);  // once only
    std::vector<int> all;
    swatch_socks(set, all);
    EXPECT_EQ(std::vector<int>{p.fd[0]}, all);
    std::vector<int> readable, writable;
    EXPECT_EQ(0, swatch_get(set, 0, readable, writable, nullptr));
    ASSERT_EQ(1, write(p.fd[1], "x", 1));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, swatch_get(set, 5, readable, writable, nullptr));
        EXPECT_EQ(std::vector<int>{p.fd[0]}, readable);
    }
    char c;
    ASSERT_EQ(1, read(p.fd[0], &c, 1));
    EXPECT_EQ(0, swatch_get(set, 0, readable, writable, nullptr));
    swatch_destroy(set);
}

TEST(SwatchTest, MembersListSteadyFirstAndErrorsReported)
{
    Pair a, b, c;
    swatch_s* set = swatch_create();
    swatch_add(set, b.fd[0], 0);
    swatch_add(set, a.fd[0], 1);
    swatch_add(set, c.fd[0], 0);
    std::vector<int> all;
    swatch_socks(set, all);
    EXPECT_EQ((std::vector<int>{a.fd[0], b.fd[0], c.fd[0]}), all);

    // A hung-up unsteady member armed for nothing shows up as an error report.
    swatch_need(set, c.fd[0], SWATCH_NONE);
    shutdown(c.fd[0], SHUT_RDWR);
    std::vector<int> readable, writable;
    std::vector<sw_errors> errors;
    EXPECT_EQ(1, swatch_get(set, 5, readable, writable, &errors));
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(c.fd[0], errors[0].skt);
    EXPECT_NE(0, errors[0].events);
    EXPECT_DEATH(swatch_add(set, a.fd[0], 0), "failed: !has_steady\\(my, skt\\)");
    EXPECT_DEATH(swatch_need(set, a.fd[0], SWATCH_READ), "failed: !has_steady\\(my, skt\\)");
    EXPECT_DEATH(swatch_add(set, b.fd[0], 1), "failed: !has_unsteady\\(my, skt\\)");
    swatch_destroy(set);
    swatch_destroy(nullptr);
}

// A descriptor the event poll refuses (a regular file) is reported to the
// caller and does not become a member.
TEST(SwatchTest, RefusedDescriptorIsNoMember)
{
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    swatch_s* set = swatch_create();
    Pair a;
    EXPECT_EQ(0, swatch_add(set, a.fd[0], 0));
    errno = 0;
    EXPECT_EQ(-1, swatch_add(set, fileno(file), 0));
    EXPECT_EQ(EPERM, errno);
    std::vector<int> all;
    swatch_socks(set, all);
    EXPECT_EQ((std::vector<int>{a.fd[0]}), all);
    swatch_destroy(set);
    fclose(file);
}

TEST(SwatchTest, TwoThousandDescriptors)
{
    struct rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    if (limit.rlim_cur < 2200) {
        if (limit.rlim_max < 2200)
            GTEST_SKIP() << "descriptor limit " << limit.rlim_max << " is below 2200";
        limit.rlim_cur = 2200;
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
    }
    std::vector<Pair> pairs(1000);
    for (const Pair& p : pairs)
        ASSERT_TRUE(p.ok);
    ASSERT_GT(pairs.back().fd[1], 1023);
    swatch_s* set = swatch_create();
    for (const Pair& p : pairs)
        swatch_add(set, p.fd[1], 1);
    // Wake a few, the highest descriptors among them.
    std::vector<int> expected;
    for (size_t i : {size_t(0), size_t(500), size_t(998), size_t(999)}) {
        ASSERT_EQ(1, write(pairs[i].fd[0], "x", 1));
        expected.push_back(pairs[i].fd[1]);
    }
    std::vector<int> readable, writable;
    EXPECT_EQ(4, swatch_get(set, 5, readable, writable, nullptr));
    std::sort(readable.begin(), readable.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, readable);
    // sock_ready waits with poll and so takes a descriptor above 1023 too.
    EXPECT_EQ(1, sock_ready(pairs[999].fd[1], 0, 1));
    EXPECT_EQ(1, sock_ready(pairs[999].fd[1], 1, 1));
    swatch_destroy(set);
}

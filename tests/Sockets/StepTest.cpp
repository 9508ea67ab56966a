// The test-stepping client against a small step server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sock.h"
#include "step.h"

namespace {

// Reads one NUL-terminated step message; empty at end of stream.
std::string ReadStep(int in_skt)
{
    std::string message;
    char c;
    while (sock_recv(in_skt, &c, 1) == 1) {
        if (c == '\0')
            return message;
        message += c;
    }
    return std::string();
}

void Answer(int in_skt, char in_byte) { ASSERT_EQ(1, sock_send(in_skt, &in_byte, 1)); }

struct StepEnv {
    explicit StepEnv(const std::string& in_value)
    {
        const char* old = getenv("STEP");
        had = old != nullptr;
        if (had)
            saved = old;
        setenv("STEP", in_value.c_str(), 1);
    }
    ~StepEnv()
    {
        if (had)
            setenv("STEP", saved.c_str(), 1);
        else
            unsetenv("STEP");
    }
    bool had;
    std::string saved;
};

struct Server {
    Server() : skt(sock_bind("127.0.0.1", 0)), port(0)
    {
        sock_addr(skt, nullptr, &port, nullptr, 0);
    }
    ~Server() { sock_close(skt); }
    std::string Spec(const std::string& in_name) const
    {
        return in_name + ":127.0.0.1:" + std::to_string(port);
    }
    int skt;
    int port;
};

}  // namespace

TEST(StepTest, OffWithoutStep)
{
    unsetenv("STEP");
    EXPECT_EQ(nullptr, step_create("w1"));
    StepEnv empty("");
    EXPECT_EQ(nullptr, step_create("w1"));
    step_destroy(nullptr);
}

TEST(StepTest, NameHostAndPortFromStep)
{
    Server server;
    ASSERT_GE(server.skt, 0);
    {
        StepEnv env(server.Spec("t1"));
        step_client* client = step_create(nullptr);
        ASSERT_NE(nullptr, client);
        EXPECT_STREQ("@t1:", client->prefix);
        int accepted = sock_accept(server.skt);
        ASSERT_GE(accepted, 0);
        step_destroy(client);
        sock_close(accepted);
    }
    {
        // The argument names the client; digits up to the first non-digit are the port.
        StepEnv env(server.Spec("t1") + "x");
        step_client* client = step_create("w2");
        ASSERT_NE(nullptr, client);
        EXPECT_STREQ("@w2:", client->prefix);
        step_destroy(client);
    }
    {
        // No name anywhere: no client.
        StepEnv env(":127.0.0.1:" + std::to_string(server.port));
        EXPECT_EQ(nullptr, step_create(""));
    }
}

TEST(StepTest, DefaultsToLocalhostPort5305)
{
    int listener = sock_bind("127.0.0.1", STEP_DEFAULT_PORT);
    if (listener < 0)
        GTEST_SKIP() << "port 5305 is taken on this machine";
    for (const char* spec : {"t1", "t1:localhost", "t1:127.0.0.1:0", "t1::"}) {
        StepEnv env(spec);
        step_client* client = step_create(nullptr);
        EXPECT_NE(nullptr, client) << spec;
        int accepted = sock_accept(listener);
        EXPECT_GE(accepted, 0) << spec;
        sock_close(accepted);
        step_destroy(client);
    }
    sock_close(listener);
}

TEST(StepTest, ServerReleasesThreadsInItsOwnOrder)
{
    Server server;
    StepEnv env(server.Spec("x"));
    step_client* first = step_create("w1");
    step_client* second = step_create("w2");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    int a = sock_accept(server.skt);
    int b = sock_accept(server.skt);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    std::mutex lock;
    std::vector<std::string> done;
    auto run = [&](step_client* in_client, const char* in_step) {
        step_at(in_client, in_step);
        std::lock_guard<std::mutex> guard(lock);
        done.push_back(in_client->prefix);
    };
    std::thread t1(run, first, "SetCancelable_SQLExecute");
    std::thread t2(run, second, "GetConnectionLock_SQLPrepare");
    // Both threads wait at their steps until the server answers.
    std::string m1 = ReadStep(a);
    std::string m2 = ReadStep(b);
    std::string steps[2] = {m1, m2};
    int skts[2] = {a, b};
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(done.empty());
    }
    // Release whoever sent "@w2:" first, then the other.
    int w2 = steps[0].rfind("@w2:", 0) == 0 ? 0 : 1;
    Answer(skts[w2], 0);
    t2.join();
    Answer(skts[1 - w2], 0);
    t1.join();
    EXPECT_EQ((std::vector<std::string>{"@w2:", "@w1:"}), done);
    EXPECT_EQ("@w1:SetCancelable_SQLExecute", steps[1 - w2]);
    EXPECT_EQ("@w2:GetConnectionLock_SQLPrepare", steps[w2]);
    EXPECT_EQ(28u, steps[1 - w2].size());
    EXPECT_NE(-1, first->sock);
    EXPECT_NE(-1, second->sock);
    step_destroy(first);
    step_destroy(second);
    sock_close(a);
    sock_close(b);
}

TEST(StepTest, OtherAnswerOrClosedServerSwitchesTheClientOff)
{
    Server server;
    StepEnv env(server.Spec("w2"));
    step_client* client = step_create(nullptr);
    ASSERT_NE(nullptr, client);
    int peer = sock_accept(server.skt);
    std::thread harness([&] {
        EXPECT_EQ("@w2:GetConnectionLock_SQLExecute", ReadStep(peer));
        Answer(peer, 1);
    });
    step_at(client, "GetConnectionLock_SQLExecute");
    harness.join();
    EXPECT_EQ(-1, client->sock);
    step_at(client, "FreeConnectionLock_SQLExecute");  // sends nothing, returns at once
    step_destroy(client);
    sock_close(peer);

    step_client* again = step_create(nullptr);
    ASSERT_NE(nullptr, again);
    peer = sock_accept(server.skt);
    std::thread closer([&] {
        ReadStep(peer);
        sock_close(peer);
    });
    step_at(again, "SetCancelable_SQLExecDirect");
    closer.join();
    EXPECT_EQ(-1, again->sock);
    step_destroy(again);
}

TEST(StepTest, NoServerNoClient)
{
    int port;
    {
        Server gone;
        port = gone.port;
    }
    StepEnv env("t1:127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(nullptr, step_create(nullptr));
}

// A host that exports "Talvik_GetStepKey", as a test harness does.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "step.h"
#include "StepUtilities.h"

using namespace Talvik::Support;

namespace {

pthread_key_t g_stepKey;

// A record laid out as the host makes them: the socket, then the prefix.
step_client* MakeClient(int in_socket, const char* in_name)
{
    std::string prefix = std::string("@") + in_name + ":";
    auto* client = static_cast<step_client*>(std::malloc(sizeof(int) + prefix.size() + 6));
    client->sock = in_socket;
    std::memcpy(client->prefix, prefix.c_str(), prefix.size() + 1);
    return client;
}

// Reads one NUL-terminated message from the harness side.
std::string ReadMessage(int in_socket)
{
    std::string message;
    char c;
    while (read(in_socket, &c, 1) == 1) {
        message += c;
        if (c == '\0')
            break;
    }
    return message;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) pthread_key_t* Talvik_GetStepKey()
{
    return &g_stepKey;
}

extern "C" __attribute__((visibility("default"))) uint32_t Talvik_GetStepSliceMs() { return 3; }

TEST(StepHostTest, NamedPointsReachTheHarnessAndWait)
{
    ASSERT_EQ(0, pthread_key_create(&g_stepKey, nullptr));
    StepUtilities::GetStepKey();

    // A thread without a connection passes every point.
    StepUtilities::SendStepMessage("GetConnectionLock_SQLPrepare");

    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    step_client* client = MakeClient(fds[0], "w2");
    std::string first;
    std::string second;
    std::thread harness([&] {
        first = ReadMessage(fds[1]);
        char go = 0;
        ASSERT_EQ(1, write(fds[1], &go, 1));
        second = ReadMessage(fds[1]);
        char stop = 1;  // anything but 0 switches the client off
        ASSERT_EQ(1, write(fds[1], &stop, 1));
    });
    std::thread driver([&] {
        pthread_setspecific(g_stepKey, client);
        StepUtilities::SendStepMessage("SetCancelable_SQLExecute");
        StepUtilities::SendStepMessage("FreeConnectionLock_SQLExecute");
        // The connection is dead now: nothing is sent and nothing waits.
        StepUtilities::SendStepMessage("GetConnectionLock_SQLFreeStmt");
    });
    driver.join();
    harness.join();
    // The host's slice, never longer than the wait's own.
    EXPECT_EQ(3u, StepUtilities::Slice(20));
    EXPECT_EQ(2u, StepUtilities::Slice(2));
    EXPECT_EQ(std::string("@w2:SetCancelable_SQLExecute", 28) + '\0', first);
    EXPECT_EQ(std::string("@w2:FreeConnectionLock_SQLExecute") + '\0', second);
    EXPECT_EQ(-1, client->sock);
    close(fds[1]);
    std::free(client);
}

TEST(StepHostTest, ClosedHarnessReleasesTheThread)
{
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    step_client* client = MakeClient(fds[0], "t1");
    close(fds[1]);
    step_at(client, "GetConnectionLock_SQLExecDirect");
    EXPECT_EQ(-1, client->sock);
    step_at(client, "FreeConnectionLock_SQLExecDirect");
    step_at(nullptr, "GetConnectionLock_SQLExecDirect");
    std::free(client);
}

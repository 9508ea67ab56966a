// A host that exports "Talvik_SendStep" beside "Talvik_GetStepKey": it takes
// each step itself, and nothing goes through the record's socket.
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "step.h"
#include "StepUtilities.h"

using namespace Talvik::Support;

namespace {

pthread_key_t g_stepKey;
std::vector<std::pair<void*, std::string>> g_taken;

}  // namespace

extern "C" __attribute__((visibility("default"))) pthread_key_t* Talvik_GetStepKey()
{
    return &g_stepKey;
}

extern "C" __attribute__((visibility("default"))) void Talvik_SendStep(void* in_record, const char* in_step)
{
    g_taken.emplace_back(in_record, in_step);
}

TEST(StepSendHostTest, TheHostTakesEachStepOfAThreadWithARecord)
{
    ASSERT_EQ(0, pthread_key_create(&g_stepKey, nullptr));
    StepUtilities::GetStepKey();
    // No record: the point is passed, as with the driver's own send.
    StepUtilities::SendStepMessage("GetConnectionLock_SQLPrepare");
    // A socket the driver's own send would fail on and switch off.
    step_client record{-7, {0}};
    std::thread driver([&] {
        pthread_setspecific(g_stepKey, &record);
        StepUtilities::SendStepMessage("SetCancelable_SQLExecute");
        StepUtilities::SendStepMessage("Free", "ConnectionLock_SQLExecute");
    });
    driver.join();
    ASSERT_EQ(2u, g_taken.size());
    EXPECT_EQ(static_cast<void*>(&record), g_taken[0].first);
    EXPECT_EQ("SetCancelable_SQLExecute", g_taken[0].second);
    EXPECT_EQ(static_cast<void*>(&record), g_taken[1].first);
    EXPECT_EQ("FreeConnectionLock_SQLExecute", g_taken[1].second);
    EXPECT_EQ(-7, record.sock);
}

// The signal registry.
#include <gtest/gtest.h>

#include <csignal>

#include "SignalHandlerSingleton.h"

using namespace Talvik::Support;

namespace {

// Both counters are reset in SetUp; deletions are counted in the destructor of Action.
int g_deleted = 0;
int g_ran = 0;

struct Action : ISignalAction {
    explicit Action(bool in_keep) : keep(in_keep) {}
    ~Action() override { ++g_deleted; }
    void OnSignal(int) override { ++g_ran; }
    bool KeepHandler(int) override { return keep; }
    bool keep;
};

class SignalHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_deleted = g_ran = 0;
        // Starts both signals from the default, since a handler already present would be kept when
        // a test registers without override.
        for (int s : {SIGUSR1, SIGUSR2})
            SignalHandlerImpl::UnSetSignalHandler(s);
        SignalHandlerSingleton::InitializeInstance();
        registry = SignalHandlerSingleton::GetInstance();
    }
    void TearDown() override
    {
        // The registry goes first, then handlers that a test installed directly, such as SIG_IGN,
        // are removed.
        SignalHandlerSingleton::DestroyInstance();
        for (int s : {SIGUSR1, SIGUSR2})
            SignalHandlerImpl::UnSetSignalHandler(s);
    }
    SignalHandlerSingleton* registry = nullptr;
};

}  // namespace

TEST_F(SignalHandlerTest, SharedActionIsDeletedWithItsLastSignal)
{
    Action* shared = new Action(true);
    registry->SetSignalAction(SIGUSR1, shared, false);
    registry->SetSignalAction(SIGUSR2, shared, false);
    EXPECT_TRUE(SignalHandlerImpl::IsHandlerSet(SIGUSR1));
    // raise returns after the handler has run, so the counters can be checked right away.
    raise(SIGUSR1);
    raise(SIGUSR1);  // kept: runs again
    EXPECT_EQ(2, g_ran);
    registry->SetSignalAction(SIGUSR1, nullptr, true);  // now ignored
    // The action still serves SIGUSR2, so it must survive losing SIGUSR1.
    EXPECT_EQ(0, g_deleted);
    raise(SIGUSR1);
    EXPECT_EQ(2, g_ran);
    registry->UnSetSignalAction(SIGUSR2);
    EXPECT_EQ(1, g_deleted);
    EXPECT_FALSE(SignalHandlerImpl::IsHandlerSet(SIGUSR2));
}

TEST_F(SignalHandlerTest, OneShotActionsGoAfterRunning)
{
    Action* once = new Action(false);
    registry->SetSignalAction(SIGUSR1, once, false);
    registry->SetSignalAction(SIGUSR2, once, false);
    raise(SIGUSR1);
    EXPECT_EQ(1, g_ran);
    EXPECT_FALSE(SignalHandlerImpl::IsHandlerSet(SIGUSR1));
    // The first run releases SIGUSR1 alone; the action is deleted after its run for SIGUSR2.
    EXPECT_EQ(0, g_deleted);
    raise(SIGUSR2);
    EXPECT_EQ(2, g_ran);
    EXPECT_EQ(1, g_deleted);
    registry->HandleSignal(SIGUSR2);  // no entry: nothing
    EXPECT_EQ(2, g_ran);
}

TEST_F(SignalHandlerTest, ExistingHandlerIsKeptWithoutOverride)
{
    SignalHandlerImpl::SetSignalHandler(SIGUSR1, SIG_IGN);
    EXPECT_TRUE(SignalHandlerImpl::IsHandlerSet(SIGUSR1));
    // May live on the stack because the registry declines it: SIGUSR1 already has a handler and
    // override is false. An accepted action would be deleted by the registry.
    Action mine(true);
    registry->SetSignalAction(SIGUSR1, &mine, false);
    raise(SIGUSR1);
    EXPECT_EQ(0, g_ran);
    // Setting SIG_IGN again returns the previous handler, which shows that it was left in place.
    EXPECT_EQ(SIG_IGN, SignalHandlerImpl::SetSignalHandler(SIGUSR1, SIG_IGN));

    Action* replacing = new Action(true);
    Action* replaced = new Action(true);
    registry->SetSignalAction(SIGUSR2, replaced, true);
    registry->SetSignalAction(SIGUSR2, replaced, true);  // same action: nothing
    registry->SetSignalAction(SIGUSR2, replacing, true);
    // Counts replaced alone: registering it twice did not delete it, but replacing did.
    EXPECT_EQ(1, g_deleted);
    raise(SIGUSR2);
    EXPECT_EQ(1, g_ran);
    SignalHandlerSingleton::DestroyInstance();  // restores defaults, deletes the rest
    EXPECT_EQ(2, g_deleted);
    EXPECT_FALSE(SignalHandlerImpl::IsHandlerSet(SIGUSR2));
}

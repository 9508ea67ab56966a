// The fence pair that lets a statement's frame mark its cancelable function
// with a plain store: in the store-then-load handshake of two threads, at
// least one sees the other's store. Without the heavy side's barrier the
// light side's store may still sit in its core's buffer while its load runs
// (x86 reorders a store with a later load), and both threads read zero.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "AsymmetricFence.h"

namespace {

using Talvik::ODBC::AsymmetricFence;

// A round number the three threads meet at. A waiter spins a while, so that
// on free cores both sides start a round together and their stores and loads
// overlap, then sleeps until the number is published: on a machine whose
// cores are all busy a spinning or yielding waiter would wait for the
// scheduler's slice every round.
class Rounds {
public:
    void Publish(std::atomic<int>& io_word, int in_round)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            io_word.store(in_round, std::memory_order_release);
        }
        m_changed.notify_all();
    }
    void WaitFor(const std::atomic<int>& in_word, int in_round)
    {
        for (int spins = 0; spins < 4000; ++spins)
            if (in_word.load(std::memory_order_acquire) == in_round)
                return;
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return in_word.load(std::memory_order_acquire) == in_round; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
};

TEST(AsymmetricFenceTest, OneSideAlwaysSeesTheOther)
{
    // A round in which both loads read zero is the fault.
    const int rounds = 20000;
    struct alignas(64) Line {
        std::atomic<int> value{0};
    };
    Line lightWord, heavyWord, go, lightDone, heavyDone, lightSaw, heavySaw;
    Rounds meet;
    go.value.store(-1);
    lightDone.value.store(-1);
    heavyDone.value.store(-1);
    auto side = [&](Line& in_own, Line& in_other, Line& out_saw, Line& out_done, bool in_heavy) {
        for (int r = 0; r < rounds; ++r) {
            meet.WaitFor(go.value, r);
            in_own.value.store(1, std::memory_order_relaxed);
            if (in_heavy)
                AsymmetricFence::Heavy();
            else
                AsymmetricFence::Light();
            out_saw.value.store(in_other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
            meet.Publish(out_done.value, r);
        }
    };
    std::thread light(side, std::ref(lightWord), std::ref(heavyWord), std::ref(lightSaw), std::ref(lightDone), false);
    std::thread heavy(side, std::ref(heavyWord), std::ref(lightWord), std::ref(heavySaw), std::ref(heavyDone), true);
    int bothMissed = 0;
    for (int r = 0; r < rounds; ++r) {
        lightWord.value.store(0, std::memory_order_relaxed);
        heavyWord.value.store(0, std::memory_order_relaxed);
        meet.Publish(go.value, r);
        meet.WaitFor(lightDone.value, r);
        meet.WaitFor(heavyDone.value, r);
        if (0 == lightSaw.value.load(std::memory_order_relaxed) && 0 == heavySaw.value.load(std::memory_order_relaxed))
            ++bothMissed;
    }
    light.join();
    heavy.join();
    EXPECT_EQ(0, bothMissed) << "rounds in which neither side saw the other's store, expedited "
                             << AsymmetricFence::IsExpedited();
}

}  // namespace

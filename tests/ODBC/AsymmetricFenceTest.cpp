// The fence pair that lets a statement's frame mark its cancelable function
// with a plain store: in the store-then-load handshake of two threads, at
// least one sees the other's store. Without the heavy side's barrier the
// light side's store may still sit in its core's buffer while its load runs
// (x86 reorders a store with a later load), and both threads read zero.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "AsymmetricFence.h"

namespace {

using Talvik::ODBC::AsymmetricFence;

TEST(AsymmetricFenceTest, OneSideAlwaysSeesTheOther)
{
    // Both sides start a round at one signal, so their stores and loads
    // overlap; a round in which both loads read zero is the fault. A wait
    // that spins long gives its core away: on a machine with fewer free
    // cores than the three threads a pure spin waits for the scheduler's
    // tick every round.
    const int rounds = 100000;
    struct alignas(64) Line {
        std::atomic<int> value{0};
    };
    Line lightWord, heavyWord, go, lightDone, heavyDone, lightSaw, heavySaw;
    go.value.store(-1);
    lightDone.value.store(-1);
    heavyDone.value.store(-1);
    auto side = [&](Line& in_own, Line& in_other, Line& out_saw, Line& out_done, bool in_heavy) {
        for (int r = 0; r < rounds; ++r) {
            for (int spins = 0; go.value.load(std::memory_order_acquire) != r; ++spins)
                if (spins >= 64)
                    std::this_thread::yield();
            in_own.value.store(1, std::memory_order_relaxed);
            if (in_heavy)
                AsymmetricFence::Heavy();
            else
                AsymmetricFence::Light();
            out_saw.value.store(in_other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
            out_done.value.store(r, std::memory_order_release);
        }
    };
    std::thread light(side, std::ref(lightWord), std::ref(heavyWord), std::ref(lightSaw), std::ref(lightDone), false);
    std::thread heavy(side, std::ref(heavyWord), std::ref(lightWord), std::ref(heavySaw), std::ref(heavyDone), true);
    int bothMissed = 0;
    for (int r = 0; r < rounds; ++r) {
        lightWord.value.store(0, std::memory_order_relaxed);
        heavyWord.value.store(0, std::memory_order_relaxed);
        go.value.store(r, std::memory_order_release);
        for (int spins = 0; lightDone.value.load(std::memory_order_acquire) != r ||
                            heavyDone.value.load(std::memory_order_acquire) != r;
             ++spins)
            if (spins >= 64)
                std::this_thread::yield();
        if (0 == lightSaw.value.load(std::memory_order_relaxed) && 0 == heavySaw.value.load(std::memory_order_relaxed))
            ++bothMissed;
    }
    light.join();
    heavy.join();
    EXPECT_EQ(0, bothMissed) << "rounds in which neither side saw the other's store, expedited "
                             << AsymmetricFence::IsExpedited();
}

}  // namespace

// Reference counts and SharedPtr.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "SharedObjects.h"
#include "SharedPtr.h"

using namespace Talvik::Support;

namespace {

// Reports its destruction to a counter that it does not own. The counter is atomic because the
// last release may come from different threads.
struct Counted : ThreadSafeSharedObject {
    explicit Counted(std::atomic<int>* io_destroyed) : m_destroyed(io_destroyed) {}
    ~Counted() override { ++*m_destroyed; }
    std::atomic<int>* m_destroyed;
};

// Counts final releases instead of deleting.
struct Kept : ThreadSafeSharedObject {
    // Mutable because OnFinalRelease is const. As nothing is deleted there, a Kept can live on the
    // stack.
    mutable std::atomic<int> finals{0};
    void OnFinalRelease() const override { ++finals; }
};

TEST(SharedObject, LastReleaseDeletes)
{
    std::atomic<int> destroyed{0};
    Counted* c = new Counted(&destroyed);
    // A new object starts at 0 references, so its creator has to retain it before a Release can
    // delete it.
    EXPECT_EQ(0, c->GetRefCount());
    c->Retain();
    c->Retain();
    c->Release();
    EXPECT_EQ(0, destroyed.load());
    c->Release();
    EXPECT_EQ(1, destroyed.load());
}

TEST(SharedObject, ReleasingBelowZeroDoesNotStop)
{
    // Never destroyed: its destructor would stop on the negative count.
    alignas(Kept) static unsigned char storage[sizeof(Kept)];
    Kept* k = new (storage) Kept;
    // The count goes from 0 to -1 and then to -2. The final release belongs to reaching 0, so it
    // does not run for either.
    k->Release();
    EXPECT_EQ(-1, k->GetRefCount());
    EXPECT_EQ(0, k->finals.load());
    k->Release();
    EXPECT_EQ(-2, k->GetRefCount());
    EXPECT_EQ(0, k->finals.load());
}

TEST(SharedObjectDeath, RetainThatComesOutAsZeroStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Release takes the count from 0 to -1, and Retain brings it back to 0, which is the result
    // that stops the process.
    EXPECT_DEATH(
        {
            Kept k;
            k.Release();
            k.Retain();
        },
        "for reason: Incrementing the refcount should never result in 0\\.\n");
}

TEST(SharedObjectDeath, DestroyingAReferencedObjectStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The count is still 1 when the object is deleted, and its destructor insists on 0.
    EXPECT_DEATH(
        {
            std::atomic<int> destroyed{0};
            Counted* c = new Counted(&destroyed);
            c->Retain();
            delete c;
        },
        "Assertion Failed: !m_refCount\n");
    EXPECT_DEATH(
        {
            struct Plain : UnsafeSharedObject {};
            Plain* p = new Plain;
            p->Retain();
            delete p;
        },
        "Assertion Failed: !m_refCount\n");
}

TEST(SharedPtr, CopiesHoldOneReferenceEach)
{
    std::atomic<int> destroyed{0};
    {
        SharedPtr<Counted> a(new Counted(&destroyed));
        EXPECT_EQ(1, a->GetRefCount());
        SharedPtr<Counted> b(a);
        EXPECT_EQ(2, a->GetRefCount());
        SharedPtr<Counted> c;
        c = b;
        EXPECT_EQ(3, a->GetRefCount());
        // The move hands over c's reference, so the count stays at 3 and c is null.
        SharedPtr<Counted> d(std::move(c));
        EXPECT_TRUE(c.IsNull());
        EXPECT_EQ(3, a->GetRefCount());
        b.Reset();
        EXPECT_EQ(2, a->GetRefCount());
        auto& same = a;
        a = same;  // self-assignment keeps the object
        EXPECT_EQ(2, d->GetRefCount());
        // A pointer to the base class shares the same count and adds one reference of its own.
        SharedPtr<ThreadSafeSharedObject> base(d);
        EXPECT_EQ(3, d->GetRefCount());
    }
    EXPECT_EQ(1, destroyed.load());
    SharedPtr<Counted> null;  // destroyed without any call
}

TEST(SharedPtr, ReplacingReleasesTheOldObject)
{
    std::atomic<int> destroyed{0};
    SharedPtr<Counted> p(new Counted(&destroyed));
    // The new object gets its reference and the old one loses its last, so the old one is
    // destroyed at once.
    p = new Counted(&destroyed);
    EXPECT_EQ(1, destroyed.load());
    p = nullptr;
    EXPECT_EQ(2, destroyed.load());
}

// Exactly one thread sees the count reach 0.
TEST(SharedObjectConcurrency, OneFinalReleaseAcrossThreads)
{
    Kept k;
    // Without it the count could fall to 0 between the threads' pairs of calls, and finals would
    // go up in the loop.
    k.Retain();  // the test's own reference
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&k] {
            for (int i = 0; i < 20000; ++i) {
                k.Retain();
                k.Release();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1, k.GetRefCount());
    EXPECT_EQ(0, k.finals.load());
    // Gives back the test's own reference. This is the one final release, and it also brings the
    // count to 0 before k is destroyed.
    k.Release();
    EXPECT_EQ(1, k.finals.load());

    std::atomic<int> destroyed{0};
    for (int round = 0; round < 50; ++round) {
        Counted* c = new Counted(&destroyed);
        // The eight copies hold one reference each and the temporary is gone after this statement,
        // so the count is 8 when the threads start.
        std::vector<SharedPtr<Counted>> holders(8, SharedPtr<Counted>(c));
        std::vector<std::thread> releasers;
        // Each thread resets its own element, and whichever comes last deletes the object. One
        // deletion per round gives 50.
        for (auto& h : holders)
            releasers.emplace_back([&h] { h.Reset(); });
        for (auto& t : releasers)
            t.join();
    }
    EXPECT_EQ(50, destroyed.load());
}

}  // namespace

// The records behind talvik_strtod: a heap that refuses (ENOMEM, nothing
// held, nothing lost), the process-wide power-of-five chain grown by racing
// threads, and digit strings handed back with freedtoa to the thread's free
// list. Each case runs in a fresh process, so the main thread's free lists
// and pool, and the chain, start empty. This
// program replaces operator new (RefusingHeap.cpp) so that a case can make
// the heap refuse on its own thread after a given number of allocations.
#include "talvik_strtod.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "DoubleBits.h"
#include "RefusingHeap.h"

namespace {

using plenth_test::Bits;

struct Hard {
    const char* text;
    uint64_t bits;
};

// Texts that need big integers, the cut-and-compare path and every link of
// the power-of-five chain.
const Hard kHard[] = {
    {"2.4703282292062328e-324", 1},
    {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFULL},
    {"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFFULL},
    {"1.00000000000000011102230246251565404236316680908203125000000000000000000001",
     0x3FF0000000000001ULL},
    {"9007199254740993.00000000000000000000000000000000000000000000000001", 0x4340000000000001ULL},
};

// Runs first, while the chain is short: a text whose exponent needs only
// its first links, so that the check at the end has links left to make.
TEST(TalvikStrtodState, RefusedHeapGivesENOMEMAndReleasesEverything)
{
    // Spend the pool on one-word digit strings ("0" needs no other record);
    // from then on every record comes from the free lists or the heap.
    std::vector<char*> held;
    held.reserve(1000);
    bool poolSpent = false;
    while (!poolSpent && held.size() < 1000) {
        int decpt = 0;
        int sign = 0;
        plenth_test::SetHeapAllowance(0);
        try {
            held.push_back(talvik_unused_function(0.0, 0, 0, &decpt, &sign, nullptr));
        } catch (const std::bad_alloc&) {
            poolSpent = true;
        }
        plenth_test::SetHeapAllowance(-1);
    }
    ASSERT_TRUE(poolSpent) << "the pool never ran out: the records do not come from a bounded pool";

    // Let the conversion have one more heap record each time, until it
    // succeeds: every refusal on the way (taking a record, inside the
    // chain's growth) must look the same to the caller. Twenty digits: the
    // product road takes at most nineteen, so this text needs big integers.
    const char* const text = "1.2345678901234567891e-23";
    struct Outcome {
        uint64_t bits;
        long endOffset;
        int error;
    };
    std::vector<Outcome> outcomes;
    outcomes.reserve(200);
    for (long allowance = 0; allowance < 200; ++allowance) {
        char* end = nullptr;
        errno = EDOM;
        plenth_test::SetHeapAllowance(allowance);
        const double v = talvik_strtod(text, &end);
        const int error = errno;
        plenth_test::SetHeapAllowance(-1);
        outcomes.push_back({Bits(v), static_cast<long>(end - text), error});
        if (error != ENOMEM) {
            break;
        }
    }
    ASSERT_GE(outcomes.size(), 2u) << "the first conversion never reached the heap";
    for (size_t i = 0; i + 1 < outcomes.size(); ++i) {
        SCOPED_TRACE("heap allowance " + std::to_string(i));
        EXPECT_EQ(outcomes[i].error, ENOMEM);
        EXPECT_EQ(outcomes[i].bits, 0u);
        EXPECT_EQ(outcomes[i].endOffset, 0);
    }
    const Outcome& last = outcomes.back();
    EXPECT_EQ(last.error, EDOM) << "a conversion that succeeds leaves errno alone";
    EXPECT_EQ(last.bits, Bits(1.2345678901234567891e-23));
    EXPECT_EQ(last.endOffset, static_cast<long>(std::strlen(text)));

    // Another thread needs the chain's lock (links the refused conversions
    // never made): it would wait forever on a lock left held.
    std::vector<uint64_t> got;
    std::thread other([&got] {
        for (const Hard& h : kHard) {
            got.push_back(Bits(talvik_strtod(h.text, nullptr)));
        }
    });
    other.join();
    ASSERT_EQ(got.size(), sizeof kHard / sizeof kHard[0]);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], kHard[i].bits) << kHard[i].text;
    }
    for (char* s : held) {
        freedtoa(s);
    }
}

TEST(TalvikStrtodState, ThreadsGrowingTheChainAgree)
{
    const unsigned kThreads = 8;
    std::atomic<unsigned> ready{0};
    std::vector<unsigned> bad(kThreads, 0);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // All start together, on a chain not made yet.
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            for (int round = 0; round < 50; ++round) {
                for (size_t i = 0; i < sizeof kHard / sizeof kHard[0]; ++i) {
                    const Hard& h = kHard[(i + t) % (sizeof kHard / sizeof kHard[0])];
                    if (Bits(talvik_strtod(h.text, nullptr)) != h.bits) {
                        ++bad[t];
                    }
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (unsigned t = 0; t < kThreads; ++t) {
        EXPECT_EQ(bad[t], 0u) << "thread " << t;
    }
}

TEST(TalvikStrtodState, FreedtoaHandsTheRecordBack)
{
    int decpt = 0;
    int sign = 0;
    char* first = talvik_unused_function(0.1, 0, 0, &decpt, &sign, nullptr);
    ASSERT_STREQ(first, "1");
    freedtoa(first);
    // The string's record is the first one the next conversion takes: the
    // head of its free list, which is where freedtoa put it.
    char* second = talvik_unused_function(0.25, 0, 0, &decpt, &sign, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_STREQ(second, "25");
    freedtoa(second);

    // A string too long for the free lists goes back to the heap.
    char* longest = talvik_unused_function(0.1, 2, 700, &decpt, &sign, nullptr);
    EXPECT_STREQ(longest, "1000000000000000055511151231257827021181583404541015625");
    freedtoa(longest);
}

}  // namespace

// The counting semaphore.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "Semaphore.h"
#include "SupportException.h"

using namespace Talvik::Support;

namespace {

TEST(Semaphore, PermitsAndTimeouts)
{
    EXPECT_THROW(Semaphore s(2147483648u), SupportException);
    Semaphore s;
    EXPECT_FALSE(s.TryDown());
    s.Up();
    EXPECT_TRUE(s.TryDown());
    EXPECT_FALSE(s.TryDown());

    // The deadline is taken on the time of day: measure on that clock, with slack for
    // its coarser reading.
    auto start = std::chrono::system_clock::now();
    EXPECT_FALSE(s.Down(30u));
    EXPECT_GE(std::chrono::system_clock::now() - start, std::chrono::milliseconds(25));

    Semaphore two(2u);
    EXPECT_TRUE(two.Down());
    EXPECT_TRUE(two.Down(10u));
    EXPECT_FALSE(two.TryDown());
}

// The message key of what the call throws; "no exception" when it throws none.
std::string KeyThrownBy(const std::function<void()>& in_call)
{
    try {
        in_call();
    } catch (const SupportException& e) {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        EXPECT_TRUE(e.GetMessageParams().empty());
        return e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
    }
    return "no exception";
}

TEST(Semaphore, CountPastTheMaximumIsRefused)
{
    // The largest count the system's semaphore holds is 2147483647: one more,
    // at creation or by Up, is SI_ERR_SEM_MAX_VALUE.
    EXPECT_EQ("ErrSemaphoreMaxValue", KeyThrownBy([] { Semaphore s(2147483648u); }));
    EXPECT_EQ("ErrSemaphoreMaxValue", KeyThrownBy([] { Semaphore s(4294967295u); }));
    Semaphore full(2147483647u);
    EXPECT_EQ("ErrSemaphoreMaxValue", KeyThrownBy([&] { full.Up(); }));
    EXPECT_TRUE(full.TryDown());
    EXPECT_EQ("no exception", KeyThrownBy([&] { full.Up(); }));
}

TEST(Semaphore, TimedDownReturnsAsSoonAsAPermitComes)
{
    Semaphore s;
    std::thread upper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s.Up();
    });
    // The permit comes after 20 ms; the wait would last five minutes.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(s.Down(300000u));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    upper.join();
    EXPECT_FALSE(s.TryDown());
}

}  // namespace

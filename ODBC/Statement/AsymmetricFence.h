// AsymmetricFence: the two sides of a handshake in which each side stores to
// its own word and then loads the other's (the Dekker pattern), for a pair
// where one side runs on every call and the other seldom. Paired, they give
// the handshake's one guarantee: of two threads that each store and then
// load, at least one sees the other's store.
//
// The frequent side (Light) keeps its store before its load by the compiler
// alone, no locked instruction; the seldom side (Heavy) makes every running
// thread of the process pass a full memory barrier before it returns
// (Linux's membarrier, private expedited command), so a frequent side's
// store that its thread had not yet made visible is visible once Heavy
// returns, or that thread's load comes after the barrier and sees the
// seldom side's store. Where the kernel offers no such command (an old
// kernel, a sandbox, valgrind) both sides are sequentially consistent
// fences. The choice is made once, at load, before any call can run, and
// never changes.
#pragma once

#include <atomic>

namespace Talvik {
namespace ODBC {

class AsymmetricFence {
public:
    // Between the frequent side's store and its load.
    static void Light()
    {
        if (s_expedited)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    // Between the seldom side's store and its load; a system call when the
    // frequent side is the compiler's fence alone.
    static void Heavy();
    // Whether Light is the compiler's fence alone.
    static bool IsExpedited() { return s_expedited; }

private:
    static const bool s_expedited;
};

}  // namespace ODBC
}  // namespace Talvik

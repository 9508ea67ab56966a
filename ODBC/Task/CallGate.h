// CallGate: one connection's gate for the application's calls of its
// statements and descriptors, and the wake-up of the thread that shut it
// (SQLDisconnect, the connection's free) as the calls inside end. Every
// field belongs to the one connection: a call of another connection never
// reads or writes it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Talvik {
namespace ODBC {

class CallGate {
public:
    CallGate() = default;
    // The gate of a handle that no disconnect destroys: never shut.
    static CallGate& NeverShut()
    {
        static CallGate gate;
        return gate;
    }

    // A call looks here once before its mark (a call that finds the gate
    // shut marks nothing) and once after it (seq_cst both, as the mark: a
    // call that saw the gate open after its mark is seen by the shutting
    // thread's look for marks).
    bool IsOpen() const { return !m_shut.load(std::memory_order_seq_cst); }
    void Shut() { m_shut.store(true, std::memory_order_seq_cst); }
    void Open() { m_shut.store(false, std::memory_order_seq_cst); }

    // Ends a call's mark (in_end) and wakes the thread that shut the gate,
    // if one did. With the gate shut the end is made under the gate's lock:
    // a thread that saw the mark gone and then passes the lock once
    // (WaitWhile, SyncWithEnds) finds this call out of the handle and of the
    // gate, so it may destroy both. An open gate costs its load alone (an
    // end that misses a shut meanwhile is met by the shutting thread's next
    // look).
    template <class End>
    void EndCall(End in_end)
    {
        if (IsOpen()) {
            in_end();
            return;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        in_end();
        ++m_ends;
        m_ended.notify_all();
    }
    // For a thread that found no mark left without WaitWhile, before it
    // destroys what the marks were on or the gate.
    void SyncWithEnds() { std::lock_guard<std::mutex> lock(m_lock); }

    // For the thread that shut the gate: until in_inside() is false, asleep
    // between looks until a call ends (EndCall) or in_slice passes, for what
    // no end announces. in_inside runs without the gate's lock, under which
    // an end takes at most its handle's condition lock.
    template <class Inside>
    void WaitWhile(Inside in_inside, std::chrono::milliseconds in_slice)
    {
        for (;;) {
            uint64_t seen;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                seen = m_ends;
            }
            if (!in_inside()) {
                SyncWithEnds();
                return;
            }
            std::unique_lock<std::mutex> lock(m_lock);
            m_ended.wait_for(lock, in_slice, [&] { return m_ends != seen; });
        }
    }

private:
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    std::atomic<bool> m_shut{false};
    std::mutex m_lock;
    std::condition_variable m_ended;
    uint64_t m_ends = 0;  // under m_lock
};

}  // namespace ODBC
}  // namespace Talvik

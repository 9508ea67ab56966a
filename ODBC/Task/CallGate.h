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

// A call's way out of the driver, made first in its export's frame so that
// it is destroyed last. A mark of the call that ends where another thread
// waits to destroy what the mark was on (a shut gate, a free waiting on the
// handle) wakes that thread, which may then run on the call's own processor
// before the call has returned; so such an end also takes a count of the
// call (Hold), and the destructor gives it back as the call's last touch of
// the driver's data, waking nobody. The woken thread goes on only once the
// counts are back (CallGate::WaitForLeaving): its disconnect or free returns
// after the call has. A call whose marks end beside nobody pays one store
// and one test.
class CallExit {
public:
    CallExit() : m_handle(nullptr), m_gate(nullptr) {}
    ~CallExit()
    {
        if (m_handle || m_gate)
            Leave();
    }
    // Takes one count on the handle's io_leaving (a free waits for it) or
    // the gate's (a disconnect or the connection's free waits for it),
    // unless this call holds one there.
    void HoldHandle(std::atomic<uint32_t>& io_leaving) { Hold(m_handle, io_leaving); }
    void HoldGate(std::atomic<uint32_t>& io_leaving) { Hold(m_gate, io_leaving); }

private:
    CallExit(const CallExit&) = delete;
    CallExit& operator=(const CallExit&) = delete;
    static void Hold(std::atomic<uint32_t>*& io_held, std::atomic<uint32_t>& io_leaving);
    void Leave();

    std::atomic<uint32_t>* m_handle;
    std::atomic<uint32_t>* m_gate;
};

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
    // The end of a call's mark (in_exit given) also takes a count of the
    // call on the gate (CallExit), with the end, under the lock; a refused
    // call's end (in_exit null) takes none: it began after the shut.
    template <class End>
    void EndCall(End in_end, CallExit* in_exit = nullptr)
    {
        if (IsOpen()) {
            in_end();
            return;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        if (in_exit)
            in_exit->HoldGate(m_leaving);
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

    // For the thread that shut the gate, once it found no mark left (after
    // WaitWhile or SyncWithEnds): until the calls whose marks ended at the
    // shut gate have left the driver (CallExit).
    void WaitForLeaving(const char* in_stepName) const { WaitForLeaving(m_leaving, in_stepName); }
    // Until in_leaving is back to zero, yielding the processor to the calls
    // that leave (they wake nobody, and have only their return left); the
    // step once, when one is still leaving.
    static void WaitForLeaving(const std::atomic<uint32_t>& in_leaving, const char* in_stepName);

private:
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    std::atomic<bool> m_shut{false};
    std::mutex m_lock;
    std::condition_variable m_ended;
    uint64_t m_ends = 0;  // under m_lock
    // The calls whose marks ended at the shut gate and that have not yet
    // left the driver; taken under m_lock, given back without it.
    std::atomic<uint32_t> m_leaving{0};
};

}  // namespace ODBC
}  // namespace Talvik

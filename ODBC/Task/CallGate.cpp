#include "CallGate.h"

#include <thread>

#include "StepUtilities.h"

namespace Talvik {
namespace ODBC {

void CallExit::Hold(std::atomic<uint32_t>*& io_held, std::atomic<uint32_t>& io_leaving)
{
    if (io_held)
        return;
    io_leaving.fetch_add(1, std::memory_order_relaxed);
    io_held = &io_leaving;
}

void CallExit::Leave()
{
    // Out of every mark, its waiter awake: a harness holds the call here to
    // show that the disconnect or free waits for its return.
    Support::StepUtilities::SendStepMessage("call_leaves");
    // The handle's count first: a disconnect that sees the gate's go
    // destroys the handle. Nothing of the driver is touched after the gate's.
    std::atomic<uint32_t>* gate = m_gate;
    if (m_handle)
        m_handle->fetch_sub(1, std::memory_order_release);
    if (gate)
        gate->fetch_sub(1, std::memory_order_release);
}

void CallGate::WaitForLeaving(const std::atomic<uint32_t>& in_leaving, const char* in_stepName)
{
    if (0 == in_leaving.load(std::memory_order_acquire))
        return;
    Support::StepUtilities::SendStepMessage(in_stepName);
    while (0 != in_leaving.load(std::memory_order_acquire))
        std::this_thread::yield();
}

}  // namespace ODBC
}  // namespace Talvik

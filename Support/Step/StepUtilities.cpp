// The step hook.
#include "StepUtilities.h"

#include <pthread.h>

#include <string>

#include "SharedLibrary.h"
#include "step.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

pthread_key_t* Talvik_StepKey = nullptr;

typedef pthread_key_t* (*GetStepKeyFunction)();
typedef uint32_t (*GetStepSliceFunction)();
typedef void (*SendStepFunction)(void* in_record, const char* in_stepName);

// The host's own sending of a step, when it exports one; set once.
SendStepFunction Talvik_HostSendStep = nullptr;

}  // namespace

bool StepUtilities::Talvik_EnableStep = false;
uint32_t StepUtilities::s_hostSliceMs = 0;

void StepUtilities::GetStepKey()
{
    void* symbol = SharedLibrary::GetSymbolFromProcess("Talvik_GetStepKey", false, nullptr);
    if (!symbol) {
        talvik_trace(2, "GetStepKey", "Step/StepUtilities", __LINE__, "can't get Talvik_stepKey");
        return;
    }
    Talvik_StepKey = reinterpret_cast<GetStepKeyFunction>(symbol)();
    // On only with a key: every named point reads the calling thread's
    // connection under it, and a host that exports the function but hands
    // back no key would have each of them dereference null.
    Talvik_EnableStep = Talvik_StepKey != nullptr;
    if (!Talvik_EnableStep)
        return;
    // Two further symbols are optional and only a stepping harness exports
    // them: the interleavings walk (tests/driver/DMInterleavings.c) lets every
    // thread past the points it never holds without a round trip, and shortens
    // the driver's sliced waits, so that its many orders run in a test's time.
    // A host that exports only the key is stepped through step_at alone.
    if (void* slice = SharedLibrary::GetSymbolFromProcess("Talvik_GetStepSliceMs", false, nullptr))
        s_hostSliceMs = reinterpret_cast<GetStepSliceFunction>(slice)();
    if (void* send = SharedLibrary::GetSymbolFromProcess("Talvik_SendStep", false, nullptr))
        Talvik_HostSendStep = reinterpret_cast<SendStepFunction>(send);
}

void StepUtilities::SendStep(const char* in_stepName)
{
    void* const record = pthread_getspecific(*Talvik_StepKey);
    if (!Talvik_HostSendStep) {
        step_at(static_cast<step_client*>(record), in_stepName);
        return;
    }
    // A thread without a connection passes every point, as with step_at.
    if (record)
        Talvik_HostSendStep(record, in_stepName);
}

void StepUtilities::SendStep(const char* in_prefix, const char* in_name)
{
    const std::string step = std::string(in_prefix) + in_name;
    SendStep(step.c_str());
}

}  // namespace Support
}  // namespace Talvik

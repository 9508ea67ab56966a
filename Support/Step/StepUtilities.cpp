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
    if (void* slice = SharedLibrary::GetSymbolFromProcess("Talvik_GetStepSliceMs", false, nullptr))
        s_hostSliceMs = reinterpret_cast<GetStepSliceFunction>(slice)();
}

void StepUtilities::SendStep(const char* in_stepName)
{
    step_at(static_cast<step_client*>(pthread_getspecific(*Talvik_StepKey)), in_stepName);
}

void StepUtilities::SendStep(const char* in_prefix, const char* in_name)
{
    const std::string step = std::string(in_prefix) + in_name;
    SendStep(step.c_str());
}

}  // namespace Support
}  // namespace Talvik

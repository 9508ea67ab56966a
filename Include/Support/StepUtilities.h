// The step hook: a test harness that hosts the driver and exports
// "Talvik_GetStepKey" can hold threads at named points. In an ordinary host
// every point costs one test of a flag.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

class StepUtilities {
public:
    // Looks the host's "Talvik_GetStepKey" up and, when it is there, keeps the
    // thread key it returns and switches stepping on for good. Called once at
    // start-up.
    static void GetStepKey();

    // Hands the point's name to the calling thread's stepping connection (the
    // value under the host's key), which waits for the harness; a host that
    // exports "Talvik_SendStep" takes the record and the name itself (it may
    // let a point it never holds go on without a round trip). Does nothing
    // when stepping is off or the thread has no connection; off, it is one
    // test of a flag inline.
    static void SendStepMessage(const char* in_stepName)
    {
        if (Talvik_EnableStep)
            SendStep(in_stepName);
    }
    // The same for the point named by the two texts joined; they are joined
    // only when stepping is on.
    static void SendStepMessage(const char* in_prefix, const char* in_name)
    {
        if (Talvik_EnableStep)
            SendStep(in_prefix, in_name);
    }

    // The slice of a wait cut into slices (a sleep that ends on its own to
    // look again): in_milliseconds, or the host's shorter slice when a
    // stepping host exports "Talvik_GetStepSliceMs". Such a host waits for
    // every sliced sleeper to wake and look once before it lets the next
    // thread go, so the slice's length is all that wait costs it; what a look
    // finds does not depend on when it comes.
    static uint32_t Slice(uint32_t in_milliseconds)
    {
        return s_hostSliceMs != 0 && s_hostSliceMs < in_milliseconds ? s_hostSliceMs : in_milliseconds;
    }

private:
    // Stepping is on; set once by GetStepKey.
    static bool Talvik_EnableStep;
    // The stepping host's slice, 0 for none; set once by GetStepKey.
    static uint32_t s_hostSliceMs;
    static void SendStep(const char* in_stepName);
    static void SendStep(const char* in_prefix, const char* in_name);
};

}  // namespace Support
}  // namespace Talvik

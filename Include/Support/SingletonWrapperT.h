// SingletonWrapperT: one process-wide instance per type, set at start-up and
// cleared at shut-down (callers serialise both); read everywhere without a lock.
#pragma once

#include "TalvikAbort.h"

namespace Talvik {
namespace Support {

template <typename T>
class SingletonWrapperT {
public:
    // Stops the process ("s_instance") when no instance is set.
    static T* GetInstance()
    {
        TALVIK_ASSERT(s_instance);
        return s_instance;
    }

    static bool HasInstance() { return s_instance != nullptr; }

    // Takes ownership of a heap object (may be null); the instance held before
    // is deleted.
    static void SetInstance(T* in_instance)
    {
        T* previous = s_instance;
        s_instance = in_instance;
        // Setting the instance already held keeps it: deleting it would leave
        // s_instance pointing at freed memory.
        if (previous && previous != in_instance)
            delete previous;
    }

    // Deletes the instance and clears the pointer (shut-down).
    static void DeleteInstance() { SetInstance(nullptr); }

private:
    static inline T* s_instance = nullptr;
};

}  // namespace Support
}  // namespace Talvik

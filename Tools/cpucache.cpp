#include "cpucache.h"

#include <unistd.h>

#include <climits>

// The number "getconf LEVEL2_CACHE_SIZE" prints, asked directly rather than
// through a shell started inside the host process.
int32_t GetL2CacheSize()
{
#ifdef _SC_LEVEL2_CACHE_SIZE
    const long size = sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (size < 0 || size > INT32_MAX)
        return -1;
    return static_cast<int32_t>(size);
#else
    return -1;
#endif
}

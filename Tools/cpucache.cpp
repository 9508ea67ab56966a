#include "cpucache.h"

#include <unistd.h>

#include <climits>

// The number "getconf LEVEL2_CACHE_SIZE" prints (getconf reads this same
// sysconf value), asked directly rather than through a shell started inside
// the host application: the shell would run whichever getconf the
// application's PATH finds first. -1 when the system does not tell.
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

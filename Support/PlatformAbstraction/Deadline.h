// Absolute deadline for the timed waits: time of day plus a time-out.
#pragma once

#include <cstdint>
#include <sys/time.h>
#include <time.h>

namespace Talvik {
namespace Support {

// now + ms, with the microseconds carried into whole seconds.
inline struct timespec DeadlineAfter(const struct timeval& in_now, uint32_t in_milliseconds)
{
    long long usec = (long long)in_now.tv_usec + (long long)(in_milliseconds % 1000) * 1000;
    struct timespec deadline;
    deadline.tv_sec = in_now.tv_sec + (time_t)(in_milliseconds / 1000) + (time_t)(usec / 1000000);
    deadline.tv_nsec = (long)(usec % 1000000) * 1000;
    return deadline;
}

inline struct timespec DeadlineAfter(uint32_t in_milliseconds)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return DeadlineAfter(now, in_milliseconds);
}

}  // namespace Support
}  // namespace Talvik

// The processor's cache sizes as the operating system reports them.
#pragma once

#include <cstdint>

// The level-2 cache size in bytes, -1 when the system cannot tell.
int32_t GetL2CacheSize();

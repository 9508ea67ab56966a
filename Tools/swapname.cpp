#include "swapname.h"

#include <atomic>
#include <cstdint>

std::atomic<uint32_t> g_tempFileIndex(0);

std::string GetSwapFileName()
{
    const uint32_t number = g_tempFileIndex.fetch_add(1) + 1;
    return "swp-" + std::to_string(static_cast<unsigned long long>(number)) + ".tmp";
}

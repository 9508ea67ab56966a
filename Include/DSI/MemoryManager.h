// The memory manager of the row storage: the strategies it accepts.
#pragma once

#include <cstdint>

namespace Talvik {
namespace DSI {

class MemoryManager {
public:
    // 1 memory only, 2 and 3 swap to disk.
    static bool IsValidMemoryStrategy(uint16_t in_strategy)
    {
        return in_strategy >= 1 && in_strategy <= 3;
    }
};

}  // namespace DSI
}  // namespace Talvik

#include "AsyncConfig.h"

namespace Talvik {
namespace ODBC {

AsyncConfig AsyncConfig::s_asyncConfig;

AsyncConfig::AsyncConfig()
{
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        m_slots[slot] = AllowsAsync(slot) ? ALLOW_ASYNC : FORBID_ASYNC;
}

}  // namespace ODBC
}  // namespace Talvik

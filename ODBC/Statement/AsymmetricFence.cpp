#include "AsymmetricFence.h"

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "TalvikAssert.h"

namespace Talvik {
namespace ODBC {

namespace {

#if defined(__linux__) && defined(__NR_membarrier)
long Membarrier(int in_command) { return syscall(__NR_membarrier, in_command, 0, 0); }

// The process registers for the expedited barrier once; the command is then
// known to work for every thread of the process, later ones included.
bool RegisterExpedited()
{
    const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) ||
        !(commands & MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED))
        return false;
    return 0 == Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) &&
           0 == Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}
#else
bool RegisterExpedited() { return false; }
#endif

}  // namespace

// Zero (seq_cst fences on both sides) until the registration has succeeded:
// a Light that runs before this is a full fence, which pairs with either Heavy.
const bool AsymmetricFence::s_expedited = RegisterExpedited();

void AsymmetricFence::Heavy()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
#if defined(__linux__) && defined(__NR_membarrier)
    if (s_expedited) {
        // After a successful registration the command cannot fail; if it
        // did, the frequent sides' loads would go unordered.
        if (0 != Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED))
            TALVIK_ABORT("Assertion Failed: %s", "membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED)");
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
#endif
}

}  // namespace ODBC
}  // namespace Talvik

/*
 * Builds each id from a time read once, on the first call, and a counter raised under a lock, so
 * the counter tells ids apart.
 */
#include "uuid.h"

#include <cstring>
#include <mutex>
#include <sys/time.h>

namespace {

struct Seed
{
    double time;
    double counter;
};

Seed g_seed = {0.0, 0.0};
bool g_seeded = false;
std::mutex g_seedLock;

}  // namespace

void uuid_gen(unsigned char* out_id)
{
    Seed id;
    {
        std::lock_guard<std::mutex> lock(g_seedLock);
        if (!g_seeded) {
            struct timeval tv;
            gettimeofday(&tv, nullptr);
            g_seed.time = static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
            g_seeded = true;
        }
        g_seed.counter += 1.0;
        // Copied under the lock, so the writes below use a private pair.
        id = g_seed;
    }
    std::memcpy(out_id, &id.time, sizeof(double));
    std::memcpy(out_id + sizeof(double), &id.counter, sizeof(double));
}

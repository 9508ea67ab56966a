// Semaphore: a POSIX unnamed semaphore shared by the threads of this process.
#pragma once

#include <cstdint>
#include <semaphore.h>

namespace Talvik {
namespace Support {

class Semaphore {
public:
    // Throws SupportException: SI_ERR_SEM_MAX_VALUE for an initial value above
    // 2147483647, SI_ERR_SEM_INIT when the semaphore cannot be made.
    Semaphore();
    explicit Semaphore(uint32_t in_initialValue);
    ~Semaphore();

    // Adds one permit; throws SupportException (SI_ERR_SEM_MAX_VALUE) at the
    // maximum value.
    void Up();

    // Takes one permit, waiting as long as needed; true.
    bool Down();

    // Takes one permit or gives up after the time-out; true only when a permit
    // was taken.
    bool Down(uint32_t in_milliseconds);

    // Takes one permit if one is free at once.
    bool TryDown();

private:
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Init(uint32_t in_initialValue);

    sem_t m_semaphore;
};

}  // namespace Support
}  // namespace Talvik

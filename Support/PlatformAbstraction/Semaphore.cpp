// Counting semaphore.
#include "Semaphore.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "Deadline.h"
#include "SupportException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

Semaphore::Semaphore() { Init(0); }

Semaphore::Semaphore(uint32_t in_initialValue) { Init(in_initialValue); }

void Semaphore::Init(uint32_t in_initialValue)
{
    if ((int32_t)in_initialValue < 0)
        TALVIK_THROW(SupportException(SupportError(SI_ERR_SEM_MAX_VALUE)));
    if (sem_init(&m_semaphore, 0, in_initialValue) != 0) {
        char buffer[256];
        memset(buffer, 0, sizeof buffer);
        const char* text = strerror_r(errno, buffer, sizeof buffer);
        std::vector<talvik_wstring> params(1, talvik_wstring(std::string(text ? text : buffer)));
        TALVIK_THROW(SupportException(SupportError(SI_ERR_SEM_INIT), params));
    }
}

Semaphore::~Semaphore() { sem_destroy(&m_semaphore); }

void Semaphore::Up()
{
    if (sem_post(&m_semaphore) != 0)
        TALVIK_THROW(SupportException(SupportError(SI_ERR_SEM_MAX_VALUE)));
}

bool Semaphore::Down()
{
    while (sem_wait(&m_semaphore) != 0 && errno == EINTR) {
    }
    return true;
}

bool Semaphore::Down(uint32_t in_milliseconds)
{
    const struct timespec deadline = DeadlineAfter(in_milliseconds);
    for (;;) {
        if (sem_timedwait(&m_semaphore, &deadline) == 0)
            return true;
        if (errno != EINTR)
            // A time-out, or a failure other than an interruption: no permit
            // was taken either way, and true would let the caller go on as if
            // it held one.
            return false;
    }
}

bool Semaphore::TryDown()
{
    for (;;) {
        if (sem_trywait(&m_semaphore) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace Support
}  // namespace Talvik

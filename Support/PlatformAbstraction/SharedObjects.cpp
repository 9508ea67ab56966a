// Reference counts.
#include "SharedObjects.h"

namespace Talvik {
namespace Support {

ThreadSafeSharedObject::~ThreadSafeSharedObject() { TALVIK_ASSERT(!m_refCount); }

void ThreadSafeSharedObject::Retain() const { RetainFromZero(); }

bool ThreadSafeSharedObject::RetainFromZero() const
{
    int32_t count = m_refCount.load();
    int32_t next;
    do {
        next = (int32_t)((uint32_t)count + 1u);
    } while (!m_refCount.compare_exchange_weak(count, next));
    if (next == 0)
        TALVIK_ABORT("Incrementing the refcount should never result in 0.");
    return count == 0;
}

void ThreadSafeSharedObject::Release() const
{
    int32_t count = m_refCount.load();
    while (!m_refCount.compare_exchange_weak(count, (int32_t)((uint32_t)count - 1u))) {
    }
    if (count == 1)
        OnFinalRelease();
}

void ThreadSafeSharedObject::OnFinalRelease() const
{
    TALVIK_ASSERT(!m_refCount);
    delete this;
}

UnsafeSharedObject::~UnsafeSharedObject() { TALVIK_ASSERT(!m_refCount); }

}  // namespace Support
}  // namespace Talvik

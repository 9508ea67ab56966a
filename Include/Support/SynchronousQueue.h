// SynchronousQueue: a first-in, first-out queue whose consumers wait for an
// element; a semaphore counts the elements so waiting holds no lock.
#pragma once

#include <deque>

#include "CriticalSection.h"
#include "Semaphore.h"

namespace Talvik {
namespace Support {

template <typename T>
class SynchronousQueue {
public:
    SynchronousQueue() : m_available(0) {}

    // Appends at the back; never blocks.
    void Enqueue(const T& in_element)
    {
        {
            CriticalSectionLock lock(m_lock);
            m_elements.push_back(in_element);
        }
        m_available.Up();
    }

    // Takes the element at the front, waiting without limit for one.
    T Dequeue()
    {
        m_available.Down();
        CriticalSectionLock lock(m_lock);
        T element = m_elements.front();
        m_elements.pop_front();
        return element;
    }

private:
    SynchronousQueue(const SynchronousQueue&) = delete;
    SynchronousQueue& operator=(const SynchronousQueue&) = delete;

    CriticalSection m_lock;
    Semaphore m_available;
    std::deque<T> m_elements;
};

}  // namespace Support
}  // namespace Talvik

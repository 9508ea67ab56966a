// HandleGenerator: hands out the small integers that stand for ODBC handles,
// one sequence for every kind of handle. Freed values are reused oldest first
// and always before a fresh value, so the values stay small and dense.
#pragma once

#include <cstdint>
#include <vector>

#include "CriticalSection.h"
#include "ErrorException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

template <typename THandle>
class HandleGenerator {
public:
    // in_firstHandle lets a test start near the end of the range.
    explicit HandleGenerator(uint32_t in_firstHandle = 1)
        : m_maxHandle(UINT32_MAX), m_nextHandle(in_firstHandle)
    {
        TALVIK_ASSERT(in_firstHandle != 0);
    }

    // A freed value, else a fresh one; "TooManyHandles" (HY014) when every
    // 32-bit value is in use.
    THandle GenerateHandle()
    {
        Support::CriticalSectionLock lock(m_lock);
        if (!m_queue.IsEmpty())
            return FromValue(m_queue.Pop());
        if (m_nextHandle == m_maxHandle + 1) {
            TALVIK_THROW(Support::ErrorException(Support::DIAG_LIMIT_ON_NUM_HANDLES_EXCEEDED,
                                                 Support::ODBC_ERROR,
                                                 Support::talvik_wstring("TooManyHandles")));
        }
        return FromValue(static_cast<uint32_t>(m_nextHandle++));
    }

    // in_count values under one hold of the lock, in the order as many
    // GenerateHandle calls would give them; none and "TooManyHandles" when
    // fewer are left. A statement takes its descriptors' values at once.
    void GenerateHandles(THandle* out_handles, size_t in_count)
    {
        Support::CriticalSectionLock lock(m_lock);
        if (m_queue.Size() + (m_maxHandle + 1 - m_nextHandle) < in_count) {
            TALVIK_THROW(Support::ErrorException(Support::DIAG_LIMIT_ON_NUM_HANDLES_EXCEEDED,
                                                 Support::ODBC_ERROR,
                                                 Support::talvik_wstring("TooManyHandles")));
        }
        for (size_t i = 0; i < in_count; ++i)
            out_handles[i] = m_queue.IsEmpty() ? FromValue(static_cast<uint32_t>(m_nextHandle++))
                                               : FromValue(m_queue.Pop());
    }

    // Gives a value back; one that was never handed out stops the process.
    void RemoveHandle(THandle in_handle)
    {
        TALVIK_ASSERT(in_handle);
        Support::CriticalSectionLock lock(m_lock);
        PushFreed(in_handle);
    }

    // RemoveHandle of each non-null value, in order, under one hold.
    void RemoveHandles(const THandle* in_handles, size_t in_count)
    {
        Support::CriticalSectionLock lock(m_lock);
        for (size_t i = 0; i < in_count; ++i) {
            if (in_handles[i])
                PushFreed(in_handles[i]);
        }
    }

    // The handle's place in a table: value - 1.
    static size_t HandleToIndex(THandle in_handle)
    {
        return static_cast<size_t>(reinterpret_cast<uintptr_t>(in_handle) - 1);
    }

private:
    // First in, first out through two stacks: freed values are pushed onto the
    // input, taken from the output, which is refilled reversed when empty.
    class Queue {
    public:
        bool IsEmpty() const { return m_inputVec.empty() && m_outputVec.empty(); }
        uint64_t Size() const { return m_inputVec.size() + m_outputVec.size(); }
        void Push(uint32_t in_value) { m_inputVec.push_back(in_value); }
        uint32_t Pop()
        {
            if (m_outputVec.empty()) {
                if (m_inputVec.empty())
                    TALVIK_ABORT("Assertion Failed: %s", "!m_inputVec->empty()");
                m_outputVec.assign(m_inputVec.rbegin(), m_inputVec.rend());
                m_inputVec.clear();
            }
            const uint32_t result = m_outputVec.back();
            TALVIK_ASSERT(result);
            m_outputVec.pop_back();
            return result;
        }

    private:
        std::vector<uint32_t> m_inputVec;
        std::vector<uint32_t> m_outputVec;
    };

    // Under m_lock.
    void PushFreed(THandle in_handle)
    {
        const uintptr_t value = reinterpret_cast<uintptr_t>(in_handle);
        if (value >= m_nextHandle)
            TALVIK_ABORT("Freeing handle %p that was never generated",
                         reinterpret_cast<void*>(in_handle));
        m_queue.Push(static_cast<uint32_t>(value));
    }

    static THandle FromValue(uint32_t in_value)
    {
        return reinterpret_cast<THandle>(static_cast<uintptr_t>(in_value));
    }

    HandleGenerator(const HandleGenerator&) = delete;
    HandleGenerator& operator=(const HandleGenerator&) = delete;

    // Written by every allocation and free, and read by nothing else: on
    // lines of their own, apart from what the calls' lookups read.
    alignas(64) Support::CriticalSection m_lock;
    Queue m_queue;
    const uint64_t m_maxHandle;
    uint64_t m_nextHandle;  // 64 bits, so the end of the range is seen, not wrapped
};

}  // namespace ODBC
}  // namespace Talvik

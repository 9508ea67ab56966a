// Talvik::Buffer.
#include "TalvikBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Support/TalvikThrow.h"
#include "tool.h"
#include "trace.h"

namespace Talvik {

Buffer::~Buffer() { free(m_data); }

void Buffer::AllowHelper(unsigned int in_byteCount)
{
    bool moves = m_readMark != 0 || m_capacity - m_putMark < in_byteCount;
    // "%x" shows the address's low 32 bits on x86_64.
    TALVIK_TRACE(4, "Allowing %u on buffer %x. Requires REALLOC or move: %s", in_byteCount,
                 (unsigned)(uintptr_t)this, moves ? "true" : "false");
    if (m_readMark != 0 && m_readMark < m_putMark) {
        memmove(m_data, m_data + m_readMark, m_putMark - m_readMark);
        m_putMark -= m_readMark;
        m_readMark = 0;
    } else if (m_readMark != 0 && m_readMark == m_putMark) {
        // Everything was read: the marks go back to 0. Kept where they are, a
        // buffer filled and emptied in turns would grow with every turn until
        // it failed at 2 GiB while holding nothing.
        m_readMark = m_putMark = 0;
    }
    if (m_capacity - m_putMark >= in_byteCount)
        return;
    uint64_t need = (uint64_t)m_putMark + in_byteCount;
    if (need > 0x80000000ull) {
        TALVIK_TRACE(1, "newCapacity= %u in_byteCount=%u m_capacity=%u m_putMark=%u", 0u, in_byteCount,
                     m_capacity, m_putMark);
        TALVIK_THROW(std::bad_alloc());
    }
    uint32_t newCapacity = 8;
    while (newCapacity < need)
        newCapacity <<= 1;
    unsigned char* grown = static_cast<unsigned char*>(realloc(m_data, newCapacity));
    if (!grown)
        TALVIK_THROW(std::bad_alloc());
    m_data = grown;
    m_capacity = newCapacity;
}

void Buffer::Put(const void* in_bytes, unsigned int in_count)
{
    if (m_capacity - m_putMark < in_count)
        AllowHelper(in_count);
    if (in_count)
        memcpy(m_data + m_putMark, in_bytes, in_count);
    m_putMark += in_count;
}

void Buffer::Consume(unsigned int in_count)
{
    TOOL_ASSERT_TEXT((uint64_t)m_readMark + in_count <= m_putMark, "m_readMark + in_count <= m_putMark");
    m_readMark += in_count;
}

}  // namespace Talvik

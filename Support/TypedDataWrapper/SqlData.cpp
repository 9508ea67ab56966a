#include "TypedDataWrapper/SqlData.h"

#include <cstring>
#include <new>

#include "SupportException.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlVarLengthType.h"

namespace Talvik {
namespace Support {

namespace {

// Owned buffers grow by half steps below this size, keeping their bytes, and
// to the exact length from it on (or from an empty buffer), without copying:
// the old bytes are then lost. Every caller writes the value after SetLength.
const uint32_t EXACT_GROWTH_THRESHOLD = 65536;
const uint32_t INITIAL_CAPACITY_LIMIT = 256;

}  // namespace

void SqlData::SetLength(uint32_t /*in_length*/) {}

void SqlData::AttachBuffer(unsigned char* /*in_buffer*/, uint32_t /*in_length*/)
{
    TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR),
                                           TALVIK_BROKEN_CALL_PARAMS("AttachBuffer")));
}

SqlVarLengthOwnedType::SqlVarLengthOwnedType(SqlTypeMetadata* in_metadata)
    : SqlDataTrivalGetBufferBase(GetBufferOffset(), in_metadata), m_capacity(0), m_buffer(nullptr)
{
    TALVIK_ASSERT(TDW_BUFFER_OWNED == in_metadata->GetBufferOwnership());
    uint32_t wanted = in_metadata->GetLengthOrIntervalPrecision();
    m_capacity = wanted < INITIAL_CAPACITY_LIMIT ? wanted : INITIAL_CAPACITY_LIMIT;
    m_buffer = new unsigned char[m_capacity];
    m_length = m_capacity;
}

SqlVarLengthOwnedType::~SqlVarLengthOwnedType()
{
    delete[] m_buffer;
}

void SqlVarLengthOwnedType::SetLength(uint32_t in_length)
{
    if (in_length <= m_capacity) {
        m_length = in_length;
        return;
    }
    uint32_t grown = in_length;
    const bool keep = in_length < EXACT_GROWTH_THRESHOLD && m_capacity > 0;
    if (keep) {
        // Half steps on the untruncated product; each step's truncation is
        // the candidate size. Below 65536 the loop ends within a few dozen steps.
        double product = m_capacity;
        grown = m_capacity;
        while (grown < in_length) {
            product *= 1.5;
            grown = static_cast<uint32_t>(product);
        }
    }
    // Allocate first: a failure leaves buffer, capacity and length as they were.
    unsigned char* fresh = new unsigned char[grown];
    if (keep)
        std::memcpy(fresh, m_buffer, m_capacity);
    delete[] m_buffer;
    m_buffer = fresh;
    m_capacity = grown;
    m_length = in_length;
}

void SqlVarLengthOwnedType::SetBuffer(AutoArrayPtr<unsigned char>& io_buffer, uint32_t in_length)
{
    uint32_t count = io_buffer.GetLength();
    unsigned char* array = io_buffer.Detach();
    if (array != m_buffer) {
        delete[] m_buffer;
        m_buffer = array;
        m_capacity = count;
    }
    m_length = in_length < m_capacity ? in_length : m_capacity;
}

AutoArrayPtr<unsigned char> SqlVarLengthOwnedType::TakeBuffer()
{
    AutoArrayPtr<unsigned char> out(m_buffer, m_capacity);
    m_buffer = nullptr;
    m_capacity = 0;
    m_length = 0;
    return out;
}

SqlVarLengthAttachedType::SqlVarLengthAttachedType(SqlTypeMetadata* in_metadata)
    : SqlDataTrivalGetBufferBase(GetBufferOffset(), in_metadata), m_buffer(nullptr)
{
    TALVIK_ASSERT(TDW_BUFFER_ATTACHED == in_metadata->GetBufferOwnership());
}

void SqlVarLengthAttachedType::SetLength(uint32_t /*in_length*/)
{
    TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR),
                                           TALVIK_BROKEN_CALL_PARAMS("SetLength")));
}

void SqlVarLengthAttachedType::AttachBuffer(unsigned char* in_buffer, uint32_t in_length)
{
    m_buffer = in_buffer;
    m_length = in_length;
}

}  // namespace Support
}  // namespace Talvik

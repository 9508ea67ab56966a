// Holders of fixed-size SQL values (numbers, dates, times, intervals, GUIDs):
// the value lives inside the holder, so a holder is one allocation.
#pragma once

#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace Support {

class SqlFixedLengthTypeBase : public SqlData {
public:
    SqlFixedLengthTypeBase(uint32_t in_length, uint8_t in_valuePosition, SqlTypeMetadata* in_metadata)
        : SqlData(in_metadata)
    {
        m_length = in_length;
        m_valuePosition = in_valuePosition;
    }

    // The value inside the holder, at the position its kind recorded.
    void* GetBuffer() override
    {
        return reinterpret_cast<unsigned char*>(static_cast<SqlData*>(this)) + m_valuePosition;
    }
};

// T is the in-memory form of the SQL type; a new holder holds T's default
// value (zero, 1900-01-01, a zero positive interval, ...).
template <typename T>
class SqlFixedLengthType : public SqlFixedLengthTypeBase {
public:
    explicit SqlFixedLengthType(SqlTypeMetadata* in_metadata)
        : SqlFixedLengthTypeBase(static_cast<uint32_t>(sizeof(T)), GetBufferOffset(), in_metadata), m_value()
    {
    }

    // The value's position in this layout.
    static uint8_t GetBufferOffset() { TALVIK_RETURN_HOLDER_POSITION(SqlFixedLengthType, m_value) }

    T& GetValue() { return m_value; }
    const T& GetValue() const { return m_value; }

private:
    T m_value;
};

}  // namespace Support
}  // namespace Talvik

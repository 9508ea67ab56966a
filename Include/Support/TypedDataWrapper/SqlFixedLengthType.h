// Holders of fixed-size SQL values (numbers, dates, times, intervals, GUIDs):
// the value lives inside the holder, so a holder is one allocation.
#pragma once

#include <cstddef>
#include <cstdint>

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

    // The value's position in this layout. The holder is polymorphic, which
    // the language leaves offsetof to the compiler for; GCC and Clang both
    // give the member's place for single non-virtual inheritance, and the
    // holder tests check it against the member's address for every T.
    static uint8_t GetBufferOffset()
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static_assert(offsetof(SqlFixedLengthType, m_value) <= UINT8_MAX, "the position fits 8 bits");
        return static_cast<uint8_t>(offsetof(SqlFixedLengthType, m_value));
#pragma GCC diagnostic pop
    }

    T& GetValue() { return m_value; }
    const T& GetValue() const { return m_value; }

private:
    T m_value;
};

}  // namespace Support
}  // namespace Talvik

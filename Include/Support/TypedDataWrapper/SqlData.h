// SqlData: one SQL value (a result cell, a parameter, a conversion target)
// with its borrowed type metadata. The holder kinds below differ only in where
// the value's bytes live.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TypedDataWrapper/SqlTypeMetadata.h"

// The body of a holder kind's GetBufferOffset: the member's position in the
// layout, which must fit the 8-bit value position. Holders are polymorphic,
// for which the language leaves offsetof to the compiler; GCC and Clang give
// the member's place under single non-virtual inheritance, and the holder
// tests check the result against the member's address.
#define TALVIK_RETURN_HOLDER_POSITION(in_class, in_member)                                 \
    _Pragma("GCC diagnostic push")                                                         \
    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                              \
    static_assert(offsetof(in_class, in_member) <= UINT8_MAX, "the position fits 8 bits"); \
    return static_cast<uint8_t>(offsetof(in_class, in_member));                            \
    _Pragma("GCC diagnostic pop")

namespace Talvik {
namespace Support {

class IWarningListener;
class SqlCData;

class SqlData {
public:
    // The metadata is borrowed and must outlive the holder.
    explicit SqlData(SqlTypeMetadata* in_metadata)
        : m_metadata(in_metadata), m_length(0), m_convertedLength(0), m_isNull(false), m_valuePosition(0)
    {
    }
    virtual ~SqlData() {}

    SqlData(const SqlData&) = delete;
    SqlData& operator=(const SqlData&) = delete;

    // The value's bytes; their layout follows from the TDW type.
    virtual void* GetBuffer() = 0;

    // Fixed holders ignore it; an owned buffer grows to hold in_length bytes.
    virtual void SetLength(uint32_t in_length);

    // Only the attached holder accepts outside bytes; the others throw
    // "InvalidOperation".
    virtual void AttachBuffer(unsigned char* in_buffer, uint32_t in_length);

    SqlTypeMetadata* GetMetadata() const { return m_metadata; }
    uint32_t GetLength() const { return m_length; }
    uint32_t GetConvertedLength() const { return m_convertedLength; }
    void SetConvertedLength(uint32_t in_length) { m_convertedLength = in_length; }
    bool IsNull() const { return m_isNull; }
    void SetNull(bool in_isNull) { m_isNull = in_isNull; }

    // Fills this value from an application value through the process-wide
    // converter factory. Warnings go to the listener; errors are thrown after
    // the converter has run.
    void Convert(SqlCData& in_cData, IWarningListener* in_listener);

protected:
    SqlTypeMetadata* m_metadata;
    uint32_t m_length;
    uint32_t m_convertedLength;
    bool m_isNull;
    // Where, from the start of this holder, the value (fixed holders) or the
    // buffer pointer (buffer holders) lies; set by the kind's constructor and
    // read by its GetBuffer.
    uint8_t m_valuePosition;
};

}  // namespace Support
}  // namespace Talvik

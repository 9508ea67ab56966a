// Holders of character and binary SQL values: the bytes lie in a buffer that
// the holder either owns and grows or borrows from its user.
#pragma once

#include "AutoPtr.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace Support {

// GetBuffer is the buffer pointer that the kind keeps at the position it
// recorded (null when there is none).
class SqlDataTrivalGetBufferBase : public SqlData {
public:
    SqlDataTrivalGetBufferBase(uint8_t in_valuePosition, SqlTypeMetadata* in_metadata)
        : SqlData(in_metadata)
    {
        m_valuePosition = in_valuePosition;
    }

    void* GetBuffer() override
    {
        unsigned char* const* buffer = reinterpret_cast<unsigned char* const*>(
            reinterpret_cast<unsigned char*>(static_cast<SqlData*>(this)) + m_valuePosition);
        return *buffer;
    }
};

// Owns its buffer (metadata of TDW_BUFFER_OWNED). It starts with the smaller
// of the type's length and 256 bytes, grows by half steps below 64 KiB keeping
// its contents, and to the exact length from 64 KiB on (or from an empty
// buffer) without copying them; it never shrinks.
class SqlVarLengthOwnedType : public SqlDataTrivalGetBufferBase {
public:
    // Stops the process for metadata that is not TDW_BUFFER_OWNED. The length
    // starts at the capacity; the bytes are not cleared.
    explicit SqlVarLengthOwnedType(SqlTypeMetadata* in_metadata);
    ~SqlVarLengthOwnedType() override;

    // On a failed allocation the buffer, capacity and length stay.
    void SetLength(uint32_t in_length) override;

    // Takes the array (io_buffer is left empty). The length becomes the
    // smaller of the capacity and in_length.
    void SetBuffer(AutoArrayPtr<unsigned char>& io_buffer, uint32_t in_length);

    // Hands the buffer out; the holder is left with no buffer, capacity 0 and
    // length 0.
    AutoArrayPtr<unsigned char> TakeBuffer();

    uint32_t GetCapacity() const { return m_capacity; }

    // The buffer pointer's position in this layout.
    static uint8_t GetBufferOffset() { TALVIK_RETURN_HOLDER_POSITION(SqlVarLengthOwnedType, m_buffer) }

private:
    uint32_t m_capacity;
    unsigned char* m_buffer;
};

// Works on bytes that belong to its user (metadata of TDW_BUFFER_ATTACHED);
// the length changes only by attaching.
class SqlVarLengthAttachedType : public SqlDataTrivalGetBufferBase {
public:
    // Stops the process for metadata that is not TDW_BUFFER_ATTACHED.
    explicit SqlVarLengthAttachedType(SqlTypeMetadata* in_metadata);

    // Throws "InvalidOperation"; the holder is unchanged.
    void SetLength(uint32_t in_length) override;

    // The bytes stay the caller's, who keeps them alive while the holder uses
    // them.
    void AttachBuffer(unsigned char* in_buffer, uint32_t in_length) override;

    // The buffer pointer's position in this layout.
    static uint8_t GetBufferOffset() { TALVIK_RETURN_HOLDER_POSITION(SqlVarLengthAttachedType, m_buffer) }

private:
    unsigned char* m_buffer;
};

}  // namespace Support
}  // namespace Talvik

// SqlCData: one application value in ODBC terms, a buffer the application
// owns described by C type metadata that the holder owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AutoPtr.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"

namespace Talvik {
namespace Support {

class IWarningListener;
class SqlCTypeMetadataFactory;
class SqlData;

// The ODBC layer and the converters read and write the fields directly; the
// value lies at GetBuffer() + GetOffset(). One owner and one thread at a time.
class SqlCData {
public:
    // Throws what the factory throws for an unsupported C type.
    SqlCData(SqlCTypeMetadataFactory& in_factory, int16_t in_sqlCType);
    // Deletes the metadata; the buffer is never freed.
    ~SqlCData();

    SqlCData(const SqlCData&) = delete;
    SqlCData& operator=(const SqlCData&) = delete;

    SqlCTypeMetadata* GetMetadata() const { return m_metadata.Get(); }
    SqlCTypeMetadataFactory& GetFactory() const { return *m_factory; }

    void* GetBuffer() const { return m_buffer; }
    void SetBuffer(void* in_buffer) { m_buffer = in_buffer; }
    void DetachBuffer() { m_buffer = nullptr; }
    // The value's address (buffer plus offset), null when detached.
    void* GetValuePointer() const
    {
        return m_buffer ? static_cast<unsigned char*>(m_buffer) + m_offset : nullptr;
    }

    int32_t GetLength() const { return m_length; }
    void SetLength(int32_t in_length) { m_length = in_length; }
    // Pointer-sized, as the ODBC bind offsets it is made from.
    std::ptrdiff_t GetOffset() const { return m_offset; }
    void SetOffset(std::ptrdiff_t in_offset) { m_offset = in_offset; }
    int32_t GetConvertedLength() const { return m_convertedLength; }
    void SetConvertedLength(int32_t in_length) { m_convertedLength = in_length; }
    bool IsNull() const { return m_isNull; }
    void SetNull(bool in_isNull) { m_isNull = in_isNull; }
    // False: SQL-to-C conversions only report the length.
    bool IsWriteData() const { return m_writeData; }
    void SetWriteData(bool in_writeData) { m_writeData = in_writeData; }

    // Buffer null, offset and converted length 0, not null, write data; the
    // length and the metadata stay.
    void ClearFields();

    // Clears the fields, then resets the metadata in place when the C type is
    // unchanged or replaces it. When the factory throws, the old metadata stays.
    void SetSqlCType(int16_t in_sqlCType);

    // Converts a SQL value into this one through the process-wide converter
    // factory. Warnings go to the listener (which must be given); errors are
    // thrown after the converter has run.
    void Convert(SqlData& in_source, IWarningListener* in_listener);

private:
    AutoPtr<SqlCTypeMetadata> m_metadata;
    void* m_buffer;
    int32_t m_length;
    std::ptrdiff_t m_offset;
    int32_t m_convertedLength;
    bool m_isNull;
    bool m_writeData;
    SqlCTypeMetadataFactory* m_factory;
};

}  // namespace Support
}  // namespace Talvik

// DescriptorHeader: the header fields every descriptor embeds. It holds the
// application's pointers as values and never dereferences them.
#pragma once

#include <sqltypes.h>

#include <cstdint>

namespace Talvik {
namespace ODBC {

class DescriptorHeader {
public:
    DescriptorHeader();

    // Field values follow the descriptor convention: the address of an integer
    // (read at the field's width), the pointer itself for pointer fields. A
    // failure leaves the field unchanged.
    void SetField(int16_t in_field, void* in_value);
    // Writes the field through out_value and its width in bytes through
    // out_length, each when not null.
    void GetField(int16_t in_field, void* out_value, int32_t* out_length) const;

    int16_t m_allocType;              // SQL_DESC_ALLOC_AUTO or SQL_DESC_ALLOC_USER
    SQLUSMALLINT* m_arrayStatusPtr;   // SQL_DESC_ARRAY_STATUS_PTR
    int16_t m_count;                  // SQL_DESC_COUNT, never negative
    SQLULEN m_arraySize;              // SQL_DESC_ARRAY_SIZE
    SQLLEN* m_bindOffsetPtr;          // SQL_DESC_BIND_OFFSET_PTR
    uint32_t m_bindType;              // SQL_DESC_BIND_TYPE: 0 or the row size in bytes
    SQLULEN* m_rowsProcessedPtr;      // SQL_DESC_ROWS_PROCESSED_PTR
};

}  // namespace ODBC
}  // namespace Talvik

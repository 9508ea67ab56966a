/*
 * Stores a descriptor's header fields and moves them in and out through untyped pointers at each
 * field's own width. SetField reads integers from the address it is given but takes a pointer
 * field's argument as the value itself, while GetField writes both kinds through out_value.
 * Neither method locks, so callers must hold the descriptor's lock.
 */
#include "DescriptorHeader.h"

#include <sql.h>
#include <sqlext.h>

#include "DescFieldValue.h"
#include "ErrorException.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

// A new header stands for one row or parameter set, bound by column, with no records and no
// application arrays attached.
DescriptorHeader::DescriptorHeader()
    : m_allocType(SQL_DESC_ALLOC_AUTO),
      m_arrayStatusPtr(nullptr),
      m_count(0),
      m_arraySize(1),
      m_bindOffsetPtr(nullptr),
      m_bindType(SQL_BIND_BY_COLUMN),
      m_rowsProcessedPtr(nullptr)
{
}

void DescriptorHeader::SetField(int16_t in_field, void* in_value)
{
    switch (in_field) {
    case SQL_DESC_ARRAY_SIZE:
        // Reads a full SQLULEN, 8 bytes on 64-bit builds, so in_value must not point to a narrower
        // integer.
        m_arraySize = ReadFieldValue<SQLULEN>(in_value);
        break;
    case SQL_DESC_BIND_TYPE:
        m_bindType = ReadFieldValue<uint32_t>(in_value);
        break;
    case SQL_DESC_COUNT: {
        const int16_t count = ReadFieldValue<int16_t>(in_value);
        // Zero is valid and means no records; -1 is refused before the stored count changes. Only
        // the number is kept here, and records are neither made nor dropped.
        if (count < 0)
            TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_DSCPTR_INDEX,
                                                 Support::SUPPORT_ERROR, talvik_wstring("IllegalArgument")));
        m_count = count;
        break;
    }
    case SQL_DESC_ARRAY_STATUS_PTR:
        // The pointer is kept, not what it points to, so the array must outlive its use. Null
        // detaches it.
        m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(in_value);
        break;
    case SQL_DESC_BIND_OFFSET_PTR:
        m_bindOffsetPtr = static_cast<SQLLEN*>(in_value);
        break;
    case SQL_DESC_ROWS_PROCESSED_PTR:
        m_rowsProcessedPtr = static_cast<SQLULEN*>(in_value);
        break;
    case SQL_DESC_ALLOC_TYPE:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("CannotSetDescAllocType")));
    default:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidDescFieldIdent")));
    }
}

// A null out_value with a non-null out_length asks for the width alone.
void DescriptorHeader::GetField(int16_t in_field, void* out_value, int32_t* out_length) const
{
    switch (in_field) {
    case SQL_DESC_ALLOC_TYPE:
        WriteFieldValue(m_allocType, out_value, out_length);
        break;
    case SQL_DESC_COUNT:
        WriteFieldValue(m_count, out_value, out_length);
        break;
    case SQL_DESC_ARRAY_SIZE:
        WriteFieldValue(m_arraySize, out_value, out_length);
        break;
    case SQL_DESC_BIND_TYPE:
        // ODBC's SQL_DESC_BIND_TYPE is a 32-bit SQLINTEGER on every build: its
        // width is 4 also where the pointer fields take 8.
        WriteFieldValue(m_bindType, out_value, out_length);
        break;
    case SQL_DESC_ARRAY_STATUS_PTR:
        WriteFieldValue(m_arrayStatusPtr, out_value, out_length);
        break;
    case SQL_DESC_BIND_OFFSET_PTR:
        WriteFieldValue(m_bindOffsetPtr, out_value, out_length);
        break;
    case SQL_DESC_ROWS_PROCESSED_PTR:
        WriteFieldValue(m_rowsProcessedPtr, out_value, out_length);
        break;
    default:
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidDescFieldIdent")));
    }
}

}  // namespace ODBC
}  // namespace Talvik

// The value types of descriptor fields, and the driver's own field identifiers.
#pragma once

#include <cstdint>

namespace Talvik {
namespace ODBC {

enum DescFieldType {
    DESC_FIELD_POINTER = 0,
    DESC_FIELD_WSTRING = 1,
    DESC_FIELD_INT16 = 2,
    DESC_FIELD_UINT16 = 3,
    DESC_FIELD_INT32 = 4,
    DESC_FIELD_UINT32 = 5,
    DESC_FIELD_INT_NATIVE = 6,   // SQLLEN
    DESC_FIELD_UINT_NATIVE = 7,  // SQLULEN
    DESC_FIELD_UNKNOWN = 8       // not a standard field
};

// The data-source type code of a column.
const int16_t SQL_DESC_DATA_SOURCE_TYPE = 16385;
// The EncodingType (0 to 140) in which a record's value is held.
const int16_t SQL_DESC_ENCODING = 16386;
// The data type version of a record's SQL type metadata.
const int16_t SQL_DESC_DATA_TYPE_VERSION = 16387;

}  // namespace ODBC
}  // namespace Talvik

// Enumerations of column descriptions. The numbers are those of the ODBC
// descriptor fields, which the ODBC layer passes through unchanged.
#pragma once

#include <cstdint>

namespace Talvik {
namespace DSI {

// SQL_DESC_NULLABLE.
enum DSINullable : int32_t {
    DSI_NO_NULLS = 0,
    DSI_NULLABLE = 1,
    DSI_NULLABLE_UNKNOWN = 2
};

// SQL_DESC_SEARCHABLE.
enum DSISearchable : int32_t {
    DSI_PRED_NONE = 0,
    DSI_PRED_CHAR = 1,
    DSI_PRED_BASIC = 2,
    DSI_SEARCHABLE = 3
};

// SQL_DESC_UPDATABLE.
enum DSIUpdatable : int32_t {
    DSI_READ_ONLY = 0,
    DSI_WRITE = 1,
    DSI_READWRITE_UNKNOWN = 2
};

// How strongly a column's collation binds in an expression (SQL's collation
// derivation).
enum DSICollatingCoercibility : int32_t {
    DSI_COERCIBILITY_EXPLICIT = 0,
    DSI_COERCIBILITY_IMPLICIT = 1,
    DSI_COERCIBILITY_COERCIBLE = 2,
    DSI_COERCIBILITY_NONE = 3
};

}  // namespace DSI
}  // namespace Talvik

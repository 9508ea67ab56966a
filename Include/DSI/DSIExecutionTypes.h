// Enumerations passed through the execution interfaces. The numbers are those
// the ODBC layer uses; only the classes that implement the operations look at
// them.
#pragma once
#include <cstdint>

namespace Talvik {
namespace DSI {

// What a result holds.
enum DSIResultType : int32_t {
    ROW_COUNT = 0,
    RESULT_SET = 1
};

// Cursor movement (SQL_FETCH_* orientations).
enum DSIDirection : int32_t {
    DSI_DIR_FIRST = 1,
    DSI_DIR_NEXT = 2,
    DSI_DIR_LAST = 3,
    DSI_DIR_PRIOR = 4,
    DSI_DIR_ABSOLUTE = 5,
    DSI_DIR_RELATIVE = 6,
    DSI_DIR_BOOKMARK = 8
};

// Cursor kinds (SQL_CURSOR_*).
enum DSICursorType : int32_t {
    DSI_FORWARD_ONLY = 0,
    DSI_KEYSET_DRIVEN = 1,
    DSI_DYNAMIC = 2,
    DSI_STATIC = 3
};

// The outcome of one parameter set.
enum DSIParamSetStatus : int32_t {
    DSI_PARAMSET_SUCCESS = 0,
    DSI_PARAMSET_SUCCESS_WITH_INFO = 1,
    DSI_PARAMSET_UNUSED = 2,
    DSI_PARAMSET_DIAG_UNAVAILABLE = 3,
    DSI_PARAMSET_ERROR = 4
};

// A parameter's direction (SQL_PARAM_*).
enum DSIParameterType : int32_t {
    DSI_PARAM_UNKNOWN = 0,
    DSI_PARAM_INPUT = 1,
    DSI_PARAM_INPUT_OUTPUT = 2,
    DSI_PARAM_RESULT_COLUMN = 3,
    DSI_PARAM_OUTPUT = 4,
    DSI_PARAM_RETURN_VALUE = 5
};

// The catalog tables; the ODBC catalog functions 0 to 13 map one to one.
enum DSIMetadataTableID : int32_t {
    DSI_META_TABLES = 0,
    DSI_META_CATALOGS_ONLY = 1,
    DSI_META_SCHEMAS_ONLY = 2,
    DSI_META_TABLE_TYPES_ONLY = 3,
    DSI_META_TABLE_PRIVILEGES = 4,
    DSI_META_COLUMNS = 5,
    DSI_META_COLUMN_PRIVILEGES = 6,
    DSI_META_FOREIGN_KEYS = 7,
    DSI_META_PRIMARY_KEYS = 8,
    DSI_META_SPECIAL_COLUMNS = 9,
    DSI_META_STATISTICS = 10,
    DSI_META_PROCEDURES = 11,
    DSI_META_PROCEDURE_COLUMNS = 12,
    DSI_META_TYPE_INFO = 13,
    DSI_META_CATALOG_SCHEMAS_ONLY = 14,
    DSI_META_FUNCTIONS = 15,
    DSI_META_FUNCTION_COLUMNS = 16,
    DSI_META_PSEUDO_COLUMNS = 17
};

// How the ODBC layer connected (SQLBrowseConnect, SQLConnect, SQLDriverConnect).
enum ConnectionMethod : int32_t {
    CONN_METHOD_BROWSE_CONNECT = 0,
    CONN_METHOD_CONNECT = 1,
    CONN_METHOD_DRIVER_CONNECT = 2
};

// Whether a fetch-and-convert reads a column or a parameter.
enum FetchAndConvertContext : int32_t {
    FETCH_AND_CONVERT_COLUMN = 0,
    FETCH_AND_CONVERT_PARAMETER = 1
};

}  // namespace DSI
}  // namespace Talvik

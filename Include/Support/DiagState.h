// Diagnostic states: one per ODBC SQLSTATE the system can report.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

// The state of a failure. 0 to 14 are warnings (SQLSTATE class "01"),
// 15 to 106 errors. SQLState(DiagState) gives the SQLSTATE of each.
enum DiagState : int32_t {
    // Lies below FIRST_WARNING, so it is in neither the warning nor the error range.
    // DIAG_STATE_COUNT leaves it out too, so a value that may still be -1 must be tested before it
    // serves as an array index: converted to an unsigned 32-bit type it becomes 4294967295.
    DIAG_INVALID = -1,  // no state given yet; has no SQLSTATE

    // Class 01
    DIAG_GENERAL_WARNING = 0,                       // 01000
    DIAG_CURSOR_OPERATION_CONFLICT = 1,             // 01001
    DIAG_DISCONNECT_ERR = 2,                        // 01002
    DIAG_NULL_VAL_ELIMINATED_IN_SET_FUNC = 3,       // 01003
    // Truncation has two states. This one is a warning, so the call still succeeded and the data
    // returned was cut short; DIAG_STR_RIGHT_TRUNC_ERR (30) is the failure for data too long for
    // its target. Swapping them moves the report across the LAST_WARNING boundary.
    DIAG_STR_RIGHT_TRUNC_WARNING = 4,               // 01004
    // 01005 has no entry, so from here on the value no longer matches the last digit of the
    // SQLSTATE: 01006 is 5. A value can't be computed from the SQLSTATE text, or the reverse; the
    // pairing has to be looked up.
    DIAG_PRIVILEGE_NOT_REVOKED = 5,                 // 01006
    DIAG_PRIVILEGE_NOT_GRANTED = 6,                 // 01007
    DIAG_INVALID_CONN_STR_ATTR = 7,                 // 01S00
    DIAG_ERR_IN_ROW = 8,                            // 01S01
    DIAG_OPT_VAL_CHANGED = 9,                       // 01S02
    DIAG_CANCEL_TREATED_AS_CLOSE = 10,              // 01S05
    DIAG_FETCH_BEFORE_FIRST_RESULT_SET = 11,        // 01S06
    DIAG_FRACTIONAL_TRUNC = 12,                     // 01S07
    DIAG_ERR_SAVING_FILE_DSN = 13,                  // 01S08
    // The last warning. A new warning placed after it would take 15 and push every error up by
    // one, so LAST_WARNING, FIRST_ERROR and LAST_ERROR would have to move with it, as would
    // anything indexed by these values.
    DIAG_INVALID_KEYWORD = 14,                      // 01S09

    // Class 07
    DIAG_WRONG_NUM_PARAMS = 15,                     // 07001
    DIAG_WRONG_COUNT_FIELD = 16,                    // 07002
    DIAG_PREPD_STMT_NOT_CURSOR_SPEC = 17,           // 07005
    DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION = 18,  // 07006
    DIAG_INVALID_DSCPTR_INDEX = 19,                 // 07009
    DIAG_INVALID_DFLT_PARAM = 20,                   // 07S01

    // Class 08
    DIAG_CLIENT_UNABLE_TO_ESTABLISH_CONN = 21,      // 08001
    DIAG_CONN_NAME_IN_USE = 22,                     // 08002
    DIAG_CONN_NOT_OPEN = 23,                        // 08003
    DIAG_SERVER_REJECTED_CONN = 24,                 // 08004
    DIAG_CONN_FAILURE_DURING_TRANSACTION = 25,      // 08007
    // An established link that broke, as opposed to DIAG_CLIENT_UNABLE_TO_ESTABLISH_CONN (21),
    // where no connection came about.
    DIAG_COMM_LINK_FAILURE = 26,                    // 08S01

    // Class 21
    DIAG_CARDINALITY_VIOLATION = 27,                // 21000
    DIAG_INSERT_VAL_LIST_NO_MATCH_COL_LIST = 28,    // 21S01
    DIAG_DEGREE_OF_DERIVED_TABLE_NO_MATCH = 29,     // 21S02

    // Class 22
    DIAG_STR_RIGHT_TRUNC_ERR = 30,                  // 22001
    DIAG_INDICATOR_VAR_REQD_NOT_SUPPLIED = 31,      // 22002
    DIAG_NUMERIC_VAL_OUT_OF_RANGE = 32,             // 22003
    DIAG_INVALID_DATETIME_FORMAT = 33,              // 22007
    DIAG_DATETIME_FIELD_OVERFLOW = 34,              // 22008
    DIAG_DIVISION_BY_ZERO = 35,                     // 22012
    DIAG_INTERVAL_FIELD_OVERFLOW = 36,              // 22015
    DIAG_INVALID_CHAR_VAL_FOR_CAST = 37,            // 22018
    DIAG_INVALID_ESC_CHAR = 38,                     // 22019
    DIAG_INVALID_ESC_SQNCE = 39,                    // 22025
    DIAG_STR_DATA_LENGTH_MISMATCH = 40,             // 22026

    DIAG_INTEGRITY_CONSTRAINT_VIOLATION = 41,       // 23000
    DIAG_INVALID_CURSOR_STATE = 42,                 // 24000

    // Class 25
    DIAG_INVALID_TRANSACTION_STATE = 43,            // 25000
    DIAG_TRANSACTION_STATE_UNKNOWN = 44,            // 25S01
    DIAG_TRANSACTION_STILL_ACTIVE = 45,             // 25S02
    DIAG_TRANSACTION_ROLLED_BACK = 46,              // 25S03

    DIAG_INVALID_AUTH_SPEC = 47,                    // 28000
    DIAG_INVALID_CURSOR_NAME = 48,                  // 34000
    // Class codes may contain letters, so a SQLSTATE must be handled as five characters and not as
    // a number. The entries follow ASCII order, in which digits sort before letters: 34000, then
    // 3C000, then 40001.
    DIAG_DUPLICATE_CURSOR_NAME = 49,                // 3C000
    DIAG_INVALID_CATALOG_NAME = 50,                 // 3D000
    DIAG_INVALID_SCHEMA_NAME = 51,                  // 3F000

    // Class 40
    DIAG_SERIALIZATION_FAILURE = 52,                // 40001
    // Unlike DIAG_INTEGRITY_CONSTRAINT_VIOLATION (41), this also tells the application that its
    // transaction was rolled back, so the two are not interchangeable.
    DIAG_INTEGRITY_CONSTRAINT_VIOLATION_ROLLBACK = 53,  // 40002
    DIAG_STMT_COMPLETION_UNKNOWN = 54,              // 40003

    // Class 42
    DIAG_SYNTAX_ERR_OR_ACCESS_VIOLATION = 55,       // 42000
    DIAG_BASE_TABLE_OR_VIEW_EXISTS = 56,            // 42S01
    DIAG_BASE_TABLE_OR_VIEW_NOT_FOUND = 57,         // 42S02
    DIAG_INDEX_EXISTS = 58,                         // 42S11
    DIAG_INDEX_NOT_FOUND = 59,                      // 42S12
    DIAG_COLUMN_EXISTS = 60,                        // 42S21
    DIAG_COLUMN_NOT_FOUND = 61,                     // 42S22

    DIAG_WITH_CHECK_OPTION_VIOLATION = 62,          // 44000

    // Class HY
    DIAG_GENERAL_ERROR = 63,                        // HY000
    // The catch-all for errors that no more specific state describes, as DIAG_GENERAL_WARNING (0)
    // is for warnings.
    DIAG_MEM_ALLOC_ERR = 64,                        // HY001
    DIAG_INVALID_APP_BUFFER_TYPE = 65,              // HY003
    DIAG_INVALID_SQL_DATA_TYPE = 66,                // HY004
    DIAG_STMT_NOT_PREPARED = 67,                    // HY007
    DIAG_OPERATION_CANCELED = 68,                   // HY008
    DIAG_INVALID_NULL_PTR = 69,                     // HY009
    DIAG_FUNC_SQNCE_ERR = 70,                       // HY010
    DIAG_ATTR_CANT_BE_SET_NOW = 71,                 // HY011
    DIAG_INVALID_TRANSACTION_OPCODE = 72,           // HY012
    DIAG_MEM_MGMT_ERR = 73,                         // HY013
    DIAG_LIMIT_ON_NUM_HANDLES_EXCEEDED = 74,        // HY014
    DIAG_NO_CURSOR_NAME_AVAILABLE = 75,             // HY015
    DIAG_CANT_MODIFY_ROW_DSCPTR = 76,               // HY016
    DIAG_INVALID_USE_OF_AUTO_ALLOC_DSCPTR = 77,     // HY017
    DIAG_SERVER_DECLINED_CANCEL = 78,               // HY018
    DIAG_NON_CHAR_NON_BINARY_SENT_IN_PIECES = 79,   // HY019
    DIAG_NULL_CONCAT = 80,                          // HY020
    DIAG_INCONSISTENT_DSCPTR_INFO = 81,             // HY021
    DIAG_INVALID_ATTR_VAL = 82,                     // HY024
    DIAG_INVALID_STR_OR_BUFFER_LENGTH = 83,         // HY090
    DIAG_INVALID_DSCPTR_FIELD_IDENT = 84,           // HY091
    DIAG_INVALID_ATTR_OPT_IDENT = 85,               // HY092
    DIAG_FUNC_TYPE_OUT_OF_RANGE = 86,               // HY095
    DIAG_INVALID_INFO_TYPE = 87,                    // HY096
    DIAG_COLUMN_TYPE_OUT_OF_RANGE = 88,             // HY097
    DIAG_SCOPE_TYPE_OUT_OF_RANGE = 89,              // HY098
    DIAG_NULLABLE_TYPE_OUT_OF_RANGE = 90,           // HY099
    DIAG_UNIQUENESS_OPT_TYPE_OUT_OF_RANGE = 91,     // HY100
    DIAG_ACCURACY_OPT_TYPE_OUT_OF_RANGE = 92,       // HY101
    DIAG_INVALID_RETRIEVAL_CODE = 93,               // HY103
    DIAG_INVALID_PRECISION_OR_SCALE = 94,           // HY104
    DIAG_INVALID_PARAM_TYPE = 95,                   // HY105
    DIAG_FETCH_TYPE_OUT_OF_RANGE = 96,              // HY106
    DIAG_ROW_VAL_OUT_OF_RANGE = 97,                 // HY107
    DIAG_INVALID_CURSOR_POS = 98,                   // HY109
    DIAG_INVALID_DRIVER_COMPLETION = 99,            // HY110
    DIAG_INVALID_BOOKMARK_VAL = 100,                // HY111
    DIAG_OPTL_FEAT_NOT_IMPLD = 101,                 // HYC00
    // Covers a query or login time-out; the connection time-out has its own state, the next one.
    DIAG_TIMEOUT_EXPIRED = 102,                     // HYT00
    DIAG_CONN_TIMEOUT_EXPIRED = 103,                // HYT01

    // Class IM
    DIAG_NO_DATA_SOURCE_OR_DRIVER_SPECIFIED = 104,  // IM007
    DIAG_DIALOG_FAILED = 105,                       // IM008
    DIAG_CANT_LOAD_TRANS_DLL = 106,                 // IM009

    // The four bounds are aliases and add no states. A switch can't list both a bound and the
    // state it equals, for example FIRST_WARNING and DIAG_GENERAL_WARNING, because duplicate case
    // values don't compile.
    FIRST_WARNING = 0,
    // Testing only for values up to this bound also accepts DIAG_INVALID, so a warning check needs
    // FIRST_WARNING as well.
    LAST_WARNING = 14,
    FIRST_ERROR = 15,
    // Must equal the highest state, since DIAG_STATE_COUNT is derived from it: 106 + 1 gives 107,
    // counting 0 but not -1. A state appended after 106 needs this raised too, or the count falls
    // one short.
    LAST_ERROR = 106
};

// Number of states (0 to LAST_ERROR).
enum { DIAG_STATE_COUNT = LAST_ERROR + 1 };

}  // namespace Support
}  // namespace Talvik

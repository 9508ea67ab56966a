// The error kinds of the shared code, each with its state and message key.
#pragma once

#include "DiagState.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// The keys are in the message files of component SUPPORT_ERROR (3).
enum SupportErrorType : int32_t {
    SI_ERR_DEFAULT = -1,  // no kind: a SupportError cannot be built from it

    SI_ERR_STR_RIGHT_TRUNC = 0,                         // 01004 StrRightTrunc
    SI_ERR_FRACTIONAL_TRUNC = 1,                        // 01S07 FractionalTrunc
    SI_ERR_RESTRICTED_DATA_TYPE_ATTR_VIOLATION = 2,     // 07006 RestrictedDataTypeAttrViolation
    SI_ERR_INVALID_MULTIFIELD_INTERVAL_CONVERSION = 3,  // 07006 InvalidMultiFieldIntervalConversion
    SI_ERR_STR_RIGHT_TRUNC_ERR = 4,                     // 22001 StrRightTruncErr
    SI_ERR_NUMERIC_VAL_OUT_OF_RANGE = 5,                // 22003 NumericValOutOfRange
    SI_ERR_INVALID_DATETIME_FORMAT = 6,                 // 22007 InvalidDatetimeFormat
    SI_ERR_INVALID_DATE_FORMAT = 7,
    SI_ERR_INVALID_TIME_FORMAT = 8,
    SI_ERR_INVALID_TIMESTAMP_FORMAT = 9,
    SI_ERR_INVALID_DATETIME_VALUE = 10,
    SI_ERR_INVALID_DATE_VALUE = 11,
    SI_ERR_INVALID_TIME_VALUE = 12,
    SI_ERR_INVALID_TIMESTAMP_VALUE = 13,
    SI_ERR_INVALID_YEARMONTH_INTERVAL_VALUE = 14,
    SI_ERR_INVALID_DAYHOUR_INTERVAL_VALUE = 15,
    SI_ERR_INVALID_DAYMINUTE_INTERVAL_VALUE = 16,
    SI_ERR_INVALID_DAYSECOND_INTERVAL_VALUE = 17,
    SI_ERR_INVALID_HOURMINUTE_INTERVAL_VALUE = 18,
    SI_ERR_INVALID_HOURSECOND_INTERVAL_VALUE = 19,
    SI_ERR_INVALID_MINUTESECOND_INTERVAL_VALUE = 20,
    SI_ERR_INVALID_SECOND_INTERVAL_VALUE = 21,
    SI_ERR_INVALID_SINGLE_FIELD_INTERVAL_VALUE = 22,
    SI_ERR_INTERVAL_ARITH_OVERFLOW = 23,                // 22008
    SI_ERR_DATETIME_FIELD_OVERFLOW = 24,
    SI_ERR_INTERVAL_FIELD_OVERFLOW = 25,                // 22015 IntervalFieldOverflow
    SI_ERR_LEADING_PRECISION_EXCEEDED = 26,
    SI_ERR_FRACTIONAL_PRECISION_EXCEEDED = 27,
    SI_ERR_INVALID_CHAR_VAL_FOR_CAST = 28,              // 22018 InvalidCharValForCast
    SI_ERR_INVALID_GUID_VALUE = 29,
    SI_ERR_CONV_INVALID_DATA = 30,                      // HY000 ConvInvalidData
    SI_ERR_CONV_LOGIC_ERROR = 31,                       // HY000 ConvLogicError
    SI_ERR_INVALID_ARG = 32,
    SI_ERR_INVALID_ARG_PARAM = 33,
    SI_ERR_INVALID_OPR = 34,
    SI_ERR_DATA_CONV_ALG_ERROR = 35,
    SI_ERR_DATA_CONV_NOT_SUPPORTED = 36,                // HY000 DataConvNotSupported
    SI_ERR_DATA_CONV_ALG_NOT_SUPPORTED = 37,
    SI_ERR_SEM_MAX_VALUE = 38,
    SI_ERR_SEM_INIT = 39,
    SI_ERR_TDW_C_TYPE_NOT_FOUND = 40,
    SI_ERR_TDW_NUMERIC_ARITHMETIC = 41,
    SI_ERR_TDW_NUMERIC_OPERATION_ON_INVALID = 42,       // HY000 TDWNumericOperationOnInvalid
    SI_ERR_TDW_NUMERIC_STRING = 43,                     // 22018
    SI_ERR_TDW_NUMERIC_VALUE = 44,                      // HY000 TDWNumericValueError
    SI_ERR_TDW_NUMERIC_RANGE = 45,
    SI_ERR_TDW_SQL_TYPE_NOT_FOUND = 46,
    SI_ERR_UNEXPECTED_BUFFER_END = 47,                  // HY000 UnexpectedBufferEnd
    SI_ERR_BUFFER_DESCRIPTOR_LOOP = 48,                 // HY000 DetectedBufferDescriptorLoop
    SI_ERR_CANNOT_GENERATE_HANDLE = 49,                 // HY000 CannotGenerateHandle
    SI_ERR_WARNING_LISTENER_NOT_VALID = 50,             // HY000 WarningListenerNotValid
    SI_ERR_PREC_LESS_THAN_ZERO = 51,
    SI_ERR_PREC_EXCEEDED = 52,
    SI_ERR_SCALE_LESS_THAN_ZERO = 53,
    SI_ERR_HANDLE_INSERTION_FAILED = 54,                // HY000 HandleInsertionFailed
    SI_ERR_INVALID_SQL_TDW_TYPE = 55,
    SI_ERR_INVALID_SQL_TYPE = 56,
    SI_ERR_INVALID_PARAM_SQL_TYPE = 57,                 // HY004
    SI_ERR_OUT_OF_MEMORY = 58,                          // HY013 OutOfMemoryError
    SI_ERR_OUT_OF_MEM_TO_SERIALIZE = 59,                // HY013 OutOfMemToSerialize
    SI_ERR_IS_AUTH_FAILED = 60,
    SI_ERR_IS_ACQUIRE_CRED_FAILED = 61,
    SI_ERR_GSSAPI_DELAY_LOAD_FAILED = 62,
    SI_ERR_THREAD_IMPERSONATION_FAILED = 63,            // HY000 ThreadImpersonationFailed
    SI_ERR_FAILED_GET_USERNAME = 64,
    SI_ERR_SEC_CONTEXT_IN_PROGRESS = 65,
    SI_ERR_NO_SECURITY_API = 66,                        // HY000 NoSecurityAPI
    SI_ERR_INVALID_NUMERIC = 67,
    SI_ERR_LIB_LOAD = 68,
    SI_ERR_LIBS_LOAD = 69,
    SI_ERR_LIB_FCT_LOAD = 70,
    SI_ERR_SWAP_ENCRYPT = 71,
    SI_ERR_SWAP_LIMIT = 72,                             // HY000 SwapLimitErr
    SI_ERR_SWAP_WRITE = 73,                             // HY000 SwapWriteError
    SI_ERR_PARSE_CONN_STR = 74,
    SI_ERR_CHECK_VALIDITY_FAILED = 75,                  // HY000 CheckValidityFailed
    SI_ERR_ICU = 76,
    SI_ERR_LOAD_FCT_MAIN_PROC = 77,
    SI_ERR_PROCESS_HANDLE = 78,

    SI_ERR_MIN = 0,
    SI_ERR_MAX = 78
};

// One kind looked up, with an optional row and column (-1 for none).
class SupportError {
public:
    // One record of the kind table.
    struct ErrorRecord {
        SupportErrorType m_errType;
        DiagState m_diagState;
        const char* m_msgKey;
    };

    // The table, one record per kind in kind order.
    static const ErrorRecord s_errorTable[SI_ERR_MAX + 1];

    explicit SupportError(SupportErrorType in_errType);
    SupportError(SupportErrorType in_errType, int in_rowNumber, int in_colNumber);

    // Looks the kind up; stops the process for a value that is no kind.
    void Init(SupportErrorType in_errType);

    DiagState GetDiagState() const { return m_diagState; }
    const talvik_wstring& GetMsgKey() const { return m_msgKey; }
    int GetRowNumber() const { return m_rowNumber; }
    int GetColNumber() const { return m_colNumber; }

private:
    DiagState m_diagState;
    int m_rowNumber;
    int m_colNumber;
    talvik_wstring m_msgKey;
};

}  // namespace Support
}  // namespace Talvik

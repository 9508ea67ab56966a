// The outcome of a value conversion that met a problem: what kind it was,
// which message tells it and, for overflow and truncation, which way it went.
// Conversions never throw for data; they post one of these to a listener, and
// Check turns it into a diagnostic once the row and column are known.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "SQLState.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class IWarningListener;

enum TypeConversionState : int32_t {
    CONV_LOGIC_ERROR = 0,
    CONV_INVALID_DATETIME_FORMAT = 1,
    CONV_INVALID_DATETIME_VALUE = 2,
    CONV_DATETIME_FIELD_OVERFLOW = 3,
    CONV_INVALID_DATA = 4,
    CONV_NUMERIC_OUT_OF_RANGE = 5,
    CONV_INVALID_MULTI_FIELD_INTERVAL_CONVERSION = 6,
    CONV_STRING_TRUNCATION = 7,
    CONV_STRING_TRUNCATION_ERR = 8,
    CONV_FRACTIONAL_TRUNCATION = 9,
    CONV_INTERVAL_FIELD_OVERFLOW = 10,
    CONV_INVALID_CHAR_VAL_FOR_CAST = 11,
    CONV_OUT_OF_MEMORY = 12,
    CONV_INDICATOR_VAR_NOT_SUPPLIED = 13,
    CONV_RETRIEVAL_ERROR = 14,
    CONV_CUSTOM_STATE = 15,  // carries its own SQLSTATE
    CONV_CUSTOM_CHECK = 16   // a subclass checks itself (CheckCustom)
};

enum TypeConversionOverflowSpecifier : int32_t {
    CONV_OVERFLOW_TOO_LARGE = 0,  // above the target's maximum
    CONV_OVERFLOW_TOO_SMALL = 1,  // below the target's minimum
    CONV_OVERFLOW_UNKNOWN = 2
};

enum TypeConversionFractionalTruncationSpecifier : int32_t {
    CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP = 0,    // e.g. a negative value cut toward zero
    CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN = 1,  // e.g. a positive value cut toward zero
    CONV_FRACTIONAL_TRUNCATION_UNKNOWN = 2
};

class ConversionResult {
public:
    // Tag of the copy that may copy a CONV_CUSTOM_CHECK result.
    struct AllowCustomCheck {};

    // Both specifiers unknown, no SQLSTATE.
    ConversionResult(const talvik_wstring& in_msgKey, bool in_isPreformatted, int32_t in_componentId,
                     TypeConversionState in_state);
    // State CONV_CUSTOM_STATE with the given SQLSTATE.
    ConversionResult(const talvik_wstring& in_msgKey, bool in_isPreformatted, int32_t in_componentId,
                     const SQLState& in_sqlState);

    // Copying a CONV_CUSTOM_CHECK result would slice off its check: the plain
    // copy and assignment stop the process for one; the tagged copy does not.
    ConversionResult(const ConversionResult& in_other);
    ConversionResult(const ConversionResult& in_other, AllowCustomCheck);
    ConversionResult& operator=(const ConversionResult& in_other);

    virtual ~ConversionResult();

    // A new copy owned by the caller.
    virtual ConversionResult* Clone() const;

    // The check of a CONV_CUSTOM_CHECK result; the base stops the process.
    virtual int32_t CheckCustom(IWarningListener* in_listener, int32_t in_column, int32_t in_row,
                                bool in_throwOnError) const;

    // Warnings are posted and give 0. Errors are posted and give 1, or with
    // in_throwOnError thrown as an ErrorException.
    int32_t Check(IWarningListener* in_listener, int32_t in_column, int32_t in_row,
                  bool in_throwOnError) const;

    // The error step of Check: under in_diagState, or (second form) under the
    // result's own SQLSTATE. Returns 1 unless it throws.
    int32_t ProcessError(IWarningListener* in_listener, DiagState in_diagState, int32_t in_column,
                         int32_t in_row, bool in_throwOnError) const;
    int32_t ProcessError(IWarningListener* in_listener, int32_t in_column, int32_t in_row,
                         bool in_throwOnError) const;

    // Shared, never-changing results (no ownership passes).
    static const ConversionResult& MAKE_LOGIC_ERROR();
    static const ConversionResult& MAKE_INVALID_DATETIME_FORMAT();
    static const ConversionResult& MAKE_INVALID_DATETIME_VALUE();
    static const ConversionResult& MAKE_DATETIME_FIELD_OVERFLOW();
    static const ConversionResult& MAKE_INVALID_DATA();
    static const ConversionResult& MAKE_STRING_TRUNCATION();
    static const ConversionResult& MAKE_STRING_TRUNCATION_ERR();
    static const ConversionResult& MAKE_INVALID_LEADING_PRECISION();
    static const ConversionResult& MAKE_INVALID_FRACTIONAL_PRECISION();
    static const ConversionResult& MAKE_INVALID_CHAR_VAL_FOR_CAST();
    static const ConversionResult& MAKE_OUT_OF_MEMORY();
    static const ConversionResult& MAKE_INVALID_MULTI_FIELD_INTERVAL_CONVERSION();
    static const ConversionResult& MAKE_RETRIEVAL_ERROR();
    static const ConversionResult& MAKE_INDICATOR_VAR_NOT_SUPPLIED();
    // Specifiers other than 0, 1 and 2 throw "InvalidArgumentParam".
    static const ConversionResult& MAKE_NUMERIC_OUT_OF_RANGE(TypeConversionOverflowSpecifier in_overflowInfo);
    static const ConversionResult& MAKE_INTERVAL_FIELD_OVERFLOW(
        TypeConversionOverflowSpecifier in_overflowInfo);
    static const ConversionResult& MAKE_FRACTIONAL_TRUNCATION(
        TypeConversionFractionalTruncationSpecifier in_fractionalTruncationInfo);

    // New copies of the shared results, owned by the caller.
    static AutoPtr<ConversionResult> LOGIC_ERROR_CONV_RESULT();
    static AutoPtr<ConversionResult> INVALID_DATETIME_FORMAT_CONV_RESULT();
    static AutoPtr<ConversionResult> INVALID_DATETIME_VALUE_CONV_RESULT();
    static AutoPtr<ConversionResult> DATETIME_FIELD_OVERFLOW_CONV_RESULT();
    static AutoPtr<ConversionResult> INVALID_DATA_CONV_RESULT();
    static AutoPtr<ConversionResult> STRING_TRUNCATION_CONV_RESULT();
    static AutoPtr<ConversionResult> STRING_TRUNCATION_ERR_CONV_RESULT();
    static AutoPtr<ConversionResult> INVALID_LEADING_PRECISION_CONV_RESULT();
    static AutoPtr<ConversionResult> INVALID_CHAR_VAL_FOR_CAST();
    static AutoPtr<ConversionResult> OUT_OF_MEMORY_CONV_RESULT();
    static AutoPtr<ConversionResult> INVALID_MULTI_FIELD_INTERVAL_CONVERSION();
    static AutoPtr<ConversionResult> RETRIEVAL_ERROR_CONV_RESULT();
    static AutoPtr<ConversionResult> INDICATOR_VAR_NOT_SUPPLIED_CONV_RESULT();
    static AutoPtr<ConversionResult> NUMERIC_OUT_OF_RANGE_CONV_RESULT(
        TypeConversionOverflowSpecifier in_overflowInfo);
    static AutoPtr<ConversionResult> INTERVAL_FIELD_OVERFLOW_CONV_RESULT(
        TypeConversionOverflowSpecifier in_overflowInfo);
    static AutoPtr<ConversionResult> FRACTIONAL_TRUNCATION_CONV_RESULT(
        TypeConversionFractionalTruncationSpecifier in_fractionalTruncationInfo);

    // The fields are read directly by the listeners that collect results.
    talvik_wstring m_msgKey;  // or the finished text when preformatted
    bool m_isPreformatted;
    int32_t m_componentId;
    TypeConversionState m_conversionState;
    TypeConversionOverflowSpecifier m_overflowSpecifier;
    TypeConversionFractionalTruncationSpecifier m_fractionalTruncationSpecifier;
    SQLState m_customState;  // set only for CONV_CUSTOM_STATE

protected:
    void CopyBaseMembersFrom(const ConversionResult& in_other);

private:
    // Posts or throws an error given the state and, when set, a SQLSTATE.
    int32_t ReportError(IWarningListener* in_listener, const DiagState* in_diagState,
                        const SQLState* in_sqlState, int32_t in_column, int32_t in_row,
                        bool in_throwOnError) const;
};

}  // namespace Support
}  // namespace Talvik

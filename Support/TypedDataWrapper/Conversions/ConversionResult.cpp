#include "TypedDataWrapper/Conversions/ConversionResult.h"

#include <vector>

#include "ErrorException.h"
#include "IWarningListener.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAbort.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace Support {

namespace {

const char* const NUMERIC_OUT_OF_RANGE_KEY = "NumericValOutOfRange";

// The shared results, one per kind and specifier, made on first use and kept
// until process exit.
struct SharedResults {
    ConversionResult LOGIC_ERROR{talvik_wstring("ConvLogicError"), false, SUPPORT_ERROR,
                                 CONV_LOGIC_ERROR};
    ConversionResult INVALID_DATETIME_FORMAT{talvik_wstring("InvalidDatetimeFormat"), false,
                                             SUPPORT_ERROR, CONV_INVALID_DATETIME_FORMAT};
    ConversionResult INVALID_DATETIME_VALUE{talvik_wstring("InvalidDatetimeValue"), false,
                                            SUPPORT_ERROR, CONV_INVALID_DATETIME_VALUE};
    ConversionResult DATETIME_FIELD_OVERFLOW{talvik_wstring("DatetimeFieldOverflow"), false,
                                             SUPPORT_ERROR, CONV_DATETIME_FIELD_OVERFLOW};
    ConversionResult INVALID_DATA{talvik_wstring("ConvInvalidData"), false, SUPPORT_ERROR,
                                  CONV_INVALID_DATA};
    ConversionResult NUMERIC_OUT_OF_RANGE_TOO_LARGE{talvik_wstring(NUMERIC_OUT_OF_RANGE_KEY), false,
                                                    SUPPORT_ERROR, CONV_NUMERIC_OUT_OF_RANGE};
    ConversionResult NUMERIC_OUT_OF_RANGE_TOO_SMALL{talvik_wstring(NUMERIC_OUT_OF_RANGE_KEY), false,
                                                    SUPPORT_ERROR, CONV_NUMERIC_OUT_OF_RANGE};
    ConversionResult NUMERIC_OUT_OF_RANGE_INVALID{talvik_wstring(NUMERIC_OUT_OF_RANGE_KEY), false,
                                                  SUPPORT_ERROR, CONV_NUMERIC_OUT_OF_RANGE};
    ConversionResult INVALID_MULTI_FIELD_INTERVAL_CONVERSION_RES{
        talvik_wstring("InvalidMultiFieldIntervalConversion"), false, SUPPORT_ERROR,
        CONV_INVALID_MULTI_FIELD_INTERVAL_CONVERSION};
    ConversionResult STRING_TRUNCATION{talvik_wstring("StrRightTrunc"), false, SUPPORT_ERROR,
                                       CONV_STRING_TRUNCATION};
    ConversionResult STRING_TRUNCATION_ERR{talvik_wstring("StrRightTruncErr"), false, SUPPORT_ERROR,
                                           CONV_STRING_TRUNCATION_ERR};
    ConversionResult FRACTIONAL_TRUNCATION_ROUNDED_UP{talvik_wstring("FractionalTrunc"), false,
                                                      SUPPORT_ERROR, CONV_FRACTIONAL_TRUNCATION};
    ConversionResult FRACTIONAL_TRUNCATION_ROUNDED_DOWN{talvik_wstring("FractionalTrunc"), false,
                                                        SUPPORT_ERROR, CONV_FRACTIONAL_TRUNCATION};
    ConversionResult FRACTIONAL_TRUNCATION_INVALID{talvik_wstring("FractionalTrunc"), false,
                                                   SUPPORT_ERROR, CONV_FRACTIONAL_TRUNCATION};
    ConversionResult INTERVAL_FIELD_OVERFLOW_TOO_LARGE{talvik_wstring("IntervalFieldOverflow"), false,
                                                       SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW};
    ConversionResult INTERVAL_FIELD_OVERFLOW_TOO_SMALL{talvik_wstring("IntervalFieldOverflow"), false,
                                                       SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW};
    ConversionResult INTERVAL_FIELD_OVERFLOW_INVALID{talvik_wstring("IntervalFieldOverflow"), false,
                                                     SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW};
    ConversionResult INVALID_LEADING_PRECISION{talvik_wstring("InvalidLeadingPrecision"), false,
                                               SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW};
    ConversionResult INVALID_FRACTIONAL_PRECISION{talvik_wstring("InvalidFractionalPrecision"), false,
                                                  SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW};
    ConversionResult INVALID_CHAR_VAL_FOR_CAST_RES{talvik_wstring("InvalidCharValForCast"), false,
                                                   SUPPORT_ERROR, CONV_INVALID_CHAR_VAL_FOR_CAST};
    ConversionResult OUT_OF_MEMORY{talvik_wstring("OutOfMemoryError"), false, SUPPORT_ERROR,
                                   CONV_OUT_OF_MEMORY};
    ConversionResult INDICATOR_VAR_NOT_SUPPLIED{talvik_wstring("NullIndPtrNotSupplied"), false,
                                                ODBC_ERROR, CONV_INDICATOR_VAR_NOT_SUPPLIED};
    ConversionResult RETRIEVAL_ERROR{talvik_wstring("RetrievalError"), false, DSI_ERROR,
                                     CONV_RETRIEVAL_ERROR};

    // The three of each specifier family, by specifier 0, 1 and 2.
    ConversionResult* const numericOutOfRange[3] = {
        &NUMERIC_OUT_OF_RANGE_TOO_LARGE, &NUMERIC_OUT_OF_RANGE_TOO_SMALL, &NUMERIC_OUT_OF_RANGE_INVALID};
    ConversionResult* const fractionalTruncation[3] = {&FRACTIONAL_TRUNCATION_ROUNDED_UP,
                                                       &FRACTIONAL_TRUNCATION_ROUNDED_DOWN,
                                                       &FRACTIONAL_TRUNCATION_INVALID};
    ConversionResult* const intervalFieldOverflow[3] = {&INTERVAL_FIELD_OVERFLOW_TOO_LARGE,
                                                        &INTERVAL_FIELD_OVERFLOW_TOO_SMALL,
                                                        &INTERVAL_FIELD_OVERFLOW_INVALID};

    SharedResults()
    {
        for (int i = 0; i < 3; ++i) {
            numericOutOfRange[i]->m_overflowSpecifier = static_cast<TypeConversionOverflowSpecifier>(i);
            intervalFieldOverflow[i]->m_overflowSpecifier =
                static_cast<TypeConversionOverflowSpecifier>(i);
            fractionalTruncation[i]->m_fractionalTruncationSpecifier =
                static_cast<TypeConversionFractionalTruncationSpecifier>(i);
        }
    }
};

const SharedResults& Shared()
{
    static const SharedResults s_results;
    return s_results;
}

const talvik_wstring& UnknownText()
{
    static const talvik_wstring s_unknown("Unknown");
    return s_unknown;
}

// A row or column for the out-of-range message: "Unknown" for 0.
talvik_wstring PositionText(int32_t in_number)
{
    return in_number == 0 ? UnknownText() : NumberConverter::ConvertInt32ToWString(in_number);
}

int SpecifierIndex(int32_t in_value, const char* in_argumentName)
{
    if (in_value < 0 || in_value > 2) {
        TALVIK_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG_PARAM),
                                              TALVIK_BROKEN_CALL_PARAMS(in_argumentName)));
    }
    return in_value;
}

AutoPtr<ConversionResult> CopyOf(const ConversionResult& in_result)
{
    return AutoPtr<ConversionResult>(in_result.Clone());
}

}  // namespace

ConversionResult::ConversionResult(const talvik_wstring& in_msgKey, bool in_isPreformatted,
                                   int32_t in_componentId, TypeConversionState in_state)
    : m_msgKey(in_msgKey),
      m_isPreformatted(in_isPreformatted),
      m_componentId(in_componentId),
      m_conversionState(in_state),
      m_overflowSpecifier(CONV_OVERFLOW_UNKNOWN),
      m_fractionalTruncationSpecifier(CONV_FRACTIONAL_TRUNCATION_UNKNOWN)
{
}

ConversionResult::ConversionResult(const talvik_wstring& in_msgKey, bool in_isPreformatted,
                                   int32_t in_componentId, const SQLState& in_sqlState)
    : m_msgKey(in_msgKey),
      m_isPreformatted(in_isPreformatted),
      m_componentId(in_componentId),
      m_conversionState(CONV_CUSTOM_STATE),
      m_overflowSpecifier(CONV_OVERFLOW_UNKNOWN),
      m_fractionalTruncationSpecifier(CONV_FRACTIONAL_TRUNCATION_UNKNOWN),
      m_customState(in_sqlState)
{
}

ConversionResult::ConversionResult(const ConversionResult& in_other)
{
    if (in_other.m_conversionState == CONV_CUSTOM_CHECK) {
        TALVIK_ABORT("Slicing a ConversionResult using CONV_CUSTOM_CHECK. Use "
                     "ConversionResult(const ConversionResult&, AllowCustomCheck) instead");
    }
    CopyBaseMembersFrom(in_other);
}

ConversionResult::ConversionResult(const ConversionResult& in_other, AllowCustomCheck)
{
    CopyBaseMembersFrom(in_other);
}

ConversionResult& ConversionResult::operator=(const ConversionResult& in_other)
{
    if (in_other.m_conversionState == CONV_CUSTOM_CHECK) {
        TALVIK_ABORT("Slicing a ConversionResult using CONV_CUSTOM_CHECK. Use "
                     "ConversionResult(const ConversionResult&, AllowCustomCheck) instead");
    }
    if (this != &in_other)
        CopyBaseMembersFrom(in_other);
    return *this;
}

ConversionResult::~ConversionResult() {}

void ConversionResult::CopyBaseMembersFrom(const ConversionResult& in_other)
{
    m_msgKey = in_other.m_msgKey;
    m_isPreformatted = in_other.m_isPreformatted;
    m_componentId = in_other.m_componentId;
    m_conversionState = in_other.m_conversionState;
    m_overflowSpecifier = in_other.m_overflowSpecifier;
    m_fractionalTruncationSpecifier = in_other.m_fractionalTruncationSpecifier;
    m_customState = in_other.m_customState;
}

ConversionResult* ConversionResult::Clone() const
{
    return new ConversionResult(*this);
}

int32_t ConversionResult::CheckCustom(IWarningListener*, int32_t, int32_t, bool) const
{
    TALVIK_ABORT("CONV_CUSTOM_CHECK set on a ConversionResult instance which did not override "
                 "this method.");
}

int32_t ConversionResult::Check(IWarningListener* in_listener, int32_t in_column, int32_t in_row,
                                bool in_throwOnError) const
{
    switch (m_conversionState) {
    case CONV_CUSTOM_CHECK:
        return CheckCustom(in_listener, in_column, in_row, in_throwOnError);
    case CONV_NUMERIC_OUT_OF_RANGE:
    case CONV_CUSTOM_STATE: {
        if (m_conversionState == CONV_CUSTOM_STATE &&
            m_msgKey != talvik_wstring(NUMERIC_OUT_OF_RANGE_KEY)) {
            return ProcessError(in_listener, in_column, in_row, in_throwOnError);
        }
        TALVIK_ASSERT(!this->m_isPreformatted);
        std::vector<talvik_wstring> params{PositionText(in_column), PositionText(in_row)};
        if (m_conversionState == CONV_NUMERIC_OUT_OF_RANGE) {
            if (in_throwOnError) {
                TALVIK_THROW(ErrorException(DIAG_NUMERIC_VAL_OUT_OF_RANGE, m_componentId, m_msgKey,
                                            params, in_row, in_column));
            }
            in_listener->PostError(DIAG_NUMERIC_VAL_OUT_OF_RANGE, m_componentId, m_msgKey, params,
                                   in_row, in_column);
        } else {
            if (in_throwOnError) {
                TALVIK_THROW(ErrorException(m_customState, m_componentId, m_msgKey, params, in_row,
                                            in_column));
            }
            in_listener->PostError(m_customState, m_componentId, m_msgKey, params, in_row,
                                   in_column);
        }
        return 1;
    }
    case CONV_STRING_TRUNCATION:
    case CONV_FRACTIONAL_TRUNCATION: {
        const DiagState state = m_conversionState == CONV_STRING_TRUNCATION
                                    ? DIAG_STR_RIGHT_TRUNC_WARNING
                                    : DIAG_FRACTIONAL_TRUNC;
        if (m_isPreformatted)
            in_listener->PostPreformattedWarning(state, -1, m_msgKey, in_row, in_column);
        else
            in_listener->PostWarning(state, m_componentId, m_msgKey, in_row, in_column);
        return 0;
    }
    case CONV_RETRIEVAL_ERROR:
        TALVIK_THROW(SupportException(SupportError(SI_ERR_DATA_CONV_ALG_ERROR)));
    case CONV_LOGIC_ERROR:
    case CONV_INVALID_DATA:
        return ProcessError(in_listener, DIAG_GENERAL_ERROR, in_column, in_row, in_throwOnError);
    case CONV_INVALID_DATETIME_FORMAT:
    case CONV_INVALID_DATETIME_VALUE:
        return ProcessError(in_listener, DIAG_INVALID_DATETIME_FORMAT, in_column, in_row,
                            in_throwOnError);
    case CONV_DATETIME_FIELD_OVERFLOW:
        return ProcessError(in_listener, DIAG_DATETIME_FIELD_OVERFLOW, in_column, in_row,
                            in_throwOnError);
    case CONV_INVALID_MULTI_FIELD_INTERVAL_CONVERSION:
        return ProcessError(in_listener, DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, in_column,
                            in_row, in_throwOnError);
    case CONV_STRING_TRUNCATION_ERR:
        return ProcessError(in_listener, DIAG_STR_RIGHT_TRUNC_ERR, in_column, in_row,
                            in_throwOnError);
    case CONV_INTERVAL_FIELD_OVERFLOW:
        return ProcessError(in_listener, DIAG_INTERVAL_FIELD_OVERFLOW, in_column, in_row,
                            in_throwOnError);
    case CONV_INVALID_CHAR_VAL_FOR_CAST:
        return ProcessError(in_listener, DIAG_INVALID_CHAR_VAL_FOR_CAST, in_column, in_row,
                            in_throwOnError);
    case CONV_OUT_OF_MEMORY:
        return ProcessError(in_listener, DIAG_MEM_MGMT_ERR, in_column, in_row, in_throwOnError);
    case CONV_INDICATOR_VAR_NOT_SUPPLIED:
        return ProcessError(in_listener, DIAG_INDICATOR_VAR_REQD_NOT_SUPPLIED, in_column, in_row,
                            in_throwOnError);
    }
    TALVIK_ABORT("Should never get here.");
}

int32_t ConversionResult::ProcessError(IWarningListener* in_listener, DiagState in_diagState,
                                       int32_t in_column, int32_t in_row,
                                       bool in_throwOnError) const
{
    return ReportError(in_listener, &in_diagState, nullptr, in_column, in_row, in_throwOnError);
}

int32_t ConversionResult::ProcessError(IWarningListener* in_listener, int32_t in_column,
                                       int32_t in_row, bool in_throwOnError) const
{
    return ReportError(in_listener, nullptr, &m_customState, in_column, in_row, in_throwOnError);
}

int32_t ConversionResult::ReportError(IWarningListener* in_listener, const DiagState* in_diagState,
                                      const SQLState* in_sqlState, int32_t in_column,
                                      int32_t in_row, bool in_throwOnError) const
{
    if (in_throwOnError) {
        if (in_sqlState) {
            if (m_isPreformatted)
                TALVIK_THROW(ErrorException(true, *in_sqlState, -1, m_msgKey, in_row, in_column));
            TALVIK_THROW(ErrorException(*in_sqlState, m_componentId, m_msgKey, in_row, in_column));
        }
        if (m_isPreformatted)
            TALVIK_THROW(ErrorException(true, *in_diagState, -1, m_msgKey, in_row, in_column));
        TALVIK_THROW(ErrorException(*in_diagState, m_componentId, m_msgKey, in_row, in_column));
    }
    if (in_sqlState) {
        if (m_isPreformatted)
            in_listener->PostPreformattedError(*in_sqlState, -1, m_msgKey, in_row, in_column);
        else
            in_listener->PostError(*in_sqlState, m_componentId, m_msgKey, in_row, in_column);
    } else {
        if (m_isPreformatted)
            in_listener->PostPreformattedError(*in_diagState, -1, m_msgKey, in_row, in_column);
        else
            in_listener->PostError(*in_diagState, m_componentId, m_msgKey, in_row, in_column);
    }
    return 1;
}

#define TALVIK_SHARED_RESULT(Name, Field)                                        \
    const ConversionResult& ConversionResult::MAKE_##Name() { return Shared().Field; }

TALVIK_SHARED_RESULT(LOGIC_ERROR, LOGIC_ERROR)
TALVIK_SHARED_RESULT(INVALID_DATETIME_FORMAT, INVALID_DATETIME_FORMAT)
TALVIK_SHARED_RESULT(INVALID_DATETIME_VALUE, INVALID_DATETIME_VALUE)
TALVIK_SHARED_RESULT(DATETIME_FIELD_OVERFLOW, DATETIME_FIELD_OVERFLOW)
TALVIK_SHARED_RESULT(INVALID_DATA, INVALID_DATA)
TALVIK_SHARED_RESULT(STRING_TRUNCATION, STRING_TRUNCATION)
TALVIK_SHARED_RESULT(STRING_TRUNCATION_ERR, STRING_TRUNCATION_ERR)
TALVIK_SHARED_RESULT(INVALID_LEADING_PRECISION, INVALID_LEADING_PRECISION)
TALVIK_SHARED_RESULT(INVALID_FRACTIONAL_PRECISION, INVALID_FRACTIONAL_PRECISION)
TALVIK_SHARED_RESULT(INVALID_CHAR_VAL_FOR_CAST, INVALID_CHAR_VAL_FOR_CAST_RES)
TALVIK_SHARED_RESULT(OUT_OF_MEMORY, OUT_OF_MEMORY)
TALVIK_SHARED_RESULT(INVALID_MULTI_FIELD_INTERVAL_CONVERSION, INVALID_MULTI_FIELD_INTERVAL_CONVERSION_RES)
TALVIK_SHARED_RESULT(RETRIEVAL_ERROR, RETRIEVAL_ERROR)
TALVIK_SHARED_RESULT(INDICATOR_VAR_NOT_SUPPLIED, INDICATOR_VAR_NOT_SUPPLIED)
#undef TALVIK_SHARED_RESULT

const ConversionResult& ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
    TypeConversionOverflowSpecifier in_overflowInfo)
{
    return *Shared().numericOutOfRange[SpecifierIndex(in_overflowInfo, "in_overflowInfo")];
}

const ConversionResult& ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(
    TypeConversionOverflowSpecifier in_overflowInfo)
{
    return *Shared().intervalFieldOverflow[SpecifierIndex(in_overflowInfo, "in_overflowInfo")];
}

const ConversionResult& ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
    TypeConversionFractionalTruncationSpecifier in_fractionalTruncationInfo)
{
    return *Shared().fractionalTruncation[SpecifierIndex(in_fractionalTruncationInfo,
                                                        "in_fractionalTruncationInfo")];
}

#define TALVIK_RESULT_COPY(Function, Shared)                                     \
    AutoPtr<ConversionResult> ConversionResult::Function() { return CopyOf(MAKE_##Shared()); }

TALVIK_RESULT_COPY(LOGIC_ERROR_CONV_RESULT, LOGIC_ERROR)
TALVIK_RESULT_COPY(INVALID_DATETIME_FORMAT_CONV_RESULT, INVALID_DATETIME_FORMAT)
TALVIK_RESULT_COPY(INVALID_DATETIME_VALUE_CONV_RESULT, INVALID_DATETIME_VALUE)
TALVIK_RESULT_COPY(DATETIME_FIELD_OVERFLOW_CONV_RESULT, DATETIME_FIELD_OVERFLOW)
TALVIK_RESULT_COPY(INVALID_DATA_CONV_RESULT, INVALID_DATA)
TALVIK_RESULT_COPY(STRING_TRUNCATION_CONV_RESULT, STRING_TRUNCATION)
TALVIK_RESULT_COPY(STRING_TRUNCATION_ERR_CONV_RESULT, STRING_TRUNCATION_ERR)
TALVIK_RESULT_COPY(INVALID_LEADING_PRECISION_CONV_RESULT, INVALID_LEADING_PRECISION)
TALVIK_RESULT_COPY(INVALID_CHAR_VAL_FOR_CAST, INVALID_CHAR_VAL_FOR_CAST)
TALVIK_RESULT_COPY(OUT_OF_MEMORY_CONV_RESULT, OUT_OF_MEMORY)
TALVIK_RESULT_COPY(INVALID_MULTI_FIELD_INTERVAL_CONVERSION, INVALID_MULTI_FIELD_INTERVAL_CONVERSION)
TALVIK_RESULT_COPY(RETRIEVAL_ERROR_CONV_RESULT, RETRIEVAL_ERROR)
TALVIK_RESULT_COPY(INDICATOR_VAR_NOT_SUPPLIED_CONV_RESULT, INDICATOR_VAR_NOT_SUPPLIED)
#undef TALVIK_RESULT_COPY

AutoPtr<ConversionResult> ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(
    TypeConversionOverflowSpecifier in_overflowInfo)
{
    return CopyOf(MAKE_NUMERIC_OUT_OF_RANGE(in_overflowInfo));
}

AutoPtr<ConversionResult> ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(
    TypeConversionOverflowSpecifier in_overflowInfo)
{
    return CopyOf(MAKE_INTERVAL_FIELD_OVERFLOW(in_overflowInfo));
}

AutoPtr<ConversionResult> ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(
    TypeConversionFractionalTruncationSpecifier in_fractionalTruncationInfo)
{
    return CopyOf(MAKE_FRACTIONAL_TRUNCATION(in_fractionalTruncationInfo));
}

}  // namespace Support
}  // namespace Talvik

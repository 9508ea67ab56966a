/*
 * Represents the outcome of a data conversion as a message key, component, state and optional
 * specifier, and turns it into a diagnostic. Callers take either a reference to a shared constant
 * result through a MAKE_ function or an owned copy cloned from that same shared set. Check later
 * maps the state to a warning or an error and posts it to the listener or throws it; the plain
 * errors pass through ProcessError to ReportError. A result in state CONV_CUSTOM_CHECK depends on
 * an override of CheckCustom, so the ordinary copy operations abort rather than lose that
 * override.
 */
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

// Used both to build the shared out-of-range results and by Check, which compares a custom-state
// result's key with it to decide whether the message takes column and row parameters. Both uses
// must keep the same text.
const char* const NUMERIC_OUT_OF_RANGE_KEY = "NumericValOutOfRange";

// The shared results without a specifier: the name of their MAKE_ function,
// the instance, key, component and state.
#define TALVIK_SHARED_RESULTS(X)                                                                   \
    X(LOGIC_ERROR, LOGIC_ERROR, "ConvLogicError", SUPPORT_ERROR, CONV_LOGIC_ERROR)                 \
    X(INVALID_DATETIME_FORMAT, INVALID_DATETIME_FORMAT, "InvalidDatetimeFormat", SUPPORT_ERROR,    \
      CONV_INVALID_DATETIME_FORMAT)                                                                \
    X(INVALID_DATETIME_VALUE, INVALID_DATETIME_VALUE, "InvalidDatetimeValue", SUPPORT_ERROR,       \
      CONV_INVALID_DATETIME_VALUE)                                                                 \
    X(DATETIME_FIELD_OVERFLOW, DATETIME_FIELD_OVERFLOW, "DatetimeFieldOverflow", SUPPORT_ERROR,    \
      CONV_DATETIME_FIELD_OVERFLOW)                                                                \
    X(INVALID_DATA, INVALID_DATA, "ConvInvalidData", SUPPORT_ERROR, CONV_INVALID_DATA)             \
    X(INVALID_MULTI_FIELD_INTERVAL_CONVERSION, INVALID_MULTI_FIELD_INTERVAL_CONVERSION_RES,        \
      "InvalidMultiFieldIntervalConversion", SUPPORT_ERROR,                                        \
      CONV_INVALID_MULTI_FIELD_INTERVAL_CONVERSION)                                                \
    X(STRING_TRUNCATION, STRING_TRUNCATION, "StrRightTrunc", SUPPORT_ERROR, CONV_STRING_TRUNCATION) \
    X(STRING_TRUNCATION_ERR, STRING_TRUNCATION_ERR, "StrRightTruncErr", SUPPORT_ERROR,             \
      CONV_STRING_TRUNCATION_ERR)                                                                  \
    X(INVALID_LEADING_PRECISION, INVALID_LEADING_PRECISION, "InvalidLeadingPrecision",             \
      SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW)                                                 \
    X(INVALID_FRACTIONAL_PRECISION, INVALID_FRACTIONAL_PRECISION, "InvalidFractionalPrecision",    \
      SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW)                                                 \
    X(INVALID_CHAR_VAL_FOR_CAST, INVALID_CHAR_VAL_FOR_CAST_RES, "InvalidCharValForCast",           \
      SUPPORT_ERROR, CONV_INVALID_CHAR_VAL_FOR_CAST)                                               \
    X(OUT_OF_MEMORY, OUT_OF_MEMORY, "OutOfMemoryError", SUPPORT_ERROR, CONV_OUT_OF_MEMORY)         \
    X(INDICATOR_VAR_NOT_SUPPLIED, INDICATOR_VAR_NOT_SUPPLIED, "NullIndPtrNotSupplied", ODBC_ERROR, \
      CONV_INDICATOR_VAR_NOT_SUPPLIED)                                                             \
    X(RETRIEVAL_ERROR, RETRIEVAL_ERROR, "RetrievalError", DSI_ERROR, CONV_RETRIEVAL_ERROR)

// The three instances of each specifier family, by specifier 0, 1 and 2, with
// the key and state they share.
#define TALVIK_SPECIFIED_RESULTS(X)                                                                \
    X(numericOutOfRange, NUMERIC_OUT_OF_RANGE_TOO_LARGE, NUMERIC_OUT_OF_RANGE_TOO_SMALL,           \
      NUMERIC_OUT_OF_RANGE_INVALID, NUMERIC_OUT_OF_RANGE_KEY, CONV_NUMERIC_OUT_OF_RANGE)           \
    X(fractionalTruncation, FRACTIONAL_TRUNCATION_ROUNDED_UP, FRACTIONAL_TRUNCATION_ROUNDED_DOWN,  \
      FRACTIONAL_TRUNCATION_INVALID, "FractionalTrunc", CONV_FRACTIONAL_TRUNCATION)                \
    X(intervalFieldOverflow, INTERVAL_FIELD_OVERFLOW_TOO_LARGE, INTERVAL_FIELD_OVERFLOW_TOO_SMALL, \
      INTERVAL_FIELD_OVERFLOW_INVALID, "IntervalFieldOverflow", CONV_INTERVAL_FIELD_OVERFLOW)

// The shared results, made on first use and kept until process exit: made
// at load instead, a conversion that runs during another unit's static
// initialisation could find them not yet built. They never change once made.
struct SharedResults {
// Each table row becomes one member, built in place by its initialiser. For the specifier families
// the pointer array is declared after its three instances and holds addresses inside this very
// object, so a copied SharedResults would still point into its source.
#define TALVIK_DECLARE_RESULT(Make, Field, Key, Component, State)                                  \
    ConversionResult Field{talvik_wstring(Key), false, Component, State};
    TALVIK_SHARED_RESULTS(TALVIK_DECLARE_RESULT)
#undef TALVIK_DECLARE_RESULT
#define TALVIK_DECLARE_FAMILY(Family, First, Second, Third, Key, State)                            \
    ConversionResult First{talvik_wstring(Key), false, SUPPORT_ERROR, State};                     \
    ConversionResult Second{talvik_wstring(Key), false, SUPPORT_ERROR, State};                    \
    ConversionResult Third{talvik_wstring(Key), false, SUPPORT_ERROR, State};                     \
    ConversionResult* const Family[3] = {&First, &Second, &Third};
    TALVIK_SPECIFIED_RESULTS(TALVIK_DECLARE_FAMILY)
#undef TALVIK_DECLARE_FAMILY

    SharedResults()
    {
        // The constructor of ConversionResult leaves both specifiers at their UNKNOWN values, so
        // they are set here. Position i in a family must hold the result for specifier value i,
        // because the MAKE_ functions index the arrays with the specifier itself.
        for (int i = 0; i < 3; ++i) {
            numericOutOfRange[i]->m_overflowSpecifier = static_cast<TypeConversionOverflowSpecifier>(i);
            intervalFieldOverflow[i]->m_overflowSpecifier =
                static_cast<TypeConversionOverflowSpecifier>(i);
            // This family carries its own specifier type; its overflow specifier keeps the value
            // from the constructor.
            fractionalTruncation[i]->m_fractionalTruncationSpecifier =
                static_cast<TypeConversionFractionalTruncationSpecifier>(i);
        }
    }
};

const SharedResults& Shared()
{
    // Initialisation of a local static is thread-safe, so threads that make the first call
    // together wait for one construction and then share the object.
    static const SharedResults s_results;
    return s_results;
}

const talvik_wstring& UnknownText()
{
    // A local static for the same reason as the shared results: it is ready whenever the first
    // message needs it, whatever the order of static initialisation.
    static const talvik_wstring s_unknown("Unknown");
    return s_unknown;
}

// A row or column for the out-of-range message: "Unknown" for 0.
talvik_wstring PositionText(int32_t in_number)
{
    // Only 0 counts as unknown, and other values are printed as they are: column 3 with row 0
    // gives "3" and "Unknown".
    return in_number == 0 ? UnknownText() : NumberConverter::ConvertInt32ToWString(in_number);
}

// Turns a specifier into an index for the three-element family arrays. An enum parameter can carry
// a cast value outside its enumerators, so the range is checked here, before any array access; the
// exception names the caller's argument.
int SpecifierIndex(int32_t in_value, const char* in_argumentName)
{
    if (in_value < 0 || in_value > 2) {
        TALVIK_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG_PARAM),
                                              TALVIK_BROKEN_CALL_PARAMS(in_argumentName)));
    }
    return in_value;
}

// Gives the caller an object of its own, which may be changed or destroyed without touching the
// shared instance.
AutoPtr<ConversionResult> CopyOf(const ConversionResult& in_result)
{
    return AutoPtr<ConversionResult>(in_result.Clone());
}

}  // namespace

// Leaves m_customState default-constructed, since Check reads that field only in state
// CONV_CUSTOM_STATE. Results with their own SQLSTATE belong to the other constructor.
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

// Fixes the state to CONV_CUSTOM_STATE, which is what makes Check report in_sqlState instead of a
// DiagState chosen from the conversion state.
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

// Refuses a custom-check source: the new object would be a plain ConversionResult without the
// derived CheckCustom, and a later Check would end in the aborting base version. Aborting here
// shows the mistake where the copy is made.
ConversionResult::ConversionResult(const ConversionResult& in_other)
{
    if (in_other.m_conversionState == CONV_CUSTOM_CHECK) {
        TALVIK_ABORT("Slicing a ConversionResult using CONV_CUSTOM_CHECK. Use "
                     "ConversionResult(const ConversionResult&, AllowCustomCheck) instead");
    }
    CopyBaseMembersFrom(in_other);
}

// The tag argument skips the custom-check test. It suits a derived class copying its base part,
// where the complete object still has its own CheckCustom.
ConversionResult::ConversionResult(const ConversionResult& in_other, AllowCustomCheck)
{
    CopyBaseMembersFrom(in_other);
}

ConversionResult& ConversionResult::operator=(const ConversionResult& in_other)
{
    // Tested before the self-assignment check, so assigning a custom-check result to itself aborts
    // too.
    if (in_other.m_conversionState == CONV_CUSTOM_CHECK) {
        TALVIK_ABORT("Slicing a ConversionResult using CONV_CUSTOM_CHECK. Use "
                     "ConversionResult(const ConversionResult&, AllowCustomCheck) instead");
    }
    if (this != &in_other)
        CopyBaseMembersFrom(in_other);
    return *this;
}

ConversionResult::~ConversionResult() {}

// The single place that copies the fields, shared by both copy constructors and the assignment
// operator. A new field must be added here; the copy constructors have no initialiser list, so a
// forgotten scalar would be left uninitialised in the copy.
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

// The caller owns the returned object. The copy goes through the checking copy constructor, so
// this body aborts for a result in state CONV_CUSTOM_CHECK; a class using that state needs its own
// version.
ConversionResult* ConversionResult::Clone() const
{
    return new ConversionResult(*this);
}

// Fallback reached from Check when the state promises a custom check but no derived class supplies
// one. It does not return.
int32_t ConversionResult::CheckCustom(IWarningListener*, int32_t, int32_t, bool) const
{
    TALVIK_ABORT("CONV_CUSTOM_CHECK set on a ConversionResult instance which did not override "
                 "this method.");
}

// Reports this result for the given column and row. An error is thrown when in_throwOnError is
// set, otherwise it is posted and 1 is returned; a truncation warning is posted and gives 0
// whatever the flag says. The listener is therefore needed for warnings even by callers that ask
// for exceptions.
int32_t ConversionResult::Check(IWarningListener* in_listener, int32_t in_column, int32_t in_row,
                                bool in_throwOnError) const
{
    switch (m_conversionState) {
    case CONV_CUSTOM_CHECK:
        return CheckCustom(in_listener, in_column, in_row, in_throwOnError);
    case CONV_NUMERIC_OUT_OF_RANGE:
    case CONV_CUSTOM_STATE: {
        // A custom SQLSTATE normally needs no parameters and takes the plain path. With the
        // out-of-range key it falls through to the code below, because that message is given the
        // position whichever state reports it.
        if (m_conversionState == CONV_CUSTOM_STATE &&
            m_msgKey != talvik_wstring(NUMERIC_OUT_OF_RANGE_KEY)) {
            return ProcessError(in_listener, in_column, in_row, in_throwOnError);
        }
        // Parameters go with a message identified by key and component. A preformatted text is
        // already complete, so the combination is treated as a programming error.
        if (m_isPreformatted)
            TALVIK_ABORT("Assertion Failed: %s", "!this->isPreformatted");
        // The message parameters are column first, then row, whereas the exception and listener
        // calls below take the row before the column. Swapping either pair would still compile, as
        // the types are the same.
        std::vector<talvik_wstring> params{PositionText(in_column), PositionText(in_row)};
        // Both branches send the same key and parameters; they differ in whether the fixed
        // DiagState or the stored SQLSTATE goes with them.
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
        // The two truncation warnings share their handling and differ only in the diagnostic
        // state. CONV_STRING_TRUNCATION_ERR is a separate state further down, reported as an
        // error.
        const DiagState state = m_conversionState == CONV_STRING_TRUNCATION
                                    ? DIAG_STR_RIGHT_TRUNC_WARNING
                                    : DIAG_FRACTIONAL_TRUNC;
        // For preformatted text m_msgKey holds the message itself, not a key, so -1 is passed in
        // place of a component.
        if (m_isPreformatted)
            in_listener->PostPreformattedWarning(state, -1, m_msgKey, in_row, in_column);
        else
            in_listener->PostWarning(state, m_componentId, m_msgKey, in_row, in_column);
        return 0;
    }
    case CONV_RETRIEVAL_ERROR:
        // Thrown regardless of in_throwOnError, and without the key, column or row of this result.
        TALVIK_THROW(SupportException(SupportError(SI_ERR_DATA_CONV_ALG_ERROR)));
    case CONV_LOGIC_ERROR:
    case CONV_INVALID_DATA:
        return ProcessError(in_listener, DIAG_GENERAL_ERROR, in_column, in_row, in_throwOnError);
    // Both datetime states end in the same DiagState; the message key is what tells the user
    // whether the format or the value was wrong.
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
    // Also serves the INVALID_LEADING_PRECISION and INVALID_FRACTIONAL_PRECISION results, which
    // are built with this state and differ from a plain interval overflow by key. The overflow
    // specifier plays no part in the report.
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
    // The switch has no default, which lets compilers warn about an enumerator without a case. A
    // value that matches none of the cases ends here.
    TALVIK_ABORT("Should never get here.");
}

// Variant for states with a fixed DiagState. The address of the by-value parameter is valid for
// the whole ReportError call.
int32_t ConversionResult::ProcessError(IWarningListener* in_listener, DiagState in_diagState,
                                       int32_t in_column, int32_t in_row,
                                       bool in_throwOnError) const
{
    return ReportError(in_listener, &in_diagState, nullptr, in_column, in_row, in_throwOnError);
}

// Variant for CONV_CUSTOM_STATE: the SQLSTATE comes from the object, so the caller passes none.
int32_t ConversionResult::ProcessError(IWarningListener* in_listener, int32_t in_column,
                                       int32_t in_row, bool in_throwOnError) const
{
    return ReportError(in_listener, nullptr, &m_customState, in_column, in_row, in_throwOnError);
}

// Common end of both ProcessError variants. Exactly one of in_diagState and in_sqlState must be
// non-null: a set in_sqlState wins, and without it in_diagState is dereferenced unchecked.
int32_t ConversionResult::ReportError(IWarningListener* in_listener, const DiagState* in_diagState,
                                      const SQLState* in_sqlState, int32_t in_column,
                                      int32_t in_row, bool in_throwOnError) const
{
    // On this path the listener is not touched, so the error reaches the caller once, as the
    // exception.
    if (in_throwOnError) {
        if (in_sqlState) {
            // The leading true accompanies preformatted text, again with -1 for the component.
            if (m_isPreformatted)
                TALVIK_THROW(ErrorException(true, *in_sqlState, -1, m_msgKey, in_row, in_column));
            TALVIK_THROW(ErrorException(*in_sqlState, m_componentId, m_msgKey, in_row, in_column));
        }
        if (m_isPreformatted)
            TALVIK_THROW(ErrorException(true, *in_diagState, -1, m_msgKey, in_row, in_column));
        TALVIK_THROW(ErrorException(*in_diagState, m_componentId, m_msgKey, in_row, in_column));
    }
    // Mirrors the four throwing cases above as listener calls; a change to one set normally needs
    // the same change in the other.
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
    // Tells the caller of Check that an error, not a warning, was posted.
    return 1;
}

// Make forms the accessor's name and Field selects the member. They differ in two rows:
// MAKE_INVALID_CHAR_VAL_FOR_CAST, for example, returns INVALID_CHAR_VAL_FOR_CAST_RES.
#define TALVIK_SHARED_RESULT(Make, Field, Key, Component, State)                                   \
    const ConversionResult& ConversionResult::MAKE_##Make() { return Shared().Field; }
// Defines one accessor per table row, so a new row also needs its MAKE_ declaration in the class.
// The returned references stay valid until static destruction.
TALVIK_SHARED_RESULTS(TALVIK_SHARED_RESULT)
#undef TALVIK_SHARED_RESULT

const ConversionResult& ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
    TypeConversionOverflowSpecifier in_overflowInfo)
{
    // Specifier value 1, for instance, selects the second instance,
    // NUMERIC_OUT_OF_RANGE_TOO_SMALL. A value outside 0 to 2 throws before the array is read.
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
    // Indexes the fractional family, whose results Check reports as warnings, unlike the two
    // overflow families.
    return *Shared().fractionalTruncation[SpecifierIndex(in_fractionalTruncationInfo,
                                                        "in_fractionalTruncationInfo")];
}

// The parameter Shared is pasted onto MAKE_ and has nothing to do with the function Shared():
// LOGIC_ERROR_CONV_RESULT becomes CopyOf(MAKE_LOGIC_ERROR()).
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
    // The copy keeps the specifier of the shared instance, and an invalid specifier throws before
    // anything is allocated.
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

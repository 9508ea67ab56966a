// Stateless primitives from numbers to other forms: exact numbers to text and
// to a single-field interval, approximate numbers to integers and to text.
// Data problems are posted to the listener, never thrown.
#pragma once

#include <cstdint>

#include "EncodingType.h"
#include "TypedDataWrapper/TDWType.h"

struct tagSQL_NUMERIC_STRUCT;

namespace Talvik {
namespace Support {

class IConversionListener;
class TDWExactNumericType;
class TDWSingleFieldInterval;

class NumericTypesConversion {
public:
    // Plain decimal text into a buffer of io_length bytes; io_length becomes
    // the characters written (no terminator counted). The sign and the
    // integer digits are never cut: when they do not fit, 22003 and false
    // with nothing written. Fraction digits that do not fit are cut (01004).
    static bool ConvertExactNumericToChar(const TDWExactNumericType* in_value, int32_t in_unused,
                                          char* out_target, int32_t& io_length,
                                          IConversionListener* in_listener,
                                          bool in_keepLeadingZero, bool in_truncateZero,
                                          bool in_terminate);
    // The same in a wide encoding; io_length counts bytes.
    static bool ConvertExactNumericToWChar(const TDWExactNumericType* in_value, int32_t in_unused,
                                           void* out_target, int32_t& io_length,
                                           EncodingType in_encoding,
                                           IConversionListener* in_listener,
                                           bool in_keepLeadingZero, bool in_truncateZero,
                                           bool in_terminate);

    // Characters that hold the whole text of the value and a terminator,
    // whatever the flags: the size of a scratch area for the text.
    static int32_t GetExactNumericTextBound(const TDWExactNumericType& in_value);

    // The integer part into a single-field interval of the leading precision.
    static void ConvertCNumToSqlSingleFieldInterval(TDWExactNumericType in_value,
                                                    TDWSingleFieldInterval& out_target,
                                                    int32_t& out_length,
                                                    int16_t in_leadingPrecision,
                                                    IConversionListener* in_listener);

    // 01S07 when the value has non-zero fraction digits (before it is narrowed
    // to an integer).
    template <typename T>
    static void CheckFractTruncation(const TDWExactNumericType& in_value,
                                     IConversionListener* in_listener);

    // The integer part of the value; false after posting 22003 when it does
    // not fit T.
    template <typename T>
    static bool CheckAndGetOutputValue(const TDWExactNumericType& in_value,
                                       IConversionListener* in_listener, T& out_value);

    // An integer of type V into the application's one-field
    // SQL_INTERVAL_STRUCT of the C type T (null target: the length and the
    // checks only): INTERVAL_FIELD_OVERFLOW past the leading precision or the
    // field's limit. Defined beside the integer functors, its only callers.
    template <typename V, TDWType T>
    static void ConvertIntToSingleFieldInterval(V in_source, void* out_target,
                                                int32_t& io_targetLength,
                                                uint32_t in_leadingPrecision,
                                                IConversionListener& in_listener);

    // Into an application SQL_NUMERIC_STRUCT (null: a scratch one).
    static void ConvertToExactNumeric(const TDWExactNumericType& in_value,
                                      tagSQL_NUMERIC_STRUCT* out_target, int16_t in_precision,
                                      int16_t in_scale, IConversionListener* in_listener);
};

class ApproxNumTypesConversion {
public:
    // Source float or double; targets the eight integer kinds (32-bit rows
    // are int and unsigned int). Out of range (NaN included) is 22003 and
    // leaves the target; a fraction is 01S07 and the value is cut toward zero.
    template <typename Source, typename Target>
    static void ConvertToInt(Source in_source, Target& out_target,
                             IConversionListener* in_listener);

    // The text of a float (TDW_C_FLOAT, TDW_SQL_REAL: 7 significant digits) or
    // a double (TDW_C_DOUBLE, TDW_SQL_FLOAT, TDW_SQL_DOUBLE: 15). An
    // application buffer (IsCTarget) gets a terminator. io_length is the
    // capacity on entry and the full text length on exit. Exponent text is
    // written whole or refused with 22003; fraction digits that do not fit
    // are cut with 01S07.
    template <TDWType SourceType, bool IsCTarget>
    static void ConvertToChar(const void* in_source, int32_t in_unused, char* out_target,
                              int32_t& io_length, IConversionListener* in_listener);
    template <TDWType SourceType, bool IsCTarget>
    static void ConvertToWChar(const void* in_source, int32_t in_unused, void* out_target,
                               int32_t& io_length, EncodingType in_encoding,
                               IConversionListener* in_listener);
};

}  // namespace Support
}  // namespace Talvik

// SQL interval values into an application's character buffer or integer.
// The text is the interval-literal body ("-3 05:00:07.250"); results are
// posted to the listener, never thrown.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

class IConversionListener;

class IntervalToOtherTypesConversion {
public:
    // The kinds without seconds: TDWSingleFieldInterval, TDWYearMonthInterval,
    // TDWDayHourInterval, TDWDayMinuteInterval, TDWHourMinuteInterval.
    // io_length is the capacity in bytes (terminator included) on entry and
    // the text length on exit. A buffer too short for the whole text gets
    // nothing and 22003; the length is then what the text needs. A null
    // target only reports the length. With in_padLeadingField the leading
    // field is zero-padded to io_leadingPrecision digits.
    template <typename V>
    static void ConvertToChar(const V& in_value, int32_t in_sourceLength, char* out_target,
                              int32_t& io_length, uint32_t& io_leadingPrecision,
                              IConversionListener* in_listener, bool in_padLeadingField);

    // The kinds with seconds: TDWDaySecondInterval, TDWHourSecondInterval,
    // TDWMinuteSecondInterval, TDWSecondInterval; the fraction counts units
    // of 10^-io_fractionPrecision and is written in exactly that many
    // digits. A short buffer above io_leadingPrecision + 1 bytes gets the
    // text cut to its capacity with 01S07 and the cut length, unless the cut
    // would split a field's digits (the lone digits would read as another
    // value); that buffer, and a shorter one, get nothing and 22003.
    template <typename V>
    static void ConvertToChar(const V& in_value, int32_t in_sourceLength, char* out_target,
                              int32_t& io_length, uint32_t& io_leadingPrecision,
                              int16_t& io_fractionPrecision, IConversionListener* in_listener,
                              bool in_padLeadingField);

    // Stores the leading field into an integer of type T (every C integer
    // type). False, after posting 22003, when io_length is below sizeof(T)
    // or the value is out of T's range.
    template <typename T>
    static bool ConvertToIntegerHelper(uint32_t in_value, bool in_isNegative, T& out_target,
                                       int32_t& io_length, IConversionListener* in_listener);

    // 01S07 for dropped trailing fields or a dropped fraction.
    static void PostFractionalTruncationWarning(bool in_isNegative,
                                                IConversionListener* in_listener);
};

}  // namespace Support
}  // namespace Talvik

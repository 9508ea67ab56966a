// Timestamps and times as text, and the byte copy of character or binary
// values into an application's binary buffer. Problems are posted to the
// listener, never thrown.
//
// Text: YYYY-MM-DD HH:MM:SS (a "-" before a negative year) and, when the
// fraction precision p is above 0 and the fraction is not zero (or
// in_keepZeroFraction is set), "." and the first p of its nine digits;
// digits beyond p are dropped, never rounded.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {

class IConversionListener;

class DateTimeTypesConversion {
public:
    // An application's timestamp into a SQL character value (no
    // terminator); the conversion functors' timestamp text. An invalid timestamp is 22008 and a target too short for
    // the whole text 22001 (nothing written, io_length unchanged); a
    // fraction with more significant digits than p is 22015.
    static void ConvertCTimestampToChar(const int16_t& in_year, const uint16_t& in_month,
                                        const uint16_t& in_day, const uint16_t& in_hour,
                                        const uint16_t& in_minute, const uint16_t& in_second,
                                        const uint32_t& in_fraction, int16_t in_fractionPrecision,
                                        char* out_target, int32_t& io_length,
                                        IConversionListener* in_listener,
                                        bool in_keepZeroFraction);

    // A SQL timestamp into an application buffer (terminated). io_length
    // becomes the whole text's length. A buffer that holds the text up to
    // its full stop gets as many fraction digits as fit (01004 when a cut
    // one is not 0); a shorter one gets nothing and 22003. A field too wide
    // for its slot raises "NumToStrConvFailed". The conversion functors'
    // timestamp text.
    static void ConvertTimestampToChar(const int16_t& in_year, const uint16_t& in_month,
                                       const uint16_t& in_day, const uint16_t& in_hour,
                                       const uint16_t& in_minute, const uint16_t& in_second,
                                       const uint32_t& in_fraction, int16_t in_fractionPrecision,
                                       char* out_target, int32_t& io_length,
                                       IConversionListener* in_listener, bool in_keepZeroFraction);

    // A SQL time (HH:MM:SS[.F]) into an application buffer, as above (a
    // negative length is no room); a fraction part with more significant
    // digits than p is also 01004. The conversion functors' time text.
    static void ConvertTimeToChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                  const uint16_t& in_second, const uint32_t& in_fraction,
                                  int16_t in_fractionPrecision, char* out_target,
                                  int32_t& io_length, IConversionListener* in_listener,
                                  bool in_keepZeroFraction);
};

class VariableTypesConversion {
public:
    // Copies min(source length, capacity) bytes, no terminator; io_length
    // becomes the source length, and a short buffer is 01004, as is a
    // negative source length (other than a marker), a part of a longer
    // value, read as its magnitude. A null target only reports the length.
    // The conversion functors' copy into C BINARY.
    static void ConvertSqlToCIdent(const void* in_source, const int32_t& in_sourceLength,
                                   void* out_target, int32_t& io_length,
                                   IConversionListener* in_listener);
};

}  // namespace Support
}  // namespace Talvik

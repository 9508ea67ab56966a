// The driver's readers of three server text forms: money amounts, dates and
// timestamps. Dates and timestamps are read at fixed positions, not by a
// general grammar; money keeps only its digits and its sign.
#pragma once

#include <cstdint>

#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace Talvik {
namespace PostgreSQLODBC {

// The server's text of the largest double, read as that double (not as the
// infinity its rounded digits would give).
constexpr const char PLENTH_MAX_DOUBLE[] = "1.79769313486232e+308";

class PGOConverterUtilities {
public:
    // Rewrites money text in place into plain decimal text ("-" when the text
    // holds "-", "(" or "[", then its digits, a "." before a final run of
    // exactly two digits when there are more digits before it, or of one or
    // two digits right after a "." or ",") and sets the new length; the bytes
    // after it are kept. A text whose plain form would be longer (its one
    // non-digit both sign and separator) is left as it is.
    static void ConvertCurrencyStringToDecimal(char* io_text, uint32_t& io_length);

    // The value of money text, rewritten on a copy (the caller's text is left
    // as it is); bad text throws with in_throwOnError, else the value is
    // marked invalid.
    static Support::TDWExactNumericType ConvertCurrencyStringToNumeric(const char* in_text,
                                                                      uint32_t in_length,
                                                                      bool in_throwOnError);

    // "YYYY-MM-DD", anything after it ignored except a final "BC" (negative
    // year); no range test. A failure throws "InvalidDateFormat" or
    // "InvalidDateValue" (22007) with in_throwOnError, else leaves year 32767
    // and month and day 65535.
    static void ConvertStringToDate(const char* in_text, uint32_t in_length,
                                    Support::TDWDate& out_date, bool in_throwOnError);

    // "YYYY-MM-DD HH:MM:SS[.F{1,9}][+ZZ|-ZZ][ BC]" or the date and one blank
    // (midnight); a whole-hour zone is dropped, not applied; no range test.
    // A failure throws "InvalidTimestampFormat" or "InvalidTimestampValue"
    // (22007) with in_throwOnError, else leaves year 32767 and every other
    // field all ones.
    static void ConvertStringToTimestamp(const char* in_text, uint32_t in_length,
                                         Support::TDWTimestamp& out_timestamp,
                                         bool in_throwOnError);

    // Where the zone offset of a text with a time zone lies: in a timestamp
    // the offset the timestamp parser drops after "YYYY-MM-DD HH:MM:SS[.F]"
    // ("+HH", "+HH:MM" or "+HH:MM:SS" before an optional " BC"), in a time
    // what follows the clock text "HH:MM:SS[.F]". A length of 0: no offset.
    struct ZoneOffset {
        int32_t m_at;
        int32_t m_length;
    };
    static ZoneOffset FindZoneOffset(const char* in_text, int32_t in_length, bool in_timestamp);

    // Removes the zone offset in place (a " BC" after it moves up); the new
    // length. The text is then the local date and time the parsers read,
    // and a text without an offset is left as it is.
    static int32_t DropZoneOffset(char* io_text, int32_t in_length, bool in_timestamp);
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

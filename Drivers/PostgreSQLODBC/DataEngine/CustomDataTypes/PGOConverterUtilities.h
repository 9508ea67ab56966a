// Readers of the server's money, date and timestamp texts. They read fixed
// positions and keep no state, so the bulk workers may call them at once.
#pragma once

#include <cstdint>

#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOConverterUtilities {
public:
    // Rewrites a money text in place into plain decimal text: only the digits
    // and the sign stay, and a trailing run of one or two digits after a
    // separator is the fraction. io_length becomes the new length; the bytes
    // after it are left as they were.
    static void ConvertCurrencyStringToDecimal(char* io_text, int32_t& io_length);

    // The value of a money text; the caller's text is not changed.
    static Support::TDWExactNumericType ConvertCurrencyStringToNumeric(const char* in_text,
                                                                       int32_t in_length,
                                                                       bool in_throwOnError);

    // "YYYY-MM-DD", then anything, an optional trailing "BC". On failure
    // throws 22007 or, without in_throwOnError, writes the invalid marker
    // (year 32767, the other fields at their maximum).
    static void ConvertStringToDate(const char* in_text, int32_t in_length, Support::TDWDate& out_date,
                                    bool in_throwOnError);

    // "YYYY-MM-DD HH:MM:SS[.F...]" with up to nine fraction digits, an
    // optional offset (+HH, +HH:MM or +HH:MM:SS, dropped: the wall-clock time
    // stays) and an optional " BC". Failures as for dates.
    static void ConvertStringToTimestamp(const char* in_text, int32_t in_length,
                                         Support::TDWTimestamp& out_timestamp,
                                         bool in_throwOnError);

    PGOConverterUtilities() = delete;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

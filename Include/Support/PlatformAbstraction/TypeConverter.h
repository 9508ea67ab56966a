// Readable text of raw values, without the conversion framework: for log
// lines and message parameters.
#pragma once

#include <cstdint>
#include <string>

#include "EncodingType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class SqlData;
class SqlDataTypeUtilities;

class TypeConverter {
public:
    // Writes exactly 2 * in_count upper-case hexadecimal digits (high nibble
    // first, no terminator) to out_hex, the bytes first to last or, with
    // in_reversed, last to first. out_hex must hold 2 * in_count characters.
    // Returns the position after the last digit written.
    static char* ConvertToHexString(const unsigned char* in_bytes, uint32_t in_count,
                                    char* out_hex, bool in_reversed);

    // The text of a value held in the in-memory form of its ODBC SQL type.
    // The maximum length bounds character and binary text; the precision is
    // the fraction precision of times and timestamps; the scale is not used;
    // the encoding applies to character data (ENC_INVALID: the database
    // encoding of the type's family). A null value gives the empty string.
    // A type without a text here (intervals, ...) throws "InvalidArgumentParam".
    static std::string ConvertToString(const SqlDataTypeUtilities& in_utilities,
                                       const void* in_value, int16_t in_sqlType,
                                       uint32_t in_length, uint32_t in_maxLength,
                                       int16_t in_precision, int16_t in_scale, bool in_isUnsigned,
                                       EncodingType in_encoding);
    // The same as a wide string (a null value gives the NULL string); times
    // are shown without their fraction, binary text is cut to the maximum.
    static talvik_wstring ConvertToWString(const SqlDataTypeUtilities& in_utilities,
                                           const void* in_value, int16_t in_sqlType,
                                           uint32_t in_length, uint32_t in_maxLength,
                                           int16_t in_precision, int16_t in_scale,
                                           bool in_isUnsigned, EncodingType in_encoding);
    // The whole value of a SQL value as UTF-8; empty for NULL or no bytes.
    static void ConvertToUTF8String(const SqlDataTypeUtilities& in_utilities, SqlData* in_source,
                                    std::string& out_text);

    TypeConverter() = delete;
};

// Decimal text of the integer types (unsigned reading by the flag) and the
// text of the floating-point types; any other code throws "InvalidArgumentParam".
std::string ConvertNumberToString(const void* in_value, int16_t in_sqlType, bool in_isUnsigned);
talvik_wstring ConvertNumberToWString(const void* in_value, int16_t in_sqlType, bool in_isUnsigned);

}  // namespace Support
}  // namespace Talvik

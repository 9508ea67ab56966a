// TalvikWStringHelper: hands one string value back to the application through
// a wide buffer, with the ODBC rules for lengths, termination and truncation.
#pragma once

#include <sqltypes.h>

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class IODBCStringConverter;
class IWarningListener;
}  // namespace Support

namespace ODBC {

class TalvikWStringHelper {
public:
    // Copies what fits of in_value (whole characters, terminated) into
    // out_buffer, in the driver manager's wide encoding. in_isLengthInChars says
    // whether in_bufferLength and *out_length count characters or bytes.
    // *out_length (when given) receives the full length of the value, even for a
    // null buffer. A cut copy posts 01004 "StrRightTruncWarn" on the listener
    // (when given) and sets *out_isTruncated (when given).
    // A negative length other than SQL_NTS with a buffer raises
    // InvalidArgumentException and writes nothing.
    // The buffer is untyped, not wchar_t*: wchar_t is 4 bytes on this
    // platform, while the driver manager's wide code units are 2 or 4 bytes.
    static void ExtractWStringForODBCReturnValue(const Support::talvik_wstring& in_value,
                                                 bool in_isLengthInChars, void* out_buffer,
                                                 SQLSMALLINT in_bufferLength,
                                                 SQLSMALLINT* out_length,
                                                 Support::IWarningListener* in_listener,
                                                 bool* out_isTruncated);
    static void ExtractWStringForODBCReturnValue(const Support::talvik_wstring& in_value,
                                                 bool in_isLengthInChars, void* out_buffer,
                                                 SQLINTEGER in_bufferLength,
                                                 SQLINTEGER* out_length,
                                                 Support::IWarningListener* in_listener,
                                                 bool* out_isTruncated);

    // The copy without the length cell.
    static void DoExtract(Support::IODBCStringConverter* in_converter,
                          const Support::talvik_wstring& in_value, bool in_isLengthInChars,
                          void* out_buffer, int in_bufferLength,
                          Support::IWarningListener* in_listener, bool* out_isTruncated);
};

}  // namespace ODBC
}  // namespace Talvik

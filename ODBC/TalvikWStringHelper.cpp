#include "TalvikWStringHelper.h"

#include <sqlext.h>

#include "IWarningListener.h"
#include "NumberConverter.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using namespace Support;

namespace {

IODBCStringConverter* Converter()
{
    TALVIK_ASSERT(Platform::s_platform);
    return Platform::s_platform->GetODBCStringConverter();
}

}  // namespace

void TalvikWStringHelper::ExtractWStringForODBCReturnValue(const talvik_wstring& in_value,
                                                           bool in_isLengthInChars,
                                                           void* out_buffer,
                                                           SQLSMALLINT in_bufferLength,
                                                           SQLSMALLINT* out_length,
                                                           IWarningListener* in_listener,
                                                           bool* out_isTruncated)
{
    IODBCStringConverter* converter = Converter();
    DoExtract(converter, in_value, in_isLengthInChars, out_buffer, in_bufferLength, in_listener,
              out_isTruncated);
    if (out_length) {
        // A longer value's length saturates the 16-bit cell, never wraps: a
        // wrapped length could be small or negative and tell the application
        // that the value fits its buffer when it was cut.
        const int length = converter->GetLengthAsSQLWCHARString(in_value, !in_isLengthInChars);
        *out_length = static_cast<SQLSMALLINT>(length > 32767 ? 32767 : length);
    }
}

void TalvikWStringHelper::ExtractWStringForODBCReturnValue(const talvik_wstring& in_value,
                                                           bool in_isLengthInChars,
                                                           void* out_buffer,
                                                           SQLINTEGER in_bufferLength,
                                                           SQLINTEGER* out_length,
                                                           IWarningListener* in_listener,
                                                           bool* out_isTruncated)
{
    IODBCStringConverter* converter = Converter();
    DoExtract(converter, in_value, in_isLengthInChars, out_buffer,
              static_cast<int>(in_bufferLength), in_listener, out_isTruncated);
    if (out_length)
        *out_length = converter->GetLengthAsSQLWCHARString(in_value, !in_isLengthInChars);
}

void TalvikWStringHelper::DoExtract(IODBCStringConverter* in_converter,
                                    const talvik_wstring& in_value, bool in_isLengthInChars,
                                    void* out_buffer, int in_bufferLength,
                                    IWarningListener* in_listener, bool* out_isTruncated)
{
    if (!out_buffer) {
        if (out_isTruncated)
            *out_isTruncated = false;
        return;
    }
    if (in_bufferLength < 0 && in_bufferLength != SQL_NTS) {
        TALVIK_THROW(InvalidArgumentException(
            SupportError(SI_ERR_INVALID_ARG),
            std::vector<talvik_wstring>{talvik_wstring(__FILE__),
                                        NumberConverter::ConvertInt32ToWString(__LINE__)}));
    }
    bool truncated = false;
    in_converter->ConvertWStringToSQLWCHARString(in_value, out_buffer, in_bufferLength,
                                                 !in_isLengthInChars, truncated);
    if (truncated && in_listener) {
        in_listener->PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, ODBC_ERROR,
                                 talvik_wstring("StrRightTruncWarn"), -1, -1);
    }
    if (out_isTruncated)
        *out_isTruncated = truncated;
}

}  // namespace ODBC
}  // namespace Talvik

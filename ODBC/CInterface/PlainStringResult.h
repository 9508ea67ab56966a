// The template body of DeliverPlainStringResult (CInterfaceUtilities.h) and
// the widening of a plain text value that the plain setters share.
#pragma once

#include <memory>
#include <vector>

#include "CInterfaceUtilities.h"
#include "DiagManager.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "TalvikNumberCast.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

template <class LengthT, class Call>
SQLRETURN DeliverPlainStringResult(DiagManager& in_diagnostics, Support::EncodingType in_appEncoding,
                                   SQLPOINTER out_value, LengthT in_bufferLength, LengthT* io_length,
                                   bool in_lengthInChars, int64_t in_wideLimit, Call in_call)
{
    const int32_t unitWidth =
        Support::EncodingInfo::GetNumBytesInCodeUnit(Support::talvik_wstring::s_driverManagerEncoding);
    // Left unfilled, so that a large buffer costs no more than the value;
    // its first units are zero, so a result of length 0 reads as empty text.
    std::unique_ptr<uint32_t[]> wide;
    SQLRETURN rc;
    if (!out_value) {
        rc = in_call(nullptr, in_bufferLength);
    } else {
        int64_t wideLength = Support::Platform::s_platform->GetODBCStringConverter()->GetSQLCHARToSQLWCHARMaxBufferLength(
            static_cast<const unsigned char*>(out_value), int(in_bufferLength), !in_lengthInChars, false);
        if (wideLength > in_wideLimit)
            wideLength = in_wideLimit;
        const int64_t bytes = in_lengthInChars ? wideLength * unitWidth : wideLength;
        wide.reset(new uint32_t[size_t(bytes) / sizeof(uint32_t) + 2]);
        wide[0] = wide[1] = 0;
        rc = in_call(wide.get(), LengthT(wideLength));
    }
    if (io_length && !in_lengthInChars)
        *io_length = LengthT(*io_length / unitWidth);
    if (!out_value || !SQL_SUCCEEDED(rc))
        return rc;
    bool truncated = false;
    int32_t converted = 0;
    CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
        reinterpret_cast<const SQLWCHAR*>(wide.get()), SQL_NTS, static_cast<SQLCHAR*>(out_value),
        int32_t(in_bufferLength), &converted, !in_lengthInChars, in_appEncoding, truncated);
    if (io_length && *io_length < converted)
        *io_length = sizeof(LengthT) < sizeof(int32_t) ? LengthT(SaturateToSmallInt(converted)) : LengthT(converted);
    if (!truncated)
        return rc;
    in_diagnostics.PostWarning(Support::DIAG_STR_RIGHT_TRUNC_WARNING, 1,
                               Support::talvik_wstring("StrRightTruncWarn"), -1, -1);
    return SQL_SUCCESS_WITH_INFO;
}

// A plain text value (application ANSI encoding; bytes or SQL_NTS) as wide
// text in the driver manager's encoding into io_wide, terminated; returns its
// byte length without the terminator. A negative length other than SQL_NTS is
// HY090 "InvalidStrOrBuffLen"; a text that does not fit (a conversion fault)
// is HY000 "InputStringToUnicodeConvErr". The bound past 2147483647 bytes is
// "NumberCastError", or the largest length when in_capBound.
inline int32_t WidenPlainText(const SQLCHAR* in_text, int32_t in_length, bool in_capBound,
                              std::vector<uint32_t>& io_wide)
{
    const int64_t bound = int64_t(Support::Platform::s_platform->GetODBCStringConverter()
                                      ->GetSQLCHARToSQLWCHARMaxBufferLength(in_text, in_length, true, true));
    int32_t bytes;
    if (bound > 2147483647 && in_capBound)
        bytes = 2147483647;
    else
        bytes = TALVIK_NUMBER_CAST(int32_t, bound);
    io_wide.assign(size_t(bytes) / sizeof(uint32_t) + 1, 0);
    bool truncated = false;
    const int32_t written = CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(
        in_text, in_length, reinterpret_cast<SQLWCHAR*>(io_wide.data()), bytes, true, truncated);
    if (truncated)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, 1,
                                             Support::talvik_wstring("InputStringToUnicodeConvErr")));
    return written;
}

}  // namespace ODBC
}  // namespace Talvik

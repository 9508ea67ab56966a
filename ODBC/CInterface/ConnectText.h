// The plain connect bodies' text handling, shared by SQLConnectTask,
// SQLDriverConnectTask and SQLBrowseConnectTask: a plain input text made
// wide in a buffer owned for one call, the wide buffer behind a plain output
// buffer, and the delivery of the connection's wide result into it; and the
// wide tasks' own copies of what the driver manager handed them.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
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
namespace ConnectText {


// The most wide code units a plain output buffer maps to. A larger buffer is
// used up to this capacity rather than refused: every plain buffer length an
// application may give (up to 32767) is valid, and under UTF-16 a length
// above 16383 would otherwise fail a connection that works.
constexpr int64_t MAX_WIDE_CAPACITY = 32767;

// The range-tested cast of a plain connect body: a failure names the task's
// DoSynchronously and its file (in_file), as the task's record.
template <typename T, typename S>
T BodyCast(S in_value, const char* in_file, long in_line)
{
    return Support::Impl::talvik_number_cast_Impl<T, S>()(in_value, &Support::Impl::ThrowErrorBehavior<T, S>,
                                                           "DoSynchronously", in_file, in_line);
}

// A plain input text as wide text in the driver manager's encoding: a buffer
// owned for one call, or the null text with the application's length.
class WideInput {
public:
    // in_file: the task's file, for the cast failures. in_sent: the text goes
    // to the server (a connection string, a user name or a password), so
    // text not valid in the application's encoding is 22018, never sent with
    // U+FFFD in its place.
    WideInput(const SQLCHAR* in_text, SQLSMALLINT in_length, const char* in_file, bool in_sent = true)
        : m_text(nullptr), m_length(in_length)
    {
        if (!in_text)
            return;
        if (in_sent)
            CInterfaceUtilities::CheckSQLCHARText(in_text, in_length);
        Support::IODBCStringConverter* converter = Support::Platform::s_platform->GetODBCStringConverter();
        const int32_t units = BodyCast<int32_t>(
            converter->GetSQLCHARToSQLWCHARMaxBufferLength(in_text, in_length, false, true), in_file, __LINE__);
        m_buffer.assign(size_t(units) + 1, 0);
        bool truncated = false;
        const int32_t written = CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(
            in_text, in_length, reinterpret_cast<SQLWCHAR*>(m_buffer.data()), units, false, truncated);
        // The wide entry takes its length as SQLSMALLINT. A longer text is
        // refused as the application's bad length (HY090) rather than with
        // the range-tested cast's "NumberCastError": that record shows the
        // value's type codes and the driver's source line to the user, where
        // bad input must get a clear ODBC diagnostic. Nothing is connected.
        if (written > SHRT_MAX)
            TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1,
                                                 Support::talvik_wstring("InvalidStrOrBuffLen")));
        m_length = static_cast<SQLSMALLINT>(written);
        if (truncated)
            TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, 1, Support::talvik_wstring("InputStringToUnicodeConvErr")));
        m_text = reinterpret_cast<SQLWCHAR*>(m_buffer.data());
    }
    SQLWCHAR* Text() { return m_text; }
    SQLSMALLINT Length() const { return m_length; }

private:
    std::vector<uint32_t> m_buffer;  // wide enough for any code unit
    SQLWCHAR* m_text;
    SQLSMALLINT m_length;
};

// The wide buffer behind a plain output buffer of in_bufferLength bytes, of at
// most MAX_WIDE_CAPACITY code units; a null output gives a null buffer.
class WideOutput {
public:
    WideOutput(SQLCHAR* in_buffer, SQLSMALLINT in_bufferLength) : m_capacity(in_bufferLength)
    {
        if (!in_buffer)
            return;
        const int64_t units = Support::Platform::s_platform->GetODBCStringConverter()
                                  ->GetSQLCHARToSQLWCHARMaxBufferLength(in_buffer, in_bufferLength, false, false);
        m_capacity = SQLSMALLINT(units > MAX_WIDE_CAPACITY ? MAX_WIDE_CAPACITY : units);
        m_buffer.assign(size_t(m_capacity) + 1, 0);
    }
    SQLWCHAR* Buffer() { return m_buffer.empty() ? nullptr : reinterpret_cast<SQLWCHAR*>(m_buffer.data()); }
    SQLSMALLINT Capacity() const { return m_capacity; }

private:
    std::vector<uint32_t> m_buffer;
    SQLSMALLINT m_capacity;
};

// The connection's wide result back into the application's plain buffer: the
// larger of the wide and the byte length is reported; a cut posts 01004 and
// turns SQL_SUCCESS into SQL_SUCCESS_WITH_INFO.
inline SQLRETURN DeliverConnectionString(Connection& io_connection, WideOutput& in_wide, SQLCHAR* out_buffer,
                                  SQLSMALLINT in_bufferLength, SQLSMALLINT* io_length, SQLRETURN in_rc)
{
    if (!out_buffer || 0 == in_bufferLength)
        return in_rc;
    bool truncated = false;
    int32_t converted = 0;
    CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(in_wide.Buffer(), SQL_NTS, out_buffer,
                                                            in_bufferLength, &converted, false,
                                                            io_connection.GetAppCharEncoding(), truncated);
    if (io_length && *io_length < converted)
        *io_length = SaturateToSmallInt(converted);
    if (!truncated)
        return in_rc;
    io_connection.GetDiagManager().PostWarning(Support::DIAG_STR_RIGHT_TRUNC_WARNING, 1,
                                               Support::talvik_wstring("StrRightTruncWarn"), -1, -1);
    return SQL_SUCCESS == in_rc ? SQL_SUCCESS_WITH_INFO : in_rc;
}

// The plain body of driver-connect and browse-connect around the wide call
// in_call(input, input length, output, output capacity). A negative buffer
// length is HY090 before anything is read (for browse only with an output
// buffer); the result is copied back on success, and for browse on
// SQL_NEED_DATA too.
template <class Call>
SQLRETURN RunPlainConnectString(Connection& io_connection, SQLCHAR* in_text, SQLSMALLINT in_textLength,
                                SQLCHAR* out_buffer, SQLSMALLINT in_bufferLength, SQLSMALLINT* io_length,
                                bool in_isBrowse, Call in_call)
{
    if (in_bufferLength < 0 && (out_buffer || (in_text && !in_isBrowse)))
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1, Support::talvik_wstring("InvalidStrOrBuffLen")));
    WideInput input(in_text, in_textLength,
                    in_isBrowse ? "CInterface/SQLBrowseConnectTask" : "CInterface/SQLDriverConnectTask");
    WideOutput output(out_buffer, in_bufferLength);
    const SQLRETURN rc = in_call(input.Text(), input.Length(), output.Buffer(), output.Capacity());
    if (!SQL_SUCCEEDED(rc) && !(in_isBrowse && SQL_NEED_DATA == rc))
        return rc;
    return DeliverConnectionString(io_connection, output, out_buffer, in_bufferLength, io_length, rc);
}


// The text of a non-null wide input of length 0: the task's copy holds no
// array then, and the connection must still see a text, not the null one.
inline SQLWCHAR* EmptyWideText()
{
    static uint32_t s_empty = 0;
    return reinterpret_cast<SQLWCHAR*>(&s_empty);
}

// A wide task's own copy of an input text: io_text and io_length are
// replaced by the copy and its length in code units. A null text stays null
// with the application's length.
inline void CopyInputText(SQLWCHAR*& io_text, SQLSMALLINT& io_length, Support::AutoArrayPtr<unsigned char>& io_copy)
{
    const int32_t length = CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(io_text, io_length, io_copy);
    if (!io_text)
        return;
    // Past SQLSMALLINT: HY090, as the plain bodies answer (see WideInput).
    if (length > SHRT_MAX)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1,
                                             Support::talvik_wstring("InvalidStrOrBuffLen")));
    io_length = static_cast<SQLSMALLINT>(length);
    io_text = io_copy.Get() ? reinterpret_cast<SQLWCHAR*>(io_copy.Get()) : EmptyWideText();
}

// A wide task's own output: a buffer of BufferLength code units when the
// application gave one with room (the connection writes the result there),
// and its own length, which the connection always writes.
template <class Parameters>
void OwnOutput(Parameters& io_parameters, Support::AutoArrayPtr<unsigned char>& io_buffer,
               SQLSMALLINT& io_length)
{
    if (io_parameters.m_outConnectionString && io_parameters.m_bufferLength > 0) {
        const uint32_t width =
            Support::EncodingInfo::GetNumBytesInCodeUnit(Support::talvik_wstring::s_driverManagerEncoding);
        io_buffer.Resize(uint32_t(io_parameters.m_bufferLength) * width);
        std::fill(io_buffer.Get(), io_buffer.Get() + io_buffer.GetLength(), 0);
        io_parameters.m_outConnectionString = reinterpret_cast<SQLWCHAR*>(io_buffer.Get());
    }
    io_length = 0;
    io_parameters.m_stringLength2Ptr = &io_length;
}

// A finished wide task's result handed to the polling call (in_poll): the
// code, and for SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and SQL_NEED_DATA the
// result's length and text. The text held is what the connection wrote, cut
// to the task's own capacity (in_made: the parameters the task was made
// with); a polling buffer smaller than that one that cuts it again posts
// 01004 and turns SQL_SUCCESS into SQL_SUCCESS_WITH_INFO.
template <class Parameters>
SQLRETURN CollectOutput(Connection& io_connection, SQLRETURN in_rc, const Parameters& in_made,
                        const Support::AutoArrayPtr<unsigned char>& in_buffer, SQLSMALLINT in_length,
                        Parameters& io_poll)
{
    if (SQLUSMALLINT(in_rc) >= 2 && SQL_NEED_DATA != in_rc)
        return in_rc;
    if (io_poll.m_stringLength2Ptr)
        *io_poll.m_stringLength2Ptr = in_length;
    if (!in_buffer.Get() || !io_poll.m_outConnectionString || io_poll.m_bufferLength <= 0)
        return in_rc;
    int32_t held = in_length < in_made.m_bufferLength ? in_length : in_made.m_bufferLength - 1;
    if (held < 0)
        held = 0;
    bool truncated = false;
    CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(in_buffer, held, io_poll.m_outConnectionString,
                                                           io_poll.m_bufferLength, false, truncated, true);
    if (!truncated || io_poll.m_bufferLength >= in_made.m_bufferLength)
        return in_rc;
    io_connection.GetDiagManager().PostWarning(Support::DIAG_STR_RIGHT_TRUNC_WARNING, 1,
                                               Support::talvik_wstring("StrRightTruncWarn"), -1, -1);
    return SQL_SUCCESS == in_rc ? SQL_SUCCESS_WITH_INFO : in_rc;
}

}  // namespace ConnectText
}  // namespace ODBC
}  // namespace Talvik

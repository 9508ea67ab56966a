#include "CInterfaceUtilities.h"

#include <sqlext.h>

#include <cstring>
#include <string>

#include "Connection.h"
#include "Descriptor.h"
#include "DiagManager.h"
#include "Driver.h"
#include "Environment.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "talvik_wstring.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

DiagManager* CInterfaceUtilities::GetDiagManager(Driver& in_driver, SQLSMALLINT in_handleType,
                                                 SQLHANDLE in_handle)
{
    switch (in_handleType) {
    case SQL_HANDLE_ENV: {
        Environment* environment = in_driver.GetEnvironment(in_handle);
        return environment ? &environment->GetDiagManager() : nullptr;
    }
    case SQL_HANDLE_DBC: {
        Connection* connection = in_driver.GetConnectionHandleMap().MapConnectionHandle(in_handle);
        return connection ? &connection->GetDiagManager() : nullptr;
    }
    case SQL_HANDLE_DESC: {
        Descriptor* descriptor = in_driver.GetDescriptor(in_handle);
        return descriptor ? &descriptor->GetDiagManager() : nullptr;
    }
    default:
        // Statement handles come with the statement object.
        return nullptr;
    }
}

SQLRETURN CInterfaceUtilities::DoGetDiagFieldW(SQLSMALLINT in_handleType, SQLHANDLE in_handle,
                                               SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                                               SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                                               SQLSMALLINT* out_length)
{
    if (SQL_HANDLE_STMT != in_handleType &&
        (SQL_DIAG_ROW_NUMBER == in_diagIdentifier || SQL_DIAG_COLUMN_NUMBER == in_diagIdentifier)) {
        TALVIK_TRACE(1, "HandleType: %d, DiagIdentifier: %d", in_handleType, in_diagIdentifier);
        return SQL_ERROR;
    }
    DiagManager* diagnostics = GetDiagManager(*Driver::GetDriverUnchecked(), in_handleType, in_handle);
    if (!diagnostics)
        return SQL_INVALID_HANDLE;
    return diagnostics->SQLGetDiagFieldW(in_recNumber, in_diagIdentifier, out_value, in_bufferLength,
                                         out_length);
}

SQLRETURN CInterfaceUtilities::DoGetDiagRecW(SQLSMALLINT in_handleType, SQLHANDLE in_handle,
                                             SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState,
                                             SQLINTEGER* out_nativeError, SQLWCHAR* out_message,
                                             SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
{
    DiagManager* diagnostics = GetDiagManager(*Driver::GetDriverUnchecked(), in_handleType, in_handle);
    if (!diagnostics)
        return SQL_INVALID_HANDLE;
    return diagnostics->SQLGetDiagRecW(in_recNumber, out_sqlState, out_nativeError, out_message,
                                       in_bufferLength, out_length);
}

void CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
    const SQLWCHAR* in_text, int32_t in_textLength, SQLCHAR* out_buffer, int32_t in_capacity,
    int32_t* out_length, bool in_isLengthInBytes, Support::EncodingType, bool& out_isTruncated)
{
    if (!out_buffer)
        return;
    Support::talvik_wstring text("");
    if (in_text) {
        Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
            in_text, in_textLength, in_isLengthInBytes, text, false);
    }
    const std::string bytes = text.GetAsAnsiString(Support::talvik_wstring::s_appCharEncoding);
    const int64_t length = static_cast<int64_t>(bytes.size());
    if (out_length)
        *out_length = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    if (in_capacity <= 0) {
        out_isTruncated = true;
        return;
    }
    if (length + 1 > in_capacity) {
        out_isTruncated = true;
        std::memcpy(out_buffer, bytes.data(), static_cast<size_t>(in_capacity - 1));
        out_buffer[in_capacity - 1] = 0;
        return;
    }
    out_isTruncated = false;
    std::memcpy(out_buffer, bytes.data(), static_cast<size_t>(length));
    out_buffer[length] = 0;
}

}  // namespace ODBC
}  // namespace Talvik

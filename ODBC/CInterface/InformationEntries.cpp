// The inline connection exports that answer questions: connection attributes,
// the supported functions and the information types. The plain forms of the
// two that return text convert the connection's wide answer.
#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "AttributeType.h"
#include "CInterfaceState.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "ConnectionAttributes.h"
#include "ConnectionAttributesInfo.h"
#include "EntryFrame.h"
#include "ErrorException.h"
#include "NumberConverter.h"
#include "PlainStringResult.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

// Answers questions about a connection by running a lambda on it through RunInlineExport. The
// plain getters first decide whether the answer is text: a non-text answer goes straight into the
// application's buffer, while text passes through DeliverPlainStringResult, which lends the
// connection a wide buffer and converts what it wrote. Two exports also clear an output afterwards
// when the handle was invalid.
#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Talvik::ODBC;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

namespace {

// Shared by both plain getters; one throws it, the other posts it itself.
ErrorException BufferLengthError()
{
    return ErrorException(Talvik::Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1, talvik_wstring("InvalidStrOrBuffLen"));
}

}  // namespace

TALVIK_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                  SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    // The lambda captures the arguments by reference, which holds because it runs before this
    // export returns.
    return RunInlineExport<Connection>(
        "SQLGetConnectAttr", SQL_API_SQLGETCONNECTATTR, ConnectionHandle, true, [&](Connection& io_connection) {
            if (!CInterfaceUtilities::IsStringConnectAttribute(io_connection, Attribute))
                return io_connection.SQLGetConnectAttr(Attribute, Value, BufferLength, StringLength);
            // A null Value only asks for the length, so its BufferLength is not checked; with a
            // buffer, a negative length must not reach the sizing of the wide one.
            if (Value && BufferLength < 0)
                TALVIK_THROW(BufferLengthError());
            // The false marks lengths as bytes. With two-byte code units, a wide length of 20
            // becomes 10, and is raised to 12 if the converted text takes 12 bytes.
            return DeliverPlainStringResult<SQLINTEGER>(
                io_connection.GetDiagManager(), io_connection.GetAppCharEncoding(), Value, BufferLength,
                StringLength, false, 2147483647,
                [&](void* out_wide, SQLINTEGER in_wideLength) {
                    // The connection writes its wide length through the same StringLength that
                    // DeliverPlainStringResult then rescales, so both must get the same pointer.
                    return io_connection.SQLGetConnectAttr(Attribute, out_wide, in_wideLength, StringLength);
                });
        });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                   SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    return RunInlineExport<Connection>("SQLGetConnectAttrW", SQL_API_SQLGETCONNECTATTR, ConnectionHandle, false,
                               [&](Connection& io_connection) {
                                   return io_connection.SQLGetConnectAttr(Attribute, Value, BufferLength,
                                                                          StringLength);
                               });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId,
                                                SQLUSMALLINT* Supported)
{
    const SQLRETURN rc = RunInlineExport<Connection>(
        "SQLGetFunctions", SQL_API_SQLGETFUNCTIONS, ConnectionHandle, false,
        [&](Connection& io_connection) { return io_connection.SQLGetFunctions(FunctionId, Supported); });
    // A caller that ignores the return code then reads "not supported" instead of a leftover
    // value. Just one element is written, as Supported may point at a single value.
    if (SQL_INVALID_HANDLE == rc && Supported)
        *Supported = 0;
    return rc;
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
                                           SQLSMALLINT BufferLength, SQLSMALLINT* StringLength)
{
    // The return type is spelled out because SQL_ERROR is an int constant, which would conflict
    // with the SQLRETURN of the other returns.
    return RunInlineExport<Connection>(
        "SQLGetInfo", SQL_API_SQLGETINFO, ConnectionHandle, true, [&](Connection& io_connection) -> SQLRETURN {
            if (Talvik::Support::ATTR_WSTRING != CInterfaceUtilities::GetInfoSqlType(InfoType))
                return io_connection.SQLGetInfoW(InfoType, InfoValue, BufferLength, StringLength);
            // Unlike in SQLGetConnectAttr, a negative length fails here even when InfoValue is
            // null.
            if (BufferLength < 0) {
                io_connection.GetDiagManager().PostError(BufferLengthError());
                return SQL_ERROR;
            }
            // The cap of 32767 keeps the wide length within SQLSMALLINT: an estimate of 40000
            // bytes is cut to 32767 instead of wrapping negative.
            return DeliverPlainStringResult<SQLSMALLINT>(
                io_connection.GetDiagManager(), io_connection.GetAppCharEncoding(), InfoValue, BufferLength,
                StringLength, false, 32767, [&](void* out_wide, SQLSMALLINT in_wideLength) {
                    return io_connection.SQLGetInfoW(InfoType, out_wide, in_wideLength, StringLength);
                });
        });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
                                            SQLSMALLINT BufferLength, SQLSMALLINT* StringLength)
{
    const SQLRETURN rc = RunInlineExport<Connection>("SQLGetInfoW", SQL_API_SQLGETINFO, ConnectionHandle, false,
                                             [&](Connection& io_connection) {
                                                 return io_connection.SQLGetInfoW(InfoType, InfoValue, BufferLength,
                                                                                  StringLength);
                                             });
    // Just the length is cleared for an invalid handle; InfoValue is left as it was.
    if (SQL_INVALID_HANDLE == rc && StringLength)
        *StringLength = 0;
    return rc;
}

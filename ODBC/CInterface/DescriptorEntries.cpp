// The descriptor exports, all inline: each finds the descriptor behind the
// handle and runs one of its operations. The plain forms convert the string
// fields between the application's 8-bit text and the wide operation.
#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "CInterfaceState.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "Descriptor.h"
#include "DescriptorHelper.h"
#include "Driver.h"
#include "EntryFrame.h"
#include "ErrorException.h"
#include "PlainStringResult.h"
#include "TalvikAssert.h"
#include "talvik_wstring.h"

#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Talvik::ODBC;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

namespace {

// A negative length for a string read, posted beside the records already there.
SQLRETURN RefuseBufferLength(Descriptor& io_descriptor)
{
    io_descriptor.GetDiagManager().PostError(
        ErrorException(Talvik::Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1, talvik_wstring("InvalidStrOrBuffLen")));
    return SQL_ERROR;
}

Talvik::Support::EncodingType AppEncoding(const Descriptor& in_descriptor)
{
    Connection* conn = in_descriptor.GetParentConnection();
    TALVIK_ASSERT(conn);
    return conn->GetAppCharEncoding();
}

}  // namespace

TALVIK_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC SourceDescHandle, SQLHDESC TargetDescHandle)
{
    if (!TALVIK_CHECK_DRIVER_STATE("SQLCopyDesc"))
        return SQL_ERROR;
    FPExceptionDisabler fpGuard;
    ProfileLogger profile("SQLCopyDesc");
    EventHandlerHelper events(SQL_API_SQLCOPYDESC);
    try {
        Driver* driver = Driver::GetDriverUnchecked();
        Descriptor* target = driver->GetDescriptor(TargetDescHandle);
        Descriptor* source = driver->GetDescriptor(SourceDescHandle);
        if (!target || !source) {
            LogCInterfaceError("SQLCopyDesc", "Invalid descriptor handle.");
            return SQL_INVALID_HANDLE;
        }
        StartFunctionEvent(events, *source);
        return target->SQLCopyDesc(source);
    } catch (...) {
        return ReportCurrentException<Descriptor>(TargetDescHandle, "SQLCopyDesc");
    }
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                                SQLSMALLINT FieldIdentifier, SQLPOINTER Value, SQLINTEGER BufferLength,
                                                SQLINTEGER* StringLength)
{
    TALVIK_INLINE_EXPORT(
        Descriptor, "SQLGetDescField", SQL_API_SQLGETDESCFIELD, DescriptorHandle, true,
        [&](Descriptor& io_descriptor) -> SQLRETURN {
            if (!DescriptorHelper::IsStringField(FieldIdentifier))
                return io_descriptor.SQLGetDescFieldW(RecNumber, FieldIdentifier, Value, BufferLength, StringLength);
            if (BufferLength < 0)
                return RefuseBufferLength(io_descriptor);
            return DeliverPlainStringResult<SQLINTEGER>(
                io_descriptor.GetDiagManager(), AppEncoding(io_descriptor), Value, BufferLength, StringLength, false,
                32767, [&](void* out_wide, SQLINTEGER in_wideLength) {
                    return io_descriptor.SQLGetDescFieldW(RecNumber, FieldIdentifier, out_wide, in_wideLength,
                                                          StringLength);
                });
        });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                                 SQLSMALLINT FieldIdentifier, SQLPOINTER Value,
                                                 SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    TALVIK_INLINE_EXPORT(Descriptor, "SQLGetDescFieldW", SQL_API_SQLGETDESCFIELD, DescriptorHandle, false,
                         [&](Descriptor& io_descriptor) {
                             return io_descriptor.SQLGetDescFieldW(RecNumber, FieldIdentifier, Value, BufferLength,
                                                                   StringLength);
                         });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLCHAR* Name,
                                              SQLSMALLINT BufferLength, SQLSMALLINT* StringLength, SQLSMALLINT* Type,
                                              SQLSMALLINT* SubType, SQLLEN* Length, SQLSMALLINT* Precision,
                                              SQLSMALLINT* Scale, SQLSMALLINT* Nullable)
{
    TALVIK_INLINE_EXPORT(
        Descriptor, "SQLGetDescRec", SQL_API_SQLGETDESCREC, DescriptorHandle, true,
        [&](Descriptor& io_descriptor) -> SQLRETURN {
            if (Name && BufferLength < 0)
                return RefuseBufferLength(io_descriptor);
            return DeliverPlainStringResult<SQLSMALLINT>(
                io_descriptor.GetDiagManager(), AppEncoding(io_descriptor), Name, BufferLength, StringLength, true,
                32767, [&](void* out_wide, SQLSMALLINT in_wideLength) {
                    return io_descriptor.SQLGetDescRecW(RecNumber, static_cast<SQLWCHAR*>(out_wide), in_wideLength,
                                                        StringLength, Type, SubType, Length, Precision, Scale,
                                                        Nullable);
                });
        });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLWCHAR* Name,
                                               SQLSMALLINT BufferLength, SQLSMALLINT* StringLength, SQLSMALLINT* Type,
                                               SQLSMALLINT* SubType, SQLLEN* Length, SQLSMALLINT* Precision,
                                               SQLSMALLINT* Scale, SQLSMALLINT* Nullable)
{
    const SQLRETURN rc = [&]() -> SQLRETURN {
        TALVIK_INLINE_EXPORT(Descriptor, "SQLGetDescRecW", SQL_API_SQLGETDESCREC, DescriptorHandle, false,
                             [&](Descriptor& io_descriptor) {
                                 return io_descriptor.SQLGetDescRecW(RecNumber, Name, BufferLength, StringLength,
                                                                     Type, SubType, Length, Precision, Scale,
                                                                     Nullable);
                             });
    }();
    if (SQL_INVALID_HANDLE == rc) {
        for (SQLSMALLINT* cell : {StringLength, Type, SubType, Precision, Scale, Nullable})
            if (cell)
                *cell = 0;
        if (Length)
            *Length = 0;
    }
    return rc;
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                                SQLSMALLINT FieldIdentifier, SQLPOINTER Value, SQLINTEGER BufferLength)
{
    TALVIK_INLINE_EXPORT(
        Descriptor, "SQLSetDescField", SQL_API_SQLSETDESCFIELD, DescriptorHandle, true,
        [&](Descriptor& io_descriptor) {
            if (!DescriptorHelper::IsStringField(FieldIdentifier) || !Value)
                return io_descriptor.SQLSetDescFieldW(RecNumber, FieldIdentifier, Value, BufferLength);
            std::vector<uint32_t> wide;
            const int32_t bytes = WidenPlainText(static_cast<const SQLCHAR*>(Value), BufferLength, true, wide);
            return io_descriptor.SQLSetDescFieldW(RecNumber, FieldIdentifier, wide.data(), bytes);
        });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                                 SQLSMALLINT FieldIdentifier, SQLPOINTER Value,
                                                 SQLINTEGER BufferLength)
{
    TALVIK_INLINE_EXPORT(Descriptor, "SQLSetDescFieldW", SQL_API_SQLSETDESCFIELD, DescriptorHandle, false,
                         [&](Descriptor& io_descriptor) {
                             return io_descriptor.SQLSetDescFieldW(RecNumber, FieldIdentifier, Value, BufferLength);
                         });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT Type,
                                              SQLSMALLINT SubType, SQLLEN Length, SQLSMALLINT Precision,
                                              SQLSMALLINT Scale, SQLPOINTER Data, SQLLEN* StringLength,
                                              SQLLEN* Indicator)
{
    TALVIK_INLINE_EXPORT(Descriptor, "SQLSetDescRec", SQL_API_SQLSETDESCREC, DescriptorHandle, false,
                         [&](Descriptor& io_descriptor) {
                             return io_descriptor.SQLSetDescRec(RecNumber, Type, SubType, Length, Precision, Scale,
                                                                Data, StringLength, Indicator);
                         });
}

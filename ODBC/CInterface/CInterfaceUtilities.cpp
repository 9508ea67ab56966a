/*
 * Moves text across the ODBC boundary, reads a handle's diagnostics and answers type questions for
 * the information, attribute and catalog calls. Nothing here keeps state of its own: handles are
 * looked up in the driver, and the encodings come from the process-wide settings in
 * talvik_wstring. Conversions go through the platform's string converter, apart from a short cut
 * for seven-bit wide text. The Check functions belong before a conversion, since they throw where
 * it would substitute characters. The two driver-manager copies are a pair: one takes the
 * application's text into a task's own array, the other delivers a task's array to the application
 * within its capacity.
 */
#include "CInterfaceUtilities.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "AttributeErrors.h"
#include "CatalogFunctionUtilities.h"
#include "Connection.h"
#include "ConnectionAttributes.h"
#include "ConnectionAttributesInfo.h"
#include "NumberConverter.h"
#include "Descriptor.h"
#include "DiagManager.h"
#include "Driver.h"
#include "EncodingInfo.h"
#include "Environment.h"
#include "ErrorException.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "Statement.h"
#include "StatementAttributes.h"
#include "TalvikAbort.h"
#include "Variant.h"
#include "WideStringConverter.h"
#include "talvik_wstring.h"
#include "trace.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {

// The count of units before the first NUL unit (at most in_limit), or
// SIZE_MAX when one of them is not seven-bit.
template <typename TUnit>
size_t SevenBitUnits(const unsigned char* in_bytes, size_t in_limit)
{
    // With in_limit at SIZE_MAX the scan has no bound but the text itself: it ends at the NUL or
    // at the first unit of 0x80 or more.
    for (size_t count = 0; count < in_limit; ++count) {
        TUnit unit;
        // Copied out rather than read through a cast pointer, so the text need not be aligned for
        // TUnit.
        std::memcpy(&unit, in_bytes + count * sizeof(TUnit), sizeof(TUnit));
        // Tested before the range, so what lies behind the NUL is never looked at and cannot spoil
        // the answer.
        if (!unit)
            return count;
        if (unit >= 0x80)
            return SIZE_MAX;
    }
    return in_limit;
}

// The narrow form of wide text whose every unit is seven-bit, in an
// application encoding that writes such text byte for byte: one pass over
// the units, where the wide road makes a string of them and converts it
// again. False (out_bytes untouched) for any other text or encoding.
bool NarrowSevenBitText(const SQLWCHAR* in_text, int32_t in_textLength, bool in_isLengthInBytes,
                        std::string& out_bytes)
{
    // In an encoding that writes seven-bit text in another form, taking one byte from each unit
    // would give wrong output, so the converter must do it.
    if (!Support::EncodingInfo::WritesSevenBitUnitsAsBytes(Support::talvik_wstring::s_appCharEncoding))
        return false;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Two widths are handled, and only in little-endian form on a little-endian host: then the
    // unit read by SevenBitUnits has its value in its first byte, which the copy below relies on.
    const Support::EncodingType wide = Support::talvik_wstring::s_driverManagerEncoding;
    size_t width = 0;
    if (wide == Support::ENC_UTF_16LE)
        width = 2;
    else if (wide == Support::ENC_UTF_32LE)
        width = 4;
    else
        return false;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in_text);
    size_t limit = SIZE_MAX;
    if (in_textLength != SQL_NTS) {
        // The negative test has to come first: width is unsigned, so the remainder would otherwise
        // be taken of a huge number. A byte count that ends inside a unit, such as 10 bytes at
        // width 4, is left to the converter.
        if (in_textLength < 0 || (in_isLengthInBytes && in_textLength % width != 0))
            return false;
        // From here the limit counts units in both forms: 10 bytes at width 2 become 5 units,
        // while a length of 10 units stays 10.
        limit = in_isLengthInBytes ? size_t(in_textLength) / width : size_t(in_textLength);
        // What the wide road refuses as a length it goes on to refuse.
        if (limit * width > 0x7FFFFFFF)
            return false;
    }
    // Up to the first NUL unit, as the wide road reads it.
    const size_t count = width == 2 ? SevenBitUnits<uint16_t>(bytes, limit)
                                    : SevenBitUnits<uint32_t>(bytes, limit);
    // SIZE_MAX is the not-seven-bit mark here, not a length; it must be caught before the string
    // is made.
    if (count == SIZE_MAX)
        return false;
    std::string out(count, '\0');
    // The first byte of a little-endian unit is its low one: 'A' in UTF-16 is 41 00, and 41 is
    // taken. The bytes dropped are zero because the unit was found to be below 0x80.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<char>(bytes[i * width]);
    // The output changes here, after the last way to fail, so a false return leaves the caller's
    // string as it was.
    out_bytes.swap(out);
    return true;
#else
    (void)in_text;
    (void)in_textLength;
    (void)in_isLengthInBytes;
    (void)out_bytes;
    // Elsewhere the first byte of a unit need not be its low one, so the caller takes the
    // converter instead.
    return false;
#endif
}

}  // namespace

DiagManager* CInterfaceUtilities::GetDiagManager(Driver& in_driver, SQLSMALLINT in_handleType,
                                                 SQLHANDLE in_handle)
{
    // The handle type picks the lookup, and the handle is sought among objects of that type alone.
    // Both diagnostic readers below turn a null result into SQL_INVALID_HANDLE.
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
    case SQL_HANDLE_STMT: {
        Statement* statement = in_driver.GetStatementHandleMap().MapStatementHandle(in_handle);
        return statement ? &statement->GetDiagManager() : nullptr;
    }
    default:
        return nullptr;
    }
}

SQLRETURN CInterfaceUtilities::DoGetDiagFieldW(SQLSMALLINT in_handleType, SQLHANDLE in_handle,
                                               SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                                               SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                                               SQLSMALLINT* out_length)
{
    // Row and column numbers are fields of statement diagnostics. The refusal comes before the
    // lookup, so asking for one of them on a connection handle gives SQL_ERROR even when the
    // handle is unknown.
    if (SQL_HANDLE_STMT != in_handleType &&
        (SQL_DIAG_ROW_NUMBER == in_diagIdentifier || SQL_DIAG_COLUMN_NUMBER == in_diagIdentifier)) {
        TALVIK_TRACE(1, "HandleType: %d, DiagIdentifier: %d", in_handleType, in_diagIdentifier);
        return SQL_ERROR;
    }
    // The export found the driver alive; the unchecked lookup reaches it
    // without the creating lookup's process-wide lock, which a diagnostic
    // read beside another thread's handle allocation would otherwise wait for.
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
    // Unchecked as in DoGetDiagFieldW.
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
    // Leaves *out_length and out_isTruncated as the caller set them, so the caller needs to give
    // both a value beforehand if it reads them afterwards.
    if (!out_buffer)
        return;
    std::string bytes;
    // The short cut is tried first; when it declines, nothing has been written and the converter
    // starts afresh. A null text skips both and goes on as the empty string, so the application
    // gets a lone NUL.
    if (!in_text || !NarrowSevenBitText(in_text, in_textLength, in_isLengthInBytes, bytes)) {
        Support::talvik_wstring text("");
        if (in_text) {
            Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
                in_text, in_textLength, in_isLengthInBytes, text, false);
        }
        bytes = text.GetAsAnsiString(Support::talvik_wstring::s_appCharEncoding);
    }
    // Held in 64 bits so that adding the NUL below cannot overflow; the 32-bit length cell is
    // capped instead of wrapping.
    const int64_t length = static_cast<int64_t>(bytes.size());
    if (out_length)
        *out_length = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    // Not even the NUL fits, so an empty text counts as cut too. Without this return the cut below
    // would copy in_capacity - 1 bytes, a negative count turned into a huge size.
    if (in_capacity <= 0) {
        out_isTruncated = true;
        return;
    }
    // The NUL needs its own byte. Six bytes of text fit a capacity of 7; at a capacity of 6, five
    // bytes are copied, the NUL goes to index 5, and the reported length is still 6.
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

int32_t CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(const SQLCHAR* in_text,
                                                                  int32_t in_textLength,
                                                                  SQLWCHAR* out_buffer, int32_t in_capacity,
                                                                  bool in_isCapacityInBytes,
                                                                  bool& out_isTruncated)
{
    // Comes before the capacity test, so a null text is not reported as cut even without a buffer;
    // out_isTruncated keeps the caller's value.
    if (!in_text)
        return 0;
    if (in_capacity <= 0 || !out_buffer) {
        out_isTruncated = true;
        return 0;
    }
    Support::IODBCStringConverter* converter = Support::Platform::s_platform->GetODBCStringConverter();
    Support::talvik_wstring text;
    // Two steps through a wide string: the application's encoding is decoded first, then written
    // as the driver manager's units. The second step enforces the capacity and sets
    // out_isTruncated.
    converter->ConvertSQLCHARCharsToWString(in_text, Support::talvik_wstring::s_appCharEncoding,
                                            in_textLength, false, text);
    return converter->ConvertWStringToSQLWCHARString(text, out_buffer, in_capacity, in_isCapacityInBytes,
                                                     out_isTruncated);
}

namespace {

// 22018 "InvalidTextInEncoding" when in_bytes bytes are not text in the encoding.
void CheckText(const void* in_text, uint64_t in_bytes, Support::EncodingType in_encoding)
{
    // The scan takes its length as an int, and a larger count would change in the cast, so such a
    // text passes unscanned.
    if (in_bytes > static_cast<uint64_t>(INT32_MAX))
        return;
    // The result is the place of the first invalid sequence, or negative when there is none.
    // Offset 0 is therefore an error, at the very start of the text.
    const int offset =
        Support::FindInvalidText(static_cast<const unsigned char*>(in_text), static_cast<int>(in_bytes), in_encoding);
    if (offset < 0)
        return;
    // The order matters to the message: the encoding's name first, then the offset.
    std::vector<Support::talvik_wstring> params;
    params.push_back(Support::talvik_wstring(std::string(Support::EncodingInfo::GetEncodingName(in_encoding))));
    params.push_back(Support::NumberConverter::ConvertInt32ToWString(offset));
    TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_CHAR_VAL_FOR_CAST, 1,
                                         Support::talvik_wstring("InvalidTextInEncoding"), params));
}

}  // namespace

void CInterfaceUtilities::CheckSQLCHARText(const SQLCHAR* in_text, int32_t in_textLength)
{
    CheckSQLCHARText(in_text, in_textLength, Support::talvik_wstring::s_appCharEncoding);
}

void CInterfaceUtilities::CheckSQLCHARText(const SQLCHAR* in_text, int32_t in_textLength,
                                           Support::EncodingType in_encoding)
{
    // Has to precede the length computation: a length of -5 cast to uint64_t would become an
    // enormous count, and strlen needs a real pointer.
    if (!in_text || (in_textLength < 0 && SQL_NTS != in_textLength))
        return;
    // An explicit length is checked in full, including bytes behind an embedded NUL.
    const uint64_t length = SQL_NTS == in_textLength ? std::strlen(reinterpret_cast<const char*>(in_text))
                                                     : static_cast<uint64_t>(in_textLength);
    CheckText(in_text, length, in_encoding);
}

void CInterfaceUtilities::CheckSQLWCHARText(const SQLWCHAR* in_text, int32_t in_textLength, bool in_toFirstNul)
{
    if (!in_text || (in_textLength < 0 && SQL_NTS != in_textLength))
        return;
    const Support::EncodingType encoding = Support::talvik_wstring::s_driverManagerEncoding;
    const uint32_t width = Support::EncodingInfo::GetNumBytesInCodeUnit(encoding);
    // Counted in bytes from here on. The product is formed in 64 bits: 0x7FFFFFFF units of width 4
    // make 0x1FFFFFFFC bytes, which 32 bits cannot hold.
    uint64_t bytes = SQL_NTS == in_textLength ? Support::EncodingInfo::GetNullTerminatedStringLength(in_text, encoding)
                                              : uint64_t(uint32_t(in_textLength)) * width;
    // Shortens the range to what the conversion will read, so invalid units behind the NUL raise
    // no error. With SQL_NTS the length already ends there.
    if (in_toFirstNul && SQL_NTS != in_textLength) {
        const unsigned char* units = reinterpret_cast<const unsigned char*>(in_text);
        for (uint64_t at = 0; at < bytes; at += width) {
            bool zero = true;
            // A terminator is a whole unit of zeros; single zero bytes are ordinary, as in 41 00.
            // For "AB", NUL, "CD" at width 2, the range shrinks from 10 bytes to 4.
            for (uint32_t b = 0; b < width && zero; ++b)
                zero = units[at + b] == 0;
            if (zero) {
                bytes = at;
                break;
            }
        }
    }
    CheckText(in_text, bytes, encoding);
}

int32_t CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(
    const SQLWCHAR* in_text, int32_t in_length, Support::AutoArrayPtr<unsigned char>& io_copy)
{
    const Support::EncodingType encoding = Support::talvik_wstring::s_driverManagerEncoding;
    const uint32_t width = Support::EncodingInfo::GetNumBytesInCodeUnit(encoding);
    // Tested before the null text, so a null pointer with a bad length is refused as well.
    if (in_length < 0 && SQL_NTS != in_length)
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1,
                                             Support::talvik_wstring("InvalidStrOrBuffLen")));
    if (!in_text) {
        io_copy = Support::AutoArrayPtr<unsigned char>();
        return 0;
    }
    const uint64_t bytes = SQL_NTS == in_length
                               ? Support::EncodingInfo::GetNullTerminatedStringLength(in_text, encoding)
                               : uint64_t(uint32_t(in_length)) * width;
    // The array's length is 32 bits wide. Width 2 always fits, but 0x7FFFFFFF units of width 4 do
    // not, and a truncated size would make the copy below overrun the array.
    if (bytes > UINT32_MAX)
        TALVIK_THROW(std::bad_alloc());
    // An array of exactly the right size is used again. A larger one is not, because
    // CopySQLWCHARBufferToDriverManager takes the array's length as the amount of data it holds.
    if (io_copy.GetLength() != bytes || !io_copy.Get())
        io_copy = Support::AutoArrayPtr<unsigned char>(static_cast<uint32_t>(bytes));
    if (bytes)
        std::memcpy(io_copy.Get(), in_text, static_cast<size_t>(bytes));
    return static_cast<int32_t>(bytes / width);
}

void CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(
    const Support::AutoArrayPtr<unsigned char>& in_copy, int32_t in_length, SQLWCHAR* out_buffer,
    int32_t in_capacity, bool in_isLengthInBytes, bool& out_isTruncated, bool in_addTerminator)
{
    // All sizes below are 64-bit byte counts, so multiplying a 32-bit length by the width and
    // adding a terminator cannot overflow.
    const int64_t width =
        Support::EncodingInfo::GetNumBytesInCodeUnit(Support::talvik_wstring::s_driverManagerEncoding);
    const int64_t terminator = in_addTerminator ? width : 0;
    const int64_t length = in_length < 0 ? 0 : in_length;
    // A null buffer counts as no room, which makes the comparison below report the cut without a
    // case of its own.
    const int64_t capacity = in_capacity < 0 || !out_buffer ? 0 : in_capacity;
    const int64_t needed = in_isLengthInBytes ? length + terminator : length * width + terminator;
    const int64_t room = in_isLengthInBytes ? capacity : capacity * width;
    int64_t text = needed;
    // Example with UTF-16 and a terminator: 5 characters need 12 bytes. A capacity of 6 characters
    // gives room for 12 and fits; a capacity of 4 gives 8, so 6 bytes of text, 3 characters, stay
    // beside the terminator.
    if (needed <= room) {
        out_isTruncated = false;
    } else {
        out_isTruncated = true;
        // Without room for the terminator nothing can be delivered.
        if (!out_buffer || room < terminator)
            return;
        text = room - terminator;
    }
    // Reached with a null buffer when nothing was needed: an empty result without a terminator,
    // which is not a cut.
    if (!out_buffer)
        return;
    unsigned char* target = reinterpret_cast<unsigned char*>(out_buffer);
    // The copy holds the terminator of a text that fits; a shorter one is
    // made up with zeros.
    const int64_t available = in_copy.Get() ? static_cast<int64_t>(in_copy.GetLength()) : 0;
    // Bounded by the array as well as by the room, so a length larger than the copy does not read
    // past its end.
    const int64_t copied = std::min(text, available);
    if (copied > 0)
        std::memcpy(target, in_copy.Get(), static_cast<size_t>(copied));
    // A cut text gets its terminator added here; in one that fits, needed already includes it. In
    // the example above the cut ends at 6 + 2 = 8, the whole room.
    const int64_t end = text < needed ? text + terminator : needed;
    // Fills whatever the copy did not supply. After the cut, bytes 6 and 7 become the terminator;
    // an uncut 10-byte copy without its own terminator gets bytes 10 and 11.
    if (end > copied)
        std::memset(target + copied, 0, static_cast<size_t>(end - copied));
}

Support::AttributeType CInterfaceUtilities::GetInfoSqlType(SQLUSMALLINT in_infoType)
{
    using namespace Support;
    // Both ends of a range are inclusive.
    struct Range {
        uint16_t first, last;
        AttributeType kind;
    };
    // The ranges ascend without overlapping, so a type has at most one kind. They cover 0 to 173
    // without a gap, then 10000 to 10005 and 10021 to 10025; 74 gives ATTR_UINT16, while 200
    // matches nothing and is refused.
    static const Range table[] = {
        {0, 1, ATTR_UINT16}, {2, 2, ATTR_WSTRING}, {3, 5, ATTR_UINT_NATIVE}, {6, 7, ATTR_WSTRING},
        {8, 8, ATTR_INT32}, {9, 9, ATTR_INT16}, {10, 11, ATTR_WSTRING}, {12, 12, ATTR_INT16},
        {13, 14, ATTR_WSTRING}, {15, 15, ATTR_INT16}, {16, 21, ATTR_WSTRING}, {22, 24, ATTR_UINT16},
        {25, 25, ATTR_WSTRING}, {26, 26, ATTR_UINT32}, {27, 27, ATTR_WSTRING}, {28, 28, ATTR_UINT16},
        {29, 29, ATTR_WSTRING}, {30, 35, ATTR_UINT16}, {36, 42, ATTR_WSTRING}, {43, 43, ATTR_INT32},
        {44, 44, ATTR_UINT32}, {45, 45, ATTR_WSTRING}, {46, 46, ATTR_UINT16}, {47, 47, ATTR_WSTRING},
        {48, 72, ATTR_UINT32}, {73, 73, ATTR_WSTRING}, {74, 75, ATTR_UINT16}, {76, 76, ATTR_UINT_NATIVE},
        {77, 77, ATTR_WSTRING}, {78, 80, ATTR_INT32}, {81, 82, ATTR_UINT32}, {83, 83, ATTR_INT32},
        {84, 85, ATTR_UINT16}, {86, 86, ATTR_INT32}, {87, 87, ATTR_WSTRING}, {88, 88, ATTR_UINT16},
        {89, 90, ATTR_WSTRING}, {91, 92, ATTR_UINT32}, {93, 93, ATTR_UINT16}, {94, 94, ATTR_WSTRING},
        {95, 96, ATTR_UINT32}, {97, 101, ATTR_UINT16}, {102, 102, ATTR_UINT32}, {103, 103, ATTR_WSTRING},
        {104, 105, ATTR_UINT32}, {106, 107, ATTR_UINT16}, {108, 110, ATTR_UINT32}, {111, 111, ATTR_WSTRING},
        {112, 112, ATTR_UINT32}, {113, 113, ATTR_WSTRING}, {114, 114, ATTR_UINT16}, {115, 115, ATTR_UINT32},
        {116, 116, ATTR_UINT16}, {117, 134, ATTR_UINT32}, {135, 135, ATTR_UINT_NATIVE},
        {136, 170, ATTR_UINT32}, {171, 171, ATTR_WSTRING}, {172, 173, ATTR_UINT32},
        {10000, 10000, ATTR_WSTRING}, {10001, 10001, ATTR_UINT32}, {10002, 10004, ATTR_WSTRING},
        {10005, 10005, ATTR_UINT16}, {10021, 10025, ATTR_UINT32},
    };
    for (const Range& range : table)
        if (range.first <= in_infoType && in_infoType <= range.last)
            return range.kind;
    // HY096, not a general error: the wide form refuses an unknown type with
    // HY096 too, and ODBC names that state for it.
    TALVIK_THROW(ErrorException(DIAG_INVALID_INFO_TYPE, 1, talvik_wstring("InvalidGetInfoField")));
}

// Whether a connection attribute holds text; HY092 naming it when it is
// neither standard nor the data store's own.
bool CInterfaceUtilities::IsStringConnectAttribute(Connection& io_connection, SQLINTEGER in_attribute)
{
    const ConnectionAttributesInfo& info = ConnectionAttributesInfo::s_instance;
    // The standard table is asked first, so its type wins should the data store define the same
    // id.
    if (info.IsConnectionAttribute(in_attribute))
        return Support::ATTR_WSTRING == info.GetAttributeType(in_attribute);
    ConnectionAttributes* attributes = io_connection.GetAttributes();
    // A connection without an attributes object has no custom ones. The type is asked for after
    // this test, so it is never requested for an unknown id.
    if (!attributes || !attributes->IsCustomAttribute(in_attribute))
        TALVIK_THROW(AttributeErrors::InvalidAttrIdent(in_attribute));
    return Support::ATTR_WSTRING == attributes->GetCustomAttributeType(in_attribute);
}

void CInterfaceUtilities::AddCatalogParameter(DSI::DSIMetadataTableID in_tableId, Statement& in_statement,
                                              const Support::talvik_wstring& in_catalog, bool in_isPattern,
                                              std::vector<Support::Variant>& io_arguments)
{
    // Each road through this method that returns appends exactly one entry, which keeps the later
    // arguments of the call in their positions.
    if (!in_catalog.IsNull()) {
        io_arguments.push_back(Support::Variant(in_catalog));
        return;
    }
    Connection* connection = in_statement.GetConnection();
    if (!connection)
        TALVIK_ABORT("Assertion Failed: %s", "connection");
    Support::AttributeData* catalogName = connection->GetInfo(SQL_CATALOG_NAME);
    // The type is tested before the text is read. A missing value, one of another kind, or a text
    // other than "Y" all count as no catalog support.
    const bool supportsCatalogs = catalogName && catalogName->GetType() == Support::ATTR_WSTRING &&
                                  *catalogName->GetWStringValue() == Support::talvik_wstring("Y");
    // With the attribute on, the application's arguments are identifiers, not patterns or filters,
    // so a missing catalog is not filled in.
    const bool isIdentifier = in_statement.GetAttributes()->GetUIntNative(SQL_ATTR_METADATA_ID) == SQL_TRUE;
    if (supportsCatalogs && !isIdentifier) {
        io_arguments.push_back(
            Support::Variant(CatalogFunctionUtilities::GetFilterForNullCatalog(in_tableId, in_statement, in_isPattern)));
        return;
    }
    // in_catalog is NULL here, and the entry is still added so that the list keeps its length.
    io_arguments.push_back(Support::Variant(in_catalog));
}

}  // namespace ODBC
}  // namespace Talvik

// Text buffers at the ODBC boundary and the diagnostics of a handle of any type.
#pragma once

#include <sql.h>

#include <cstdint>
#include <vector>

#include "AttributeType.h"
#include "AutoPtr.h"
#include "DSIExecutionTypes.h"
#include "EncodingType.h"

namespace Talvik {
namespace Support {
class Variant;
class talvik_wstring;
}  // namespace Support
}  // namespace Talvik

namespace Talvik {
namespace ODBC {

class Connection;
class DiagManager;
class Driver;
class Statement;

class CInterfaceUtilities {
public:
    // The handle's diagnostics, or null for an unknown handle or handle type.
    static DiagManager* GetDiagManager(Driver& in_driver, SQLSMALLINT in_handleType, SQLHANDLE in_handle);

    // SQLGetDiagFieldW and SQLGetDiagRecW on the handle's diagnostics; they
    // never add or remove a record.
    static SQLRETURN DoGetDiagFieldW(SQLSMALLINT in_handleType, SQLHANDLE in_handle,
                                     SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                                     SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                                     SQLSMALLINT* out_length);
    static SQLRETURN DoGetDiagRecW(SQLSMALLINT in_handleType, SQLHANDLE in_handle,
                                   SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState,
                                   SQLINTEGER* out_nativeError, SQLWCHAR* out_message,
                                   SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length);

    // Wide text (driver-manager encoding; length in code units, or bytes when
    // in_isLengthInBytes; SQL_NTS) into an application plain buffer of
    // in_capacity bytes in the application ANSI encoding. The full length goes
    // to *out_length (when given) before any cut; at most in_capacity - 1
    // bytes and a NUL are written. A null output writes and reports nothing.
    // Lengths are 32-bit so that texts past 32 KB neither wrap nor overrun.
    static void ConvertSQLWCHARBufferToSQLCHARBuffer(const SQLWCHAR* in_text, int32_t in_textLength,
                                                     SQLCHAR* out_buffer, int32_t in_capacity,
                                                     int32_t* out_length, bool in_isLengthInBytes,
                                                     Support::EncodingType in_encoding,
                                                     bool& out_isTruncated);

    // Application plain text (ANSI encoding; bytes or SQL_NTS) into wide text of
    // in_capacity code units (bytes when in_isCapacityInBytes), always
    // terminated when there is room. Returns what was written without the
    // terminator; a null input writes nothing and returns 0.
    static int32_t ConvertSQLCHARBufferToSQLWCHARBuffer(const SQLCHAR* in_text, int32_t in_textLength,
                                                        SQLWCHAR* out_buffer, int32_t in_capacity,
                                                        bool in_isCapacityInBytes, bool& out_isTruncated);

    // Text the driver sends to the server (statement text, catalog names and
    // patterns, connection strings, cursor names) must reach it as the
    // application wrote it: text with a sequence that is not text in its
    // encoding (plain text in the application ANSI encoding, or in_encoding,
    // bytes or SQL_NTS; wide text in the driver manager's, code units or
    // SQL_NTS; a lone surrogate, say) is 22018 "InvalidTextInEncoding",
    // where the conversions would put U+FFFD in its place. A null text and a
    // bad length pass: the conversion reports those. in_toFirstNul: the wide
    // text ends at its first NUL whatever its length, as its conversion reads
    // it.
    static void CheckSQLCHARText(const SQLCHAR* in_text, int32_t in_textLength);
    static void CheckSQLCHARText(const SQLCHAR* in_text, int32_t in_textLength, Support::EncodingType in_encoding);
    static void CheckSQLWCHARText(const SQLWCHAR* in_text, int32_t in_textLength, bool in_toFirstNul = false);

    // A task's own copy of the application's wide text, no terminator; returns
    // its length in code units. A null text gives an empty copy holding no
    // array (the caller keeps the null pointer); a negative length other than
    // SQL_NTS is HY090 "InvalidStrOrBuffLen".
    static int32_t CopySQLWCHARBufferFromDriverManager(const SQLWCHAR* in_text, int32_t in_length,
                                                       Support::AutoArrayPtr<unsigned char>& io_copy);

    // A task's wide result (in_copy, in_length code units, or bytes when
    // in_isLengthInBytes, as is in_capacity) into the application's buffer,
    // with a zero code unit behind it when in_addTerminator. What does not fit
    // is cut (in the bytes form not to whole code units) and sets
    // out_isTruncated; a null buffer only reports. Nothing is read past the
    // copy nor written past the capacity: a room too small for the terminator
    // gets nothing.
    static void CopySQLWCHARBufferToDriverManager(const Support::AutoArrayPtr<unsigned char>& in_copy,
                                                  int32_t in_length, SQLWCHAR* out_buffer,
                                                  int32_t in_capacity, bool in_isLengthInBytes,
                                                  bool& out_isTruncated, bool in_addTerminator);

    // The value kind of an SQLGetInfo information type; HY096
    // "InvalidGetInfoField" for a type outside the table.
    static Support::AttributeType GetInfoSqlType(SQLUSMALLINT in_infoType);

    // Appends the catalog argument of a catalog call. A catalog that is not
    // the NULL string (an empty one counts as given) goes in as it is; a NULL
    // one is replaced by the driver's filter for a missing catalog when the
    // connection supports catalogs and SQL_ATTR_METADATA_ID is off (escaped
    // as a search pattern when in_isPattern), else it stays NULL. Both are
    // read now, on the thread that runs the call.
    static void AddCatalogParameter(DSI::DSIMetadataTableID in_tableId, Statement& in_statement,
                                    const Support::talvik_wstring& in_catalog, bool in_isPattern,
                                    std::vector<Support::Variant>& io_arguments);

    // Whether a connection attribute holds text; HY092 "InvalidAttrIdent"
    // naming the id when it is neither standard nor the data store's own.
    static bool IsStringConnectAttribute(Connection& io_connection, SQLINTEGER in_attribute);
};

class DiagManager;

// The plain-form string result steps shared by the information, attribute
// and descriptor exports. in_call(wide buffer or null, wide length) runs the
// wide operation, which reports its full length in *io_length in wide bytes
// (in_lengthInChars false) or characters. The application's buffer counts
// bytes or characters the same way; the wide length is the converter's upper
// bound, capped at in_wideLimit. The result is copied back on success; the
// length cell ends with the larger of the wide characters and the plain
// bytes; a cut posts 01004 on in_diagnostics and gives SQL_SUCCESS_WITH_INFO.
// Negative buffer lengths are the caller's to refuse first.
template <class LengthT, class Call>
SQLRETURN DeliverPlainStringResult(DiagManager& in_diagnostics, Support::EncodingType in_appEncoding,
                                   SQLPOINTER out_value, LengthT in_bufferLength, LengthT* io_length,
                                   bool in_lengthInChars, int64_t in_wideLimit, Call in_call);

// A length cell of 16 bits takes at most 32767.
inline SQLSMALLINT SaturateToSmallInt(int64_t in_value)
{
    return in_value > 32767 ? SQLSMALLINT(32767) : in_value < -32768 ? SQLSMALLINT(-32768) : SQLSMALLINT(in_value);
}

}  // namespace ODBC
}  // namespace Talvik

// The statement exports handled inline, on the calling thread: binding,
// cancelling, cursor handling, cursor names, statement attributes and row
// counts, with the plain forms that pass text and native SQL. None goes
// through the dispatcher, so none waits for a call that another thread runs on
// the same handle.
#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "AttributeErrors.h"
#include "AttributeType.h"
#include "CInterfaceState.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "EntryFrame.h"
#include "ErrorException.h"
#include "IStatement.h"
#include "NumberConverter.h"
#include "ODBCStringConverter.h"
#include "ODBCTaskContainer.h"
#include "PlainStringResult.h"
#include "Platform.h"
#include "Statement.h"
#include "StatementAttributesInfo.h"
#include "TalvikNumberCast.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

// Exported ODBC calls become member calls on a Statement or Connection, made in a lambda that the
// frame runs once it has found the object behind the handle. The wide members do the work: a plain
// form widens its input text with ConvertPlainInput, calls the W member, and has
// DeliverPlainStringResult bring wide output back to the application's encoding.
// StatementAttributeKind decides whether an attribute's value is text at all. Setting an attribute
// takes the separate road of RunSetStmtAttr, which first refuses a statement with a pending
// asynchronous call. Widened buffers are locals of the lambda and last for that one member call.
#define TALVIK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Talvik::ODBC;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

namespace {

// SQLCancelHandle as the driver managers' headers here number it (1022), the
// same number SQLGetFunctions reports.
const uint32_t API_SQLCANCELHANDLE = 1022;

// The single maker of this error, so that the bodies that post it through PostBufferLengthError
// and SQLNativeSql, which throws it, put the same state and message before the application.
ErrorException BufferLengthError()
{
    return ErrorException(Talvik::Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, 1,
                          talvik_wstring("InvalidStrOrBuffLen"));
}

// HY090 added to the records as they stand, without the frame's clearing.
SQLRETURN PostBufferLengthError(DiagManager& io_diagnostics)
{
    // Posted, not thrown: the body ends with an ordinary return value, so the frame has no
    // exception to turn into a record and this one is not reported twice.
    io_diagnostics.PostError(BufferLengthError());
    return SQL_ERROR;
}

// The value kind of a statement attribute: the standard table's, else the
// data store's own; HY092 "InvalidAttrIdent" naming the id otherwise. The
// data-store statement is asked directly: StatementAttributes::IsCustomAttribute
// and GetCustomAttributeType forward exactly this question, but the statement
// layer reaches its store only through StatementAttributeStore, which does not
// carry it, and the answer is the same.
Talvik::Support::AttributeType StatementAttributeKind(Statement& io_statement, SQLINTEGER in_attribute)
{
    const StatementAttributesInfo& info = StatementAttributesInfo::s_instance;
    // The standard table is asked first, so an id found in both places keeps its standard type and
    // the data store cannot redefine it.
    if (info.IsStatementAttribute(in_attribute))
        return info.GetAttributeType(in_attribute);
    // A statement may have no data-store statement behind it; an id outside the standard table
    // then falls through to the throw below, just as an id the store does not know.
    Talvik::DSI::IStatement* dsiStatement = io_statement.GetDSIStatement();
    if (dsiStatement && dsiStatement->IsCustomProperty(in_attribute))
        return dsiStatement->GetCustomPropertyType(in_attribute);
    TALVIK_THROW(AttributeErrors::InvalidAttrIdent(in_attribute));
}

// Plain input text as wide text of the driver manager, terminated, in a buffer
// owned by the caller for one call. Returns the converted length (bytes when
// in_inBytes, else code units, terminator not counted). A negative length
// other than SQL_NTS is HY090; text that does not fit is HY000.
int32_t ConvertPlainInput(const SQLCHAR* in_text, int32_t in_length, bool in_inBytes,
                          std::vector<uint32_t>& out_buffer)
{
    // The converter gives the largest size the widened text can need, in the unit in_inBytes
    // selects. The same flag must go to the conversion below, or capacity would be read in the
    // wrong unit.
    const int64_t size = Talvik::Support::Platform::s_platform->GetODBCStringConverter()
                             ->GetSQLCHARToSQLWCHARMaxBufferLength(in_text, in_length, in_inBytes, true);
    // The size is computed in 64 bits while the conversion takes a 32-bit capacity; the checked
    // cast refuses a size that does not fit instead of passing on a wrapped one.
    const int32_t capacity = TALVIK_NUMBER_CAST(int32_t, size);
    const size_t bytes = in_inBytes ? size_t(capacity) : size_t(capacity) * sizeof(uint32_t);
    // Counted in 4-byte elements, with one more for the remainder of the division and so that
    // data() is never null. A capacity of 10 bytes gives 10 / 4 + 1 = 3 elements, 12 bytes; a
    // capacity of 5 code units gives 20 / 4 + 1 = 6 elements, enough for units of up to 4 bytes.
    // The zero fill leaves a terminator after the text.
    out_buffer.assign(bytes / sizeof(uint32_t) + 1, 0);
    bool truncated = false;
    const int32_t written = CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(
        in_text, in_length, reinterpret_cast<SQLWCHAR*>(out_buffer.data()), capacity, in_inBytes, truncated);
    if (truncated)
        TALVIK_THROW(ErrorException(Talvik::Support::DIAG_GENERAL_ERROR, 1, talvik_wstring("InputStringToUnicodeConvErr")));
    return written;
}

// Both forms of SQLSetStmtAttr: a pending asynchronous call refuses the
// attribute before the start event (HY011 for a cursor attribute of text
// prepared by SQLPrepare, else HY010); in_body then sets it. ODBC's rule for
// SQLSetStmtAttr: an attribute never changes under a statement's running
// asynchronous call, whose task reads it on the pool thread; the look at the
// task takes the dispatcher's lock only for that read.
template <class Body>
SQLRETURN RunSetStmtAttr(const char* in_name, SQLHSTMT in_handle, SQLINTEGER in_attribute, bool in_tellOutOfMemory,
                         Body in_body)
{
    // Comes before the handle is looked at, so a driver in the wrong state answers SQL_ERROR even
    // for a handle that is not valid, and neither lambda runs.
    if (!TALVIK_CHECK_DRIVER_STATE(in_name))
        return SQL_ERROR;
    FPExceptionDisabler fpGuard;
    return RunInCheckedHandleFrame<Statement>(
        in_name, SQL_API_SQLSETSTMTATTR, in_handle, in_tellOutOfMemory,
        [in_attribute](Statement& io_statement) {
            bool pending;
            {
                // The inner block ends the lock before anything is thrown or in_body runs; only
                // the flag leaves it. A task object counts as pending only while asynchronous
                // execution is enabled on the statement.
                Talvik::Support::CriticalSectionLock lock(io_statement.GetTaskCondition());
                pending = io_statement.IsAsyncEnabled() && io_statement.GetTask();
            }
            if (pending) {
                if (Statement::IsSpecialAttrToSetOnStmt(in_attribute) && io_statement.GetPreparedBySQLPrepare())
                    TALVIK_THROW(ErrorException(Talvik::Support::DIAG_ATTR_CANT_BE_SET_NOW, 1,
                                                talvik_wstring("AttrCantBeSetNow")));
                TALVIK_THROW(ErrorException(Talvik::Support::DIAG_FUNC_SQNCE_ERR, 1, talvik_wstring("FuncSeqErr")));
            }
        },
        in_body);
}

// The ODBC 2 statement option call stands here with internal linkage: it is
// not exported (the driver managers turn it into SQLSetStmtAttr) and nothing
// calls it. No pending-call check. A string-typed custom attribute's value is
// application text, widened as SQLSetStmtAttr widens it.
[[maybe_unused]] SQLRETURN SQLSetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option, SQLULEN Param)
{
    return RunInlineExport<Statement>(
        "SQLSetStmtOption", SQL_API_SQLSETSTMTOPTION, StatementHandle, true, [&](Statement& io_statement) {
            // Widened through uint32_t, so the 16-bit option is never sign-extended: option 0x8001
            // becomes attribute 32769, not a negative id.
            const SQLINTEGER attribute = static_cast<SQLINTEGER>(static_cast<uint32_t>(Option));
            SQLPOINTER value = reinterpret_cast<SQLPOINTER>(Param);
            // For a value that is not text, Param itself is the value carried in the pointer, so
            // it is passed through untouched and never dereferenced here. An unknown id has
            // already left with HY092 from StatementAttributeKind.
            if (Talvik::Support::ATTR_WSTRING != StatementAttributeKind(io_statement, attribute))
                return io_statement.SQLSetStmtAttrW(attribute, value, 0);
            if (!value)
                return io_statement.SQLSetStmtAttrW(attribute, value, SQL_NTS);
            std::vector<uint32_t> wide;
            // The returned byte count is dropped: the buffer is terminated, and the call below
            // passes SQL_NTS so that the statement finds the end itself.
            ConvertPlainInput(static_cast<const SQLCHAR*>(value), SQL_NTS, true, wide);
            return io_statement.SQLSetStmtAttrW(attribute, wide.data(), SQL_NTS);
        });
}

}  // namespace

// Binding only records the addresses. TargetValue and StrLen_or_Ind stay the application's memory,
// written by later fetches, so they must remain valid until the column is bound again or unbound.
TALVIK_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                           SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength,
                                           SQLLEN* StrLen_or_Ind)
{
    return RunInlineExport<Statement>(
        "SQLBindCol", SQL_API_SQLBINDCOL, StatementHandle, false, [&](Statement& io_statement) {
            return io_statement.SQLBindCol(ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
        });
}

// As with columns, the value and length pointers belong to the application and are read when the
// statement executes, not here; for output parameters they are also written then.
TALVIK_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                                 SQLSMALLINT InputOutputType, SQLSMALLINT ValueType,
                                                 SQLSMALLINT ParameterType, SQLULEN ColumnSize,
                                                 SQLSMALLINT DecimalDigits, SQLPOINTER ParameterValuePtr,
                                                 SQLLEN BufferLength, SQLLEN* StrLen_or_IndPtr)
{
    return RunInlineExport<Statement>(
        "SQLBindParameter", SQL_API_SQLBINDPARAMETER, StatementHandle, false, [&](Statement& io_statement) {
            return io_statement.SQLBindParameter(ParameterNumber, InputOutputType, ValueType, ParameterType,
                                                 ColumnSize, DecimalDigits, ParameterValuePtr, BufferLength,
                                                 StrLen_or_IndPtr);
        });
}

// No lock of its own: may come from any thread while a call runs.
TALVIK_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle)
{
    return RunInlineExport<Statement>("SQLCancel", SQL_API_SQLCANCEL, StatementHandle, false,
                              [](Statement& io_statement) { return io_statement.SQLCancel(); });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLCancelHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle)
{
    if (!TALVIK_CHECK_DRIVER_STATE("SQLCancelHandle"))
        return SQL_ERROR;
    FPExceptionDisabler fpGuard;
    ProfileLogger profile("SQLCancelHandle");
    // A statement handle is handed over whole to SQLCancel, which has its own frame and runs under
    // SQL_API_SQLCANCEL. The event helper for API_SQLCANCELHANDLE is made only past both type
    // tests, so it covers connection handles alone.
    if (SQL_HANDLE_STMT == HandleType)
        return SQLCancel(InputHandle);
    if (SQL_HANDLE_DBC != HandleType)
        return SQL_ERROR;
    // This function builds its frame by hand. The helper is declared outside the try block so that
    // it is still alive while the catch clause reports an exception.
    EventHandlerHelper events(API_SQLCANCELHANDLE);
    try {
        Connection* connection = GetHandleObject<Connection>(InputHandle, "SQLCancelHandle");
        if (!connection)
            return SQL_INVALID_HANDLE;
        // Follows the handle lookup because it needs the connection; a handle that does not
        // resolve returns SQL_INVALID_HANDLE with no start event.
        StartFunctionEvent(events, *connection);
        return connection->SQLCancelHandle();
    } catch (...) {
        // No C++ exception may cross the C interface into the driver manager, so whatever was
        // thrown becomes a return code here.
        return ReportCurrentException<Connection>(InputHandle, "SQLCancelHandle");
    }
}

TALVIK_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle)
{
    return RunInlineExport<Statement>("SQLCloseCursor", SQL_API_SQLCLOSECURSOR, StatementHandle, false,
                              [](Statement& io_statement) { return io_statement.SQLCloseCursor(); });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT StatementHandle, SQLUSMALLINT FetchOrientation,
                                                 SQLLEN FetchOffset, SQLULEN* RowCountPtr,
                                                 SQLUSMALLINT* RowStatusArray)
{
    const SQLRETURN rc = RunInlineExport<Statement>(
        "SQLExtendedFetch", SQL_API_SQLEXTENDEDFETCH, StatementHandle, false, [&](Statement& io_statement) {
            return io_statement.SQLExtendedFetch(FetchOrientation, FetchOffset, RowCountPtr, RowStatusArray);
        });
    // With an invalid handle there is no statement to fill the outputs, so they are set here. Only
    // the first status element is written: the array's length is the rowset size, which the
    // statement would have known.
    if (SQL_INVALID_HANDLE == rc) {
        if (RowCountPtr)
            *RowCountPtr = 0;
        if (RowStatusArray)
            RowStatusArray[0] = 0;
    }
    return rc;
}

// SQL_DROP is the release of SQLFreeHandle, with its own checks and frame.
TALVIK_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    // Tested before RunInlineExport is entered, so no frame of this function holds the statement
    // while SQLFreeHandle releases it. The other options leave the statement alive and run in the
    // normal frame.
    if (SQL_DROP == Option)
        return SQLFreeHandle(SQL_HANDLE_STMT, StatementHandle);
    return RunInlineExport<Statement>("SQLFreeStmt", SQL_API_SQLFREESTMT, StatementHandle, false,
                              [&](Statement& io_statement) { return io_statement.SQLFreeStmt(Option); });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName,
                                                 SQLSMALLINT BufferLength, SQLSMALLINT* NameLengthPtr)
{
    const SQLRETURN rc = RunInlineExport<Statement>(
        "SQLGetCursorName", SQL_API_SQLGETCURSORNAME, StatementHandle, true, [&](Statement& io_statement) {
            // The length matters only with a buffer to fill: a null CursorName with a negative
            // length passes this test and goes on as a request for the name's length.
            if (CursorName && BufferLength < 0)
                return PostBufferLengthError(io_statement.GetDiagManager());
            // The lambda is the wide fetch: the helper supplies the wide buffer and its length,
            // and the plain result for CursorName is made from what SQLGetCursorNameW leaves
            // there.
            return DeliverPlainStringResult<SQLSMALLINT>(
                io_statement.GetDiagManager(), io_statement.GetConnection()->GetAppCharEncoding(), CursorName,
                BufferLength, NameLengthPtr, true, 32767, [&](void* out_wide, SQLSMALLINT in_wideLength) {
                    return io_statement.SQLGetCursorNameW(static_cast<SQLWCHAR*>(out_wide), in_wideLength,
                                                          NameLengthPtr);
                });
        });
    // Keeps the application from reading an unset length when no statement was found; other
    // failures leave the length as the body left it.
    if (SQL_INVALID_HANDLE == rc && NameLengthPtr)
        *NameLengthPtr = 0;
    return rc;
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName,
                                                  SQLSMALLINT BufferLength, SQLSMALLINT* NameLengthPtr)
{
    const SQLRETURN rc = RunInlineExport<Statement>(
        "SQLGetCursorNameW", SQL_API_SQLGETCURSORNAME, StatementHandle, false, [&](Statement& io_statement) {
            return io_statement.SQLGetCursorNameW(CursorName, BufferLength, NameLengthPtr);
        });
    if (SQL_INVALID_HANDLE == rc && NameLengthPtr)
        *NameLengthPtr = 0;
    return rc;
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                               SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    return RunInlineExport<Statement>(
        "SQLGetStmtAttr", SQL_API_SQLGETSTMTATTR, StatementHandle, true, [&](Statement& io_statement) {
            // An attribute that is not text has the same form in both encodings, so it goes
            // straight to the wide member, and BufferLength is not checked because it has no
            // meaning for such a value.
            if (Talvik::Support::ATTR_WSTRING != StatementAttributeKind(io_statement, Attribute))
                return io_statement.SQLGetStmtAttrW(Attribute, Value, BufferLength, StringLength);
            // Stricter than SQLGetCursorName: for a text attribute a negative length is refused
            // even when Value is null.
            if (BufferLength < 0)
                return PostBufferLengthError(io_statement.GetDiagManager());
            return DeliverPlainStringResult<SQLINTEGER>(
                io_statement.GetDiagManager(), io_statement.GetConnection()->GetAppCharEncoding(), Value,
                BufferLength, StringLength, false, 32767, [&](void* out_wide, SQLINTEGER in_wideLength) {
                    return io_statement.SQLGetStmtAttrW(Attribute, out_wide, in_wideLength, StringLength);
                });
        });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    return RunInlineExport<Statement>("SQLGetStmtAttrW", SQL_API_SQLGETSTMTATTR, StatementHandle, false,
                              [&](Statement& io_statement) {
                                  return io_statement.SQLGetStmtAttrW(Attribute, Value, BufferLength,
                                                                      StringLength);
                              });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCountPtr)
{
    const SQLRETURN rc = RunInlineExport<Statement>("SQLRowCount", SQL_API_SQLROWCOUNT, StatementHandle, false,
                                            [&](Statement& io_statement) {
                                                return io_statement.SQLRowCount(RowCountPtr);
                                            });
    // ODBC uses -1 for a count that is not available; 0 would claim that a statement ran and
    // touched no rows.
    if (SQL_INVALID_HANDLE == rc && RowCountPtr)
        *RowCountPtr = -1;
    return rc;
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName,
                                                 SQLSMALLINT NameLength)
{
    return RunInlineExport<Statement>(
        "SQLSetCursorName", SQL_API_SQLSETCURSORNAME, StatementHandle, true, [&](Statement& io_statement) {
            // A null name is not converted: the statement receives it with its original length and
            // decides the outcome itself.
            if (!CursorName)
                return io_statement.SQLSetCursorNameW(nullptr, NameLength);
            // A declared cursor takes the name to the server.
            CInterfaceUtilities::CheckSQLCHARText(CursorName, NameLength);
            std::vector<uint32_t> wide;
            // Cursor names are counted in code units, hence false: a 3-letter ASCII name gives 3,
            // whatever the width of a unit. SQL_NTS is replaced by the real count here.
            const int32_t units = ConvertPlainInput(CursorName, NameLength, false, wide);
            // An explicit NameLength cannot exceed 32767, but a terminated name can: 40000 ASCII
            // characters passed with SQL_NTS give 40000 units, which the checked cast refuses
            // where a plain cast would wrap to a negative length.
            return io_statement.SQLSetCursorNameW(reinterpret_cast<SQLWCHAR*>(wide.data()),
                                                  TALVIK_NUMBER_CAST(SQLSMALLINT, units));
        });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName,
                                                  SQLSMALLINT NameLength)
{
    return RunInlineExport<Statement>("SQLSetCursorNameW", SQL_API_SQLSETCURSORNAME, StatementHandle, false,
                              [&](Statement& io_statement) {
                                  // The text is checked before the statement sees it, as the plain
                                  // form does with CheckSQLCHARText; no conversion is needed
                                  // because the text is already in the driver manager's encoding.
                                  CInterfaceUtilities::CheckSQLWCHARText(CursorName, NameLength);
                                  return io_statement.SQLSetCursorNameW(CursorName, NameLength);
                              });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                               SQLINTEGER StringLength)
{
    return RunSetStmtAttr("SQLSetStmtAttr", StatementHandle, Attribute, true, [&](Statement& io_statement) {
        // The kind is asked before Value is tested, so an unknown attribute is HY092 even with a
        // null Value. A null text value is passed on as null instead of being turned into an empty
        // string.
        if (Talvik::Support::ATTR_WSTRING != StatementAttributeKind(io_statement, Attribute) || !Value)
            return io_statement.SQLSetStmtAttrW(Attribute, Value, StringLength);
        std::vector<uint32_t> wide;
        // Attribute lengths count bytes, unlike cursor names: the text "abc" comes back as 6 with
        // UTF-16 and as 12 with UTF-32, terminator not included.
        const int32_t bytes = ConvertPlainInput(static_cast<const SQLCHAR*>(Value), StringLength, true, wide);
        return io_statement.SQLSetStmtAttrW(Attribute, wide.data(), bytes);
    });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                                SQLINTEGER StringLength)
{
    // Needs no lookup of the attribute's kind: numbers and wide text alike are already in the form
    // the member takes. The pending-call refusal still applies, as in the plain form.
    return RunSetStmtAttr("SQLSetStmtAttrW", StatementHandle, Attribute, false, [&](Statement& io_statement) {
        return io_statement.SQLSetStmtAttrW(Attribute, Value, StringLength);
    });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC ConnectionHandle, SQLCHAR* InStatementText,
                                             SQLINTEGER TextLength1, SQLCHAR* OutStatementText,
                                             SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr)
{
    return RunInlineExport<Connection>(
        "SQLNativeSql", SQL_API_SQLNATIVESQL, ConnectionHandle, true, [&](Connection& io_connection) {
            // A negative length is let through only when both text pointers are null; with either
            // one present it is refused before any text is read or converted.
            if (BufferLength < 0 && (InStatementText || OutStatementText))
                TALVIK_THROW(BufferLengthError());
            std::vector<uint32_t> input;
            // These starting values are what a null statement text is passed on with: a null
            // pointer and the caller's own length.
            SQLWCHAR* wideInput = nullptr;
            SQLINTEGER wideInputLength = TextLength1;
            if (InStatementText) {
                // Bytes not valid in the encoding would come back as U+FFFD in
                // the translated text, reported as success: refused (22018).
                CInterfaceUtilities::CheckSQLCHARText(InStatementText, TextLength1);
                // From here the length is the converted count of code units, no longer the
                // caller's byte count or SQL_NTS.
                wideInputLength = ConvertPlainInput(InStatementText, TextLength1, false, input);
                wideInput = reinterpret_cast<SQLWCHAR*>(input.data());
            }
            // wideInput points into the vector input, which the lambda uses by reference, so the
            // delivery has to finish inside this scope, while that buffer still exists.
            return DeliverPlainStringResult<SQLINTEGER>(
                io_connection.GetDiagManager(), io_connection.GetAppCharEncoding(), OutStatementText, BufferLength,
                TextLength2Ptr, true, 2147483647, [&](void* out_wide, SQLINTEGER in_wideLength) {
                    return io_connection.SQLNativeSqlW(wideInput, wideInputLength, static_cast<SQLWCHAR*>(out_wide),
                                                       in_wideLength, TextLength2Ptr);
                });
        });
}

TALVIK_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC ConnectionHandle, SQLWCHAR* InStatementText,
                                              SQLINTEGER TextLength1, SQLWCHAR* OutStatementText,
                                              SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr)
{
    return RunInlineExport<Connection>(
        "SQLNativeSqlW", SQL_API_SQLNATIVESQL, ConnectionHandle, false, [&](Connection& io_connection) {
            CInterfaceUtilities::CheckSQLWCHARText(InStatementText, TextLength1);
            return io_connection.SQLNativeSqlW(InStatementText, TextLength1, OutStatementText, BufferLength,
                                               TextLength2Ptr);
        });
}

/*
 * Answers connection-level ODBC calls according to how far the connection has got: ConnectionState
 * holds the shared behaviour, and the numbered states override the calls they refuse or handle
 * differently. The state objects are shared singletons that store nothing about a connection in
 * the methods here, so the connection, and for executions the statement, comes in as an argument.
 * CreateSingletons must therefore run before a state is used, and DestroySingletons after the last
 * use. A refusal is thrown as an exception, which for executions and catalog functions the
 * Connection methods turn into a record on the statement and SQL_ERROR. Executions and catalog
 * functions first have the connection begin its transaction and then hand over to the statement.
 */
#include "ConnectionState.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "AttributeData.h"
#include "AttributeErrors.h"
#include "Connection.h"
#include "ConnectionAttributes.h"
#include "DMCharacteristics.h"
#include "DSIConnPropertyKey.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "Driver.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "IDriver.h"
#include "ILogger.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "ODBCFunctionsHelper.h"
#include "Environment.h"
#include "EnvironmentAttributes.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "Statement.h"
#include "TalvikAssert.h"
#include "TalvikWStringHelper.h"
#include "Variant.h"
#include "talvik_wstring.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::AttributeData;
using Support::SingletonWrapperT;
using Support::talvik_wstring;

namespace {

// SetAttribute accepts these two ids without storing them when the driver manager's name equals
// DDDM_NAME. Under another driver manager they take the ordinary path through
// ConnectionAttributes.
const SQLINTEGER DATADIRECT_ATTRIBUTE_1 = 1041;
const SQLINTEGER DATADIRECT_ATTRIBUTE_2 = 1042;

// Builds the exception without throwing it; the caller passes the result to TALVIK_THROW. The key
// selects the message text, the state the diagnostic.
Support::ErrorException Refused(Support::DiagState in_state, const char* in_key)
{
    return Support::ErrorException(in_state, Support::ODBC_ERROR, talvik_wstring(in_key), -1, -1);
}

// A missing attribute reads as 0. For SQL_ATTR_AUTOCOMMIT that is SQL_AUTOCOMMIT_OFF, so
// SetAttribute would switch autocommit off for a missing value.
uint32_t UInt32Value(const AttributeData* in_value)
{
    return in_value ? in_value->GetUInt32Value() : 0;
}

}  // namespace

// Numbers 2 to 5 pick their own state; 6 and any other number fall to the default and give
// ConnectionState6. The pointer stays the property of the singleton wrapper, so callers must not
// delete it.
ConnectionState* ConnectionState::GetState(int in_number)
{
    switch (in_number) {
    case 2:
        return SingletonWrapperT<ConnectionState2>::GetInstance();
    case 3:
        return SingletonWrapperT<ConnectionState3>::GetInstance();
    case 4:
        return SingletonWrapperT<ConnectionState4>::GetInstance();
    case 5:
        return SingletonWrapperT<ConnectionState5>::GetInstance();
    default:
        return SingletonWrapperT<ConnectionState6>::GetInstance();
    }
}

// Hands each new object to its wrapper, which gives it up again in DestroySingletons. A state
// added here also needs its line there and its case in GetState.
void ConnectionState::CreateSingletons()
{
    SingletonWrapperT<ConnectionState2>::SetInstance(new ConnectionState2());
    SingletonWrapperT<ConnectionState3>::SetInstance(new ConnectionState3());
    SingletonWrapperT<ConnectionState4>::SetInstance(new ConnectionState4());
    SingletonWrapperT<ConnectionState5>::SetInstance(new ConnectionState5());
    SingletonWrapperT<ConnectionState6>::SetInstance(new ConnectionState6());
}

// Pointers obtained from GetState dangle after this, so no connection may still be working with
// its state.
void ConnectionState::DestroySingletons()
{
    SingletonWrapperT<ConnectionState2>::DeleteInstance();
    SingletonWrapperT<ConnectionState3>::DeleteInstance();
    SingletonWrapperT<ConnectionState4>::DeleteInstance();
    SingletonWrapperT<ConnectionState5>::DeleteInstance();
    SingletonWrapperT<ConnectionState6>::DeleteInstance();
}

// The input handle is ignored because the connection itself is the parent of what is allocated. A
// failed allocation has to leave as an exception: the code returned here is SQL_SUCCESS on each
// path that returns.
SQLRETURN ConnectionState::SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                          SQLHANDLE, SQLHANDLE* out_handle)
{
    if (SQL_HANDLE_STMT == in_handleType)
        io_connection.AllocateStatement(out_handle);
    else if (SQL_HANDLE_DESC == in_handleType)
        io_connection.AllocateExplicitAppDescriptor(out_handle);
    else
        TALVIK_THROW(ODBCInternalException(talvik_wstring("AllocNonStmtDescInConn")));
    return SQL_SUCCESS;
}

// The general version, which may free statements. States 2, 3 and 4 replace it with
// FreeWithoutStatements, since a connection in those states has no statement to free.
SQLRETURN ConnectionState::SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                         SQLHANDLE in_handle)
{
    if (SQL_HANDLE_STMT == in_handleType)
        io_connection.FreeStatement(in_handle);
    else if (SQL_HANDLE_DESC == in_handleType)
        io_connection.FreeExplicitAppDescriptor(in_handle);
    else
        TALVIK_THROW(ODBCInternalException(talvik_wstring("FreeNonStmtDescInConn")));
    return SQL_SUCCESS;
}

// Does not return normally; the return type lets the overrides write it as their result. A
// statement or descriptor is refused because the connection is not open, while another handle type
// means a wrong call inside the driver and gets the internal exception.
SQLRETURN ConnectionState::RefuseAllocation(SQLSMALLINT in_handleType)
{
    if (SQL_HANDLE_STMT == in_handleType || SQL_HANDLE_DESC == in_handleType)
        TALVIK_THROW(Refused(Support::DIAG_CONN_NOT_OPEN, "NoEstConn"));
    TALVIK_THROW(ODBCInternalException(talvik_wstring("AllocNonStmtDescInConn")));
}

// Used by the states in which no statement exists. A statement handle arriving here means that
// state and handles disagree, so it is an internal error and not a diagnostic for the
// application's mistake. An explicit descriptor can still be freed.
SQLRETURN ConnectionState::FreeWithoutStatements(Connection& io_connection, SQLSMALLINT in_handleType,
                                                 SQLHANDLE in_handle)
{
    if (SQL_HANDLE_STMT == in_handleType)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("FreeStmtWithoutAllocStmt")));
    if (SQL_HANDLE_DESC != in_handleType)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("FreeNonStmtDescInConn")));
    io_connection.FreeExplicitAppDescriptor(in_handle);
    return SQL_SUCCESS;
}

SQLRETURN ConnectionStateAllocated::SQLAllocHandle(Connection&, SQLSMALLINT in_handleType, SQLHANDLE,
                                                   SQLHANDLE*)
{
    return RefuseAllocation(in_handleType);
}

SQLRETURN ConnectionState2::SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                          SQLHANDLE in_handle)
{
    return FreeWithoutStatements(io_connection, in_handleType, in_handle);
}

SQLRETURN ConnectionState3::SQLAllocHandle(Connection&, SQLSMALLINT in_handleType, SQLHANDLE, SQLHANDLE*)
{
    return RefuseAllocation(in_handleType);
}

SQLRETURN ConnectionState3::SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                          SQLHANDLE in_handle)
{
    return FreeWithoutStatements(io_connection, in_handleType, in_handle);
}

SQLRETURN ConnectionState4::SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                           SQLHANDLE in_inputHandle, SQLHANDLE* out_handle)
{
    return CheckAllocation(
        ConnectionState::SQLAllocHandle(io_connection, in_handleType, in_inputHandle, out_handle),
        in_handleType);
}

// A statement allocation from this state must either succeed or throw; a failure code returned
// quietly trips the assertion. The base method returns SQL_SUCCESS or throws, so this guards
// against a later change there. Results for descriptors pass through unchecked.
SQLRETURN ConnectionState4::CheckAllocation(SQLRETURN in_result, SQLSMALLINT in_handleType)
{
    if ((SQL_SUCCESS != in_result) && (SQL_HANDLE_STMT == in_handleType))
        TALVIK_ABORT("Assertion Failed: %s",
                     "(SQL_SUCCESS == result) || !(SQL_HANDLE_STMT == HandleType)");
    return in_result;
}

SQLRETURN ConnectionState4::SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                          SQLHANDLE in_handle)
{
    return FreeWithoutStatements(io_connection, in_handleType, in_handle);
}

SQLRETURN ConnectionState3::SQLDisconnect(Connection& io_connection) { return Disconnect(io_connection); }

SQLRETURN ConnectionState4::SQLDisconnect(Connection& io_connection) { return Disconnect(io_connection); }

// The statements go first, while the session they belong to is still connected. An exception while
// deleting them leaves the session connected, as Disconnect is then not reached.
SQLRETURN ConnectionState5::SQLDisconnect(Connection& io_connection)
{
    io_connection.DeleteAllStatements();
    return Disconnect(io_connection);
}

// Passes the cancel on to the data source while a cancelable function runs, and otherwise succeeds
// without doing anything. ExecutionSection marks that span with its flag. It also holds the
// connection lock for the whole execution, so a cancel that waited for that lock would come after
// the execution it is meant to stop.
SQLRETURN ConnectionState::SQLCancelHandle(Connection& io_connection)
{
    if (io_connection.IsInCancelableFunction())
        io_connection.GetDSIConnection()->OnCancel();
    return SQL_SUCCESS;
}

// Closes the session before replacing the stored connection string. If closing throws, the
// property keeps its old value.
SQLRETURN ConnectionState::Disconnect(Connection& io_connection)
{
    DSI::IConnection* dsiConnection = io_connection.GetDSIConnection();
    dsiConnection->Disconnect();
    dsiConnection->SetProperty(DSI::DSI_CONN_CONNECTION_STRING,
                               AttributeData::MakeNewWStringAttributeData(talvik_wstring("")));
    return SQL_SUCCESS;
}

// Default for states without a transaction: there is nothing to end, so the call succeeds, and
// neither the handle type nor the completion type is examined. ConnectionState5 and
// ConnectionState6 override it.
SQLRETURN ConnectionState::SQLEndTran(Connection&, SQLSMALLINT, SQLSMALLINT) { return SQL_SUCCESS; }

// Shared by states 5 and 6. A completion type other than SQL_COMMIT or SQL_ROLLBACK is refused
// before any transaction is touched.
void ConnectionState::EndInProgress(Connection& io_connection, SQLSMALLINT in_completionType)
{
    if (in_completionType == SQL_COMMIT)
        io_connection.CommitAllTransactions(false);
    else if (in_completionType == SQL_ROLLBACK)
        io_connection.RollbackAllTransactions(false);
    else
        TALVIK_THROW(Refused(Support::DIAG_INVALID_TRANSACTION_OPCODE, "InvalidTransType"));
}

// Ends the transactions and, for a call made on the environment, may begin a new one. Example:
// SQL_COMMIT on SQL_HANDLE_ENV with statements allocated looks up SQL_CURSOR_COMMIT_BEHAVIOR;
// SQL_CB_PRESERVE begins a transaction at once, while SQL_CB_CLOSE just returns SQL_SUCCESS. The
// same call on SQL_HANDLE_DBC returns right after the commit.
SQLRETURN ConnectionState::EndTransaction(Connection& io_connection, SQLSMALLINT in_handleType,
                                          SQLSMALLINT in_completionType)
{
    if ((SQL_HANDLE_ENV != in_handleType) && (SQL_HANDLE_DBC != in_handleType))
        TALVIK_ABORT("Assertion Failed: %s",
                     "(SQL_HANDLE_ENV == OriginHandleType) || (SQL_HANDLE_DBC == OriginHandleType)");
    EndInProgress(io_connection, in_completionType);
    if (in_handleType == SQL_HANDLE_DBC || !io_connection.HasStatements())
        return SQL_SUCCESS;
    // Preserved cursors live on in a new transaction begun at once.
    const AttributeData* behaviour = io_connection.GetInfo(
        in_completionType == SQL_COMMIT ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR);
    // A missing value counts as not preserved. The null argument means that no statement asks for
    // this transaction, unlike in RunCatalogFunction. A false result makes the whole call
    // SQL_ERROR although the old transaction has already ended.
    if (behaviour && behaviour->GetUInt16Value() == SQL_CB_PRESERVE)
        return io_connection.BeginTransaction(nullptr) ? SQL_SUCCESS : SQL_ERROR;
    return SQL_SUCCESS;
}

SQLRETURN ConnectionState::SQLGetInfoW(Connection& io_connection, SQLUSMALLINT in_infoType,
                                       SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                                       SQLSMALLINT* out_length)
{
    // These two types are answered with a fixed zero without asking the connection for a value.
    // The answer is a 4-byte SQLUINTEGER, so the length reported is 4. Either output pointer may
    // be null and is then skipped.
    if (in_infoType == SQL_DRIVER_AWARE_POOLING_SUPPORTED || in_infoType == SQL_ASYNC_NOTIFICATION) {
        const SQLUINTEGER zero = 0;
        if (out_value)
            std::memcpy(out_value, &zero, sizeof(zero));
        if (out_length)
            *out_length = static_cast<SQLSMALLINT>(sizeof(zero));
        return SQL_SUCCESS;
    }
    // From here on the connection supplies the value. Null means that it has none for this type,
    // and the number of the type goes into the message, since there may be no name to show.
    const AttributeData* value = io_connection.GetInfo(in_infoType);
    if (!value)
        TALVIK_THROW(Support::ErrorException(
            Support::DIAG_INVALID_INFO_TYPE, Support::ODBC_ERROR, talvik_wstring("GetInfoPropNotFound"),
            std::vector<talvik_wstring>{Support::NumberConverter::ConvertUInt16ToWString(in_infoType)},
            -1, -1));
    SQLINTEGER length = 0;
    if (in_infoType == SQL_CURSOR_SENSITIVITY) {
        // The value is a native unsigned integer, written at its own width (8
        // bytes on 64-bit platforms): it is read whole, and the answer is the
        // 32-bit SQLUINTEGER that ODBC defines for this type.
        unsigned char raw[sizeof(uint64_t)] = {0};
        Attributes::ExtractAttrData(&io_connection.GetDiagManager(), *value, sizeof(raw), raw,
                                    &length);
        SQLUINTEGER sensitivity = 0;
        // The length reported by the extraction tells how wide the stored value is. Example: 2
        // stored in 8 bytes gives length 8, is read whole as 2 and goes out as a 4-byte 2. Copying
        // just the first 4 of those bytes would yield 0 on a big-endian machine, which is why the
        // widths are told apart.
        if (length == static_cast<SQLINTEGER>(sizeof(uint64_t))) {
            uint64_t wide = 0;
            std::memcpy(&wide, raw, sizeof(wide));
            sensitivity = static_cast<SQLUINTEGER>(wide);
        } else if (length == static_cast<SQLINTEGER>(sizeof(uint16_t))) {
            uint16_t narrow = 0;
            std::memcpy(&narrow, raw, sizeof(narrow));
            sensitivity = narrow;
        } else {
            // Reached for a 4-byte value, and for any other width as well; raw was zeroed
            // beforehand, so bytes the extraction did not write count as 0.
            std::memcpy(&sensitivity, raw, sizeof(sensitivity));
        }
        if (out_value)
            std::memcpy(out_value, &sensitivity, sizeof(sensitivity));
        if (out_length)
            *out_length = static_cast<SQLSMALLINT>(sizeof(sensitivity));
        return SQL_SUCCESS;
    }
    // The kind table of the entry points is not asked again: they check it
    // before calling, and every type that has a value is in it.
    Attributes::ExtractAttrData(&io_connection.GetDiagManager(), *value, in_bufferLength, out_value,
                                &length);
    if (out_length)
        *out_length = static_cast<SQLSMALLINT>(length);
    return SQL_SUCCESS;
}

// Translates the text without executing it: no transaction is begun and no statement is involved.
// The text passes through three forms, from SQLWCHAR to the driver's string, through ToNativeSQL,
// and back into the application's buffer. Both log lines show the query text itself.
SQLRETURN ConnectionState::SQLNativeSqlW(Connection& io_connection, SQLWCHAR* in_text,
                                         SQLINTEGER in_textLength, SQLWCHAR* out_text,
                                         SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    talvik_wstring input;
    Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
        in_text, in_textLength, false, input, false);
    TALVIK_LOG_DEBUG(io_connection.GetLog(), "Connection/ConnectionState.cpp", "Talvik::ODBC",
                     "ConnectionState", "SQLNativeSqlW", "Query Before: %s",
                     input.GetAsAnsiString(Support::ENC_UTF_8).c_str());
    talvik_wstring output;
    io_connection.GetDSIConnection()->ToNativeSQL(input, output);
    TALVIK_LOG_DEBUG(io_connection.GetLog(), "Connection/ConnectionState.cpp", "Talvik::ODBC",
                     "ConnectionState", "SQLNativeSqlW", "Query After: %s",
                     output.GetAsAnsiString(Support::ENC_UTF_8).c_str());
    // The connection's diagnostics manager goes along because this call has no statement to carry
    // a record about the output.
    TalvikWStringHelper::ExtractWStringForODBCReturnValue(output, true, out_text, in_bufferLength,
                                                          out_length,
                                                          &io_connection.GetDiagManager(), nullptr);
    return SQL_SUCCESS;
}

// An attribute without a value leaves here as NoDataException. ConnectionState2 catches it to
// decide whether the missing connection is the reason.
SQLRETURN ConnectionState::SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                             SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                             SQLINTEGER* out_length)
{
    io_connection.GetAttributes()->GetAttribute(in_attribute, out_value, in_bufferLength, out_length);
    return SQL_SUCCESS;
}

SQLRETURN ConnectionState::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                             SQLPOINTER in_value, SQLINTEGER in_length)
{
    return SetAttribute(io_connection, in_attribute, in_value, in_length);
}

// Common path for setting an attribute in states 2, 4, 5 and 6, after their own refusals. The
// special cases come before the value is stored, so a refused call leaves the stored attribute as
// it was. The effects on the connection come after storing, so a value that ConnectionAttributes
// rejects by throwing does not change the connection's mode.
SQLRETURN ConnectionState::SetAttribute(Connection& io_connection, SQLINTEGER in_attribute,
                                        SQLPOINTER in_value, SQLINTEGER in_length)
{
    // ODBC passes integer attributes in the pointer argument itself, so the pointer is read as a
    // number and not dereferenced. For string attributes this number has no meaning; it is
    // compared only for the integer ones below.
    const uintptr_t number = reinterpret_cast<uintptr_t>(in_value);
    // Autocommit off asks for transactions, which this data source lacks. Both successful returns
    // below skip the store and SwitchAutocommit, so the application hears success while the
    // connection's autocommit stays as it was.
    if (in_attribute == SQL_ATTR_AUTOCOMMIT && number == SQL_AUTOCOMMIT_OFF &&
        !io_connection.IsTransactionsSupported()) {
        if (io_connection.IsConnected()) {
            // On a read-only source there is nothing to commit or roll back, so the request is
            // harmless and accepted.
            const AttributeData* readOnly = io_connection.GetInfo(SQL_DATA_SOURCE_READ_ONLY);
            if (readOnly && readOnly->GetType() == Support::ATTR_WSTRING &&
                *readOnly->GetWStringValue() == talvik_wstring("Y"))
                return SQL_SUCCESS;
            if (Driver::GetDriver()->GetSemantics().AllowFakeTransactions(
                    *io_connection.GetDSIConnection()))
                return SQL_SUCCESS;
        } else {
            // Before the connect there is no DSI connection to consult, so the driver's property
            // decides. Value 1 turns the remembering off; a missing property or another value
            // notes the request on the connection. The call is refused in both cases by the throw
            // below.
            const AttributeData* beforeConnect = DSI::DSIDriverSingleton::GetDSIDriver()->GetProperty(
                DSI::DSI_DRIVER_AUTOCOMMIT_OFF_BEFORE_CONNECT);
            if (!beforeConnect || beforeConnect->GetUInt32Value() != 1)
                io_connection.SetDelayedAutocommitOff(true);
        }
        TALVIK_THROW(Refused(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "TransNotSupported"));
    }
    // Checked before the store, so open cursors keep the catalog they were opened under.
    if (in_attribute == SQL_ATTR_CURRENT_CATALOG && io_connection.HasOpenCursors())
        TALVIK_THROW(Refused(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorStateSetCatalog"));
    // The attribute came with ODBC 3.8, so for an application that declared an older version it
    // counts as an unknown identifier. The value is stored first; the mode changes only if that
    // did not throw. The 1 compared here is SQL_ASYNC_DBC_ENABLE_ON.
    if (in_attribute == SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE) {
        if (!io_connection.GetDiagManager().IsAtLeastODBCVersion(SQL_OV_ODBC3_80))
            TALVIK_THROW(AttributeErrors::InvalidAttrIdent(talvik_wstring("SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE")));
        io_connection.GetAttributes()->SetAttribute(in_attribute, in_value, in_length);
        io_connection.SetAsyncEnabled(number == 1);
        return SQL_SUCCESS;
    }
    // HasInstance is asked before GetInstance because the characteristics of the driver manager
    // may not have been set up.
    if ((in_attribute == DATADIRECT_ATTRIBUTE_1 || in_attribute == DATADIRECT_ATTRIBUTE_2) &&
        SingletonWrapperT<Support::DMCharacteristics>::HasInstance() &&
        SingletonWrapperT<Support::DMCharacteristics>::GetInstance()->GetDMName() ==
            Support::DDDM_NAME)
        return SQL_SUCCESS;

    ConnectionAttributes* attributes = io_connection.GetAttributes();
    attributes->SetAttribute(in_attribute, in_value, in_length);
    // The switch follows the value read back from the attributes, not the argument.
    // SQL_ATTR_ASYNC_ENABLE below uses the argument directly.
    if (in_attribute == SQL_ATTR_AUTOCOMMIT)
        io_connection.SwitchAutocommit(UInt32Value(attributes->GetAttribute(SQL_ATTR_AUTOCOMMIT)) ==
                                       SQL_AUTOCOMMIT_ON);
    else if (in_attribute == SQL_ATTR_ASYNC_ENABLE)
        io_connection.SetStatementExecutionMode(number == SQL_ASYNC_ENABLE_ON);
    return SQL_SUCCESS;
}

SQLRETURN ConnectionStateAllocated::SQLDisconnect(Connection&)
{
    TALVIK_THROW(Refused(Support::DIAG_CONN_NOT_OPEN, "NoEstConn"));
}

// The translation is done by the DSI connection's session, so it is refused until the connection
// is open.
SQLRETURN ConnectionState2::SQLNativeSqlW(Connection&, SQLWCHAR*, SQLINTEGER, SQLWCHAR*, SQLINTEGER,
                                          SQLINTEGER*)
{
    TALVIK_THROW(Refused(Support::DIAG_CONN_NOT_OPEN, "NoEstConn"));
}

// Before the connect a missing value can have two meanings: the attribute is simply unset, or it
// becomes known only with a connection. The override tells them apart by the attribute id.
SQLRETURN ConnectionState2::SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                              SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                              SQLINTEGER* out_length)
{
    try {
        return ConnectionState::SQLGetConnectAttr(io_connection, in_attribute, out_value,
                                                  in_bufferLength, out_length);
    } catch (const NoDataException&) {
        // The range covers ids 101 to 105, and SQL_ATTR_ODBC_CURSORS is 110. Example:
        // SQL_ATTR_LOGIN_TIMEOUT, 103, without a value keeps its NoDataException, while
        // SQL_ATTR_CURRENT_CATALOG, 109, is refused because the connection is not open. A new
        // attribute that is meaningful before the connect needs adding here.
        if ((in_attribute >= SQL_ATTR_ACCESS_MODE && in_attribute <= SQL_ATTR_TRACEFILE) ||
            in_attribute == SQL_ATTR_ODBC_CURSORS)
            throw;
        TALVIK_THROW(Refused(Support::DIAG_CONN_NOT_OPEN, "NoEstConn"));
    }
}

// The translation attributes need an open connection. The others can be set ahead of it and go the
// common way, including the remembered autocommit request in SetAttribute.
SQLRETURN ConnectionState2::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                              SQLPOINTER in_value, SQLINTEGER in_length)
{
    if (in_attribute == SQL_ATTR_TRANSLATE_LIB || in_attribute == SQL_ATTR_TRANSLATE_OPTION)
        TALVIK_THROW(Refused(Support::DIAG_CONN_NOT_OPEN, "NoEstConn"));
    return SetAttribute(io_connection, in_attribute, in_value, in_length);
}

SQLRETURN ConnectionState3::SQLNativeSqlW(Connection&, SQLWCHAR*, SQLINTEGER, SQLWCHAR*, SQLINTEGER,
                                          SQLINTEGER*)
{
    TALVIK_THROW(Refused(Support::DIAG_CONN_NOT_OPEN, "NoEstConn"));
}

// In ODBC's state tables this is the connection halfway through SQLBrowseConnect. Attribute calls
// are out of sequence until the browsing ends, whatever the attribute, so the id is not looked at.
SQLRETURN ConnectionState3::SQLGetConnectAttr(Connection&, SQLINTEGER, SQLPOINTER, SQLINTEGER,
                                              SQLINTEGER*)
{
    TALVIK_THROW(Refused(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr"));
}

SQLRETURN ConnectionState3::SQLSetConnectAttr(Connection&, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    TALVIK_THROW(Refused(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr"));
}

namespace {

// The packet size has to be settled when the connection is made. States 4 and 5 share this check;
// state 6 makes its own because it also guards the isolation level.
void RefuseSetWhileConnected(SQLINTEGER in_attribute)
{
    if (in_attribute == SQL_ATTR_PACKET_SIZE)
        TALVIK_THROW(Refused(Support::DIAG_ATTR_CANT_BE_SET_NOW, "AttrCantBeSetNow"));
}

}  // namespace

SQLRETURN ConnectionState4::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                              SQLPOINTER in_value, SQLINTEGER in_length)
{
    RefuseSetWhileConnected(in_attribute);
    return SetAttribute(io_connection, in_attribute, in_value, in_length);
}

SQLRETURN ConnectionState5::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                              SQLPOINTER in_value, SQLINTEGER in_length)
{
    RefuseSetWhileConnected(in_attribute);
    return SetAttribute(io_connection, in_attribute, in_value, in_length);
}

// The handle type makes no difference here because, unlike in EndTransaction, no new transaction
// is begun for preserved cursors. An invalid completion type is still refused by EndInProgress.
SQLRETURN ConnectionState5::SQLEndTran(Connection& io_connection, SQLSMALLINT in_handleType,
                                       SQLSMALLINT in_completionType)
{
    (void)in_handleType;
    EndInProgress(io_connection, in_completionType);
    return SQL_SUCCESS;
}

// The application must commit or roll back first. The refusal comes before anything is released,
// so statements and session remain usable.
SQLRETURN ConnectionState6::SQLDisconnect(Connection&)
{
    TALVIK_THROW(Refused(Support::DIAG_INVALID_TRANSACTION_STATE, "InvalidTransState"));
}

SQLRETURN ConnectionState6::SQLEndTran(Connection& io_connection, SQLSMALLINT in_handleType,
                                       SQLSMALLINT in_completionType)
{
    return EndTransaction(io_connection, in_handleType, in_completionType);
}

SQLRETURN ConnectionState6::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute,
                                              SQLPOINTER in_value, SQLINTEGER in_length)
{
    // A transaction only due, or cursors whose rows are all read, leave
    // nothing open that the level would come too late for.
    if (in_attribute == SQL_ATTR_PACKET_SIZE ||
        (in_attribute == SQL_ATTR_TXN_ISOLATION && io_connection.IsTransactionOpen()))
        TALVIK_THROW(Refused(Support::DIAG_ATTR_CANT_BE_SET_NOW, "AttrCantBeSetNow"));
    // Work done so far is committed before the mode changes. If the commit throws, SetAttribute is
    // not reached and autocommit stays off.
    if (in_attribute == SQL_ATTR_AUTOCOMMIT &&
        reinterpret_cast<uintptr_t>(in_value) == SQL_AUTOCOMMIT_ON)
        io_connection.CommitAllTransactions(false);
    return SetAttribute(io_connection, in_attribute, in_value, in_length);
}

}  // namespace ODBC
}  // namespace Talvik

namespace Talvik {
namespace ODBC {

// The id decides how much is written to the output. Following ODBC, the two collective ids fill a
// whole array, 250 elements for SQL_API_ODBC3_ALL_FUNCTIONS and 100 for SQL_API_ALL_FUNCTIONS, so
// the caller's buffer must be that large; a single function id needs one element.
SQLRETURN ConnectionState::SQLGetFunctions(Connection& io_connection, SQLUSMALLINT in_functionId,
                                           SQLUSMALLINT* out_supported)
{
    if (SQL_API_ODBC3_ALL_FUNCTIONS == in_functionId) {
        ODBCFunctionsHelper::GetFunctionsODBC3(out_supported);
    } else if (SQL_API_ALL_FUNCTIONS == in_functionId) {
        ODBCFunctionsHelper::GetFunctionsODBC2(out_supported);
    } else {
        // An environment without a stored version throws NoDataException, which is swallowed so
        // that the answer is given as for ODBC 3.
        uint32_t version = SQL_OV_ODBC3;
        try {
            version = io_connection.GetParentEnvironment()->GetAttributes()->GetAttribute(SQL_ATTR_ODBC_VERSION)
                          ->GetUInt32Value();
        } catch (const NoDataException&) {
        }
        ODBCFunctionsHelper::FunctionIsSupported(in_functionId, out_supported, version);
    }
    return SQL_SUCCESS;
}

SQLRETURN ConnectionState2::SQLGetFunctions(Connection&, SQLUSMALLINT, SQLUSMALLINT*)
{
    TALVIK_THROW(Refused(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr"));
}

SQLRETURN ConnectionState3::SQLGetFunctions(Connection&, SQLUSMALLINT, SQLUSMALLINT*)
{
    TALVIK_THROW(Refused(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr"));
}

}  // namespace ODBC
}  // namespace Talvik

namespace Talvik {
namespace ODBC {

// ---- Execution and catalog functions ----

template <class Run>
SQLRETURN ConnectionState::Execute(Connection& io_connection, Statement& io_statement, Run in_run,
                                   bool in_outsideTransaction)
{
    // The statement's own rows may hold the session (its re-execution): it
    // begins as their holder.
    if (!io_connection.BeginTransactionInCall(io_statement, in_outsideTransaction))
        return SQL_ERROR;
    // Runs after the transaction has begun. An exception from the statement passes through, skips
    // the completion below and is recorded by Connection::RunExecution.
    const SQLRETURN code = in_run();
    // With no transaction left in progress, the statement's own work is completed right after the
    // call. Results such as SQL_SUCCESS_WITH_INFO and SQL_NO_DATA qualify too, since SQL_ERROR
    // alone is excluded. Completion does not alter the code returned.
    if (code != SQL_ERROR && !io_connection.IsTransactionInProgress())
        io_connection.CompleteStatementTransactions();
    return code;
}

// Tells whether the text has to run outside a transaction. The connection answers false under
// autocommit and for a null text, so the conversion is made just when the answer matters.
bool ConnectionState::RefusedInTransaction(Connection& io_connection, SQLWCHAR* in_text, SQLINTEGER in_textLength)
{
    try {
        return io_connection.IsRefusedInTransaction(in_text, in_textLength);
    } catch (...) {
        // A text that does not convert fails in the statement with its reason.
        return false;
    }
}

// No record is posted with this code: in the states that use it no statement exists, so none could
// carry one.
SQLRETURN ConnectionState::IgnoreExecution() { return SQL_INVALID_HANDLE; }

// The base and C2 to C4: no statement to execute yet.
#define TALVIK_IGNORE_EXECUTION(State)                                                         \
    SQLRETURN State::SQLExecute(Connection&, Statement&) { return IgnoreExecution(); }          \
    SQLRETURN State::SQLExecDirectW(Connection&, Statement&, SQLWCHAR*, SQLINTEGER)             \
    {                                                                                          \
        return IgnoreExecution();                                                              \
    }
TALVIK_IGNORE_EXECUTION(ConnectionState)
TALVIK_IGNORE_EXECUTION(ConnectionState2)
TALVIK_IGNORE_EXECUTION(ConnectionState3)
TALVIK_IGNORE_EXECUTION(ConnectionState4)
#undef TALVIK_IGNORE_EXECUTION

SQLRETURN ConnectionState5::SQLExecute(Connection& io_connection, Statement& io_statement)
{
    // A prepared statement has no text in this call, so the statement itself says whether it must
    // run outside a transaction. SQLExecDirectW works that out from its text.
    return Execute(
        io_connection, io_statement, [&io_statement]() { return io_statement.SQLExecute(); },
        io_statement.GetOutsideTransaction());
}

SQLRETURN ConnectionState5::SQLExecDirectW(Connection& io_connection, Statement& io_statement,
                                           SQLWCHAR* in_text, SQLINTEGER in_textLength)
{
    // RefusedInTransaction is evaluated as an argument, hence before Execute begins a transaction.
    // The lambda may capture by reference because Execute runs it before returning.
    return Execute(
        io_connection, io_statement, [&]() { return io_statement.SQLExecDirectW(in_text, in_textLength); },
        RefusedInTransaction(io_connection, in_text, in_textLength));
}

SQLRETURN ConnectionState6::SQLExecute(Connection& io_connection, Statement& io_statement)
{
    // Same steps as in state 5. With a transaction still in progress afterwards, Execute leaves
    // out the completion, and the work waits for SQLEndTran.
    return Execute(
        io_connection, io_statement, [&io_statement]() { return io_statement.SQLExecute(); },
        io_statement.GetOutsideTransaction());
}

SQLRETURN ConnectionState6::SQLExecDirectW(Connection& io_connection, Statement& io_statement,
                                           SQLWCHAR* in_text, SQLINTEGER in_textLength)
{
    return Execute(
        io_connection, io_statement, [&]() { return io_statement.SQLExecDirectW(in_text, in_textLength); },
        RefusedInTransaction(io_connection, in_text, in_textLength));
}

// Throws in every case. Catalog functions thus leave a sequence error on the statement, unlike
// executions, which these early states answer with SQL_INVALID_HANDLE.
SQLRETURN ConnectionState::RefuseCatalogFunction()
{
    TALVIK_THROW(Refused(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr"));
}

// Unlike Execute, it passes no outside-transaction choice and does not complete the statement's
// transactions afterwards. If the transaction cannot begin, the catalog function is not run.
SQLRETURN ConnectionState::RunCatalogFunction(Connection& io_connection, Statement& io_statement,
                                              CatalogFunctionId in_id,
                                              const std::vector<Support::Variant>& in_arguments)
{
    if (!io_connection.BeginTransaction(&io_statement))
        return SQL_ERROR;
    return io_statement.ExecuteCatalogFunction(in_id, in_arguments);
}

SQLRETURN ConnectionStateAllocated::ExecuteCatalogFunction(Connection&, Statement&, CatalogFunctionId,
                                                           const std::vector<Support::Variant>&)
{
    return RefuseCatalogFunction();
}

SQLRETURN ConnectionStateConnected::ExecuteCatalogFunction(Connection&, Statement&, CatalogFunctionId,
                                                           const std::vector<Support::Variant>&)
{
    return RefuseCatalogFunction();
}

SQLRETURN ConnectionStateStatement::ExecuteCatalogFunction(
    Connection& io_connection, Statement& io_statement, CatalogFunctionId in_id,
    const std::vector<Support::Variant>& in_arguments)
{
    return RunCatalogFunction(io_connection, io_statement, in_id, in_arguments);
}

SQLRETURN ConnectionState5::ExecuteCatalogFunction(Connection& io_connection, Statement& io_statement,
                                                   CatalogFunctionId in_id,
                                                   const std::vector<Support::Variant>& in_arguments)
{
    return RunCatalogFunction(io_connection, io_statement, in_id, in_arguments);
}

}  // namespace ODBC
}  // namespace Talvik

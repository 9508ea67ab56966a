// Connecting: the step every connect path shares, the values a connect leaves
// on the connection, and the connect operations of states C2 and C3. The
// frames that run them are in Connection.cpp.
#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "AttributeData.h"
#include "AutoPtr.h"
#include "Connection.h"
#include "ConnectionSettings.h"
#include "ConnectionState.h"
#include "DSIConnPropertyKey.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "Driver.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "IDriver.h"
#include "ILogger.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "SQLState.h"
#include "TalvikAbort.h"
#include "TalvikSettingReader.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

using Support::AttributeData;
using Support::AutoPtr;
using Support::ErrorException;
using Support::talvik_wstring;

namespace {

// Turns the arguments of a connect call into a ConnectionSettings, lets the data store say which
// settings are still missing, and hands the result to Connection::CompleteConnection, which makes
// the actual connect. The state methods report failure by throwing or by leaving error records,
// and FinishConnectCall then turns their return code into the connection's new state and cached
// values. A browse connect spans several calls: ConnectionState2 leaves its settings on the
// connection together with SQL_NEED_DATA, and ConnectionState3 picks them up there and extends
// them. States that already have a connection refuse through RefuseConnect.
const char* const FILE_NAME = "Connection/ConnectionConnect.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "Connection";

// Settings are checked with the data store before a connect that does not
// prompt while this driver property is non-zero.
bool CallUpdateConnectionSettings()
{
    const AttributeData* mincalls = DSI::DSIDriverSingleton::GetDSIDriver()->GetProperty(
        DSI::DSI_DRIVER_UPDATE_SETTINGS_BEFORE_CONNECT);
    // The driver has to define this property; a missing one is a programming error here and is not
    // read as "off".
    TALVIK_ASSERT(NULL != mincalls);
    return mincalls->GetUInt32Value() != 0;
}

// The application's text; a null pointer gives the NULL string.
talvik_wstring Input(const SQLWCHAR* in_text, SQLSMALLINT in_length)
{
    talvik_wstring text;
    if (in_text)
        Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
            in_text, in_length, false, text, false);
    return text;
}

void NotifyConnectionMethod(Connection& io_connection, DSI::ConnectionMethod in_method)
{
    Driver::GetDriverUnchecked()->GetSemantics().NotifyConnectionMethod(
        *io_connection.GetDSIConnection(), in_method);
}

ErrorException UnableToEstablish(const ConnectionSettings& in_settings)
{
    // Built but not thrown, so that a caller can throw it as the final error or post it ahead of
    // another one.
    return ErrorException(Support::DIAG_CLIENT_UNABLE_TO_ESTABLISH_CONN, Support::ODBC_ERROR,
                          talvik_wstring("UnableToEstConn"),
                          std::vector<talvik_wstring>{in_settings.GetMissingRequiredSettingsAsString()},
                          -1, -1);
}

// Posts 28000 for missing credentials and returns the 08001 that names every
// missing setting, for the caller to throw or post.
ErrorException GetAndPostErrorsOnCannotConnect(const ConnectionSettings& in_settings,
                                               Connection& io_connection)
{
    const talvik_wstring credentials = in_settings.GetMissingCredentialsAsString();
    // The record order matters to an application that reads the first one: 28000 is posted here,
    // and the 08001 follows when the caller throws or posts it. With no credential missing, only
    // the 08001 appears.
    if (credentials.GetLength() > 0)
        io_connection.GetDiagManager().PostError(
            ErrorException(Support::DIAG_INVALID_AUTH_SPEC, Support::ODBC_ERROR,
                           talvik_wstring("CredentialMissing"),
                           std::vector<talvik_wstring>{credentials}, -1, -1));
    return UnableToEstablish(in_settings);
}

void PostTruncation(Connection& io_connection)
{
    io_connection.GetDiagManager().PostWarning(Support::DIAG_STR_RIGHT_TRUNC_WARNING,
                                               Support::ODBC_ERROR,
                                               talvik_wstring("StrRightTruncWarn"), -1, -1);
}

SQLRETURN ErrorOr(Connection& io_connection, SQLRETURN in_code)
{
    // A step can leave an error record without throwing, so a connect that returned normally still
    // reports SQL_ERROR when the diagnostics hold one.
    return io_connection.GetDiagManager().HasError() ? SQL_ERROR : in_code;
}

// A whole number of seconds, or false.
bool ParseSeconds(const talvik_wstring& in_text, uint32_t& out_seconds)
{
    const std::string text = in_text.GetAsAnsiString(Support::ENC_UTF_8);
    // UINT32_MAX, 4294967295, has ten digits. The limit also keeps the sum below from overflowing,
    // as the largest ten-digit value, 9999999999, fits easily in 64 bits. Leading zeros count:
    // "00000000030" is refused for its eleven characters.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        // Digits only: a sign, a blank, a decimal point or a unit, as in "-1" or "30s", fails the
        // whole text.
        if (c < '0' || c > '9')
            return false;
        // For "45" the value goes from 0 to 4 and then to 4 * 10 + 5 = 45.
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still be too large: "4294967296" gets this far and is refused. out_seconds is
    // written only on success.
    if (value > UINT32_MAX)
        return false;
    out_seconds = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// ---- Connection ----

void Connection::SetSettings(AutoPtr<ConnectionSettings>& io_settings)
{
    // The connection may be handed the very object it already holds. Letting go of the second
    // pointer keeps io_settings from destroying what m_settings still owns.
    if (io_settings.Get() == m_settings.Get()) {
        io_settings.Detach();
        return;
    }
    m_settings = std::move(io_settings);
}

void Connection::CompleteConnection(ConnectionSettings& in_settings)
{
    // The stored copy is readable as a connection attribute: no secret in it.
    const talvik_wstring connectionString = in_settings.GetMaskedResultConnectionString();
    // Set before the connect, so the property is already in place while the data store connects.
    m_dsiConnection->SetProperty(DSI::DSI_CONN_CONNECTION_STRING,
                                 AttributeData::MakeNewWStringAttributeData(connectionString));
    try {
        m_dsiConnection->Connect(in_settings.GetConnectionSettingRequest());
    } catch (...) {
        // The string of the failed attempt is replaced. A failure in doing so is swallowed,
        // because the caller needs the connect's own exception, which the throw below passes on;
        // the browse calls inspect it to decide whether to ask again.
        try {
            m_dsiConnection->SetProperty(DSI::DSI_CONN_CONNECTION_STRING,
                                         AttributeData::MakeNewWStringAttributeData(talvik_wstring("")));
        } catch (...) {
        }
        throw;
    }
    m_diagManager.SetLocale(m_dsiConnection->GetLocale());

    const DSI::DefaultConnStrBehaviourMap& behaviours = m_dsiConnection->GetDefaultConnStrBehaviour();
    // Two lookups: the data store names the connection string key that carries the query time-out,
    // and that key is then searched for in the settings. If either is absent, the default time-out
    // stays as it was.
    const auto timeoutKey = behaviours.find(DSI::DEFAULT_CONN_STR_QUERY_TIMEOUT);
    if (timeoutKey == behaviours.end())
        return;
    const ConnectionSettings::SettingsMap& settings = in_settings.RetrieveAllSettings();
    const auto timeout = settings.find(timeoutKey->second);
    if (timeout == settings.end())
        return;
    uint32_t seconds = 0;
    // The session is already open here, so an unreadable time-out costs only a warning and the
    // connect stands. A value of 0 is accepted, and new statements then take no time-out from it.
    if (ParseSeconds(timeout->second.GetWStringValue(), seconds))
        SetDefaultQueryTimeout(seconds);
    else
        TALVIK_LOG_WARNING(m_log, FILE_NAME, NS, CLS, "CompleteConnection",
                           "Ignoring the query time-out \"%s\": not a number of seconds.",
                           timeout->second.GetWStringValue().GetAsAnsiString(Support::ENC_UTF_8).c_str());
}

void Connection::SetConnectionLocale()
{
    m_locale = m_dsiConnection->GetLocale();
    if (m_locale.empty())
        m_locale = Support::TalvikSettingReader::GetDriverLocale();
    // The diagnostics get the same value as GetLocale, including the fallback; CompleteConnection
    // passed them the data store's locale without it.
    m_diagManager.SetLocale(m_locale);
}

void Connection::SetDataSourceName()
{
    // Held from the look-up to the insertion, so two threads cannot both find the entry missing
    // and the second overwrite, and leak, the first one's value.
    Support::CriticalSectionLock lock(m_infoCacheLock);
    if (m_infoCache.count(SQL_DATA_SOURCE_NAME) != 0)
        return;
    AutoPtr<AttributeData> name(
        AttributeData::MakeNewWStringAttributeData(m_dsiConnection->GetDataSourceName()));
    // The map owns its values, but the insertion can throw. The AutoPtr lets go only after the map
    // has the pointer, so the value is not lost in between.
    m_infoCache[SQL_DATA_SOURCE_NAME] = name.Get();
    name.Detach();
}

SQLRETURN Connection::FinishConnectCall(SQLRETURN in_code, bool in_isConnect, bool in_isBrowse)
{
    // Only a browse connect can wait for more input, so SQL_NEED_DATA from another connect call
    // does not reach the state manager.
    if (in_isBrowse && in_code == SQL_NEED_DATA)
        m_stateManager.NotifyNeedData();
    // SQL_ERROR, and SQL_NO_DATA from a cancelled dialog, match neither branch, so the state
    // manager is told nothing for them.
    if (in_code == SQL_SUCCESS || in_code == SQL_SUCCESS_WITH_INFO) {
        // Comes before GetAndSetAutocommitEnabled below, so that a remembered autocommit-off is
        // applied before the mode is worked out. NotifyConnected in turn has to precede the
        // GetIsConnected test further down.
        ApplyDelayedAutocommitSetting();
        m_stateManager.NotifyConnected();
    }
    // Runs after a failed attempt too, as do the locale (for in_isConnect) and the character
    // encoding below.
    GetAndSetAutocommitEnabled();
    // Only a session knows its data source: a name read after a failed
    // attempt would stay cached for the connect that succeeds.
    if (m_stateManager.GetIsConnected())
        SetDataSourceName();
    if (in_isConnect)
        SetConnectionLocale();
    CacheAppCharEncoding();
    return FinishCall(in_code);
}

// ---- States ----

SQLRETURN ConnectionState::RefuseConnect()
{
    // Leaves by exception; the SQLRETURN type only lets the states write the refusal as a return
    // statement.
    TALVIK_THROW(ErrorException(Support::DIAG_CONN_NAME_IN_USE, Support::ODBC_ERROR,
                                talvik_wstring("ConnAlreadyEst"), -1, -1));
}

SQLRETURN ConnectionStateConnected::SQLConnectW(Connection&, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                SQLSMALLINT, SQLWCHAR*, SQLSMALLINT)
{
    return RefuseConnect();
}

// The refusal comes before any output is touched: the caller's connection string buffer and length
// stay as they were.
SQLRETURN ConnectionStateConnected::SQLDriverConnectW(Connection&, SQLHWND, SQLWCHAR*, SQLSMALLINT,
                                                      SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                                      SQLUSMALLINT)
{
    return RefuseConnect();
}

SQLRETURN ConnectionStateStatement::SQLConnectW(Connection&, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                SQLSMALLINT, SQLWCHAR*, SQLSMALLINT)
{
    return RefuseConnect();
}

SQLRETURN ConnectionStateStatement::SQLDriverConnectW(Connection&, SQLHWND, SQLWCHAR*, SQLSMALLINT,
                                                      SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                                      SQLUSMALLINT)
{
    return RefuseConnect();
}

SQLRETURN ConnectionStateStatement::SQLBrowseConnectW(Connection&, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                      SQLSMALLINT, SQLSMALLINT*)
{
    return RefuseConnect();
}

SQLRETURN ConnectionState4::SQLBrowseConnectW(Connection&, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                              SQLSMALLINT, SQLSMALLINT*)
{
    return RefuseConnect();
}

SQLRETURN ConnectionState2::SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName,
                                        SQLSMALLINT in_serverNameLength, SQLWCHAR* in_userName,
                                        SQLSMALLINT in_userNameLength, SQLWCHAR* in_authentication,
                                        SQLSMALLINT in_authenticationLength)
{
    // The data store hears of the method before the arguments are checked, so it is told even when
    // the data source name is then refused.
    NotifyConnectionMethod(io_connection, DSI::CONN_METHOD_CONNECT);
    const talvik_wstring dsn = Input(in_serverName, in_serverNameLength);
    // A null pointer and an empty name are treated alike: both end in IM002.
    if (dsn.IsNull() || dsn.GetLength() == 0)
        TALVIK_THROW(ErrorException(Support::SQLState("IM002"), Support::ODBC_ERROR,
                                    talvik_wstring("InvalidDSN"), -1, -1));
    const talvik_wstring uid = Input(in_userName, in_userNameLength);
    const talvik_wstring pwd = Input(in_authentication, in_authenticationLength);
    // SQLConnect has no window and no completion mode, so the data store is told that it may not
    // prompt.
    io_connection.GetDSIConnection()->SetAppDialogInfo(false, nullptr);

    // Lives only for this call: SQLConnect either connects or fails, and nothing is kept for a
    // later call as a browse connect does.
    ConnectionSettings settings(dsn, uid, pwd, io_connection);
    // With the property off, missing settings are not looked for here, and the data store's
    // connect has to cope with them itself.
    if (CallUpdateConnectionSettings()) {
        settings.UpdateSettings();
        if (!settings.IsRequiredUnknownSettingsEmpty())
            TALVIK_THROW(UnableToEstablish(settings));
    }
    io_connection.CompleteConnection(settings);
    return ErrorOr(io_connection, SQL_SUCCESS);
}

SQLRETURN ConnectionState2::SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle,
                                              SQLWCHAR* in_connStr, SQLSMALLINT in_connStrLength,
                                              SQLWCHAR* out_connStr, SQLSMALLINT in_bufferLength,
                                              SQLSMALLINT* out_connStrLength,
                                              SQLUSMALLINT in_driverCompletion)
{
    if (!in_connStr)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidConnStr")));
    DSI::IConnection* dsiConnection = io_connection.GetDSIConnection();
    NotifyConnectionMethod(io_connection, DSI::CONN_METHOD_DRIVER_CONNECT);
    // Every completion mode other than SQL_DRIVER_NOPROMPT allows a dialog; whether one appears is
    // decided below.
    const bool mayPrompt = in_driverCompletion != SQL_DRIVER_NOPROMPT;
    dsiConnection->SetAppDialogInfo(mayPrompt, in_windowHandle);

    ConnectionSettings settings(Input(in_connStr, in_connStrLength), io_connection);
    bool promptRefused = false;
    bool showDialog = false;
    // SQL_DRIVER_PROMPT goes straight to the dialog when the data store can show one. Otherwise
    // promptRefused records the answer, and the call can still succeed if no required setting is
    // missing.
    if (in_driverCompletion == SQL_DRIVER_PROMPT) {
        showDialog = dsiConnection->CanPrompt(settings.GetConnectionSettingRequest());
        promptRefused = !showDialog;
    }
    // The check is skipped when the dialog is already certain. The completing modes run it to
    // learn whether a dialog is needed, and SQL_DRIVER_NOPROMPT runs it only when the driver
    // property asks for it.
    if (!showDialog && (mayPrompt || CallUpdateConnectionSettings())) {
        settings.UpdateSettings();
        if (!settings.IsRequiredUnknownSettingsEmpty()) {
            if (!mayPrompt)
                TALVIK_THROW(GetAndPostErrorsOnCannotConnect(settings, io_connection));
            // Reached with a required setting missing and prompting allowed. After
            // SQL_DRIVER_PROMPT was turned down above, the data store is not asked a second time.
            if (!promptRefused && dsiConnection->CanPrompt(settings.GetConnectionSettingRequest())) {
                showDialog = true;
            } else {
                // The application gets up to three records: 28000 for missing credentials, 08001
                // naming the missing settings, and the dialog failure thrown last.
                io_connection.GetDiagManager().PostError(
                    GetAndPostErrorsOnCannotConnect(settings, io_connection));
                TALVIK_THROW(ErrorException(Support::DIAG_DIALOG_FAILED, Support::ODBC_ERROR,
                                            talvik_wstring("UnableToOpenPromptDialog"), -1, -1));
            }
        }
    }
    SQLRETURN dialogResult = SQL_SUCCESS;
    if (showDialog) {
        dialogResult = settings.UpdateSettingsWithDialog(in_windowHandle, in_driverCompletion);
        // The user cancelled: no connect is attempted and the output string is not written.
        if (dialogResult == SQL_NO_DATA)
            return SQL_NO_DATA;
    }

    // Written before connecting: a failed connect still shows what was tried.
    bool truncated = false;
    settings.GetResultConnectionString(truncated, out_connStr, in_bufferLength, out_connStrLength);
    io_connection.CompleteConnection(settings);
    // Reached only if the connect did not throw, so a failed connect carries no truncation
    // warning.
    if (truncated)
        PostTruncation(io_connection);
    // Errors outrank truncation, and truncation outranks the dialog's own result.
    if (io_connection.GetDiagManager().HasError())
        return SQL_ERROR;
    if (truncated)
        return SQL_SUCCESS_WITH_INFO;
    return dialogResult;
}

namespace {

// Writes the browse result (or the completed string) and keeps the settings
// for the next browse call.
SQLRETURN NeedMoreData(Connection& io_connection, AutoPtr<ConnectionSettings>& io_settings,
                       SQLWCHAR* out_connStr, SQLSMALLINT in_bufferLength,
                       SQLSMALLINT* out_connStrLength)
{
    bool truncated = false;
    io_settings->GetResultConnectionString(truncated, out_connStr, in_bufferLength, out_connStrLength);
    if (truncated)
        PostTruncation(io_connection);
    // Ownership passes to the connection here, so the result string has to be written first:
    // io_settings no longer holds the object afterwards.
    io_connection.SetSettings(io_settings);
    return SQL_NEED_DATA;
}

// 28000, or any state of its class that the data store kept from the server
// (a refused password comes as 28P01).
bool IsAuthorizationRefused(const ErrorException& in_error)
{
    if (in_error.GetStateKey() == Support::DIAG_INVALID_AUTH_SPEC)
        return true;
    // The custom state may be read only when there is one, so this test has to stay ahead of
    // GetCustomState.
    if (!in_error.HasCustomState())
        return false;
    const Support::SQLState& state = in_error.GetCustomState();
    // Only the two class characters count: 28P01 matches, 08001 does not.
    return state[0] == '2' && state[1] == '8';
}

}  // namespace

SQLRETURN ConnectionState2::SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connStr,
                                              SQLSMALLINT in_connStrLength, SQLWCHAR* out_connStr,
                                              SQLSMALLINT in_bufferLength,
                                              SQLSMALLINT* out_connStrLength)
{
    if (!in_connStr)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidConnStr")));
    NotifyConnectionMethod(io_connection, DSI::CONN_METHOD_BROWSE_CONNECT);
    const talvik_wstring input = Input(in_connStr, in_connStrLength);
    io_connection.GetDSIConnection()->SetAppDialogInfo(false, nullptr);

    // On the heap, unlike in the other connect calls, because the settings may have to outlive
    // this call on the connection.
    AutoPtr<ConnectionSettings> settings(new ConnectionSettings(input, io_connection));
    settings->UpdateSettings();
    // UpdateSettings reports an unknown attribute through the diagnostics and not by a return
    // value, hence the search for its record.
    if (io_connection.GetDiagManager().HasRecordWithODBC3xState(Support::SQLState("01S00"))) {
        // An attribute the data store does not know: start over from the
        // data source alone.
        settings->RemoveExceptDSNOrDriver();
        settings->UpdateSettings();
        // Returns SQL_NEED_DATA even if nothing required is missing now, since part of the
        // application's input was dropped.
        return NeedMoreData(io_connection, settings, out_connStr, in_bufferLength, out_connStrLength);
    }
    bool truncated = false;
    settings->GetResultConnectionString(truncated, out_connStr, in_bufferLength, out_connStrLength);
    // A truncated string also stops the connect: the application has not seen the whole result, so
    // it gets another call first.
    if (!settings->IsRequiredUnknownSettingsEmpty() || truncated) {
        if (truncated)
            PostTruncation(io_connection);
        io_connection.SetSettings(settings);
        return SQL_NEED_DATA;
    }
    try {
        io_connection.CompleteConnection(*settings);
    } catch (const ErrorException& error) {
        // Only a refused login can be cured by another browse call. For other errors the settings
        // go with this call, and the connection keeps none.
        if (!IsAuthorizationRefused(error))
            throw;
        io_connection.GetDiagManager().PostError(error);
        // The refused user and password are removed, and the second UpdateSettings works out anew
        // what to ask for; the other settings survive for the next call.
        settings->RemoveUidPwdSettings();
        settings->UpdateSettings();
        return NeedMoreData(io_connection, settings, out_connStr, in_bufferLength, out_connStrLength);
    }
    return ErrorOr(io_connection, SQL_SUCCESS);
}

SQLRETURN ConnectionState3::SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connStr,
                                              SQLSMALLINT in_connStrLength, SQLWCHAR* out_connStr,
                                              SQLSMALLINT in_bufferLength,
                                              SQLSMALLINT* out_connStrLength)
{
    io_connection.GetDSIConnection()->SetAppDialogInfo(false, nullptr);
    const talvik_wstring input = Input(in_connStr, in_connStrLength);
    // Borrowed: the connection still owns the settings, and they are changed in place so that a
    // further browse call continues from them.
    ConnectionSettings* settings = io_connection.GetSettings();
    TALVIK_ASSERT(settings);
    TALVIK_ASSERT(!settings->IsSettingClear());
    // Taken before the new input is merged, so that a refused login can go back to the settings as
    // they stood before this call.
    AutoPtr<ConnectionSettings> backup(settings->Clone());

    bool truncated = false;
    // Input that is not accepted ends the call without a connect: the application gets the current
    // request string again and can retry.
    if (!settings->AddAdditionalSettings(input)) {
        settings->GetResultConnectionString(truncated, out_connStr, in_bufferLength,
                                            out_connStrLength);
        return SQL_NEED_DATA;
    }
    settings->UpdateSettings();
    settings->GetResultConnectionString(truncated, out_connStr, in_bufferLength, out_connStrLength);
    if (!settings->IsRequiredUnknownSettingsEmpty()) {
        if (truncated)
            PostTruncation(io_connection);
        return SQL_NEED_DATA;
    }
    try {
        io_connection.CompleteConnection(*settings);
    } catch (const ErrorException& error) {
        if (!IsAuthorizationRefused(error))
            throw;
        *settings = *backup;
        // Written a second time: the string from before the connect included the refused input,
        // while this one comes from the restored settings.
        settings->GetResultConnectionString(truncated, out_connStr, in_bufferLength,
                                            out_connStrLength);
        io_connection.GetDiagManager().PostError(error);
        if (truncated)
            PostTruncation(io_connection);
        return SQL_NEED_DATA;
    }
    // Unlike in the first browse call, truncation does not hold back the connect here; it only
    // turns the success into one with a warning.
    if (truncated) {
        PostTruncation(io_connection);
        return SQL_SUCCESS_WITH_INFO;
    }
    return ErrorOr(io_connection, SQL_SUCCESS);
}

}  // namespace ODBC
}  // namespace Talvik

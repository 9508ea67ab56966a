// ConnectionSettings: the settings of one connect or browse-connect attempt:
// what the application wrote (or passed to SQLConnect), what the data-source
// entries add, what the data-store connection still misses, and what a later
// browse step supplies. It hands them to the data-store connection as a
// request, merges the answer back and builds the completed connection string
// and the browse-result string.
//
// Keys match without regard to case, under the folding the driver chooses.
// A key given by the application beats a data-source entry; within one string
// the first occurrence of a key wins. Values of secret keys are logged masked.
#pragma once

#include <sqltypes.h>

#include "ConnectionSettingParser.h"
#include "DSIConnSettings.h"
#include "ODBCConnectionSettingsRequest.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {
class IConnection;
}  // namespace DSI

namespace ODBC {

class Connection;

// The key comparison that the driver's semantics choose for the connection.
Support::talvik_wstring::CaseInsensitiveComparator GetComparatorForConnStrings(
    DSI::IConnection& in_connection);

class ConnectionSettings {
public:
    typedef DSI::DSIConnSettingRequestMap SettingsMap;
    typedef Support::ConnSettingMap UnknownSettingsMap;
    typedef DSI::DSIConnSettingResponseMap ResponseMap;

    // Empty and clear (the start of a Clone).
    explicit ConnectionSettings(Connection& in_connection);
    // From a connection string: its entries, then those of the data source it
    // names. "InvalidConnStr" when it names neither "DSN" nor "DRIVER".
    ConnectionSettings(const Support::talvik_wstring& in_connStr, Connection& in_connection);
    // From SQLConnect's arguments; a NULL user id or password is left out.
    ConnectionSettings(const Support::talvik_wstring& in_dsn, const Support::talvik_wstring& in_uid,
                       const Support::talvik_wstring& in_pwd, Connection& in_connection);

    ConnectionSettings& operator=(const ConnectionSettings& in_other);
    // A new copy, owned by the caller.
    ConnectionSettings* Clone() const;

    // The data store's cycle. UpdateSettings throws 08001 "UnableToEstConn"
    // when the data store calls a setting missing that the request supplied.
    ODBCConnectionSettingsRequest GetConnectionSettingRequest();
    void UpdateSettings();
    // Prompts until no required setting is missing; SQL_NO_DATA when the user
    // cancelled (nothing merged), else SQL_SUCCESS.
    SQLRETURN UpdateSettingsWithDialog(void* in_windowHandle, SQLUSMALLINT in_driverCompletion);

    // Browse steps. AddAdditionalSettings merges a further browse string when
    // it answers exactly what was asked (false changes nothing).
    bool AddAdditionalSettings(const Support::talvik_wstring& in_browseStr);
    bool CheckRequestCSMap(const SettingsMap& in_settings);
    // Back to the application's "DSN" or "DRIVER" entry alone, read again.
    void RemoveExceptDSNOrDriver();
    void RemoveUidPwdSettings();

    // The completed connection string; HY000 "GenErr" while required settings
    // are missing.
    Support::talvik_wstring GetResultConnectionString();
    // The same with the values of secret keys written "*****".
    Support::talvik_wstring GetMaskedResultConnectionString();
    // Writes the completed string (true) or, while required settings are
    // missing, the browse-result string (false). Lengths count characters;
    // *out_length gets the full length.
    bool GetResultConnectionString(bool& out_isTruncated, SQLWCHAR* out_buffer,
                                   SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length);
    void RetrieveWholeConnectionString(SQLWCHAR* out_buffer, SQLSMALLINT in_bufferLength,
                                       SQLSMALLINT* out_length, bool& out_isTruncated);
    void RetrieveUnknownsAsConnectionString(SQLWCHAR* out_buffer, SQLSMALLINT in_bufferLength,
                                            SQLSMALLINT* out_length, bool& out_isTruncated);

    // "{[key] [key]}" of the missing required settings (there must be some),
    // and of those among them that are credentials ("" when none).
    Support::talvik_wstring GetMissingRequiredSettingsAsString() const;
    Support::talvik_wstring GetMissingCredentialsAsString() const;

    const SettingsMap& RetrieveAllSettings() const { return m_masterSettings; }
    const SettingsMap& GetUserInputSettings() const { return m_userInputSettings; }
    const UnknownSettingsMap& GetRequiredUnknownSettings() const { return m_requiredUnknownSettings; }
    const UnknownSettingsMap& GetOptionalUnknownSettings() const { return m_optionalUnknownSettings; }
    bool IsRequiredUnknownSettingsEmpty() const { return m_requiredUnknownSettings.empty(); }
    bool IsSettingClear() const { return m_isSettingClear; }
    bool IsDriverConnString() const { return m_isDriverConnString; }

    // True when the data store's answer is acceptable; otherwise out_missing
    // lists the settings it calls missing although the request gave them.
    bool CompareRequestResponseMaps(const SettingsMap& in_requested, const ResponseMap& in_response,
                                    Support::talvik_wstring& out_missing);

private:
    ConnectionSettings(const ConnectionSettings&) = delete;

    void LoadSettings(const Support::talvik_wstring& in_connStr);
    void InitializeFromDSN(const Support::talvik_wstring& in_dsn);
    void LoadDSNSettings(const Support::talvik_wstring& in_dsn);
    void LoadODBCSettings();
    void LoadFromOdbcIni(const Support::talvik_wstring& in_section, SettingsMap& io_settings);
    // Adds the entries whose keys are absent.
    void MergeMapContents(const SettingsMap& in_settings);
    // Adds the keys the request marks as user input to the user-input map.
    void MergeMapContents(const ODBCConnectionSettingsRequest& in_request);
    // Takes the answer's unknown and processed settings; empties io_response.
    void MergeMapContents(ResponseMap& io_response);
    void ClearAllSettings();
    void ClearRequiredAndOptionalSettings();

    Support::talvik_wstring BuildCompletedString(bool in_maskSecrets);
    Support::talvik_wstring BuildBrowseResultString() const;
    Support::talvik_wstring MissingKeys(bool in_credentialsOnly) const;
    // The value as logged: "*****" for a secret key.
    Support::talvik_wstring ShownValue(const Support::talvik_wstring& in_key,
                                      const Support::talvik_wstring& in_value) const;
    void LogEntries(const char* in_function, const Support::talvik_wstring& in_label,
                    const SettingsMap& in_settings) const;

    Connection& m_connection;
    SettingsMap m_masterSettings;
    UnknownSettingsMap m_requiredUnknownSettings;
    UnknownSettingsMap m_optionalUnknownSettings;
    SettingsMap m_userInputSettings;
    SettingsMap m_odbcSectionSettings;
    bool m_isSettingClear;
    bool m_isDriverConnString;
};

}  // namespace ODBC
}  // namespace Talvik

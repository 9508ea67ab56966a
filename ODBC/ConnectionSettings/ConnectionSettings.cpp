/*
 * Collects the settings of one connection from a connection string or the SQLConnect arguments,
 * from odbc.ini and from the data store's replies, and writes them back out as connection strings.
 * The master map holds the values in use; the user-input map holds, in connection-string form,
 * those that belong in the result string. Loading puts the application's values in first and lets
 * the data-source section fill the gaps. UpdateSettings then shows the lot to the data store,
 * whose reply settles some values and leaves others in the required and optional unknown maps. A
 * browse step or a dialog answers those unknowns, and the result string is refused while a
 * required one is open.
 */
#include "ConnectionSettings.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "Connection.h"
#include "DiagManager.h"
#include "Driver.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "ILogger.h"
#include "ODBCIniReader.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "SQLState.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TalvikWStringHelper.h"

namespace Talvik {
namespace ODBC {

using Support::ConnectionSetting;
using Support::ConnectionSettingParser;
using Support::talvik_wstring;
using Support::Variant;

namespace {

const char* const FILE_NAME = "ConnectionSettings/ConnectionSettings.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "ConnectionSettings";
// A sensitive value as the settings log lines show it, and as the SQLConnect
// user line and the stored connection string show it.
const char* const LOGGED_MASK = "***";
// Both masks have a fixed width, so they tell nothing of the length of the value they hide.
const char* const MASK = "*****";

// Returns a temporary: the c_str() taken from it in the log calls lasts until the end of that
// statement and must not be kept.
std::string Utf8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(Support::ENC_UTF_8); }

// One shared key object, returned by reference, so that RemoveExceptDSNOrDriver can bind either
// this or the DRIVER key.
const talvik_wstring& DsnKey()
{
    static const talvik_wstring s_key("DSN");
    return s_key;
}

const talvik_wstring& DriverKey()
{
    static const talvik_wstring s_key("DRIVER");
    return s_key;
}

// Makes the exception but leaves the throw to the caller, for a string that lacks the DSN or
// DRIVER key it needs.
ODBCInternalException InvalidConnStr() { return ODBCInternalException(talvik_wstring("InvalidConnStr")); }

// A "?" in first place stands for a value the user is free to choose. An empty list gives false,
// so callers deal with that case themselves.
bool IsAnyValue(const std::vector<Variant>& in_allowed)
{
    return !in_allowed.empty() && in_allowed.front().GetWStringValue() == talvik_wstring("?");
}

// An empty list allows nothing here, so callers test for it beforehand.
bool IsAllowed(const std::vector<Variant>& in_allowed, const talvik_wstring& in_value)
{
    for (const Variant& allowed : in_allowed)
        if (allowed.GetWStringValue() == in_value)
            return true;
    return false;
}

}  // namespace

// The driver's semantics decide, for this connection, how setting names compare. Maps that are
// searched with each other's keys need the same rule, or a name found in one could be missed in
// another.
talvik_wstring::CaseInsensitiveComparator GetComparatorForConnStrings(DSI::IConnection& in_connection)
{
    return talvik_wstring::CaseInsensitiveComparator(
        Driver::GetDriverUnchecked()->GetSemantics().GetCaseInsensitiveBehaviourForConnSettings(
            in_connection));
}

// Makes an empty object, marked clear, which Clone then fills by assignment.
ConnectionSettings::ConnectionSettings(Connection& in_connection)
    : m_connection(in_connection),
      m_isSettingClear(true),
      m_isDriverConnString(true)
{
}

// The other maps copy the comparator of m_masterSettings, so that member must stay declared ahead
// of them: members are initialised in the order of declaration, not in the order written here.
ConnectionSettings::ConnectionSettings(const talvik_wstring& in_connStr, Connection& in_connection)
    : m_connection(in_connection),
      m_masterSettings(GetComparatorForConnStrings(*in_connection.GetDSIConnection())),
      m_requiredUnknownSettings(m_masterSettings.key_comp()),
      m_optionalUnknownSettings(m_masterSettings.key_comp()),
      m_userInputSettings(m_masterSettings.key_comp()),
      m_odbcSectionSettings(m_masterSettings.key_comp()),
      m_isSettingClear(true),
      m_isDriverConnString(true)
{
    LoadSettings(in_connStr);
    m_isSettingClear = false;
}

ConnectionSettings::ConnectionSettings(const talvik_wstring& in_dsn, const talvik_wstring& in_uid,
                                       const talvik_wstring& in_pwd, Connection& in_connection)
    : m_connection(in_connection),
      m_isSettingClear(true),
      m_isDriverConnString(false)
{
    Support::ILogger* log = m_connection.GetLog();
    DSI::IConnection& dsiConnection = *m_connection.GetDSIConnection();
    // The user-input copies are quoted, so that the connection string built
    // from them reads back as the same values.
    m_masterSettings[DsnKey()] = Variant(in_dsn);
    // The master map has the plain value and this one the formatted value. Mixing them up would
    // give the data store the quotes, or give the result string a value that does not parse back.
    m_userInputSettings[DsnKey()] = Variant(ConnectionSettingParser::FormatAttrValue(in_dsn));
    TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "ConnectionSettings", "DSN = \"%s\"",
                    Utf8(in_dsn).c_str());

    // A null name or password is left out in any case. An empty one is a real value unless the
    // driver says it counts as null, so with the flag false an empty user name is stored as UID
    // with no text.
    bool userEmptyAsNull = false;
    bool passwordEmptyAsNull = false;
    Driver::GetDriverUnchecked()->GetSemantics().SQLConnectEmptyStringAsNull(userEmptyAsNull,
                                                                            passwordEmptyAsNull);
    const talvik_wstring uidKey("UID");
    if (!in_uid.IsNull() && !(userEmptyAsNull && in_uid.GetLength() == 0)) {
        m_masterSettings[uidKey] = Variant(in_uid);
        m_userInputSettings[uidKey] = Variant(ConnectionSettingParser::FormatAttrValue(in_uid));
        TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "ConnectionSettings", "UID = \"%s\"",
                        dsiConnection.IsSensitiveAttribute(uidKey) ? MASK : Utf8(in_uid).c_str());
    }
    const talvik_wstring pwdKey("PWD");
    // The log line says just that a password came, without its value and without asking whether
    // PWD is sensitive.
    if (!in_pwd.IsNull() && !(passwordEmptyAsNull && in_pwd.GetLength() == 0)) {
        m_masterSettings[pwdKey] = Variant(in_pwd);
        m_userInputSettings[pwdKey] = Variant(ConnectionSettingParser::FormatAttrValue(in_pwd));
        TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "ConnectionSettings", "PWD specified.");
    }
    // Has to follow the stores above, because the data-source entries are merged without
    // replacing: a UID passed to SQLConnect wins over a UID in odbc.ini.
    InitializeFromDSN(in_dsn);
    LoadODBCSettings();
    m_isSettingClear = false;
}

// m_connection is a reference and stays bound to this object's own connection; just the settings
// and the two flags are taken over.
ConnectionSettings& ConnectionSettings::operator=(const ConnectionSettings& in_other)
{
    // Without this test, assigning an object to itself would clear the very maps it is about to
    // copy.
    if (this == &in_other)
        return *this;
    ClearAllSettings();
    m_masterSettings = in_other.m_masterSettings;
    m_requiredUnknownSettings = in_other.m_requiredUnknownSettings;
    m_optionalUnknownSettings = in_other.m_optionalUnknownSettings;
    m_userInputSettings = in_other.m_userInputSettings;
    m_odbcSectionSettings = in_other.m_odbcSectionSettings;
    m_isSettingClear = in_other.m_isSettingClear;
    m_isDriverConnString = in_other.m_isDriverConnString;
    return *this;
}

// The caller owns the copy and must delete it.
ConnectionSettings* ConnectionSettings::Clone() const
{
    ConnectionSettings* copy = new ConnectionSettings(m_connection);
    try {
        *copy = *this;
    } catch (...) {
        // The copy is still a raw pointer here, so a failed assignment would leak it.
        delete copy;
        throw;
    }
    return copy;
}

// ---- Loading ----

void ConnectionSettings::LoadSettings(const talvik_wstring& in_connStr)
{
    // Empties the maps before parsing, so nothing from an earlier string survives. It also sets
    // the clear flag, which stays set if a later step throws.
    ClearAllSettings();
    // One parse fills both maps: values for use in the master map, their connection-string form in
    // the user-input map. The result says whether this is a DRIVER string, and later picks the key
    // that RemoveExceptDSNOrDriver keeps.
    m_isDriverConnString =
        ConnectionSettingParser::ParseConnectionString(in_connStr, m_masterSettings, m_userInputSettings);
    LogEntries("LoadSettings", talvik_wstring("ConnString"), m_masterSettings);
    if (m_isDriverConnString) {
        // A DRIVER string reads no data-source entries.
        if (m_masterSettings.find(DriverKey()) == m_masterSettings.end())
            TALVIK_THROW(InvalidConnStr());
        LoadODBCSettings();
        m_isSettingClear = false;
        return;
    }
    // A string that is not a DRIVER string must name a data source, as there is no other section
    // to read.
    const auto dsn = m_masterSettings.find(DsnKey());
    if (dsn == m_masterSettings.end())
        TALVIK_THROW(InvalidConnStr());
    InitializeFromDSN(dsn->second.GetWStringValue());
    LoadODBCSettings();
    m_isSettingClear = false;
}

void ConnectionSettings::InitializeFromDSN(const talvik_wstring& in_dsn)
{
    LoadDSNSettings(in_dsn);
    LogEntries("InitializeFromDSN", talvik_wstring("Master"), m_masterSettings);
}

void ConnectionSettings::LoadDSNSettings(const talvik_wstring& in_dsn)
{
    // The section is read into a map of its own, so that MergeMapContents alone decides which side
    // wins for a key that both have.
    SettingsMap entries(GetComparatorForConnStrings(*m_connection.GetDSIConnection()));
    LoadFromOdbcIni(in_dsn, entries);
    MergeMapContents(entries);
}

void ConnectionSettings::LoadODBCSettings()
{
    // Kept out of the master map: the data store receives this section as a separate part of the
    // request.
    LoadFromOdbcIni(talvik_wstring("ODBC"), m_odbcSectionSettings);
}

void ConnectionSettings::LoadFromOdbcIni(const talvik_wstring& in_section, SettingsMap& io_settings)
{
    ODBCIniReader::GetKeyValuePairs(ODBCIniReader::SOURCE_ODBC_INI, in_section, io_settings);
    DSI::IConnection& dsiConnection = *m_connection.GetDSIConnection();
    const bool isOdbcSection = in_section.IsEqual(talvik_wstring("ODBC"), false);
    // Logged before the sensitive values are worked out below; LogEntries masks them in any case.
    LogEntries("LoadFromOdbcIni", in_section, io_settings);
    // The general section gets no sensitive-value step; that is for data-source entries.
    if (isOdbcSection)
        return;
    for (auto& entry : io_settings) {
        if (!dsiConnection.IsSensitiveAttribute(entry.first))
            continue;
        // Works on a copy and stores it back after the call, so the map ends up with what the
        // driver made of the value. The call also receives the map this loop walks, and must leave
        // the current entry in place.
        talvik_wstring value = entry.second.GetWStringValue();
        Driver::GetDriverUnchecked()->GetSemantics().GetSensitiveKeyValue(dsiConnection, entry.first,
                                                                          value, io_settings);
        entry.second = Variant(value);
    }
}

void ConnectionSettings::MergeMapContents(const SettingsMap& in_settings)
{
    // insert leaves an existing key alone. With UID=app in the connection string and UID=report in
    // odbc.ini, the master map keeps app, while a key found just in odbc.ini is added.
    for (const auto& entry : in_settings)
        m_masterSettings.insert(entry);
}

void ConnectionSettings::MergeMapContents(const ODBCConnectionSettingsRequest& in_request)
{
    // Adds to the user-input map alone, and just the entries the request marks as user input, so
    // odbc.ini values do not leak into the result string. A key already there keeps its value.
    for (const auto& entry : in_request.GetSettings())
        if (in_request.IsUserInputSetting(entry.first))
            m_userInputSettings.insert(entry);
}

// Sorts the data store's reply into the unknown maps and the settled values. It uses the response
// up: the map is emptied on success and on failure alike, so callers must read what they need from
// it first.
void ConnectionSettings::MergeMapContents(ResponseMap& io_response)
{
    try {
        // The reply replaces the earlier questions: a setting asked for last time and not now is
        // no longer unknown.
        ClearRequiredAndOptionalSettings();
        Support::ILogger* log = m_connection.GetLog();
        for (const auto& entry : io_response) {
            const ConnectionSetting* setting = entry.second;
            TALVIK_ASSERT(setting);
            const std::string key = Utf8(entry.first);
            if (setting->IsOptional()) {
                TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "MergeMapContents",
                                "Optional setting: \"%s\"", key.c_str());
                // insert would keep an older entry with an equal key, so that one goes first. The
                // setting is stored as a copy and outlives the response.
                m_optionalUnknownSettings.erase(entry.first);
                m_optionalUnknownSettings.insert(std::make_pair(entry.first, *setting));
            } else if (setting->IsRequired()) {
                TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "MergeMapContents",
                                "Required setting: \"%s\"", key.c_str());
                m_requiredUnknownSettings.erase(entry.first);
                m_requiredUnknownSettings.insert(std::make_pair(entry.first, *setting));
            } else if (setting->IsProcessed()) {
                const std::vector<Variant>& values = setting->GetValues();
                // A settled setting has exactly one value. This check also guards the read of
                // values[0] below, which an empty list would put out of range.
                if (values.size() != 1) {
                    TALVIK_LOG_ERROR(log, FILE_NAME, NS, CLS, "MergeMapContents",
                                     "Processed setting \"%s\" has %u values, expected 1.",
                                     key.c_str(), static_cast<unsigned>(values.size()));
                    TALVIK_THROW(Support::InvalidArgumentException(
                        Support::SupportError(Support::SI_ERR_INVALID_ARG),
                        std::vector<talvik_wstring>{talvik_wstring(FILE_NAME),
                                                    talvik_wstring("MergeMapContents")}));
                }
                const talvik_wstring& value = values[0].GetWStringValue();
                TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "MergeMapContents",
                                "Processed setting: \"%s\" = \"%s\"", key.c_str(),
                                Utf8(ShownValue(entry.first, value)).c_str());
                // Assigns instead of inserting, unlike the odbc.ini merge: a value the data store
                // has settled replaces the one given before. The user-input map gets it formatted,
                // for the result string.
                m_masterSettings[entry.first] = values[0];
                m_userInputSettings[entry.first] = Variant(ConnectionSettingParser::FormatAttrValue(value));
            }
        }
    } catch (...) {
        // The response holds its settings by pointer, so they are released here too before the
        // exception goes on.
        io_response.DeleteClear();
        throw;
    }
    io_response.DeleteClear();
}

void ConnectionSettings::ClearAllSettings()
{
    ClearRequiredAndOptionalSettings();
    m_masterSettings.clear();
    m_userInputSettings.clear();
    m_odbcSectionSettings.clear();
    m_isSettingClear = true;
}

void ConnectionSettings::ClearRequiredAndOptionalSettings()
{
    m_requiredUnknownSettings.clear();
    m_optionalUnknownSettings.clear();
}

// ---- The data store's cycle ----

ODBCConnectionSettingsRequest ConnectionSettings::GetConnectionSettingRequest()
{
    // The names of the user's own settings go along, so that the request can tell them from values
    // read out of odbc.ini, which share the master map.
    UserInputKeySet keys;
    for (const auto& entry : m_userInputSettings)
        keys.insert(entry.first);
    return ODBCConnectionSettingsRequest(m_masterSettings, m_odbcSectionSettings, keys);
}

// Finds settings that were supplied and yet are asked for again, which means the data store could
// not use them. Returns true and leaves out_missing alone when there are none. For a request with
// UID=app and a reply that again requires UID, out_missing becomes "{[UID]}" and the result is
// false.
bool ConnectionSettings::CompareRequestResponseMaps(const SettingsMap& in_requested,
                                                    const ResponseMap& in_response,
                                                    talvik_wstring& out_missing)
{
    // After an invalid-attribute warning the data store may name settings anew.
    const bool hasInvalidAttribute =
        m_connection.GetDiagManager().HasRecordWithODBC3xState(Support::SQLState("01S00"));
    talvik_wstring missing("");
    for (const auto& entry : in_response) {
        const ConnectionSetting* setting = entry.second;
        if (!setting || setting->IsProcessed())
            continue;
        // Checked ahead of the skips below, so a nameless setting is an error even after an
        // invalid-attribute warning.
        if (entry.first.IsNull() || entry.first.GetLength() == 0)
            TALVIK_THROW(ODBCInternalException(talvik_wstring("EmptyKeyNameInSettings")));
        const auto requested = in_requested.find(entry.first);
        // A name the request did not have is a new question, not a failure; it is left for the
        // unknown maps.
        if (requested == in_requested.end() || hasInvalidAttribute)
            continue;
        // An empty value for a setting that does not accept one counts as not given, so asking for
        // it again is fair.
        if (requested->second.GetWStringValue().GetLength() == 0 && !setting->AllowsEmpty())
            continue;
        // The separator goes in front of each name but the first, so two names read "[PWD] [UID]".
        if (missing.GetLength() > 0)
            missing += talvik_wstring(" ");
        missing += talvik_wstring("[") + entry.first + talvik_wstring("]");
        TALVIK_LOG_INFO(m_connection.GetLog(), FILE_NAME, NS, CLS, "CompareRequestResponseMaps",
                        "Missing setting: \"%s\"", Utf8(entry.first).c_str());
    }
    if (missing.GetLength() == 0)
        return true;
    out_missing = talvik_wstring("{") + missing + talvik_wstring("}");
    return false;
}

// Runs one round with the data store without a dialog. Settings it still requires are no error
// here: they land in the required map, where the result-string methods and the lists of missing
// settings find them.
void ConnectionSettings::UpdateSettings()
{
    Support::ILogger* log = m_connection.GetLog();
    TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "UpdateSettings", "+++++ enter +++++");
    LogEntries("UpdateSettings", talvik_wstring("masterSettingsMap"), m_masterSettings);
    DSI::IConnection& dsiConnection = *m_connection.GetDSIConnection();
    ResponseMap response(GetComparatorForConnStrings(dsiConnection));
    ODBCConnectionSettingsRequest request = GetConnectionSettingRequest();
    dsiConnection.UpdateConnectionSettings(request, response);
    LogEntries("UpdateSettings", talvik_wstring("masterSettingsMap"), m_masterSettings);
    talvik_wstring missing;
    // Compared before the merge, so that on failure the settings maps have not yet taken anything
    // from the reply. The names found go into the error text.
    if (!CompareRequestResponseMaps(m_masterSettings, response, missing))
        TALVIK_THROW(Support::ErrorException(Support::DIAG_CLIENT_UNABLE_TO_ESTABLISH_CONN,
                                             Support::ODBC_ERROR, talvik_wstring("UnableToEstConn"),
                                             std::vector<talvik_wstring>{missing}, -1, -1));
    MergeMapContents(response);
    TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "UpdateSettings", "----- exit -----");
}

// Asks the user for the unknown settings until the data store requires no more. Returns
// SQL_NO_DATA when the dialog is dismissed, in which case neither merge at the end has run.
SQLRETURN ConnectionSettings::UpdateSettingsWithDialog(void* in_windowHandle,
                                                       SQLUSMALLINT in_driverCompletion)
{
    Support::ILogger* log = m_connection.GetLog();
    TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "UpdateSettingsWithDialog", "+++++ enter +++++");
    DSI::IConnection& dsiConnection = *m_connection.GetDSIConnection();
    ResponseMap response(GetComparatorForConnStrings(dsiConnection));
    // The response owns what it holds, so it gets new copies and the member maps keep their own
    // settings.
    for (const auto& entry : m_requiredUnknownSettings)
        response.TakeOwnership(entry.first, new ConnectionSetting(entry.second));
    // A key in both maps goes in once, as required.
    for (const auto& entry : m_optionalUnknownSettings)
        if (response.find(entry.first) == response.end())
            response.TakeOwnership(entry.first, new ConnectionSetting(entry.second));
    LogEntries("UpdateSettingsWithDialog", talvik_wstring("masterSettingsMap"), m_masterSettings);
    ODBCConnectionSettingsRequest request = GetConnectionSettingRequest();
    // SQL_DRIVER_COMPLETE_REQUIRED limits the dialog to the required settings; any other
    // completion value shows them all.
    const DSI::PromptType promptType =
        in_driverCompletion == SQL_DRIVER_COMPLETE_REQUIRED ? DSI::PROMPT_REQUIRED : DSI::PROMPT_ALL;
    for (;;) {
        const bool answered = dsiConnection.PromptDialog(response, request, in_windowHandle, promptType);
        // The questions just shown are dropped before the data store writes its next reply into
        // the same map; otherwise answered ones would look as if they were asked again.
        response.DeleteClear();
        if (!answered) {
            TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "UpdateSettingsWithDialog", "----- exit -----");
            return SQL_NO_DATA;
        }
        dsiConnection.UpdateConnectionSettings(request, response);
        talvik_wstring missing;
        // Compares with the request and not with the master map, because the user's answers are in
        // the request at this point.
        if (!CompareRequestResponseMaps(request.GetSettings(), response, missing))
            TALVIK_THROW(ODBCInternalException(talvik_wstring("DataSourceDidNotGiveProperResp")));
        // Open optional settings do not bring the dialog back. When a required one is left, the
        // next round starts with this reply as its questions.
        bool anyRequired = false;
        for (const auto& entry : response)
            anyRequired = anyRequired || (entry.second && entry.second->IsRequired());
        if (!anyRequired)
            break;
    }
    // The dialog's entries go in first; the settled values of the reply then replace them in their
    // formatted form. The second merge also empties the response.
    MergeMapContents(request);
    MergeMapContents(response);
    LogEntries("UpdateSettingsWithDialog", talvik_wstring("masterSettingsMap"), m_masterSettings);
    TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, "UpdateSettingsWithDialog", "----- exit -----");
    return SQL_SUCCESS;
}

// ---- Browse steps ----

bool ConnectionSettings::CheckRequestCSMap(const SettingsMap& in_settings)
{
    Support::ILogger* log = m_connection.GetLog();
    if (in_settings.empty()) {
        TALVIK_LOG_ERROR(log, FILE_NAME, NS, CLS, "CheckRequestCSMap", "Input map is empty.");
        return false;
    }
    // A working copy: entries are struck off as they pass, and in_settings stays whole for the
    // caller to merge.
    SettingsMap remaining(in_settings);
    for (const auto& required : m_requiredUnknownSettings) {
        const auto given = remaining.find(required.first);
        if (given == remaining.end()) {
            TALVIK_LOG_ERROR(log, FILE_NAME, NS, CLS, "CheckRequestCSMap",
                             "Missing required setting \"%s\"", Utf8(required.first).c_str());
            return false;
        }
        const std::vector<Variant>& allowed = required.second.GetValues();
        if (allowed.empty())
            continue;
        if (!IsAnyValue(allowed) && !IsAllowed(allowed, given->second.GetWStringValue())) {
            // The refused value is masked as in the settings lines: it may be a secret.
            TALVIK_LOG_ERROR(log, FILE_NAME, NS, CLS, "CheckRequestCSMap",
                             "Could not find match for \"%s\" in allowed values for required "
                             "setting: \"%s\"",
                             Utf8(ShownValue(given->first, given->second.GetWStringValue())).c_str(),
                             Utf8(required.first).c_str());
            return false;
        }
        remaining.erase(given);
    }
    // What is left must answer an optional question. Each pass either erases one entry or leaves
    // the method, so the loop ends.
    while (!remaining.empty()) {
        const auto entry = remaining.begin();
        const auto optional = m_optionalUnknownSettings.find(entry->first);
        if (optional == m_optionalUnknownSettings.end()) {
            // Tells apart a setting that already has a value from one that was not asked for at
            // all, to pick the message.
            const bool present = m_masterSettings.find(entry->first) != m_masterSettings.end();
            TALVIK_THROW(ODBCInternalException(
                talvik_wstring(present ? "ConnAttrAlreadyPresent" : "NonRequestedConnAttr"),
                std::vector<talvik_wstring>{entry->first}));
        }
        // An optional setting that lists no values takes any value.
        const std::vector<Variant>& allowed = optional->second.GetValues();
        if (!allowed.empty() && !IsAnyValue(allowed) &&
            !IsAllowed(allowed, entry->second.GetWStringValue())) {
            TALVIK_LOG_ERROR(log, FILE_NAME, NS, CLS, "CheckRequestCSMap",
                             "Could not find match for \"%s\" in allowed values for optional "
                             "setting: \"%s\"",
                             Utf8(ShownValue(entry->first, entry->second.GetWStringValue())).c_str(),
                             Utf8(entry->first).c_str());
            return false;
        }
        remaining.erase(entry);
    }
    return true;
}

// Takes one browse step's answers. False means the string was refused and no setting changed.
bool ConnectionSettings::AddAdditionalSettings(const talvik_wstring& in_browseStr)
{
    // Parsed into local maps, so that a string that fails the check, or throws in it, leaves the
    // members as they were.
    SettingsMap values(m_masterSettings.key_comp());
    SettingsMap asWritten(m_masterSettings.key_comp());
    ConnectionSettingParser::ParseConnectionString(in_browseStr, values, asWritten);
    if (!CheckRequestCSMap(values))
        return false;
    LogEntries("AddAdditionalSettings", talvik_wstring("Adding"), values);
    // Existing master values stay, as this merge does not replace. The unknown maps keep their
    // entries until the data store's next reply is merged.
    MergeMapContents(values);
    for (const auto& entry : asWritten)
        m_userInputSettings.insert(entry);
    return true;
}

void ConnectionSettings::RemoveExceptDSNOrDriver()
{
    // With nothing loaded there is no key to go back to, and the search below would throw.
    if (m_isSettingClear)
        return;
    const talvik_wstring& key = m_isDriverConnString ? DriverKey() : DsnKey();
    const auto given = m_userInputSettings.find(key);
    if (given == m_userInputSettings.end())
        TALVIK_THROW(InvalidConnStr());
    // The value comes from the user-input map because it has to parse again as connection-string
    // text. The string is complete before LoadSettings clears the map that the iterator points
    // into.
    LoadSettings(key + talvik_wstring("=") + given->second.GetWStringValue());
}

// Drops the credentials from both maps, including any that odbc.ini supplied, along with the open
// questions. The other settings stay, so a new round with the data store can ask for the
// credentials again.
void ConnectionSettings::RemoveUidPwdSettings()
{
    for (const char* key : {"UID", "PWD"}) {
        m_masterSettings.erase(talvik_wstring(key));
        m_userInputSettings.erase(talvik_wstring(key));
    }
    ClearRequiredAndOptionalSettings();
}

// ---- Output strings ----

talvik_wstring ConnectionSettings::BuildCompletedString(bool in_maskSecrets)
{
    DSI::IConnection& dsiConnection = *m_connection.GetDSIConnection();
    // The data store may adjust the stored user-input settings first, which is why this method is
    // not const. It happens for the masked string as well, so both versions list the same
    // settings.
    dsiConnection.UpdateResultConnectionString(m_userInputSettings);
    if (!in_maskSecrets)
        return ConnectionSettingParser::BuildConnectionString(m_userInputSettings, m_isDriverConnString);
    // Masks a copy; masking the member would lose the real secrets for later strings and requests.
    SettingsMap masked(m_userInputSettings);
    for (auto& entry : masked)
        if (dsiConnection.IsSensitiveAttribute(entry.first))
            entry.second = Variant(talvik_wstring(MASK));
    return ConnectionSettingParser::BuildConnectionString(masked, m_isDriverConnString);
}

// The string for SQLBrowseConnect to hand back: the required settings, then the optional ones.
talvik_wstring ConnectionSettings::BuildBrowseResultString() const
{
    return ConnectionSettingParser::BuildConnectionString(m_requiredUnknownSettings) +
           ConnectionSettingParser::BuildConnectionString(m_optionalUnknownSettings);
}

// Carries secrets in clear text; what is to be logged or kept on show should come from
// GetMaskedResultConnectionString. Open optional settings do not stop it, open required ones raise
// a general error.
talvik_wstring ConnectionSettings::GetResultConnectionString()
{
    if (!m_requiredUnknownSettings.empty())
        TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR,
                                             talvik_wstring("GenErr"), -1, -1));
    return BuildCompletedString(false);
}

talvik_wstring ConnectionSettings::GetMaskedResultConnectionString()
{
    if (!m_requiredUnknownSettings.empty())
        TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR,
                                             talvik_wstring("GenErr"), -1, -1));
    return BuildCompletedString(true);
}

void ConnectionSettings::RetrieveWholeConnectionString(SQLWCHAR* out_buffer,
                                                       SQLSMALLINT in_bufferLength,
                                                       SQLSMALLINT* out_length, bool& out_isTruncated)
{
    // Set before the string is built, so the flag has a value even if that throws.
    out_isTruncated = false;
    TalvikWStringHelper::ExtractWStringForODBCReturnValue(BuildCompletedString(false), true, out_buffer,
                                                          in_bufferLength, out_length, nullptr,
                                                          &out_isTruncated);
}

void ConnectionSettings::RetrieveUnknownsAsConnectionString(SQLWCHAR* out_buffer,
                                                            SQLSMALLINT in_bufferLength,
                                                            SQLSMALLINT* out_length,
                                                            bool& out_isTruncated)
{
    out_isTruncated = false;
    // With no questions open, the buffer and out_length are left as the caller passed them.
    if (m_requiredUnknownSettings.empty() && m_optionalUnknownSettings.empty())
        return;
    TalvikWStringHelper::ExtractWStringForODBCReturnValue(BuildBrowseResultString(), true, out_buffer,
                                                          in_bufferLength, out_length, nullptr,
                                                          &out_isTruncated);
}

// True means the buffer received the completed string, false that it received the settings still
// to be answered. Optional settings alone do not make it false.
bool ConnectionSettings::GetResultConnectionString(bool& out_isTruncated, SQLWCHAR* out_buffer,
                                                   SQLSMALLINT in_bufferLength,
                                                   SQLSMALLINT* out_length)
{
    if (m_requiredUnknownSettings.empty()) {
        RetrieveWholeConnectionString(out_buffer, in_bufferLength, out_length, out_isTruncated);
        return true;
    }
    RetrieveUnknownsAsConnectionString(out_buffer, in_bufferLength, out_length, out_isTruncated);
    return false;
}

// Lists the open required settings as "[PWD] [UID]", without the outer braces, so that callers can
// tell an empty list from a filled one.
talvik_wstring ConnectionSettings::MissingKeys(bool in_credentialsOnly) const
{
    DSI::IConnection& dsiConnection = *m_connection.GetDSIConnection();
    talvik_wstring keys("");
    for (const auto& entry : m_requiredUnknownSettings) {
        // Narrows the list to what the data store regards as credentials.
        if (in_credentialsOnly && !dsiConnection.IsCredentialAttribute(entry.first))
            continue;
        if (keys.GetLength() > 0)
            keys += talvik_wstring(" ");
        keys += talvik_wstring("[") + entry.first + talvik_wstring("]");
    }
    return keys;
}

talvik_wstring ConnectionSettings::GetMissingRequiredSettingsAsString() const
{
    // The caller has to know that something is missing; otherwise the text would be a bare "{}".
    TALVIK_ASSERT(!m_requiredUnknownSettings.empty());
    return talvik_wstring("{") + MissingKeys(false) + talvik_wstring("}");
}

talvik_wstring ConnectionSettings::GetMissingCredentialsAsString() const
{
    const talvik_wstring keys = MissingKeys(true);
    // No missing credentials gives an empty string instead of "{}", so a caller can test the
    // length.
    if (keys.GetLength() == 0)
        return talvik_wstring("");
    return talvik_wstring("{") + keys + talvik_wstring("}");
}

// ---- Logging ----

talvik_wstring ConnectionSettings::ShownValue(const talvik_wstring& in_key,
                                             const talvik_wstring& in_value) const
{
    // The data store says which names are sensitive. Log lines that print a setting's value should
    // take it from here, so that a secret stays out of the log.
    if (m_connection.GetDSIConnection()->IsSensitiveAttribute(in_key))
        return talvik_wstring(LOGGED_MASK);
    return in_value;
}

void ConnectionSettings::LogEntries(const char* in_function, const talvik_wstring& in_label,
                                    const SettingsMap& in_settings) const
{
    Support::ILogger* log = m_connection.GetLog();
    // Tested once up front, so that with logging off no entry is converted or looked up as
    // sensitive.
    if (!Support::Impl::WillLogOrTr4ce(log, Support::LOG_INFO))
        return;
    const std::string label = Utf8(in_label);
    for (const auto& entry : in_settings)
        TALVIK_LOG_INFO(log, FILE_NAME, NS, CLS, in_function, "%s setting: \"%s\" = \"%s\"",
                        label.c_str(), Utf8(entry.first).c_str(),
                        Utf8(ShownValue(entry.first, entry.second.GetWStringValue())).c_str());
}

}  // namespace ODBC
}  // namespace Talvik

/*
 * Opens a connection from the request's settings, overlaid with chosen values from a file DSN, and
 * derives name length limits and a transaction switch from them. During Connect the Read methods
 * store these in fields, which HandleConnect can then rely on; the Verify methods serve
 * UpdateConnectionSettings and store nothing in those fields themselves. The limits stay as text
 * until SetIdentiferMaxNameLenProperies turns them into connection properties, once after
 * connecting and again after each reset. The transaction switch decides whether BeginTransaction,
 * Commit and Rollback reach the base class.
 */
#include "DSCommonConnection.h"

#include "AttributeData.h"
#include "DSConnectionUtils.h"
#include "DSLogger.h"
#include "DSLoggerFactory.h"
#include "DSMessageComponent.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "IniFileConfigurationReader.h"
#include "NumberConverter.h"
#include "talvik_string.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DriverSupport {

using DSI::DSIConnSettingRequestMap;
using DSI::DSIConnSettingResponseMap;
using Support::NumberConverter;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "DriverSupport/Core/DSCommonConnection.cpp";
const char* const NAMESPACE = "Talvik::DriverSupport";
const char* const CLASS_NAME = "DSCommonConnection";

// Returns a temporary string, so a c_str() taken from it lives only to the end of the full
// expression. Use it inside the log call, as below, and do not store the pointer.
std::string Utf8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(Support::ENC_UTF_8); }

}  // namespace

const talvik_wstring DSCommonConnection::ODBC_SECTION(L"ODBC");
// Filled during static initialisation, so GetSettingsToBlur cannot count on statics of other
// source files being ready when it runs.
const std::vector<std::string> DSCommonConnection::SENSITIVE_SETTINGS =
    DSConnectionUtils::GetSettingsToBlur();

DSCommonConnection::DSCommonConnection(DSI::IEnvironment* in_environment)
    : DSI::DSIConnection(in_environment, true), m_isTransactionIgnored(false)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(in_environment->GetParentDriver()->GetDriverLog(), FILE_NAME,
                                 NAMESPACE, CLASS_NAME, "DSCommonConnection");
}

DSCommonConnection::~DSCommonConnection() {}

void DSCommonConnection::BeginTransaction()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "BeginTransaction");
    // With the switch on, the call returns normally without reaching the base class, and Commit
    // and Rollback do the same. The three have to test the same flag, or a commit could reach the
    // base class without its begin.
    if (!m_isTransactionIgnored) {
        DSI::DSIConnection::BeginTransaction();
    }
}

void DSCommonConnection::Commit()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Commit");
    if (!m_isTransactionIgnored) {
        DSI::DSIConnection::Commit();
    }
}

void DSCommonConnection::Rollback()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Rollback");
    if (!m_isTransactionIgnored) {
        DSI::DSIConnection::Rollback();
    }
}

// The order matters: logging is set up first, then the file DSN is merged, and everything after
// that reads the merged settings. The fields are filled before HandleConnect so that the code it
// runs sees them. An exception from any step ends the connect and leaves the later steps undone.
void DSCommonConnection::Connect(const DSI::ConnectionSettingsRequest& in_request)
{
    const DSIConnSettingRequestMap& requested = in_request.GetSettings();
    // First of all, so that the rest of the connect logs to the file the
    // connection's keys choose.
    if (DSLogger* logger = GetDSLogger()) {
        // Gets the request's own settings, because the file DSN has not been read yet; logging
        // keys taken from that file do not take part here.
        logger->UpdateLoggingConfigs(requested);
    }
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "Connect");
    const Support::AutoPtr<DSConnectionSettingProperties> properties =
        GetConnectionSettingProperties(requested);
    // Built with the request's key comparison, so that names match in the copy just as they do in
    // the request. It is declared here because the settings reference below may point to it and
    // has to stay valid until the end of Connect.
    DSIConnSettingRequestMap fileSettings(requested.key_comp());
    const DSIConnSettingRequestMap& settings =
        ReadSettingsValuesFromFileDSN(requested, *properties, fileSettings);
    // Runs on the merged settings, so a value that came from the file DSN can be tested as well.
    TestConfigValue(settings, *properties);
    ReadMaxCatalogNameLen(settings, *properties);
    ReadMaxColumnNameLen(settings, *properties);
    ReadMaxSchemaNameLen(settings, *properties);
    ReadMaxTableNameLen(settings, *properties);
    ReadIgnoreTransactions(settings, *properties);
    HandleConnect(settings);
    // Comes after HandleConnect, so configured limits are applied on top of what that call sets,
    // and a failed connect does not apply them.
    SetIdentiferMaxNameLenProperies();
}

bool DSCommonConnection::IsSensitiveAttribute(const talvik_wstring& in_key)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "IsSensitiveAttribute");
    // The shared list is tried first; a key that is not in it is left to the base class.
    // TestConfigValue depends on this answer to keep a value out of its error text.
    for (const std::string& key : SENSITIVE_SETTINGS) {
        if (in_key.IsEqual(talvik_wstring(key), false)) {
            return true;
        }
    }
    return DSI::DSIConnection::IsSensitiveAttribute(in_key);
}

void DSCommonConnection::UpdateConnectionSettings(const DSI::ConnectionSettingsRequest& in_request,
                                                  DSIConnSettingResponseMap& io_response)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "UpdateConnectionSettings");
    const DSIConnSettingRequestMap& settings = in_request.GetSettings();
    // The common settings are entered in the response first, and HandleUpdateConnectionSettings
    // then receives that same response. A new key that Connect reads needs a matching call here to
    // be verified.
    VerifyMaxCatalogNameLen(settings, io_response);
    VerifyMaxColumnNameLen(settings, io_response);
    VerifyMaxSchemaNameLen(settings, io_response);
    VerifyMaxTableNameLen(settings, io_response);
    VerifyIgnoreTransactions(settings, io_response);
    HandleUpdateConnectionSettings(settings, io_response);
}

void DSCommonConnection::DoReset()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetParentEnvironment()->GetParentDriver()->GetDriverLog(),
                                 FILE_NAME, NAMESPACE, CLASS_NAME, "DoReset");
    HandleDoReset();
    // The fields outlive the reset, so the limits read at connect time are applied again without
    // looking at any settings.
    SetIdentiferMaxNameLenProperies();
}

Support::AutoPtr<DSConnectionSettingProperties> DSCommonConnection::GetConnectionSettingProperties(
    const DSIConnSettingRequestMap& /*in_settings*/)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "GetConnectionSettingProperties");
    // A new object for each call, owned by the caller through the AutoPtr. The requested settings
    // have no influence on it here.
    return Support::AutoPtr<DSConnectionSettingProperties>(new DSConnectionSettingProperties());
}

void DSCommonConnection::ReadIgnoreTransactions(const DSIConnSettingRequestMap& in_settings,
                                                const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "ReadIgnoreTransactions");
    DSConnectionUtils::ReadBooleanSetting(talvik_wstring("IgnoreTransactions"), in_settings,
                                          m_isTransactionIgnored, false, *GetLog(), in_properties);
}

// Does the work for the four limit readers; in_function makes the log entries carry the reader's
// name. The text goes into a local first and reaches the field only once it has converted, so a
// bad value never replaces a good one. For example, "128" is stored as the text "128" and becomes
// a number later.
void DSCommonConnection::ReadMaxNameLen(const char* in_function, const char* in_key,
                                        const char* in_what, talvik_wstring& out_field,
                                        const DSIConnSettingRequestMap& in_settings,
                                        const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, in_function);
    talvik_wstring text;
    if (!DSConnectionUtils::ReadSetting(talvik_wstring(in_key), in_settings, text, *GetLog(), false,
                                        in_properties)) {
        // With no such setting, the field stays as it was. If it is still null,
        // SetIdentiferMaxNameLenProperies leaves the property alone.
        return;
    }
    try {
        // Called only for the exception it throws on bad text; the number itself is dropped.
        // SetIdentiferMaxNameLenProperies repeats the same conversion, so text stored here
        // converts there too.
        NumberConverter::ConvertWStringToUInt16(text, true);
        out_field = text;
    } catch (const Support::ErrorException& e) {
        // Not an error for the application: the property keeps its value.
        TALVIK_LOG_WARNING(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, in_function,
                           "Invalid max %s name length value %s. Error: %s", in_what,
                           Utf8(text).c_str(),
                           Utf8(DSLoggerFactory::GetErrorMessageEnUS(e)).c_str());
    }
}

// The four readers differ only in the log name, the setting's key, the word for the warning and
// the field. The key has to match the one in the corresponding Verify method.
void DSCommonConnection::ReadMaxCatalogNameLen(const DSIConnSettingRequestMap& in_settings,
                                               const DSConnectionSettingProperties& in_properties)
{
    ReadMaxNameLen("ReadMaxCatalogNameLen", "MaxCatalogNameLen", "catalog", m_maxCatalogNameLen,
                   in_settings, in_properties);
}

void DSCommonConnection::ReadMaxColumnNameLen(const DSIConnSettingRequestMap& in_settings,
                                              const DSConnectionSettingProperties& in_properties)
{
    ReadMaxNameLen("ReadMaxColumnNameLen", "MaxColumnNameLen", "column", m_maxColumnNameLen,
                   in_settings, in_properties);
}

void DSCommonConnection::ReadMaxSchemaNameLen(const DSIConnSettingRequestMap& in_settings,
                                              const DSConnectionSettingProperties& in_properties)
{
    ReadMaxNameLen("ReadMaxSchemaNameLen", "MaxSchemaNameLen", "schema", m_maxSchemaNameLen,
                   in_settings, in_properties);
}

void DSCommonConnection::ReadMaxTableNameLen(const DSIConnSettingRequestMap& in_settings,
                                             const DSConnectionSettingProperties& in_properties)
{
    ReadMaxNameLen("ReadMaxTableNameLen", "MaxTableNameLen", "table", m_maxTableNameLen,
                   in_settings, in_properties);
}

// Returns a reference to one of its two maps: in_settings when nothing was taken from the file,
// otherwise io_fileSettings, a copy of the request with the file's values on top. Both maps have
// to outlive the result. For example, if ConfigsFromFileDSN is "MaxTableNameLen, UID" and the file
// holds only MaxTableNameLen=64, the copy gets 64, even over a value in the request, and UID stays
// as requested.
const DSIConnSettingRequestMap& DSCommonConnection::ReadSettingsValuesFromFileDSN(
    const DSIConnSettingRequestMap& in_settings, const DSConnectionSettingProperties& in_properties,
    DSIConnSettingRequestMap& io_fileSettings)
{
    static const char* const FUNCTION = "ReadSettingsValuesFromFileDSN";
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION);
    talvik_wstring list;
    // A blank list counts as no list. This and the other early returns log at debug level and let
    // the connect go on with the request alone.
    if (!DSConnectionUtils::ReadSetting(talvik_wstring("ConfigsFromFileDSN"), in_settings, list,
                                        *GetLog(), false, in_properties) ||
        list.Trim().GetLength() == 0) {
        TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "Unable to read a valid value for ConfigsFromFileDSN");
        return in_settings;
    }
    std::vector<std::string> names;
    Support::Split(Utf8(list), ',', names);
    talvik_wstring fileDsn;
    if (!DSConnectionUtils::ReadSetting(talvik_wstring("FILEDSN"), in_settings, fileDsn, *GetLog(),
                                        false, in_properties) ||
        fileDsn.Trim().GetLength() == 0) {
        TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "Unable to read a valid value for FILEDSN");
        return in_settings;
    }
    Support::ConfigurationMap fileValues;
    Support::IniFileConfigurationReader reader(false);
    // The application names this file, so a bare name is the file of that
    // name in the working directory, as any path it gives would be. Handed no
    // directory, the shared reader skips the working directory (a planted file
    // must not steer the driver's own configuration, which no one names), so
    // it is handed "." here; the hidden file in the home folder, then the
    // file of that name in /etc, stay the fallbacks, as the shared reader
    // searches for every INI file it opens.
    const bool bareName = Utf8(fileDsn).find('/') == std::string::npos;
    if (!reader.LoadConfiguration(fileValues, talvik_wstring(bareName ? "." : ""), fileDsn,
                                  &ODBC_SECTION)) {
        TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "Unable to open the file DSN %s.", Utf8(fileDsn).c_str());
        // A file that cannot be loaded is no error for the connect either.
        return in_settings;
    }
    TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                     "Successfully read the section %s from the file DSN %s.",
                     Utf8(ODBC_SECTION).c_str(), Utf8(fileDsn).c_str());
    // If a caller passes one map for both parameters, clear() would wipe the request before it
    // could be copied.
    if (&io_fileSettings != &in_settings) {
        io_fileSettings.clear();
        io_fileSettings.insert(in_settings.begin(), in_settings.end());
    }
    bool taken = false;
    for (std::string& piece : names) {
        // The list is split at commas alone, so "A, B" yields " B", which would not be found under
        // that name. The trims change the piece in place.
        Support::RTrim(Support::LTrim(piece));
        talvik_wstring name;
        name.SetFromUTF8(piece);
        TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "Attempting to read the value of the configuration, %s, from the file DSN.",
                         piece.c_str());
        const Support::ConfigurationMap::const_iterator found = fileValues.find(name);
        if (found == fileValues.end()) {
            TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                             "The configuration, %s, cannot be found in the file DSN.",
                             piece.c_str());
            // One missing name does not stop the others from being taken.
            continue;
        }
        TALVIK_LOG_DEBUG(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "The configuration, %s, can be found in the file DSN.", piece.c_str());
        // operator[] keeps the letter case of a key the settings already hold.
        io_fileSettings[name] = Support::Variant(found->second.GetWStringValue());
        taken = true;
    }
    return taken ? io_fileSettings : in_settings;
}

void DSCommonConnection::SetIdentiferMaxNameLenProperies()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "SetIdentiferMaxNameLenProperies");
    // Pairs each field with its property by reference, so nothing is copied. A further limit needs
    // a row here besides its Read and Verify methods.
    const struct {
        const talvik_wstring& field;
        DSI::DSIConnPropertyKey key;
    } limits[] = {{m_maxCatalogNameLen, DSI::DSI_CONN_MAX_CATALOG_NAME_LEN},
                  {m_maxSchemaNameLen, DSI::DSI_CONN_MAX_SCHEMA_NAME_LEN},
                  {m_maxTableNameLen, DSI::DSI_CONN_MAX_TABLE_NAME_LEN},
                  {m_maxColumnNameLen, DSI::DSI_CONN_MAX_COLUMN_NAME_LEN}};
    for (const auto& limit : limits) {
        // A null field means that no valid limit was configured, so the property keeps its present
        // value. Text such as "128" is set as the 16-bit number 128.
        if (!limit.field.IsNull()) {
            SetProperty(limit.key, Support::AttributeData::MakeNewUInt16AttributeData(
                                       NumberConverter::ConvertWStringToUInt16(limit.field, true)));
        }
    }
}

// Like the four methods below, it hands its key and the response to VerifyOptionalSetting and
// assigns no field. The number check on a limit's text sits in ReadMaxNameLen, which runs during
// Connect.
void DSCommonConnection::VerifyIgnoreTransactions(const DSIConnSettingRequestMap& in_settings,
                                                  DSIConnSettingResponseMap& io_response)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "VerifyIgnoreTransactions");
    VerifyOptionalSetting(talvik_wstring("IgnoreTransactions"), in_settings, io_response, true);
}

void DSCommonConnection::VerifyMaxCatalogNameLen(const DSIConnSettingRequestMap& in_settings,
                                                 DSIConnSettingResponseMap& io_response)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "VerifyMaxCatalogNameLen");
    VerifyOptionalSetting(talvik_wstring("MaxCatalogNameLen"), in_settings, io_response, true);
}

void DSCommonConnection::VerifyMaxColumnNameLen(const DSIConnSettingRequestMap& in_settings,
                                                DSIConnSettingResponseMap& io_response)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "VerifyMaxColumnNameLen");
    VerifyOptionalSetting(talvik_wstring("MaxColumnNameLen"), in_settings, io_response, true);
}

void DSCommonConnection::VerifyMaxSchemaNameLen(const DSIConnSettingRequestMap& in_settings,
                                                DSIConnSettingResponseMap& io_response)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "VerifyMaxSchemaNameLen");
    VerifyOptionalSetting(talvik_wstring("MaxSchemaNameLen"), in_settings, io_response, true);
}

void DSCommonConnection::VerifyMaxTableNameLen(const DSIConnSettingRequestMap& in_settings,
                                               DSIConnSettingResponseMap& io_response)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "VerifyMaxTableNameLen");
    VerifyOptionalSetting(talvik_wstring("MaxTableNameLen"), in_settings, io_response, true);
}

// Returns normally only when ConfigValToTest is missing or blank. Once it names a setting, each
// path ends in an exception, so the connect stops and the error text carries the answer. With
// ConfigValToTest=MaxTableNameLen and MaxTableNameLen=128, the error is DSConfigValTest with the
// name and "128".
void DSCommonConnection::TestConfigValue(const DSIConnSettingRequestMap& in_settings,
                                         const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "TestConfigValue");
    talvik_wstring name;
    if (!DSConnectionUtils::ReadSetting(talvik_wstring("ConfigValToTest"), in_settings, name,
                                        *GetLog(), false, in_properties) ||
        name.Trim().GetLength() == 0) {
        TALVIK_LOG_TRACE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "TestConfigValue",
                         "An empty string was passed in via the ConfigValToTest configuration. The "
                         "test will not proceed. Please check if this is intended. The "
                         "ConfigValToTest should only be used for testing purposes.");
        return;
    }
    TALVIK_LOG_WARNING(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "TestConfigValue",
                       "The configuration, %s, was passed in via the ConfigValToTest configuration. "
                       "The ConfigValToTest should only be used for testing purposes.",
                       Utf8(name).c_str());
    // Has to come before the value is read: for a sensitive setting the error carries the name
    // alone.
    if (IsSensitiveAttribute(name)) {
        TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID,
                                             talvik_wstring("DSSensitiveConfigUsedInTestError"),
                                             std::vector<talvik_wstring>{name}));
    }
    talvik_wstring value;
    // The setting was found, yet this throws as well, since the exception is how the value gets
    // back to the caller.
    if (DSConnectionUtils::ReadSetting(name, in_settings, value, *GetLog(), false, in_properties)) {
        TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID,
                                             talvik_wstring("DSConfigValTest"),
                                             std::vector<talvik_wstring>{name, value}));
    }
    // Reached when the named setting is not in the merged settings, so there is just the name to
    // report.
    TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID,
                                         talvik_wstring("DSTestConfigNotPassedInError"),
                                         std::vector<talvik_wstring>{name}));
}

}  // namespace DriverSupport
}  // namespace Talvik

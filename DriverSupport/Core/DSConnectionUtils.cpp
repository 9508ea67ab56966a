/*
 * Looks up connection settings by key and converts them for the drivers. The typed readers go
 * through ReadSetting, which adds a fallback key to ReadSettingInternal; that one picks the order
 * of the sources (driver-ID value, connection settings, driver-wide configuration) and searches
 * the last two with aliases. A reader returns whether it stored a value, and a miss leaves the
 * caller's output alone, so defaults are set before the call. DSConnectionSettingProperties
 * carries the choices of source, alias and error handling through the chain. The remaining methods
 * verify required keys, fill alias maps and collect custom properties by prefix.
 */
#include "DSConnectionUtils.h"

#include "DSIConnection.h"
#include "DSIExceptionUtilities.h"
#include "DSLoggerFactory.h"
#include "DSODBCSemantics.h"
#include "DSProductHelper.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "NumberConverter.h"

namespace Talvik {
namespace DriverSupport {

using DSI::DSIConnSettingRequestMap;
using Support::ILogger;
using Support::NumberConverter;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "DriverSupport/Core/DSConnectionUtils.cpp";
const char* const NAMESPACE = "Talvik::DriverSupport";
const char* const CLASS_NAME = "DSConnectionUtils";

std::string Utf8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(Support::ENC_UTF_8); }

// The alias search shared by the connection settings and the driver-wide
// configuration; in_source names the source in the log lines.
template <typename LookUp>
bool ReadWithAliases(const talvik_wstring& in_key, talvik_wstring& out_value,
                     const DSAliasKeyMap& in_aliases, ILogger& in_logger, const char* in_function,
                     const char* in_source, LookUp in_lookUp)
{
    // The primary key comes first, so an alias counts only when this source lacks the key itself.
    // in_lookUp must write out_value on a hit only, since callers rely on their default surviving
    // a miss.
    if (in_lookUp(in_key, out_value)) {
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, in_function,
                         "Successfully read %s from %s.", Utf8(in_key).c_str(), in_source);
        return true;
    }
    TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, in_function,
                     "%s not available from %s. Trying the aliases if any.", Utf8(in_key).c_str(),
                     in_source);
    // Aliases are listed under the primary key alone. Asking for an alias does not lead back to
    // the primary key or to its other aliases.
    const DSAliasKeyMap::const_iterator entry = in_aliases.find(in_key);
    if (entry == in_aliases.end()) {
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, in_function,
                         "No alias available for %s.", Utf8(in_key).c_str());
        return false;
    }
    // The first alias that is found wins, so the order in the vector is a ranking.
    for (const talvik_wstring& alias : entry->second) {
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, in_function,
                         "Attempting to read alias %s of %s from %s.", Utf8(alias).c_str(),
                         Utf8(in_key).c_str(), in_source);
        if (in_lookUp(alias, out_value)) {
            TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, in_function,
                             "Successfully read alias %s of %s from %s.", Utf8(alias).c_str(),
                             Utf8(in_key).c_str(), in_source);
            return true;
        }
    }
    return false;
}

// The integer readers: an ErrorException of the conversion propagates only
// when the properties ask for it.
template <typename T, typename Convert>
bool ReadInteger(const talvik_wstring& in_key, const DSIConnSettingRequestMap& in_settings,
                 T& out_value, bool in_required, ILogger& in_logger,
                 const DSConnectionSettingProperties& in_properties, const talvik_wstring& in_fallback,
                 const char* in_function, Convert in_convert)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, in_function);
    talvik_wstring text;
    // Stands outside the try block: the error for a missing required setting reaches the caller
    // whatever m_throwOnInvalidValue says.
    if (!DSConnectionUtils::ReadSetting(in_key, in_settings, text, in_logger, in_required,
                                        in_properties, in_fallback)) {
        return false;
    }
    try {
        // If the conversion throws, the assignment does not happen and out_value keeps the
        // caller's value.
        out_value = in_convert(text);
        return true;
    } catch (const Support::ErrorException& e) {
        // Without this flag an unreadable value looks like a missing one to the caller, even when
        // in_required is set: the return value is false and only a warning is logged.
        if (in_properties.m_throwOnInvalidValue) {
            throw;
        }
        TALVIK_LOG_WARNING(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, in_function,
                           "Error occurred while reading setting %s. Error: %s",
                           Utf8(in_key).c_str(),
                           Utf8(DSLoggerFactory::GetErrorMessageEnUS(e)).c_str());
        return false;
    }
}

// The driver-ID value is consulted only when the flag is clear, so it can switch the driver-wide
// configuration on but not off.
bool UsesDriverWideConfigs(const DSConnectionSettingProperties& in_properties)
{
    return in_properties.m_useDriverWideConfigs ||
           DSProductHelper::GetDriverIDValue(talvik_wstring("UseDriverWideConfigurations")) ==
               talvik_wstring("1");
}

// Tests this one name without its aliases; a caller that accepts aliases has to ask for each. A
// null result stands for a missing entry.
bool InDriverWideConfigs(const talvik_wstring& in_key)
{
    return !DSProductHelper::GetDriverConfiguration(
                in_key, DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver())
                .IsNull();
}

void SetAliases(DSAliasKeyMap& io_aliases, const char* in_key, const char* in_alias)
{
    // operator[] creates the entry when the key is new. An existing list is emptied, so the new
    // alias replaces earlier ones and a repeated call does not pile up duplicates.
    std::vector<talvik_wstring>& list = io_aliases[talvik_wstring(in_key)];
    list.clear();
    list.push_back(talvik_wstring(in_alias));
}

}  // namespace

// Looks up a single name in the connection settings, with no alias. The other overload uses it for
// the primary key and for each alias in turn.
bool DSConnectionUtils::ReadConnectionSetting(const talvik_wstring& in_key,
                                              const DSIConnSettingRequestMap& in_settings,
                                              talvik_wstring& out_value, ILogger& in_logger)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadConnectionSetting");
    const DSIConnSettingRequestMap::const_iterator it = in_settings.find(in_key);
    // A key that is present counts as found whatever its value, including an empty one; on a miss
    // out_value is not touched.
    if (it == in_settings.end()) {
        return false;
    }
    out_value = it->second.GetWStringValue();
    return true;
}

bool DSConnectionUtils::ReadConnectionSetting(const talvik_wstring& in_key,
                                              const DSIConnSettingRequestMap& in_settings,
                                              talvik_wstring& out_value,
                                              const DSAliasKeyMap& in_aliases, ILogger& in_logger)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadConnectionSetting");
    // The lambda calls the overload without an alias map, so the search does not recurse.
    return ReadWithAliases(in_key, out_value, in_aliases, in_logger, "ReadConnectionSetting",
                           "connection string/DSN",
                           [&](const talvik_wstring& in_name, talvik_wstring& out_text) {
                               return ReadConnectionSetting(in_name, in_settings, out_text,
                                                            in_logger);
                           });
}

bool DSConnectionUtils::ReadDriverWideSetting(const talvik_wstring& in_key, talvik_wstring& out_value,
                                              const DSAliasKeyMap& in_aliases, ILogger& in_logger)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadDriverWideSetting");
    // Fetched once and used for the primary key and its aliases alike, so that all of them are
    // matched by the same case rule.
    const talvik_wstring::CaseInsensitiveBehaviour behaviour =
        DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver();
    return ReadWithAliases(in_key, out_value, in_aliases, in_logger, "ReadDriverWideSetting",
                           "driver-wide configurations",
                           [&](const talvik_wstring& in_name, talvik_wstring& out_text) {
                               talvik_wstring value =
                                   DSProductHelper::GetDriverConfiguration(in_name, behaviour);
                               // Tested on a local copy before out_text is written; passing a null
                               // value on would wipe out the caller's default on a miss.
                               if (value.IsNull()) {
                                   return false;
                               }
                               out_text = value;
                               return true;
                           });
}

// Searches the sources for one key and its aliases. Finding nothing is an error only with
// in_required; otherwise the result is false and out_value is unchanged.
bool DSConnectionUtils::ReadSettingInternal(const talvik_wstring& in_key,
                                            const DSIConnSettingRequestMap& in_settings,
                                            talvik_wstring& out_value, ILogger& in_logger,
                                            bool in_required,
                                            const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadSettingInternal");
    bool found = false;
    // This value is looked up under the primary key only, without aliases. It is written before
    // the other sources are read, so a hit in one of them replaces it; it remains the result when
    // they hold nothing.
    if (in_properties.m_readDriverIDValue) {
        const talvik_wstring& didValue = DSProductHelper::GetDriverIDValue(in_key);
        if (!didValue.IsNull()) {
            out_value = didValue;
            found = true;
        }
    }
    const bool useDriverWide = UsesDriverWideConfigs(in_properties);
    // The precedence flag has an effect only while the driver-wide configuration is in use;
    // otherwise the connection settings are the one source read below.
    const bool driverFirst = useDriverWide && in_properties.m_driverConfigTakesPrecedence;
    bool read;
    if (driverFirst) {
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadSettingInternal",
                         "Reading %s from driver-wide configurations.", Utf8(in_key).c_str());
        read = ReadDriverWideSetting(in_key, out_value, in_properties.m_aliasKeys, in_logger);
    } else {
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadSettingInternal",
                         "Reading %s from connection string/DSN.", Utf8(in_key).c_str());
        read = ReadConnectionSetting(in_key, in_settings, out_value, in_properties.m_aliasKeys,
                                     in_logger);
    }
    // The second source is reached only when the first has neither the key nor an alias, so an
    // alias in the first beats the primary key in the second. With alias Server for Host, Server=a
    // in the connection settings and Host=b in the driver-wide configuration, the result is a
    // unless the driver-wide configuration goes first.
    if (!read && useDriverWide) {
        if (driverFirst) {
            TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadSettingInternal",
                             "%s not available from driver-wide configurations. Reading it from "
                             "connection string/DSN.",
                             Utf8(in_key).c_str());
            read = ReadConnectionSetting(in_key, in_settings, out_value, in_properties.m_aliasKeys,
                                         in_logger);
        } else {
            TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadSettingInternal",
                             "%s not available from connection string/DSN. Reading it from driver "
                             "wide configurations.",
                             Utf8(in_key).c_str());
            read = ReadDriverWideSetting(in_key, out_value, in_properties.m_aliasKeys, in_logger);
        }
    }
    // A driver-ID value alone is enough to count as found, and it also satisfies a required
    // setting.
    found = found || read;
    if (!found && in_required) {
        DSI::DSIExceptionUtilities::DSIThrowRequiredSettingNotFoundException(in_key);
    }
    return found;
}

// Adds a second key to the search. A null in_fallback means that there is none, and the call then
// comes down to one ReadSettingInternal.
bool DSConnectionUtils::ReadSetting(const talvik_wstring& in_key,
                                    const DSIConnSettingRequestMap& in_settings,
                                    talvik_wstring& out_value, ILogger& in_logger, bool in_required,
                                    const DSConnectionSettingProperties& in_properties,
                                    talvik_wstring in_fallback)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadSetting");
    // The requirement is passed down only when there is no fallback. Otherwise a missing primary
    // key would throw here, before the fallback had its turn.
    if (ReadSettingInternal(in_key, in_settings, out_value, in_logger,
                            in_required && in_fallback.IsNull(), in_properties)) {
        return true;
    }
    if (in_fallback.IsNull()) {
        return false;
    }
    // A full search of its own, with the fallback's aliases and the same sources. The primary key
    // has by then failed in all of them, so any value for it beats any value for the fallback.
    if (ReadSettingInternal(in_fallback, in_settings, out_value, in_logger, false, in_properties)) {
        return true;
    }
    if (in_required) {
        // Once more, required, so that the error names the primary key.
        return ReadSettingInternal(in_key, in_settings, out_value, in_logger, true, in_properties);
    }
    return false;
}

// The return value tells whether the setting exists, and out_value what it says; a setting of "0"
// gives true with out_value false. Callers that need a default rely on out_value staying as it was
// on a miss.
bool DSConnectionUtils::ReadBooleanSetting(const talvik_wstring& in_key,
                                           const DSIConnSettingRequestMap& in_settings,
                                           bool& out_value, bool in_required, ILogger& in_logger,
                                           const DSConnectionSettingProperties& in_properties,
                                           talvik_wstring in_fallback)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadBooleanSetting");
    talvik_wstring text;
    if (!ReadSetting(in_key, in_settings, text, in_logger, in_required, in_properties,
                     in_fallback)) {
        return false;
    }
    // Text other than these two means false and is not reported as an error, so "yes" switches a
    // setting off.
    out_value = text.IsEqual(talvik_wstring("1"), false) || text.IsEqual(talvik_wstring("true"), false);
    return true;
}

bool DSConnectionUtils::ReadInt32Setting(const talvik_wstring& in_key,
                                         const DSIConnSettingRequestMap& in_settings,
                                         int32_t& out_value, bool in_required, ILogger& in_logger,
                                         const DSConnectionSettingProperties& in_properties,
                                         talvik_wstring in_fallback)
{
    // ReadInteger writes the entrance log under the name passed to it, so this method and the
    // three integer readers after it do not log on their own. A conversion error follows
    // m_throwOnInvalidValue.
    return ReadInteger(in_key, in_settings, out_value, in_required, in_logger, in_properties,
                       in_fallback, "ReadInt32Setting", [](const talvik_wstring& in_text) {
                           return static_cast<int32_t>(NumberConverter::ConvertWStringToInt32(in_text, true));
                       });
}

bool DSConnectionUtils::ReadUInt16Setting(const talvik_wstring& in_key,
                                          const DSIConnSettingRequestMap& in_settings,
                                          uint16_t& out_value, bool in_required, ILogger& in_logger,
                                          const DSConnectionSettingProperties& in_properties,
                                          talvik_wstring in_fallback)
{
    // ReadPort does not use this reader: there ThrowIfInvalidPort decides about a bad value, here
    // m_throwOnInvalidValue does.
    return ReadInteger(in_key, in_settings, out_value, in_required, in_logger, in_properties,
                       in_fallback, "ReadUInt16Setting", [](const talvik_wstring& in_text) {
                           return static_cast<uint16_t>(NumberConverter::ConvertWStringToUInt16(in_text, true));
                       });
}

bool DSConnectionUtils::ReadUInt32Setting(const talvik_wstring& in_key,
                                          const DSIConnSettingRequestMap& in_settings,
                                          uint32_t& out_value, bool in_required, ILogger& in_logger,
                                          const DSConnectionSettingProperties& in_properties,
                                          talvik_wstring in_fallback)
{
    // Differs from ReadUnsignedNativeSetting in its error handling: this one can let the
    // conversion error through, that one always turns it into false.
    return ReadInteger(in_key, in_settings, out_value, in_required, in_logger, in_properties,
                       in_fallback, "ReadUInt32Setting", [](const talvik_wstring& in_text) {
                           return static_cast<uint32_t>(NumberConverter::ConvertWStringToUInt32(in_text, true));
                       });
}

bool DSConnectionUtils::ReadUInt64Setting(const talvik_wstring& in_key,
                                          const DSIConnSettingRequestMap& in_settings,
                                          uint64_t& out_value, bool in_required, ILogger& in_logger,
                                          const DSConnectionSettingProperties& in_properties,
                                          talvik_wstring in_fallback)
{
    // Each of these readers names the converter of its own width, so the cast after it does not
    // narrow a value that has already been accepted.
    return ReadInteger(in_key, in_settings, out_value, in_required, in_logger, in_properties,
                       in_fallback, "ReadUInt64Setting", [](const talvik_wstring& in_text) {
                           return static_cast<uint64_t>(NumberConverter::ConvertWStringToUInt64(in_text, true));
                       });
}

// For callers that need std::string. The conversion goes through a local text, so out_value keeps
// its content when the setting is missing.
bool DSConnectionUtils::ReadUTF8StringSetting(const talvik_wstring& in_key,
                                              const DSIConnSettingRequestMap& in_settings,
                                              std::string& out_value, bool in_required,
                                              ILogger& in_logger,
                                              const DSConnectionSettingProperties& in_properties,
                                              talvik_wstring in_fallback)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadUTF8StringSetting");
    talvik_wstring text;
    if (!ReadSetting(in_key, in_settings, text, in_logger, in_required, in_properties,
                     in_fallback)) {
        return false;
    }
    out_value = Utf8(text);
    return true;
}

// m_throwOnInvalidValue plays no part in the conversion here: a value that cannot be converted is
// logged at debug level and gives false, as if it were missing. Only the lookup can throw, for
// instance for a missing required setting.
bool DSConnectionUtils::ReadUnsignedNativeSetting(const talvik_wstring& in_key,
                                                  const DSIConnSettingRequestMap& in_settings,
                                                  unsigned int& out_value, bool in_required,
                                                  ILogger& in_logger,
                                                  const DSConnectionSettingProperties& in_properties,
                                                  talvik_wstring in_fallback)
{
    static const char* const FUNCTION = "ReadUnsignedNativeSetting";
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION);
    talvik_wstring text;
    // Kept outside the try block, because catch (...) below would turn the error for a missing
    // required setting into a plain false.
    if (!ReadSetting(in_key, in_settings, text, in_logger, in_required, in_properties,
                     in_fallback)) {
        return false;
    }
    try {
        // Read as 32 bits, not as the native unsigned type: the value goes
        // into an unsigned int, and the native type is 64 bits on x86_64, so
        // a larger value would be cut instead of refused.
        out_value = NumberConverter::ConvertWStringToUInt32(text, true);
        return true;
    } catch (const Support::ErrorException& e) {
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "Error occurred while trying to convert %s to unsigned native. Error "
                         "detail: %s",
                         Utf8(text).c_str(), Utf8(DSLoggerFactory::GetErrorMessageEnUS(e)).c_str());
    } catch (...) {
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, FUNCTION,
                         "Unknown error occurred while trying to convert %s to unsigned native.",
                         Utf8(text).c_str());
    }
    return false;
}

// Returns the delegation user ID, folded to upper or lower case if the settings ask for it.
// Neither setting is required, so a missing one does not raise an error.
talvik_wstring DSConnectionUtils::GetDelegationUID(ILogger& in_logger,
                                                   const DSIConnSettingRequestMap& in_settings,
                                                   const DSConnectionSettingProperties& in_properties,
                                                   talvik_wstring::CaseInsensitiveBehaviour in_behaviour)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "GetDelegationUID");
    talvik_wstring uid;
    talvik_wstring idCase;
    // The order matters: if DelegationUID is missing, the case setting is not read and uid comes
    // back as it was constructed. If only the case setting is missing, the ID is returned exactly
    // as configured.
    if (!ReadSetting(talvik_wstring("DelegationUID"), in_settings, uid, in_logger, false,
                     in_properties) ||
        !ReadSetting(talvik_wstring("DelegationUserIDCase"), in_settings, idCase, in_logger, false,
                     in_properties)) {
        return uid;
    }
    // Serves as the default. The result of the read is ignored on purpose, since a miss leaves "0"
    // in place.
    talvik_wstring locale("0");
    ReadSetting(talvik_wstring("DelegationUserIDLocale"), in_settings, locale, in_logger, false,
                in_properties);
    // Spaces around the configured word would otherwise make both comparisons below fail and leave
    // the ID unfolded.
    idCase.Trim();
    // "0", which is also the default, selects the fixed US rules, so the result does not depend on
    // the machine. Other values select the default locale, where the same letter can fold
    // differently; under Turkish rules a lower-case i becomes a dotted capital.
    const talvik_wstring::Locale folding = locale == talvik_wstring("0")
                                               ? talvik_wstring::LOCALE_US
                                               : talvik_wstring::LOCALE_DEFAULT;
    // in_behaviour governs how the words Upper and Lower are compared, not how the ID is folded. A
    // word that matches neither leaves the ID unchanged.
    if (idCase.IsEqual(talvik_wstring("Upper"), in_behaviour)) {
        uid.ToUpper(folding);
    } else if (idCase.IsEqual(talvik_wstring("Lower"), in_behaviour)) {
        uid.ToLower(folding);
    }
    return uid;
}

// Decides whether a key may be absent from in_settings because its value can come from elsewhere,
// and has the base class record the outcome in io_response as optional or as required. It does not
// hand a value back to the caller.
void DSConnectionUtils::VerifyRequiredSetting(const talvik_wstring& in_key,
                                              const DSIConnSettingRequestMap& in_settings,
                                              DSI::DSIConnSettingResponseMap& io_response,
                                              ILogger& in_logger,
                                              const DSConnectionSettingProperties& in_properties,
                                              talvik_wstring in_fallback)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "VerifyRequiredSetting");
    const bool useDriverWide = UsesDriverWideConfigs(in_properties);
    // The driver-wide configuration counts only when it is in use; a key that stands there
    // although the readers would not consult it must not hide a missing setting.
    bool supplied = useDriverWide && InDriverWideConfigs(in_key);
    if (!supplied) {
        const DSAliasKeyMap::const_iterator entry = in_properties.m_aliasKeys.find(in_key);
        if (entry != in_properties.m_aliasKeys.end()) {
            for (const talvik_wstring& alias : entry->second) {
                // An alias is accepted from either source, as the readers accept it. Without this
                // test a connection string with Server alone would still be asked for Host.
                if (in_settings.count(alias) != 0 || (useDriverWide && InDriverWideConfigs(alias))) {
                    supplied = true;
                    break;
                }
            }
        }
    }
    if (!supplied && !in_fallback.IsNull()) {
        talvik_wstring ignored;
        // Not required, so a missing fallback gives false instead of an exception. The text read
        // is thrown away; only its existence matters. This search also covers the fallback's own
        // aliases.
        supplied = ReadSettingInternal(in_fallback, in_settings, ignored, in_logger, false,
                                       in_properties);
    }
    if (supplied) {
        // in_settings may still hold the key itself, so the optional check runs even though
        // another source can supply the value.
        DSI::DSIConnection::VerifyOptionalSetting(in_key, in_settings, io_response, true);
    } else {
        // Also reached when in_settings does contain the key but no other source does; the base
        // class looks for it there.
        DSI::DSIConnection::VerifyRequiredSetting(in_key, in_settings, io_response, true);
    }
}

// Tells which source is to win, and so has to be known before m_driverConfigTakesPrecedence can be
// filled in for other reads.
bool DSConnectionUtils::IsDriverConfigTakePrecedence(const DSIConnSettingRequestMap& in_settings,
                                                     ILogger& in_logger,
                                                     const DSAliasKeyMap& in_aliases)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "IsDriverConfigTakePrecedence");
    DSConnectionSettingProperties properties;
    properties.m_aliasKeys = in_aliases;
    // The driver-wide configuration is consulted even if nothing else has enabled it. The
    // precedence flag stays at its default of false, so the connection settings are asked first
    // and can override the driver-wide entry.
    properties.m_useDriverWideConfigs = true;
    talvik_wstring value;
    // Only "1" means yes. Unlike ReadBooleanSetting, "true" is not accepted here, and a missing
    // setting means no.
    return ReadSetting(talvik_wstring("DriverConfigTakePrecedence"), in_settings, value, in_logger,
                       false, properties) &&
           value == talvik_wstring("1");
}

// For callers that may not have connection settings yet. With a null in_settings only the
// driver-wide configuration and its aliases are asked; otherwise the overload above does the work.
bool DSConnectionUtils::IsDriverConfigTakePrecedence(ILogger& in_logger,
                                                     const DSAliasKeyMap& in_aliases,
                                                     const DSIConnSettingRequestMap* in_settings)
{
    if (in_settings) {
        return IsDriverConfigTakePrecedence(*in_settings, in_logger, in_aliases);
    }
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "IsDriverConfigTakePrecedence");
    talvik_wstring value;
    return ReadDriverWideSetting(talvik_wstring("DriverConfigTakePrecedence"), value, in_aliases,
                                 in_logger) &&
           value == talvik_wstring("1");
}

void DSConnectionUtils::AddHostAliaskey(DSAliasKeyMap& io_aliases)
{
    // Works in one direction: a read of Host also finds Server, but a read of Server does not find
    // Host. Aliases that the map already held for Host are replaced, so a driver adds its own
    // after this call.
    SetAliases(io_aliases, "Host", "Server");
}

void DSConnectionUtils::AddSchemaAliaskey(DSAliasKeyMap& io_aliases)
{
    // Follows the same replacing rule for Schema, whose single alias becomes Database.
    SetAliases(io_aliases, "Schema", "Database");
}

void DSConnectionUtils::AddDelegationUIDAliasKey(DSAliasKeyMap& io_aliases)
{
    // The keys read by GetDelegationUID are the UserID spellings, so the UID spellings work only
    // if this map reaches it in the properties. DelegationUID itself gets no alias.
    SetAliases(io_aliases, "DelegationUserIDCase", "DelegationUIDCase");
    SetAliases(io_aliases, "DelegationUserIDLocale", "DelegationUIDLocale");
}

void DSConnectionUtils::AddDelegationUserIdCaseAliasKey(DSAliasKeyMap& io_aliases)
{
    // Does the full work of the other method, so the locale alias is set as well as the one for
    // the case setting.
    AddDelegationUIDAliasKey(io_aliases);
}

// Stores one setting under its name without the prefix if its key starts with the prefix in any
// case. With prefix "p_", the key " P_Name" is trimmed to "P_Name", matches as "P_NAME" against
// "P_", and is stored as "Name".
void DSConnectionUtils::ExtractCustProperty(const talvik_wstring& in_prefix,
                                            const talvik_wstring& in_key,
                                            const talvik_wstring& in_value,
                                            std::map<std::string, std::string>& io_properties,
                                            bool in_lowerCase, bool in_upperCase)
{
    talvik_wstring key(in_key);
    key.LTrim();
    // Has to be longer than the prefix: a key equal to it would leave an empty property name.
    if (key.GetLength() <= in_prefix.GetLength()) {
        return;
    }
    // The comparison runs on upper-case copies, so that key itself keeps its spelling for the
    // stored name unless a case flag is set.
    talvik_wstring upperKey(key);
    talvik_wstring upperPrefix(in_prefix);
    upperKey.ToUpper(talvik_wstring::LOCALE_DEFAULT);
    upperPrefix.ToUpper(talvik_wstring::LOCALE_DEFAULT);
    if (!upperKey.StartsWith(upperPrefix)) {
        return;
    }
    if (in_upperCase) {
        key.ToUpper(talvik_wstring::LOCALE_DEFAULT);
    }
    // Runs after the upper-case step, so lower case wins when both flags are set.
    if (in_lowerCase) {
        key.ToLower(talvik_wstring::LOCALE_DEFAULT);
    }
    // Assignment replaces an entry of the same name, so the last writer wins; ExtractCustProps
    // builds on this. Names differing only in case are separate entries in this map unless a case
    // flag folds them together.
    io_properties[Utf8(key.Substr(in_prefix.GetLength()))] = Utf8(in_value);
}

void DSConnectionUtils::ExtractConnectionWideCustProps(
    const DSIConnSettingRequestMap& in_settings, const talvik_wstring& in_prefix,
    std::map<std::string, std::string>& io_properties, bool in_lowerCase, bool in_upperCase)
{
    // All settings are offered, and ExtractCustProperty skips those without the prefix. Entries
    // already in io_properties stay unless a setting of the same name replaces them.
    for (const auto& entry : in_settings) {
        ExtractCustProperty(in_prefix, entry.first, entry.second.GetWStringValue(), io_properties,
                            in_lowerCase, in_upperCase);
    }
}

void DSConnectionUtils::ExtractDriverWideCustProps(const talvik_wstring& in_prefix,
                                                   std::map<std::string, std::string>& io_properties,
                                                   bool in_lowerCase, bool in_upperCase)
{
    // Takes the driver-wide entries as they are, without asking whether that configuration is
    // enabled; a caller that wants it only on request has to check beforehand.
    for (const auto& entry : DSProductHelper::GetDriverConfigurations(
             DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver())) {
        ExtractCustProperty(in_prefix, entry.first, entry.second.GetWStringValue(), io_properties,
                            in_lowerCase, in_upperCase);
    }
}

// Merges the custom properties of both sources into one map. A name that occurs in one source only
// is kept whichever has precedence.
void DSConnectionUtils::ExtractCustProps(const DSIConnSettingRequestMap& in_settings,
                                         const talvik_wstring& in_prefix,
                                         std::map<std::string, std::string>& io_properties,
                                         bool in_driverConfigTakesPrecedence, bool in_lowerCase,
                                         bool in_upperCase)
{
    // The source that is to win runs second, because later values overwrite earlier ones. If the
    // connection settings give x=1 and the driver-wide configuration x=2, this branch ends with 2.
    if (in_driverConfigTakesPrecedence) {
        ExtractConnectionWideCustProps(in_settings, in_prefix, io_properties, in_lowerCase,
                                       in_upperCase);
        ExtractDriverWideCustProps(in_prefix, io_properties, in_lowerCase, in_upperCase);
    } else {
        // The reverse order: the connection settings are written last, and the same two values end
        // with 1.
        ExtractDriverWideCustProps(in_prefix, io_properties, in_lowerCase, in_upperCase);
        ExtractConnectionWideCustProps(in_settings, in_prefix, io_properties, in_lowerCase,
                                       in_upperCase);
    }
}

}  // namespace DriverSupport
}  // namespace Talvik

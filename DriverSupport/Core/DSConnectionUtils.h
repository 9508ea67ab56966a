// DSConnectionUtils: static readers of connection settings over the
// connection settings, the driver-wide configuration and the driver-ID file.
// Out-arguments are written only when a read succeeds, so a caller stores its
// default before the call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DSConnectionSettingProperties.h"
#include "DSCredentialSettings.h"
#include "DSMinTLSVersion.h"
#include "DSSSLSettings.h"
#include "DSIConnSettings.h"

namespace Talvik {
namespace Support {
class ILogger;
class IWarningListener;
}
namespace DSI {
class DSIConnection;
}
namespace DriverSupport {

class DSConnectionUtils {
public:
    static bool ReadConnectionSetting(const Support::talvik_wstring& in_key,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      Support::talvik_wstring& out_value, Support::ILogger& in_logger);
    static bool ReadConnectionSetting(const Support::talvik_wstring& in_key,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      Support::talvik_wstring& out_value,
                                      const DSAliasKeyMap& in_aliases, Support::ILogger& in_logger);
    static bool ReadDriverWideSetting(const Support::talvik_wstring& in_key,
                                      Support::talvik_wstring& out_value,
                                      const DSAliasKeyMap& in_aliases, Support::ILogger& in_logger);
    // A required key that no source holds throws "DSIReqSettingNotFound".
    static bool ReadSettingInternal(const Support::talvik_wstring& in_key,
                                    const DSI::DSIConnSettingRequestMap& in_settings,
                                    Support::talvik_wstring& out_value, Support::ILogger& in_logger,
                                    bool in_required,
                                    const DSConnectionSettingProperties& in_properties);
    // A NULL fallback means none; a required read's error names in_key.
    static bool ReadSetting(const Support::talvik_wstring& in_key,
                            const DSI::DSIConnSettingRequestMap& in_settings,
                            Support::talvik_wstring& out_value, Support::ILogger& in_logger,
                            bool in_required, const DSConnectionSettingProperties& in_properties,
                            Support::talvik_wstring in_fallback = Support::talvik_wstring());

    // "1" or "true" in any case is true, every other text false.
    static bool ReadBooleanSetting(const Support::talvik_wstring& in_key,
                                   const DSI::DSIConnSettingRequestMap& in_settings, bool& out_value,
                                   bool in_required, Support::ILogger& in_logger,
                                   const DSConnectionSettingProperties& in_properties,
                                   Support::talvik_wstring in_fallback = Support::talvik_wstring());
    // Text that does not convert: false with a warning, or the converter's
    // error when m_throwOnInvalidValue is set.
    static bool ReadInt32Setting(const Support::talvik_wstring& in_key,
                                 const DSI::DSIConnSettingRequestMap& in_settings, int32_t& out_value,
                                 bool in_required, Support::ILogger& in_logger,
                                 const DSConnectionSettingProperties& in_properties,
                                 Support::talvik_wstring in_fallback = Support::talvik_wstring());
    static bool ReadUInt16Setting(const Support::talvik_wstring& in_key,
                                  const DSI::DSIConnSettingRequestMap& in_settings, uint16_t& out_value,
                                  bool in_required, Support::ILogger& in_logger,
                                  const DSConnectionSettingProperties& in_properties,
                                  Support::talvik_wstring in_fallback = Support::talvik_wstring());
    static bool ReadUInt32Setting(const Support::talvik_wstring& in_key,
                                  const DSI::DSIConnSettingRequestMap& in_settings, uint32_t& out_value,
                                  bool in_required, Support::ILogger& in_logger,
                                  const DSConnectionSettingProperties& in_properties,
                                  Support::talvik_wstring in_fallback = Support::talvik_wstring());
    static bool ReadUInt64Setting(const Support::talvik_wstring& in_key,
                                  const DSI::DSIConnSettingRequestMap& in_settings, uint64_t& out_value,
                                  bool in_required, Support::ILogger& in_logger,
                                  const DSConnectionSettingProperties& in_properties,
                                  Support::talvik_wstring in_fallback = Support::talvik_wstring());
    // Never propagates a conversion error, whatever the properties say.
    static bool ReadUnsignedNativeSetting(const Support::talvik_wstring& in_key,
                                          const DSI::DSIConnSettingRequestMap& in_settings,
                                          unsigned int& out_value, bool in_required,
                                          Support::ILogger& in_logger,
                                          const DSConnectionSettingProperties& in_properties,
                                          Support::talvik_wstring in_fallback = Support::talvik_wstring());
    static bool ReadUTF8StringSetting(const Support::talvik_wstring& in_key,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      std::string& out_value, bool in_required,
                                      Support::ILogger& in_logger,
                                      const DSConnectionSettingProperties& in_properties,
                                      Support::talvik_wstring in_fallback = Support::talvik_wstring());

    // DelegationUID, upper- or lower-cased as DelegationUserIDCase asks; NULL
    // when absent.
    static Support::talvik_wstring GetDelegationUID(
        Support::ILogger& in_logger, const DSI::DSIConnSettingRequestMap& in_settings,
        const DSConnectionSettingProperties& in_properties,
        Support::talvik_wstring::CaseInsensitiveBehaviour in_behaviour);

    // Records the key in io_response as optional when some source or alias
    // supplies it, else as required.
    static void VerifyRequiredSetting(const Support::talvik_wstring& in_key,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      DSI::DSIConnSettingResponseMap& io_response,
                                      Support::ILogger& in_logger,
                                      const DSConnectionSettingProperties& in_properties,
                                      Support::talvik_wstring in_fallback = Support::talvik_wstring());

    // "DriverConfigTakePrecedence" exactly "1".
    static bool IsDriverConfigTakePrecedence(const DSI::DSIConnSettingRequestMap& in_settings,
                                             Support::ILogger& in_logger,
                                             const DSAliasKeyMap& in_aliases);
    // A null settings pointer asks the driver-wide configuration only.
    static bool IsDriverConfigTakePrecedence(Support::ILogger& in_logger,
                                             const DSAliasKeyMap& in_aliases,
                                             const DSI::DSIConnSettingRequestMap* in_settings);

    // Alias families; each replaces its primary key's list.
    static void AddHostAliaskey(DSAliasKeyMap& io_aliases);
    static void AddSchemaAliaskey(DSAliasKeyMap& io_aliases);
    static void AddDelegationUIDAliasKey(DSAliasKeyMap& io_aliases);
    static void AddDelegationUserIdCaseAliasKey(DSAliasKeyMap& io_aliases);

    // Custom properties: settings whose key starts with the prefix (any case),
    // named by the rest of the key. Lower case wins when both flags are set.
    static void ExtractCustProperty(const Support::talvik_wstring& in_prefix,
                                    const Support::talvik_wstring& in_key,
                                    const Support::talvik_wstring& in_value,
                                    std::map<std::string, std::string>& io_properties,
                                    bool in_lowerCase, bool in_upperCase);
    static void ExtractConnectionWideCustProps(const DSI::DSIConnSettingRequestMap& in_settings,
                                               const Support::talvik_wstring& in_prefix,
                                               std::map<std::string, std::string>& io_properties,
                                               bool in_lowerCase, bool in_upperCase);
    static void ExtractDriverWideCustProps(const Support::talvik_wstring& in_prefix,
                                           std::map<std::string, std::string>& io_properties,
                                           bool in_lowerCase, bool in_upperCase);
    // The preferred source is extracted last, so its values win.
    static void ExtractCustProps(const DSI::DSIConnSettingRequestMap& in_settings,
                                 const Support::talvik_wstring& in_prefix,
                                 std::map<std::string, std::string>& io_properties,
                                 bool in_driverConfigTakesPrecedence, bool in_lowerCase,
                                 bool in_upperCase);

    // User name and password; a plain password wins over an encrypted one,
    // a current key over an older one.
    static void ReadUidPwdConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                             DSUidPwdSettings& out_settings,
                                             Support::ILogger& in_logger,
                                             const DSUidPwdProperties& in_record,
                                             const DSConnectionSettingProperties& in_properties);
    static void ReadUidPwdConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                             DSI::DSIConnection& in_connection,
                                             DSUidPwdSettings& out_settings,
                                             Support::ILogger& in_logger,
                                             const DSUidPwdProperties& in_record,
                                             const DSConnectionSettingProperties& in_properties);
    // "UID", "PWD" and "EncryptedPWD", both required; null key material
    // selects the build's defaults.
    static void ReadUidPwdConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                             DSI::DSIConnection& in_connection,
                                             DSUidPwdSettings& out_settings,
                                             Support::ILogger& in_logger,
                                             const unsigned char* in_passPhrase,
                                             const unsigned char* in_salt);
    static void UpdateUidPwdConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                               DSI::DSIConnSettingResponseMap& io_response,
                                               const DSUidPwdProperties& in_record,
                                               Support::ILogger& in_logger,
                                               const DSConnectionSettingProperties& in_properties);
    static void UpdateUidPwdConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                               DSI::DSIConnSettingResponseMap& io_response,
                                               Support::ILogger& in_logger);
    // Nothing more than the switch when the proxy is off.
    static void ReadHttpProxySettings(DSHttpProxySettings& out_settings,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      Support::ILogger& in_logger,
                                      const DSHttpProxyProperties& in_record,
                                      const DSConnectionSettingProperties& in_properties);
    static void UpdateHttpProxyConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                                  DSI::DSIConnSettingResponseMap& io_response,
                                                  Support::ILogger& in_logger,
                                                  const DSHttpProxyProperties& in_record,
                                                  const DSConnectionSettingProperties& in_properties);

    // TLS settings; with TLS not always on, "SSL" false reads nothing else.
    static void ReadSslConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                          DSSSLSettings& io_settings, Support::ILogger& in_logger,
                                          const DSSSLProperties& in_record, bool in_isSSLAlwaysOn,
                                          const DSConnectionSettingProperties& in_properties);
    static void ReadSslConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                          DSSSLSettings& io_settings, Support::ILogger& in_logger,
                                          bool in_isSSLAlwaysOn,
                                          const DSConnectionSettingProperties& in_properties);
    static void UpdateSslConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                            DSI::DSIConnSettingResponseMap& io_response,
                                            Support::ILogger& in_logger,
                                            const DSSSLProperties& in_record,
                                            const DSConnectionSettingProperties& in_properties);
    static void UpdateSslConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                            DSI::DSIConnSettingResponseMap& io_response,
                                            Support::ILogger& in_logger);

    // The driver-ID default, replaced by a "Min_TLS" setting it can parse.
    static void ReadMinTlsConnectionSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                             DSMinTLSVersion& out_version,
                                             Support::ILogger& in_logger);
    // A port from 0 to 65535. Anything else throws "DSInvalidPortError"
    // unless "ThrowIfInvalidPort" is off; then false and out_port unchanged.
    static bool ReadPort(const DSI::DSIConnSettingRequestMap& in_settings, uint16_t& out_port,
                         bool in_required, Support::ILogger& in_logger,
                         const DSConnectionSettingProperties& in_properties,
                         Support::talvik_wstring in_portKey);
    // "UserAgentEntry", trimmed and validated, in UTF-8.
    static bool ReadUserAgentSettings(const DSI::DSIConnSettingRequestMap& in_settings,
                                      std::string& out_userAgent, bool in_required,
                                      Support::ILogger& in_logger,
                                      const DSConnectionSettingProperties& in_properties);
    // product[/version][ (comment)], as an HTTP product token and comment.
    static void ValidateUserAgentEntry(const std::string& in_entry);

    // Settings logging. Every setting as a Debug line "key: value", the value
    // "*****" for a masked key (compared without regard to case, under
    // in_behaviour); then the TLS library's version line.
    static void LogConnectionSettings(Support::ILogger& in_logger,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      const std::vector<std::string>* in_furtherMasked,
                                      Support::talvik_wstring::CaseInsensitiveBehaviour in_behaviour,
                                      bool in_useDefaultMasked);
    // Masks only the given keys; no version line.
    static void LogSettings(Support::ILogger& in_logger,
                            const DSI::DSIConnSettingRequestMap& in_settings,
                            const std::vector<Support::talvik_wstring>& in_masked,
                            Support::talvik_wstring::CaseInsensitiveBehaviour in_behaviour);
    static void LogConnectionSettings(Support::ILogger& in_logger,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      const std::vector<Support::talvik_wstring>& in_masked,
                                      Support::talvik_wstring::CaseInsensitiveBehaviour in_behaviour);
    // A fresh copy of the default masked keys.
    static std::vector<std::string> GetSettingsToBlur();
    // Hands a "LOCALE" setting to the listener, the settings store and the
    // logger; false when there is none.
    static bool UpdateConnectionLocale(const DSI::DSIConnSettingRequestMap& in_settings,
                                       Support::IWarningListener* in_listener,
                                       Support::ILogger& in_logger, std::string& io_locale);
    // One Info line naming the application and the build's word size.
    static void LogCallingApplicationInfo(Support::ILogger& in_logger);
    // The same line for a given application name, written verbatim.
    static void LogCallingApplicationInfo(Support::ILogger& in_logger,
                                          const Support::talvik_wstring& in_applicationName);
};

}  // namespace DriverSupport
}  // namespace Talvik

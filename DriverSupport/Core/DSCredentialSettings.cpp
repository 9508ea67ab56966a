// The credential, TLS and proxy readers of DSConnectionUtils.
#include "DSCommonSSLUtils.h"
#include "DSConnectionUtils.h"
#include "DSMessageComponent.h"
#include "DSProductHelper.h"
#include "ErrorException.h"
#include "DSEncryptionUtils.h"
#include "DSIConnection.h"
#include "ILogger.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DriverSupport {

using DSI::DSIConnSettingRequestMap;
using DSI::DSIConnSettingResponseMap;
using Support::ILogger;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "DriverSupport/Core/DSCredentialSettings.cpp";
const char* const NAMESPACE = "Talvik::DriverSupport";
const char* const CLASS_NAME = "DSConnectionUtils";

// A NULL prefix gives the bare name.
talvik_wstring Prefixed(const talvik_wstring& in_prefix, const talvik_wstring& in_name)
{
    return in_prefix.IsNull() ? in_name : in_prefix + in_name;
}

// The older record's key for the same field, NULL without an older record.
talvik_wstring Legacy(const DSUidPwdProperties& in_record,
                      talvik_wstring DSUidPwdProperties::*in_field)
{
    const DSUidPwdProperties* legacy = in_record.m_legacyProperties;
    return legacy ? Prefixed(legacy->m_keyPrefix, legacy->*in_field) : talvik_wstring();
}

// K (the prefixed TLS key) and F (its name behind the older prefix, NULL
// without one).
struct TlsKeys {
    explicit TlsKeys(const DSSSLProperties& in_record) : record(in_record) {}
    talvik_wstring Key(const char* in_name) const
    {
        return Prefixed(record.m_keyPrefix, talvik_wstring(in_name));
    }
    talvik_wstring Fallback(const char* in_name) const
    {
        return record.m_legacyKeyPrefix ? Prefixed(*record.m_legacyKeyPrefix, talvik_wstring(in_name))
                                        : talvik_wstring();
    }
    const DSSSLProperties& record;
};

DSUidPwdProperties StandardRecord()
{
    DSUidPwdProperties record;
    record.m_uidKey = talvik_wstring("UID");
    record.m_pwdKey = talvik_wstring("PWD");
    record.m_encryptedPwdKey = talvik_wstring("EncryptedPWD");
    record.m_isUidRequired = true;
    record.m_isPwdRequired = true;
    return record;
}

}  // namespace

void DSConnectionUtils::ReadUidPwdConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                     DSUidPwdSettings& out_settings,
                                                     ILogger& in_logger,
                                                     const DSUidPwdProperties& in_record,
                                                     const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "ReadUidPwdConnectionSettings");
    const talvik_wstring& prefix = in_record.m_keyPrefix;
    const talvik_wstring pwdKey = Prefixed(prefix, in_record.m_pwdKey);
    ReadUTF8StringSetting(Prefixed(prefix, in_record.m_uidKey), in_settings, out_settings.m_uid,
                          in_record.m_isUidRequired, in_logger, in_properties,
                          Legacy(in_record, &DSUidPwdProperties::m_uidKey));
    // The plain password, or else the encrypted one deciphered.
    auto readPlainOrDecrypt = [&](const std::string& in_encrypted) {
        if (!ReadUTF8StringSetting(pwdKey, in_settings, out_settings.m_pwd, false, in_logger,
                                   in_properties)) {
            DSEncryptionUtils::DecryptFromHex(in_encrypted, out_settings.m_pwd, in_record);
        }
    };
    std::string encrypted;
    if (ReadUTF8StringSetting(Prefixed(prefix, in_record.m_encryptedPwdKey), in_settings, encrypted,
                              false, in_logger, in_properties)) {
        readPlainOrDecrypt(encrypted);
        return;
    }
    if (in_record.m_legacyProperties) {
        if (ReadUTF8StringSetting(Legacy(in_record, &DSUidPwdProperties::m_pwdKey), in_settings,
                                  out_settings.m_pwd, false, in_logger, in_properties)) {
            ReadUTF8StringSetting(pwdKey, in_settings, out_settings.m_pwd, false, in_logger,
                                  in_properties);
            return;
        }
        if (ReadUTF8StringSetting(Legacy(in_record, &DSUidPwdProperties::m_encryptedPwdKey),
                                  in_settings, encrypted, false, in_logger, in_properties)) {
            readPlainOrDecrypt(encrypted);
            return;
        }
    }
    ReadUTF8StringSetting(pwdKey, in_settings, out_settings.m_pwd, in_record.m_isPwdRequired,
                          in_logger, in_properties);
}

void DSConnectionUtils::ReadUidPwdConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                     DSI::DSIConnection& /*in_connection*/,
                                                     DSUidPwdSettings& out_settings,
                                                     ILogger& in_logger,
                                                     const DSUidPwdProperties& in_record,
                                                     const DSConnectionSettingProperties& in_properties)
{
    ReadUidPwdConnectionSettings(in_settings, out_settings, in_logger, in_record, in_properties);
}

void DSConnectionUtils::ReadUidPwdConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                     DSI::DSIConnection& /*in_connection*/,
                                                     DSUidPwdSettings& out_settings,
                                                     ILogger& in_logger,
                                                     const unsigned char* in_passPhrase,
                                                     const unsigned char* in_salt)
{
    DSUidPwdProperties record = StandardRecord();
    record.m_key = in_passPhrase;
    record.m_salt = in_salt;
    ReadUidPwdConnectionSettings(in_settings, out_settings, in_logger, record,
                                 DSConnectionSettingProperties());
}

void DSConnectionUtils::UpdateUidPwdConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                       DSIConnSettingResponseMap& io_response,
                                                       const DSUidPwdProperties& in_record,
                                                       ILogger& in_logger,
                                                       const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "UpdateUidPwdConnectionSettings");
    const talvik_wstring& prefix = in_record.m_keyPrefix;
    const talvik_wstring uidKey = Prefixed(prefix, in_record.m_uidKey);
    const talvik_wstring pwdKey = Prefixed(prefix, in_record.m_pwdKey);
    if (in_record.m_isUidRequired) {
        VerifyRequiredSetting(uidKey, in_settings, io_response, in_logger, in_properties,
                              Legacy(in_record, &DSUidPwdProperties::m_uidKey));
    } else {
        DSI::DSIConnection::VerifyOptionalSetting(uidKey, in_settings, io_response, true);
    }
    talvik_wstring encrypted;
    if (in_record.m_isPwdRequired &&
        !ReadSetting(Prefixed(prefix, in_record.m_encryptedPwdKey), in_settings, encrypted, in_logger,
                     false, in_properties, Legacy(in_record, &DSUidPwdProperties::m_encryptedPwdKey))) {
        VerifyRequiredSetting(pwdKey, in_settings, io_response, in_logger, in_properties,
                              Legacy(in_record, &DSUidPwdProperties::m_pwdKey));
    } else {
        DSI::DSIConnection::VerifyOptionalSetting(pwdKey, in_settings, io_response, true);
    }
}

void DSConnectionUtils::UpdateUidPwdConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                       DSIConnSettingResponseMap& io_response,
                                                       ILogger& in_logger)
{
    UpdateUidPwdConnectionSettings(in_settings, io_response, StandardRecord(), in_logger,
                                   DSConnectionSettingProperties());
}

void DSConnectionUtils::ReadHttpProxySettings(DSHttpProxySettings& out_settings,
                                              const DSIConnSettingRequestMap& in_settings,
                                              ILogger& in_logger,
                                              const DSHttpProxyProperties& in_record,
                                              const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "ReadHttpProxySettings");
    ReadBooleanSetting(in_record.m_useProxyKey, in_settings, out_settings.m_useProxy, false,
                       in_logger, in_properties);
    if (!out_settings.m_useProxy) {
        return;
    }
    ReadUTF8StringSetting(in_record.m_proxyHostKey, in_settings, out_settings.m_proxyHost, true,
                          in_logger, in_properties);
    ReadPort(in_settings, out_settings.m_proxyPort, true, in_logger, in_properties,
             in_record.m_proxyPortKey);
    ReadUidPwdConnectionSettings(in_settings, out_settings, in_logger, in_record, in_properties);
    if (!out_settings.m_uid.empty()) {
        out_settings.m_proxyAuthType = 1;
    }
}

void DSConnectionUtils::UpdateHttpProxyConnectionSettings(
    const DSIConnSettingRequestMap& in_settings, DSIConnSettingResponseMap& io_response,
    ILogger& in_logger, const DSHttpProxyProperties& in_record,
    const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "UpdateHttpProxyConnectionSettings");
    DSI::DSIConnection::VerifyOptionalSetting(in_record.m_useProxyKey, in_settings, io_response, true);
    bool useProxy = false;
    ReadBooleanSetting(in_record.m_useProxyKey, in_settings, useProxy, false, in_logger,
                       in_properties);
    if (!useProxy) {
        return;
    }
    VerifyRequiredSetting(in_record.m_proxyHostKey, in_settings, io_response, in_logger,
                          in_properties);
    VerifyRequiredSetting(in_record.m_proxyPortKey, in_settings, io_response, in_logger,
                          in_properties);
    // The proxy's credentials are listed without aliases or flags.
    UpdateUidPwdConnectionSettings(in_settings, io_response, in_record, in_logger,
                                   DSConnectionSettingProperties());
}

void DSConnectionUtils::ReadSslConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                  DSSSLSettings& io_settings, ILogger& in_logger,
                                                  const DSSSLProperties& in_record,
                                                  bool in_isSSLAlwaysOn,
                                                  const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "ReadSslConnectionSettings");
    const TlsKeys keys(in_record);
    auto key = [&](const char* in_name) { return keys.Key(in_name); };
    auto fallback = [&](const char* in_name) { return keys.Fallback(in_name); };
    auto readFlag = [&](const char* in_name, bool& io_flag) {
        ReadBooleanSetting(key(in_name), in_settings, io_flag, false, in_logger, in_properties,
                           fallback(in_name));
    };
    io_settings.m_allowDetailedSSLErrorMessages = in_record.m_allowDetailedSSLErrorMessagesDefault;
    if (in_isSSLAlwaysOn) {
        io_settings.m_isSSL = true;
    } else {
        ReadBooleanSetting(key("SSL"), in_settings, io_settings.m_isSSL, false, in_logger,
                           in_properties);
        if (!io_settings.m_isSSL) {
            return;
        }
    }
    readFlag("AllowSelfSignedServerCert", io_settings.m_allowSelfSignedServerCert);
    readFlag("AllowHostNameCNMismatch", io_settings.m_allowHostNameCNMismatch);
    readFlag("UseSystemTrustStore", io_settings.m_useSystemTrustStore);
    readFlag("AllowInvalidCACert", io_settings.m_allowInvalidCACert);
    readFlag("CheckCertRevocation", io_settings.m_checkCertRevocation);
    readFlag("AllowDetailedSSLErrorMessages", io_settings.m_allowDetailedSSLErrorMessages);
    if (!io_settings.m_useSystemTrustStore) {
        ReadUTF8StringSetting(key("TrustedCerts"), in_settings, io_settings.m_trustedCerts, false,
                              in_logger, in_properties, fallback("TrustedCerts"));
        if (io_settings.m_trustedCerts.empty()) {
            io_settings.m_trustedCerts =
                (DSProductHelper::GetDirectoryPath() + talvik_wstring("cacerts.pem"))
                    .GetAsAnsiString(talvik_wstring::s_appCharEncoding);
        }
    }
    readFlag("EnableErrorMessageStandardization", io_settings.m_enableErrorMessageStandardization);
    DSCommonSSLUtils::GetDefaultMinTlsFromDID(io_settings.m_minTlsVersion);
    talvik_wstring minTls;
    if (ReadSetting(key("Min_TLS"), in_settings, minTls, in_logger, false, in_properties,
                    fallback("Min_TLS"))) {
        DSCommonSSLUtils::ParseMinTlsVersion(minTls, io_settings.m_minTlsVersion);
    }
    if (!in_record.m_isTwoWaySSLSupported) {
        return;
    }
    readFlag("TwoWaySSL", io_settings.m_isTwoWaySSL);
    if (!io_settings.m_isTwoWaySSL) {
        return;
    }
    if (!in_record.m_clientKeyProperties) {
        TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID,
                                             talvik_wstring("DSClientPrivateKeyPropsNeededError")));
    }
    ReadUTF8StringSetting(key("ClientCert"), in_settings, io_settings.m_clientCert, true, in_logger,
                          in_properties, fallback("ClientCert"));
    DSUidPwdSettings clientKey;
    ReadUidPwdConnectionSettings(in_settings, clientKey, in_logger, *in_record.m_clientKeyProperties,
                                 in_properties);
    io_settings.m_clientPrivateKey = clientKey.m_uid;
    io_settings.m_clientPrivateKeyPwd = clientKey.m_pwd;
}

void DSConnectionUtils::ReadSslConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                  DSSSLSettings& io_settings, ILogger& in_logger,
                                                  bool in_isSSLAlwaysOn,
                                                  const DSConnectionSettingProperties& in_properties)
{
    ReadSslConnectionSettings(in_settings, io_settings, in_logger, DSSSLProperties(),
                              in_isSSLAlwaysOn, in_properties);
}

void DSConnectionUtils::UpdateSslConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                    DSIConnSettingResponseMap& io_response,
                                                    ILogger& in_logger,
                                                    const DSSSLProperties& in_record,
                                                    const DSConnectionSettingProperties& in_properties)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME,
                                 "UpdateSslConnectionSettings");
    const TlsKeys keys(in_record);
    auto key = [&](const char* in_name) { return keys.Key(in_name); };
    auto fallback = [&](const char* in_name) { return keys.Fallback(in_name); };
    for (const char* name : {"SSL", "AllowSelfSignedServerCert", "AllowHostNameCNMismatch",
                             "TrustedCerts", "UseSystemTrustStore", "CheckCertRevocation"}) {
        DSI::DSIConnection::VerifyOptionalSetting(key(name), in_settings, io_response, true);
    }
    if (!in_record.m_isTwoWaySSLSupported) {
        return;
    }
    DSI::DSIConnection::VerifyOptionalSetting(key("TwoWaySSL"), in_settings, io_response, true);
    bool twoWay = false;
    ReadBooleanSetting(key("TwoWaySSL"), in_settings, twoWay, false, in_logger, in_properties,
                       fallback("TwoWaySSL"));
    if (!twoWay) {
        return;
    }
    VerifyRequiredSetting(key("ClientCert"), in_settings, io_response, in_logger, in_properties,
                          fallback("ClientCert"));
    VerifyRequiredSetting(key("ClientPrivateKey"), in_settings, io_response, in_logger, in_properties,
                          fallback("ClientPrivateKey"));
    DSI::DSIConnection::VerifyOptionalSetting(key("ClientPrivateKeyPWD"), in_settings, io_response,
                                              true);
}

void DSConnectionUtils::UpdateSslConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                                    DSIConnSettingResponseMap& io_response,
                                                    ILogger& in_logger)
{
    UpdateSslConnectionSettings(in_settings, io_response, in_logger, DSSSLProperties(),
                                DSConnectionSettingProperties());
}

}  // namespace DriverSupport
}  // namespace Talvik

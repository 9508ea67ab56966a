// The settings-logging members of DSConnectionUtils: the listing of a
// connection's settings with secrets masked, the connection locale and the
// calling application's line, with the TLS library's version.
#include "DSConnectionUtils.h"
#include "DSIConnection.h"
#include "DSSSLHelperMethods.h"
#include "ILogger.h"
#include "IWarningListener.h"
#include "Platform.h"
#include "TalvikSettingReader.h"

namespace Talvik {
namespace DriverSupport {

using DSI::DSIConnSettingRequestMap;
using Support::ILogger;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "DriverSupport/Core/DSSettingsLogging.cpp";
const char* const NAMESPACE = "Talvik::DriverSupport";
const char* const CLASS_NAME = "DSConnectionUtils";
const char* const MASK = "*****";

std::string Utf8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(Support::ENC_UTF_8); }

// Built from literals on each call, so start-up code may ask before the
// library's own copy exists. "EncryptedPWD" holds a password that the
// built-in key deciphers, so it is as secret as "PWD".
std::vector<std::string> DefaultMasked()
{
    return {"PWD", "PASSWORD", "ProxyPWD", "ClientPrivateKeyPWD", "KerberosPassword", "EncryptedPWD"};
}

void LogMasked(ILogger& in_logger, const char* in_function,
               const DSIConnSettingRequestMap& in_settings,
               const std::vector<talvik_wstring>& in_masked,
               talvik_wstring::CaseInsensitiveBehaviour in_behaviour)
{
    for (const auto& entry : in_settings) {
        bool masked = false;
        for (const talvik_wstring& key : in_masked) {
            if (entry.first.IsEqual(key, in_behaviour)) {
                masked = true;
                break;
            }
        }
        // A masked value is never formatted, whatever it holds.
        TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, in_function, "%s: %s",
                         Utf8(entry.first).c_str(),
                         masked ? MASK : Utf8(entry.second.GetWStringValue()).c_str());
    }
}

}  // namespace

std::vector<std::string> DSConnectionUtils::GetSettingsToBlur() { return DefaultMasked(); }

void DSConnectionUtils::LogConnectionSettings(ILogger& in_logger,
                                              const DSIConnSettingRequestMap& in_settings,
                                              const std::vector<std::string>* in_furtherMasked,
                                              talvik_wstring::CaseInsensitiveBehaviour in_behaviour,
                                              bool in_useDefaultMasked)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LogConnectionSettings");
    std::vector<talvik_wstring> masked;
    if (in_useDefaultMasked) {
        for (const std::string& key : DefaultMasked())
            masked.push_back(talvik_wstring(key));
    }
    if (in_furtherMasked) {
        for (const std::string& key : *in_furtherMasked)
            masked.push_back(talvik_wstring(key));
    }
    LogMasked(in_logger, "LogConnectionSettings", in_settings, masked, in_behaviour);
    if (Support::Impl::WillLogOrTr4ce(&in_logger, Support::LOG_DEBUG))
        DSSSLHelperMethods::LogSslVersion(in_logger);
}

void DSConnectionUtils::LogSettings(ILogger& in_logger, const DSIConnSettingRequestMap& in_settings,
                                    const std::vector<talvik_wstring>& in_masked,
                                    talvik_wstring::CaseInsensitiveBehaviour in_behaviour)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LogSettings");
    LogMasked(in_logger, "LogSettings", in_settings, in_masked, in_behaviour);
}

void DSConnectionUtils::LogConnectionSettings(ILogger& in_logger,
                                              const DSIConnSettingRequestMap& in_settings,
                                              const std::vector<talvik_wstring>& in_masked,
                                              talvik_wstring::CaseInsensitiveBehaviour in_behaviour)
{
    LogSettings(in_logger, in_settings, in_masked, in_behaviour);
}

bool DSConnectionUtils::UpdateConnectionLocale(const DSIConnSettingRequestMap& in_settings,
                                               Support::IWarningListener* in_listener,
                                               ILogger& in_logger, std::string& io_locale)
{
    const Support::Variant* value = nullptr;
    if (!DSI::DSIConnection::GetOptionalSetting(talvik_wstring("LOCALE"), in_settings, &value)) {
        return false;
    }
    io_locale = value->GetStringValue();
    if (in_listener) {
        in_listener->SetLocale(io_locale);
    }
    Support::TalvikSettingReader::SetDriverLocale(io_locale);
    in_logger.SetLocale(io_locale);
    return true;
}

void DSConnectionUtils::LogCallingApplicationInfo(ILogger& in_logger)
{
    LogCallingApplicationInfo(in_logger, Support::Platform::s_platform
                                             ? Support::Platform::s_platform->GetApplicationName()
                                             : talvik_wstring("Unknown"));
}

void DSConnectionUtils::LogCallingApplicationInfo(ILogger& in_logger,
                                                  const talvik_wstring& in_applicationName)
{
    // The name is an argument, never the format. The word size is the build's own: a
    // 64-bit driver that called itself 32-bit would mislead whoever reads the log.
    TALVIK_LOG_INFO(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LogCallingApplicationInfo",
                    "%s loaded the %d-bit driver.", Utf8(in_applicationName).c_str(),
                    static_cast<int>(sizeof(void*) * 8));
}

}  // namespace DriverSupport
}  // namespace Talvik

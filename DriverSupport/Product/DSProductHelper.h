// DSProductHelper: the process-wide product information of the driver. The
// driver factory fills it once at start-up; a non-empty value of the
// driver-ID file overrides the start-up value. Values computed from the
// platform or from files are computed once and served by reference.
//
// Locks, always taken in this order: the log-file-name or the driver-wide
// settings lock, then the product-information lock, then the driver-path lock
// or the driver-ID lock.
#pragma once

#include <cstdint>
#include <string>

#include "IniFileConfigurationReader.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class ILogger;
}

namespace DriverSupport {

class DSProductHelper {
public:
    static const char* const VERSION_DELIMITER;
    static const char* const DRIVER_SECTION;

    // Start-up: with both suffixes given it also brands the configuration
    // file and its environment variable. The Turkish key comparison of the
    // settings store is switched on first when the locale language is "tr"
    // or "az".
    static void SetProductInfo(const Support::talvik_wstring& in_driverIDFileName,
                               const Support::talvik_wstring& in_driverName,
                               const Support::talvik_wstring& in_version,
                               const std::string& in_productName, const wchar_t* in_envVarSuffix,
                               const wchar_t* in_configFileSuffix,
                               const Support::talvik_wstring& in_vendorName);
    static void SetTalvikProductName(const std::string& in_productName);

    // Product values.
    static const Support::talvik_wstring& GetDriverIDValue(const Support::talvik_wstring& in_key);
    static const Support::talvik_wstring& GetDIDFilePath();
    static const Support::talvik_wstring& GetDirectoryPath();
    static const Support::talvik_wstring& GetDriverName();
    static const Support::talvik_wstring& GetVendorName();
    static const Support::talvik_wstring& GetVersionNumber();
    static std::string GetProductName();
    // The first and second "."-separated numbers; a part that is not an
    // unsigned decimal number raises the number converter's exception.
    static uint32_t GetMajorVersion(const Support::talvik_wstring& in_version);
    static uint32_t GetMinorVersion(const Support::talvik_wstring& in_version);
    static uint32_t GetTalvikMajorVersion();
    static uint32_t GetTalvikMinorVersion();
    static bool IsDriverReadOnly();
    static bool GetUseFileNameForSqlDriverName();
    // "1"/"true" and "0"/"false" (any case) set the flag and give true;
    // other values give false and leave it.
    static bool GetDriverIDBooleanValue(const Support::talvik_wstring& in_key, bool& io_value);
    // As above with "true" and "false" only.
    static bool GetDisableOptimizedEncodingConverterDefaultValue(bool& io_value);
    static bool GetUseSystemTrustStoreDefaultSetting() { return false; }
    static bool GetCheckCertRevocationDefaultSetting() { return false; }

    // Log file names.
    static const Support::talvik_wstring& GetDriverLogFilename();
    static Support::talvik_wstring GetStandardizedDriverLogFileName();
    static Support::talvik_wstring GetStandardizedConnectionLogFileName(uint64_t in_number);

    // Branding and driver-wide configuration.
    static Support::talvik_wstring GetConfigBranding(const Support::talvik_wstring& in_suffix);
    static Support::talvik_wstring GetUnixEnvBranding(const Support::talvik_wstring& in_suffix);
    static Support::talvik_wstring GetDriverConfigPath();
    // Points the configuration variable at the file beside the driver unless
    // the variable is set and not empty; only when that file opens.
    static void OverrideIniFileLocation(const Support::talvik_wstring& in_envVarSuffix,
                                        const Support::talvik_wstring& in_configFileSuffix);
    // The "Driver" section of the configuration file, read once per process.
    static const Support::ConfigurationMap& GetDriverConfigurations(
        Support::talvik_wstring::CaseInsensitiveBehaviour in_behaviour);
    static Support::talvik_wstring GetDriverConfiguration(
        const Support::talvik_wstring& in_key,
        Support::talvik_wstring::CaseInsensitiveBehaviour in_behaviour);
    static Support::talvik_wstring GetDriverConfiguration(
        const Support::talvik_wstring& in_key, const Support::talvik_wstring& in_default,
        Support::talvik_wstring::CaseInsensitiveBehaviour in_behaviour);

    static Support::talvik_wstring GetUserAgentString(const Support::talvik_wstring& in_comment,
                                                      const Support::talvik_wstring& in_suffix);
    // The product lines at debug level (and to the trace).
    static void LogProductInfo(Support::ILogger* in_logger);

    DSProductHelper() = delete;

private:
    static Support::talvik_wstring GetLogFileNamePrefix();
};

}  // namespace DriverSupport
}  // namespace Talvik

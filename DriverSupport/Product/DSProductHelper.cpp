#include "DSProductHelper.h"

#include <cstdio>
#include <cstdlib>

#include "DSDirectoryUtils.h"
#include "DriverID.h"
#include "CriticalSection.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "Platform.h"
#include "TalvikSettingReader.h"
#include "tstring.h"

using Talvik::Support::ConfigurationMap;
using Talvik::Support::ConfigurationReader;
using Talvik::Support::CriticalSection;
using Talvik::Support::CriticalSectionLock;
using Talvik::Support::ErrorException;
using Talvik::Support::NumberConverter;
using Talvik::Support::Platform;
using Talvik::Support::TalvikSettingReader;
using Talvik::Support::talvik_wstring;

namespace Talvik {
namespace DriverSupport {

const char* const DSProductHelper::VERSION_DELIMITER = ".";
const char* const DSProductHelper::DRIVER_SECTION = "Driver";

// The version can be found in the library file without loading it.
extern "C" __attribute__((used, visibility("hidden"))) const char plenth_driver_version_marker[] =
    "@(#)PlenthODBCDriverVersion: " PLENTH_DRIVER_VERSION;

namespace {

const char* const FILE_NAME = "DriverSupport/Product/DSProductHelper.cpp";
const char* const NAMESPACE = "Talvik::DriverSupport";
const char* const CLASS_NAME = "DSProductHelper";

// Removed, in this order, from names that become file names.
const char DS_ILLEGAL_FILE_NAME_CHARACTERS[] = "#%&{}\\<>*?/$!'\":@+`|=";
const char DS_WHITE_SPACE_CHARACTERS[] = " \v\n\t\r\f";

// The helper's process-wide values, in one object made on first use.
struct ProductState {
    CriticalSection productInfoLock;         // PRODUCT_INFO_CRITICAL_SECTION
    CriticalSection logFilenameLock;         // LOG_FILENAME_CRITICAL_SECTION
    CriticalSection driverWideSettingsLock;  // DRIVER_WIDE_SETTINGS_CRITICAL_SECTION

    talvik_wstring s_driverIDFileName;
    talvik_wstring s_driverIDFilePath;
    talvik_wstring s_talvikDriverName;
    talvik_wstring s_defaultVendorName{"Talvik"};
    talvik_wstring s_talvikDriverVersion;
    std::string s_talvikProductName;
    talvik_wstring s_logFilename;
    talvik_wstring s_unixConfigEnvVarPostfix{"TALVIKINI"};
    ConfigurationMap s_driverWideSettings{
        talvik_wstring::CaseInsensitiveComparator(talvik_wstring::CASE_INSENSITIVE_DEFAULT)};
    ConfigurationMap s_driverWideSettingsTurkishI{
        talvik_wstring::CaseInsensitiveComparator(talvik_wstring::CASE_INSENSITIVE_FOLD_DOTTED_I)};
    bool s_isLoadedDriverWideSettings = false;
};

ProductState& State()
{
    static ProductState* state = new ProductState();  // lives until process exit
    return *state;
}

std::string Utf8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(Support::ENC_UTF_8); }

std::string AppText(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
}

talvik_wstring FromUtf8(const std::string& in_text)
{
    talvik_wstring result;
    result.SetFromUTF8(in_text);
    return result;
}

bool HasLength(const talvik_wstring& in_text) { return in_text.GetLength() != 0; }

// The driver-ID value when it is not empty, else the start-up value.
const talvik_wstring& Overridden(const talvik_wstring& in_key, const talvik_wstring& in_startUp)
{
    ProductState& s = State();
    CriticalSectionLock lock(s.productInfoLock);
    const talvik_wstring& value = DSProductHelper::GetDriverIDValue(in_key);
    return HasLength(value) ? value : in_startUp;
}

std::string CleanForFileName(std::string in_name)
{
    for (const char* set : {DS_ILLEGAL_FILE_NAME_CHARACTERS, DS_WHITE_SPACE_CHARACTERS}) {
        for (const char* c = set; *c; ++c) {
            std::string kept;
            for (char ch : in_name) {
                if (ch != *c)
                    kept.push_back(ch);
            }
            in_name.swap(kept);
        }
    }
    return in_name;
}

talvik_wstring WithoutSpaces(const talvik_wstring& in_text)
{
    talvik_wstring result(in_text.IsNull() ? talvik_wstring("") : in_text);
    result.Replace(talvik_wstring(" "), talvik_wstring(""));
    return result;
}

// The version part between two delimiters, counted from the start (0: before
// the first); empty when the text has fewer parts.
talvik_wstring VersionPart(const talvik_wstring& in_version, int in_index)
{
    int start = 0;
    for (int i = 0; i < in_index; ++i) {
        const int dot = in_version.Find(talvik_wstring(DSProductHelper::VERSION_DELIMITER), start);
        if (dot < 0)
            return talvik_wstring("");
        start = dot + 1;
    }
    const int end = in_version.Find(talvik_wstring(DSProductHelper::VERSION_DELIMITER), start);
    return end < 0 ? in_version.Substr(start) : in_version.Substr(start, end - start);
}

bool EqualsNoCase(const talvik_wstring& in_value, const char* in_text)
{
    return 0 == in_value.Compare(talvik_wstring(in_text), false);
}

}  // namespace

void DSProductHelper::SetProductInfo(const talvik_wstring& in_driverIDFileName,
                                     const talvik_wstring& in_driverName,
                                     const talvik_wstring& in_version,
                                     const std::string& in_productName,
                                     const wchar_t* in_envVarSuffix,
                                     const wchar_t* in_configFileSuffix,
                                     const talvik_wstring& in_vendorName)
{
    ProductState& s = State();
    CriticalSectionLock lock(s.productInfoLock);

    // Keys read from now on must already compare the Turkish way.
    if (Platform::s_platform) {
        const talvik_wstring language = Platform::s_platform->GetLocaleLanguage();
        if (language == talvik_wstring("tr") || language == talvik_wstring("az"))
            TalvikSettingReader::OverrideKeyComparator(TalvikSettingReader::KEY_COMPARE_TURKISH_NOCASE);
    }

    s.s_driverIDFileName = in_driverIDFileName;
    s.s_talvikDriverName = in_driverName;
    s.s_talvikDriverVersion = in_version;
    SetTalvikProductName(in_productName);
    s.s_defaultVendorName = in_vendorName;

    if (in_envVarSuffix && in_configFileSuffix) {
        talvik_wstring vendor(GetVendorName());
        const talvik_wstring envSuffix(in_envVarSuffix);
        const talvik_wstring configSuffix(in_configFileSuffix);
        OverrideIniFileLocation(envSuffix, configSuffix);
        talvik_wstring iniFile(vendor + configSuffix);
        TalvikSettingReader::SetConfigurationIniFile(iniFile.ToLower(talvik_wstring::LOCALE_US));
        talvik_wstring variable(WithoutSpaces(vendor) + envSuffix);
        TalvikSettingReader::SetUnixConfigEnvVariable(variable.ToUpper(talvik_wstring::LOCALE_US));
        s.s_unixConfigEnvVarPostfix = envSuffix;
    }
}

void DSProductHelper::SetTalvikProductName(const std::string& in_productName)
{
    ProductState& s = State();
    CriticalSectionLock lock(s.productInfoLock);
    s.s_talvikProductName = in_productName;
}

const talvik_wstring& DSProductHelper::GetDriverIDValue(const talvik_wstring& in_key)
{
    return DriverID::GetDriverIDValue(GetDIDFilePath(), in_key, nullptr);
}

const talvik_wstring& DSProductHelper::GetDIDFilePath()
{
    ProductState& s = State();
    CriticalSectionLock lock(s.productInfoLock);
    if (s.s_driverIDFilePath.IsNull()) {
        talvik_wstring path(DSDirectoryUtils::GetDirectoryPath().IsNull()
                                ? talvik_wstring("")
                                : DSDirectoryUtils::GetDirectoryPath());
        if (!s.s_driverIDFileName.IsNull())
            path += s.s_driverIDFileName;
        s.s_driverIDFilePath = path;
    }
    return s.s_driverIDFilePath;
}

const talvik_wstring& DSProductHelper::GetDirectoryPath() { return DSDirectoryUtils::GetDirectoryPath(); }

const talvik_wstring& DSProductHelper::GetDriverName()
{
    return Overridden(DID_DRIVER_NAME_KEY, State().s_talvikDriverName);
}

const talvik_wstring& DSProductHelper::GetVendorName()
{
    const talvik_wstring& value = GetDriverIDValue(DID_VENDOR_NAME_KEY);
    return HasLength(value) ? value : State().s_defaultVendorName;
}

const talvik_wstring& DSProductHelper::GetVersionNumber()
{
    return Overridden(DID_VERSION_NUMBER_KEY, State().s_talvikDriverVersion);
}

std::string DSProductHelper::GetProductName()
{
    const talvik_wstring& value = GetDriverIDValue(DID_PRODUCT_NAME_KEY);
    if (HasLength(value))
        return Utf8(value);
    ProductState& s = State();
    CriticalSectionLock lock(s.productInfoLock);
    return s.s_talvikProductName;
}

uint32_t DSProductHelper::GetMajorVersion(const talvik_wstring& in_version)
{
    return NumberConverter::ConvertWStringToUInt32(VersionPart(in_version, 0), true);
}

uint32_t DSProductHelper::GetMinorVersion(const talvik_wstring& in_version)
{
    return NumberConverter::ConvertWStringToUInt32(VersionPart(in_version, 1), true);
}

uint32_t DSProductHelper::GetTalvikMajorVersion()
{
    ProductState& s = State();
    CriticalSectionLock lock(s.productInfoLock);
    return GetMajorVersion(s.s_talvikDriverVersion);
}

uint32_t DSProductHelper::GetTalvikMinorVersion()
{
    ProductState& s = State();
    CriticalSectionLock lock(s.productInfoLock);
    return GetMinorVersion(s.s_talvikDriverVersion);
}

bool DSProductHelper::IsDriverReadOnly()
{
    return AppText(GetDriverIDValue(DID_ACCESS_MODE_KEY)) != "rw";
}

bool DSProductHelper::GetUseFileNameForSqlDriverName()
{
    return GetDriverIDValue(DID_USE_FILE_NAME_FOR_SQL_DRIVER_NAME) != talvik_wstring("0");
}

bool DSProductHelper::GetDriverIDBooleanValue(const talvik_wstring& in_key, bool& io_value)
{
    const talvik_wstring& value = GetDriverIDValue(in_key);
    if (value.IsNull())
        return false;
    if (value == talvik_wstring("1") || EqualsNoCase(value, "true")) {
        io_value = true;
        return true;
    }
    if (value == talvik_wstring("0") || EqualsNoCase(value, "false")) {
        io_value = false;
        return true;
    }
    return false;
}

bool DSProductHelper::GetDisableOptimizedEncodingConverterDefaultValue(bool& io_value)
{
    const talvik_wstring& value =
        GetDriverIDValue(DID_DISABLE_OPTIMIZED_ENCODING_CONVERTER_DEFAULT_VALUE);
    if (value.IsNull())
        return false;
    if (EqualsNoCase(value, "true")) {
        io_value = true;
        return true;
    }
    if (EqualsNoCase(value, "false")) {
        io_value = false;
        return true;
    }
    return false;
}

talvik_wstring DSProductHelper::GetLogFileNamePrefix()
{
    talvik_wstring name(GetDriverName().IsNull() ? talvik_wstring("") : GetDriverName());
    name.ToLower(talvik_wstring::LOCALE_US);
    return FromUtf8(CleanForFileName(Utf8(name)));
}

const talvik_wstring& DSProductHelper::GetDriverLogFilename()
{
    ProductState& s = State();
    CriticalSectionLock lock(s.logFilenameLock);
    if (s.s_logFilename.GetLength() == 0)
        s.s_logFilename = FromUtf8(CleanForFileName(Utf8(GetDriverName())));
    return s.s_logFilename;
}

talvik_wstring DSProductHelper::GetStandardizedDriverLogFileName()
{
    const talvik_wstring& prefix = GetDriverIDValue(talvik_wstring("driver-log-file-name-prefix"));
    talvik_wstring name(HasLength(prefix) ? prefix : GetLogFileNamePrefix());
    name += talvik_wstring(".log");
    return name;
}

talvik_wstring DSProductHelper::GetStandardizedConnectionLogFileName(uint64_t in_number)
{
    const talvik_wstring& prefix =
        GetDriverIDValue(talvik_wstring("connection-log-file-name-prefix"));
    talvik_wstring name(HasLength(prefix) ? prefix
                                          : GetLogFileNamePrefix() + talvik_wstring("_connection_"));
    name += NumberConverter::ConvertUInt64ToWString(static_cast<unsigned long long>(in_number));
    name += talvik_wstring(".log");
    return name;
}

talvik_wstring DSProductHelper::GetConfigBranding(const talvik_wstring& in_suffix)
{
    talvik_wstring result(GetVendorName().IsNull() ? talvik_wstring("") : GetVendorName());
    result += in_suffix;
    return result.ToLower(talvik_wstring::LOCALE_US);
}

talvik_wstring DSProductHelper::GetUnixEnvBranding(const talvik_wstring& in_suffix)
{
    talvik_wstring result(WithoutSpaces(GetVendorName()) + in_suffix);
    return result.ToUpper(talvik_wstring::LOCALE_DEFAULT);
}

talvik_wstring DSProductHelper::GetDriverConfigPath()
{
    ProductState& s = State();
    CriticalSectionLock lock(s.productInfoLock);
    const std::string name = Utf8(GetUnixEnvBranding(s.s_unixConfigEnvVarPostfix));
    char* value = nullptr;
    Talvik::talvik_getenv(&value, nullptr, name.c_str());
    if (!value)
        return talvik_wstring();
    const std::string path(value);
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return talvik_wstring();
    return talvik_wstring(path.substr(0, slash));
}

void DSProductHelper::OverrideIniFileLocation(const talvik_wstring& in_envVarSuffix,
                                              const talvik_wstring& in_configFileSuffix)
{
    const std::string variable = AppText(GetUnixEnvBranding(in_envVarSuffix));
    char* current = nullptr;
    unsigned int currentLength = 0;
    Talvik::talvik_getenv(&current, &currentLength, variable.c_str());
    if (current && currentLength > 0)
        return;  // an explicit setting wins
    // The directory ends with "/"; the doubled slash is harmless and kept.
    const std::string path =
        AppText(GetDirectoryPath()) + "/" + AppText(GetConfigBranding(in_configFileSuffix));
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        std::fclose(file);
        setenv(variable.c_str(), path.c_str(), 1);
    }
}

const ConfigurationMap& DSProductHelper::GetDriverConfigurations(
    talvik_wstring::CaseInsensitiveBehaviour in_behaviour)
{
    ProductState& s = State();
    CriticalSectionLock lock(s.driverWideSettingsLock);
    if (!s.s_isLoadedDriverWideSettings) {
        // Read at most once per process, whatever the outcome.
        s.s_isLoadedDriverWideSettings = true;
        const talvik_wstring section(DRIVER_SECTION);
        try {
            ConfigurationReader(true).LoadConfiguration(s.s_driverWideSettings, GetDriverConfigPath(),
                                                        TalvikSettingReader::GetConfigurationIniFile(),
                                                        &section);
        } catch (const ErrorException&) {
            // A malformed file gives no driver-wide settings, as a missing one.
            s.s_driverWideSettings.clear();
        }
        for (const ConfigurationMap::value_type& entry : s.s_driverWideSettings)
            s.s_driverWideSettingsTurkishI[entry.first] = entry.second;
    }
    return in_behaviour == talvik_wstring::CASE_INSENSITIVE_FOLD_DOTTED_I
               ? s.s_driverWideSettingsTurkishI
               : s.s_driverWideSettings;
}

talvik_wstring DSProductHelper::GetDriverConfiguration(
    const talvik_wstring& in_key, talvik_wstring::CaseInsensitiveBehaviour in_behaviour)
{
    const ConfigurationMap& settings = GetDriverConfigurations(in_behaviour);
    ConfigurationMap::const_iterator it = settings.find(in_key);
    if (it == settings.end())
        return talvik_wstring();
    // A key written with no value is present: it gives the empty value.
    const talvik_wstring& value = it->second.GetWStringValue();
    return value.IsNull() ? talvik_wstring("") : value;
}

talvik_wstring DSProductHelper::GetDriverConfiguration(
    const talvik_wstring& in_key, const talvik_wstring& in_default,
    talvik_wstring::CaseInsensitiveBehaviour in_behaviour)
{
    talvik_wstring value = GetDriverConfiguration(in_key, in_behaviour);
    return value.IsNull() ? in_default : value;
}

talvik_wstring DSProductHelper::GetUserAgentString(const talvik_wstring& in_comment,
                                                   const talvik_wstring& in_suffix)
{
    talvik_wstring agent(WithoutSpaces(GetDriverName()));
    agent += talvik_wstring("/");
    const talvik_wstring& version = GetVersionNumber();
    if (!version.IsNull()) {
        const int first = version.Find(talvik_wstring(VERSION_DELIMITER), 0);
        const int second = first < 0 ? -1 : version.Find(talvik_wstring(VERSION_DELIMITER), first + 1);
        agent += second < 0 ? version : version.Substr(0, second);
    }
    agent += talvik_wstring(" (GPN:Talvik;");
    if (HasLength(in_comment))
        agent += in_comment;
    agent += talvik_wstring(")");
    if (HasLength(in_suffix))
        agent += in_suffix;
    return agent;
}

void DSProductHelper::LogProductInfo(Support::ILogger* in_logger)
{
    TALVIK_LOG_DEBUG(in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LogProductInfo",
                     "Vendor name: %s", Utf8(GetVendorName()).c_str());
    TALVIK_LOG_DEBUG(in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LogProductInfo",
                     "Driver name: %s", Utf8(GetDriverName()).c_str());
    TALVIK_LOG_DEBUG(in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LogProductInfo",
                     "Driver version: %s", Utf8(GetVersionNumber()).c_str());
    TALVIK_LOG_DEBUG(in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LogProductInfo",
                     "Driver is %s", IsDriverReadOnly() ? "read-only" : "read-write");
    const talvik_wstring application =
        Platform::s_platform ? Platform::s_platform->GetApplicationName() : talvik_wstring("Unknown");
    // The build's own word size: a 64-bit driver must not call itself 32-bit in the log.
    TALVIK_LOG_DEBUG(in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LogProductInfo", "%s",
                     (Utf8(application) + " loaded this " + std::to_string(sizeof(void*) * 8) +
                      "-bit driver")
                         .c_str());
}

}  // namespace DriverSupport
}  // namespace Talvik

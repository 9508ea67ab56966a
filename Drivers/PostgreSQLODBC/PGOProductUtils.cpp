/*
 * Builds the names this driver goes by and uses them to find its configuration. Two constants and
 * the driver type from the driver ID feed file names, environment variable names and the component
 * names of the message source. GetDriverType caches its answer, so the INI file name and both
 * variable names use one type throughout the process. OverrideIniFileLocation joins these pieces
 * and may change the process environment, so it has to run before the configuration-file variable
 * is read.
 */
#include "PGOProductUtils.h"

#include <cstdio>
#include <cstdlib>

#include "DSDirectoryUtils.h"
#include "DSIMessageSource.h"
#include "DSMessageComponent.h"
#include "DSProductHelper.h"
#include "DriverID.h"
#include "PGOMessageComponent.h"

namespace Talvik {
namespace PostgreSQLODBC {

using DriverSupport::DSProductHelper;
using Support::talvik_wstring;

namespace {

// Also the stem of the .did file name and the source of the fallback driver type, so a change here
// can rename files and environment variables too.
const char COMPACT_NAME[] = "OrvanePlenthODBC";
const char DISPLAY_NAME[] = "Orvane Plenth";

// Filled by the first GetDriverType; start-up is its only caller.
bool s_isDriverTypeSet = false;
// UTF-8, and not empty once the flag is set, because the fallback fills it.
std::string s_driverType;

talvik_wstring FromUtf8(const std::string& in_text)
{
    talvik_wstring text;
    text.SetFromUTF8(in_text);
    return text;
}

talvik_wstring OrEmpty(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? talvik_wstring(std::string()) : in_text;
}

// Edits a copy, since Replace works in place; NULL becomes empty first.
talvik_wstring WithoutBlanks(const talvik_wstring& in_text)
{
    talvik_wstring text(OrEmpty(in_text));
    text.Replace(talvik_wstring(" "), talvik_wstring(""));
    return text;
}

std::string AppText(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(talvik_wstring::s_appCharEncoding);
}

bool IsSetAndNotEmpty(const char* in_value) { return in_value && *in_value; }

}  // namespace

talvik_wstring PGOProductUtils::GetDataSourceName(bool in_compact)
{
    return talvik_wstring(in_compact ? COMPACT_NAME : DISPLAY_NAME);
}

std::string PGOProductUtils::GetDriverType()
{
    if (!s_isDriverTypeSet) {
        const talvik_wstring& value = DriverSupport::DriverID::GetDriverIDValue(
            DSProductHelper::GetDIDFilePath(), talvik_wstring("driver-type"), nullptr);
        // NULL becomes empty here, so a missing and an empty driver-type both end in the fallback,
        // "orvaneplenthodbc".
        s_driverType = value.IsNull() ? std::string() : value.GetAsAnsiString(Support::ENC_UTF_8);
        s_isDriverTypeSet = true;
        if (s_driverType.empty()) {
            talvik_wstring compact(GetDataSourceName(true));
            s_driverType =
                compact.ToLower(talvik_wstring::LOCALE_DEFAULT).GetAsAnsiString(Support::ENC_UTF_8);
        }
    }
    return s_driverType;
}

talvik_wstring PGOProductUtils::GetConfigBranding()
{
    // Blanks in the vendor name stay, unlike in the variable names: "My Vendor" with the fallback
    // type gives "my vendor.orvaneplenthodbc.ini".
    talvik_wstring name(OrEmpty(DSProductHelper::GetVendorName()) + talvik_wstring(".") +
                        FromUtf8(GetDriverType()) + talvik_wstring(".ini"));
    return name.ToLower(talvik_wstring::LOCALE_DEFAULT);
}

talvik_wstring PGOProductUtils::GetDriverDIdFileName()
{
    return GetDataSourceName(true) + talvik_wstring(".did");
}

talvik_wstring PGOProductUtils::GetDefaultDriverName()
{
    return talvik_wstring("Talvik ") + GetDataSourceName(false) + talvik_wstring(" ODBC Driver");
}

// Taken from PLENTH_DRIVER_VERSION, while GetDriverVersionInfo asks DSProductHelper: the two
// versions have separate sources.
talvik_wstring PGOProductUtils::GetStartupVersion() { return talvik_wstring(PLENTH_DRIVER_VERSION); }

talvik_wstring PGOProductUtils::GetDriverVersionInfo()
{
    return GetDataSourceName(false) + talvik_wstring(" ODBC Driver ") +
           OrEmpty(DSProductHelper::GetVersionNumber());
}

talvik_wstring PGOProductUtils::GetDefaultCaFile()
{
    // The directory is joined as it stands, so it must bring its own trailing separator; when it
    // is NULL the result is a bare "root.crt".
    return OrEmpty(DSProductHelper::GetDirectoryPath()) + talvik_wstring("root.crt");
}

void PGOProductUtils::RegisterErrorMessages(DSI::DSIMessageSource& io_messageSource)
{
    io_messageSource.RegisterMessages("PGOMessages", PGO_COMPONENT_ID);
    io_messageSource.RegisterMessages("DSMessages", DriverSupport::DS_COMPONENT_ID);
    const talvik_wstring& configured =
        DSProductHelper::GetDriverIDValue(talvik_wstring("datasource-name"));
    // NULL is tested before the length, and either case falls back to the display name. Both
    // components below share the result.
    const talvik_wstring name(configured.IsNull() || configured.GetLength() == 0
                                  ? GetDataSourceName(false)
                                  : configured);
    io_messageSource.SetComponentName(PGO_COMPONENT_ID, name);
    io_messageSource.RegisterMessages("DSIamMessages", PGO_IAM_COMPONENT_ID);
    io_messageSource.SetComponentName(PGO_IAM_COMPONENT_ID, name);
}

// Vendor "My Vendor" with the fallback type gives "MYVENDOR_ORVANEPLENTH_ODBC_INI": the type loses
// its own "ODBC" because the suffix supplies one.
talvik_wstring PGOProductUtils::GetUnixEnvBranding()
{
    talvik_wstring type(FromUtf8(GetDriverType()));
    // After upper-casing, so any case of the word goes.
    type.ToUpper(talvik_wstring::LOCALE_DEFAULT).Replace(talvik_wstring("ODBC"), talvik_wstring(""));
    talvik_wstring name(WithoutBlanks(DSProductHelper::GetVendorName()) + talvik_wstring("_") + type +
                        talvik_wstring("_ODBC_INI"));
    return name.ToUpper(talvik_wstring::LOCALE_DEFAULT);
}

// Keeps the "ODBC" of the type and adds no underscores: the same input gives
// "MYVENDORORVANEPLENTHODBCINI".
talvik_wstring PGOProductUtils::GetUnixEnvBrandingLegacy()
{
    talvik_wstring name(WithoutBlanks(DSProductHelper::GetVendorName()) + FromUtf8(GetDriverType()) +
                        talvik_wstring("INI"));
    return name.ToUpper(talvik_wstring::LOCALE_DEFAULT);
}

void PGOProductUtils::OverrideIniFileLocation()
{
    const std::string name = AppText(GetUnixEnvBranding());
    if (IsSetAndNotEmpty(std::getenv(name.c_str())))
        return;
    const std::string legacy = AppText(GetUnixEnvBrandingLegacy());
    const char* legacyValue = std::getenv(legacy.c_str());
    if (IsSetAndNotEmpty(legacyValue)) {
        // Copied first, because setenv may invalidate a pointer that getenv returned.
        const std::string value(legacyValue);
        // The overwrite flag has to be 1: the variable may exist with an empty value, which 0
        // would leave in place.
        setenv(name.c_str(), value.c_str(), 1);
        return;
    }
    const talvik_wstring& directory = DriverSupport::DSDirectoryUtils::GetDirectoryPath();
    if (directory.IsNull())
        return;
    const std::string path = AppText(directory + GetConfigBranding());
    // Opening for reading is the test that the file is there and readable; if it fails, the
    // variable stays as it was.
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        std::fclose(file);
        setenv(name.c_str(), path.c_str(), 1);
    }
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

// The entry through which start-up makes this driver: the product gets its
// identity and its configuration file before the driver object exists.
#include <unistd.h>

#include "Core/PGODriver.h"
#include "DSIDriverFactory.h"
#include "DSProductHelper.h"
#include "PGOProductUtils.h"
#include "TalvikSettingReader.h"

namespace Talvik {
namespace DSI {

using DriverSupport::DSProductHelper;
using PostgreSQLODBC::PGOProductUtils;
using Support::talvik_wstring;

IDriver* DSIDriverFactory(uint32_t& out_instanceId)
{
    out_instanceId = static_cast<uint32_t>(getpid());

    // No suffixes: the product helper leaves the settings store's branding to
    // the steps below.
    const talvik_wstring driverName = PGOProductUtils::GetDefaultDriverName();
    DSProductHelper::SetProductInfo(PGOProductUtils::GetDriverDIdFileName(), driverName,
                                    PGOProductUtils::GetStartupVersion(),
                                    driverName.GetAsAnsiString(Support::ENC_UTF_8), nullptr,
                                    nullptr, talvik_wstring("Talvik"));

    talvik_wstring vendor(DSProductHelper::GetVendorName());
    talvik_wstring name(DSProductHelper::GetDriverName());

    Support::TalvikSettingReader::SetUnixConfigEnvVariable(PGOProductUtils::GetUnixEnvBranding());
    PGOProductUtils::OverrideIniFileLocation();

    if (vendor.IsNull() || vendor.GetLength() == 0 || name.IsNull() || name.GetLength() == 0) {
        vendor = talvik_wstring("Talvik");
        name = talvik_wstring("Talvik ODBC Driver for Orvane Plenth");
    }

    talvik_wstring driverType;
    driverType.SetFromUTF8(PGOProductUtils::GetDriverType());
    talvik_wstring iniFile(vendor + talvik_wstring(".") + driverType + talvik_wstring(".ini"));
    Support::TalvikSettingReader::SetConfigurationBranding(
        iniFile.ToLower(talvik_wstring::LOCALE_DEFAULT));

    return new PostgreSQLODBC::PGODriver(name);
}

}  // namespace DSI
}  // namespace Talvik

// PGOProductUtils: the product's identity: its names, version, driver type,
// the configuration-file variable and file name, the default CA file and the
// registration of the driver's message files.
#pragma once

#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {
class DSIMessageSource;
}

namespace PostgreSQLODBC {

class PGOProductUtils {
public:
    // "OrvanePlenthODBC" compact, "Orvane Plenth" for display.
    static Support::talvik_wstring GetDataSourceName(bool in_compact);
    // The driver-ID "driver-type" as UTF-8, else the compact name in lower
    // case; read once per process.
    static std::string GetDriverType();
    // The driver-wide INI file name: "<vendor>.<driver type>.ini", lower case.
    static Support::talvik_wstring GetConfigBranding();
    static Support::talvik_wstring GetDriverDIdFileName();
    static Support::talvik_wstring GetDefaultDriverName();
    // The version given at start-up, "1.4.52.1000".
    static Support::talvik_wstring GetStartupVersion();
    // "<display name> ODBC Driver <version>": the driver_version start-up
    // parameter and the application name.
    static Support::talvik_wstring GetDriverVersionInfo();
    static Support::talvik_wstring GetDefaultCaFile();
    // Components 101, 110 and 860, and the names of 101 and 860.
    static void RegisterErrorMessages(DSI::DSIMessageSource& io_messageSource);
    // The configuration-file variable and its legacy form.
    static Support::talvik_wstring GetUnixEnvBranding();
    static Support::talvik_wstring GetUnixEnvBrandingLegacy();
    // Points the configuration-file variable at the legacy variable's value,
    // or at the INI file beside the driver, unless it is set and not empty.
    static void OverrideIniFileLocation();

    PGOProductUtils() = delete;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

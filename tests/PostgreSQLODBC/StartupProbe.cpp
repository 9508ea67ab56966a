// A stand-in for the driver library in start-up tests: it links the driver's
// factory, runs the data-store start-up from wherever it was loaded (so the
// driver directory is the folder it sits in) and reports what start-up made,
// one "key=value" line each.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "AttributeData.h"
#include "DSIDriverSingleton.h"
#include "DSProductHelper.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "PGOProductUtils.h"
#include "SharedSingletonManager.h"
#include "TalvikSettingReader.h"

using namespace Talvik;
using Support::talvik_wstring;

namespace {

// Starts the driver's singletons, asks them for names, settings, properties and two messages,
// shuts them down again and hands the findings back as text in the caller's buffer. The helpers
// turn wide strings, environment variables and typed properties into printable values, with marks
// for missing ones. The exported function collects everything in one stream, so whatever was
// gathered before an exception still reaches the caller.
std::string U8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string("<NULL>") : in_text.GetAsAnsiString(Support::ENC_UTF_8);
}

std::string Env(const std::string& in_name)
{
    // getenv gives null for an unset variable, which must not reach a std::string; a variable set
    // to nothing stays an empty value.
    const char* value = std::getenv(in_name.c_str());
    return value ? value : "<unset>";
}

std::string Property(DSI::IDriver& in_driver, DSI::DSIDriverPropertyKey in_key)
{
    Support::AttributeData* value = in_driver.GetProperty(in_key);
    // The prefix puts the stored type into the report, so a test expecting "u32:2" also fails if
    // the same number comes back as "i32:2".
    switch (value->GetType()) {
    case Support::ATTR_WSTRING:
        return "w:" + U8(*value->GetWStringValue());
    case Support::ATTR_UINT32:
        return "u32:" + std::to_string(value->GetUInt32Value());
    case Support::ATTR_INT32:
        return "i32:" + std::to_string(value->GetInt32Value());
    case Support::ATTR_INT16:
        return "i16:" + std::to_string(value->GetInt16Value());
    default:
        return "type" + std::to_string(static_cast<int>(value->GetType()));
    }
}

}  // namespace

// C linkage keeps the name unmangled for dlsym, and default visibility keeps it exported when the
// build hides symbols. The result tells only whether the report fitted; a failed start-up shows as
// an error line and no done line.
extern "C" __attribute__((visibility("default"))) int plenth_pgo_startup_probe(char* out_text,
                                                                               size_t in_size)
{
    std::ostringstream s;
    try {
        // Has to come before the driver is fetched and the names are read, since start-up settles
        // both.
        DSI::SharedSingletonManager::Initialize(false);
        DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
        using PostgreSQLODBC::PGOProductUtils;
        const std::string variable = U8(PGOProductUtils::GetUnixEnvBranding());
        const std::string legacy = U8(PGOProductUtils::GetUnixEnvBrandingLegacy());
        s << "variable=" << variable << "\n"
          << "legacy=" << legacy << "\n"
          << "variable.value=" << Env(variable) << "\n"
          << "legacy.value=" << Env(legacy) << "\n"
          << "ini=" << U8(PGOProductUtils::GetConfigBranding()) << "\n"
          << "store.variable=" << U8(Support::TalvikSettingReader::GetUnixConfigEnvVariable()) << "\n"
          << "store.ini=" << U8(Support::TalvikSettingReader::GetConfigurationBranding()) << "\n"
          << "drivertype=" << PGOProductUtils::GetDriverType() << "\n"
          << "drivername=" << U8(DriverSupport::DSProductHelper::GetDriverName()) << "\n"
          << "versioninfo=" << U8(PGOProductUtils::GetDriverVersionInfo()) << "\n"
          << "logfile=" << U8(DriverSupport::DSProductHelper::GetStandardizedDriverLogFileName()) << "\n"
          << "loglevel=" << static_cast<int>(driver->GetDriverLog()->GetLogLevel()) << "\n"
          << "relaxed=" << Support::TalvikSettingReader::ReadSetting("RelaxedErrorReportingDuringUnload") << "\n";
        for (DSI::DSIDriverPropertyKey key : {2, 3, 5, 10, 12, 14, 15, 28, 39})
            s << "property." << key << "=" << Property(*driver, key) << "\n";
        {
        // Released before shut-down, which ends the settings store it listens to.
        Support::SharedPtr<Support::IMessageSource> source = driver->GetMessageSource();
        talvik_wstring text;
        // The parameter list fills the message's placeholder, so "probe" should appear at the end
        // of the loaded text.
        source->LoadMessage("en-US", talvik_wstring("PGOConnectionError"), 101,
                            std::vector<talvik_wstring>(1, talvik_wstring("probe")), text);
        s << "message.101=" << U8(text) << "\n";
        source->LoadMessage("en-US", talvik_wstring("IAMConnectionError"), 860,
                            std::vector<talvik_wstring>(1, talvik_wstring("probe")), text);
        s << "message.860=" << U8(text) << "\n";
        }
        DSI::SharedSingletonManager::Uninitialize();
        // Written after shut-down has returned, so an exception there also leaves it out.
        s << "done=1\n";
    } catch (Support::ErrorException& e) {
        s << "error=" << U8(e.ToString()) << "\n";
    } catch (...) {
        s << "error=unknown\n";
    }
    const std::string text = s.str();
    // Writes at most in_size - 1 characters and a closing NUL, cutting a longer report.
    std::snprintf(out_text, in_size, "%s", text.c_str());
    // Strictly less, because the NUL needs a place: a 65536-byte buffer holds 65535 characters,
    // and one more returns 1.
    return text.size() < in_size ? 0 : 1;
}

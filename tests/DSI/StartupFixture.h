// A driver factory for start-up tests: it makes a StartupDriver, which
// records what still exists when it is deleted, over settings written to the
// test's driver-wide INI file.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "AttributeData.h"
#include "DSIDriver.h"
#include "DSIEnvironment.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/UtilityFactory.h"

namespace startuptest {

struct TestUtilityFactory : Talvik::Support::UtilityFactory {
    Talvik::Support::AutoPtr<Talvik::Support::SqlConverterFactory> CreateSqlConverterFactory() override
    {
        return Talvik::Support::AutoPtr<Talvik::Support::SqlConverterFactory>(
            new Talvik::Support::SqlConverterFactory());
    }
};

class TestEnvironment : public Talvik::DSI::DSIEnvironment {
public:
    explicit TestEnvironment(Talvik::DSI::IDriver* in_driver) : DSIEnvironment(in_driver) {}
    Talvik::DSI::IConnection* CreateConnection() override { return nullptr; }
    using DSIEnvironment::CreateConnection;
};

// What the last deleted StartupDriver saw in its destructor.
struct Teardown {
    bool deleted = false;
    bool unloading = false;
    bool dmCharacteristics = true;
    bool converterFactory = true;
    bool cDataPool = true;
    bool security = true;
    bool settingsPlatform = false;
};
extern Teardown g_teardown;

class StartupDriver : public Talvik::DSI::DSIDriver {
public:
    StartupDriver() {}
    ~StartupDriver() override;
    Talvik::DSI::IEnvironment* CreateEnvironment() override { return new TestEnvironment(this); }
    Talvik::Support::UtilityFactory* CreateUtilityFactory() override
    {
        return new TestUtilityFactory();
    }
    using DSIDriver::SetDefaultDriverVersion;
    using DSIDriver::SetDefaultPropertyValues;
};

// How the next DSIDriverFactory call behaves.
struct FactoryControl {
    bool returnNull = false;
    bool throwError = false;
    int32_t pushChunk = 65532;
};
extern FactoryControl g_factory;

// Writes the driver-wide INI file named by TALVIKINI.
inline void WriteIni(const std::string& in_text)
{
    std::ofstream out(std::getenv("TALVIKINI"), std::ios::binary | std::ios::trunc);
    out << in_text;
}

}  // namespace startuptest

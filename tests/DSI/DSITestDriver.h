// A data-store driver for the tests: a recording log, a settable location and
// properties, installed as the process's driver for a test's length.
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "AttributeData.h"
#include "DSIDriverSingleton.h"
#include "FileTestUtil.h"
#include "IDriver.h"
#include "IMessageSource.h"

namespace dsitest {

class TestDriver : public Talvik::DSI::IDriver {
public:
    // The properties that installing a driver reads.
    TestDriver() : m_location(std::string(""))
    {
        for (Talvik::DSI::DSIDriverPropertyKey key : {7, 8, 9})
            m_properties[key].reset(Talvik::Support::AttributeData::MakeNewInt32AttributeData(65532));
        m_properties[33].reset(Talvik::Support::AttributeData::MakeNewUInt32AttributeData(0));
    }

    Talvik::DSI::IEnvironment* CreateEnvironment() override { return nullptr; }
    Talvik::Support::ILogger* GetDriverLog() override { return &log; }
    Talvik::DSI::ThreadEventHandler GetEventHandler() override { return nullptr; }
    uint32_t GetInstanceID() override { return m_instanceId; }
    Talvik::Support::SharedPtr<Talvik::Support::IMessageSource> GetMessageSource() override
    {
        return source;
    }
    Talvik::Support::AttributeData* GetProperty(Talvik::DSI::DSIDriverPropertyKey in_key) override
    {
        const auto found = m_properties.find(in_key);
        return found == m_properties.end() ? nullptr : found->second.get();
    }
    bool IsDriverUnloading() override { return false; }
    void SetDriverUnloadingFlag() override {}
    void SetInstanceID(uint32_t in_id) override { m_instanceId = in_id; }
    Talvik::Support::UtilityFactory* CreateUtilityFactory() override { return nullptr; }
    Talvik::Support::ICredentialFactory* CreateCredentialFactory() override { return nullptr; }
    const Talvik::Support::talvik_wstring& GetDriverLocation() const override { return m_location; }

    void SetLocation(const std::string& in_folder) { m_location = in_folder; }
    // Takes ownership; null removes the property.
    void SetProperty(Talvik::DSI::DSIDriverPropertyKey in_key, Talvik::Support::AttributeData* in_value)
    {
        m_properties[in_key].reset(in_value);
        if (!in_value)
            m_properties.erase(in_key);
    }

    filetest::RecordingLogger log;
    Talvik::Support::SharedPtr<Talvik::Support::IMessageSource> source;

private:
    Talvik::Support::talvik_wstring m_location;
    uint32_t m_instanceId = 0;
    std::map<Talvik::DSI::DSIDriverPropertyKey, std::unique_ptr<Talvik::Support::AttributeData>>
        m_properties;
};

// Installs a driver for the scope and removes it again.
class ScopedDriver {
public:
    // A test's settings store may be unreadable or not set up; the driver is
    // installed before the swap folder setting is read, which is all these
    // tests need.
    ScopedDriver()
    {
        try {
            Talvik::DSI::DSIDriverSingleton::SetInstance(&driver, 7);
        } catch (const Talvik::Support::ErrorException&) {
        }
    }
    ~ScopedDriver() { Talvik::DSI::DSIDriverSingleton::SetInstance(nullptr, 0); }
    TestDriver driver;
};

inline void WriteFile(const std::string& in_path, const std::string& in_text)
{
    std::ofstream out(in_path, std::ios::binary);
    out << in_text;
}

inline std::string Utf8(const Talvik::Support::talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

}  // namespace dsitest

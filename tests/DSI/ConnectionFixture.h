// A driver, an environment and a connection for the data-store connection
// tests: the driver holds the properties a connection copies and makes a
// utility factory with a recording converter factory; the connection records
// what the base calls on it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "DSIConnection.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIException.h"
#include "DSITestDriver.h"
#include "IEnvironment.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/UtilityFactory.h"

namespace conntest {

using Talvik::Support::AttributeData;
using Talvik::Support::AutoPtr;
using Talvik::Support::talvik_wstring;

// A converter factory with empty tables.
struct TestConverterFactory : Talvik::Support::SqlConverterFactory {
};

struct TestUtilityFactory : Talvik::Support::UtilityFactory {
    AutoPtr<Talvik::Support::SqlConverterFactory> CreateSqlConverterFactory() override
    {
        return AutoPtr<Talvik::Support::SqlConverterFactory>(new TestConverterFactory());
    }
};

// Holds the driver properties that a connection copies, in the driver's types;
// a key without a value throws as a driver does.
class ConnDriver : public dsitest::TestDriver {
public:
    ConnDriver()
    {
        using namespace Talvik::DSI;
        Set(DSI_DRIVER_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"libplenth.so")));
        Set(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(talvik_wstring(L"01.04.0052")));
        Set(DSI_DRIVER_STRING_DATA_ENCODING, AttributeData::MakeNewInt16AttributeData(5));
        Set(DSI_DRIVER_WIDE_STRING_DATA_ENCODING, AttributeData::MakeNewInt16AttributeData(6));
        for (DSIDriverPropertyKey key : {17, 21, 25, 26, 27, 32})
            Set(key, AttributeData::MakeNewUInt32AttributeData(0));
    }

    void Set(Talvik::DSI::DSIDriverPropertyKey in_key, AttributeData* in_value)
    {
        m_values[in_key].reset(in_value);
    }
    void Remove(Talvik::DSI::DSIDriverPropertyKey in_key) { m_values.erase(in_key); }

    AttributeData* GetProperty(Talvik::DSI::DSIDriverPropertyKey in_key) override
    {
        const auto found = m_values.find(in_key);
        if (found == m_values.end())
            throw Talvik::DSI::DSIException(talvik_wstring(L"DSIDriverPropNotFound"));
        return found->second.get();
    }
    Talvik::Support::UtilityFactory* CreateUtilityFactory() override
    {
        return new TestUtilityFactory();
    }

private:
    std::map<Talvik::DSI::DSIDriverPropertyKey, std::unique_ptr<AttributeData>> m_values;
};

class TestEnvironment : public Talvik::DSI::IEnvironment {
public:
    explicit TestEnvironment(ConnDriver& in_driver) : m_driver(in_driver) {}

    Talvik::Support::SharedPtr<Talvik::Support::IMessageSource> GetMessageSource() override
    {
        return m_driver.source;
    }
    Talvik::Support::IWarningListener* GetWarningListener() override { return nullptr; }
    void RegisterWarningListener(Talvik::Support::IWarningListener*) override {}
    Talvik::DSI::IConnection* CreateConnection() override { return nullptr; }
    Talvik::DSI::IConnection* CreateConnection(Talvik::Support::ICredentials*) override
    {
        return nullptr;
    }
    Talvik::Support::ILogger* GetLog() override { return &m_driver.log; }
    Talvik::DSI::IDriver* GetParentDriver() override { return &m_driver; }
    AttributeData* GetProperty(Talvik::DSI::DSIEnvPropertyKey) override { return nullptr; }
    void SetProperty(Talvik::DSI::DSIEnvPropertyKey, AttributeData* in_value) override
    {
        delete in_value;
    }

private:
    ConnDriver& m_driver;
};

// A driver's connection: records the keys SetProperty stores, rejects the
// catalogs in m_badCatalogs, and runs m_onReset as its own part of Reset.
class TestConnection : public Talvik::DSI::DSIConnection {
public:
    explicit TestConnection(Talvik::DSI::IEnvironment* in_environment, bool in_defaults = true)
        : DSIConnection(in_environment, in_defaults)
    {
    }

    using DSIConnection::FindDefaultCollationSeq;
    using DSIConnection::SetConnectionSettings;
    using DSIConnection::SetDefaultPropertyValues;

    Talvik::DSI::IStatement* CreateStatement() override { return nullptr; }
    void Disconnect() override {}
    void DoReset() override
    {
        ++m_resets;
        if (m_onReset)
            m_onReset();
    }
    bool IsValidCatalog(const talvik_wstring& in_catalog) override
    {
        for (const std::wstring& bad : m_badCatalogs)
            if (in_catalog == talvik_wstring(bad))
                return false;
        return true;
    }
    void SetProperty(Talvik::DSI::DSIConnPropertyKey in_key, AttributeData* in_value) override
    {
        m_stored.push_back(in_key);
        DSIConnection::SetProperty(in_key, in_value);
    }

    std::vector<Talvik::DSI::DSIConnPropertyKey> m_stored;
    std::vector<std::wstring> m_badCatalogs;
    std::function<void()> m_onReset;
    int m_resets = 0;
};

// A driver, its environment and a connection made with defaults.
struct ConnectionWorld {
    ConnDriver driver;
    TestEnvironment environment{driver};
    std::unique_ptr<TestConnection> connection{new TestConnection(&environment)};
};

inline std::string U8(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

}  // namespace conntest

// DSIEnvironment: the base of the driver's environment, with the environment
// properties in a locked map with defaults.
#pragma once

#include <map>

#include "CriticalSection.h"
#include "IEnvironment.h"

namespace Talvik {
namespace DSI {

class DSIEnvironment : public IEnvironment {
public:
    // The driver is borrowed and outlives the environment.
    explicit DSIEnvironment(IDriver* in_driver);
    ~DSIEnvironment() override;

    DSIEnvironment(const DSIEnvironment&) = delete;
    DSIEnvironment& operator=(const DSIEnvironment&) = delete;

    Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
    Support::IWarningListener* GetWarningListener() override { return m_warningListener; }
    void RegisterWarningListener(Support::IWarningListener* in_listener) override
    {
        m_warningListener = in_listener;
    }

    // Throws "FuncNotSupported"; a driver that takes credentials replaces it.
    IConnection* CreateConnection(Support::ICredentials* in_credentials) override;
    using IEnvironment::CreateConnection;
    Support::ILogger* GetLog() override;
    IDriver* GetParentDriver() override { return m_driver; }
    Support::AttributeData* GetProperty(DSIEnvPropertyKey in_key) override;
    // Output strings stay null-terminated: setting key 1 to 0 throws
    // "EnvAttrOutputNtsNotSupported" (HYC00), any other value keeps 1.
    void SetProperty(DSIEnvPropertyKey in_key, Support::AttributeData* in_value) override;

protected:
    void SetDefaultPropertyValues();

private:
    Support::CriticalSection m_propertyLock;
    std::map<DSIEnvPropertyKey, Support::AttributeData*> m_properties;
    Support::IWarningListener* m_warningListener;
    IDriver* m_driver;
};

}  // namespace DSI
}  // namespace Talvik

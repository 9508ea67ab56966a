// DSIDriver: the base of every data-store driver. It fills the driver
// properties with their defaults, owns the message source and opens the
// driver log on first use.
#pragma once

#include <map>
#include <memory>

#include "CriticalSection.h"
#include "IDriver.h"

namespace Talvik {
namespace DSI {

class DSIMessageSource;

class DSIDriver : public IDriver {
public:
    DSIDriver();
    ~DSIDriver() override;

    // A DSIFileLogger on the log folder's "<prefix>driver.log", opened once.
    Support::ILogger* GetDriverLog() override;
    ThreadEventHandler GetEventHandler() override { return nullptr; }
    uint32_t GetInstanceID() override { return m_instanceId; }
    Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
    Support::AttributeData* GetProperty(DSIDriverPropertyKey in_key) override;
    bool IsDriverUnloading() override { return m_isUnloading; }
    void SetDriverUnloadingFlag() override { m_isUnloading = true; }
    // Also records the driver location.
    void SetInstanceID(uint32_t in_instanceId) override;
    // Made by the security layer, for the driver log.
    Support::ICredentialFactory* CreateCredentialFactory() override;
    // A plain UtilityFactory, owned by the caller; a driver with converters
    // or value holders of its own overrides it.
    Support::UtilityFactory* CreateUtilityFactory() override;
    const Support::talvik_wstring& GetDriverLocation() const override { return m_driverLocation; }

    // Takes ownership, also when it throws; the key's old value is deleted.
    void SetProperty(DSIDriverPropertyKey in_key, Support::AttributeData* in_value);

    // The log-file prefix "<user>_<pid>_" when "UseLogPrefix" is on (made
    // once), or the prefix set; empty otherwise.
    static Support::talvik_wstring GetDriverLogPrefix();
    static void SetDriverLogPrefix(const Support::talvik_wstring& in_prefix);

protected:
    void SetDefaultPropertyValues();
    // Key 5 as "MM.mm.BBBB"; the third number is not used.
    void SetDefaultDriverVersion(int32_t in_major, int32_t in_minor, int32_t in_unused,
                                 int32_t in_build);
    // Keys 18, 19, 23 and 31 from the "MemoryManager*" settings.
    void SetMemoryManagerPropertyValues();
    void ClearPropertyValues();
    void SetDriverLocation();

private:
    // Destroyed last of the members, as construction made it first.
    std::unique_ptr<Support::ILogger> m_driverLog;
    Support::SharedPtr<DSIMessageSource> m_msgSource;
    uint32_t m_instanceId;
    std::map<DSIDriverPropertyKey, Support::AttributeData*> m_properties;
    // The map's entries under the keys below HOT_KEY_COUNT, which statements
    // read at every execution: found without a search of the map.
    static constexpr int HOT_KEY_COUNT = 64;
    Support::AttributeData* m_hotValues[HOT_KEY_COUNT] = {};
    bool m_hasHotValue[HOT_KEY_COUNT] = {};
    Support::CriticalSection m_logLock;
    bool m_isUnloading;
    Support::talvik_wstring m_driverLocation;

    static Support::talvik_wstring s_driverLogPrefix;
    static Support::CriticalSection s_logCriticalSection;
};

}  // namespace DSI
}  // namespace Talvik

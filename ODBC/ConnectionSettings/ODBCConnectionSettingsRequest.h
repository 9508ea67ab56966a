// ODBCConnectionSettingsRequest: the view through which the data-store
// connection reads and changes the settings of one connect attempt. It points
// at the settings object's maps (it is never a copy), so it must not outlive
// them; what the data store writes through it lands in the master map.
#pragma once

#include <set>

#include "ConnectionSettingsRequest.h"
#include "DSIConnSettings.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

typedef std::set<Support::talvik_wstring, Support::talvik_wstring::CaseInsensitiveComparator>
    UserInputKeySet;

class ODBCConnectionSettingsRequest final : public DSI::ConnectionSettingsRequest {
public:
    // The key set holds the keys the application gave.
    ODBCConnectionSettingsRequest(DSI::DSIConnSettingRequestMap& io_settings,
                                  DSI::DSIConnSettingRequestMap& io_odbcSectionSettings,
                                  const UserInputKeySet& in_userInputKeys);
    ODBCConnectionSettingsRequest(const ODBCConnectionSettingsRequest&) = default;
    ~ODBCConnectionSettingsRequest() {}

    // An equal value already there changes nothing; otherwise the value is
    // stored and the key counts as given by the user.
    void AddOrUpdateConnectionSetting(const Support::talvik_wstring& in_key,
                                      const Support::Variant& in_value) override;
    const DSI::DSIConnSettingRequestMap& GetSettings() const override { return *m_settings; }
    const DSI::DSIConnSettingRequestMap& GetOdbcSectionSettings() const override
    {
        return *m_odbcSectionSettings;
    }
    bool HasOdbcSettings() const override { return true; }
    bool IsUserInputSetting(const Support::talvik_wstring& in_key) const override
    {
        return m_userInputKeys.count(in_key) != 0;
    }
    void RemoveConnectionSetting(const Support::talvik_wstring& in_key) override;
    bool AreSettingsModifiable() const override { return true; }

private:
    ODBCConnectionSettingsRequest& operator=(const ODBCConnectionSettingsRequest&) = delete;

    DSI::DSIConnSettingRequestMap* m_settings;
    DSI::DSIConnSettingRequestMap* m_odbcSectionSettings;
    UserInputKeySet m_userInputKeys;
};

}  // namespace ODBC
}  // namespace Talvik

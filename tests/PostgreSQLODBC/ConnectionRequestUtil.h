// A connection request over a plain settings map, for the connection tests.
#pragma once

#include <string>

#include "ConnectionSettingsRequest.h"
#include "DSIConnSettings.h"

namespace clienttest {

// Keeps connection settings in one public map, which tests fill directly or through Set and which
// code under test reads and changes through the ConnectionSettingsRequest overrides.
class Request : public Talvik::DSI::ConnectionSettingsRequest {
public:
    void AddOrUpdateConnectionSetting(const Talvik::Support::talvik_wstring& in_key,
                                      const Talvik::Support::Variant& in_value) override
    {
        settings[in_key] = in_value;
    }
    // Returns the live map, so later changes show through the reference.
    const Talvik::DSI::DSIConnSettingRequestMap& GetSettings() const override { return settings; }
    bool IsUserInputSetting(const Talvik::Support::talvik_wstring&) const override { return false; }
    void RemoveConnectionSetting(const Talvik::Support::talvik_wstring& in_key) override
    {
        settings.erase(in_key);
    }
    bool AreSettingsModifiable() const override { return true; }
    // Returns the object so that calls can be chained; setting a key again replaces its value.
    Request& Set(const std::string& in_key, const std::string& in_value)
    {
        settings[Talvik::Support::talvik_wstring(in_key)] = Talvik::Support::Variant(in_value);
        return *this;
    }
    Talvik::DSI::DSIConnSettingRequestMap settings;
};

}  // namespace clienttest

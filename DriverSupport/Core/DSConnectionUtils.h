// DSConnectionUtils: static readers of connection settings over the
// connection settings, the driver-wide configuration and the driver-ID file.
// Out-arguments are written only when a read succeeds, so a caller stores its
// default before the call.
#pragma once

#include <cstdint>
#include <string>

#include "DSConnectionSettingProperties.h"
#include "DSIConnSettings.h"

namespace Talvik {
namespace Support {
class ILogger;
}
namespace DriverSupport {

class DSConnectionUtils {
public:
    static bool ReadConnectionSetting(const Support::talvik_wstring& in_key,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      Support::talvik_wstring& out_value, Support::ILogger& in_logger);
    static bool ReadConnectionSetting(const Support::talvik_wstring& in_key,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      Support::talvik_wstring& out_value,
                                      const DSAliasKeyMap& in_aliases, Support::ILogger& in_logger);
    static bool ReadDriverWideSetting(const Support::talvik_wstring& in_key,
                                      Support::talvik_wstring& out_value,
                                      const DSAliasKeyMap& in_aliases, Support::ILogger& in_logger);
    // A required key that no source holds throws "DSIReqSettingNotFound".
    static bool ReadSettingInternal(const Support::talvik_wstring& in_key,
                                    const DSI::DSIConnSettingRequestMap& in_settings,
                                    Support::talvik_wstring& out_value, Support::ILogger& in_logger,
                                    bool in_required,
                                    const DSConnectionSettingProperties& in_properties);
    // A NULL fallback means none; a required read's error names in_key.
    static bool ReadSetting(const Support::talvik_wstring& in_key,
                            const DSI::DSIConnSettingRequestMap& in_settings,
                            Support::talvik_wstring& out_value, Support::ILogger& in_logger,
                            bool in_required, const DSConnectionSettingProperties& in_properties,
                            Support::talvik_wstring in_fallback = Support::talvik_wstring());

    // "1" or "true" in any case is true, every other text false.
    static bool ReadBooleanSetting(const Support::talvik_wstring& in_key,
                                   const DSI::DSIConnSettingRequestMap& in_settings, bool& out_value,
                                   bool in_required, Support::ILogger& in_logger,
                                   const DSConnectionSettingProperties& in_properties,
                                   Support::talvik_wstring in_fallback = Support::talvik_wstring());
    // Text that does not convert: false with a warning, or the converter's
    // error when m_throwOnInvalidValue is set.
    static bool ReadInt32Setting(const Support::talvik_wstring& in_key,
                                 const DSI::DSIConnSettingRequestMap& in_settings, int32_t& out_value,
                                 bool in_required, Support::ILogger& in_logger,
                                 const DSConnectionSettingProperties& in_properties,
                                 Support::talvik_wstring in_fallback = Support::talvik_wstring());
    static bool ReadUInt16Setting(const Support::talvik_wstring& in_key,
                                  const DSI::DSIConnSettingRequestMap& in_settings, uint16_t& out_value,
                                  bool in_required, Support::ILogger& in_logger,
                                  const DSConnectionSettingProperties& in_properties,
                                  Support::talvik_wstring in_fallback = Support::talvik_wstring());
    static bool ReadUInt32Setting(const Support::talvik_wstring& in_key,
                                  const DSI::DSIConnSettingRequestMap& in_settings, uint32_t& out_value,
                                  bool in_required, Support::ILogger& in_logger,
                                  const DSConnectionSettingProperties& in_properties,
                                  Support::talvik_wstring in_fallback = Support::talvik_wstring());
    static bool ReadUInt64Setting(const Support::talvik_wstring& in_key,
                                  const DSI::DSIConnSettingRequestMap& in_settings, uint64_t& out_value,
                                  bool in_required, Support::ILogger& in_logger,
                                  const DSConnectionSettingProperties& in_properties,
                                  Support::talvik_wstring in_fallback = Support::talvik_wstring());
    static bool ReadUTF8StringSetting(const Support::talvik_wstring& in_key,
                                      const DSI::DSIConnSettingRequestMap& in_settings,
                                      std::string& out_value, bool in_required,
                                      Support::ILogger& in_logger,
                                      const DSConnectionSettingProperties& in_properties,
                                      Support::talvik_wstring in_fallback = Support::talvik_wstring());
};

}  // namespace DriverSupport
}  // namespace Talvik

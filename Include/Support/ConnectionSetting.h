// ConnectionSetting: one setting that a connection asks for, with its status,
// its label for the user and its allowed (or, once processed, its one) values.
#pragma once

#include <cstdint>
#include <vector>

#include "Variant.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

enum ConnectionSettingStatus : int32_t {
    SETTING_OPTIONAL = 0,
    SETTING_REQUIRED = 1,
    SETTING_PROCESSED = 2  // the setting has its value
};

class ConnectionSetting {
public:
    // Optional, no values, a NULL label, empty values allowed.
    ConnectionSetting();
    explicit ConnectionSetting(ConnectionSettingStatus in_status);
    ConnectionSetting(const ConnectionSetting& in_other);
    // Copies label, status and values; the allow-empty flag stays the target's.
    ConnectionSetting& operator=(const ConnectionSetting& in_other);

    bool IsOptional() const { return m_status == SETTING_OPTIONAL; }
    bool IsRequired() const { return m_status == SETTING_REQUIRED; }
    bool IsProcessed() const { return m_status == SETTING_PROCESSED; }
    ConnectionSettingStatus GetStatus() const { return m_status; }
    void SetStatus(ConnectionSettingStatus in_status) { m_status = in_status; }

    void GetLabel(talvik_wstring& out_label) const { out_label = m_label; }
    void SetLabel(const talvik_wstring& in_label) { m_label = in_label; }

    void SetAllowEmpty(bool in_allowEmpty) { m_allowEmpty = in_allowEmpty; }
    bool AllowsEmpty() const { return m_allowEmpty; }

    std::vector<Variant>& GetValues() { return m_values; }
    const std::vector<Variant>& GetValues() const { return m_values; }

    // Replaces the values with a copy of in_values, unless it is empty, holds
    // a null Variant, or (for a processed setting) holds more than one value;
    // then nothing changes.
    void SetValues(const std::vector<Variant>& in_values);

    // Appends a copy; a null Variant is ignored, and a processed setting that
    // has its value keeps that value alone.
    void InsertValue(const Variant& in_value);

private:
    talvik_wstring m_label;
    std::vector<Variant> m_values;
    ConnectionSettingStatus m_status;
    bool m_allowEmpty;
};

}  // namespace Support
}  // namespace Talvik

// The settings exchanged while connecting: the request's settings (the
// connection string merged with the data-source entries) and the response of
// settings still missing or needing the user's attention. Names match without
// regard to case.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "AutoValueMap.h"
#include "ConnectionSetting.h"
#include "Variant.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

typedef std::map<Support::talvik_wstring, Support::Variant,
                 Support::talvik_wstring::CaseInsensitiveComparator>
    DSIConnSettingRequestMap;

// Owns its settings.
typedef Support::AutoValueMap<Support::talvik_wstring, Support::ConnectionSetting,
                              Support::talvik_wstring::CaseInsensitiveComparator>
    DSIConnSettingResponseMap;

// Behaviours that a connection-string key carries; the map names the key.
enum DefaultConnStrBehaviour : int32_t {
    DEFAULT_CONN_STR_LOCALE = 0,
    // The key whose value becomes the connection's default query time-out.
    DEFAULT_CONN_STR_QUERY_TIMEOUT = 1
};

typedef std::map<DefaultConnStrBehaviour, Support::talvik_wstring> DefaultConnStrBehaviourMap;

// What the application asked a prompt for.
enum PromptType : int32_t {
    PROMPT_ALL = 0,
    // Completion of the required settings only (SQL_DRIVER_COMPLETE_REQUIRED).
    PROMPT_REQUIRED = 1
};

// A driver's description of one setting; the base never fills the map.
struct ConnectionSettingInfo {
    Support::talvik_wstring m_label;
    int32_t m_first;
    int32_t m_second;
    std::vector<Support::Variant> m_values;

    ConnectionSettingInfo() : m_first(0), m_second(0) {}
};

typedef std::map<unsigned int, ConnectionSettingInfo> ConnectionSettingInfoMap;

}  // namespace DSI
}  // namespace Talvik

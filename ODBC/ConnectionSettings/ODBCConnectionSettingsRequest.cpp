/*
 * Edits go straight into the caller's settings map, while the set of user-given keys is this
 * object's own copy, kept in step with them.
 */
#include "ODBCConnectionSettingsRequest.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;
using Support::Variant;

ODBCConnectionSettingsRequest::ODBCConnectionSettingsRequest(
    DSI::DSIConnSettingRequestMap& io_settings, DSI::DSIConnSettingRequestMap& io_odbcSectionSettings,
    const UserInputKeySet& in_userInputKeys)
    : m_settings(&io_settings),
      m_odbcSectionSettings(&io_odbcSectionSettings),
      m_userInputKeys(in_userInputKeys)
{
}

void ODBCConnectionSettingsRequest::AddOrUpdateConnectionSetting(const talvik_wstring& in_key,
                                                                 const Variant& in_value)
{
    const auto found = m_settings->find(in_key);
    // Writing back an equal value must not mark the key: IsUserInputSetting keeps its earlier
    // answer.
    if (found != m_settings->end() && found->second == in_value)
        return;
    (*m_settings)[in_key] = in_value;
    m_userInputKeys.insert(in_key);
}

void ODBCConnectionSettingsRequest::RemoveConnectionSetting(const talvik_wstring& in_key)
{
    m_settings->erase(in_key);
    // Without this, IsUserInputSetting would still answer true for a removed key; erasing an
    // absent one does nothing.
    m_userInputKeys.erase(in_key);
}

}  // namespace ODBC
}  // namespace Talvik

#include "DSIMessageCache.h"

#include "TalvikAssert.h"

namespace Talvik {
namespace DSI {

using Support::CriticalSectionLock;
using Support::talvik_wstring;

DSIMessageCache::DSIMessageCache() {}

DSIMessageCache::~DSIMessageCache() {}

bool DSIMessageCache::GetErrorMessage(const std::string& in_locale, const talvik_wstring& in_key,
                                      int32_t in_componentId, talvik_wstring& out_message,
                                      int32_t& out_nativeErrorCode)
{
    CriticalSectionLock lock(m_criticalSection);
    return GetErrorMessageNoLock(in_locale, in_key, in_componentId, out_message,
                                 out_nativeErrorCode);
}

bool DSIMessageCache::GetErrorMessageNoLock(const std::string& in_locale,
                                            const talvik_wstring& in_key, int32_t in_componentId,
                                            talvik_wstring& out_message,
                                            int32_t& out_nativeErrorCode)
{
    std::map<std::string, ComponentMessageMap>::const_iterator loc = m_entries.find(in_locale);
    if (loc == m_entries.end())
        return false;
    ComponentMessageMap::const_iterator comp = loc->second.find(in_componentId);
    if (comp == loc->second.end())
        return false;
    KeyMessageMap::const_iterator entry = comp->second.find(in_key);
    if (entry == comp->second.end())
        return false;
    out_message = entry->second.first;
    out_nativeErrorCode = entry->second.second;
    return true;
}

int DSIMessageCache::GetErrorMessage(DSIXmlMessageReader& in_reader, const std::string& in_locale,
                                     const talvik_wstring& in_key, int32_t in_componentId,
                                     const talvik_wstring* in_vendorPrefix,
                                     talvik_wstring& out_message, int32_t& out_nativeErrorCode)
{
    CriticalSectionLock lock(m_criticalSection);
    if (GetErrorMessageNoLock(in_locale, in_key, in_componentId, out_message, out_nativeErrorCode))
        return MESSAGE_FOUND;
    bool found = false;
    if (!in_reader.GetErrorMessage(in_key, in_componentId, in_vendorPrefix, m_entries[in_locale],
                                   found))
        return NO_FILE_TO_READ;
    if (!found)
        return MESSAGE_NOT_IN_FILE;
    if (!GetErrorMessageNoLock(in_locale, in_key, in_componentId, out_message, out_nativeErrorCode))
        TALVIK_ABORT("Should never happen.");
    return MESSAGE_FOUND;
}

void DSIMessageCache::Clear()
{
    CriticalSectionLock lock(m_criticalSection);
    for (auto& locale : m_entries)
        locale.second.clear();
}

void DSIMessageCache::Clear(int32_t in_componentId)
{
    CriticalSectionLock lock(m_criticalSection);
    for (auto& locale : m_entries)
        locale.second.erase(in_componentId);
}

void DSIMessageCache::AddErrorMessage(const std::string& in_locale, const talvik_wstring& in_key,
                                      int32_t in_componentId, const talvik_wstring& in_message,
                                      int32_t in_nativeErrorCode)
{
    CriticalSectionLock lock(m_criticalSection);
    m_entries[in_locale][in_componentId].insert(
        KeyMessageMap::value_type(in_key, std::make_pair(in_message, in_nativeErrorCode)));
}

}  // namespace DSI
}  // namespace Talvik

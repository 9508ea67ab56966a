// Turns a message id (locale, component id, key) into the stored text and
// native error code, reading the component's message file through one reader
// per locale and file. A text that cannot be delivered becomes an explanatory
// text with code -1; a lookup never fails outward for a missing message.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CriticalSection.h"
#include "DSIMessageCache.h"
#include "DSIXmlMessageReader.h"

namespace Talvik {
namespace DSI {

class DSIMessageManager {
public:
    explicit DSIMessageManager(bool in_isVendorPrefixed);
    ~DSIMessageManager();

    // Maps each id to the file; an id already mapped throws "DuplicateComponentErr".
    void RegisterMessages(const Support::talvik_wstring& in_fileName,
                          const std::vector<int>& in_componentIds);
    void SetComponentName(int in_componentId, const Support::talvik_wstring& in_name);
    // The name without brackets.
    void SetVendorName(const Support::talvik_wstring& in_vendorName);
    void SetVendorStringPrefixed(bool in_isVendorPrefixed);
    // Forgets every cached text and reader.
    void InvalidateCache();
    // Marks texts and readers as made from an old messages folder; the next
    // lookup forgets them under the manager's lock. Takes no lock, so it may
    // be called under the settings store's mutex.
    void MarkStale();

    void GetErrorMessage(const std::string& in_locale, const Support::talvik_wstring& in_messageID,
                         int in_sourceComponentID, Support::talvik_wstring& out_message,
                         int& out_nativeErrorCode,
                         const std::vector<Support::talvik_wstring>* in_messageParameters);

    // False for the built-in ids 1 to 7 and 11.
    static bool IsCustomComponentID(int in_componentId);

private:
    typedef std::map<Support::talvik_wstring, std::unique_ptr<DSIXmlMessageReader> > ReaderMap;

    DSIMessageManager(const DSIMessageManager&) = delete;
    DSIMessageManager& operator=(const DSIMessageManager&) = delete;

    void FindMessage(const std::string& in_locale, const Support::talvik_wstring& in_messageID,
                     int in_sourceComponentID, Support::talvik_wstring& out_message,
                     int& out_nativeErrorCode,
                     const std::vector<Support::talvik_wstring>* in_messageParameters);
    void OnError(const Support::talvik_wstring& in_messageID,
                 const std::vector<Support::talvik_wstring>* in_messageParameters,
                 int in_sourceComponentID, const Support::talvik_wstring& in_reason,
                 Support::talvik_wstring& out_message, int& out_nativeErrorCode);
    ReaderMap& GetReaders(const std::string& in_locale);
    void InitializeSDKMessages(const std::string& in_locale);
    void AppendDSIComponent(Support::talvik_wstring& io_text) const;
    void InvalidateIfStale();

    std::map<std::string, ReaderMap> m_readers;
    std::map<int, Support::talvik_wstring> m_componentsToFileMap;
    ComponentNameMap m_componentNames;
    DSIMessageCache m_cache;
    std::set<std::string> m_initializedLocales;
    Support::CriticalSection m_criticalSection;
    Support::talvik_wstring m_vendorName;
    bool m_isVendorPrefixed;
    std::atomic<bool> m_isStale;
    // Lookups under way on the thread that holds the lock; readers are never
    // deleted beneath them.
    int m_activeLookups;
};

}  // namespace DSI
}  // namespace Talvik

// Every message text read from the message files, per locale, component id
// and key, so that a file is read only once. Entries are only added, never
// replaced, until they are cleared.
#pragma once

#include <map>
#include <string>

#include "CriticalSection.h"
#include "DSIXmlMessageReader.h"

namespace Talvik {
namespace DSI {

class DSIMessageCache {
public:
    // What a lookup through a reader found.
    enum ReaderResult {
        MESSAGE_FOUND = 0,
        MESSAGE_NOT_IN_FILE = 1,  // the file was read to its end without it
        NO_FILE_TO_READ = 2       // none of the reader's files opened
    };

    DSIMessageCache();
    ~DSIMessageCache();

    // True when cached; the outputs are set only then.
    bool GetErrorMessage(const std::string& in_locale, const Support::talvik_wstring& in_key,
                         int32_t in_componentId, Support::talvik_wstring& out_message,
                         int32_t& out_nativeErrorCode);

    // Lets the reader parse on under the cache's lock when the entry is missing.
    int GetErrorMessage(DSIXmlMessageReader& in_reader, const std::string& in_locale,
                        const Support::talvik_wstring& in_key, int32_t in_componentId,
                        const Support::talvik_wstring* in_vendorPrefix,
                        Support::talvik_wstring& out_message, int32_t& out_nativeErrorCode);

    // Empties every locale's entries.
    void Clear();
    // Removes one component's entries from every locale.
    void Clear(int32_t in_componentId);

    // Adds the entry unless one exists.
    void AddErrorMessage(const std::string& in_locale, const Support::talvik_wstring& in_key,
                         int32_t in_componentId, const Support::talvik_wstring& in_message,
                         int32_t in_nativeErrorCode);

private:
    DSIMessageCache(const DSIMessageCache&) = delete;
    DSIMessageCache& operator=(const DSIMessageCache&) = delete;

    bool GetErrorMessageNoLock(const std::string& in_locale, const Support::talvik_wstring& in_key,
                               int32_t in_componentId, Support::talvik_wstring& out_message,
                               int32_t& out_nativeErrorCode);

    std::map<std::string, ComponentMessageMap> m_entries;
    Support::CriticalSection m_criticalSection;
};

}  // namespace DSI
}  // namespace Talvik

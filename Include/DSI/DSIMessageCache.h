// Every message text read from the message files, per locale, component id
// and key, so that a file is read only once. Entries are only added, never
// replaced, until they are cleared.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CriticalSection.h"
#include "DSIXmlMessageReader.h"

namespace Talvik {
namespace DSI {

// A published text's units, and whether it is the NULL string.
struct PublishedEntryText {
    std::u16string m_units;
    bool m_isNull = false;
};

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

    // True when cached; the outputs are set only then. Takes no lock: see
    // the published table below.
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

    // A text already read is found without the lock: every diagnostic of
    // every thread asks for one, and a lookup waiting on another thread's
    // lookup (or on a reader parsing under the lock) made records wait for
    // each other. The entries are therefore also published, under the lock,
    // to an insert-only open-addressing table of immutable copies that
    // readers probe with acquire loads. Entries are never replaced, so a
    // slot once set stays; a fuller table is copied into one twice its size
    // and published whole. A clear publishes a new table made from the
    // entries left. Since a reader may still be probing an earlier table or
    // node, those are kept until the cache goes (clears are rare: a
    // component's name, the vendor, the prefix or the messages folder set).
    struct PublishedEntry {
        std::string m_locale;
        int32_t m_componentId;
        std::u16string m_key;
        PublishedEntryText m_text;
        int32_t m_nativeErrorCode;
        size_t m_hash;
    };
    struct PublishedTable {
        explicit PublishedTable(size_t in_size);
        size_t m_mask;
        size_t m_count;
        std::unique_ptr<std::atomic<const PublishedEntry*>[]> m_slots;
    };

    static bool Matches(const PublishedEntry& in_entry, size_t in_hash,
                        const std::string& in_locale, int32_t in_componentId,
                        const char16_t* in_key, size_t in_keyLength);
    static size_t Hash(const std::string& in_locale, int32_t in_componentId,
                       const char16_t* in_key, size_t in_keyLength);
    // Under the lock: adds the entry to the published table unless it is there.
    void Publish(const std::string& in_locale, int32_t in_componentId,
                 const Support::talvik_wstring& in_key, const Support::talvik_wstring& in_text,
                 int32_t in_nativeErrorCode);
    // Under the lock: adds the entry to a table unless it is there (into a
    // bigger copy when it is half full: io_table then names the copy). A
    // live table is the published one, whose readers may be probing it.
    void Insert(PublishedTable*& io_table, bool in_isLive, const std::string& in_locale,
                int32_t in_componentId, const Support::talvik_wstring& in_key,
                const Support::talvik_wstring& in_text, int32_t in_nativeErrorCode);
    // Under the lock: every entry of a locale (after a reader added some).
    void PublishLocale(const std::string& in_locale);
    // Under the lock: a new table of the entries left.
    void Republish();

    std::map<std::string, ComponentMessageMap> m_entries;
    Support::CriticalSection m_criticalSection;
    std::atomic<PublishedTable*> m_published;
    std::vector<std::unique_ptr<PublishedTable>> m_tables;
    std::vector<std::unique_ptr<PublishedEntry>> m_nodes;
};

}  // namespace DSI
}  // namespace Talvik

/*
 * Caches error messages by locale, component and key in two stores. m_entries is the full record
 * and is used only under m_criticalSection; the published hash table holds the same entries with
 * non-null keys for lookups that take no lock. A miss there can be followed by the GetErrorMessage
 * that takes a reader, which checks again under the lock, lets the reader fill m_entries and
 * publishes the result. Published entries are not changed or removed: Clear builds a new table,
 * and old tables and nodes stay owned by the cache because a reader may still be walking them.
 */
#include "DSIMessageCache.h"

#include <cstring>

#include "TalvikAssert.h"

namespace Talvik {
namespace DSI {

using Support::CriticalSectionLock;
using Support::talvik_wstring;

namespace {

// Must be a power of two, since slots are found with size - 1 as a bit mask; doubling keeps it
// one.
const size_t s_firstTableSize = 256;

size_t Units(const talvik_wstring& in_text)
{
    return static_cast<size_t>(in_text.GetLength());
}

// A copy of the units of its own: a copied ICU string would share the
// cache's buffer and count its references from every thread.
void CopyText(const PublishedEntryText& in_text, talvik_wstring& out_text)
{
    if (in_text.m_isNull) {
        out_text.Clear();
        return;
    }
    // The buffer calls count in bytes, not units: a text of 5 units needs 10.
    const int bytes = static_cast<int>(in_text.m_units.size() * sizeof(char16_t));
    char16_t* buffer = out_text.GetWritableBuffer(bytes);
    if (bytes)
        std::memcpy(buffer, in_text.m_units.data(), static_cast<size_t>(bytes));
    out_text.ReleaseWritableBuffer(bytes);
}

}  // namespace

// Compares the hash first, so most other entries are rejected without looking at their strings.
// The full comparison is still needed, as different keys can share a hash.
bool DSIMessageCache::Matches(const PublishedEntry& in_entry, size_t in_hash,
                              const std::string& in_locale, int32_t in_componentId,
                              const char16_t* in_key, size_t in_keyLength)
{
    return in_entry.m_hash == in_hash && in_entry.m_componentId == in_componentId &&
           in_entry.m_key.size() == in_keyLength &&
           (in_keyLength == 0 ||
            std::memcmp(in_entry.m_key.data(), in_key, in_keyLength * sizeof(char16_t)) == 0) &&
           in_entry.m_locale == in_locale;
}

DSIMessageCache::PublishedTable::PublishedTable(size_t in_size)
    : m_mask(in_size - 1), m_count(0), m_slots(new std::atomic<const PublishedEntry*>[in_size])
{
    // The slots must be set to null, since null marks the end of a search. Relaxed order is enough
    // because no other thread can see the table yet.
    for (size_t i = 0; i < in_size; ++i)
        m_slots[i].store(nullptr, std::memory_order_relaxed);
}

DSIMessageCache::DSIMessageCache() : m_published(nullptr)
{
    m_tables.emplace_back(new PublishedTable(s_firstTableSize));
    m_published.store(m_tables.back().get(), std::memory_order_release);
}

DSIMessageCache::~DSIMessageCache() {}

size_t DSIMessageCache::Hash(const std::string& in_locale, int32_t in_componentId,
                             const char16_t* in_key, size_t in_keyLength)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : in_locale)
        h = (h ^ c) * 1099511628211ULL;
    h = (h ^ static_cast<uint32_t>(in_componentId)) * 1099511628211ULL;
    for (size_t i = 0; i < in_keyLength; ++i)
        h = (h ^ in_key[i]) * 1099511628211ULL;
    // Folds high bits into the low ones, as the table mask uses only the low bits.
    return static_cast<size_t>(h ^ (h >> 29));
}

bool DSIMessageCache::GetErrorMessage(const std::string& in_locale, const talvik_wstring& in_key,
                                      int32_t in_componentId, talvik_wstring& out_message,
                                      int32_t& out_nativeErrorCode)
{
    // The published table holds no null keys, so these are looked up in m_entries under the lock.
    if (in_key.IsNull()) {
        CriticalSectionLock lock(m_criticalSection);
        return GetErrorMessageNoLock(in_locale, in_key, in_componentId, out_message,
                                     out_nativeErrorCode);
    }
    const char16_t* key = in_key.GetConstBuffer();
    const size_t length = Units(in_key);
    const size_t hash = Hash(in_locale, in_componentId, key, length);
    const PublishedTable* table = m_published.load(std::memory_order_acquire);
    // Linear probing from the hashed slot, wrapping at the end: with mask 255, slot 255 is
    // followed by slot 0. The loop needs no counter because Insert leaves at least half of the
    // slots null.
    for (size_t i = hash & table->m_mask;; i = (i + 1) & table->m_mask) {
        // Pairs with the release store in Insert, so the fields of an entry found here are fully
        // visible.
        const PublishedEntry* entry = table->m_slots[i].load(std::memory_order_acquire);
        // A null slot proves absence, because entries are not taken out of a table and so leave no
        // gap in a probe run.
        if (!entry)
            return false;
        if (Matches(*entry, hash, in_locale, in_componentId, key, length)) {
            CopyText(entry->m_text, out_message);
            out_nativeErrorCode = entry->m_nativeErrorCode;
            return true;
        }
    }
}

// The caller must hold m_criticalSection. Writers are thus serialized, which is why a relaxed load
// finds the current table.
void DSIMessageCache::Publish(const std::string& in_locale, int32_t in_componentId,
                              const talvik_wstring& in_key, const talvik_wstring& in_text,
                              int32_t in_nativeErrorCode)
{
    PublishedTable* table = m_published.load(std::memory_order_relaxed);
    Insert(table, true, in_locale, in_componentId, in_key, in_text, in_nativeErrorCode);
}

// Adds one entry unless its key is already there, in which case the first one stays. in_isLive
// says that readers may be using the table; when false, the caller publishes it afterwards.
// io_table is changed to the bigger table if this one had to grow, so callers must go on with the
// returned pointer.
void DSIMessageCache::Insert(PublishedTable*& io_table, bool in_isLive, const std::string& in_locale,
                             int32_t in_componentId, const talvik_wstring& in_key,
                             const talvik_wstring& in_text, int32_t in_nativeErrorCode)
{
    if (in_key.IsNull())
        return;
    const char16_t* key = in_key.GetConstBuffer();
    const size_t length = Units(in_key);
    const size_t hash = Hash(in_locale, in_componentId, key, length);
    PublishedTable* table = io_table;
    size_t i = hash & table->m_mask;
    for (;; i = (i + 1) & table->m_mask) {
        const PublishedEntry* entry = table->m_slots[i].load(std::memory_order_relaxed);
        if (!entry)
            break;
        if (Matches(*entry, hash, in_locale, in_componentId, key, length))
            return;
    }
    std::unique_ptr<PublishedEntry> node(new PublishedEntry());
    node->m_locale = in_locale;
    node->m_componentId = in_componentId;
    node->m_key.assign(key, length);
    node->m_text.m_isNull = in_text.IsNull();
    if (!in_text.IsNull())
        node->m_text.m_units.assign(in_text.GetConstBuffer(), Units(in_text));
    node->m_nativeErrorCode = in_nativeErrorCode;
    node->m_hash = hash;
    bool grown = false;
    // With 256 slots the 128th entry still fits, as 2 * 128 is not above 256; the 129th gives 258
    // and moves everything to 512 slots.
    if (2 * (table->m_count + 1) > table->m_mask + 1) {
        // Half full: a table twice the size with every entry, then this one;
        // readers see it once it is whole.
        std::unique_ptr<PublishedTable> bigger(new PublishedTable(2 * (table->m_mask + 1)));
        for (size_t k = 0; k <= table->m_mask; ++k) {
            const PublishedEntry* entry = table->m_slots[k].load(std::memory_order_relaxed);
            if (!entry)
                continue;
            // The stored hash saves hashing again, but the slot must be found anew under the wider
            // mask. Both tables then point to the same nodes.
            size_t j = entry->m_hash & bigger->m_mask;
            while (bigger->m_slots[j].load(std::memory_order_relaxed))
                j = (j + 1) & bigger->m_mask;
            bigger->m_slots[j].store(entry, std::memory_order_relaxed);
        }
        bigger->m_count = table->m_count;
        table = bigger.get();
        m_tables.push_back(std::move(bigger));
        // The slot found above belongs to the old table. The key is known to be new, so the first
        // free slot will do.
        i = hash & table->m_mask;
        while (table->m_slots[i].load(std::memory_order_relaxed))
            i = (i + 1) & table->m_mask;
        grown = true;
    }
    // m_nodes takes ownership before the slot points to the node, so the pointer stays valid for
    // as long as the cache lives.
    m_nodes.push_back(std::move(node));
    ++table->m_count;
    // A live table's readers see the node whole once its slot is set.
    table->m_slots[i].store(m_nodes.back().get(),
                            in_isLive ? std::memory_order_release : std::memory_order_relaxed);
    io_table = table;
    // Comes after the slot is set, so the bigger table appears with the new entry in it. Readers
    // still in the old table merely miss that entry.
    if (grown && in_isLive)
        m_published.store(table, std::memory_order_release);
}

// Offers every entry of the locale, as the reader writes into m_entries without reporting what it
// added; Insert skips those already published. The caller must hold m_criticalSection.
void DSIMessageCache::PublishLocale(const std::string& in_locale)
{
    std::map<std::string, ComponentMessageMap>::const_iterator loc = m_entries.find(in_locale);
    if (loc == m_entries.end())
        return;
    for (const auto& component : loc->second)
        for (const auto& entry : component.second)
            Publish(in_locale, component.first, entry.first, entry.second.first,
                    entry.second.second);
}

// Rebuilds the table from m_entries after a removal. Emptying slots in place would cut probe runs
// short for readers and hide entries that remain.
void DSIMessageCache::Republish()
{
    // Filled before it is published: a reader meanwhile keeps the old table.
    m_tables.emplace_back(new PublishedTable(s_firstTableSize));
    PublishedTable* table = m_tables.back().get();
    for (const auto& locale : m_entries)
        for (const auto& component : locale.second)
            for (const auto& entry : component.second)
                Insert(table, false, locale.first, component.first, entry.first,
                       entry.second.first, entry.second.second);
    m_published.store(table, std::memory_order_release);
}

// Searches the full record; the caller must hold m_criticalSection. The outputs are left alone on
// a miss.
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
    // Looked up again under the lock, because another thread may have loaded the key since the
    // caller's lock-free miss.
    if (GetErrorMessageNoLock(in_locale, in_key, in_componentId, out_message, out_nativeErrorCode))
        return MESSAGE_FOUND;
    bool found = false;
    // Indexing creates the map for a new locale, which the reader then fills directly.
    const bool read = in_reader.GetErrorMessage(in_key, in_componentId, in_vendorPrefix,
                                                m_entries[in_locale], found);
    // What the reader added on its way is published whether or not it met the key.
    PublishLocale(in_locale);
    if (!read)
        return NO_FILE_TO_READ;
    if (!found)
        return MESSAGE_NOT_IN_FILE;
    // The reader has reported the key as found, so it must have stored it; anything else breaks
    // its contract with the cache and aborts.
    if (!GetErrorMessageNoLock(in_locale, in_key, in_componentId, out_message, out_nativeErrorCode))
        TALVIK_ABORT("Should never happen.");
    return MESSAGE_FOUND;
}

void DSIMessageCache::Clear()
{
    CriticalSectionLock lock(m_criticalSection);
    // The locales stay as empty maps; only their messages go.
    for (auto& locale : m_entries)
        locale.second.clear();
    Republish();
}

void DSIMessageCache::Clear(int32_t in_componentId)
{
    CriticalSectionLock lock(m_criticalSection);
    // Drops the component in every locale; the messages of other components go into the new table
    // again.
    for (auto& locale : m_entries)
        locale.second.erase(in_componentId);
    Republish();
}

void DSIMessageCache::AddErrorMessage(const std::string& in_locale, const talvik_wstring& in_key,
                                      int32_t in_componentId, const talvik_wstring& in_message,
                                      int32_t in_nativeErrorCode)
{
    CriticalSectionLock lock(m_criticalSection);
    // insert leaves an existing message in place, so adding a key twice keeps the first text and
    // code. Publishing only after a real insertion keeps both stores in agreement.
    if (m_entries[in_locale][in_componentId]
            .insert(KeyMessageMap::value_type(in_key, std::make_pair(in_message, in_nativeErrorCode)))
            .second)
        Publish(in_locale, in_componentId, in_key, in_message, in_nativeErrorCode);
}

}  // namespace DSI
}  // namespace Talvik

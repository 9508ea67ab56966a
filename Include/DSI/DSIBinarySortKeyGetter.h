// Sort keys of the binary collation: the value's bytes packed without zero
// bytes, then one zero byte, so that memcmp of two keys orders them as the
// unsigned bytes of their values and a key decodes back into its value.
#pragma once

#include "AutoPtr.h"
#include "EncodingType.h"
#include "TypedDataWrapper/ISortKeyGetter.h"

namespace Talvik {
namespace Support {
class RightTrimmer;
}

namespace DSI {

class DSIBinarySortKeyGetter : public Support::ISortKeyGetter {
public:
    DSIBinarySortKeyGetter() {}
    ~DSIBinarySortKeyGetter() override {}

    // A capacity below GetSortKeyLength is a broken invariant of the caller.
    uint32_t GetSortKey(const void* in_value, uint32_t in_valueLength, void* out_key,
                        uint32_t in_keyLength) override;
    uint32_t GetSortKeyLength(const void* in_value, uint32_t in_valueLength) override;
    // Keys vary in length and decode back: false for SORT_KEY_FIXED_LENGTH,
    // true for SORT_KEY_RETRIEVABLE.
    bool GetSortKeyProperty(Support::SortKeyProperties in_property) override;
    // An offset past the decoded value gives an empty value and false.
    bool RetrieveData(const void* in_key, uint32_t in_keyLength, Support::SqlData& io_data,
                      int32_t in_offset, int32_t in_length) override;

protected:
    // The bytes that make the key; the base takes the value as it is.
    virtual void KeyBytes(const void*& io_value, uint32_t& io_valueLength) { (void)io_value; (void)io_valueLength; }
};

// Drops trailing blanks and tabs first, so that its keys order exactly as the
// binary collator compares.
class DSIBinaryCollationSortKeyGetter : public DSIBinarySortKeyGetter {
public:
    explicit DSIBinaryCollationSortKeyGetter(Support::EncodingType in_encoding);
    ~DSIBinaryCollationSortKeyGetter() override;

protected:
    void KeyBytes(const void*& io_value, uint32_t& io_valueLength) override;

private:
    Support::AutoPtr<Support::RightTrimmer> m_trimmer;
};

}  // namespace DSI
}  // namespace Talvik

// ICU sort keys of the Unicode collation: memcmp of two keys orders their
// values as the collator does. Keys do not decode back.
#pragma once

#include <string>
#include <vector>

#include "AutoPtr.h"
#include "DSICollatingSequence.h"
#include "EncodingType.h"
#include "TypedDataWrapper/ISortKeyGetter.h"

struct UCollator;

namespace Talvik {
namespace Support {
class RightTrimmer;
}

namespace DSI {

class DSIUnicodeSortKeyGetter : public Support::ISortKeyGetter {
public:
    DSIUnicodeSortKeyGetter(const DSICollatingSequence& in_sequence,
                            Support::EncodingType in_encoding);
    ~DSIUnicodeSortKeyGetter() override;

    // A capacity below the key length is a broken invariant of the caller.
    uint32_t GetSortKey(const void* in_value, uint32_t in_valueLength, void* out_key,
                        uint32_t in_keyLength) override;
    // The key's length, terminating zero byte included.
    uint32_t GetSortKeyLength(const void* in_value, uint32_t in_valueLength) override;
    // False for both properties.
    bool GetSortKeyProperty(Support::SortKeyProperties in_property) override;

private:
    DSIUnicodeSortKeyGetter(const DSIUnicodeSortKeyGetter&) = delete;
    DSIUnicodeSortKeyGetter& operator=(const DSIUnicodeSortKeyGetter&) = delete;

    // The trimmed value as UTF-16.
    const uint16_t* Prepare(const void* in_value, uint32_t in_valueLength, int32_t& out_units);

    UCollator* m_collator;
    Support::EncodingType m_encoding;
    Support::AutoPtr<Support::RightTrimmer> m_trimmer;
    std::vector<uint8_t> m_buffer;
    std::u16string m_scratch;
};

}  // namespace DSI
}  // namespace Talvik

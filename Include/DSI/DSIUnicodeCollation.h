// The locale-aware collation built from a collating sequence. Every object it
// hands out opens its own ICU collator from the sequence.
#pragma once

#include <string>

#include "DSICollatingSequence.h"
#include "ICollation.h"

struct UCollator;

namespace Talvik {
namespace DSI {

class DSIUnicodeCollation : public ICollation {
public:
    explicit DSIUnicodeCollation(const DSICollatingSequence& in_sequence);
    ~DSIUnicodeCollation() override;

    // The other is a Unicode collation with an equal sequence.
    bool IsEqual(const ICollation& in_other) const override;
    const Support::talvik_wstring& GetCollationName() const override;
    // 4F5771D3-B27E-4B59-B12A-9E1BAACB67F6.
    const Support::TDWGuid& GetTypeID() const override;
    const DSICollatingSequence& GetCollatingSequence() const { return m_sequence; }

    Support::AutoPtr<ICollator> CreateCollator(Support::EncodingType in_encoding) const override;
    Support::AutoPtr<ILikeMatcher> CreateLikeMatcher(
        const unsigned char* in_pattern, unsigned int in_patternLength,
        const unsigned char* in_escape, unsigned int in_escapeLength,
        Support::EncodingType in_encoding) const override;
    Support::AutoPtr<IHasher> CreateHasher(Support::EncodingType in_encoding) const override;
    Support::AutoPtr<Support::ISortKeyGetter> CreateSortKeyGetter(
        Support::EncodingType in_encoding) const override;

    // ICU locale: language[_country][_variant][@collation=keyword].
    static std::string CreateUnicodeLocaleString(const DSICollatingSequence& in_sequence);
    // For example standard_en_CS_AS_HI.
    static Support::talvik_wstring CreateUnicodeCollationString(
        const DSICollatingSequence& in_sequence);
    // Opens and configures an ICU collator, owned by the caller (ucol_close).
    // ICU failures throw "ICUError" (std::bad_alloc when out of memory).
    static UCollator* CreateCollator(const DSICollatingSequence& in_sequence,
                                     Support::EncodingType in_encoding,
                                     const std::string& in_localeString);

private:
    DSICollatingSequence m_sequence;
    Support::talvik_wstring m_name;
};

}  // namespace DSI
}  // namespace Talvik

// The binary collation: values compare by their bytes once trailing blanks and
// tabs are dropped. It is the process-wide default collation of column
// metadata and the only collation this driver uses.
#pragma once

#include "ICollation.h"

namespace Talvik {
namespace DSI {

class DSIBinaryCollation : public ICollation {
public:
    DSIBinaryCollation() {}
    ~DSIBinaryCollation() override {}

    // True for every collation that reports the binary type id; names are not
    // compared.
    bool IsEqual(const ICollation& in_other) const override;
    // "BINARY".
    const Support::talvik_wstring& GetCollationName() const override;
    // 2AD49772-9E07-4671-8B5E-957A00EA36C7.
    const Support::TDWGuid& GetTypeID() const override;

    // A DSIBinaryCollator, a DSIBinaryLikeMatcher (which throws the escape
    // errors), a trimming DSIBinaryHasherWithRightTrimmer, and a
    // DSIBinarySortKeyGetter whose keys keep trailing blanks and decode back.
    Support::AutoPtr<ICollator> CreateCollator(Support::EncodingType in_encoding) const override;
    Support::AutoPtr<ILikeMatcher> CreateLikeMatcher(
        const unsigned char* in_pattern, unsigned int in_patternLength,
        const unsigned char* in_escape, unsigned int in_escapeLength,
        Support::EncodingType in_encoding) const override;
    Support::AutoPtr<IHasher> CreateHasher(Support::EncodingType in_encoding) const override;
    Support::AutoPtr<Support::ISortKeyGetter> CreateSortKeyGetter(
        Support::EncodingType in_encoding) const override;

    // True: binary sort keys decode back into the value.
    bool CanConstructOriginalKey(IConnection& in_connection,
                                 const IColumn& in_column) const override;
};

}  // namespace DSI
}  // namespace Talvik

/*
 * Ties together the parts of the binary collation: it identifies the collation and makes the
 * comparer, LIKE matcher, hasher and sort key getter that work by its rules. The collation adds no
 * state of its own here; the encoding is handed to each factory call that needs it. The objects
 * made must agree with one another, above all the hasher with the collator, since equal values
 * have to hash alike. Each factory returns a new object owned by the AutoPtr it comes in.
 */
#include "DSIBinaryCollation.h"

#include "DSIBinaryCollator.h"
#include "DSIBinaryHasher.h"
#include "DSIBinaryLikeMatcher.h"
#include "DSIBinarySortKeyGetter.h"

namespace Talvik {
namespace DSI {

using Support::AutoPtr;
using Support::EncodingType;
using Support::TDWGuid;
using Support::talvik_wstring;

namespace {

// Function-local statics, so that collations made during static
// initialisation (the default collation of column metadata) find them made.
const talvik_wstring& BinaryName()
{
    static const talvik_wstring s_name(L"BINARY");
    return s_name;
}

const TDWGuid& BinaryTypeId()
{
    // This id is the collation's identity: IsEqual compares it and GetTypeID hands it out, so both
    // must go on using this one object's value.
    static const TDWGuid s_typeId("2AD49772-9E07-4671-8B5E-957A00EA36C7", true);
    return s_typeId;
}

}  // namespace

// Two collations are equal when their type ids are, whatever their addresses or names, so separate
// instances of this class compare equal.
bool DSIBinaryCollation::IsEqual(const ICollation& in_other) const
{
    return in_other.GetTypeID() == BinaryTypeId();
}

const talvik_wstring& DSIBinaryCollation::GetCollationName() const
{
    return BinaryName();
}

const TDWGuid& DSIBinaryCollation::GetTypeID() const
{
    return BinaryTypeId();
}

// The encoding is fixed for the collator's lifetime, because its trimmers are made for it; values
// in another encoding need another collator.
AutoPtr<ICollator> DSIBinaryCollation::CreateCollator(EncodingType in_encoding) const
{
    return AutoPtr<ICollator>(new DSIBinaryCollator(in_encoding));
}

AutoPtr<ILikeMatcher> DSIBinaryCollation::CreateLikeMatcher(const unsigned char* in_pattern,
                                                            unsigned int in_patternLength,
                                                            const unsigned char* in_escape,
                                                            unsigned int in_escapeLength,
                                                            EncodingType in_encoding) const
{
    // The pattern and the escape go to the matcher's own factory rather than to a constructor, and
    // the AutoPtr takes over the pointer it returns.
    return AutoPtr<ILikeMatcher>(DSIBinaryLikeMatcher::Create(
        in_pattern, in_patternLength, in_escape, in_escapeLength, in_encoding));
}

AutoPtr<IHasher> DSIBinaryCollation::CreateHasher(EncodingType in_encoding) const
{
    // The trimming hasher is needed because the collator ignores trailing blanks: "ab" and "ab  "
    // compare equal, so they must hash alike. The plain DSIBinaryHasher would hash the blanks too
    // and put equal values in different buckets.
    return AutoPtr<IHasher>(new DSIBinaryHasherWithRightTrimmer(in_encoding));
}

// The encoding is left unnamed because the binary sort key getter is made without one.
AutoPtr<Support::ISortKeyGetter> DSIBinaryCollation::CreateSortKeyGetter(EncodingType) const
{
    return AutoPtr<Support::ISortKeyGetter>(new DSIBinarySortKeyGetter());
}

// The answer is the same for every connection and column; neither argument is looked at.
bool DSIBinaryCollation::CanConstructOriginalKey(IConnection&, const IColumn&) const
{
    return true;
}

}  // namespace DSI
}  // namespace Talvik

// ICollation: how the character values of a column compare, match LIKE
// patterns, hash and sort. Columns share one collation object through
// SharedPtr; a collation never changes once made, so any number of threads may
// use it.
#pragma once

#include "AutoPtr.h"
#include "EncodingType.h"
#include "SharedObjects.h"
#include "TypedDataWrapper/ISortKeyGetter.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "ICollator.h"
#include "IHasher.h"
#include "ILikeMatcher.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class IColumn;
class IConnection;

// The slot order of the operations is fixed.
class ICollation : public Support::ThreadSafeSharedObject {
public:
    ICollation() {}
    ~ICollation() override {}

    // Whether the two collations order values alike.
    virtual bool IsEqual(const ICollation& in_other) const = 0;
    // The base answers a process-wide empty string.
    virtual const Support::talvik_wstring& GetCollationName() const;
    // Names the kind of collation.
    virtual const Support::TDWGuid& GetTypeID() const = 0;

    // The objects made belong to the caller. Patterns, escapes and the values
    // later given to them are raw bytes in the encoding given here.
    virtual Support::AutoPtr<ICollator> CreateCollator(Support::EncodingType in_encoding) const = 0;
    virtual Support::AutoPtr<ILikeMatcher> CreateLikeMatcher(
        const unsigned char* in_pattern, unsigned int in_patternLength,
        const unsigned char* in_escape, unsigned int in_escapeLength,
        Support::EncodingType in_encoding) const = 0;
    virtual Support::AutoPtr<IHasher> CreateHasher(Support::EncodingType in_encoding) const = 0;
    // The base answers null: the collation offers no sort keys.
    virtual Support::AutoPtr<Support::ISortKeyGetter> CreateSortKeyGetter(
        Support::EncodingType in_encoding) const;
    // Whether a value can be rebuilt from its sort key; the base answers false.
    virtual bool CanConstructOriginalKey(IConnection& in_connection,
                                         const IColumn& in_column) const;
};

}  // namespace DSI
}  // namespace Talvik

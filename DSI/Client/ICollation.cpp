/*
 * Supplies base-class answers: a reference to one shared empty name, an empty pointer in place of
 * a sort-key getter, and false for constructing original keys.
 */
#include "ICollation.h"

namespace Talvik {
namespace DSI {

const Support::talvik_wstring& ICollation::GetCollationName() const
{
    static const Support::talvik_wstring s_emptyName(L"");
    return s_emptyName;
}

Support::AutoPtr<Support::ISortKeyGetter> ICollation::CreateSortKeyGetter(
    Support::EncodingType) const
{
    return Support::AutoPtr<Support::ISortKeyGetter>();
}

bool ICollation::CanConstructOriginalKey(IConnection&, const IColumn&) const
{
    return false;
}

}  // namespace DSI
}  // namespace Talvik

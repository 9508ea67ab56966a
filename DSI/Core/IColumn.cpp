/*
 * Supplies default base names by returning the column's and the table's ordinary names, fetched
 * through their out-parameter getters.
 */
#include "IColumn.h"

namespace Talvik {
namespace DSI {

Support::talvik_wstring IColumn::GetBaseName() const
{
    Support::talvik_wstring name;
    GetName(name);
    return name;
}

Support::talvik_wstring IColumn::GetBaseTableName() const
{
    Support::talvik_wstring name;
    GetTableName(name);
    return name;
}

}  // namespace DSI
}  // namespace Talvik

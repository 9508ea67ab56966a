// The description a temporary table is built from: its columns, which of them
// are long, and the bookmark column and long-data table that hold the whole
// long values. The builder fills the fields directly.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoPtr.h"

namespace Talvik {
namespace Support {
class SqlData;
}
namespace DSI {

class IColumn;
class IColumns;
class LongDataCacheTable;

class TemporaryTableInfo {
public:
    // The columns are borrowed and never deleted.
    explicit TemporaryTableInfo(IColumns* in_columns);
    virtual ~TemporaryTableInfo();

    bool IsLongColumn(uint16_t in_column) const
    {
        return in_column < m_isLongColumn.size() && m_isLongColumn[in_column] != 0;
    }

    // Bytes of a row's bookmark read from the bookmark column.
    uint16_t m_bookmarkSize;
    // The row column holding the bookmark of the long-data row; 65535: none.
    uint16_t m_bookmarkColumnIndex;
    Support::AutoPtr<Support::SqlData> m_bookmarkData;
    // Follows the result columns in the row layout.
    Support::AutoPtr<IColumn> m_bookmarkColumn;
    IColumns* m_columns;
    std::vector<uint8_t> m_isLongColumn;
    Support::AutoPtr<LongDataCacheTable> m_longDataTable;

private:
    TemporaryTableInfo(const TemporaryTableInfo&) = delete;
    TemporaryTableInfo& operator=(const TemporaryTableInfo&) = delete;
};

}  // namespace DSI
}  // namespace Talvik

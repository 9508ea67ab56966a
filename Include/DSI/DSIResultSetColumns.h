// DSIResultSetColumns: a result's columns in a vector, found by index or by
// exact name. A list that owns its columns deletes them; removed columns
// belong to the caller either way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "IColumns.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class DSIResultSetColumns : public IColumns {
public:
    // in_room: the columns there is room for before the first is added (ten
    // by default). A result set that takes its columns from its statement's
    // kept shape (SwapColumns) reserves none, since the room comes with them.
    explicit DSIResultSetColumns(bool in_ownsColumns = true, size_t in_room = 10);
    ~DSIResultSetColumns() override;

    // An index at or beyond the count raises BadColumnException "InvalidColumnNum".
    IColumn* GetColumn(uint16_t in_columnNum) const override;
    uint16_t GetColumnCount() const override;
    void LogColumns(Support::ILogger* in_log) const override;

    // The first column whose name equals the given one exactly; no match
    // raises BadColumnException "InvalidColumnName". The narrow forms read the
    // name in the application's encoding.
    virtual IColumn* GetColumn(const std::string& in_name) const;
    virtual IColumn* GetColumn(const Support::talvik_wstring& in_name) const;
    virtual uint16_t GetColumnIndex(const std::string& in_name) const;
    virtual uint16_t GetColumnIndex(const Support::talvik_wstring& in_name) const;

    // Only for an owning list, with a column.
    void AddColumn(Support::AutoPtr<IColumn> in_newColumn);
    // The column must not be null. When it cannot be appended, an owning list
    // deletes it before the failure passes on.
    void AddColumn(IColumn* in_newColumn);
    // Before the column at in_index, or at the end when the index is not below
    // the count; failure handling as AddColumn.
    void InsertColumn(IColumn* in_newColumn, uint16_t in_index);

    // Take a column out, keeping the order of the others; the caller then
    // owns it. Unknown names and indexes fail as in GetColumn.
    IColumn* RemoveColumn(const Support::talvik_wstring& in_name);
    IColumn* RemoveColumn(const std::string& in_name);
    IColumn* RemoveColumn(uint16_t in_index);
    void RemoveAllColumns();
    // Exchanges the list's columns for io_columns': the list owns or
    // borrows them as it does its own, and io_columns gets the list's. Beyond
    // the list's own operations: a statement executed again hands the column
    // descriptions of its last result to the next one of the same shape
    // instead of building and freeing a list per execution.
    void SwapColumns(std::vector<IColumn*>& io_columns) { m_columns.swap(io_columns); }

private:
    DSIResultSetColumns(const DSIResultSetColumns&) = delete;
    DSIResultSetColumns& operator=(const DSIResultSetColumns&) = delete;

    void Insert(IColumn* in_newColumn, size_t in_position);

    std::vector<IColumn*> m_columns;
    bool m_ownsColumns;
};

}  // namespace DSI
}  // namespace Talvik

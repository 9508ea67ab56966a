#include "DSIResultSetColumns.h"

#include "DSIException.h"
#include "IColumn.h"
#include "ILogger.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace DSI {

using Support::AutoPtr;
using Support::talvik_wstring;

DSIResultSetColumns::DSIResultSetColumns(bool in_ownsColumns, size_t in_room)
    : m_ownsColumns(in_ownsColumns)
{
    if (in_room > 0)
        m_columns.reserve(in_room);
}

DSIResultSetColumns::~DSIResultSetColumns()
{
    RemoveAllColumns();
}

IColumn* DSIResultSetColumns::GetColumn(uint16_t in_columnNum) const
{
    if (in_columnNum >= m_columns.size()) {
        TALVIK_THROW(BadColumnException(
            talvik_wstring(L"InvalidColumnNum"),
            ParamVector(1, Support::NumberConverter::ConvertUInt16ToWString(in_columnNum))));
    }
    return m_columns[in_columnNum];
}

uint16_t DSIResultSetColumns::GetColumnCount() const
{
    return static_cast<uint16_t>(m_columns.size());
}

void DSIResultSetColumns::LogColumns(Support::ILogger* in_log) const
{
    TALVIK_ASSERT(in_log);
    TALVIK_LOG_FUNCTION_ENTRANCE(in_log, "Core/DSIResultSetColumns.cpp", "Talvik::DSI",
                                 "DSIResultSetColumns", "LogColumns");
    for (IColumn* column : m_columns)
        column->LogColumn(in_log);
}

IColumn* DSIResultSetColumns::GetColumn(const std::string& in_name) const
{
    return GetColumn(talvik_wstring(in_name));
}

IColumn* DSIResultSetColumns::GetColumn(const talvik_wstring& in_name) const
{
    return m_columns[GetColumnIndex(in_name)];
}

uint16_t DSIResultSetColumns::GetColumnIndex(const std::string& in_name) const
{
    return GetColumnIndex(talvik_wstring(in_name));
}

uint16_t DSIResultSetColumns::GetColumnIndex(const talvik_wstring& in_name) const
{
    talvik_wstring name;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_columns[i]->GetName(name);
        if (name == in_name)
            return static_cast<uint16_t>(i);
    }
    TALVIK_THROW(BadColumnException(talvik_wstring(L"InvalidColumnName"), ParamVector(1, in_name)));
}

void DSIResultSetColumns::AddColumn(AutoPtr<IColumn> in_newColumn)
{
    TALVIK_ASSERT(m_ownsColumns);
    TALVIK_ASSERT(in_newColumn.Get());
    m_columns.push_back(in_newColumn.Get());
    in_newColumn.Detach();
}

void DSIResultSetColumns::AddColumn(IColumn* in_newColumn)
{
    TALVIK_ASSERT(in_newColumn);
    Insert(in_newColumn, m_columns.size());
}

void DSIResultSetColumns::InsertColumn(IColumn* in_newColumn, uint16_t in_index)
{
    Insert(in_newColumn, in_index < m_columns.size() ? in_index : m_columns.size());
}

void DSIResultSetColumns::Insert(IColumn* in_newColumn, size_t in_position)
{
    try {
        m_columns.insert(m_columns.begin() + in_position, in_newColumn);
    } catch (...) {
        // A borrowing list leaves the column with its caller.
        if (m_ownsColumns)
            delete in_newColumn;
        throw;
    }
}

IColumn* DSIResultSetColumns::RemoveColumn(const talvik_wstring& in_name)
{
    return RemoveColumn(GetColumnIndex(in_name));
}

IColumn* DSIResultSetColumns::RemoveColumn(const std::string& in_name)
{
    return RemoveColumn(GetColumnIndex(in_name));
}

IColumn* DSIResultSetColumns::RemoveColumn(uint16_t in_index)
{
    IColumn* column = GetColumn(in_index);
    m_columns.erase(m_columns.begin() + in_index);
    return column;
}

void DSIResultSetColumns::RemoveAllColumns()
{
    if (m_ownsColumns) {
        for (IColumn* column : m_columns)
            delete column;
    }
    m_columns.clear();
}

}  // namespace DSI
}  // namespace Talvik

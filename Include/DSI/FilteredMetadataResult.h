// FilteredMetadataResult: the forward-only result of a catalog call over a
// metadata source. Its columns are the catalog table's output columns followed
// by the source's custom columns; its rows are the source's rows that pass
// every filter (when it filters). DSIMetadataColumns is its column set.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "AutoVector.h"
#include "DSICustomMetadataColumn.h"
#include "DSIOutputMetadataColumnTag.h"
#include "IColumns.h"
#include "IResult.h"

namespace Talvik {
namespace Support {
class ILogger;
}  // namespace Support

namespace DSI {

class DSIMetadataFilter;
class DSIMetadataSource;
class DSIOutputMetadataColumn;

// Borrows the result's two column vectors.
class DSIMetadataColumns : public IColumns {
public:
    DSIMetadataColumns(const std::vector<DSIOutputMetadataColumn*>& in_columns,
                       const Support::AutoVector<DSICustomMetadataColumn>& in_customColumns);
    ~DSIMetadataColumns() override;

    // Output columns first, then custom ones; beyond them BadColumnException
    // "InvalidColumnNum".
    IColumn* GetColumn(uint16_t in_columnNum) const override;
    uint16_t GetColumnCount() const override;
    void LogColumns(Support::ILogger* in_log) const override;

private:
    const std::vector<DSIOutputMetadataColumn*>& m_columns;
    const Support::AutoVector<DSICustomMetadataColumn>& m_customColumns;
};

class FilteredMetadataResult : public IResult {
public:
    // Takes the source (also when it throws) and the contents of both
    // vectors, leaving them empty. Without a source it throws
    // "MetadataSourceNotFound" and the caller keeps its vectors. When it
    // filters, the filter vector is first offered to the source's
    // PassdownFilters. A later failure deletes the source, and the columns
    // and filters once taken.
    FilteredMetadataResult(DSIMetadataSource* in_source,
                           std::vector<DSIOutputMetadataColumn*>& io_columns,
                           std::vector<DSIMetadataFilter*>& io_filters, Support::ILogger* in_log,
                           bool in_isFilteringPerformed);
    FilteredMetadataResult(Support::AutoPtr<DSIMetadataSource> in_source,
                           std::vector<DSIOutputMetadataColumn*>& io_columns,
                           std::vector<DSIMetadataFilter*>& io_filters, Support::ILogger* in_log,
                           bool in_isFilteringPerformed);
    ~FilteredMetadataResult() override;

    // "FuncNotSupported".
    uint32_t BulkFetch(uint32_t in_rowCount, const std::vector<IBulkProcessor*>& in_processors) override;
    void CloseCursor() override;
    void SetDataNeeded(uint16_t in_column, bool in_dataNeeded) override;
    bool GetDataNeeded(uint16_t in_column) override;
    using IResult::RetrieveData;
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override;
    // "CellmarkingNotSupported".
    void MarkCell(uint16_t in_column) override;
    DSIResultType GetResultType() override;
    bool HasRowCount() override;
    using IResult::GetRowCount;
    // Unknown while filters apply; else the source's count.
    bool GetRowCount(uint64_t& out_count) override;
    IColumns* GetSelectColumns() override;
    bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override;
    // Only DSI_FORWARD_ONLY ("CursorTypeNotSupported").
    void SetCursorType(DSICursorType in_cursorType) override;
    void SetFetchRowsetSize(uint32_t in_rowsetSize) override;
    bool Move(DSIDirection in_direction, int32_t in_offset) override;

    // DSI_DERIVED_NULL gives NULL.
    virtual bool GetDerivedMetadata(DSIDerivedMetadataColumnID in_id, Support::SqlData* io_data,
                                    intptr_t in_offset, intptr_t in_maxSize);

    // The tenth column (ASC_OR_DESC of SQLStatistics) then reads NULL.
    void SetIsSqlStatistics(bool in_isSqlStatistics) { m_isSqlStatistics = in_isSqlStatistics; }

private:
    FilteredMetadataResult(const FilteredMetadataResult&) = delete;
    FilteredMetadataResult& operator=(const FilteredMetadataResult&) = delete;

    void Initialize(std::vector<DSIOutputMetadataColumn*>& io_columns,
                    std::vector<DSIMetadataFilter*>& io_filters);
    void DeleteTaken();
    bool CheckRow();

    Support::AutoPtr<DSIMetadataSource> m_rawData;
    std::vector<DSIOutputMetadataColumn*> m_columns;
    Support::AutoVector<DSICustomMetadataColumn> m_customColumns;
    std::vector<DSIMetadataFilter*> m_filters;
    Support::ILogger* m_log;
    std::vector<unsigned char> m_dataNeeded;
    Support::AutoPtr<DSIMetadataColumns> m_selectColumns;
    bool m_isSqlStatistics;
    bool m_isFilteringPerformed;
};

// Refuses derived columns ("CannotGetDerivedDataOnBasicResult").
class BasicFilteredMetadataResult : public FilteredMetadataResult {
public:
    BasicFilteredMetadataResult(DSIMetadataSource* in_source,
                                std::vector<DSIOutputMetadataColumn*>& io_columns,
                                std::vector<DSIMetadataFilter*>& io_filters, Support::ILogger* in_log,
                                bool in_isFilteringPerformed);
    BasicFilteredMetadataResult(Support::AutoPtr<DSIMetadataSource> in_source,
                                std::vector<DSIOutputMetadataColumn*>& io_columns,
                                std::vector<DSIMetadataFilter*>& io_filters, Support::ILogger* in_log,
                                bool in_isFilteringPerformed);
    ~BasicFilteredMetadataResult() override;

    bool GetDerivedMetadata(DSIDerivedMetadataColumnID in_id, Support::SqlData* io_data,
                            intptr_t in_offset, intptr_t in_maxSize) override;
};

// Always filters; DSI_DERIVED_NULL gives NULL, another id "InvalidDerivedColumnID".
class NullColumnsMetadataResult : public FilteredMetadataResult {
public:
    NullColumnsMetadataResult(DSIMetadataSource* in_source,
                              std::vector<DSIOutputMetadataColumn*>& io_columns,
                              std::vector<DSIMetadataFilter*>& io_filters, Support::ILogger* in_log);
    ~NullColumnsMetadataResult() override;

    bool GetDerivedMetadata(DSIDerivedMetadataColumnID in_id, Support::SqlData* io_data,
                            intptr_t in_offset, intptr_t in_maxSize) override;
};

}  // namespace DSI
}  // namespace Talvik

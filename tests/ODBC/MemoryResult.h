// An in-memory data-store result: typed columns over rows of byte strings,
// read through the driver's 32-bit RetrieveData only. Cells are raw bytes in
// the column's own encoding (fixed types: the C struct of the SQL value); a
// missing optional is NULL. A column can lie about its data to test the
// output road's guards.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "DSIColumnMetadata.h"
#include "ErrorException.h"
#include "LocalizableString.h"
#include "DSIResultSetColumn.h"
#include "DSIResultSetColumns.h"
#include "IBulkProcessor.h"
#include "IConnection.h"
#include "IResult.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace odbctest {

using Cell = std::optional<std::string>;

template <typename T>
Cell Fixed(const T& in_value)
{
    return std::string(reinterpret_cast<const char*>(&in_value), sizeof(T));
}

// RetrieveData of one cell: the piece that begins at in_offset, of a
// variable-length type at most in_maxSize bytes (-1: the rest) and at most
// in_pieceLimit (when not negative); true when the value continues.
inline bool CopyCellPiece(const Cell& in_cell, Talvik::Support::SqlData* io_data, int32_t in_offset,
                          int32_t in_maxSize, int32_t in_pieceLimit = -1)
{
    if (!in_cell) {
        io_data->SetNull(true);
        return false;
    }
    const std::string& bytes = *in_cell;
    const size_t offset = std::min(bytes.size(), static_cast<size_t>(in_offset));
    size_t count = bytes.size() - offset;
    const Talvik::Support::SqlTypeMetadata* metadata = io_data->GetMetadata();
    const bool variable = metadata->IsAnyCharacterType() || metadata->IsBinaryType();
    if (variable && in_maxSize >= 0)
        count = std::min(count, static_cast<size_t>(in_maxSize));
    if (variable && in_pieceLimit >= 0)
        count = std::min(count, static_cast<size_t>(in_pieceLimit));
    if (variable)
        io_data->SetLength(static_cast<uint32_t>(count));
    if (count)
        std::memcpy(io_data->GetBuffer(), bytes.data() + offset, count);
    return variable && offset + count < bytes.size();
}

class MemoryResult : public Talvik::DSI::IResult {
public:
    // Claims more data while delivering no bytes, for every piece.
    enum Fault { NONE, CLAIMS_MORE_WITHOUT_BYTES };

    explicit MemoryResult(Talvik::DSI::IConnection& in_connection) : m_connection(in_connection) {}

    // in_encoding < 0 keeps the type's default encoding.
    void AddColumn(int16_t in_sqlType, int in_encoding = -1, uint32_t in_length = 0)
    {
        Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata> metadata(
            m_connection.GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
                in_sqlType, false, Talvik::Support::TDW_BUFFER_OWNED));
        if (in_encoding >= 0)
            metadata->SetEncoding(static_cast<Talvik::Support::EncodingType>(in_encoding));
        if (in_length)
            metadata->SetOctetLength(in_length);
        m_columns.AddColumn(Talvik::Support::AutoPtr<Talvik::DSI::IColumn>(
            new Talvik::DSI::DSIResultSetColumn(
                std::move(metadata), Talvik::Support::AutoPtr<Talvik::DSI::DSIColumnMetadata>(
                                         new Talvik::DSI::DSIColumnMetadata()))));
        m_faults.push_back(NONE);
        m_pieceLimits.push_back(-1);
    }
    void SetFault(uint16_t in_column, Fault in_fault) { m_faults[in_column] = in_fault; }
    // At most in_limit bytes per retrieval, whatever was asked (zero-based column).
    void SetPieceLimit(uint16_t in_column, int32_t in_limit) { m_pieceLimits[in_column] = in_limit; }

    std::vector<std::vector<Cell>> rows;
    int closed = 0;
    int moves = 0;
    std::vector<uint32_t> rowsetSizes;

    // Back to before the first row.
    void Rewind() { m_row = -1; }

    // Bulk fetch, when supported: each call delivers up to bulkCallLimit of
    // the rows asked for, to each processor in segments of at most
    // segmentRows cells that point into the rows' bytes. runTasks, when set,
    // runs the per-column tasks of a call (on worker threads); else they run
    // in order on the calling thread.
    bool bulkSupported = false;
    uint32_t bulkCallLimit = UINT32_MAX;
    uint32_t segmentRows = UINT32_MAX;
    std::function<void(std::vector<std::function<void()>>&)> runTasks;
    std::vector<std::set<uint32_t>> bulkAsked;
    int bulkCalls = 0;

    uint32_t BulkFetch(uint32_t in_rowCount,
                       const std::vector<Talvik::DSI::IBulkProcessor*>& in_processors) override
    {
        ++bulkCalls;
        const size_t first = static_cast<size_t>(m_row + 1);
        const size_t left = first < rows.size() ? rows.size() - first : 0;
        const uint32_t count = static_cast<uint32_t>(
            std::min<size_t>(left, std::min(in_rowCount, bulkCallLimit)));
        std::vector<std::function<void()>> tasks;
        for (Talvik::DSI::IBulkProcessor* processor : in_processors) {
            tasks.push_back([this, processor, first, count] {
                const uint16_t column = processor->GetColumnIndex();
                std::vector<Talvik::Support::DataLengthColumn> cells;
                for (uint32_t done = 0; done < count;) {
                    const uint32_t n = std::min(count - done, segmentRows);
                    cells.clear();
                    for (uint32_t i = 0; i < n; ++i) {
                        const Cell& cell = rows[first + done + i].at(column);
                        cells.push_back(
                            {cell ? cell->data() : nullptr,
                             cell ? static_cast<int32_t>(cell->size())
                                  : Talvik::Support::COLSEG_NULL_LENGTH});
                    }
                    Talvik::Support::AbstractColumnSegment segment;
                    segment.m_kind = Talvik::Support::COLSEG_DATA_LENGTH;
                    segment.m_rowCount = n;
                    segment.m_cells = cells.data();
                    processor->Process(segment);
                    done += n;
                }
            });
        }
        if (count > 0) {
            if (runTasks) {
                runTasks(tasks);
            } else {
                for (std::function<void()>& task : tasks)
                    task();
            }
        }
        m_row = count > 0 ? m_row + count : static_cast<int64_t>(rows.size());
        return count;
    }
    // 1: a data-store error, 2: any other exception.
    int failClose = 0;
    void CloseCursor() override
    {
        ++closed;
        if (failClose == 1)
            throw Talvik::Support::ErrorException(Talvik::Support::DIAG_GENERAL_ERROR,
                                                  Talvik::Support::ODBC_ERROR,
                                                  Talvik::Support::talvik_wstring("GenErr"));
        if (failClose == 2)
            throw std::runtime_error("close failed");
    }
    void SetDataNeeded(uint16_t, bool) override {}
    bool GetDataNeeded(uint16_t) override { return true; }
    using IResult::RetrieveData;
    bool RetrieveData(uint16_t in_column, Talvik::Support::SqlData* io_data, int32_t in_offset,
                      int32_t in_maxSize) override
    {
        const Cell& cell = rows.at(static_cast<size_t>(m_row)).at(in_column);
        if (cell && m_faults[in_column] == CLAIMS_MORE_WITHOUT_BYTES) {
            io_data->SetLength(0);
            return true;
        }
        return CopyCellPiece(cell, io_data, in_offset, in_maxSize, m_pieceLimits[in_column]);
    }
    void MarkCell(uint16_t) override {}
    Talvik::DSI::DSIResultType GetResultType() override
    {
        return Talvik::DSI::RESULT_SET;
    }
    bool HasRowCount() override { return false; }
    Talvik::DSI::IColumns* GetSelectColumns() override { return &m_columns; }
    bool IsBulkFetchSupported(std::set<uint32_t>& in_columns) override
    {
        bulkAsked.push_back(in_columns);
        return bulkSupported;
    }
    void SetCursorType(Talvik::DSI::DSICursorType) override {}
    void SetFetchRowsetSize(uint32_t in_size) override { rowsetSizes.push_back(in_size); }
    bool Move(Talvik::DSI::DSIDirection, int32_t) override
    {
        ++moves;
        if (m_row + 1 >= static_cast<int64_t>(rows.size())) {
            m_row = static_cast<int64_t>(rows.size());
            return false;
        }
        ++m_row;
        return true;
    }
    // Positions on a row directly (for the output converter tests).
    void Position(size_t in_row) { m_row = static_cast<int64_t>(in_row); }

private:
    Talvik::DSI::IConnection& m_connection;
    Talvik::DSI::DSIResultSetColumns m_columns;
    std::vector<Fault> m_faults;
    std::vector<int32_t> m_pieceLimits;
    int64_t m_row = -1;
};

}  // namespace odbctest

#include "PGOResultSetBulk.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <string>

#include "CustomDataTypes/PGOConverterUtilities.h"
#include "DSDirectoryUtils.h"
#include "DSIException.h"
#include "IBulkProcessor.h"
#include "IColumn.h"
#include "PGOCellTexts.h"
#include "PGOClient.h"
#include "PGOColumnCache.h"
#include "PGOParametericResultT.h"
#include "PGOResultSet.h"
#include "PGOSettings.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

using Support::AbstractColumnSegment;
using Support::DataLengthColumn;

const uint32_t BOOL_OID = 16;
const uint32_t MONEY_OID = 790;
const uint32_t TIMESTAMPTZ_OID = 1184;
const uint32_t TIMETZ_OID = 1266;
// Below this many rows a rowset is converted on the fetching thread: handing
// the cells of a rowset to workers costs more than converting them. Measured
// with bench/bulk (eight character columns): the pool takes 3.7-5x the
// fetching thread's time at 256 rows, 1.7-1.9x at 1,000, 1.0-1.6x at 2,000,
// 0.9-1.0x at 4,000 and 0.6-0.7x at 10,000.
const uint32_t PARALLEL_ROWS = 4096;
// The most cells (rows times bound columns) of the builders a result leaves
// for the next result of its row description.
const size_t KEPT_BUILDER_CELLS = 16384;

using namespace PGOCellTexts;

// How far ahead of the walk a column's cells are asked for.
const ptrdiff_t PREFETCH_ROWS = 16;

// A cell as the iterators give it: NULL, or text and length.
struct CellText {
    const char* m_text;
    int32_t m_length;  // COLSEG_NULL_LENGTH for NULL
};

// The server result's row table (whole-result mode), taken when the builder
// is made: a row is an array of cells, -1 length for NULL.
class TupleColumnarIterator {
public:
    TupleColumnarIterator(PGOResultSet& in_resultSet, int16_t in_column) : m_column(in_column)
    {
        pg_result* result = in_resultSet.GetResult();
        m_start = result ? PQgetRowIter(result) : nullptr;
        m_end = m_start ? m_start + PQntuples(result) : nullptr;
        m_position = m_start;
    }
    void Position(uint32_t in_firstRow)
    {
        const size_t rows = static_cast<size_t>(m_end - m_start);
        m_position = m_start + std::min<size_t>(in_firstRow, rows);
    }
    bool AtEnd() const { return m_position == m_end; }
    CellText Take()
    {
        // Rows lie far apart in the result: asking for a later row's cell
        // (and, once that cell is near, for its text) keeps their loads from
        // stalling the walk and the conversion after it.
        if (m_end - m_position > 2 * PREFETCH_ROWS) {
            __builtin_prefetch(&m_position[2 * PREFETCH_ROWS][m_column]);
            __builtin_prefetch(m_position[PREFETCH_ROWS][m_column].value);
        }
        const pg_cell& cell = (*m_position++)[m_column];
        return cell.length < 0 ? CellText{cell.value, Support::COLSEG_NULL_LENGTH}
                               : CellText{cell.value, cell.length};
    }

private:
    pg_cell** m_start;
    pg_cell** m_end;
    pg_cell** m_position;
    int16_t m_column;
};

// The result set's copied rows (copied-rows mode).
class StringVectorColumnarIterator {
public:
    StringVectorColumnarIterator(PGOResultSet& in_resultSet, int16_t in_column)
        : m_rows(&in_resultSet.GetCopiedRows()),
          m_position(0),
          m_column(static_cast<size_t>(in_column))
    {
    }
    void Position(uint32_t in_firstRow)
    {
        m_position = std::min<size_t>(in_firstRow, m_rows->size());
    }
    bool AtEnd() const { return m_position >= m_rows->size(); }
    CellText Take()
    {
        const pg_cell cell = m_rows->Cell(m_position++, m_column);
        return cell.length < 0 ? CellText{cell.value, Support::COLSEG_NULL_LENGTH}
                               : CellText{cell.value, cell.length};
    }

private:
    const PGOCopiedRows* m_rows;
    size_t m_position;
    size_t m_column;
};

bool BeginsWith(const CellText& in_cell, const char* in_prefix, int32_t in_length)
{
    return in_cell.m_length >= in_length && std::memcmp(in_cell.m_text, in_prefix, in_length) == 0;
}

DataLengthColumn Constant(const char* in_text, size_t in_size)
{
    return DataLengthColumn{in_text, static_cast<int32_t>(in_size - 1)};
}

// The cell builders of StringColumnSegmentBuilder: Build gives a row's pair,
// Clear forgets what the builder kept for the rows of the last populate.
struct StatelessCells {
    void Clear() {}
};

struct CellBuilder : StatelessCells {
    static DataLengthColumn Build(const CellText& in_cell)
    {
        return DataLengthColumn{in_cell.m_text, in_cell.m_length};
    }
};

struct BoolAsCharCellBuilder : StatelessCells {
    static DataLengthColumn Build(const CellText& in_cell)
    {
        const bool isTrue =
            in_cell.m_length > 0 && (in_cell.m_text[0] == '1' || in_cell.m_text[0] == 't');
        return isTrue ? Constant(BOOL_TRUE, sizeof BOOL_TRUE)
                      : Constant(BOOL_FALSE, sizeof BOOL_FALSE);
    }
};

template <bool Timestamp>
struct DateTimeCellBuilder : StatelessCells {
    static DataLengthColumn Build(const CellText& in_cell)
    {
        if (BeginsWith(in_cell, "infi", 4))
            return Timestamp ? Constant(TIMESTAMP_INFINITY, sizeof TIMESTAMP_INFINITY)
                             : Constant(DATE_INFINITY, sizeof DATE_INFINITY);
        if (BeginsWith(in_cell, "-inf", 4))
            return Timestamp ? Constant(TIMESTAMP_MINUS_INFINITY, sizeof TIMESTAMP_MINUS_INFINITY)
                             : Constant(DATE_MINUS_INFINITY, sizeof DATE_MINUS_INFINITY);
        return DataLengthColumn{in_cell.m_text, in_cell.m_length};
    }
};

// A time or timestamp with time zone without its zone offset, as row by row
// reads it. The cell stays as it is (row by row rewrites it in place and
// shortens it, which a bulk walk cannot do for the row-by-row reads after
// it): a timestamp whose " BC" follows the offset is rebuilt in the
// builder's own storage, kept until the next populate.
template <bool Timestamp>
struct ZonedCellBuilder {
    DataLengthColumn Build(const CellText& in_cell)
    {
        if (Timestamp) {
            const DataLengthColumn infinity = DateTimeCellBuilder<true>::Build(in_cell);
            if (infinity.m_data != in_cell.m_text)
                return infinity;
        }
        const PGOConverterUtilities::ZoneOffset zone =
            PGOConverterUtilities::FindZoneOffset(in_cell.m_text, in_cell.m_length, Timestamp);
        const int32_t after = zone.m_at + zone.m_length;
        if (zone.m_length == 0)
            return DataLengthColumn{in_cell.m_text, in_cell.m_length};
        if (after == in_cell.m_length)
            return DataLengthColumn{in_cell.m_text, zone.m_at};
        m_rebuilt.emplace_back(in_cell.m_text, static_cast<size_t>(zone.m_at));
        m_rebuilt.back().append(in_cell.m_text + after, static_cast<size_t>(in_cell.m_length - after));
        return DataLengthColumn{m_rebuilt.back().data(), static_cast<int32_t>(m_rebuilt.back().size())};
    }
    void Clear() { m_rebuilt.clear(); }

    // A deque: the texts stay put as more are added.
    std::deque<std::string> m_rebuilt;
};

// The segment of one kind and the iterator over the column's cells.
template <class Iterator>
class IteratedColumnSegmentBuilder : public ColumnSegmentBuilder {
public:
    IteratedColumnSegmentBuilder(PGOResultSet& in_resultSet, int16_t in_column, uint32_t in_kind)
        : m_iterator(in_resultSet, in_column),
          m_column(in_column)
    {
        m_segment.m_kind = in_kind;
        m_segment.m_rowCount = 0;
        m_segment.m_cells = nullptr;
    }
    const AbstractColumnSegment* GetPopulatedColumnSegment() const override { return &m_segment; }
    void Rebind(PGOResultSet& in_resultSet) override
    {
        m_iterator = Iterator(in_resultSet, m_column);
        m_segment.m_rowCount = 0;
        m_segment.m_cells = nullptr;
        this->m_rowsPopulated = 0;
    }

protected:
    AbstractColumnSegment m_segment;
    Iterator m_iterator;
    int16_t m_column;
};

// One (data, length) pair per row, pointing into the cells (no copy).
template <class Iterator, class Cells>
class StringColumnSegmentBuilder : public IteratedColumnSegmentBuilder<Iterator> {
public:
    StringColumnSegmentBuilder(PGOResultSet& in_resultSet, int16_t in_column)
        : IteratedColumnSegmentBuilder<Iterator>(in_resultSet, in_column,
                                                 Support::COLSEG_DATA_LENGTH)
    {
    }
    void PopulateColumnSegment() override
    {
        m_pairs.resize(this->m_rowsWanted);
        m_cells.Clear();
        this->m_iterator.Position(this->m_firstRow);
        uint32_t filled = 0;
        while (filled < this->m_rowsWanted && !this->m_iterator.AtEnd()) {
            const CellText cell = this->m_iterator.Take();
            m_pairs[filled++] = cell.m_length == Support::COLSEG_NULL_LENGTH
                                    ? DataLengthColumn{cell.m_text, Support::COLSEG_NULL_LENGTH}
                                    : m_cells.Build(cell);
        }
        this->m_rowsPopulated = filled;
        this->m_segment.m_rowCount = filled;
        this->m_segment.m_cells = m_pairs.data();
    }

private:
    std::vector<DataLengthColumn> m_pairs;
    Cells m_cells;
};

// One value byte (1 for a text beginning with "t") and one length per row.
template <class Iterator>
class BitColumnSegmentBuilder : public IteratedColumnSegmentBuilder<Iterator> {
public:
    BitColumnSegmentBuilder(PGOResultSet& in_resultSet, int16_t in_column)
        : IteratedColumnSegmentBuilder<Iterator>(in_resultSet, in_column, Support::COLSEG_STRIDED)
    {
    }
    void PopulateColumnSegment() override
    {
        m_values.resize(this->m_rowsWanted, 0);
        m_lengths.resize(this->m_rowsWanted);
        this->m_iterator.Position(this->m_firstRow);
        uint32_t filled = 0;
        while (filled < this->m_rowsWanted && !this->m_iterator.AtEnd()) {
            const CellText cell = this->m_iterator.Take();
            if (cell.m_length == Support::COLSEG_NULL_LENGTH) {
                m_lengths[filled] = Support::COLSEG_NULL_LENGTH;
            } else {
                m_values[filled] = cell.m_length > 0 && cell.m_text[0] == 't' ? 1 : 0;
                m_lengths[filled] = 1;
            }
            ++filled;
        }
        this->m_rowsPopulated = filled;
        this->m_segment.m_rowCount = filled;
        this->m_segment.m_strided =
            AbstractColumnSegment::Strided{m_values.data(), 1, m_lengths.data(), 4};
    }

private:
    std::vector<int32_t> m_lengths;
    std::vector<unsigned char> m_values;
};

template <class Iterator>
ColumnSegmentBuilder* BuildForIterator(PGOResultSet& in_resultSet,
                                       const Support::SqlTypeMetadata& in_metadata,
                                       int16_t in_column)
{
    const int type = in_metadata.GetTDWType();
    const uint32_t oid = in_resultSet.GetColumnOids()[static_cast<size_t>(in_column)];
    switch (type) {
    case Support::TDW_SQL_TYPE_TIMESTAMP:
        if (oid == TIMESTAMPTZ_OID)
            return new StringColumnSegmentBuilder<Iterator, ZonedCellBuilder<true>>(in_resultSet,
                                                                                    in_column);
        return new StringColumnSegmentBuilder<Iterator, DateTimeCellBuilder<true>>(in_resultSet,
                                                                                   in_column);
    case Support::TDW_SQL_TYPE_TIME:
        if (oid == TIMETZ_OID)
            return new StringColumnSegmentBuilder<Iterator, ZonedCellBuilder<false>>(in_resultSet,
                                                                                     in_column);
        break;
    case Support::TDW_SQL_TYPE_DATE:
        return new StringColumnSegmentBuilder<Iterator, DateTimeCellBuilder<false>>(in_resultSet,
                                                                                    in_column);
    case Support::TDW_SQL_BIT:
        return new BitColumnSegmentBuilder<Iterator>(in_resultSet, in_column);
    default:
        break;
    }
    const bool text = (type >= Support::TDW_SQL_CHAR && type <= Support::TDW_SQL_WLONGVARCHAR) ||
                      (type >= Support::TDW_SQL_BINARY && type <= Support::TDW_SQL_DECIMAL) ||
                      (type >= Support::TDW_SQL_SSMALLINT && type <= Support::TDW_SQL_DOUBLE) ||
                      type == Support::TDW_SQL_TYPE_TIME || type == Support::TDW_SQL_GUID;
    if (!text)
        return nullptr;
    // The server's boolean typed as character (booleans read as characters).
    if (oid == BOOL_OID)
        return new StringColumnSegmentBuilder<Iterator, BoolAsCharCellBuilder>(in_resultSet,
                                                                               in_column);
    return new StringColumnSegmentBuilder<Iterator, CellBuilder>(in_resultSet, in_column);
}

}  // namespace

ColumnSegmentBuilder* BuildColumnSegment(PGOResultSet& in_resultSet, int in_execType,
                                         const Support::SqlTypeMetadata& in_metadata,
                                         int16_t in_column)
{
    if (in_execType == PGO_EXEC_COPIED_ROWS)
        return BuildForIterator<StringVectorColumnarIterator>(in_resultSet, in_metadata, in_column);
    return BuildForIterator<TupleColumnarIterator>(in_resultSet, in_metadata, in_column);
}

void BulkConversionTask::Run()
{
    m_builder.SetFirstRow(m_firstRow);
    m_builder.SetRowsWanted(m_rowsWanted);
    m_builder.PopulateColumnSegment();
    m_processor.Process(*m_builder.GetPopulatedColumnSegment());
}

void PGOResultSet::BulkStateDeleter::operator()(PGOBulkFetchState* in_state) const
{
    delete in_state;
}

void PGOBulkStateDeleter::operator()(PGOBulkFetchState* in_state) const { delete in_state; }

void PGOResultSet::KeepBulkStateWithShape()
{
    if (!m_bulk || !m_shape)
        return;
    // Builders of large rowsets hold large cell arrays: those go with the result.
    size_t cells = 0;
    for (const std::unique_ptr<ColumnSegmentBuilder>& builder : m_bulk->m_columnSegmentBuilders)
        if (builder)
            cells += builder->GetMostRowsWanted();
    if (cells > KEPT_BUILDER_CELLS)
        return;
    // The workers stop with the result; a later result starts its own.
    m_bulk->m_bulkPool.reset();
    m_bulk->m_workersTried = false;
    m_shape->m_bulk.reset(m_bulk.release());
}

bool PGOResultSet::TakeShapeBuilders(const std::set<uint32_t>& in_columns, int in_execType,
                                     std::vector<std::unique_ptr<ColumnSegmentBuilder>>& out_builders)
{
    if (!m_shape || !m_shape->m_bulk)
        return false;
    std::unique_ptr<PGOBulkFetchState, PGOBulkStateDeleter> kept(std::move(m_shape->m_bulk));
    std::vector<std::unique_ptr<ColumnSegmentBuilder>>& builders = kept->m_columnSegmentBuilders;
    // Builders of exactly these columns, for the same fetch mode.
    if (kept->m_execType != in_execType || builders.size() != *in_columns.rbegin() + 1)
        return false;
    size_t count = 0;
    for (const std::unique_ptr<ColumnSegmentBuilder>& builder : builders)
        count += builder ? 1 : 0;
    if (count != in_columns.size())
        return false;
    for (uint32_t column : in_columns)
        if (!builders[column])
            return false;
    for (uint32_t column : in_columns)
        builders[column]->Rebind(*this);
    out_builders = std::move(builders);
    if (!m_bulk)
        m_bulk.reset(kept.release());
    return true;
}

bool PGOResultSet::IsBulkFetchSupported(std::set<uint32_t>& in_columns)
{
    // The fetch mode: only the whole result keeps its row table, only the
    // copied-rows mode copies rows. Streamed rows and cursor blocks refuse.
    const int execType = m_rowIter ? PGO_EXEC_WHOLE_RESULT
                         : (m_client && m_client->GetSettings().m_useMultipleStatements &&
                            !m_client->GetSettings().m_singleRowMode)
                             ? PGO_EXEC_COPIED_ROWS
                             : -1;
    if (in_columns.empty() || m_hasLongBinaryColumn || execType < 0 ||
        *in_columns.rbegin() >= m_columnOids.size())
        return false;
    // Money is rewritten to decimal text cell by cell when retrieved: row
    // by row keeps it the same text in both roads.
    for (uint32_t column : in_columns)
        if (m_columnOids[column] == MONEY_OID)
            return false;
    // The builders of the last result of this row description, or new ones.
    std::vector<std::unique_ptr<ColumnSegmentBuilder>> builders;
    if (!TakeShapeBuilders(in_columns, execType, builders)) {
        builders.resize(*in_columns.rbegin() + 1);
        for (uint32_t column : in_columns) {
            builders[column].reset(BuildColumnSegment(
                *this, execType, *m_columns.GetColumn(static_cast<uint16_t>(column))->GetMetadata(),
                static_cast<int16_t>(column)));
            if (!builders[column])
                return false;
        }
    }
    if (!m_bulk)
        m_bulk.reset(new PGOBulkFetchState());
    // The old workers stop before new builders are taken.
    m_bulk->m_bulkPool.reset();
    m_bulk->m_workersTried = false;
    m_bulk->m_columnSegmentBuilders = std::move(builders);
    m_bulk->m_bulkTaskCount = static_cast<uint32_t>(in_columns.size());
    m_bulk->m_execType = execType;
    return true;
}

uint32_t PGOResultSet::BulkFetch(uint32_t in_rowCount,
                                 const std::vector<DSI::IBulkProcessor*>& in_processors)
{
    if (!m_bulk)
        return DSISimpleResultSet::BulkFetch(in_rowCount, in_processors);
    PGOBulkFetchState& bulk = *m_bulk;
    // Rows already taken, by Move or earlier bulk calls.
    const uint32_t first = bulk.m_execType == PGO_EXEC_WHOLE_RESULT ? m_nextRowIndex
                           : m_isMoved                              ? m_movedCount + 1
                                                                    : 0;
    uint32_t rows = in_rowCount;
    if (m_maxRows != 0 && m_maxRows - std::min(m_maxRows, first) < rows)
        rows = m_maxRows - std::min(m_maxRows, first);
    // The whole result is gone once its later results were read.
    if (bulk.m_execType == PGO_EXEC_WHOLE_RESULT && !m_result)
        rows = 0;
    if (rows > 0) {
        // One processor per accepted column: two tasks never share a builder.
        auto refuse = [] {
            TALVIK_THROW(DSI::DSIException(Support::DIAG_GENERAL_ERROR,
                                           Support::talvik_wstring(L"InvalidOperation")));
        };
        if (in_processors.size() != bulk.m_bulkTaskCount)
            refuse();
        std::vector<ColumnSegmentBuilder*>& builders = bulk.m_callBuilders;
        std::vector<bool>& taken = bulk.m_taken;
        builders.clear();
        builders.reserve(in_processors.size());
        taken.assign(bulk.m_columnSegmentBuilders.size(), false);
        for (DSI::IBulkProcessor* processor : in_processors) {
            const uint16_t column = processor->GetColumnIndex();
            if (column >= taken.size() || taken[column] || !bulk.m_columnSegmentBuilders[column])
                refuse();
            taken[column] = true;
            builders.push_back(bulk.m_columnSegmentBuilders[column].get());
        }
        if (rows >= PARALLEL_ROWS && bulk.m_bulkTaskCount > 1 && !bulk.m_workersTried) {
            // Reading the processors online costs a file read: once per result.
            bulk.m_workersTried = true;
            const uint32_t cores = static_cast<uint32_t>(
                std::max(1, DriverSupport::DSPlatformUtils::GetNumberOfCores()));
            if (cores > 1)
                bulk.m_bulkPool.reset(new DriverSupport::SizeBoundedThreadPool<BulkConversionTask>(
                    std::min(bulk.m_bulkTaskCount, cores)));
        }
        if (rows >= PARALLEL_ROWS && bulk.m_bulkPool) {
            DriverSupport::SizeBoundedThreadPool<BulkConversionTask>& pool = *bulk.m_bulkPool;
            pool.SetPendingTaskCount(static_cast<int32_t>(bulk.m_bulkTaskCount));
            for (size_t i = 0; i < in_processors.size(); ++i)
                pool.PostTask(new BulkConversionTask(*builders[i], *in_processors[i], rows, first));
            pool.WaitForBatch();
        } else {
            // On this thread, as a pool would run them: every column is
            // converted, and the first failure is raised after the last.
            std::exception_ptr failure;
            for (size_t i = 0; i < in_processors.size(); ++i) {
                try {
                    BulkConversionTask(*builders[i], *in_processors[i], rows, first).Run();
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
            if (failure)
                std::rethrow_exception(failure);
        }
        // Every builder of the call populated the same rows.
        rows = builders.back()->GetRowsPopulated();
    }
    m_nextRowIndex = first + rows;
    if (rows > 0) {
        // A Move after this call takes the row after the last one delivered.
        m_isMoved = true;
        m_movedCount = m_nextRowIndex - 1;
    }
    m_bulkRows = rows;
    // Fewer rows than asked: the rows (or the row limit) ran out, and the
    // result ends as a Move at its end ends it.
    if (rows < in_rowCount)
        Move(DSI::DSI_DIR_NEXT, 0);
    else if (rows > 0)
        ReleaseIfNothingLeft();
    return rows;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

// Bulk fetch of a result set: per accepted column a segment builder that
// points the cells of the next rows into the server result's text (or the
// copied rows), and a conversion task per column and call that fills the
// segment and hands it to the column's bulk processor, on the result's pool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SizeBoundedThreadPool.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"

struct pg_cell;

namespace Talvik {
namespace Support {
class SqlTypeMetadata;
}  // namespace Support
namespace DSI {
class IBulkProcessor;
}  // namespace DSI

namespace PostgreSQLODBC {

class PGOResultSet;

class ColumnSegmentBuilder {
public:
    virtual ~ColumnSegmentBuilder() {}

    // The segment the last population filled.
    virtual const Support::AbstractColumnSegment* GetPopulatedColumnSegment() const = 0;
    // Fills the segment with up to rows-wanted cells from the first row on.
    virtual void PopulateColumnSegment() = 0;

    // Reads the cells of the same column of another result of the same row
    // description from now on.
    virtual void Rebind(PGOResultSet& in_resultSet) = 0;

    void SetRowsWanted(uint32_t in_rows)
    {
        m_rowsWanted = in_rows;
        if (in_rows > m_mostRowsWanted)
            m_mostRowsWanted = in_rows;
    }
    // The most rows a population was asked for: what its cell storage holds.
    uint32_t GetMostRowsWanted() const { return m_mostRowsWanted; }
    void SetFirstRow(uint32_t in_row) { m_firstRow = in_row; }
    uint32_t GetRowsPopulated() const { return m_rowsPopulated; }

protected:
    uint32_t m_mostRowsWanted = 0;
    uint32_t m_rowsWanted = 0;
    uint32_t m_rowsPopulated = 0;
    uint32_t m_firstRow = 0;
};

// Makes the builder of one column for the fetch mode (2 whole result, 3
// copied rows); null for a type without one. Owned by the caller.
ColumnSegmentBuilder* BuildColumnSegment(PGOResultSet& in_resultSet, int in_execType,
                                         const Support::SqlTypeMetadata& in_metadata,
                                         int16_t in_column);

// One column of one bulk call, run on a worker of the pool.
class BulkConversionTask {
public:
    BulkConversionTask(ColumnSegmentBuilder& in_builder, DSI::IBulkProcessor& in_processor,
                       uint32_t in_rowsWanted, uint32_t in_firstRow)
        : m_builder(in_builder), m_processor(in_processor), m_rowsWanted(in_rowsWanted),
          m_firstRow(in_firstRow)
    {
    }
    void Run();

private:
    ColumnSegmentBuilder& m_builder;
    DSI::IBulkProcessor& m_processor;
    uint32_t m_rowsWanted;
    uint32_t m_firstRow;
};

// The accepted columns' builders (by column number, null elsewhere) and the
// worker pool, declared last so that it stops first. Small rowsets are
// converted on the fetching thread; the worker pool is started by the first
// rowset large enough to gain from it, so that a small result never pays for
// starting threads.
struct PGOBulkFetchState {
    std::vector<std::unique_ptr<ColumnSegmentBuilder>> m_columnSegmentBuilders;
    // Per call: the builder of each processor and the columns taken, kept
    // for their storage.
    std::vector<ColumnSegmentBuilder*> m_callBuilders;
    std::vector<bool> m_taken;
    std::unique_ptr<DriverSupport::SizeBoundedThreadPool<BulkConversionTask>> m_bulkPool;
    uint32_t m_bulkTaskCount = 0;
    bool m_workersTried = false;
    int m_execType = -1;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

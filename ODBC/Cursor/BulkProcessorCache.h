// BulkProcessorCache: what a statement keeps of its last cursor for its next
// result: the cursor itself, closed and without its result, and its bulk
// processors. A processor is taken again only for
// a column whose converter would be made from the same inputs: the column's
// type metadata and the bound C type's metadata as the converter factory
// reads them, the column index and the diagnostics it posts into. Its
// buffers are pointed at the new rowset's as for any rowset.
//
// Where a cursor would delete its processors (when they go stale, and when it
// is destroyed) and a new cursor would make them all again, the statement
// keeps them instead; it deletes them when it goes itself. The rowsets,
// statuses and diagnostics are the same: a processor whose key differs in
// any field (BulkProcessorKey) is made anew. What it saves, per statement
// through unixODBC under callgrind (bench/odbc/statement_cost.sh, release
// build): "direct" (a cursor per "select 1") 16,603 instructions and 6 heap
// allocations with the kept cursor, 19,717 and 15 without; "rowset" (10 rows
// into two bound columns) 27,024 and 8 with the kept processors, 28,350 and
// 14 when every cursor makes its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

#include "SqlToCBulkConverterWrapper.h"

namespace Talvik {
namespace Support {
class SqlTypeMetadataFactory;
}  // namespace Support
namespace DSI {
class ISqlToCBulkConverterFactory;
}  // namespace DSI

namespace ODBC {

class DiagManager;
class Cursor;

// What a processor's converter is made from.
struct BulkProcessorKey {
    const std::type_info* m_sqlClass = nullptr;
    const std::type_info* m_cClass = nullptr;
    const Support::SqlTypeMetadataFactory* m_sqlFactory = nullptr;
    const DSI::ISqlToCBulkConverterFactory* m_factory = nullptr;
    const DiagManager* m_diagMgr = nullptr;
    uint32_t m_sqlLength = 0;
    uint32_t m_sqlOctetLength = 0;
    uint32_t m_sqlColumnSize = 0;
    uint32_t m_sqlRadix = 0;
    uint32_t m_cLength = 0;
    uint32_t m_cOctetLength = 0;
    int32_t m_cFixedCapacity = 0;
    int32_t m_sqlTdwType = 0;
    int32_t m_cTdwType = 0;
    int32_t m_sqlEncoding = 0;
    int32_t m_cEncoding = 0;
    uint16_t m_columnIndex = 0;
    int16_t m_sqlType = 0;
    int16_t m_sqlDataSourceType = 0;
    int16_t m_sqlIntervalCode = 0;
    int16_t m_sqlPrecision = 0;
    int16_t m_sqlScale = 0;
    int16_t m_cSqlCType = 0;
    int16_t m_cPrecision = 0;
    int16_t m_cScale = 0;
    bool m_sqlUnsigned = false;
    bool m_sqlWide = false;
    bool m_sqlFixedPrecScale = false;
    bool m_cFixedLength = false;

    bool operator==(const BulkProcessorKey& in_other) const;
};

class BulkProcessorCache {
public:
    BulkProcessorCache();
    ~BulkProcessorCache();

    // The kept cursor (the cache no longer holds it), or null.
    std::unique_ptr<Cursor> TakeSpareCursor();
    // Keeps a retired cursor in place of the one kept so far.
    void KeepSpareCursor(std::unique_ptr<Cursor> in_cursor);

    // The kept processor made from in_key (the cache no longer holds it), or
    // null. The processors are kept in column order: in_position, the
    // processor's place in the new list, is looked at first.
    std::unique_ptr<SqlToCBulkConverterWrapper> Take(const BulkProcessorKey& in_key,
                                                     size_t in_position)
    {
        if (in_position < m_entries.size()) {
            Entry& entry = m_entries[in_position];
            if (entry.second && entry.first == in_key)
                return std::move(entry.second);
        }
        for (Entry& entry : m_entries) {
            if (entry.second && entry.first == in_key)
                return std::move(entry.second);
        }
        return nullptr;
    }

    // Keeps these processors in place of the ones kept so far.
    void Replace(std::vector<BulkProcessorKey>& io_keys,
                 std::vector<std::unique_ptr<SqlToCBulkConverterWrapper>>& io_processors)
    {
        m_entries.clear();
        for (size_t i = 0; i < io_processors.size() && i < io_keys.size(); ++i)
            m_entries.emplace_back(io_keys[i], std::move(io_processors[i]));
        io_keys.clear();
        io_processors.clear();
    }

    // The bound columns last asked of a result, kept to be asked again
    // without being built again.
    std::set<uint32_t>& GetColumns() { return m_columns; }

private:
    typedef std::pair<BulkProcessorKey, std::unique_ptr<SqlToCBulkConverterWrapper>> Entry;
    BulkProcessorCache(const BulkProcessorCache&) = delete;
    BulkProcessorCache& operator=(const BulkProcessorCache&) = delete;

    std::vector<Entry> m_entries;
    std::set<uint32_t> m_columns;
    std::unique_ptr<Cursor> m_spareCursor;
};

}  // namespace ODBC
}  // namespace Talvik

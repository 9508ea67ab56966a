// Typed result columns kept between the results of one session, so that a
// re-execution whose row description is unchanged does not type its columns
// anew. A result takes the columns out while it lives and gives them back when
// it goes: one result at a time owns a set of columns, and no column is ever
// changed after its result typed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DSCharBaseDataType.h"
#include "WireClient.h"

namespace Talvik {
namespace DSI {
class DSIColumnMetadata;
class IColumn;
}  // namespace DSI

namespace PostgreSQLODBC {

class PGOResultColumn;
struct PGOBulkFetchState;
struct PGOBulkStateDeleter {
    void operator()(PGOBulkFetchState* in_state) const;
};

// The columns typed from one row description, with what they were typed
// from. Owns the columns.
struct PGOColumnShape {
    // What typing reads of one field besides its texts.
    struct Field {
        Oid m_typeOid;
        Oid m_tableOid;
        int m_tableColumn;
        int m_format;
        int m_typeModifier;
        int m_nullable;
        int m_incrementable;
    };

    PGOColumnShape() = default;
    ~PGOColumnShape();
    PGOColumnShape(const PGOColumnShape&) = delete;
    PGOColumnShape& operator=(const PGOColumnShape&) = delete;

    // Records the row description of in_result (typed with these options;
    // in_nullExtends: the statement's text may null its tables' columns).
    void Describe(const pg_result* in_result, bool in_extended, bool in_isODBC3,
                  uint64_t in_metadataGeneration, bool in_nullExtends = false);
    // True when the columns were typed from exactly this row description with
    // these options.
    bool Matches(const pg_result* in_result, bool in_extended, bool in_isODBC3,
                 uint64_t in_metadataGeneration, bool in_nullExtends = false) const;

    std::vector<Field> m_fields;
    // Each field's name (and, with the extended description, its schema,
    // table, base column and catalog names), each ending in a NUL.
    std::string m_texts;
    uint64_t m_metadataGeneration = 0;
    bool m_extended = false;
    bool m_isODBC3 = false;
    bool m_nullExtends = false;

    // The typed columns and what the result derived from them.
    std::vector<DSI::IColumn*> m_columns;
    std::vector<DSI::DSIColumnMetadata*> m_columnMetadata;
    std::vector<uint32_t> m_columnTypes;
    std::vector<int32_t> m_columnFormats;
    std::vector<uint32_t> m_columnOids;
    bool m_hasLongBinaryColumn = false;
    // Empty; the room of a result's own lists, for the next result of the shape.
    std::vector<PGOResultColumn*> m_resultColumns;
    std::vector<unsigned char> m_dataNeeded;
    // The holder type each column last met, for the next result's lookups.
    std::vector<DriverSupport::DSCharHolderLookup> m_charHolders;
    // The bulk builders the last result made for its bound columns, without
    // workers; they read no cells until bound to the next result.
    std::unique_ptr<PGOBulkFetchState, PGOBulkStateDeleter> m_bulk;
};

class PGOColumnCache {
public:
    // The shape typed from exactly this description, taken out of the cache;
    // null when there is none.
    std::unique_ptr<PGOColumnShape> Take(const pg_result* in_result, bool in_extended,
                                         bool in_isODBC3, uint64_t in_metadataGeneration,
                                         bool in_nullExtends = false);
    // Keeps the shape for a later result; the oldest goes when the cache is full.
    void Give(std::unique_ptr<PGOColumnShape> in_shape);

private:
    // Enough for a few statements of one connection used in turn.
    static const size_t MAX_SHAPES = 4;
    std::mutex m_lock;
    // Oldest first.
    std::vector<std::unique_ptr<PGOColumnShape>> m_shapes;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik

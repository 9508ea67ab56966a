/*
 * Expands one pair list twice: into a lookup from a (SQL, C) pair to its kind, and into the stores
 * that fill a range of the builder table, so a pair added to the list reaches both.
 */
#include "PGOSqlToCBulkBuilderFuncGenerator.h"

#include "CustomDataTypes/PGOFromTextBulkCells.h"
#include "PGOSqlToCBulkPairs.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// The builder of a pair by its kind (FROM_TEXT cells are filled by their
// source groups).
template <int S, int C, PGOBulkFunctorKind K>
struct CellBuilder {
    static constexpr DSI::SqlToCBulkBuilder Get()
    {
        // The discarded branch is not instantiated, so a FROM_TEXT pair needs no
        // PGOSqlToCBulkBuilder here.
        if constexpr (K == PGOBulkFunctorKind::FROM_TEXT)
            return nullptr;
        else
            return &PGOSqlToCBulkBuilder<S, C>::Builder;
    }
};

}  // namespace

bool PGOSqlToCBulkConverterFunctorMap::KindOf(int in_sqlType, int in_cType,
                                              PGOBulkFunctorKind& out_kind)
{
    struct Pair {
        int sqlType, cType;
        PGOBulkFunctorKind kind;
    };
#define PGO_BULK_KIND(S, C, K) {S, C, PGOBulkFunctorKind::K},
    static const Pair pairs[] = {PGO_SQLTOC_BULK_PAIRS(PGO_BULK_KIND)};
#undef PGO_BULK_KIND
    // out_kind is left untouched when no pair matches.
    for (const Pair& p : pairs) {
        if (p.sqlType == in_sqlType && p.cType == in_cType) {
            out_kind = p.kind;
            return true;
        }
    }
    return false;
}

void PGOSqlToCBulkBuilderFuncGenerator::FillBulkTable(
    int in_firstSqlType, int in_lastSqlType,
    DSI::SqlToCBulkBuilder (*io_rows)[DSI::SQLTOC_BULK_COLUMNS])
{
// Rows count from in_firstSqlType: if that is 4, SQL type 6 lands in io_rows[2]. Types outside the
// range are skipped.
#define PGO_BULK_STORE(S, C, K)                                              \
    if (S >= in_firstSqlType && S <= in_lastSqlType)                         \
        io_rows[S - in_firstSqlType][C] = CellBuilder<S, C, PGOBulkFunctorKind::K>::Get();
    // Must precede FillFromTextCells: these stores write nullptr into the FROM_TEXT cells and
    // would wipe its builders.
    PGO_SQLTOC_BULK_PAIRS(PGO_BULK_STORE)
#undef PGO_BULK_STORE
    // The server-text pairs, by their source groups.
    FillFromTextCells(in_firstSqlType, in_lastSqlType, io_rows);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

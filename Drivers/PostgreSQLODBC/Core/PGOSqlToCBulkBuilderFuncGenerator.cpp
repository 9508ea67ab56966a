#include "PGOSqlToCBulkBuilderFuncGenerator.h"

#include "CustomDataTypes/PGOFromTextBulkCells.h"
#include "PGOSqlToCBulkPairs.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

using Support::AutoPtr;
using Support::ISqlToCBulkConverter;

template <int S, int C>
using CharacterBuilder =
    DSI::Impl::SqlToCBulkBuilderFuncGenerator<true, S, C, PGOSqlToCBulkConverterFunctorMap,
                                              DSI::Impl::DSISqlToCBulkConverterWrapperMap,
                                              Support::CharToCharIdentEncCvtFunctor,
                                              Support::CharToFromWCharCvtFunctor>;

// The 34 text-target cells of the text-held types share one builder.
AutoPtr<ISqlToCBulkConverter> TextTargetBuilder(DSI::IConnection&,
                                                const Support::SqlTypeMetadata& in_source,
                                                const Support::SqlCTypeMetadata& in_target)
{
    return Support::MakeTextCopyBulkConverter(in_source, in_target);
}

// The builder of a pair by its kind (FROM_TEXT cells are filled by their
// source groups).
template <int S, int C, PGOBulkFunctorKind K>
struct CellBuilder {
    static constexpr DSI::SqlToCBulkBuilder Get() { return nullptr; }
};
template <int S, int C>
struct CellBuilder<S, C, PGOBulkFunctorKind::CHARACTER> {
    static constexpr DSI::SqlToCBulkBuilder Get() { return &CharacterBuilder<S, C>::Builder; }
};
template <int S, int C>
struct CellBuilder<S, C, PGOBulkFunctorKind::GENERIC> {
    static constexpr DSI::SqlToCBulkBuilder Get() { return &DSI::Impl::GenericBulkBuilder; }
};
template <int S, int C>
struct CellBuilder<S, C, PGOBulkFunctorKind::TEXT_COPY> {
    static constexpr DSI::SqlToCBulkBuilder Get() { return &TextTargetBuilder; }
};
template <int S, int C>
struct CellBuilder<S, C, PGOBulkFunctorKind::TEXT_TRANSCODE> {
    static constexpr DSI::SqlToCBulkBuilder Get() { return &TextTargetBuilder; }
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
#define PGO_BULK_STORE(S, C, K)                                              \
    if (S >= in_firstSqlType && S <= in_lastSqlType)                         \
        io_rows[S - in_firstSqlType][C] = CellBuilder<S, C, PGOBulkFunctorKind::K>::Get();
    PGO_SQLTOC_BULK_PAIRS(PGO_BULK_STORE)
#undef PGO_BULK_STORE
    // The server-text pairs, by their source groups.
    FillFromTextCells(in_firstSqlType, in_lastSqlType, io_rows);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik

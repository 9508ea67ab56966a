// The driver's bulk converter table: which builder each (SQL, C) pair of
// PGO_SQLTOC_BULK_PAIRS gets. Numbers, dates, times, timestamps and GUIDs are
// held as the server's text, so their text targets copy or transcode it.
#pragma once

#include "Client/DSISqlToCBulkConverterFactory.h"

namespace Talvik {
namespace PostgreSQLODBC {

enum class PGOBulkFunctorKind { CHARACTER, GENERIC, TEXT_COPY, TEXT_TRANSCODE, FROM_TEXT };

// The functor kind of each pair.
struct PGOSqlToCBulkConverterFunctorMap {
    // The kind of a supported pair; false for a pair without bulk support.
    static bool KindOf(int in_sqlType, int in_cType, PGOBulkFunctorKind& out_kind);

    // The converter of a pair of a type held as server text: the text itself
    // into C CHAR or C WCHAR, else the text parsed and then converted. A GUID
    // is parsed for every target (PGOSqlToCBulkPairs.h says why).
    template <int S, int C>
    static Support::AutoPtr<Support::ISqlToCBulkConverter> BuildTyped(
        DSI::IConnection& in_connection, const Support::SqlTypeMetadata& in_source,
        const Support::SqlCTypeMetadata& in_target)
    {
        if constexpr ((C == Support::TDW_C_CHAR || C == Support::TDW_C_WCHAR) &&
                      S != Support::TDW_SQL_GUID)
            return Support::MakeTextCopyBulkConverter(in_source, in_target);
        else
            return BuildFromText<S, C>(in_connection, in_source, in_target);
    }

    // Defined with the server-text cells' source groups.
    template <int S, int C>
    static Support::AutoPtr<Support::ISqlToCBulkConverter> BuildFromText(
        DSI::IConnection& in_connection, const Support::SqlTypeMetadata& in_source,
        const Support::SqlCTypeMetadata& in_target);
};

// The builder in each filled cell of the driver's table.
template <int S, int C>
using PGOSqlToCBulkBuilder =
    DSI::Impl::SqlToCBulkBuilderFuncGenerator<true, S, C, PGOSqlToCBulkConverterFunctorMap,
                                              DSI::Impl::DSISqlToCBulkConverterWrapperMap,
                                              Support::CharToCharIdentEncCvtFunctor,
                                              Support::CharToFromWCharCvtFunctor>;

struct PGOSqlToCBulkBuilderFuncGenerator {
    static void FillBulkTable(int in_firstSqlType, int in_lastSqlType,
                              DSI::SqlToCBulkBuilder (*io_rows)[DSI::SQLTOC_BULK_COLUMNS]);
};

using PGOSqlToCBulkConverterFactory =
    DSI::DSISqlToCBulkConverterFactory<PGOSqlToCBulkBuilderFuncGenerator>;

}  // namespace PostgreSQLODBC
}  // namespace Talvik

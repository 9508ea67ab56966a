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
};

struct PGOSqlToCBulkBuilderFuncGenerator {
    static void FillBulkTable(int in_firstSqlType, int in_lastSqlType,
                              DSI::SqlToCBulkBuilder (*io_rows)[DSI::SQLTOC_BULK_COLUMNS]);
};

using PGOSqlToCBulkConverterFactory =
    DSI::DSISqlToCBulkConverterFactory<PGOSqlToCBulkBuilderFuncGenerator>;

}  // namespace PostgreSQLODBC
}  // namespace Talvik

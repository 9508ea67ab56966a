// The default generator: the cells it shares with the driver's table
// (character, BIT, binary and interval sources) and, through the group
// units, the typed cells of the numeric, date/time and GUID sources.
#include "Client/DSIMultiPartDefaultSqlToCBulkConverterFactory.h"

#include "DSIDefaultSqlToCBulkTypedCells.h"

namespace Talvik {
namespace DSI {

using namespace Support;

void DefaultSqlToCBulkBuilderFuncGenerator::FillBulkTable(int in_first, int in_last,
                                                          DefaultBulkRows io_rows)
{
    // The generic cells: the converter of the pair's functor on the cell's
    // value, each made by its pair's builder.
#define DSI_DEFAULT_SHARED_STORE(S, T, M, H, R)                                      \
    DefaultTypedBulk::StoreIf<S, T, IsGenericBulkPair(S, T, R)>(in_first, in_last, io_rows);
    PLENTH_SQLTOC_BULK_GENERIC_SOURCE_PAIRS(DSI_DEFAULT_SHARED_STORE)
#undef DSI_DEFAULT_SHARED_STORE
    // Character columns into C CHAR and C WCHAR: copy or transcoding.
#define DSI_DEFAULT_CHARACTER_STORE(S, T) \
    DefaultTypedBulk::StoreIf<S, T, true>(in_first, in_last, io_rows);
    PLENTH_SQLTOC_CHAR_TO_CHAR_CELLS(DSI_DEFAULT_CHARACTER_STORE)
#undef DSI_DEFAULT_CHARACTER_STORE

    FillDefaultExactApproxBulkCells(in_first, in_last, io_rows);
    FillDefaultSignedIntegerBulkCells(in_first, in_last, io_rows);
    FillDefaultUnsignedIntegerBulkCells(in_first, in_last, io_rows);
    FillDefaultDoubleToMaxBulkCells(in_first, in_last, io_rows);
}

}  // namespace DSI
}  // namespace Talvik

// The long-data table: cache bookmarks of whole long values, one row per row
// of the main table.
#include "LongDataCacheTable.h"

#include <cstring>

#include "DSIColumnMetadata.h"
#include "DSIException.h"
#include "DSIResultSetColumn.h"
#include "DSIResultSetColumns.h"
#include "DiagState.h"
#include "IColumn.h"
#include "NumberConverter.h"
#include "RowBlock.h"
#include "RowProperties.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "tool.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

const char* const SOURCE_FILE = "TemporaryTable/LongDataCacheTable";

// The line is passed in because __LINE__ used here would name this helper instead of the place
// that throws.
std::vector<talvik_wstring> Where(int in_line)
{
    return {talvik_wstring(SOURCE_FILE), NumberConverter::ConvertInt32ToWString(in_line)};
}

}  // namespace

// Picks out the long columns and numbers them densely, in result order. For columns int, long,
// int, long the map becomes 1 to 0 and 3 to 1, and the cache table gets two columns. Without a
// long column both the map and the column list stay empty. The caller owns the result.
AutoPtr<LongDataCacheInfo> LongDataCacheTable::Prepare(IColumns* in_columns)
{
    if (!in_columns)
        TALVIK_ABORT("Assertion Failed: %s", "in_columns");
    AutoPtr<LongDataCacheInfo> info(new LongDataCacheInfo());
    AutoPtr<DSIResultSetColumns> columns(new DSIResultSetColumns(true));
    uint16_t k = 0;
    for (uint16_t i = 0; i < in_columns->GetColumnCount(); ++i) {
        const IColumn* column = in_columns->GetColumn(i);
        if (!column->GetMetadata()->IsLOBType())
            continue;
        // k moves on for long columns alone, so it equals the number of columns added so far,
        // which is the index the next one gets.
        info->m_columnMap[i] = k;
        columns->AddColumn(RowProperties::CopyIColumn(column));
        ++k;
    }
    info->m_cacheColumns = std::move(columns);
    return info;
}

// The two bases split the work: the row store keeps the bookmarks, the cache keeps the bytes they
// point to. Ownership of in_cacheInfo passes to the table.
LongDataCacheTable::LongDataCacheTable(const IMemoryContext& in_memoryContext,
                                       AutoPtr<LongDataCacheInfo>& in_cacheInfo,
                                       AutoPtr<TemporaryTableInfo>& in_info, uint32_t in_hintBlockSize,
                                       ISwapAssistant* in_swapAssistant, bool in_useCompression)
    : TemporaryTable(in_memoryContext, in_info, s_maxCachedLOBSize, in_hintBlockSize, 1,
                     in_swapAssistant, in_useCompression),
      LongDataCache(),
      m_cacheInfo(std::move(in_cacheInfo))
{
}

// Same set-up, except that the cache's bookmark holder is made by the connection's factories
// instead of the process-wide ones.
LongDataCacheTable::LongDataCacheTable(const IMemoryContext& in_memoryContext,
                                       IConnection& in_connection,
                                       AutoPtr<LongDataCacheInfo>& in_cacheInfo,
                                       AutoPtr<TemporaryTableInfo>& in_info, uint32_t in_hintBlockSize,
                                       ISwapAssistant* in_swapAssistant, bool in_useCompression)
    : TemporaryTable(in_memoryContext, in_info, s_maxCachedLOBSize, in_hintBlockSize, 1,
                     in_swapAssistant, in_useCompression),
      LongDataCache(in_connection),
      m_cacheInfo(std::move(in_cacheInfo))
{
}

LongDataCacheTable::~LongDataCacheTable() { m_cacheInfo.Reset(); }

// A column that Prepare did not map, because it is not long, throws an invalid-argument error.
uint16_t LongDataCacheTable::GetMappedColumn(uint16_t in_resultColumn) const
{
    std::map<uint16_t, uint16_t>::const_iterator found = m_cacheInfo->m_columnMap.find(in_resultColumn);
    if (found == m_cacheInfo->m_columnMap.end())
        TALVIK_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG), Where(__LINE__)));
    return found->second;
}

// Appends the whole value to the cache file, then stores its bookmark in the mapped cell. The
// returned bookmark is the cache's one shared holder, which the next value overwrites, so it has
// to reach the cell before another value is written or read.
bool LongDataCacheTable::WriteAllData(uint16_t in_resultColumn, uint16_t in_sourceColumn,
                                      SqlData* in_data)
{
    if (!in_data)
        TALVIK_ABORT("Assertion Failed: %s", "in_sqlData");
    SqlData* bookmark = LongDataCache::WriteData(in_sourceColumn, in_data);
    return TemporaryTable::WriteData(GetMappedColumn(in_resultColumn), bookmark, 0);
}

bool LongDataCacheTable::RetrieveData(uint16_t in_resultColumn, SqlData* io_data, int32_t in_offset,
                                      int32_t in_maxSize)
{
    if (!io_data)
        TALVIK_ABORT("Assertion Failed: %s", "io_data");
    if (!(in_offset >= 0))
        TALVIK_ABORT("Assertion Failed: %s", "in_offset >= 0");
    // First of two reads: the cell fills the shared holder with the value's length and position.
    // It is read whole, whatever piece the caller wants, since in_offset and in_maxSize refer to
    // the long value and apply to the second read.
    TemporaryTable::RetrieveData(GetMappedColumn(in_resultColumn), m_cacheBookmark.Get(), 0, -1);
    // A null cell carries no length and position to follow.
    if (m_cacheBookmark->IsNull()) {
        // The shared holder stays usable for the next value.
        m_cacheBookmark->SetNull(false);
        TALVIK_THROW(InvalidOperationException(
            SupportError(SI_ERR_INVALID_OPR),
            std::vector<talvik_wstring>{talvik_wstring("LongDataCacheTable::RetrieveData"),
                                        talvik_wstring(SOURCE_FILE),
                                        NumberConverter::ConvertInt32ToWString(__LINE__)}));
    }
    return LongDataCache::RetrieveData(m_cacheBookmark.Get(), io_data, in_offset, in_maxSize);
}

// Moves the table to the row the bookmark names and leaves it there after the read. The null and
// length tests must come before GotoBookmark, which copies eight bytes without knowing how many
// the buffer holds.
bool LongDataCacheTable::RetrieveByRowBookmark(SqlData& in_bookmark, uint16_t in_resultColumn,
                                               SqlData* io_data, int32_t in_offset, int32_t in_maxSize)
{
    // A row without a whole bookmark, or one naming no row of this table,
    // cannot be followed.
    if (in_bookmark.IsNull() || in_bookmark.GetLength() < GetBookmarkSize() ||
        !GotoBookmark(static_cast<const unsigned char*>(in_bookmark.GetBuffer())))
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("InvalidTemporaryTableData")));
    return RetrieveData(in_resultColumn, io_data, in_offset, in_maxSize);
}

// The bookmark is the 64-bit row number in native byte order, and out_bookmark needs room for
// GetBookmarkSize() bytes. GotoBookmark reads it back the same way.
void LongDataCacheTable::GetBookmark(unsigned char* out_bookmark)
{
    const uint64_t row = GetCurrentRow64();
    talvik_memcpy(out_bookmark, GetBookmarkSize(), &row, sizeof(row));
}

bool LongDataCacheTable::GotoBookmark(const unsigned char* in_bookmark)
{
    TALVIK_ASSERT(in_bookmark);
    uint64_t row;
    // Copied instead of cast, as the bytes may lie in a buffer that is not aligned for a 64-bit
    // number.
    memcpy(&row, in_bookmark, sizeof(row));
    // The whole row number: through a move's signed 32-bit offset rows from
    // 2^31 on would be refused and rows from 2^32 on would name another row,
    // whose long value would then be read for this one.
    return MoveToAbsoluteRow(row);
}

}  // namespace DSI
}  // namespace Talvik

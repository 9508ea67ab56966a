// The long-data cache and its table: storing values in pieces, reading them
// back at any offset, the column map, row bookmarks and the 4 GiB limit.
#include <sql.h>
#include <sqlext.h>

#include "DSIException.h"
#include "LongDataTables.h"
#include "SupportException.h"

namespace {

using namespace Talvik;
using rowstorage::Col;
using rowstorage::Holder;
using temptest::CacheTable;

using temptest::ErrorKey;

class LongDataCacheTest : public temptest::TempTableTest {
protected:
    // A cache table over a result of seven columns, long ones at 2 and 5.
    CacheTable& Make(bool in_compressed = false)
    {
        m_columns = rowstorage::MakeColumns({{SQL_INTEGER}, {SQL_VARCHAR, 10}, {SQL_LONGVARCHAR},
                                             {SQL_INTEGER}, {SQL_BIGINT}, {SQL_LONGVARBINARY},
                                             {SQL_DOUBLE}});
        Support::AutoPtr<DSI::LongDataCacheInfo> cacheInfo = DSI::LongDataCacheTable::Prepare(m_columns.Get());
        m_cacheColumns = cacheInfo->m_cacheColumns.Get();
        m_map = cacheInfo->m_columnMap;
        Support::AutoPtr<DSI::TemporaryTableInfo> info(new DSI::TemporaryTableInfo(m_cacheColumns));
        m_cache.reset(new CacheTable(m_context, cacheInfo, info, 4096, new temptest::LruAssistant(),
                                     in_compressed));
        return *m_cache;
    }
    // The cache bookmark of a stored value, copied out of the shared holder.
    std::string Store(const std::string& in_value, std::deque<size_t> in_script = {})
    {
        m_cache->m_pending = in_value;
        m_cache->m_script = in_script;
        Support::SqlData* bookmark = m_cache->DSI::LongDataCache::WriteData(2, m_scratch.data.Get());
        m_last = bookmark;
        return std::string((const char*)bookmark->GetBuffer(), bookmark->GetLength());
    }
    // Reads through a bookmark copy.
    bool Read(const std::string& in_bookmark, Holder& io_into, int32_t in_offset, int32_t in_max)
    {
        Holder mark(SQL_BINARY, 8);
        mark.data->SetLength(8);
        memcpy(mark.data->GetBuffer(), in_bookmark.data(), 8);
        return m_cache->DSI::LongDataCache::RetrieveData(mark.data.Get(), io_into.data.Get(), in_offset, in_max);
    }

    Support::AutoPtr<DSI::DSIResultSetColumns> m_columns;
    DSI::IColumns* m_cacheColumns = nullptr;
    std::map<uint16_t, uint16_t> m_map;
    std::unique_ptr<CacheTable> m_cache;
    Holder m_scratch{SQL_LONGVARCHAR};
    Support::SqlData* m_last = nullptr;
};

TEST_F(LongDataCacheTest, RetrieveSizeFromTheDriver)
{
    EXPECT_EQ(65532, DSI::LongDataCache::CalculateRetrieveSize());
    m_driver->driver.SetProperty(9, Support::AttributeData::MakeNewInt32AttributeData(0));
    EXPECT_EQ(1048576, DSI::LongDataCache::CalculateRetrieveSize());
    EXPECT_EQ(1048576, Make().GetRetrieveSize());
}

TEST_F(LongDataCacheTest, StoresPiecesAndReadsThemAtAnyOffset)
{
    Make();
    std::string value(250, '\0');
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = char(i * 7 + 3);
    const std::string first = Store(value, {100, 100, 50});
    uint32_t size, position;
    memcpy(&size, first.data(), 4);
    memcpy(&position, first.data() + 4, 4);
    EXPECT_EQ(250u, size);
    EXPECT_EQ(0u, position);
    Support::SqlData* holder = m_last;
    const std::string second = Store("abc");
    EXPECT_EQ(holder, m_last);
    memcpy(&position, second.data() + 4, 4);
    EXPECT_EQ(250u, position);
    const std::string empty = Store("");

    for (auto own : {Support::TDW_BUFFER_OWNED, Support::TDW_BUFFER_ATTACHED}) {
        SCOPED_TRACE(own == Support::TDW_BUFFER_OWNED ? "owned" : "attached");
        Holder h(SQL_LONGVARBINARY, 0, own);
        EXPECT_TRUE(Read(first, h, 0, 100));
        EXPECT_EQ(value.substr(0, 100), h.Bytes());
        EXPECT_FALSE(Read(first, h, 200, 100));
        EXPECT_EQ(value.substr(200), h.Bytes());
        EXPECT_FALSE(Read(first, h, 0, -1));
        EXPECT_EQ(value, h.Bytes());
        // At the end: nothing and false; beyond it: refused.
        EXPECT_FALSE(Read(first, h, 250, 100));
        EXPECT_EQ(0u, h.data->GetLength());
        EXPECT_EQ("InvalidArgument", ErrorKey([&] { Read(first, h, 251, 100); }));
        EXPECT_FALSE(Read(empty, h, 0, -1));
        EXPECT_EQ(0u, h.data->GetLength());
        EXPECT_FALSE(Read(second, h, 1, -1));
        EXPECT_EQ("bc", h.Bytes());
    }
    // A bookmark past the written end was not made by this cache.
    std::string forged = first;
    const uint32_t far = 1000;
    memcpy(&forged[4], &far, 4);
    Holder h(SQL_LONGVARBINARY);
    EXPECT_EQ("InvalidTemporaryTableData", ErrorKey([&] { Read(forged, h, 0, -1); }));
    Holder mark(SQL_BINARY, 8);
    mark.data->SetNull(true);
    EXPECT_EQ("InvalidArgument", ErrorKey([&] { m_cache->DSI::LongDataCache::RetrieveData(mark.data.Get(), h.data.Get(), 0, -1); }));
}

TEST_F(LongDataCacheTest, ColumnMapAndRowBookmarks)
{
    CacheTable& cache = Make();
    EXPECT_EQ(2u, m_cacheColumns->GetColumnCount());
    EXPECT_EQ((std::map<uint16_t, uint16_t>{{2, 0}, {5, 1}}), m_map);
    EXPECT_EQ(1u, cache.GetMappedColumn(5));
    EXPECT_EQ("InvalidArgument", ErrorKey([&] { cache.GetMappedColumn(3); }));
    EXPECT_EQ(8u, cache.GetBookmarkSize());

    unsigned char seventh[8] = {};
    for (int r = 0; r < 10; ++r) {
        cache.AppendRow();
        cache.m_pending = "value " + std::to_string(r);
        if (r != 4)
            cache.WriteAllData(2, 2, m_scratch.data.Get());
        if (r == 7)
            cache.GetBookmark(seventh);
    }
    cache.Move(DSI::DSI_DIR_FIRST, 0);
    ASSERT_TRUE(cache.GotoBookmark(seventh));
    EXPECT_EQ(7u, cache.GetCurrentRow());
    Holder h(SQL_LONGVARCHAR);
    EXPECT_FALSE(cache.RetrieveData(2, h.data.Get(), 0, -1));
    EXPECT_EQ("value 7", h.Bytes());
    // Row 4 never got a value for column 2; nor did any row for column 5.
    unsigned char fourth[8] = {4};
    ASSERT_TRUE(cache.GotoBookmark(fourth));
    EXPECT_EQ("InvalidOperation", ErrorKey([&] { cache.RetrieveData(2, h.data.Get(), 0, -1); }));
    EXPECT_EQ("InvalidOperation", ErrorKey([&] { cache.RetrieveData(5, h.data.Get(), 0, -1); }));
    // Row numbers from 2^31 on, and ones whose low 32 bits name a row, lie past the count:
    // the whole 64-bit number is followed, so none of them reaches row 3 (2^32 + 3's low
    // half) or throws as a negative 32-bit offset would.
    for (uint64_t row : {10ull, 1ull << 31, (1ull << 32) + 3}) {
        unsigned char mark[8];
        memcpy(mark, &row, 8);
        EXPECT_FALSE(cache.GotoBookmark(mark)) << row;
        EXPECT_EQ(4u, cache.GetCurrentRow());
    }
}

TEST_F(LongDataCacheTest, RefusesValuesPastFourGibibytes)
{
    // A memory file keeps the far position cheap.
    Install(64u << 20, 100, 1);
    Make();
    const uint32_t start = 0xFFFFFFFFu - 100;
    m_cache->SetWritePosition(start);
    // Refused at the piece that would pass the limit; the next value takes its place.
    EXPECT_EQ("LongDataCacheFull", ErrorKey([&] { Store(std::string(150, 'g'), {50, 50, 50}); }));
    EXPECT_EQ(start, m_cache->GetWritePosition());
    const std::string fits = Store(std::string(100, 'f'));
    EXPECT_EQ(0xFFFFFFFFu, m_cache->GetWritePosition());
    EXPECT_EQ("LongDataCacheFull", ErrorKey([&] { Store("x"); }));
    EXPECT_EQ(0xFFFFFFFFu, m_cache->GetWritePosition());
    Holder h(SQL_LONGVARCHAR);
    EXPECT_FALSE(Read(fits, h, 50, -1));
    EXPECT_EQ(std::string(50, 'f'), h.Bytes());
}

}  // namespace

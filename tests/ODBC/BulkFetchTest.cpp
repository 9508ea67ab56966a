// Rowsets fetched in bulk, one processor per bound column, over the
// in-memory result: the same buffers, lengths, statuses and diagnostics as
// row by row; a bad cell fails only its row, also with the columns converted
// on eight worker threads; and the fall-backs to the per-row path.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <vector>

#include "BulkProcessorCache.h"
#include "CursorFixture.h"
#include "ErrorException.h"
#include "ISqlToCBulkConverterFactory.h"
#include "SizeBoundedThreadPool.h"
#include "TestDataStore.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace odbctest;
namespace S = Talvik::Support;

namespace {

// Test cells of INTEGER columns are texts: "bad" throws, "big" posts an
// out-of-range error, "1.5" writes 1 with a fractional truncation; any other
// text is the number.
struct ScriptedIntFunctor {
    void operator()(const void* in_source, int32_t in_length, void* out_target, int32_t& io_length,
                    S::IConversionListener& in_listener)
    {
        const std::string text(static_cast<const char*>(in_source), static_cast<size_t>(in_length));
        io_length = 4;
        if (text == "bad") {
            // A failing cell may leave a negative length behind.
            io_length = -1;
            throw S::ErrorException(S::DIAG_GENERAL_ERROR, S::ODBC_ERROR,
                                    S::talvik_wstring("GenErr"));
        }
        if (text == "big") {
            in_listener.Post(
                S::ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(S::CONV_OVERFLOW_TOO_LARGE));
            return;
        }
        int32_t value = std::stoi(text);
        if (text == "1.5")
            in_listener.Post(S::ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                S::CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
        std::memcpy(out_target, &value, sizeof value);
    }
};

// Character columns into C CHAR through the shared code's converters,
// INTEGER into C SLONG through the scripted functor; nothing else.
class TestBulkFactory : public Talvik::DSI::ISqlToCBulkConverterFactory {
public:
    S::AutoPtr<S::ISqlToCBulkConverter> Create(const S::SqlTypeMetadata& in_source,
                                               const S::SqlCTypeMetadata& in_target,
                                               S::IWarningListener&) const override
    {
        if (in_source.IsAnyCharacterType() && in_target.GetTDWType() == S::TDW_C_CHAR)
            return S::MakeCharacterPairBulkConverter(in_source, in_target);
        if (in_source.GetTDWType() == S::TDW_SQL_SINTEGER &&
            in_target.GetTDWType() == S::TDW_C_SLONG)
            return S::AutoPtr<S::ISqlToCBulkConverter>(
                new S::SqlToCBulkConverter<ScriptedIntFunctor, false>());
        return S::AutoPtr<S::ISqlToCBulkConverter>();
    }
};

struct FunctionTask {
    std::function<void()> m_function;
    void Run() { m_function(); }
};

class BulkFetchTest : public CursorTest {
protected:
    void SetUp() override
    {
        CursorTest::SetUp();
        StoreConnection* connection = dynamic_cast<StoreConnection*>(m_connection);
        ASSERT_NE(nullptr, connection);
        connection->SetBulkConverterFactory(new TestBulkFactory());
    }
};

// Character columns with NULLs, truncations and multi-byte text, bound four
// ways: separate length and indicator, one shared pointer, neither (a NULL
// is 22002), indicator only. Column- and row-wise with a bind offset; bulk
// calls and segments cut into pieces. Bulk must give what row by row gives.
TEST_F(BulkFetchTest, SameOutcomeAsRowByRow)
{
    const int total = 163;
    for (int c = 0; c < 4; ++c)
        m_result->AddColumn(SQL_VARCHAR, S::ENC_UTF_8);
    for (int r = 1; r <= total; ++r) {
        std::vector<Cell> row;
        for (int c = 0; c < 4; ++c) {
            const int k = r * 4 + c;
            if (k % 7 == 0)
                row.push_back(Cell());
            else if (k % 5 == 0)
                row.push_back(Cell("\xC3\xA9t\xC3\xA9 " + std::to_string(k)));
            else
                row.push_back(Cell(std::string(static_cast<size_t>(k % 11), 'a' + c)));
        }
        m_result->rows.push_back(row);
    }
    struct Shape {
        SQLULEN rowset;
        uint32_t callLimit, segmentRows;
        bool rowWise;
    };
    for (const Shape& shape : {Shape{10, 7, 3, false}, Shape{150, UINT32_MAX, 100, false},
                               Shape{10, UINT32_MAX, UINT32_MAX, true}}) {
        SCOPED_TRACE(std::to_string(shape.rowset) + (shape.rowWise ? " row-wise" : ""));
        std::map<bool, std::vector<Outcome>> runs;
        for (bool bulk : {false, true}) {
            m_result->Rewind();
            m_result->bulkSupported = bulk;
            m_result->bulkCallLimit = shape.callLimit;
            m_result->segmentRows = shape.segmentRows;
            m_result->bulkCalls = 0;
            m_result->bulkAsked.clear();
            m_descriptors.reset(new TestOwner(*m_odbcConnection));
            Open();
            const SQLULEN n = shape.rowset;
            const SQLLEN lengths[4] = {6, 5, 8, 8};
            const SQLLEN bindOffset = 24;
            // Column-wise: per column n elements of data, then n lengths,
            // then n indicators. Row-wise: 24 bytes per column in each row.
            const size_t rowSize = 96;
            std::vector<unsigned char> memory(rowSize * n * 4 + 64, 0xEE);
            unsigned char* base = memory.data() - bindOffset;
            SQLLEN offset = bindOffset;
            ASSERT_EQ(SQL_SUCCESS, Ard().SQLSetDescFieldW(0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0));
            if (shape.rowWise) {
                ASSERT_EQ(SQL_SUCCESS,
                          Ard().SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE,
                                                 reinterpret_cast<SQLPOINTER>(rowSize), 0));
            }
            for (uint16_t c = 0; c < 4; ++c) {
                unsigned char* data;
                SQLLEN* length;
                SQLLEN* indicator;
                if (shape.rowWise) {
                    data = base + 24 * c;
                    length = reinterpret_cast<SQLLEN*>(base + 24 * c + 8);
                    indicator = reinterpret_cast<SQLLEN*>(base + 24 * c + 16);
                } else {
                    unsigned char* column = base + c * (rowSize * n);
                    data = column;
                    length = reinterpret_cast<SQLLEN*>(column + 8 * n);
                    indicator = reinterpret_cast<SQLLEN*>(column + 8 * n + sizeof(SQLLEN) * n);
                }
                if (c == 1)
                    indicator = length;
                if (c == 2)
                    length = indicator = nullptr;
                if (c == 3)
                    length = nullptr;
                Ard().SqlBindCol(static_cast<uint16_t>(c + 1), SQL_C_CHAR, lengths[c], data, length,
                                 indicator);
            }
            runs[bulk] = FetchUntilNoData(n, memory);
            if (bulk) {
                EXPECT_GE(m_result->bulkCalls, static_cast<int>((total + n - 1) / n));
                // The bindings never changed: the processors were made once.
                EXPECT_EQ(1u, m_result->bulkAsked.size());
            } else {
                EXPECT_EQ(0, m_result->bulkCalls);
            }
        }
        ExpectSameOutcomes(runs[false], runs[true]);
        // The fixture meets every case: truncations, 22002, both statuses.
        ASSERT_FALSE(runs[true].empty());
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, runs[true][0].rc);
        EXPECT_TRUE(HasState(runs[true][0], "01004"));
        EXPECT_TRUE(HasState(runs[true][0], "22002"));
    }
}

// Nine INTEGER columns converted on eight workers (and, for comparison, on
// the fetching thread): a throwing cell, an out-of-range cell or a fractional
// truncation is its own row's outcome, the walk goes on after it, and the
// other cells of the row and the rowset arrive.
TEST_F(BulkFetchTest, BadCellsFailOnlyTheirRowsOnWorkerThreads)
{
    const int columns = 9;
    const int total = 30;
    for (int c = 0; c < columns; ++c)
        m_result->AddColumn(SQL_INTEGER);
    auto script = [](int r, int c) -> std::string {
        if ((r * 7 + c) % 23 == 0)
            return "bad";
        if ((r + 2 * c) % 19 == 0)
            return "big";
        if ((r * 3 + c) % 29 == 0)
            return "1.5";
        return std::to_string(r * 100 + c);
    };
    for (int r = 1; r <= total; ++r) {
        std::vector<Cell> row;
        for (int c = 0; c < columns; ++c)
            row.push_back(Cell(script(r, c)));
        m_result->rows.push_back(row);
    }
    // The last rowset's rows are all bad: SQL_ERROR.
    for (int r = 0; r < 15; ++r)
        m_result->rows.push_back(std::vector<Cell>(columns, Cell("bad")));
    m_result->segmentRows = 4;
    m_result->bulkSupported = true;

    Talvik::DriverSupport::SizeBoundedThreadPool<FunctionTask> pool(8);
    ASSERT_EQ(8u, pool.GetSize());
    for (bool threads : {false, true}) {
        SCOPED_TRACE(threads ? "eight workers" : "fetching thread");
        if (threads) {
            m_result->runTasks = [&pool](std::vector<std::function<void()>>& io_tasks) {
                pool.SetPendingTaskCount(static_cast<int32_t>(io_tasks.size()));
                for (std::function<void()>& task : io_tasks)
                    pool.PostTask(new FunctionTask{task});
                pool.WaitForBatch();
            };
        }
        m_result->Rewind();
        m_descriptors.reset(new TestOwner(*m_odbcConnection));
        Open();
        const SQLULEN n = 15;
        std::vector<std::vector<int32_t>> values(columns, std::vector<int32_t>(n));
        std::vector<std::vector<SQLLEN>> lengths(columns, std::vector<SQLLEN>(n));
        std::vector<std::vector<SQLLEN>> indicators(columns, std::vector<SQLLEN>(n));
        // Odd columns have an indicator array of their own; the last column
        // has neither a length nor an indicator.
        const int bare = columns - 1;
        for (int c = 0; c < columns; ++c)
            Ard().SqlBindCol(static_cast<uint16_t>(c + 1), SQL_C_SLONG, 4, values[c].data(),
                             c == bare ? nullptr : lengths[c].data(),
                             c == bare ? nullptr : c % 2 ? indicators[c].data() : lengths[c].data());
        // A failed cell leaves its length and indicator alone, as row by row.
        const SQLLEN untouched = 777;
        int first = 1;
        for (int rowset = 0; rowset < 3; ++rowset) {
            for (int c = 0; c < columns; ++c) {
                std::fill(lengths[c].begin(), lengths[c].end(), untouched);
                std::fill(indicators[c].begin(), indicators[c].end(), untouched);
            }
            std::vector<SQLUSMALLINT> statuses(n, 99);
            SQLULEN fetched = 0;
            const SQLRETURN rc = Fetch(n, statuses.data(), &fetched);
            ASSERT_EQ(n, fetched);
            std::vector<Diag> expected;
            std::vector<SQLUSMALLINT> expectedStatuses;
            for (SQLULEN i = 0; i < n; ++i) {
                const int r = first + static_cast<int>(i);
                SQLUSMALLINT status = SQL_ROW_SUCCESS;
                for (int c = 0; c < columns; ++c) {
                    const std::string cell = r <= total ? script(r, c) : "bad";
                    const SQLLEN row = static_cast<SQLLEN>(i + 1);
                    if (cell == "bad" || cell == "big") {
                        expected.emplace_back(cell == "bad" ? "HY000" : "22003", row, c + 1);
                        status = SQL_ROW_ERROR;
                        EXPECT_EQ(untouched, lengths[c][i]) << cell << " " << r << "," << c;
                        EXPECT_EQ(untouched, indicators[c][i]) << cell << " " << r << "," << c;
                        continue;
                    }
                    if (c % 2) {
                        EXPECT_EQ(0, indicators[c][i]) << r << "," << c;
                    }
                    if (cell == "1.5") {
                        expected.emplace_back("01S07", row, c + 1);
                        if (status == SQL_ROW_SUCCESS)
                            status = SQL_ROW_SUCCESS_WITH_INFO;
                    }
                    EXPECT_EQ(cell == "1.5" ? 1 : r * 100 + c, values[c][i]) << r << "," << c;
                    EXPECT_EQ(c == bare ? untouched : 4, lengths[c][i]);
                }
                expectedStatuses.push_back(status);
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(expectedStatuses, statuses);
            EXPECT_EQ(expected, Diagnostics());
            const bool allErrors = std::all_of(statuses.begin(), statuses.end(),
                                               [](SQLUSMALLINT s) { return s == SQL_ROW_ERROR; });
            EXPECT_EQ(allErrors ? SQL_ERROR : SQL_SUCCESS_WITH_INFO, rc);
            first += static_cast<int>(n);
        }
        EXPECT_EQ(SQL_NO_DATA, Fetch(n));
        m_result->runTasks = nullptr;
    }
}

// The per-row path takes over where bulk cannot serve: a rowset of one row,
// a pair without a bulk converter, a result that refuses; the bulk path is
// tried again at the next rowset, and re-made when the bindings change.
TEST_F(BulkFetchTest, FallsBackToRowByRow)
{
    m_result->AddColumn(SQL_VARCHAR, S::ENC_UTF_8);
    m_result->AddColumn(SQL_VARCHAR, S::ENC_UTF_8);
    for (int i = 1; i <= 12; ++i)
        m_result->rows.push_back({Cell(std::to_string(i)), Cell("row " + std::to_string(i))});
    m_result->bulkSupported = true;
    Open();
    int32_t values[4] = {0, 0, 0, 0};
    SQLLEN lengths[4];
    char texts[4][8];
    SQLLEN textLengths[4];
    Ard().SqlBindCol(2, SQL_C_CHAR, 8, texts, textLengths, textLengths);
    SQLULEN fetched = 0;
    EXPECT_EQ(SQL_SUCCESS, Fetch(3, nullptr, &fetched));
    EXPECT_EQ(1, m_result->bulkCalls);
    EXPECT_EQ("row 3", std::string(texts[2]));
    // One row: row by row, with converters the bulk rowset never needed.
    EXPECT_EQ(SQL_SUCCESS, Fetch(1, nullptr, &fetched));
    EXPECT_EQ(1, m_result->bulkCalls);
    EXPECT_EQ("row 4", std::string(texts[0]));
    // Text into C SLONG has no bulk converter: row by row, and bulk is
    // asked again at the next rowset.
    Ard().SqlBindCol(1, SQL_C_SLONG, 4, values, lengths, lengths);
    const size_t asked = m_result->bulkAsked.size();
    EXPECT_EQ(SQL_SUCCESS, Fetch(2, nullptr, &fetched));
    EXPECT_EQ(6, values[1]);
    EXPECT_EQ("row 6", std::string(texts[1]));
    EXPECT_EQ(SQL_SUCCESS, Fetch(2, nullptr, &fetched));
    EXPECT_EQ(7, values[0]);
    EXPECT_EQ(asked + 2, m_result->bulkAsked.size());
    EXPECT_EQ(1, m_result->bulkCalls);
    // Column 1 unbound: bulk again, with processors made for the new set.
    Ard().SqlBindCol(1, SQL_C_SLONG, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(SQL_SUCCESS, Fetch(4, nullptr, &fetched));
    EXPECT_EQ(2, m_result->bulkCalls);
    EXPECT_EQ(4u, fetched);
    EXPECT_EQ("row 9", std::string(texts[0]));
    EXPECT_EQ("row 12", std::string(texts[3]));
    EXPECT_EQ(std::set<uint32_t>{1}, m_result->bulkAsked.back());
    // The end in bulk: every status without a row.
    SQLUSMALLINT statuses[4] = {7, 7, 7, 7};
    EXPECT_EQ(SQL_NO_DATA, Fetch(4, statuses, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(SQL_ROW_NOROW, statuses[3]);

    // A result that refuses: row by row.
    m_result->Rewind();
    m_result->bulkSupported = false;
    m_result->bulkCalls = 0;
    m_descriptors.reset(new TestOwner(*m_odbcConnection));
    Open();
    Ard().SqlBindCol(1, SQL_C_SLONG, 4, values, lengths, lengths);
    EXPECT_EQ(SQL_SUCCESS, Fetch(4, nullptr, &fetched));
    EXPECT_EQ(0, m_result->bulkCalls);
    EXPECT_EQ(4, values[3]);
}

// A statement that keeps its cursors' bulk processors from one result to the
// next, as the ODBC statement does.
struct CachingOwner : Owner {
    explicit CachingOwner(Talvik::DSI::IConnection& in_connection) : Owner(in_connection) {}
    Talvik::ODBC::BulkProcessorCache* GetBulkProcessorCache() override { return &cache; }
    Talvik::ODBC::BulkProcessorCache cache;
};

// Counts the converters it makes.
class CountingBulkFactory : public TestBulkFactory {
public:
    S::AutoPtr<S::ISqlToCBulkConverter> Create(const S::SqlTypeMetadata& in_source,
                                               const S::SqlCTypeMetadata& in_target,
                                               S::IWarningListener& in_listener) const override
    {
        ++made;
        return TestBulkFactory::Create(in_source, in_target, in_listener);
    }
    mutable int made = 0;
};

class BulkProcessorCacheTest : public BulkFetchTest {
protected:
    void SetUp() override
    {
        BulkFetchTest::SetUp();
        m_owner.reset(new CachingOwner(*m_connection));
        m_factory = new CountingBulkFactory();
        dynamic_cast<StoreConnection*>(m_connection)->SetBulkConverterFactory(m_factory);
    }
    void TearDown() override
    {
        m_cursor.reset();
        // The kept processors go with the statement, before the results.
        m_owner.reset();
        BulkFetchTest::TearDown();
    }

    struct Shape {
        int16_t sqlType = SQL_VARCHAR;
        S::EncodingType encoding = S::ENC_UTF_8;
        uint32_t octetLength = 0;
        uint16_t boundColumn = 1;
        SQLLEN bufferLength = 16;
    };

    // One result of that shape through the statement's cursor, as the ODBC
    // layer runs each result (the cursor retired and renewed): its first
    // rowset of three rows in bulk. The converters made for it.
    int RunResult(const Shape& in_shape)
    {
        std::unique_ptr<MemoryResult> result(new MemoryResult(*m_connection));
        for (uint16_t c = 1; c <= 2; ++c)
            result->AddColumn(in_shape.sqlType, in_shape.encoding, in_shape.octetLength);
        for (int i = 1; i <= 3; ++i) {
            std::vector<Cell> row;
            for (int c = 1; c <= 2; ++c) {
                const std::string text = "c" + std::to_string(c) + " row " + std::to_string(i);
                std::string bytes;
                for (char ch : text) {
                    bytes += ch;
                    if (in_shape.encoding == S::ENC_UTF_16LE)
                        bytes += '\0';
                }
                row.push_back(Cell(bytes));
            }
            result->rows.push_back(row);
        }
        result->bulkSupported = true;
        if (!m_cursor) {
            m_result = std::move(result);
            Open();
        } else {
            m_cursor->Retire();
            m_more.push_back(std::move(result));
            m_cursor->Renew(m_more.back().get(), m_diag.get(), false, false);
        }
        Ard().SqlBindCol(m_bound, SQL_C_CHAR, 0, nullptr, nullptr, nullptr);
        m_bound = in_shape.boundColumn;
        std::memset(m_texts, 'x', sizeof m_texts);
        Ard().SqlBindCol(m_bound, SQL_C_CHAR, in_shape.bufferLength, m_texts, m_lengths, m_lengths);
        const int before = m_factory->made;
        SQLULEN fetched = 0;
        EXPECT_EQ(SQL_SUCCESS, Fetch(3, nullptr, &fetched));
        EXPECT_EQ(3u, fetched);
        // Column-wise: the third row's text one buffer length after the second's.
        EXPECT_EQ("c" + std::to_string(m_bound) + " row 3",
                  std::string(m_texts + 2 * in_shape.bufferLength));
        return m_factory->made - before;
    }

    CountingBulkFactory* m_factory = nullptr;
    std::vector<std::unique_ptr<MemoryResult>> m_more;
    uint16_t m_bound = 1;
    char m_texts[3 * 16];
    SQLLEN m_lengths[3];
};

// The next result of the same shape takes the kept BulkProcessorCache entry
// again; a result or binding that changes a field of the BulkProcessorKey
// gets a processor made anew, never the stale one (a stale UTF-8 processor
// would copy UTF-16 bytes as they are).
TEST_F(BulkProcessorCacheTest, AProcessorIsTakenAgainOnlyForTheSameKey)
{
    const Shape base;
    EXPECT_EQ(1, RunResult(base));
    EXPECT_EQ(0, RunResult(base));
    Shape utf16 = base;
    utf16.encoding = S::ENC_UTF_16LE;
    Shape longer = base;
    longer.octetLength = 40;
    Shape fixed = base;
    fixed.sqlType = SQL_CHAR;
    Shape column = base;
    column.boundColumn = 2;
    Shape buffer = base;
    buffer.bufferLength = 12;
    const struct {
        const char* field;
        Shape shape;
    } changed[] = {{"m_sqlEncoding", utf16},   {"m_sqlOctetLength", longer},
                   {"m_sqlType", fixed},       {"m_columnIndex", column},
                   {"m_cOctetLength", buffer}};
    for (const auto& c : changed) {
        SCOPED_TRACE(c.field);
        RunResult(base);
        EXPECT_EQ(1, RunResult(c.shape));
        EXPECT_EQ(0, RunResult(c.shape));
    }
}

// Every field of the key takes part in the comparison.
TEST(BulkProcessorKeyTest, EveryFieldTellsKeysApart)
{
    using Talvik::ODBC::BulkProcessorKey;
    const std::vector<std::pair<const char*, std::function<void(BulkProcessorKey&)>>> fields = {
        {"m_sqlClass", [](BulkProcessorKey& k) { k.m_sqlClass = &typeid(int); }},
        {"m_cClass", [](BulkProcessorKey& k) { k.m_cClass = &typeid(int); }},
        {"m_sqlFactory", [](BulkProcessorKey& k) {
             k.m_sqlFactory = reinterpret_cast<const S::SqlTypeMetadataFactory*>(&k);
         }},
        {"m_factory", [](BulkProcessorKey& k) {
             k.m_factory = reinterpret_cast<const Talvik::DSI::ISqlToCBulkConverterFactory*>(&k);
         }},
        {"m_diagMgr", [](BulkProcessorKey& k) {
             k.m_diagMgr = reinterpret_cast<const Talvik::ODBC::DiagManager*>(&k);
         }},
        {"m_sqlLength", [](BulkProcessorKey& k) { ++k.m_sqlLength; }},
        {"m_sqlOctetLength", [](BulkProcessorKey& k) { ++k.m_sqlOctetLength; }},
        {"m_sqlColumnSize", [](BulkProcessorKey& k) { ++k.m_sqlColumnSize; }},
        {"m_sqlRadix", [](BulkProcessorKey& k) { ++k.m_sqlRadix; }},
        {"m_cLength", [](BulkProcessorKey& k) { ++k.m_cLength; }},
        {"m_cOctetLength", [](BulkProcessorKey& k) { ++k.m_cOctetLength; }},
        {"m_cFixedCapacity", [](BulkProcessorKey& k) { ++k.m_cFixedCapacity; }},
        {"m_sqlTdwType", [](BulkProcessorKey& k) { ++k.m_sqlTdwType; }},
        {"m_cTdwType", [](BulkProcessorKey& k) { ++k.m_cTdwType; }},
        {"m_sqlEncoding", [](BulkProcessorKey& k) { ++k.m_sqlEncoding; }},
        {"m_cEncoding", [](BulkProcessorKey& k) { ++k.m_cEncoding; }},
        {"m_columnIndex", [](BulkProcessorKey& k) { ++k.m_columnIndex; }},
        {"m_sqlType", [](BulkProcessorKey& k) { ++k.m_sqlType; }},
        {"m_sqlDataSourceType", [](BulkProcessorKey& k) { ++k.m_sqlDataSourceType; }},
        {"m_sqlIntervalCode", [](BulkProcessorKey& k) { ++k.m_sqlIntervalCode; }},
        {"m_sqlPrecision", [](BulkProcessorKey& k) { ++k.m_sqlPrecision; }},
        {"m_sqlScale", [](BulkProcessorKey& k) { ++k.m_sqlScale; }},
        {"m_cSqlCType", [](BulkProcessorKey& k) { ++k.m_cSqlCType; }},
        {"m_cPrecision", [](BulkProcessorKey& k) { ++k.m_cPrecision; }},
        {"m_cScale", [](BulkProcessorKey& k) { ++k.m_cScale; }},
        {"m_sqlUnsigned", [](BulkProcessorKey& k) { k.m_sqlUnsigned = !k.m_sqlUnsigned; }},
        {"m_sqlWide", [](BulkProcessorKey& k) { k.m_sqlWide = !k.m_sqlWide; }},
        {"m_sqlFixedPrecScale", [](BulkProcessorKey& k) { k.m_sqlFixedPrecScale = !k.m_sqlFixedPrecScale; }},
        {"m_cFixedLength", [](BulkProcessorKey& k) { k.m_cFixedLength = !k.m_cFixedLength; }},
    };
    const BulkProcessorKey base;
    EXPECT_TRUE(base == BulkProcessorKey());
    for (const auto& f : fields) {
        BulkProcessorKey other;
        f.second(other);
        EXPECT_FALSE(base == other) << f.first;
    }
}

}  // namespace

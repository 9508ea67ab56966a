// Bulk fetch of result sets over PostgreSQL 15 (behind the start-up gateway),
// seen by recording bulk processors: the segments of each column kind, the
// row-limit cuts and end actions, rows moved on after a bulk call, the
// refusals, and a processor that throws.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "IBulkProcessor.h"
#include "IColumn.h"
#include "IColumns.h"
#include "PGOParametericResultT.h"
#include "PGOResults.h"
#include "ResultSetTestUtil.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::DSI::DSI_DIR_NEXT;
namespace S = Talvik::Support;

namespace {

// Keeps every row a column's segments delivered, as text: "NULL", the cell's
// bytes, or for bit segments "bit:<value>".
class RecordingProcessor : public Talvik::DSI::IBulkProcessor {
public:
    explicit RecordingProcessor(uint16_t in_column, bool in_throws = false)
        : m_column(in_column),
          m_throws(in_throws)
    {
    }
    uint16_t GetColumnIndex() override { return m_column; }
    uint32_t Process(const S::AbstractColumnSegment& in_segment) override
    {
        {
            std::lock_guard<std::mutex> lock(s_threadsLock);
            s_threads.insert(std::this_thread::get_id());
        }
        ++calls;
        if (m_throws)
            throw std::runtime_error("processor failed");
        kinds.insert(in_segment.m_kind);
        for (uint32_t i = 0; i < in_segment.m_rowCount; ++i) {
            if (in_segment.m_kind == S::COLSEG_DATA_LENGTH) {
                const S::DataLengthColumn& cell = in_segment.m_cells[i];
                rows.push_back(cell.m_length == S::COLSEG_NULL_LENGTH
                                   ? "NULL"
                                   : std::string(static_cast<const char*>(cell.m_data),
                                                 static_cast<size_t>(cell.m_length)));
            } else {
                const S::AbstractColumnSegment::Strided& s = in_segment.m_strided;
                const int32_t length = s.m_lengths[i];
                const unsigned char value = static_cast<const unsigned char*>(s.m_values)[i];
                rows.push_back(length == S::COLSEG_NULL_LENGTH ? "NULL"
                                                               : "bit:" + std::to_string(value));
            }
        }
        return in_segment.m_rowCount;
    }

    std::vector<std::string> rows;
    std::set<uint32_t> kinds;
    std::atomic<int> calls{0};
    static std::mutex s_threadsLock;
    static std::set<std::thread::id> s_threads;

private:
    uint16_t m_column;
    bool m_throws;
};

std::mutex RecordingProcessor::s_threadsLock;
std::set<std::thread::id> RecordingProcessor::s_threads;

class PGOBulkFetchServerTest : public clienttest::ResultSetServerTest {
protected:
    PGOResultSet* Start(PGOClient& in_client, PGOResults& io_results, const std::string& in_sql,
                        int in_number)
    {
        return clienttest::StartResults(in_client, io_results, in_sql, in_number);
    }
    static std::vector<Talvik::DSI::IBulkProcessor*> List(std::vector<RecordingProcessor*> in_p)
    {
        return std::vector<Talvik::DSI::IBulkProcessor*>(in_p.begin(), in_p.end());
    }
    static std::string Cell(PGOResultSet& in_set, uint16_t in_column)
    {
        S::SqlDataFactory factory;
        std::unique_ptr<S::SqlData> data(factory.CreateNewSqlData(
            in_set.GetSelectColumns()->GetColumn(in_column)->GetMetadata()));
        in_set.RetrieveData(in_column, data.get(), 0, -1);
        return std::string(static_cast<const char*>(data->GetBuffer()), data->GetLength());
    }

    PGOResultSetFactory m_factory;
};

TEST_F(PGOBulkFetchServerTest, SegmentsOfEachColumnKind)
{
    const char* sql =
        "SELECT v.t, v.b, v.d::date, v.ts::timestamp, v.n::numeric(10,2) FROM (VALUES"
        " ('a', true, 'infinity', '-infinity', 1.5),"
        " (NULL, false, '-infinity', 'infinity', NULL),"
        " ('\u00e9\u20ac', NULL, '2024-02-29', '2024-02-29 13:14:15.5', -2)) v(t, b, d, ts, n)";
    for (bool boolsAsChar : {false, true}) {
        SCOPED_TRACE(boolsAsChar ? "bools as characters" : "bools as bits");
        m_settings.m_boolsAsChar = boolsAsChar;
        auto client = Open(m_factory);
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set = Start(*client, results, sql, number);
        ASSERT_TRUE(set);
        std::set<uint32_t> columns{0, 1, 2, 3, 4};
        ASSERT_TRUE(set->IsBulkFetchSupported(columns));
        RecordingProcessor t(0), b(1), d(2), ts(3), n(4);
        EXPECT_EQ(3u, set->BulkFetch(10, List({&t, &b, &d, &ts, &n})));
        EXPECT_EQ((std::vector<std::string>{"a", "NULL", "\u00e9\u20ac"}), t.rows);
        if (boolsAsChar) {
            EXPECT_EQ((std::vector<std::string>{"1", "0", "NULL"}), b.rows);
        } else {
            EXPECT_EQ((std::vector<std::string>{"bit:1", "bit:0", "NULL"}), b.rows);
            EXPECT_EQ(std::set<uint32_t>{S::COLSEG_STRIDED}, b.kinds);
        }
        EXPECT_EQ((std::vector<std::string>{"9999-12-31", "9999-01-01 BC", "2024-02-29"}), d.rows);
        EXPECT_EQ((std::vector<std::string>{"9999-01-01 00:00:00 BC", "9999-12-31 23:59:59",
                                            "2024-02-29 13:14:15.5"}),
                  ts.rows);
        EXPECT_EQ((std::vector<std::string>{"1.50", "NULL", "-2.00"}), n.rows);
        EXPECT_EQ(std::set<uint32_t>{S::COLSEG_DATA_LENGTH}, t.kinds);
        EXPECT_EQ(0u, set->BulkFetch(10, List({&t, &b, &d, &ts, &n})));
    }
}

// 25 rows and a rowset of 100: the first call answers 25 and reads the later
// results; the next call answers 0. With a limit of 10 and calls of 4: 4, 4,
// then 2 (cut, ending the result), then 0; the later result is made under the
// limit too.
TEST_F(PGOBulkFetchServerTest, RowLimitCutsAndEndActions)
{
    {
        auto client = Open(m_factory);
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set = Start(
            *client, results,
            "SELECT x::text FROM generate_series(1, 25) x; CREATE TEMP TABLE bf_t (a int)", number);
        ASSERT_TRUE(set);
        std::set<uint32_t> columns{0};
        ASSERT_TRUE(set->IsBulkFetchSupported(columns));
        RecordingProcessor p(0);
        EXPECT_EQ(25u, set->BulkFetch(100, List({&p})));
        EXPECT_EQ(clienttest::NumberTexts(1, 25), p.rows);
        EXPECT_EQ(2u, results.GetResultsCount());
        EXPECT_EQ(0u, set->BulkFetch(100, List({&p})));
        EXPECT_FALSE(set->Move(DSI_DIR_NEXT, 0));
    }
    {
        auto client = Open(m_factory);
        client->SetMaxRows(10);
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set = Start(*client, results,
                                  "SELECT x::text FROM generate_series(1, 100) x;"
                                  " SELECT y::text FROM generate_series(1, 20) y",
                                  number);
        client->SetMaxRows(0);
        ASSERT_TRUE(set);
        std::set<uint32_t> columns{0};
        ASSERT_TRUE(set->IsBulkFetchSupported(columns));
        RecordingProcessor p(0);
        EXPECT_EQ(4u, set->BulkFetch(4, List({&p})));
        EXPECT_EQ(4u, set->BulkFetch(4, List({&p})));
        EXPECT_EQ(2u, set->BulkFetch(4, List({&p})));
        EXPECT_EQ(0u, set->BulkFetch(4, List({&p})));
        EXPECT_EQ(clienttest::NumberTexts(1, 10), p.rows);
        EXPECT_EQ(0u, client->GetMaxRows());
        ASSERT_TRUE(results.Next());
        auto* second = static_cast<PGOResultSet*>(results.GetCurrentResult());
        int rows = 0;
        while (second->Move(DSI_DIR_NEXT, 0))
            ++rows;
        EXPECT_EQ(10, rows);
    }
}

// Row by row and in bulk take turns on one result: each continues where the
// other stopped, and the row limit counts the rows of both.
TEST_F(PGOBulkFetchServerTest, MovesAndBulkCallsShareThePosition)
{
    for (bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied rows" : "whole result");
        m_settings.m_useMultipleStatements = copied;
        auto client = Open(m_factory);
        client->SetMaxRows(10);
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set =
            Start(*client, results, "SELECT x::text FROM generate_series(1, 50) x", number);
        client->SetMaxRows(0);
        ASSERT_TRUE(set);
        std::vector<std::string> seen;
        ASSERT_TRUE(set->Move(DSI_DIR_NEXT, 0));
        seen.push_back(Cell(*set, 0));
        std::set<uint32_t> columns{0};
        ASSERT_TRUE(set->IsBulkFetchSupported(columns));
        RecordingProcessor p(0);
        EXPECT_EQ(4u, set->BulkFetch(4, List({&p})));
        seen.insert(seen.end(), p.rows.begin(), p.rows.end());
        while (set->Move(DSI_DIR_NEXT, 0))
            seen.push_back(Cell(*set, 0));
        EXPECT_EQ(clienttest::NumberTexts(1, 10), seen);
        EXPECT_EQ(0u, set->BulkFetch(4, List({&p})));
    }
}

TEST_F(PGOBulkFetchServerTest, RefusalsAndAThrowingProcessor)
{
    {
        auto client = Open(m_factory);
        // A bytea column refuses, even when only other columns are asked for.
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set = Start(*client, results, "SELECT 'a'::text, '\\x00ff'::bytea", number);
        ASSERT_TRUE(set);
        std::set<uint32_t> columns{0};
        EXPECT_FALSE(set->IsBulkFetchSupported(columns));
        std::set<uint32_t> none;
        EXPECT_FALSE(set->IsBulkFetchSupported(none));
    }
    {
        // Ten columns; one processor throws: the others still convert, the
        // failure reaches the caller after them, and the next call works.
        // A small rowset converts on the fetching thread, a large one on the
        // workers (at most min(columns, processors online) of them).
        std::string sql = "SELECT ";
        for (int c = 0; c < 10; ++c)
            sql += std::string(c ? ", " : "") + "x + " + std::to_string(c * 100) + " AS c" +
                   std::to_string(c);
        sql += " FROM generate_series(1, 9000) x";
        auto client = Open(m_factory);
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set = Start(*client, results, sql, number);
        ASSERT_TRUE(set);
        std::set<uint32_t> columns;
        std::vector<std::unique_ptr<RecordingProcessor>> owned(10);
        std::vector<RecordingProcessor*> processors(10);
        auto fresh = [&](bool in_throwing) {
            for (uint16_t c = 0; c < 10; ++c) {
                owned[c].reset(new RecordingProcessor(c, in_throwing && c == 3));
                processors[c] = owned[c].get();
            }
        };
        fresh(true);
        for (uint16_t c = 0; c < 10; ++c)
            columns.insert(c);
        ASSERT_TRUE(set->IsBulkFetchSupported(columns));
        // Two processors of one column would share its builder: refused.
        std::vector<RecordingProcessor*> twice = processors;
        twice[1] = processors[0];
        EXPECT_ANY_THROW(set->BulkFetch(3, List(twice)));
        EXPECT_EQ(0, processors[0]->calls.load());
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        uint32_t first = 1;
        for (uint32_t rowset : {3u, 4200u}) {
            SCOPED_TRACE(rowset);
            fresh(true);
            RecordingProcessor::s_threads.clear();
            EXPECT_THROW(set->BulkFetch(rowset, List(processors)), std::runtime_error);
            for (uint16_t c = 0; c < 10; ++c)
                EXPECT_EQ(1, processors[c]->calls.load()) << c;
            ASSERT_EQ(rowset, processors[9]->rows.size());
            EXPECT_EQ(std::to_string(900 + first), processors[9]->rows.front());
            EXPECT_EQ(std::to_string(900 + first + rowset - 1), processors[9]->rows.back());
            if (rowset == 3)
                EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()},
                          RecordingProcessor::s_threads);
            else
                EXPECT_LE(RecordingProcessor::s_threads.size(), std::min(10u, cores));
            // The failed call moved nothing: the same rows come again.
            fresh(false);
            EXPECT_EQ(rowset, set->BulkFetch(rowset, List(processors)));
            EXPECT_EQ(std::to_string(first), processors[0]->rows.front());
            EXPECT_EQ(std::to_string(300 + first + rowset - 1), processors[3]->rows.back());
            first += rowset;
        }
    }
    {
        // Rows streamed one by one never fetch in bulk.
        m_settings.m_singleRowMode = true;
        auto streaming = Open(m_factory);
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set = Start(*streaming, results, "SELECT 'a'::text", number);
        ASSERT_TRUE(set);
        std::set<uint32_t> columns{0};
        EXPECT_FALSE(set->IsBulkFetchSupported(columns));
    }
}

}  // namespace

// The results read ahead for the turn's holder: in the order the wire gave
// them, each row of a run kept compactly coming back as the row result it
// was, with its columns and cells. Results come from the wire client's parser
// fed from memory in single-row mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PGOKeptResults.h"
#include "WireTestUtil.h"

using namespace plenth_test;
using Talvik::PostgreSQLODBC::PGOKeptResults;

namespace {

// A row description of text columns.
std::string RowDesc(const std::vector<std::string>& in_names)
{
    std::string b = I16(static_cast<int>(in_names.size()));
    for (const std::string& n : in_names)
        b += Z(n) + I32(0) + I16(0) + I32(25) + I16(-1) + I32(-1) + I16(0);
    return Msg('T', b);
}

// Null: SQL NULL.
std::string DataRow(const std::vector<const char*>& in_values)
{
    std::string b = I16(static_cast<int>(in_values.size()));
    for (const char* v : in_values)
        b += v ? I32(static_cast<int>(strlen(v))) + v : I32(-1);
    return Msg('D', b);
}

// What a result holds, as text to compare.
std::string Describe(const pg_result* in_result)
{
    std::string d = PQresStatus(PQresultStatus(in_result));
    d += " [" + std::string(PQcmdStatus(const_cast<pg_result*>(in_result))) + "]";
    for (int f = 0; f < PQnfields(in_result); ++f)
        d += " " + std::string(PQfname(in_result, f)) + ":" + std::to_string(PQftype(in_result, f)) + ":" +
             std::to_string(PQfformat(in_result, f));
    for (int r = 0; r < PQntuples(in_result); ++r)
        for (int f = 0; f < PQnfields(in_result); ++f) {
            const pg_cell cell = PQgetCell(in_result, r, f);
            d += cell.length < 0 ? " NULL"
                                 : " '" + std::string(cell.value, static_cast<size_t>(cell.length)) + "'" +
                                       (cell.value[cell.length] == '\0' ? "" : "(no NUL)");
        }
    return d;
}

// The results of two statements in single-row mode: rows of three columns
// with NULL, empty and long texts and their closing result, a command's
// result, then rows of one column and theirs.
std::vector<pg_result*> Results(const std::string& in_long)
{
    ConnPtr c = ParserConn();
    EXPECT_EQ(PQsetSingleRowMode(c.get()), 1);
    Feed(c.get(), RowDesc({"k", "t", "n"}) + DataRow({"1", nullptr, ""}) + DataRow({"2", "two", in_long.c_str()}) +
                      DataRow({"3", "", nullptr}) + DataRow({nullptr, nullptr, nullptr}) + DataRow({"5", "x", "y"}) +
                      Msg('C', Z("SELECT 5")) + Msg('C', Z("UPDATE 2")) + RowDesc({"only"}) + DataRow({"a"}) +
                      DataRow({"b"}) + Msg('C', Z("SELECT 2")) + Msg('Z', "I"));
    std::vector<pg_result*> results;
    while (pg_result* r = PQgetResult(c.get()))
        results.push_back(r);
    return results;
}

TEST(PGOKeptResultsTest, RowsComeBackAsTheyCameInOrder)
{
    const std::string big(70000, 'q');
    std::vector<pg_result*> results = Results(big);
    ASSERT_EQ(results.size(), 10u);
    std::vector<std::string> wanted;
    for (pg_result* r : results)
        wanted.push_back(Describe(r));
    PGOKeptResults kept;
    EXPECT_TRUE(kept.empty());
    // One row read ahead and taken, then the rest read ahead at once (a
    // transaction command beside the streaming rows), then taken one by one.
    kept.Push(results[0]);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.FrontStatus(), PGRES_SINGLE_TUPLE);
    std::vector<std::string> taken;
    ResultPtr first(kept.TakeFront());
    taken.push_back(Describe(first.get()));
    EXPECT_EQ(first.get(), results[0]) << "a lone result is handed over as it is";
    EXPECT_TRUE(kept.empty());
    for (size_t i = 1; i < results.size(); ++i)
        kept.Push(results[i]);
    EXPECT_EQ(kept.size(), results.size() - 1);
    const ExecStatusType statuses[] = {PGRES_SINGLE_TUPLE, PGRES_SINGLE_TUPLE, PGRES_SINGLE_TUPLE, PGRES_SINGLE_TUPLE,
                                       PGRES_TUPLES_OK,    PGRES_COMMAND_OK,   PGRES_SINGLE_TUPLE, PGRES_SINGLE_TUPLE,
                                       PGRES_TUPLES_OK};
    for (size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(kept.FrontStatus(), statuses[i - 1]) << "result " << i;
        ResultPtr r(kept.TakeFront());
        ASSERT_TRUE(r);
        taken.push_back(Describe(r.get()));
        EXPECT_EQ(kept.size(), results.size() - 1 - i);
    }
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(wanted, taken);
}

TEST(PGOKeptResultsTest, DroppedRowsAndClearLeaveTheRest)
{
    std::vector<pg_result*> results = Results("long");
    ASSERT_EQ(results.size(), 10u);
    const std::string closing = Describe(results[5]);
    PGOKeptResults kept;
    for (pg_result* r : results)
        kept.Push(r);
    ResultPtr(kept.TakeFront());
    // The first statement's rows left: dropped up to their closing result.
    kept.DropFrontRows();
    EXPECT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.FrontStatus(), PGRES_TUPLES_OK);
    EXPECT_EQ(Describe(ResultPtr(kept.TakeFront()).get()), closing);
    // A command's result at the front: nothing dropped.
    kept.DropFrontRows();
    EXPECT_EQ(kept.size(), 4u);
    ResultPtr(kept.TakeFront());
    ResultPtr(kept.TakeFront());
    kept.DropFrontRows();
    EXPECT_EQ(kept.size(), 1u);
    // The rest is freed with the store (the leak check sees it).
    kept.Push(ResultPtr(PQmakeEmptyPGresult(nullptr, PGRES_COMMAND_OK)).release());
    EXPECT_EQ(kept.size(), 2u);
    kept.Clear();
    EXPECT_TRUE(kept.empty());
    for (pg_result* r : Results("again"))
        kept.Push(r);
}

// A server notice (severity, code, text).
std::string Notice(const std::string& in_text)
{
    return Msg('N', Z("SWARNING") + Z("C01000") + Z("M" + in_text) + std::string(1, '\0'));
}

// Notices held as the session holds them: each is due once the result it
// came before is taken, also where the wire read it while the result before
// it waited to be taken, and whether the results were read ahead and kept or
// taken off the wire one by one.
TEST(PGOKeptResultsTest, NoticesAreDueWithTheResultTheyCameBefore)
{
    struct Holder {
        PGOKeptResults* kept;
        pg_conn* conn;
    };
    // Due after each of the rows' row, their closing result and the
    // command's result; the last notice came after every result.
    const std::vector<std::string> dueAfter[] = {{"first"}, {}, {"second"}};
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "kept" : "off the wire");
        ConnPtr c = ParserConn();
        ASSERT_EQ(PQsetSingleRowMode(c.get()), 1);
        PGOKeptResults kept;
        Holder holder{&kept, c.get()};
        PQsetNoticeProcessor(
            c.get(),
            [](void* in_arg, const char* in_text) {
                Holder* h = static_cast<Holder*>(in_arg);
                h->kept->HoldNotice(in_text, PQresultReady(h->conn) != 0);
            },
            &holder);
        Feed(c.get(), RowDesc({"a"}) + Notice("first") + DataRow({"1"}) + Msg('C', Z("SELECT 1")) +
                          Notice("second") + Msg('C', Z("COMMIT")) + Notice("third") + Msg('Z', "I"));
        std::vector<ResultPtr> results;
        if (readAhead)
            while (pg_result* r = PQgetResult(c.get()))
                kept.Push(r);
        for (size_t i = 0; i < 3; ++i) {
            if (readAhead) {
                results.emplace_back(kept.TakeFront());
            } else {
                results.emplace_back(PQgetResult(c.get()));
                kept.CountTakenFromWire();
            }
            ASSERT_TRUE(results.back()) << i;
            std::vector<std::string> due;
            kept.TakeNotices(due, false);
            ASSERT_EQ(due.size(), dueAfter[i].size()) << "after result " << i;
            for (size_t n = 0; n < due.size(); ++n)
                EXPECT_NE(due[n].find(dueAfter[i][n]), std::string::npos) << due[n];
        }
        if (!readAhead) {
            EXPECT_EQ(PQgetResult(c.get()), nullptr);
        }
        std::vector<std::string> rest;
        kept.TakeNotices(rest, true);
        ASSERT_EQ(rest.size(), 1u);
        EXPECT_NE(rest[0].find("third"), std::string::npos);
        EXPECT_FALSE(kept.HasNotices());
    }
}

// A result's cells, row after row.
std::vector<std::string> Cells(const pg_result* in_result)
{
    std::vector<std::string> cells;
    for (int r = 0; r < PQntuples(in_result); ++r)
        for (int f = 0; f < PQnfields(in_result); ++f) {
            const pg_cell cell = PQgetCell(in_result, r, f);
            cells.push_back(cell.length < 0 ? "NULL" : "'" + std::string(cell.value, cell.length) + "'");
        }
    return cells;
}

// Rows kept (a run, or one row alone) come back in blocks of at most the
// count asked, each one result of the rows' columns, in order with every
// cell; the rows' closing result stays behind them.
TEST(PGOKeptResultsTest, RowsComeBackInBlocks)
{
    const std::string big(70000, 'q');
    struct Case {
        size_t rows;  // of the first statement's five, kept
        size_t block;
    } const cases[] = {{5, 1}, {5, 2}, {5, 3}, {5, 5}, {5, 10}, {1, 3}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + ", blocks of " + std::to_string(c.block));
        std::vector<pg_result*> results = Results(big);
        ASSERT_EQ(results.size(), 10u);
        std::vector<std::string> wanted;
        std::vector<std::string> columns;
        for (size_t i = 0; i < c.rows; ++i) {
            const std::vector<std::string> cells = Cells(results[i]);
            wanted.insert(wanted.end(), cells.begin(), cells.end());
        }
        const std::string closing = Describe(results[5]);
        PGOKeptResults kept;
        for (size_t i = 0; i < results.size(); ++i) {
            if (i < c.rows || i >= 5)
                kept.Push(results[i]);
            else
                PQclear(results[i]);
        }
        std::vector<std::string> taken;
        size_t left = c.rows;
        while (ResultPtr block{kept.TakeRows(c.block)}) {
            EXPECT_EQ(PQresultStatus(block.get()), PGRES_TUPLES_OK);
            ASSERT_EQ(PQnfields(block.get()), 3);
            EXPECT_STREQ(PQfname(block.get(), 2), "n");
            EXPECT_EQ(static_cast<size_t>(PQntuples(block.get())), std::min(left, c.block));
            left -= static_cast<size_t>(PQntuples(block.get()));
            const std::vector<std::string> cells = Cells(block.get());
            taken.insert(taken.end(), cells.begin(), cells.end());
            EXPECT_EQ(kept.size(), left + 5);
        }
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(wanted, taken);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(Describe(ResultPtr(kept.TakeFront()).get()), closing);
        // A command's result at the front: no rows to take.
        EXPECT_EQ(kept.TakeRows(c.block), nullptr);
        EXPECT_EQ(kept.size(), 4u);
    }
}

}  // namespace

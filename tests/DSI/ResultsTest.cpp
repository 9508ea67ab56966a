// The execution interfaces' default bodies, the result list, the simple
// result set, the row-count results and the executed-SQL constants.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "AutoPtr.h"
#include "DSIResults.h"
#include "DSISimpleResultSet.h"
#include "ExecutedSQLInfo.h"
#include "IColumns.h"
#include "IDataEngine.h"
#include "IParameters.h"
#include "IQueryExecutor.h"
#include "RecordingWarningListener.h"
#include "StatementFixture.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "trace.h"

using namespace Talvik::DSI;
using stmttest::Failure;
using Talvik::Support::AutoPtr;
using Talvik::Support::SqlData;
using Talvik::Support::talvik_wstring;

namespace {

// A row set whose cells are given text and whose rows are counted.
class TextResult : public DSISimpleResultSet {
public:
    // The counter belongs to the test and must outlive the object; null means that deletions are
    // not counted.
    explicit TextResult(int in_rows = 0, int* io_deleted = nullptr) : m_rows(in_rows), m_deleted(io_deleted) {}
    ~TextResult() override
    {
        if (m_deleted)
            ++*m_deleted;
    }

    using DSISimpleResultSet::RetrieveData;
    // Gives out text from in_offset on, cut at in_maxSize when that is not negative, and returns
    // whether more remains. With the ten default characters, offset 0 and limit 4 give four and
    // true; offset 4 and limit -1 give six and false. The offset must not pass the end of text, or
    // the length turns negative.
    bool RetrieveData(uint16_t, SqlData* io_data, int32_t in_offset, int32_t in_maxSize) override
    {
        // Recorded before the NULL check, so a test can pass a huge offset with isNull set and
        // still see it arrive without a copy being attempted.
        lastOffset = in_offset;
        if (isNull) {
            io_data->SetNull(true);
            return false;
        }
        io_data->SetNull(false);
        const int32_t rest = static_cast<int32_t>(text.size()) - in_offset;
        const int32_t piece = (in_maxSize >= 0 && in_maxSize < rest) ? in_maxSize : rest;
        // The length is set before the buffer is fetched, so the copy goes into the buffer as it
        // stands for that length.
        io_data->SetLength(static_cast<uint32_t>(piece));
        std::memcpy(io_data->GetBuffer(), text.data() + in_offset, static_cast<size_t>(piece));
        return piece < rest;
    }
    bool HasRowCount() override { return hasRowCount; }
    uint32_t GetRowCount() override { return rowCount32; }
    using DSISimpleResultSet::GetRowCount;
    IColumns* GetSelectColumns() override { return columns; }
    void DoCloseCursor() override { ++closes; }
    // Answers true for the first m_rows calls and false afterwards. The count goes on falling
    // below zero, which does no harm because only values above zero count.
    bool MoveToNextRow() override
    {
        ++moves;
        return m_rows-- > 0;
    }
    uint32_t DoBulkFetch(uint32_t in_rowCount, const std::vector<IBulkProcessor*>& in_processors) override
    {
        // An empty function leaves the call to the base class, whose refusal is tested as well.
        if (bulk)
            return bulk(in_rowCount);
        return DSISimpleResultSet::DoBulkFetch(in_rowCount, in_processors);
    }

    int32_t Row() const { return GetCurrentRow(); }
    using DSISimpleResultSet::HasStarted;
    // Number of column flags held at present, which shows when the base class sizes them.
    size_t Flags() const { return m_dataNeededColumns.size(); }

    std::string text = "abcdefghij";
    bool isNull = false;
    bool hasRowCount = false;
    uint32_t rowCount32 = 0;
    // A value no test passes as an offset, so finding it unchanged proves that RetrieveData was
    // not reached.
    int32_t lastOffset = -99;
    IColumns* columns = nullptr;
    std::function<uint32_t(uint32_t)> bulk;
    int moves = 0;
    int closes = 0;

private:
    int m_rows;
    int* m_deleted;
};

class FiveColumns : public IColumns {
public:
    uint16_t GetColumnCount() const override { return 5; }
    // The tests compare the address of this object and use its column count, so no real column is
    // needed.
    IColumn* GetColumn(uint16_t) const override { return nullptr; }
    void LogColumns(Talvik::Support::ILogger*) const override {}
};

// A text holder that owns its buffer.
struct Holder {
    // The order of the members matters: the factory takes the address of utilities, the metadata
    // comes from the factory and the data from the metadata. They are built top to bottom and
    // destroyed in reverse.
    Talvik::Support::SqlDataTypeUtilities utilities;
    Talvik::Support::SqlTypeMetadataFactory metadataFactory{&utilities, Talvik::Support::ENC_UTF_8,
                                                           Talvik::Support::ENC_UTF_16LE};
    AutoPtr<Talvik::Support::SqlTypeMetadata> metadata{metadataFactory.CreateNewSqlTypeMetadata(
        1 /* SQL_CHAR */, false, Talvik::Support::TDW_BUFFER_OWNED)};
    Talvik::Support::SqlDataFactory dataFactory;
    AutoPtr<SqlData> data{dataFactory.CreateNewSqlData(*metadata)};
};

// An executor whose first GetResults gives a fixed list.
class ListExecutor : public stmttest::NullExecutor {
public:
    // Keeps a plain pointer and does not delete it, so a list on the test's stack can be passed
    // and must outlive the executor.
    explicit ListExecutor(IResults* in_results) : m_results(in_results) {}
    using IQueryExecutor::GetResults;
    IResults* GetResults() override { return m_results; }
    // Makes WrapIResults reachable from a test. The AutoPtr hands the list over to the wrapper,
    // unlike the path through GetResults.
    static Results* Wrap(IResults* in_results) { return WrapIResults(AutoPtr<IResults>(in_results)); }

private:
    IResults* m_results;
};

class BareExecutor : public ListExecutor {
public:
    BareExecutor() : ListExecutor(nullptr) {}
    using IQueryExecutor::GetResults;
    // Goes back to the interface body, undoing the override in ListExecutor, so that the default's
    // abort can be reached.
    IResults* GetResults() override { return IQueryExecutor::GetResults(); }
};

class BareEngine : public IDataEngine {
public:
    IResult* MakeNewMetadataResult(DSIMetadataTableID, const std::vector<Talvik::Support::Variant>&,
                                   const talvik_wstring&, const talvik_wstring&, bool) override
    {
        return nullptr;
    }
    // Prepare is left alone in this class, which lets a test reach the interface's default for it.
    void SetDirectExecute() override {}
};

class OneEngine : public BareEngine {
public:
    using IDataEngine::Prepare;
    // The using declaration above keeps the two-argument Prepare visible, which this override
    // would otherwise hide. The test calls that form and finds its text here.
    IQueryExecutor* Prepare(const talvik_wstring& in_sql) override
    {
        seen = U8(in_sql);
        // The new executor belongs to the caller; the test puts it in an AutoPtr.
        return new ListExecutor(nullptr);
    }
    std::string seen;

private:
    static std::string U8(const talvik_wstring& in) { return in.GetAsAnsiString(Talvik::Support::ENC_UTF_8); }
};

// The wrapper ignores its three arguments.
struct NoIter : IParameterSetIter {
    // Describes an empty set of parameters throughout: no next set, a null set and a count of 0.
    bool Next() override { return false; }
    IParameterSet* GetParameterSet() override { return nullptr; }
    uint32_t GetParameterSetIndex() override { return 0; }
    uint32_t GetParameterSetCount() override { return 0; }
    bool IsEmpty() override { return true; }
};
// Also empty; status writes are dropped.
struct NoStatus : IParameterSetStatusSet {
    DSIParamSetStatus GetStatus(uint32_t) override { return DSI_PARAMSET_UNUSED; }
    void SetStatus(uint32_t, DSIParamSetStatus) override {}
    uint32_t GetStatusSetCount() const override { return 0; }
    bool IsEmpty() override { return true; }
};

}  // namespace

TEST(ResultInterfaceTest, RetrieveDataAtWideOffsets)
{
    Holder holder;
    TextResult result;
    // The wide overload packs two answers into one number: the size is the length delivered, and a
    // minus sign says that more remains. Here four of ten characters give -4, while the last six
    // below give plain 6.
    EXPECT_EQ(-4, result.RetrieveData(0, *holder.data, uint64_t(0), 4));
    EXPECT_EQ(4u, holder.data->GetLength());
    EXPECT_EQ(6, result.RetrieveData(0, *holder.data, uint64_t(4), -1));
    EXPECT_EQ(4, result.lastOffset);
    // Offset 10 is exactly the end of the text. The result is 0 just as for NULL, so a caller must
    // ask IsNull to tell them apart.
    EXPECT_EQ(0, result.RetrieveData(0, *holder.data, uint64_t(10), -1));  // empty, not NULL
    EXPECT_FALSE(holder.data->IsNull());
    result.isNull = true;
    EXPECT_EQ(0, result.RetrieveData(0, *holder.data, uint64_t(0), -1));
    EXPECT_TRUE(holder.data->IsNull());

    result.isNull = true;  // the offset is only checked
    EXPECT_EQ(0, result.RetrieveData(0, *holder.data, uint64_t(2147483647), -1));
    EXPECT_EQ(2147483647, result.lastOffset);
    result.lastOffset = -99;
    // 2147483648 is one above the largest signed 32-bit value, so the narrowing fails. The largest
    // value itself passed above.
    const std::string max = Failure([&] { result.RetrieveData(0, *holder.data, uint64_t(2147483648u), -1); });
    EXPECT_NE(std::string::npos, max.find("NumberCastError")) << max;
    EXPECT_NE(std::string::npos, max.find("outside the maximum bound of the new type.")) << max;
    EXPECT_NE(std::string::npos, max.find("RetrieveData")) << max;
    // Two to the power 32 does not fit even an unsigned 32-bit number and is reported with the
    // other wording. Cut to 32 bits it would be 0 and would quietly read from the start.
    const std::string bound = Failure([&] { result.RetrieveData(0, *holder.data, uint64_t(1) << 32, -1); });
    EXPECT_NE(std::string::npos, bound.find("outside the bound of the new type.")) << bound;
    EXPECT_EQ(std::string::npos, bound.find("maximum")) << bound;
    EXPECT_EQ(-99, result.lastOffset);  // nothing retrieved

    DSISimpleRowCountResult count(5u);
    // The qualified call avoids the row-count result's own override, which throws, and reaches the
    // interface body, which ends the process.
    EXPECT_DEATH(count.IResult::RetrieveData(0, holder.data.Get(), 0, 1), "Not implemented!");
}

TEST(ResultInterfaceTest, RowCountDefaults)
{
    TextResult result;
    // A recognisable starting value: while the count is unknown, the output must keep its 77.
    uint64_t count = 77;
    EXPECT_FALSE(result.GetRowCount(count));
    result.hasRowCount = true;
    // All bits set stands for an unknown count even though hasRowCount is true. The neighbour
    // 0xFFFFFFFE below is still a real count.
    result.rowCount32 = 0xFFFFFFFFu;
    EXPECT_FALSE(result.GetRowCount(count));
    EXPECT_EQ(77u, count);
    result.rowCount32 = 0;
    EXPECT_TRUE(result.GetRowCount(count));
    EXPECT_EQ(0u, count);
    result.rowCount32 = 0xFFFFFFFEu;
    EXPECT_TRUE(result.GetRowCount(count));
    EXPECT_EQ(0xFFFFFFFEu, count);

    // The interface's own 32-bit count throws.
    DSISimpleRowCountResult known(uint64_t(3), true);
    std::string failure = Failure([&] { known.IResult::GetRowCount(); });
    EXPECT_NE(std::string::npos, failure.find("InvalidOperation")) << failure;
    EXPECT_NE(std::string::npos, failure.find("[GetRowCount]")) << failure;
    // Without further information a result reports code 0 and a null description, the same pair as
    // UNKNOWN_STATEMENT.
    EXPECT_EQ(0, result.GetExecutedSQLInfo().GetCode());
    EXPECT_TRUE(result.GetExecutedSQLInfo().GetDescription().IsNull());
}

TEST(ResultInterfaceTest, ExecutorDefaultsAndWrapper)
{
    int deleted = 0;
    DSIResults list;
    // The list takes ownership of both results; the raw pointers are kept to compare identities
    // while the list lives.
    TextResult* first = new TextResult(0, &deleted);
    DSISimpleRowCountResult* second = new DSISimpleRowCountResult(2u);
    list.AddResult(first);
    list.AddResult(second);
    ListExecutor executor(&list);

    // Starts on a different code, so that RESULT_0 afterwards proves the call wrote it.
    IQueryExecutor::Result code = IQueryExecutor::RESULT_2;
    AutoPtr<IQueryExecutor::Results> results(executor.GetResults(code));
    EXPECT_EQ(IQueryExecutor::RESULT_0, code);
    uint64_t count = 0;
    EXPECT_TRUE(results->GetResultsCount(count));
    EXPECT_EQ(2u, count);
    uint32_t paramSet = 9;
    EXPECT_FALSE(results->GetSourceParameterSet(paramSet));
    tdw_test::RecordingWarningListener listener;
    NoIter iter;
    NoStatus status;
    // The first Next gives the first result without skipping it, unlike Next on the list, which
    // moves on from a first result that is already current. Past the end, further calls keep
    // giving null.
    EXPECT_EQ(first, results->Next(listener, iter, status));
    EXPECT_EQ(second, results->Next(listener, iter, status));
    EXPECT_EQ(nullptr, results->Next(listener, iter, status));
    EXPECT_EQ(nullptr, results->Next(listener, iter, status));
    results.Reset();
    EXPECT_EQ(0, deleted);  // the executor keeps its list

    // The prepare metadata: the columns of a current row set, null otherwise.
    FiveColumns columns;
    first->columns = &columns;
    // Puts the list back on its first result, because the metadata is taken from whichever result
    // is current.
    list.Reset();
    // Walks through the answers: the columns of the row set, then null for the row count, null
    // past the end, and null when there is no list at all.
    EXPECT_EQ(&columns, executor.GetPrepareMetadata());
    list.Next();
    EXPECT_EQ(nullptr, executor.GetPrepareMetadata());
    list.Next();
    EXPECT_EQ(nullptr, executor.GetPrepareMetadata());
    ListExecutor none(nullptr);
    EXPECT_EQ(nullptr, none.GetPrepareMetadata());

    // A missing list still gives a wrapper object, though one that knows no count and has no
    // results. A caller therefore need not expect a null wrapper.
    AutoPtr<IQueryExecutor::Results> empty(none.GetResults(code));
    ASSERT_FALSE(empty.IsNull());
    EXPECT_FALSE(empty->GetResultsCount(count));
    EXPECT_FALSE(empty->GetSourceParameterSet(paramSet));
    EXPECT_EQ(nullptr, empty->Next(listener, iter, status));

    EXPECT_EQ(0, executor.GetPushedParamMode());
    executor.UpdateParameters(nullptr);
    executor.Reset();
    uint32_t set = 0;
    uint16_t param = 0;

    std::string failure = Failure([&] { executor.GetNextPushedParamRequested(set, param); });
    // The last bracket is the line of the throw inside IQueryExecutor.h, so adding or removing
    // lines above it in that header means updating this text.
    EXPECT_EQ("InvalidOperation [GetNextPushedParamRequested] [IQueryExecutor.h] [497]", failure);

    // A wrapper made by WrapIResults owns its list.
    int owned = 0;
    DSIResults* wrapped = new DSIResults();
    wrapped->AddResult(new TextResult(0, &owned));
    // Deleting the wrapper deletes the list and through it the TextResult, which raises the
    // counter to 1.
    delete ListExecutor::Wrap(wrapped);
    EXPECT_EQ(1, owned);

    BareExecutor bare;
    // The abort is expected by its exact wording, including its spelling; the parentheses are
    // escaped because the text is a regular expression.
    EXPECT_DEATH(bare.GetResults(code), "IQueryExecutor::GetResults\\(\\) not overriden!");
    // Shows that GetPrepareMetadata itself goes through GetResults.
    EXPECT_DEATH(bare.GetPrepareMetadata(), "not overriden!");

    OneEngine engine;
    // The two-argument form has to pass the text on to the override, which records it in seen.
    AutoPtr<IQueryExecutor> prepared(engine.Prepare(talvik_wstring(L"select 1"), true));
    EXPECT_FALSE(prepared.IsNull());
    EXPECT_EQ("select 1", engine.seen);
    BareEngine bareEngine;
    EXPECT_DEATH(bareEngine.Prepare(talvik_wstring(L"x")), "Not implemented");
}

// The default prepare metadata traces at level 1 why it has no columns when
// the executor gives no list or the list no current result; a row count or a
// row set as the current result traces nothing. Each case runs in a child
// whose trace (TR4CE, read once per process) goes to standard error.
TEST(ResultInterfaceTest, PrepareMetadataTraceLines)
{
    // This style runs the test binary again for each child instead of only forking, so the child
    // starts with fresh process state and reaches its own case by repeating the loop.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using ::testing::AllOf;
    using ::testing::HasSubstr;
    using ::testing::Not;
    // Neither text contains the other, because the second continues with an arrow right after the
    // parentheses. The two traces can therefore be checked separately.
    const std::string listLine = "GetResults() returned NULL!";
    const std::string currentLine = "GetResults()->GetCurrentResult() returned NULL!";
    // Both branches are converted to one matcher type, since a conditional expression needs a
    // common type and the plain matchers differ.
    auto Traced = [](bool in_traced, const std::string& in_line) {
        using Text = ::testing::Matcher<const std::string&>;
        return in_traced ? Text(HasSubstr(in_line)) : Text(Not(HasSubstr(in_line)));
    };
    enum Current { NO_LIST, EMPTY_LIST, ROW_COUNT, ROW_SET };
    // At most one line is expected per case: without a list the current result is never asked for.
    const struct {
        Current current;
        bool listTraced;
        bool currentTraced;
    } cases[] = {
        {NO_LIST, true, false},
        {EMPTY_LIST, false, true},
        {ROW_COUNT, false, false},
        {ROW_SET, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.current));
        // In the child the trace setting comes first, before any traced call could read the mode.
        // The output is flushed by hand because _exit skips the normal clean-up at exit.
        EXPECT_EXIT(
            {
                setenv("TR4CE", "1", 1);
                talvik_trace_mode.store(TRACE_MODE_UNREAD);
                DSIResults list;
                FiveColumns columns;
                if (c.current == ROW_COUNT) {
                    list.AddResult(new DSISimpleRowCountResult(3u));
                } else if (c.current == ROW_SET) {
                    // No counter is passed, as the parent could not see a change made in the
                    // child's memory.
                    TextResult* set = new TextResult(0, nullptr);
                    set->columns = &columns;
                    list.AddResult(set);
                }
                ListExecutor executor(c.current == NO_LIST ? nullptr : &list);
                IColumns* found = executor.GetPrepareMetadata();
                fprintf(stderr, "columns=%s\nEND\n",
                        found == &columns ? "set" : found ? "other" : "none");
                fflush(stderr);
                _exit(0);
            },
            ::testing::ExitedWithCode(0),
            AllOf(Traced(c.listTraced, listLine), Traced(c.currentTraced, currentLine),
                  HasSubstr(c.current == ROW_SET ? "columns=set\nEND" : "columns=none\nEND")));
    }
}

TEST(ResultListTest, WalkAndSourceParameterSets)
{
    DSIResults list;
    // The 5 must survive, because an empty list has no current result to report on.
    uint32_t set = 5;
    EXPECT_EQ(0, list.GetResultsCount());
    EXPECT_EQ(nullptr, list.GetCurrentResult());
    EXPECT_FALSE(list.Next());
    EXPECT_FALSE(list.GetSourceParameterSet(set));
    EXPECT_EQ(5u, set);

    IResult* a = new DSISimpleRowCountResult(1u);
    IResult* b = new DSISimpleRowCountResult(2u);
    // Only the first result carries a parameter set. Its number is 3, and the second is added
    // without one.
    list.AddResult(AutoPtr<IResult>(a), 3);
    list.AddResult(b);
    EXPECT_TRUE(list.GetSourceParameterSet(set));
    EXPECT_EQ(3u, set);
    EXPECT_TRUE(list.Next());
    EXPECT_EQ(b, list.GetCurrentResult());
    // A current result without a parameter set gives false and writes 0. Past the end the answer
    // is also false, but the output stays untouched, as the 8 below shows.
    EXPECT_FALSE(list.GetSourceParameterSet(set));
    EXPECT_EQ(0u, set);
    EXPECT_FALSE(list.Next());
    EXPECT_EQ(nullptr, list.GetCurrentResult());
    set = 8;
    EXPECT_FALSE(list.GetSourceParameterSet(set));
    EXPECT_EQ(8u, set);
    EXPECT_FALSE(list.Next());
    list.Reset();
    EXPECT_EQ(a, list.GetCurrentResult());

    // Three more from a vector, in order, after the others.
    int deleted = 0;
    std::vector<IResult*> more{new TextResult(0, &deleted), new TextResult(0, &deleted),
                               new TextResult(0, &deleted)};
    // AddResults takes the results over and empties the vector passed in, so the pointers are
    // copied first for the later comparisons.
    std::vector<IResult*> copy = more;
    list.AddResults(more);
    EXPECT_TRUE(more.empty());
    EXPECT_EQ(5, list.GetResultsCount());
    list.Next();
    EXPECT_EQ(b, list.GetCurrentResult());
    // Erasing below the index moves the later ones down; the index stays.
    list.EraseResult(0);
    EXPECT_EQ(copy[0], list.GetCurrentResult());
    list.EraseResult(4);  // at the count: nothing
    EXPECT_EQ(4, list.GetResultsCount());
    // Removes the current result itself, and the next one slides into its place.
    list.EraseResult(1);
    EXPECT_EQ(1, deleted);
    EXPECT_EQ(copy[1], list.GetCurrentResult());
    list.Clear();
    // One was deleted by the erase and two by Clear; the remaining row-count result is not
    // counted.
    EXPECT_EQ(3, deleted);
    EXPECT_EQ(0, list.GetResultsCount());
    EXPECT_EQ(nullptr, list.GetCurrentResult());

    std::vector<DSIResults::Record*> records{new DSIResults::Record(new TextResult(0, &deleted), 7)};
    DSIResults fromRecords(records);
    // This constructor takes over the records and empties the vector, as AddResults does.
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(fromRecords.GetSourceParameterSet(set));
    EXPECT_EQ(7u, set);
    std::vector<IResult*> results{new TextResult(0, &deleted)};
    {
        DSIResults fromResults(results);
        EXPECT_EQ(1, fromResults.GetResultsCount());
    }
    // Leaving the inner block deletes the result held by fromResults, the fourth. The one in
    // fromRecords is still alive and not counted.
    EXPECT_EQ(4, deleted);

    // An oversized count is refused with an exception, while the 0x10 below is accepted.
    EXPECT_THROW(DSIResults(0x40000000u), std::length_error);
    DSIResults reserved(0x10u);
    // A null result is stopped by an assertion, so the list does not hold an entry without a
    // result.
    EXPECT_DEATH(reserved.AddResult(static_cast<IResult*>(nullptr)), "!Result.IsNull\\(\\)");
}

// The 16-bit count saturates instead of wrapping: a list of 65536 results
// must not read as empty.
TEST(ResultListTest, CountSaturates)
{
    DSIResults list;
    std::vector<IResult*> many;
    for (int i = 0; i < 70000; ++i)
        many.push_back(new DSISimpleRowCountResult(uint32_t(i)));
    list.AddResults(many);
    // Plain truncation to 16 bits would give 70000 - 65536 = 4464 here, and 0 for 65536 results.
    EXPECT_EQ(65535, list.GetResultsCount());
    // Erases from the back, from index 69999 down to 4464. The index is wider than the reported
    // count, so entries above 65535 remain reachable.
    for (uint32_t i = 0; i < 65536; ++i)
        list.EraseResult(69999 - i);
    // With 4464 entries left, the count is exact again, which shows that the saturation is only in
    // the reported value.
    EXPECT_EQ(70000 - 65536, list.GetResultsCount());
}

TEST(SimpleResultSetTest, CursorNumbering)
{
    TextResult result(5);
    // The position starts before the first row, so the first move lands on row 0.
    EXPECT_TRUE(result.Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ(0, result.Row());
    EXPECT_EQ(1, result.moves);
    // The 17 has no effect for this direction: the position goes from 0 to 1, and the next move
    // makes it 2.
    result.Move(DSI_DIR_NEXT, 17);
    result.Move(DSI_DIR_NEXT, 0);
    EXPECT_EQ(2, result.Row());

    // A direction other than next is refused before the position changes, as the check for row 2
    // confirms.
    std::string failure = Failure([&] { result.Move(static_cast<DSIDirection>(1), 0); });
    EXPECT_EQ("ResultSetTraverseDirNotSupported [1]", failure);
    EXPECT_EQ(2, result.Row());

    result.CloseCursor();
    EXPECT_EQ(1, result.closes);
    // Closing the cursor put the position back before the first row, so this move gives row 0
    // again instead of row 3.
    result.Move(DSI_DIR_NEXT, 0);
    EXPECT_EQ(0, result.Row());

    // The driver reports the end, and the position has still moved.
    TextResult ended(0);
    EXPECT_FALSE(ended.Move(DSI_DIR_NEXT, 0));
    EXPECT_EQ(0, ended.Row());
    EXPECT_FALSE(ended.Move(DSI_DIR_NEXT, 0));
    // Each move advances the position, even after the end was reported, so the row number alone
    // does not show that a row exists.
    EXPECT_EQ(1, ended.Row());
}

TEST(SimpleResultSetTest, BulkFetchNumbering)
{
    const struct {
        uint32_t second;
        // After the first block of 100 the position is 99, its last row. The second block starts
        // at 100, and 40 rows end at 100 + 40 - 1 = 139. One row stays at 100, and so does an
        // empty block, because the step onto the first row has already been made.
        int32_t row;
    } cases[] = {{40, 139}, {0, 100}, {1, 100}};
    for (const auto& c : cases) {
        TextResult result;
        std::vector<uint32_t> answers{100, c.second};
        size_t call = 0;
        // Captures by reference, so the second call reads the second answer; answers and call must
        // live as long as the function is used.
        result.bulk = [&](uint32_t) { return answers[call++]; };
        EXPECT_EQ(100u, result.BulkFetch(100, {}));
        EXPECT_EQ(99, result.Row());
        EXPECT_EQ(c.second, result.BulkFetch(100, {}));
        EXPECT_EQ(c.row, result.Row());
    }

    TextResult plain;
    // The advance happens before the refusal is thrown, which is why the set counts as started
    // afterwards.
    EXPECT_EQ("FuncNotSupported", Failure([&] { plain.BulkFetch(10, {}); }));
    EXPECT_EQ(0, plain.Row());  // advanced onto the first row
    EXPECT_TRUE(plain.HasStarted());
    std::set<uint32_t> wanted{0};
    EXPECT_FALSE(plain.IsBulkFetchSupported(wanted));
}

TEST(SimpleResultSetTest, DataNeededCursorTypeAndCells)
{
    FiveColumns columns;
    TextResult result;
    result.columns = &columns;
    // Reading before any flag was set gives false, even for column 10, which does not exist.
    EXPECT_FALSE(result.GetDataNeeded(0));
    EXPECT_FALSE(result.GetDataNeeded(10));
    result.SetDataNeeded(3, true);
    // Setting a single flag creates flags for all five columns, taken from the column count.
    EXPECT_EQ(5u, result.Flags());
    for (uint16_t c = 0; c < 6; ++c)
        EXPECT_EQ(c == 3, result.GetDataNeeded(c)) << c;
    // Writing is stricter than reading: column 5 reads as false in the loop above, but setting it
    // fails the assertion.
    EXPECT_DEATH(result.SetDataNeeded(5, true), "m_dataNeededColumns.size\\(\\) > in_column");

    result.SetCursorType(DSI_FORWARD_ONLY);
    EXPECT_EQ("CursorTypeNotSupported [3]", Failure([&] { result.SetCursorType(DSI_STATIC); }));
    EXPECT_EQ("CellmarkingNotSupported", Failure([&] { result.MarkCell(0); }));
    result.SetFetchRowsetSize(100);
    EXPECT_EQ(RESULT_SET, result.GetResultType());
}

TEST(RowCountResultTest, CountsAndRefusals)
{
    uint64_t count = 5;
    // In the 32-bit constructor all bits set means that the count is unknown. The 64-bit one takes
    // a separate flag instead.
    DSISimpleRowCountResult unknown(0xFFFFFFFFu);
    EXPECT_FALSE(unknown.HasRowCount());
    EXPECT_FALSE(unknown.GetRowCount(count));
    EXPECT_EQ(5u, count);
    DSISimpleRowCountResult zero(0u);
    EXPECT_TRUE(zero.HasRowCount());
    EXPECT_TRUE(zero.GetRowCount(count));
    EXPECT_EQ(0u, count);
    DSISimpleRowCountResult big(uint64_t(1) << 40, true);
    // The value 2 to the power 40 must come back whole, so it cannot have passed through a 32-bit
    // field.
    EXPECT_TRUE(big.GetRowCount(count));
    EXPECT_EQ(uint64_t(1) << 40, count);
    // The 32-bit setter replaces the whole 64-bit value; none of its upper bits may remain.
    big.SetRowCount(7u);
    EXPECT_TRUE(big.GetRowCount(count));
    EXPECT_EQ(7u, count);
    // The flag decides: with false the count is unknown, whatever number is passed.
    big.SetRowCount(uint64_t(9), false);
    EXPECT_FALSE(big.HasRowCount());

    EXPECT_EQ(ROW_COUNT, zero.GetResultType());
    EXPECT_EQ(nullptr, zero.GetSelectColumns());
    std::set<uint32_t> wanted;
    EXPECT_FALSE(zero.IsBulkFetchSupported(wanted));
    Holder holder;
    const std::string refusal = "CannotPerformCursorOrDataRetrievalOperationOnRowCountResult";
    // The calls are stored and run later by index, so the number printed on failure tells which
    // one answered differently.
    const std::vector<std::function<void()>> refused{
        [&] { zero.CloseCursor(); },
        [&] { zero.SetDataNeeded(0, true); },
        [&] { zero.GetDataNeeded(0); },
        [&] { zero.RetrieveData(0, holder.data.Get(), 0, -1); },
        [&] { zero.RetrieveData(0, *holder.data, uint64_t(0), -1); },
        [&] { zero.SetCursorType(DSI_FORWARD_ONLY); },
        [&] { zero.SetFetchRowsetSize(1); },
        [&] { zero.Move(DSI_DIR_NEXT, 0); },
    };
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(refusal, Failure(refused[i])) << i;
    // These two refuse with the same messages as a row set and not with the shared text above.
    EXPECT_EQ("FuncNotSupported", Failure([&] { zero.BulkFetch(1, {}); }));
    EXPECT_EQ("CellmarkingNotSupported", Failure([&] { zero.MarkCell(0); }));
}

TEST(ExecutedSQLInfoTest, Constants)
{
    EXPECT_EQ(82, ExecutedSQLInfo::UPSERT.GetCode());
    // Two constants share code 82, so the code alone cannot identify the statement; the
    // descriptions below tell them apart.
    EXPECT_EQ(82, ExecutedSQLInfo::UPDATE_WHERE.GetCode());
    EXPECT_TRUE(ExecutedSQLInfo::UPSERT.GetDescription() == talvik_wstring(L"UPSERT"));
    EXPECT_TRUE(ExecutedSQLInfo::UPDATE_WHERE.GetDescription() == talvik_wstring(L"UPDATE WHERE"));
    EXPECT_EQ(-1, ExecutedSQLInfo::CREATE_INDEX.GetCode());
    EXPECT_EQ(-2, ExecutedSQLInfo::DROP_INDEX.GetCode());
    EXPECT_EQ(85, ExecutedSQLInfo::SELECT_CURSOR.GetCode());
    EXPECT_TRUE(ExecutedSQLInfo::CREATE_CHARACTER_SET.GetDescription() ==
                talvik_wstring(L"CREATE CHARACTER SET"));
    EXPECT_EQ(0, ExecutedSQLInfo::UNKNOWN_STATEMENT.GetCode());
    // A null description marks the unknown statement, and a default-built object has one as well.
    EXPECT_TRUE(ExecutedSQLInfo::UNKNOWN_STATEMENT.GetDescription().IsNull());
    ExecutedSQLInfo fresh;
    EXPECT_TRUE(fresh.GetDescription().IsNull());
    // A description passed in by the caller is kept as a non-null text, unlike the default.
    ExecutedSQLInfo own(12, talvik_wstring(L""));
    EXPECT_FALSE(own.GetDescription().IsNull());
}

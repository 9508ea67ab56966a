// The results list of an execution: zero-row counts read ahead, the return
// code by ODBC version and parameter-set outcome, the processed count's
// timing, and the failure rules of executions in which no set succeeded.
#include <cstring>
#include <memory>

#include "AttributeData.h"
#include "ExecutionResults.h"
#include "IConnection.h"
#include "OutputParamSetIter.h"
#include "ParameterSetStatusSet.h"
#include "QueryExecutorFixture.h"
#include "SupportException.h"

namespace odbctest {
namespace {

using Talvik::DSI::RESULT_SET;
using Talvik::DSI::ROW_COUNT;
using Talvik::ODBC::ExecutionResults;
using Talvik::ODBC::OutputParamSetIter;
using Talvik::ODBC::ParameterSets;
using Talvik::ODBC::ParameterSetStatusSet;

// Sets up what ExecutionResults works with, over the scripted executor. A test scripts results,
// calls Prepare and then Initialize, and moves on with Next or Walk. Prepare makes the objects
// anew, while the script in m_executor stays until a test clears it.
class ExecutionResultsTest : public QueryExecutorTest {
protected:
    // The execution's objects over in_rows parameter sets (0: no parameters),
    // every set reported successful unless in_report is false.
    void Prepare(SQLULEN in_rows, bool in_report = true, uint16_t in_params = 0)
    {
        // Without parameters the descriptor still gets an array size of 1. The false passed to
        // ParameterSets below, not a size of 0, says that there are none.
        m_statement->SetArraySize(in_rows ? in_rows : 1);
        m_sets.reset(new ParameterSets(*m_statement->GetAPD(), in_rows != 0));
        // Each object is built from earlier ones: the status set from the parameter sets, and the
        // output iterator from the status set. The order of these lines must stay.
        m_statuses.reset(new ParameterSetStatusSet(*m_statement, m_executor, *m_sets));
        m_output.reset(new OutputParamSetIter(*m_statement, *m_statuses, in_params));
        m_results.reset(new ExecutionResults(*m_statement));
        // Sets are numbered from 1. With in_report false the loop does not run, and the test
        // reports the statuses itself, before Initialize or while the results move.
        for (uint32_t set = 1; in_report && set <= m_statuses->GetStatusSetCount(); ++set)
            m_statuses->SetStatus(set, Talvik::DSI::DSI_PARAMSET_SUCCESS);
    }
    SQLRETURN Initialize() { return m_results->Initialize(m_executor, *m_statuses, *m_output); }
    // The current result as "TYPE rows text", "none" at the end.
    std::string Current()
    {
        Talvik::DSI::IResult* result = m_results->GetCurrentResult();
        if (!result)
            return "none";
        uint64_t rows = 0;
        // A result may not know its count. It then prints "?" instead of a number, as in "COUNT ?
        // INSERT", so unknown and zero stay apart.
        const bool known = result->GetRowCount(rows);
        return std::string(result->GetResultType() == RESULT_SET ? "SET " : "COUNT ") +
               (known ? std::to_string(rows) : "?") + " " +
               result->GetExecutedSQLInfo().GetDescription().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
    }
    // Lists the current result, then one entry for each successful Next. The last Current shows
    // that the end leaves no result behind: three results give four entries, the last being
    // "none".
    std::vector<std::string> Walk()
    {
        std::vector<std::string> seen{Current()};
        while (m_results->Next())
            seen.push_back(Current());
        seen.push_back(Current());
        return seen;
    }
    // Sets the property on the data store's connection, which the executions of this test share.
    // Call it before Initialize, whose return code depends on it.
    void SetBehaviour(uint32_t in_bits)
    {
        m_connection->GetDSIConnection()->SetProperty(
            Talvik::DSI::DSI_CONN_ODBC_PARAMSET_EXECUTION_ERROR_BEHAVIOUR,
            Talvik::Support::AttributeData::MakeNewUInt32AttributeData(in_bits));
    }

    ScriptedExecutor m_executor;
    std::unique_ptr<ParameterSets> m_sets;
    std::unique_ptr<ParameterSetStatusSet> m_statuses;
    std::unique_ptr<OutputParamSetIter> m_output;
    std::unique_ptr<ExecutionResults> m_results;
};

TEST_F(ExecutionResultsTest, LeadingZeroRowCountsAreReadAheadWithTheirOwnText)
{
    m_executor.AddResult(ROW_COUNT, 0, "UPDATE WHERE");
    m_executor.AddResult(ROW_COUNT, 0, "DELETE WHERE");
    m_executor.AddResult(ROW_COUNT, 0, "UPDATE WHERE");
    m_executor.AddResult(RESULT_SET, 7, "SELECT CURSOR");
    m_executor.AddResult(ROW_COUNT, 0, "INSERT");
    Prepare(0);
    EXPECT_EQ(SQL_SUCCESS, Initialize());
    // Three zero counts are read ahead, yet the statement hears of new results once, with the text
    // of the first.
    EXPECT_EQ(1, m_statement->newResults);
    EXPECT_EQ("UPDATE WHERE", m_statement->announced);
    EXPECT_EQ((std::vector<std::string>{"COUNT 0 UPDATE WHERE", "COUNT 0 DELETE WHERE",
                                        "COUNT 0 UPDATE WHERE", "SET 7 SELECT CURSOR",
                                        "COUNT 0 INSERT", "none"}),
              Walk());
    // Asking again after the end is harmless and stays false. The count of 5 includes the results
    // read ahead and the INSERT after the row set.
    EXPECT_FALSE(m_results->Next());
    EXPECT_EQ(5, m_results->GetResultsCount());
}

TEST_F(ExecutionResultsTest, AnUnknownOrNonZeroCountEndsTheReadingAhead)
{
    m_executor.AddResult(ROW_COUNT, 0, "DELETE WHERE");
    // The last argument marks the count as unknown, so the 0 passed with it must not be taken for
    // a zero-row count.
    m_executor.AddResult(ROW_COUNT, 0, "INSERT", false);
    m_executor.AddResult(ROW_COUNT, 3, "UPDATE WHERE");
    Prepare(0);
    EXPECT_EQ(SQL_SUCCESS, Initialize());
    EXPECT_EQ((std::vector<std::string>{"COUNT 0 DELETE WHERE", "COUNT ? INSERT",
                                        "COUNT 3 UPDATE WHERE", "none"}),
              Walk());
}

// A searched update that touched no row is SQL_NO_DATA for ODBC 3 and SQL_SUCCESS for ODBC 2. An
// execution without any result is SQL_NO_DATA in both.
TEST_F(ExecutionResultsTest, NoDataFollowsTheVersionAndWhetherAnyResultCame)
{
    struct Case {
        uint32_t version;
        bool zeroRowUpdate;
        SQLRETURN code;
    };
    const Case cases[] = {{SQL_OV_ODBC3, true, SQL_NO_DATA},
                          {SQL_OV_ODBC2, true, SQL_SUCCESS},
                          {SQL_OV_ODBC3, false, SQL_NO_DATA},
                          {SQL_OV_ODBC2, false, SQL_NO_DATA}};
    for (const Case& c : cases) {
        // The executor and the statement outlive a pass, so the script and the newResults counter
        // start again for each case.
        m_executor.results.clear();
        if (c.zeroRowUpdate)
            m_executor.AddResult(ROW_COUNT, 0, "UPDATE WHERE");
        m_statement->odbcVersion = c.version;
        m_statement->newResults = 0;
        Prepare(0);
        EXPECT_EQ(c.code, Initialize()) << c.version << " " << c.zeroRowUpdate;
        EXPECT_EQ(c.zeroRowUpdate ? 1 : 0, m_statement->newResults);
        EXPECT_EQ(c.zeroRowUpdate ? "COUNT 0 UPDATE WHERE" : "none", Current());
    }
}

TEST_F(ExecutionResultsTest, ExecutionsWithoutSuccessfulSetsFailByTheBehaviourBits)
{
    struct Case {
        SQLULEN rows;       // application rows (0: no parameters, one set)
        SQLULEN executed;   // of which executed (the rest ignored)
        uint32_t bits;
        SQLRETURN code;
    };
    // Bit 1 (value 2) lets a failed multi-set execution succeed, and bit 2 (value 4) does so for a
    // single set. In the last row, bits 2 is an error because one executed set is single. With
    // bits 3, bit 0 makes it multi and bit 1 then applies.
    const Case cases[] = {
        {5, 5, 0, SQL_ERROR}, {5, 5, 2, SQL_SUCCESS}, {5, 5, 4, SQL_ERROR},
        {0, 1, 0, SQL_ERROR}, {0, 1, 4, SQL_SUCCESS}, {0, 1, 2, SQL_ERROR},
        // One executed set of two rows: single unless bit 0 counts it as multi.
        {2, 1, 2, SQL_ERROR}, {2, 1, 3, SQL_SUCCESS},
    };
    SQLUSMALLINT operations[5] = {};
    for (const Case& c : cases) {
        // The first c.executed rows proceed and the others are ignored: for {2, 1, ...} row 0 runs
        // and row 1 does not.
        for (SQLULEN r = 0; r < 5; ++r)
            operations[r] = r < c.executed ? SQL_PARAM_PROCEED : SQL_PARAM_IGNORE;
        m_statement->SetOperations(operations);
        SetBehaviour(c.bits);
        Prepare(c.rows, false);
        // The data store reported the failures during Execute.
        for (uint32_t set = 1; set <= m_statuses->GetStatusSetCount(); ++set)
            m_statuses->SetStatus(set, Talvik::DSI::DSI_PARAMSET_ERROR);
        const SQLRETURN code = Initialize();
        EXPECT_EQ(c.code, code)
            << c.rows << " rows, " << c.executed << " executed, bits " << c.bits;
    }
}

TEST_F(ExecutionResultsTest, FailedSetsOfAnOdbc2ApplicationMakeAnError)
{
    m_statement->odbcVersion = SQL_OV_ODBC2;
    Prepare(3, false);
    // Two of three sets succeed and a count of 2 is scripted, yet the one failed set decides the
    // code for ODBC 2.
    m_statuses->SetStatus(1, Talvik::DSI::DSI_PARAMSET_SUCCESS);
    m_statuses->SetStatus(2, Talvik::DSI::DSI_PARAMSET_ERROR);
    m_statuses->SetStatus(3, Talvik::DSI::DSI_PARAMSET_SUCCESS);
    m_executor.AddResult(ROW_COUNT, 2, "INSERT");
    EXPECT_EQ(SQL_ERROR, Initialize());

    // The same for an ODBC 3 application: success, never SQL_NO_DATA.
    m_statement->odbcVersion = SQL_OV_ODBC3;
    // With no results scripted, an execution without failed sets would give SQL_NO_DATA. Set 1 is
    // left without a report here, set 2 fails and set 3 succeeds.
    m_executor.results.clear();
    Prepare(3, false);
    m_statuses->SetStatus(2, Talvik::DSI::DSI_PARAMSET_ERROR);
    m_statuses->SetStatus(3, Talvik::DSI::DSI_PARAMSET_SUCCESS);
    EXPECT_EQ(SQL_SUCCESS, Initialize());
}

TEST_F(ExecutionResultsTest, OutputIsWrittenWhileTheResultsMove)
{
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    // Binds a 4-byte integer as output of parameter 1. Both variables start at 0, so the checks
    // below show when the driver fills them.
    m_statement->Bind(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 4, &indicator);
    m_executor.AddResult(RESULT_SET, 2, "SELECT CURSOR");
    m_executor.AddResult(ROW_COUNT, 1, "CALL");
    // Moving past the row set, the data store writes the output of set 1.
    m_executor.onNextResult = [](size_t in_index, Talvik::DSI::IParameterSetIter& io_outputs,
                                 Talvik::DSI::IParameterSetStatusSet&) {
        // Index 1 is the move from the row set to the CALL count; the call for index 0 must leave
        // the output alone.
        if (in_index != 1)
            return;
        ASSERT_TRUE(io_outputs.Next());
        std::vector<Talvik::DSI::IParameterSource*> sources;
        io_outputs.GetParameterSet()->GetParamSources(sources);
        Talvik::Support::SqlData* cell = sources.at(0)->GetSqlDataForOutput();
        cell->SetNull(false);
        const int32_t answer = 99;
        std::memcpy(cell->GetBuffer(), &answer, 4);
        // One set exists, so the iterator ends after it.
        EXPECT_FALSE(io_outputs.Next());
    };
    Prepare(0, true, 1);
    EXPECT_EQ(SQL_SUCCESS, Initialize());
    // Initialize leaves the application's variable untouched, as the output comes with the second
    // result. After Next it holds 99, and the indicator holds the length, 4.
    EXPECT_EQ(0, value);
    EXPECT_TRUE(m_results->Next());
    EXPECT_EQ(99, value);
    EXPECT_EQ(4, indicator);
}

TEST_F(ExecutionResultsTest, ProcessedCountArrivesWhenTheStatusesAreFinal)
{
    // The 99 is a value the driver would not write for two sets, so it marks the count as not yet
    // delivered.
    SQLULEN processed = 99;
    m_statement->SetProcessed(&processed);
    m_executor.resultKind = 1;
    m_executor.AddResult(RESULT_SET, 1, "SELECT CURSOR");
    m_executor.AddResult(ROW_COUNT, 4, "INSERT");
    m_executor.onNextResult = [](size_t in_index, Talvik::DSI::IParameterSetIter&,
                                 Talvik::DSI::IParameterSetStatusSet& io_statuses) {
        // Reports one set with each result: index 0 reports set 1 and index 1 reports set 2. Later
        // indexes have no set to report.
        if (in_index < 2)
            io_statuses.SetStatus(static_cast<uint32_t>(in_index + 1), Talvik::DSI::DSI_PARAMSET_SUCCESS);
    };
    Prepare(2, false);
    EXPECT_EQ(SQL_SUCCESS, Initialize());
    EXPECT_EQ(99u, processed);
    EXPECT_TRUE(m_results->Next());
    // Both sets are reported by now, but the count still waits. It arrives when Next finds no
    // further result, since a result to come could still change a status.
    EXPECT_EQ(99u, processed);
    EXPECT_FALSE(m_results->Next());
    EXPECT_EQ(2u, processed);

    // Kind 2 starts with information; with kind 0 the count is there at once.
    m_executor.resultKind = 2;
    processed = 99;
    Prepare(2);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Initialize());
    m_executor.resultKind = 0;
    Prepare(2);
    EXPECT_EQ(SQL_SUCCESS, Initialize());
    EXPECT_EQ(2u, processed);
    // These results cannot be started over, and the attempt throws.
    EXPECT_THROW(m_results->Reset(), Talvik::Support::InvalidOperationException);
}

}  // namespace
}  // namespace odbctest

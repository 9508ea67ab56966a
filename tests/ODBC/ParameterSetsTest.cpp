// Parameter sets of an execution: the mappings between the data store's set
// numbers and application rows, the sources of one set, and the status array
// with its transitions and processed counts.
#include <map>
#include <vector>

#include "DataParamSource.h"
#include "DSIException.h"
#include "IQueryExecutor.h"
#include "ParameterSet.h"
#include "ParameterSetStatusSet.h"
#include "ParameterSets.h"
#include "QueryExecutorFixture.h"

namespace odbctest {
namespace {

using Talvik::DSI::DSIParamSetStatus;
using Talvik::ODBC::InputParameterSet;
using Talvik::ODBC::OutputParameterSet;
using Talvik::ODBC::ParameterSets;
using Talvik::ODBC::ParameterSetStatusSet;

// Rows 0 and 3 of 6 ignored.
const ParameterSets::ChunkVector kSixRows = {{1, 2, 0}, {4, 2, 2}};

// A chunk is a first 0-based row, a row count and the number of sets before the chunk. {1, 2, 0}
// puts sets 1 and 2 on rows 1 and 2; {4, 2, 2} puts sets 3 and 4 on rows 4 and 5.
TEST(ParameterSetMappingTest, SetNumbersAndApplicationRowsMapBothWays)
{
    ParameterSets sets(kSixRows, 6);
    struct Case {
        int set;
        int row;  // 1-based application row, or what the lenient mapping answers
    };
    // Set 3 is the first of the chunk with two sets before it: 4 + (3 - 2 - 1) = row 4, answered
    // 1-based as 5. Set 5 is past the last set and gives -2, while 0 and negative numbers come
    // back unchanged. Set 2 is asked again at the end so that a lookup also follows out-of-range
    // ones.
    const Case cases[] = {{1, 2}, {2, 3}, {3, 5}, {4, 6}, {5, -2}, {0, 0}, {-1, -1}, {-3, -3}, {2, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(c.row, sets.MapDSIIParameterSetToApplicationParameterSet(c.set)) << c.set;
    // Lookups out of order go through the binary search and agree.
    EXPECT_EQ(5u, sets.MapDSIIParameterSetToApplicationParameterSetStrict(3));
    EXPECT_EQ(2u, sets.MapDSIIParameterSetToApplicationParameterSetStrict(1));
    EXPECT_EQ(6u, sets.MapDSIIParameterSetToApplicationParameterSetStrict(4));
    // This direction takes 0-based rows, unlike the 1-based answers above: set 3 is row 4 here and
    // 5 there.
    const uint32_t appRows[] = {1, 2, 4, 5};
    for (uint32_t set = 1; set <= 4; ++set)
        EXPECT_EQ(set, sets.MapApplicationParameterSetToDSIIParameterSet(appRows[set - 1]));

    // A copy has its own cache and the same answers.
    ParameterSets copy(sets);
    EXPECT_EQ(6, copy.MapDSIIParameterSetToApplicationParameterSet(4));
    // Starts as a different mapping with one set on the first row, so the answers 2 and 4 below
    // can only come from the assignment.
    ParameterSets assigned(ParameterSets::ChunkVector{{0, 1, 0}}, 1);
    assigned = sets;
    EXPECT_EQ(2, assigned.MapDSIIParameterSetToApplicationParameterSet(1));
    EXPECT_EQ(4u, assigned.GetNumParameterSets());
}

// EXPECT_DEATH runs its statement in a child process, so `sets` stays usable here after each
// check. The expected text is a regular expression, hence the escaped parentheses and brackets in
// the last one.
TEST(ParameterSetMappingDeathTest, InternalErrorsStopTheProcess)
{
    ParameterSets sets(kSixRows, 6);
    // Row 3 is within the total of 6 but falls in the gap between the chunks, rows 1-2 and 4-5.
    EXPECT_DEATH(sets.MapApplicationParameterSetToDSIIParameterSet(3),
                 "Ignored parameter set index 3 passed in");
    EXPECT_DEATH(sets.MapApplicationParameterSetToDSIIParameterSet(0),
                 "Ignored parameter set index 0 passed in");
    // Row 6 is one past the last 0-based row, so the range check stops it before the search for an
    // ignored row matters.
    EXPECT_DEATH(sets.MapApplicationParameterSetToDSIIParameterSet(6),
                 "in_physicalIndex < GetTotalNumParameterSets");
    // The strict mapping stops on the same set 5 for which the lenient one answers -2.
    EXPECT_DEATH(sets.MapDSIIParameterSetToApplicationParameterSetStrict(5),
                 "Invalid row 5 passed in \\(must be in \\[1, 4\\]\\)");
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ParameterSetsTest : public QueryExecutorTest {};

TEST_F(ParameterSetsTest, InputAndOutputSetsHoldTheirDirectionsSources)
{
    SQLINTEGER values[3] = {};
    SQLLEN lengths[3] = {};
    // One parameter per direction: the in/out parameter 2 has to turn up in both the input and the
    // output set, the other two in one each.
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &values[0], 4, &lengths[0]);
    m_statement->Bind(2, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &values[1], 4, &lengths[1]);
    m_statement->Bind(3, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &values[2], 4, &lengths[2]);
    ImplParamDescriptor* ipd = m_statement->GetIPD();

    InputParameterSet input(ipd, 3);
    // Five null entries to begin with: a size of 2 after the call shows that GetParamSources
    // replaces the contents of the vector instead of appending to it.
    std::vector<Talvik::DSI::IParameterSource*> sources(5, nullptr);
    input.GetParamSources(sources);
    ASSERT_EQ(2u, sources.size());
    EXPECT_EQ(1, sources[0]->GetParameterNumber());
    EXPECT_EQ(2, sources[1]->GetParameterNumber());
    EXPECT_TRUE(input.GetSources()[1]->IsInput());
    // The total counts the output parameter too, although the input set has no source for it.
    EXPECT_EQ(3, input.GetTotalNumParams());

    OutputParameterSet output(ipd, 3);
    // The same vector again, still holding the input sources, which must be gone afterwards.
    output.GetParamSources(sources);
    ASSERT_EQ(2u, sources.size());
    EXPECT_EQ(2, sources[0]->GetParameterNumber());
    EXPECT_EQ(3, sources[1]->GetParameterNumber());
    // Parameter 2 has a separate source per set: it is an input at index 1 of the input set and
    // not an input at index 0 here.
    EXPECT_FALSE(output.GetSources()[0]->IsInput());
    // A fresh set stands before the first one, at index 0; Next moves it to set 1, as set numbers
    // start at 1.
    EXPECT_EQ(0u, output.GetParameterSetIndex());
    output.Next();
    EXPECT_EQ(1u, output.GetParameterSetIndex());

    // The count passed in decides, not the descriptor: with 0 the set is empty although three
    // records are bound. With 4 the constructor throws, because parameter 4 has no record.
    EXPECT_TRUE(InputParameterSet(ipd, 0).IsEmpty());
    EXPECT_EQ("DescRecNotFound", KeyOf([&] { InputParameterSet(ipd, 4); }));
    EXPECT_EQ("DescRecNotFound", KeyOf([&] { OutputParameterSet(ipd, 4); }));
}

TEST_F(ParameterSetsTest, StatusesStartUnusedAndFollowTheTransitionTable)
{
    // Each case: the entry a set holds, the status reported, the entry after.
    struct Case {
        DSIParamSetStatus first;  // brings the entry there (UNUSED: left as it is)
        DSIParamSetStatus second;
        SQLUSMALLINT entry;
        // Compared as zero or nonzero only, against AnySucceeded.
        uint32_t successful;
        bool failed;
    };
    using namespace Talvik::DSI;
    // An error sticks whatever is reported later, and a plain success does not hide an earlier
    // success with info. Unavailable diagnostics count as a success and give way to a later
    // success. Reporting unused takes back an earlier success, so nothing counts as succeeded any
    // more.
    const Case cases[] = {
        {DSI_PARAMSET_UNUSED, DSI_PARAMSET_SUCCESS, SQL_PARAM_SUCCESS, 1, false},
        {DSI_PARAMSET_UNUSED, DSI_PARAMSET_ERROR, SQL_PARAM_ERROR, 0, true},
        {DSI_PARAMSET_UNUSED, DSI_PARAMSET_UNUSED, SQL_PARAM_UNUSED, 0, false},
        {DSI_PARAMSET_SUCCESS, DSI_PARAMSET_SUCCESS_WITH_INFO, SQL_PARAM_SUCCESS_WITH_INFO, 1, false},
        {DSI_PARAMSET_SUCCESS_WITH_INFO, DSI_PARAMSET_SUCCESS, SQL_PARAM_SUCCESS_WITH_INFO, 1, false},
        {DSI_PARAMSET_SUCCESS_WITH_INFO, DSI_PARAMSET_DIAG_UNAVAILABLE, SQL_PARAM_DIAG_UNAVAILABLE, 1, false},
        {DSI_PARAMSET_DIAG_UNAVAILABLE, DSI_PARAMSET_SUCCESS, SQL_PARAM_SUCCESS, 1, false},
        {DSI_PARAMSET_DIAG_UNAVAILABLE, DSI_PARAMSET_SUCCESS_WITH_INFO, SQL_PARAM_SUCCESS_WITH_INFO, 1, false},
        {DSI_PARAMSET_SUCCESS, DSI_PARAMSET_ERROR, SQL_PARAM_ERROR, 0, true},
        {DSI_PARAMSET_ERROR, DSI_PARAMSET_SUCCESS, SQL_PARAM_ERROR, 0, true},
        {DSI_PARAMSET_ERROR, DSI_PARAMSET_UNUSED, SQL_PARAM_ERROR, 0, true},
        {DSI_PARAMSET_ERROR, DSI_PARAMSET_DIAG_UNAVAILABLE, SQL_PARAM_ERROR, 0, true},
        {DSI_PARAMSET_SUCCESS, DSI_PARAMSET_UNUSED, SQL_PARAM_UNUSED, 0, false},
    };
    // Rows 0 and 3 are ignored, so sets 1 to 4 are rows 1, 2, 4 and 5, and set 2 lands in
    // statuses[2].
    SQLUSMALLINT operations[6] = {SQL_PARAM_IGNORE, 0, 0, SQL_PARAM_IGNORE, 0, 0};
    // 99 is no status value, so the first pass shows that the constructor writes the entries.
    // Later passes find the entry of the case before and show that it is reset.
    SQLUSMALLINT statuses[6] = {99, 99, 99, 99, 99, 99};
    m_statement->SetArraySize(6);
    m_statement->SetOperations(operations);
    m_statement->SetStatuses(statuses);
    ScriptedExecutor executor;
    for (const Case& c : cases) {
        // Both objects are built anew for every case, so no counts or entries carry over from the
        // one before.
        ParameterSets sets(*m_statement->GetAPD(), true);
        ParameterSetStatusSet status(*m_statement, executor, sets);
        for (SQLUSMALLINT entry : statuses)
            EXPECT_EQ(SQL_PARAM_UNUSED, entry);
        if (c.first != DSI_PARAMSET_UNUSED)
            status.SetStatus(2, c.first);
        status.SetStatus(2, c.second);
        EXPECT_EQ(c.entry, statuses[2]) << c.first << " then " << c.second;
        EXPECT_EQ(c.successful != 0, status.AnySucceeded()) << c.first << " then " << c.second;
        EXPECT_EQ(c.failed, status.AnyFailed()) << c.first << " then " << c.second;
        // Reading back must give the status the entry ended up with, not the last one reported:
        // after an error and then a success, GetStatus(2) still answers an error.
        const std::map<SQLUSMALLINT, DSIParamSetStatus> read = {
            {SQL_PARAM_SUCCESS, DSI_PARAMSET_SUCCESS},
            {SQL_PARAM_SUCCESS_WITH_INFO, DSI_PARAMSET_SUCCESS_WITH_INFO},
            {SQL_PARAM_UNUSED, DSI_PARAMSET_UNUSED},
            {SQL_PARAM_DIAG_UNAVAILABLE, DSI_PARAMSET_DIAG_UNAVAILABLE},
            {SQL_PARAM_ERROR, DSI_PARAMSET_ERROR}};
        EXPECT_EQ(read.at(c.entry), status.GetStatus(2));
    }
    ParameterSets sets(*m_statement->GetAPD(), true);
    ParameterSetStatusSet status(*m_statement, executor, sets);
    // Six rows less the two ignored ones.
    EXPECT_EQ(4u, status.GetStatusSetCount());
    EXPECT_FALSE(status.IsEmpty());
    EXPECT_EQ("InvalidExecStatusCode",
              KeyOf([&] { status.SetStatus(1, static_cast<DSIParamSetStatus>(5)); }));
    // The refused status must leave the entry of set 1 (row 1) as it was.
    EXPECT_EQ(SQL_PARAM_UNUSED, statuses[1]);
    // Written straight into the bound array: GetStatus has to read that array, not a copy of what
    // was reported.
    statuses[1] = 3;  // not a status value
    EXPECT_EQ("InvalidExecStatusCode", KeyOf([&] { status.GetStatus(1); }));
}

TEST_F(ParameterSetsTest, ProcessedCountFollowsTheHighestReportedRow)
{
    using namespace Talvik::DSI;
    // Rows 0, 3 and 5 are ignored, which leaves sets 1, 2 and 3 on rows 1, 2 and 4.
    SQLUSMALLINT operations[6] = {SQL_PARAM_IGNORE, 0, 0, SQL_PARAM_IGNORE, 0, SQL_PARAM_IGNORE};
    m_statement->SetArraySize(6);
    m_statement->SetOperations(operations);
    ScriptedExecutor executor;
    ParameterSets sets(*m_statement->GetAPD(), true);
    ASSERT_EQ(3u, sets.GetNumParameterSets());
    ParameterSetStatusSet status(*m_statement, executor, sets);
    // No status array bound: the statuses go to a private array.
    ASSERT_NE(nullptr, status.GetStatusArray());
    status.SetStatus(1, DSI_PARAMSET_SUCCESS);  // row 1
    // The count is the highest reported 0-based row plus one, so the ignored row 0 is included:
    // row 1 gives 2.
    EXPECT_EQ(2u, status.GetParamsProcessed());
    status.SetStatus(2, DSI_PARAMSET_SUCCESS);  // row 2
    EXPECT_EQ(3u, status.GetParamsProcessed());
    status.SetStatus(2, DSI_PARAMSET_UNUSED);   // un-reported: back to row 1
    EXPECT_EQ(2u, status.GetParamsProcessed());
    status.SetStatus(2, DSI_PARAMSET_SUCCESS);
    status.SetStatus(3, DSI_PARAMSET_SUCCESS);  // row 4, the last executed
    // Ignored rows after the last executed one count as processed.
    EXPECT_EQ(6u, status.GetParamsProcessed());
    EXPECT_TRUE(status.AnySucceeded());
    EXPECT_FALSE(status.AnyFailed());

    // A second status set over the same mapping counts from the start again. Its one report, an
    // error for row 4, gives 5, without the trailing ignored row.
    ParameterSetStatusSet failing(*m_statement, executor, sets);
    failing.SetStatus(3, DSI_PARAMSET_ERROR);
    EXPECT_EQ(5u, failing.GetParamsProcessed());
    EXPECT_TRUE(failing.AnyFailed());

    // A status array bound after the execution takes over.
    SQLUSMALLINT statuses[6] = {};
    m_statement->SetStatuses(statuses);
    failing.UpdateStatusArrayPtr(*m_statement->GetIPD());
    // Compares addresses, not contents: the array in use must be the application's own.
    EXPECT_EQ(statuses, failing.GetStatusArray());
}

TEST_F(ParameterSetsTest, EdgeCountsAndTheSemanticsHook)
{
    ScriptedExecutor executor;
    // The entries start at 1, which differs from SQL_PARAM_UNUSED, so the check of the ignored
    // rows below sees a real write.
    SQLUSMALLINT statuses[3] = {1, 1, 1};
    m_statement->SetStatuses(statuses);

    // No parameters: one set of one row.
    ParameterSets single(*m_statement->GetAPD(), false);
    // The array size is not involved here: `false` says that the statement has no parameters.
    EXPECT_EQ(1u, single.GetNumParameterSets());
    EXPECT_EQ(1u, single.GetTotalNumParameterSets());

    // SQL_ATTR_PARAMSET_SIZE 0: nothing to execute, nothing processed.
    m_statement->SetArraySize(0);
    ParameterSets none(*m_statement->GetAPD(), true);
    ParameterSetStatusSet empty(*m_statement, executor, none);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(0u, empty.GetParamsProcessed());

    // All rows ignored: every row counts as processed and stays unused.
    SQLUSMALLINT operations[3] = {SQL_PARAM_IGNORE, SQL_PARAM_IGNORE, SQL_PARAM_IGNORE};
    m_statement->SetArraySize(3);
    m_statement->SetOperations(operations);
    ParameterSets ignored(*m_statement->GetAPD(), true);
    ParameterSetStatusSet allIgnored(*m_statement, executor, ignored);
    // No set to execute, and yet three rows processed: the two counts are independent.
    EXPECT_EQ(0u, ignored.GetNumParameterSets());
    EXPECT_EQ(3u, allIgnored.GetParamsProcessed());
    EXPECT_EQ((std::vector<SQLUSMALLINT>(3, SQL_PARAM_UNUSED)),
              std::vector<SQLUSMALLINT>(statuses, statuses + 3));
    EXPECT_FALSE(allIgnored.AnyFailed());

    // The semantics take the statuses: the application's array stays as it is.
    m_statement->SetOperations(nullptr);
    // Zeroed so that a write of SQL_PARAM_UNUSED by the constructor would show as well as the
    // error reported below.
    statuses[0] = statuses[1] = statuses[2] = 0;
    // Set before the status set is built, so that the hook already answers true during its
    // construction.
    m_statement->semantics.privateStatuses = true;
    // Without an operation array no row is ignored, so set 3 is row 2 and its error is found at
    // index 2 of the private array.
    ParameterSets three(*m_statement->GetAPD(), true);
    ParameterSetStatusSet own(*m_statement, executor, three);
    own.SetStatus(3, Talvik::DSI::DSI_PARAMSET_ERROR);
    EXPECT_EQ((std::vector<SQLUSMALLINT>(3, 0)), std::vector<SQLUSMALLINT>(statuses, statuses + 3));
    EXPECT_NE(statuses, own.GetStatusArray());
    EXPECT_EQ(SQL_PARAM_ERROR, own.GetStatusArray()[2]);
}

}  // namespace
}  // namespace odbctest

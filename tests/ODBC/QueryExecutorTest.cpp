// The query executor over a scripted data store: prepare, the parameter
// checks, array executions with statuses, data at execution in both kinds of
// execution, the pushed-piece conversions and their errors, and cancel.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "DSIDriverSingleton.h"
#include "IConnection.h"
#include "IResult.h"
#include "QueryExecutor.h"
#include "QueryExecutorFixture.h"

namespace odbctest {
namespace {

using Talvik::ODBC::QueryExecutor;

// Runs a QueryExecutor against a scripted store. A test binds parameters on m_statement, calls
// Prepare, then Execute; on SQL_NEED_DATA it alternates ParamData and PutData until ParamData
// gives kNone, and ends with CompleteExecution or CancelExecute. What the store saw is then read
// from m_store.
class QueryExecutorRunTest : public QueryExecutorTest {
protected:
    void SetUp() override
    {
        QueryExecutorTest::SetUp();
        // The chunk size is a static shared by the whole process, so it is saved here and put back
        // in TearDown. The piece counts expected below rest on 65532.
        m_chunk = Talvik::DSI::DSIDriverSingleton::m_maxPushParamDataChunkSize;
        Talvik::DSI::DSIDriverSingleton::m_maxPushParamDataChunkSize = 65532;
    }
    void TearDown() override
    {
        // The query holds a reference to the statement, so it goes before the base class tears its
        // own objects down.
        m_query.reset();
        Talvik::DSI::DSIDriverSingleton::m_maxPushParamDataChunkSize = m_chunk;
        QueryExecutorTest::TearDown();
    }
    // Prepares a query of in_params markers for a store of the pushed-parameter
    // mode; the store is m_store afterwards.
    void Prepare(uint16_t in_params, QueryExecutor::Mode in_mode = QueryExecutor::MODE_PREPARE,
                 int32_t in_pushedMode = 0)
    {
        m_engine.next.reset(new ScriptedExecutor());
        m_store = m_engine.next.get();
        m_store->numParams = in_params;
        m_store->pushedMode = in_pushedMode;
        m_store->AddResult(Talvik::DSI::ROW_COUNT, 1, "INSERT");
        // The new executor is constructed before reset destroys the previous one, so both exist
        // for a moment over the same m_statement. Bindings made earlier stay on the statement and
        // carry over to the new query.
        m_query.reset(new QueryExecutor(in_mode, m_engine, Talvik::Support::talvik_wstring("INSERT"),
                                        *m_statement));
    }
    // The checks throw when they refuse the bindings, so in that case the store is not reached.
    SQLRETURN Execute()
    {
        m_query->ResetAndCheckExecuteErrors();
        return m_query->Execute();
    }
    // SQLParamData until no parameter is left: the pointers it gave.
    void* ParamData()
    {
        // Takes one step, not the whole walk. The end is reported as -1, the value of kNone, and
        // not as null, so it cannot be mistaken for a bound address.
        bool more = false;
        void* data = m_query->GetNextNeedDataPtr(more);
        return more ? data : reinterpret_cast<void*>(-1);
    }
    // The value is set on the connection's store and not on a query, so it also takes effect for a
    // query prepared before the call.
    void SetProperty(Talvik::DSI::DSIConnPropertyKey in_key, uint32_t in_value)
    {
        m_connection->GetDSIConnection()->SetProperty(
            in_key, Talvik::Support::AttributeData::MakeNewUInt32AttributeData(in_value));
    }
    void* const kNone = reinterpret_cast<void*>(-1);

    ScriptedEngine m_engine;
    // Not owned, and replaced by each Prepare, so the counters and logs read through it start
    // afresh there.
    ScriptedExecutor* m_store = nullptr;
    std::unique_ptr<QueryExecutor> m_query;
    int32_t m_chunk = 0;
};

TEST_F(QueryExecutorRunTest, AStatementWithoutParametersRunsWithinExecute)
{
    // Direct mode shows in the engine as soon as the query is constructed, before Execute.
    Prepare(0, QueryExecutor::MODE_EXECUTE_DIRECT);
    EXPECT_EQ(1, m_engine.directs);
    EXPECT_EQ(SQL_SUCCESS, Execute());
    EXPECT_EQ(1, m_store->executes);
    // With no data to wait for, the execution is finalized inside Execute and no CompleteExecution
    // is needed. The row count of 1 read below is the result scripted in Prepare.
    EXPECT_EQ(1, m_store->finalized);
    uint64_t rows = 0;
    ASSERT_TRUE(m_query->GetCurrentResult()->GetRowCount(rows));
    EXPECT_EQ(1u, rows);
    EXPECT_FALSE(m_query->MoveToNextResult());
    // A second execution clears the store's cancel first and starts afresh.
    EXPECT_EQ(SQL_SUCCESS, Execute());
    EXPECT_EQ(1, m_store->clearCancels);

    // An engine that has no executor to give makes the constructor itself throw.
    m_engine.next.reset();
    EXPECT_EQ("InvalidExecResults", KeyOf([&] {
                  QueryExecutor(QueryExecutor::MODE_PREPARE, m_engine,
                                Talvik::Support::talvik_wstring("x"), *m_statement);
              }));
}

TEST_F(QueryExecutorRunTest, TheParameterCountFollowsPropertyValidateParameterCount)
{
    SQLINTEGER values[4] = {1, 2, 3, 4};
    SQLLEN lengths[4] = {4, 4, 4, 4};
    for (uint16_t p = 1; p <= 2; ++p)
        m_statement->Bind(p, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &values[p - 1], 4, &lengths[p - 1]);
    // Three markers against two bindings. With the property not yet set by this test, the check
    // refuses the gap before the store runs.
    Prepare(3);
    EXPECT_EQ("DescRecNotSeq", KeyOf([&] { m_query->ResetAndCheckExecuteErrors(); }));
    EXPECT_EQ(0, m_store->executes);

    SetProperty(Talvik::DSI::DSI_CONN_ODBC_VALIDATE_PARAMETER_COUNT, 1);
    // Value 1 lets the same query run with too few bindings, and the store reads just p1 and p2.
    // The earlier refusal has left the query usable.
    EXPECT_EQ(SQL_SUCCESS, Execute());
    EXPECT_EQ((std::vector<std::string>{"p1=1;p2=2"}), m_store->reads);

    for (uint16_t p = 3; p <= 4; ++p)
        m_statement->Bind(p, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &values[p - 1], 4, &lengths[p - 1]);
    SetProperty(Talvik::DSI::DSI_CONN_ODBC_VALIDATE_PARAMETER_COUNT, 2);
    Prepare(3);
    // Value 2 goes the other way: four bindings for three markers, and the fourth is passed to the
    // store too.
    EXPECT_EQ(SQL_SUCCESS, Execute());
    EXPECT_EQ((std::vector<std::string>{"p1=1;p2=2;p3=3;p4=4"}), m_store->reads);
}

TEST_F(QueryExecutorRunTest, AnInconvertibleBindingIsRefusedBeforeTheStoreSeesIt)
{
    SQL_DATE_STRUCT date{2024, 1, 2};
    SQLLEN length = sizeof(date);
    SQLINTEGER value = 0;
    SQLLEN valueLength = 4;
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 4, &valueLength);
    m_statement->Bind(2, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_INTEGER, 0, &date, sizeof(date), &length);
    Prepare(2);
    // The text ends with row and column. The row is 0 because the check concerns a binding and no
    // row of data; the column is 2 because parameter 1, a plain integer, passes.
    EXPECT_EQ("07006 DataConvNotSupported 0 2", ErrorOf([&] { m_query->ResetAndCheckExecuteErrors(); }));
    // An output parameter bound as SQL_C_DEFAULT is not checked.
    m_statement->Bind(2, SQL_PARAM_OUTPUT, SQL_C_DEFAULT, SQL_INTEGER, 0, &value, 4, &valueLength);
    // No new Prepare is needed: the check looks at the bindings as they stand at the time of the
    // call.
    EXPECT_EQ("", ErrorOf([&] { m_query->ResetAndCheckExecuteErrors(); }));
}

TEST_F(QueryExecutorRunTest, OneFailingSetShowsInTheStatusesAndTheProcessedCount)
{
    SQLINTEGER values[3] = {5, 6, 7};
    SQLLEN lengths[3] = {4, 4, 4};
    SQLUSMALLINT statuses[3] = {};
    SQLULEN processed = 77;
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, values, 4, lengths);
    m_statement->SetArraySize(3);
    m_statement->SetStatuses(statuses);
    m_statement->SetProcessed(&processed);
    for (uint32_t version : {SQL_OV_ODBC3, SQL_OV_ODBC2}) {
        m_statement->odbcVersion = version;
        Prepare(1);
        // Sets count from 1, so set 2 is values[1] and its failure lands in statuses[1].
        m_store->status = [](uint32_t in_set) {
            return in_set == 2 ? Talvik::DSI::DSI_PARAMSET_ERROR : Talvik::DSI::DSI_PARAMSET_SUCCESS;
        };
        // The same partial failure gives a different return code by ODBC version: success for
        // version 3, where the statuses carry the error, and SQL_ERROR for version 2.
        EXPECT_EQ(version == SQL_OV_ODBC3 ? SQL_SUCCESS : SQL_ERROR, Execute());
        EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}),
                  std::vector<SQLUSMALLINT>(statuses, statuses + 3));
        // A failed set still counts as processed, hence 3 and not 2.
        EXPECT_EQ(3u, processed);
    }
}

TEST_F(QueryExecutorRunTest, DiagnosticsOfASetNameTheApplicationRow)
{
    // Row 1 ignored: set 1 is row 2, whose length is refused.
    char text[3][4] = {"a", "b", "c"};
    SQLLEN lengths[3] = {1, -9, 1};
    SQLUSMALLINT operations[3] = {SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
    SQLUSMALLINT statuses[3] = {};
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4, text, 4, lengths);
    m_statement->SetArraySize(3);
    m_statement->SetOperations(operations);
    m_statement->SetStatuses(statuses);
    Prepare(1);
    // Without stopping at the first error, set 2 (row 3) still runs after set 1 is refused, so the
    // store reads "c" alone.
    m_store->continueOnError = true;
    EXPECT_EQ(SQL_SUCCESS, Execute());
    EXPECT_EQ((std::vector<std::string>{"p1=c"}), m_store->reads);
    EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_PARAM_UNUSED, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}),
              std::vector<SQLUSMALLINT>(statuses, statuses + 3));
    ASSERT_EQ("HY090", OneState(m_statement->GetDiagManager()));
    SQLLEN row = 0;
    SQLINTEGER column = 0;
    bool cut = false;
    // The row reported is 2, the position in the application's array, although the store knows it
    // as set 1. Row number is a SQLLEN field and column number a SQLINTEGER, so the two variables
    // differ in type.
    m_statement->GetDiagManager().GetField(1, SQL_DIAG_ROW_NUMBER, sizeof(row), true, &row, cut, nullptr);
    m_statement->GetDiagManager().GetField(1, SQL_DIAG_COLUMN_NUMBER, 0, true, &column, cut, nullptr);
    EXPECT_EQ(2, row);
    EXPECT_EQ(1, column);
}

TEST_F(QueryExecutorRunTest, LayerHandledParametersAreAskedForBeforePushedOnes)
{
    // Rows 2 and 3 of 3 executed (row 1 ignored): sets 1 and 2.
    char numberText[3][4] = {};
    char text[3][4] = {};
    SQLLEN atExec[3] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    SQLLEN textAtExec[3] = {SQL_LEN_DATA_AT_EXEC(4), SQL_LEN_DATA_AT_EXEC(4), SQL_LEN_DATA_AT_EXEC(4)};
    SQLUSMALLINT operations[3] = {SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
    SQLULEN processed = 0;
    // Text into VARCHAR can be pushed to the store as it arrives, while text into INTEGER has to
    // be converted first. That difference, not the parameter number, decides who is asked for
    // first.
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, text, 4, textAtExec);
    m_statement->Bind(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, numberText, 4, atExec);
    m_statement->SetArraySize(3);
    m_statement->SetOperations(operations);
    m_statement->SetProcessed(&processed);
    Prepare(2);
    m_store->keepPushedBytes = true;

    EXPECT_EQ(SQL_NEED_DATA, Execute());
    // A store of this mode is not run yet: the converted values must be complete before it can
    // read them. A streaming store has already run at this point.
    EXPECT_EQ(0, m_store->executes);
    // Parameter 2 (INTEGER from text) is converted here, row by row; the
    // counter shows the application row, and each answer is that row's element.
    EXPECT_EQ(numberText[1], ParamData());
    EXPECT_EQ(2u, processed);
    m_query->PutData(const_cast<char*>("11"), 2);
    EXPECT_EQ(numberText[2], ParamData());
    EXPECT_EQ(3u, processed);
    m_query->PutData(const_cast<char*>("12"), SQL_NTS);
    // Parameter 1 (text) is pushed piece by piece; the counter shows the set,
    // the answer still the application row's element.
    EXPECT_EQ(text[1], ParamData());
    // The counter falls back from 3 to 1 here, as it now counts sets for the pushed parameter. It
    // is no steadily rising progress figure during a need-data sequence.
    EXPECT_EQ(1u, processed);
    m_query->PutData(const_cast<char*>("ab"), 2);
    m_query->PutData(const_cast<char*>("cd"), 2);
    EXPECT_EQ(text[2], ParamData());
    EXPECT_EQ(2u, processed);
    m_query->PutData(const_cast<char*>("x"), 1);
    EXPECT_EQ(kNone, ParamData());
    EXPECT_EQ(SQL_SUCCESS, m_query->CompleteExecution());

    // An entry reads set:parameter=bytes. "ab" and "cd" are two pushes for set 1, and "x" is one
    // for set 2.
    EXPECT_EQ((std::vector<std::string>{"1:1=2", "1:1=2", "2:1=1"}), m_store->pushed);
    EXPECT_EQ("abcdx", m_store->pushedBytes);
    EXPECT_EQ((std::vector<std::string>{"p1=pushed;p2=11", "p1=pushed;p2=12"}), m_store->reads);
    // Once complete, the count covers the whole array, the ignored row included.
    EXPECT_EQ(3u, processed);
}

TEST_F(QueryExecutorRunTest, ALongPieceReachesTheStoreInChunks)
{
    char buffer[4] = {};
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, buffer, 4, &atExec);
    // With a length of 0 in the descriptor, 200000 bytes are accepted; a VARCHAR of size 3 refuses
    // even 4 bytes in the piece rules test below.
    ASSERT_EQ(SQL_SUCCESS, m_statement->GetIPD()->SQLSetDescFieldW(1, SQL_DESC_LENGTH, nullptr, 0));
    Prepare(1);
    EXPECT_EQ(SQL_NEED_DATA, Execute());
    EXPECT_EQ(buffer, ParamData());
    std::string piece(200000, 'q');
    m_query->PutData(&piece[0], static_cast<SQLLEN>(piece.size()));
    // Three full chunks make 196596 bytes, which leaves 3404. They are pushed within PutData,
    // without waiting for the next ParamData.
    EXPECT_EQ((std::vector<std::string>{"1:1=65532", "1:1=65532", "1:1=65532", "1:1=3404"}),
              m_store->pushed);
    EXPECT_EQ(kNone, ParamData());
    EXPECT_EQ(SQL_SUCCESS, m_query->CompleteExecution());
}

TEST_F(QueryExecutorRunTest, ALayerHandledTextKeepsOneValuePerRowHoweverItsPiecesArrive)
{
    // Row 1: a long first piece (several chunks) then a short one; row 2:
    // short pieces; row 3: NULL. The store reads each row as one value.
    char buffer[3][4] = {};
    SQLLEN atExec[3] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, buffer, 4, atExec);
    ASSERT_EQ(SQL_SUCCESS, m_statement->GetIPD()->SQLSetDescFieldW(1, SQL_DESC_LENGTH, nullptr, 0));
    m_statement->SetArraySize(3);
    // Makes this layer keep text that it would otherwise push, so the pieces must be joined here
    // and the store's push log stays empty.
    m_statement->layerHandlesAll = true;
    Prepare(1);
    EXPECT_EQ(SQL_NEED_DATA, Execute());
    // Longer than two chunks (131064 bytes), so joining has to work across chunk borders as well
    // as across PutData calls.
    std::string piece(140000, 'q');
    EXPECT_EQ(buffer[0], ParamData());
    m_query->PutData(&piece[0], static_cast<SQLLEN>(piece.size()));
    m_query->PutData(const_cast<char*>("ab"), 2);
    EXPECT_EQ(buffer[1], ParamData());
    m_query->PutData(const_cast<char*>("cd"), 2);
    m_query->PutData(const_cast<char*>("e"), SQL_NTS);
    EXPECT_EQ(buffer[2], ParamData());
    // The length SQL_NULL_DATA makes this NULL; a null address with an ordinary length is an error
    // instead.
    m_query->PutData(nullptr, SQL_NULL_DATA);
    EXPECT_EQ(kNone, ParamData());
    EXPECT_EQ(SQL_SUCCESS, m_query->CompleteExecution());

    EXPECT_TRUE(m_store->pushed.empty());
    ASSERT_EQ(3u, m_store->reads.size());
    EXPECT_EQ(3 + piece.size() + 2, m_store->reads[0].size());
    // Compared inside EXPECT_TRUE so that a failure does not print 140000 characters. The 3 in the
    // size check above is the "p1=" prefix.
    EXPECT_TRUE(m_store->reads[0] == "p1=" + piece + "ab");
    EXPECT_EQ("p1=cde", m_store->reads[1]);
    EXPECT_EQ("p1=NULL", m_store->reads[2]);
}

TEST_F(QueryExecutorRunTest, PieceSequencesBreakingTheRulesAreRefused)
{
    struct Case {
        int16_t cType;
        int16_t sqlType;
        SQLULEN size;
        std::vector<SQLLEN> pieces;  // lengths; SQL_NULL_DATA and SQL_DEFAULT_PARAM as such
        const char* error;           // of the last piece
    };
    // Fixed-size C values take a single piece, so a second gives HY019 even after a default.
    // Character data may come in several, but NULL or default cannot be joined with other pieces
    // in either order (HY020). Size is checked over the sum: 2 and 2 make 4, too many for a column
    // of 3.
    const Case cases[] = {
        {SQL_C_SLONG, SQL_INTEGER, 0, {4, 4}, "HY019 SendNonCharBinaryConcatData 1 1"},
        {SQL_C_SLONG, SQL_INTEGER, 0, {SQL_DEFAULT_PARAM, 4}, "HY019 SendNonCharBinaryConcatData 1 1"},
        {SQL_C_CHAR, SQL_VARCHAR, 20, {SQL_NULL_DATA, 2}, "HY020 SendConcatDataForDefaultOrNullParam 1 1"},
        {SQL_C_CHAR, SQL_VARCHAR, 20, {SQL_DEFAULT_PARAM, 2}, "HY020 SendConcatDataForDefaultOrNullParam 1 1"},
        {SQL_C_CHAR, SQL_VARCHAR, 20, {2, SQL_NULL_DATA}, "HY020 SendConcatDataForDefaultOrNullParam 1 1"},
        {SQL_C_CHAR, SQL_VARCHAR, 3, {2, 2}, "22001 StrRightTruncErr 1 1"},
        {SQL_C_CHAR, SQL_VARCHAR, 20, {-7}, "HY090 InvalidStrOrBuffLen 1 1"},
        {SQL_C_CHAR, SQL_VARCHAR, 20, {2, 2}, ""},
    };
    for (const Case& c : cases) {
        char buffer[8] = {};
        SQLLEN atExec = SQL_DATA_AT_EXEC;
        m_statement->Bind(1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, buffer, 8, &atExec);
        Prepare(1);
        ASSERT_EQ(SQL_NEED_DATA, Execute());
        ASSERT_EQ(buffer, ParamData());
        // The same non-null address serves each piece, NULL and default included, so the length
        // alone decides what a piece means.
        char data[8] = "abcdefg";
        std::string error;
        // Stops at the first refusal, so an error that comes too early is compared with the
        // expected one as well.
        for (SQLLEN length : c.pieces) {
            error = ErrorOf([&] { m_query->PutData(data, length); });
            if (!error.empty())
                break;
        }
        EXPECT_EQ(c.error, error) << c.cType << " " << c.sqlType;
        // Cases end in the middle of a sequence, the accepted one too, so the execution is
        // cancelled before the next case binds and prepares again.
        m_query->CancelExecute(false);
    }
}

// A value converted in one piece given at a null address with a length is
// refused; read as NULL it would reach the server as NULL with success.
TEST_F(QueryExecutorRunTest, AOnePieceValueAtANullAddressIsRefused)
{
    SQLINTEGER buffer = 0;
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &buffer, 4, &atExec);
    Prepare(1);
    ASSERT_EQ(SQL_NEED_DATA, Execute());
    ASSERT_EQ(static_cast<void*>(&buffer), ParamData());
    // The address is checked when the piece is given, not when the execution completes, so the
    // caller learns of it from this very call.
    EXPECT_EQ("HY009 InvalidNullPointerInputParamConv 1 1", ErrorOf([&] { m_query->PutData(nullptr, 4); }));
    EXPECT_TRUE(m_store->pushed.empty());
    m_query->CancelExecute(false);
}

TEST_F(QueryExecutorRunTest, PiecesAreConvertedByTheirTypePair)
{
    // Wide text into a narrow column: transcoded; SQL_NTS stops at the wide terminator.
    SQLWCHAR wide[4] = {'h', 0xE9, 'x', 0};
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 10, wide, sizeof(wide), &atExec);
    Prepare(1);
    m_store->keepPushedBytes = true;
    ASSERT_EQ(SQL_NEED_DATA, Execute());
    EXPECT_EQ(wide, ParamData());
    m_query->PutData(wide, SQL_NTS);
    EXPECT_EQ(kNone, ParamData());
    // Three wide characters become four bytes, since U+00E9 takes C3 A9 in UTF-8. The x ends the
    // hex escape in the literal, as it is no hex digit.
    EXPECT_EQ("h\xC3\xA9x", m_store->pushedBytes);

    // Hex text into a binary column, in two pieces.
    char hex[] = "0a0B";
    // Two hex digits make one byte, so a column size of 10 is ample for the four digits. The mixed
    // case is deliberate input: 0a and 0B must both decode.
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARBINARY, 10, hex, sizeof(hex), &atExec);
    Prepare(1);
    m_store->keepPushedBytes = true;
    ASSERT_EQ(SQL_NEED_DATA, Execute());
    EXPECT_EQ(hex, ParamData());
    m_query->PutData(hex, 2);
    m_query->PutData(hex + 2, 2);
    EXPECT_EQ(kNone, ParamData());
    EXPECT_EQ("\x0a\x0b", m_store->pushedBytes);

    // A number into a text column is converted here, bounded by the column.
    SQLINTEGER number = 42;
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_VARCHAR, 3, &number, 4, &atExec);
    Prepare(1);
    ASSERT_EQ(SQL_NEED_DATA, Execute());
    EXPECT_EQ(&number, ParamData());
    // The number is read and converted during this call and reaches the store as the text 42, so
    // it appears in reads and not in pushed.
    m_query->PutData(&number, 4);
    EXPECT_EQ(kNone, ParamData());
    EXPECT_EQ(SQL_SUCCESS, m_query->CompleteExecution());
    EXPECT_EQ((std::vector<std::string>{"p1=42"}), m_store->reads);
    EXPECT_TRUE(m_store->pushed.empty());
    Prepare(1);
    ASSERT_EQ(SQL_NEED_DATA, Execute());
    EXPECT_EQ(&number, ParamData());
    // Changed after ParamData and before PutData, which is what counts: the value is taken from
    // the address given to PutData. Five digits exceed the column size of 3.
    number = 12345;
    // The digits do not fit: the converter refuses them (22001, as ODBC's
    // C-to-SQL table gives for a character column).
    EXPECT_EQ("22001 StrRightTruncErr 1 1", ErrorOf([&] { m_query->PutData(&number, 4); }));
}

TEST_F(QueryExecutorRunTest, CancelInANeedDataSequenceStartsTheNextExecutionAfresh)
{
    char buffer[4] = {};
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, buffer, 4, &atExec);
    Prepare(1);
    EXPECT_EQ(SQL_NEED_DATA, Execute());
    EXPECT_EQ(buffer, ParamData());
    m_query->PutData(const_cast<char*>("a"), 1);
    // Drops the open sequence, so the next Execute asks for the parameter from the start.
    m_query->CancelExecute(false);
    EXPECT_EQ(1, m_store->cancels);
    EXPECT_EQ(SQL_NEED_DATA, Execute());
    // The store's cancel is not cleared here, whereas a second run after a finished execution does
    // clear it, as the first test shows.
    EXPECT_EQ(0, m_store->clearCancels);
    EXPECT_EQ(buffer, ParamData());
    m_query->PutData(const_cast<char*>("b"), 1);
    EXPECT_EQ(kNone, ParamData());
    EXPECT_EQ(SQL_SUCCESS, m_query->CompleteExecution());
    // No Prepare lies between the two runs, so the same store logs both: the first entry is the
    // cancelled "a", the second the "b" that completed.
    EXPECT_EQ((std::vector<std::string>{"1:1=1", "1:1=1"}), m_store->pushed);
}

// A cancel from another thread during a call goes to a classic store's
// executor and to no execution, which stays in place; a streaming store is
// left to its statement.
TEST_F(QueryExecutorRunTest, ACancelDuringACallLeavesTheExecutionInPlace)
{
    for (int32_t mode : {0, 1}) {
        char buffer[4] = {};
        SQLLEN atExec = SQL_DATA_AT_EXEC;
        m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, buffer, 4, &atExec);
        Prepare(1, QueryExecutor::MODE_PREPARE, mode);
        // Before the first execution exists.
        m_query->CancelExecute(true);
        // Needed by the streaming store of mode 1, which asks for its data by row and parameter;
        // it may be set after Prepare, as long as Execute has not run.
        m_store->requests = {{1, 1}};
        ASSERT_EQ(SQL_NEED_DATA, Execute()) << mode;
        EXPECT_EQ(buffer, ParamData()) << mode;
        m_query->CancelExecute(true);
        // The classic store counts two cancels, the one before Execute and the one in the open
        // sequence. The streaming store counts none from here.
        EXPECT_EQ(mode == 0 ? 2 : 0, m_store->cancels) << mode;
        m_query->PutData(const_cast<char*>("a"), 1);
        EXPECT_EQ(kNone, ParamData()) << mode;
        EXPECT_EQ(SQL_SUCCESS, m_query->CompleteExecution()) << mode;
        EXPECT_EQ((std::vector<std::string>{"1:1=1"}), m_store->pushed) << mode;
    }
}

TEST_F(QueryExecutorRunTest, AStreamingStoreIsFedTheRowsItAsksFor)
{
    char buffer[3][4] = {};
    SQLLEN atExec[3] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, buffer, 4, atExec);
    m_statement->SetArraySize(3);
    Prepare(1, QueryExecutor::MODE_PREPARE, 1);
    // Row 3 of parameter 1 is the one value this store wants.
    m_store->requests = {{3, 1}};
    EXPECT_EQ(SQL_NEED_DATA, Execute());
    // The streaming store starts within Execute, before any data is given, since its requests
    // decide what gets pushed.
    EXPECT_EQ(1, m_store->executes);
    // Rows 1 and 2 are asked for and dropped, then row 3 is pushed.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(buffer[row], ParamData()) << row;
        m_query->PutData(const_cast<char*>("zz"), 2);
    }
    // The application still has to answer for rows 1 and 2, as rows are walked in order, but their
    // "zz" does not reach the store.
    EXPECT_EQ((std::vector<std::string>{"3:1=2"}), m_store->pushed);
    EXPECT_EQ(kNone, ParamData());
    EXPECT_EQ(SQL_SUCCESS, m_query->CompleteExecution());
    EXPECT_EQ(1, m_store->finalized);

    // A request for a row the walk has passed ends the store's execution.
    Prepare(1, QueryExecutor::MODE_PREPARE, 1);
    // Row 1 is skipped on the way to row 2, so the second request asks for data that was already
    // dropped.
    m_store->requests = {{2, 1}, {1, 1}};
    EXPECT_EQ(SQL_NEED_DATA, Execute());
    EXPECT_EQ(buffer[0], ParamData());
    m_query->PutData(const_cast<char*>("a"), 1);
    EXPECT_EQ(buffer[1], ParamData());
    m_query->PutData(const_cast<char*>("b"), 1);
    // The error appears at the ParamData after row 2's piece, when the next request is looked at.
    // The -1 values show that it belongs to no row or column.
    EXPECT_EQ("HY000 NoDataAtExecParameter -1 -1", ErrorOf([&] { ParamData(); }));
    EXPECT_EQ(1, m_store->cancels);

    // So does a request for a parameter this layer converts.
    SQLINTEGER number = 0;
    // An integer bound for an INTEGER column is converted in this layer, so there are no pieces to
    // push for it, whatever the store requests.
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &number, 4, atExec);
    m_statement->SetArraySize(1);
    Prepare(1, QueryExecutor::MODE_PREPARE, 1);
    m_store->requests = {{1, 1}};
    EXPECT_EQ(SQL_NEED_DATA, Execute());
    // The value is first collected from the application as usual; the store's request for it fails
    // at the following ParamData.
    EXPECT_EQ(&number, ParamData());
    SQLINTEGER seven = 7;
    m_query->PutData(&seven, 4);
    EXPECT_EQ("HY000 NoDataAtExecParameter -1 -1", ErrorOf([&] { ParamData(); }));
}

}  // namespace
}  // namespace odbctest

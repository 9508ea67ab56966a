// The statement object and its operation frame over the scripted data store.
#include <sql.h>
#include <sqlext.h>

#include <limits>
#include <thread>

#include "AppDescriptorRecord.h"
#include "AttributeData.h"
#include "DSIConnPropertyKey.h"
#include "ExplicitAppDescriptor.h"
#include "IConnection.h"
#include "ImplParamDescriptor.h"
#include "ImplRowDescriptor.h"
#include "StatementFixture.h"
#include "TalvikSettingReader.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace odbctest {
namespace {

using Talvik::Support::AttributeData;

// Checks the statement object itself: its creation, names, attributes, descriptors, diagnostics,
// cancel handling and metadata answers. Most tests script a query, create a statement and read
// back the return code with the SQLSTATE, since an operation begins by clearing old records.
// Cancel tests also follow counters in g_script, because a cancel is handed to the store at once
// but withdrawn by the next operation. Where threads are used, values they write are read after
// the join. Output variables often start with an impossible value, so that an unwritten one shows.
class StatementObjectTest : public StatementTest {
protected:
    // Sets the property on the DSI connection. Tests change limits this way after the statement
    // exists, so the statement has to read them at the time of the call.
    void SetConnectionProperty(Talvik::DSI::DSIConnPropertyKey in_key, AttributeData* in_value)
    {
        m_connection->GetDSIConnection()->SetProperty(in_key, in_value);
    }
};

TEST_F(StatementObjectTest, NewStatementIsS1WithItsCursorNameAndFourRegisteredDescriptors)
{
    Statement* statement = NewStatement();
    // The default name is the prefix plus the handle as a number. Live handles differ, so two
    // statements cannot get the same default name.
    const std::string expected =
        "SQL_CUR" + std::to_string(reinterpret_cast<uintptr_t>(statement->GetHandle()));
    SQLWCHAR name[64];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLGetCursorNameW(name, 64, &length));
    EXPECT_EQ(expected, NarrowText(name));
    // The store must know the same name as the application.
    EXPECT_EQ(expected, g_script.cursorNames.back());
    EXPECT_EQ("S1", StateName(*statement));
    // The driver finds descriptors by handle in two tables: implementation descriptors through
    // GetDescriptor, application descriptors through GetAppDescriptor. A descriptor in neither
    // could not be reached through its handle.
    Driver* driver = Driver::GetDriverUnchecked();
    EXPECT_EQ(statement->GetIPD(), driver->GetDescriptor(statement->GetIPD()->GetHandle()));
    EXPECT_EQ(statement->GetIRD(), driver->GetDescriptor(statement->GetIRD()->GetHandle()));
    EXPECT_EQ(statement->GetAPD(), driver->GetAppDescriptor(statement->GetAPD()->GetHandle()));
    EXPECT_EQ(statement->GetARD(), driver->GetAppDescriptor(statement->GetARD()->GetHandle()));
    EXPECT_TRUE(statement->IsOriginalImplicitARD(statement->GetARD()));
    EXPECT_TRUE(statement->IsOriginalImplicitAPD(statement->GetAPD()));
    // Creating the first statement is what brings the connection to state 5.
    EXPECT_EQ(5, ConnectionState());
}

// A statement and its descriptors speak the connection's locale, whatever
// the driver-wide one is.
TEST_F(StatementObjectTest, NewStatementAndItsDescriptorsTakeTheConnectionsLocale)
{
    // Set before the statement is created, since the locale is taken over from the connection at
    // creation.
    m_connection->GetDiagManager().SetLocale("fr-FR");
    // Guards the test itself: if the driver-wide locale were also fr-FR, the checks below would
    // pass without the connection being asked.
    ASSERT_NE("fr-FR", Talvik::Support::TalvikSettingReader::GetDriverLocale());
    Statement* statement = NewStatement();
    EXPECT_EQ("fr-FR", statement->GetDiagManager().GetLocale());
    EXPECT_EQ("fr-FR", statement->GetIPD()->GetDiagManager().GetLocale());
    EXPECT_EQ("fr-FR", statement->GetIRD()->GetDiagManager().GetLocale());
    EXPECT_EQ("fr-FR", statement->GetAPD()->GetDiagManager().GetLocale());
    EXPECT_EQ("fr-FR", statement->GetARD()->GetDiagManager().GetLocale());
}

TEST_F(StatementObjectTest, AsynchronousConnectionTurnsTheAttributeOnForEveryStatement)
{
    AllowAsynchronousStatements();
    SQLULEN value = 7;
    // One statement is made before the switch and one after it, so the test covers both ways the
    // mode arrives: pushed to existing statements and taken over by a new one.
    Statement* before = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, before->SQLGetStmtAttrW(SQL_ATTR_ASYNC_ENABLE, &value, 0, nullptr));
    EXPECT_EQ(static_cast<SQLULEN>(SQL_ASYNC_ENABLE_OFF), value);
    m_connection->SetStatementExecutionMode(true);
    Statement* after = NewStatement();
    for (Statement* statement : {before, after}) {
        ASSERT_EQ(SQL_SUCCESS, statement->SQLGetStmtAttrW(SQL_ATTR_ASYNC_ENABLE, &value, 0, nullptr));
        EXPECT_EQ(static_cast<SQLULEN>(SQL_ASYNC_ENABLE_ON), value);
    }
    // Off again for the existing statements.
    m_connection->SetStatementExecutionMode(false);
    // The switch back must reach both, including the statement that was created with the mode
    // already on.
    for (Statement* statement : {before, after}) {
        ASSERT_EQ(SQL_SUCCESS, statement->SQLGetStmtAttrW(SQL_ATTR_ASYNC_ENABLE, &value, 0, nullptr));
        EXPECT_EQ(static_cast<SQLULEN>(SQL_ASYNC_ENABLE_OFF), value);
    }
}

TEST_F(StatementObjectTest, CursorNamesWithTheReservedPrefixOrInUseAreRefused)
{
    Statement* statement = NewStatement();
    Statement* other = NewStatement();
    // The reserved prefixes count at the start of the name and in upper case: SQL_CUR12 is
    // refused, while sql_cur1 and MY_SQL_CUR pass.
    struct Case {
        const char* name;
        SQLRETURN code;
        const char* state;
    } cases[] = {
        {"SQLCURSOR1", SQL_ERROR, "34000"}, {"SQL_CUR", SQL_ERROR, "34000"},
        {"SQL_CUR12", SQL_ERROR, "34000"},  {"sql_cur1", SQL_SUCCESS, ""},
        {"MY_SQL_CUR", SQL_SUCCESS, ""},
    };
    for (const Case& c : cases) {
        std::vector<SQLWCHAR> name = WText(c.name);
        // The names are set one after the other on one statement, so an accepted name replaces the
        // one before it. A refused one leaves it alone.
        EXPECT_EQ(c.code, statement->SQLSetCursorNameW(name.data(), SQL_NTS)) << c.name;
        EXPECT_EQ(c.state, States(*statement)) << c.name;
    }
    // The last name accepted is the statement's, to the application and to
    // the data store.
    SQLWCHAR current[64];
    SQLSMALLINT currentLength = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLGetCursorNameW(current, 64, &currentLength));
    EXPECT_EQ("MY_SQL_CUR", NarrowText(current));
    // The length is in characters without the terminator: MY_SQL_CUR has 10.
    EXPECT_EQ(10, currentLength);
    EXPECT_EQ("MY_SQL_CUR", g_script.cursorNames.back());
    std::vector<SQLWCHAR> taken = WText("MY_SQL_CUR");
    // The name belongs to the other statement of the same connection, and such a duplicate has its
    // own SQLSTATE, 3C000, apart from the 34000 of an invalid name.
    EXPECT_EQ(SQL_ERROR, other->SQLSetCursorNameW(taken.data(), SQL_NTS));
    EXPECT_EQ("3C000", States(*other));
    // The limit is inclusive: with 4, the five characters of abcde are refused and the four of
    // abcd are accepted.
    SetConnectionProperty(Talvik::DSI::DSI_CONN_MAX_CURSOR_NAME_LEN,
                          AttributeData::MakeNewUInt16AttributeData(4));
    std::vector<SQLWCHAR> longName = WText("abcde");
    EXPECT_EQ(SQL_ERROR, other->SQLSetCursorNameW(longName.data(), SQL_NTS));
    EXPECT_EQ("34000", States(*other));
    std::vector<SQLWCHAR> fits = WText("abcd");
    EXPECT_EQ(SQL_SUCCESS, other->SQLSetCursorNameW(fits.data(), SQL_NTS));
}

TEST_F(StatementObjectTest, ExecDirectTextLengthMustBePositiveOrNts)
{
    Statement* statement = NewStatement();
    std::vector<SQLWCHAR> text = WText("SELECT");
    // SQL_NTS is -3, so -4 and -1 make sure that the exact value is accepted and not just any
    // negative length.
    for (SQLINTEGER length : {0, -1, -4}) {
        EXPECT_EQ(SQL_ERROR, statement->SQLExecDirectW(text.data(), length)) << length;
        EXPECT_EQ("HY090", States(*statement));
        // The length is checked before the text is handed on, so the store has prepared nothing.
        EXPECT_TRUE(g_script.prepared.empty());
    }
    // 6 is the number of characters in SELECT, so an explicit length works as well as SQL_NTS.
    EXPECT_EQ(SQL_SUCCESS, statement->SQLExecDirectW(text.data(), 6));
    EXPECT_EQ("S5", StateName(*statement));
}

TEST_F(StatementObjectTest, WarningTurnsSuccessIntoInfoButLeavesNoData)
{
    g_script.queries["SELECT"].warnOnExecute = true;
    // A query without any result, so its execution affects nothing and answers SQL_NO_DATA.
    ScriptedQuery empty;
    empty.warnOnExecute = true;
    g_script.queries["DELETE NOTHING"] = empty;
    Statement* statement = NewStatement();
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, ExecDirect(*statement, "SELECT"));
    EXPECT_EQ("01000", States(*statement));
    Statement* other = NewStatement();
    // The warning is recorded but must not replace SQL_NO_DATA with success with info, or the
    // application would not learn that nothing was affected.
    EXPECT_EQ(SQL_NO_DATA, ExecDirect(*other, "DELETE NOTHING"));
    EXPECT_EQ("01000", States(*other));
    // SQL_NO_DATA still counts as executed: the statement is in S4 and can be asked for its column
    // count, which is 0.
    EXPECT_EQ("S4", StateName(*other));
    SQLSMALLINT columns = 9;
    EXPECT_EQ(SQL_SUCCESS, other->SQLNumResultCols(&columns)) << Texts(*other);
    EXPECT_EQ(0, columns);
}

TEST_F(StatementObjectTest, FailuresInAStateOperationBecomeOneRecordAndKeepTheState)
{
    g_script.queries["INSERT"].executeThrows = "bad_alloc";
    g_script.queries["SELECT"].executeThrows = "runtime";
    // Without described columns the prepared SELECT is in S2 and not S3, which explains the state
    // expected after the failure.
    g_script.queries["SELECT"].describesColumns = false;
    Statement* statement = NewStatement();
    BindInteger(*statement);
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "INSERT"));
    EXPECT_EQ(SQL_ERROR, statement->SQLExecute());
    // Out of memory in SQLExecute has its own state, HY001. The other failure below becomes the
    // general HY000 with the text of the exception.
    EXPECT_EQ("HY001", States(*statement));
    // The failed execution leaves the statement prepared, so it can be executed again.
    EXPECT_EQ("S2", StateName(*statement));
    Statement* other = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, Prepare(*other, "SELECT"));
    EXPECT_EQ(SQL_ERROR, other->SQLExecute());
    EXPECT_EQ("HY000", States(*other));
    EXPECT_NE(std::string::npos, Texts(*other).find("the scripted store broke")) << Texts(*other);
    EXPECT_EQ("S2", StateName(*other));
}

// Out of memory in SQLExecDirect of a prepared statement is a general error
// that names it, and the statement ends in S1.
TEST_F(StatementObjectTest, OutOfMemoryInExecDirectOfAPreparedStatementIsAGeneralError)
{
    g_script.queries["INSERT"].executeThrows = "bad_alloc";
    Statement* statement = NewStatement();
    BindInteger(*statement);
    // The statement has to hold a prepared query first, as this is the case under test. SQLExecute
    // with the same failure answers HY001 and keeps its query.
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "SELECT"));
    EXPECT_EQ(SQL_ERROR, ExecDirect(*statement, "INSERT"));
    EXPECT_EQ("HY000", States(*statement));
    EXPECT_NE(std::string::npos, Texts(*statement).find("bad_alloc")) << Texts(*statement);
    EXPECT_EQ("S1", StateName(*statement));
}

TEST_F(StatementObjectTest, OutOfMemoryWhilePreparingIsAGeneralError)
{
    // The failure is raised while preparing and not while executing, so SQLPrepare and
    // SQLExecDirect both meet it and must report it alike.
    g_script.queries["SELECT"].prepareError = "bad_alloc";
    Statement* statement = NewStatement();
    EXPECT_EQ(SQL_ERROR, Prepare(*statement, "SELECT"));
    EXPECT_EQ("HY000", States(*statement));
    EXPECT_NE(std::string::npos, Texts(*statement).find("Memory allocation error.")) << Texts(*statement);
    EXPECT_EQ(SQL_ERROR, ExecDirect(*statement, "SELECT"));
    EXPECT_EQ("HY000", States(*statement));
    EXPECT_NE(std::string::npos, Texts(*statement).find("Memory allocation error.")) << Texts(*statement);
}

TEST_F(StatementObjectTest, EndTransactionKeepsTheRecords)
{
    Statement* statement = NewStatement();
    std::vector<SQLWCHAR> text = WText("SELECT");
    // The zero length is refused and leaves one HY090 record for the steps below.
    ASSERT_EQ(SQL_ERROR, statement->SQLExecDirectW(text.data(), 0));
    // Ending the transaction is not a call the application made on this statement, so it must not
    // clear the records the way an ordinary operation does.
    EXPECT_EQ(SQL_SUCCESS, statement->EndTransaction(SQL_COMMIT, false));
    EXPECT_EQ("HY090", States(*statement));
    SQLULEN value = 0;
    // An ordinary call clears the old record even when it has nothing to report itself.
    EXPECT_EQ(SQL_SUCCESS, statement->SQLGetStmtAttrW(SQL_ATTR_QUERY_TIMEOUT, &value, 0, nullptr));
    EXPECT_EQ("", States(*statement));
}

TEST_F(StatementObjectTest, CancelBetweenCallsIsWithdrawnAtTheNextOperation)
{
    Statement* statement = NewStatement();
    EXPECT_EQ(SQL_SUCCESS, statement->SQLCancel());
    // The cancel is now pending in the store. It is not withdrawn at once, because SQLCancel
    // cannot know whether an operation is about to start.
    EXPECT_EQ(0, g_script.statementClearCancels);
    SQLULEN value = 0;
    EXPECT_EQ(SQL_SUCCESS, statement->SQLGetStmtAttrW(SQL_ATTR_QUERY_TIMEOUT, &value, 0, nullptr));
    // Even a plain attribute read begins by withdrawing the pending cancel.
    EXPECT_EQ(1, g_script.statementClearCancels);
    // The pending cancel is gone, so the execution is not canceled.
    EXPECT_EQ(SQL_SUCCESS, ExecDirect(*statement, "SELECT"));
    // Still 1: nothing was pending any more, so the execution had nothing to withdraw.
    EXPECT_EQ(1, g_script.statementClearCancels);
}

TEST_F(StatementObjectTest, CancelFromAnotherThreadEndsTheWaitingExecuteWithHY008)
{
    ScriptedQuery blocking;
    blocking.blockInExecute = true;
    g_script.queries["SLOW"] = blocking;
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "SLOW"));
    // Written by the application thread and read after the join, so it needs no lock.
    SQLRETURN executed = SQL_SUCCESS;
    std::thread application([&] { executed = statement->SQLExecute(); });
    // The cancel must arrive while the execution is waiting. Without this wait it could come
    // before SQLExecute starts and be withdrawn as a cancel between calls.
    g_script.WaitUntilExecutionBlocked();
    EXPECT_EQ(SQL_SUCCESS, statement->SQLCancel());
    application.join();
    EXPECT_EQ(SQL_ERROR, executed);
    EXPECT_EQ("HY008", States(*statement));
    // A canceled execution keeps the prepared query, and SLOW has no result set, hence S2.
    EXPECT_EQ("S2", StateName(*statement));
    // The cancel goes to the statement of the store and to the executor of the query, once each.
    EXPECT_EQ(1, g_script.statementCancels);
    EXPECT_EQ(1, g_script.executorCancels);
    // The next operation withdraws the cancel in the data store.
    g_script.queries["SLOW"].blockInExecute = false;
    EXPECT_EQ(SQL_SUCCESS, Prepare(*statement, "INSERT"));
    // One cancel, one withdrawal: the canceled SQLExecute did not withdraw it on its own way out.
    EXPECT_EQ(1, g_script.statementClearCancels);
}

TEST_F(StatementObjectTest, CancelsRacingCancelableOperationsLeaveTheStatementIdle)
{
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "INSERT"));
    // Many short rounds, so that cancels fall before, inside and after the SQLNumParams calls.
    const int rounds = 2000;
    int failures = 0;
    // The thread counts failures in a variable of its own and the main thread in another, so
    // neither counter is shared while both run.
    std::thread application([&] {
        for (int i = 0; i < rounds; ++i) {
            SQLSMALLINT count = -1;
            // SQLNumParams must succeed wherever the cancel falls: one that comes too early is
            // withdrawn, and one that comes during the call does not make it fail.
            if (SQL_SUCCESS != statement->SQLNumParams(&count))
                ++failures;
        }
    });
    int cancelFailures = 0;
    for (int i = 0; i < rounds; ++i) {
        if (SQL_SUCCESS != statement->SQLCancel())
            ++cancelFailures;
    }
    application.join();
    EXPECT_EQ(0, failures);
    EXPECT_EQ(0, cancelFailures);
    // The mark that an operation is running must be taken back on each way out, or a later cancel
    // would be treated as one during a call.
    EXPECT_FALSE(statement->IsInCancelableFunction());
    // The last cancel, if still pending, is withdrawn by the next operation,
    // and none is pending after it.
    SQLSMALLINT count = -1;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLNumParams(&count));
    // How many cancels were withdrawn depends on the timing, so the count is compared with itself:
    // a second operation right after the first must add none.
    const int withdrawn = g_script.statementClearCancels;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLNumParams(&count));
    EXPECT_EQ(withdrawn, g_script.statementClearCancels);
    EXPECT_EQ("S2", StateName(*statement));
}

// A task of the statement that has not started its operation yet.
class QueuedTask : public Talvik::ODBC::IODBCTask {
public:
    void Run() override {}
    uint16_t GetODBCFunctionID() const override { return SQL_API_SQLEXECUTE; }
    // The task reports itself as unfinished for as long as it is set, so the statement looks as if
    // an asynchronous execution were under way.
    bool IsDone() override { return false; }
    SQLRETURN GetResult() override { return SQL_STILL_EXECUTING; }
    void WaitUntilDone() override {}
};

TEST_F(StatementObjectTest, CancelRightAfterAnAsynchronousStartIsNotLost)
{
    Statement* statement = NewStatement();
    BindInteger(*statement);
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "INSERT"));
    {
        // The task is set under the lock of the task condition. The block ends that lock before
        // SQLCancel is called.
        Talvik::Support::CriticalSectionLock lock(statement->GetTaskCondition());
        statement->SetTask(new QueuedTask());
    }
    EXPECT_EQ(SQL_SUCCESS, statement->SQLCancel());
    EXPECT_EQ("S2", StateName(*statement));
    // The cancel reached the store although no operation had started, because a task was set.
    // Without the task it would count as a cancel between calls and be withdrawn.
    EXPECT_EQ(1, g_script.statementCancels);
    // The task's operation meets the cancel at its first cancel point.
    EXPECT_EQ(SQL_ERROR, statement->SQLExecute());
    // While the task is set, the start of the operation must keep the pending cancel, so it ends
    // with HY008 before the query runs.
    EXPECT_EQ("HY008", States(*statement));
    EXPECT_EQ(0, g_script.executions);
    EXPECT_EQ("S2", StateName(*statement));
    {
        Talvik::Support::CriticalSectionLock lock(statement->GetTaskCondition());
        // With the task taken away the statement is in its normal mode again, where an operation
        // starts by withdrawing an old cancel.
        statement->SetTask(nullptr);
    }
    // The cancel ended one operation and no more: the same prepared query now runs.
    EXPECT_EQ(SQL_SUCCESS, statement->SQLExecute());
    EXPECT_EQ(1, g_script.executions);
}

TEST_F(StatementObjectTest, AttributeAndFieldNamesForTheLog)
{
    EXPECT_STREQ("SQL_ATTR_ASYNC_ENABLE", Statement::GetStmtAttrName(SQL_ATTR_ASYNC_ENABLE));
    // Identifiers can be negative, so the lookup must not treat them as an index.
    EXPECT_STREQ("SQL_ATTR_CURSOR_SENSITIVITY", Statement::GetStmtAttrName(-2));
    // An identifier without a name gives null, so a caller that logs it has to check first.
    EXPECT_EQ(nullptr, Statement::GetStmtAttrName(8));
    EXPECT_STREQ("SQL_DESC_DATA_SOURCE_TYPE", Statement::GetColAttrName(16385));
    // The ODBC 2 identifier for the column name is not in the table, so it too gives null.
    EXPECT_EQ(nullptr, Statement::GetColAttrName(SQL_COLUMN_NAME));
    for (int32_t id : {-2, -1, 6, 7, 10, 12})
        EXPECT_TRUE(Statement::IsSpecialAttrToSetOnStmt(id)) << id;
    EXPECT_FALSE(Statement::IsSpecialAttrToSetOnStmt(SQL_ATTR_QUERY_TIMEOUT));
}

TEST_F(StatementObjectTest, FreeingAnExplicitDescriptorUsedAsArdAndApdRestoresBoth)
{
    Statement* statement = NewStatement();
    Driver* driver = Driver::GetDriverUnchecked();
    // The handle comes first because the constructor takes it. Registration then makes the
    // descriptor findable, which SQLSetStmtAttrW needs, as it is given the handle and not the
    // object.
    void* handle = driver->GenerateDescriptorHandle();
    ExplicitAppDescriptor* descriptor = new ExplicitAppDescriptor(
        handle, &m_connection->GetDiagManager().GetMessageSource(), m_connection->GetLog(),
        m_connection);
    driver->RegisterAppDescriptor(handle, descriptor);
    m_connection->AddExplicitAppDescriptor(descriptor);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLSetStmtAttrW(SQL_ATTR_APP_ROW_DESC, handle, 0));
    ASSERT_EQ(SQL_SUCCESS, statement->SQLSetStmtAttrW(SQL_ATTR_APP_PARAM_DESC, handle, 0));
    EXPECT_EQ(descriptor, statement->GetARD());
    EXPECT_EQ(descriptor, statement->GetAPD());
    // Used twice but listening once. The single notice on deletion must therefore restore both the
    // row and the parameter descriptor.
    EXPECT_EQ(1u, descriptor->GetListenerCount());
    // The connection deletes the descriptor and the statement lets go of it. The handle is
    // unregistered afterwards.
    m_connection->DeleteExplicitAppDescriptor(descriptor);
    driver->UnregisterAppDescriptor(handle);
    EXPECT_TRUE(statement->IsOriginalImplicitARD(statement->GetARD()));
    EXPECT_TRUE(statement->IsOriginalImplicitAPD(statement->GetAPD()));
}

TEST_F(StatementObjectTest, PushedParametersAreHandledUnlessBothSidesAreTextOrTextIntoAFloat)
{
    Statement* statement = NewStatement();
    Talvik::Support::SqlTypeMetadataFactory& factory =
        *m_connection->GetDSIConnection()->GetSqlTypeMetadataFactory();
    // False means the value is passed on as it came: text to text, binary to binary, and text into
    // a floating type. An integer from text needs a conversion, so it is handled.
    struct Case {
        int16_t sqlType;
        int16_t cType;
        bool handled;
    } cases[] = {
        {SQL_VARCHAR, SQL_C_CHAR, false},
        {SQL_INTEGER, SQL_C_CHAR, true},
        {SQL_VARBINARY, SQL_C_DEFAULT, false},
        {SQL_INTEGER, SQL_C_DEFAULT, true},
        {SQL_VARCHAR, SQL_C_SLONG, true},
        // Text into an approximate number goes as the text, as bound whole.
        {SQL_DOUBLE, SQL_C_CHAR, false},
        {SQL_REAL, SQL_C_WCHAR, false},
        {SQL_FLOAT, SQL_C_CHAR, false},
        {SQL_DOUBLE, SQL_C_DOUBLE, true},
        {SQL_DOUBLE, SQL_C_DEFAULT, true},
    };
    // Each case gets its own record, numbered from 1, so the type set for one case cannot affect
    // the next.
    uint16_t number = 1;
    for (const Case& c : cases) {
        // The factory hands over a new object, and the unique_ptr deletes it at the end of the
        // round.
        std::unique_ptr<Talvik::Support::SqlTypeMetadata> metadata(
            factory.CreateNewSqlTypeMetadata(c.sqlType, false, Talvik::Support::TDW_BUFFER_OWNED));
        AppDescriptorRecord* record = statement->GetAPD()->FindOrCreateRecord(number);
        int16_t cType = c.cType;
        // The type is set through the descriptor and then read from the record fetched above, so
        // both must be the same record.
        statement->GetAPD()->SetField(number, SQL_DESC_CONCISE_TYPE, &cType, 0);
        // SQL_C_DEFAULT takes its meaning from the SQL type: with VARBINARY both sides match and
        // the answer is false, with INTEGER it is true.
        EXPECT_EQ(c.handled, statement->ShouldZORQHandlePushedParamsFor(*metadata, *record))
            << c.sqlType << " " << c.cType;
        ++number;
    }
}

TEST_F(StatementObjectTest, ColumnDescriptionFollowsTheTypeRules)
{
    ScriptedResult real;
    real.isResultSet = true;
    // Columns are numbered from 1: REAL is 1, NUMERIC 2, DOUBLE 3 and VARCHAR 4. The calls below
    // use these numbers.
    real.columns = {SQL_REAL, SQL_NUMERIC, SQL_DOUBLE, SQL_VARCHAR};
    ScriptedQuery query;
    query.describesColumns = true;
    query.results = {real};
    g_script.queries["TYPES"] = query;
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "TYPES"));
    SQLULEN size = 0;
    SQLLEN precision = 0;
    SQLLEN value = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLDescribeColW(1, nullptr, 0, nullptr, nullptr, &size,
                                                      nullptr, nullptr));
    ASSERT_EQ(SQL_SUCCESS, statement->SQLColAttributeW(1, SQL_DESC_PRECISION, nullptr, 0, nullptr,
                                                       &precision));
    // For an approximate type the column size is the precision, so both calls must give the same
    // number.
    EXPECT_EQ(static_cast<SQLULEN>(precision), size);
    // OCTET_LENGTH of NUMERIC answers the display size; LENGTH of DOUBLE the precision.
    SQLLEN display = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLColAttributeW(2, SQL_DESC_OCTET_LENGTH, nullptr, 0,
                                                       nullptr, &value));
    ASSERT_EQ(SQL_SUCCESS, statement->SQLColAttributeW(2, SQL_DESC_DISPLAY_SIZE, nullptr, 0,
                                                       nullptr, &display));
    EXPECT_EQ(display, value);
    ASSERT_EQ(SQL_SUCCESS,
              statement->SQLColAttributeW(3, SQL_DESC_LENGTH, nullptr, 0, nullptr, &value));
    ASSERT_EQ(SQL_SUCCESS,
              statement->SQLColAttributeW(3, SQL_DESC_PRECISION, nullptr, 0, nullptr, &precision));
    EXPECT_EQ(precision, value);
    ASSERT_EQ(SQL_SUCCESS,
              statement->SQLColAttributeW(4, SQL_DESC_LENGTH, nullptr, 0, nullptr, &value));
    // For text, LENGTH is the column length, here the 10 of the scripted column, and not a
    // precision.
    EXPECT_EQ(10, value);
    // A field that is no column attribute fails before the descriptor is read.
    EXPECT_EQ(SQL_ERROR, statement->SQLColAttributeW(99, SQL_DESC_ARRAY_STATUS_PTR, nullptr, 0,
                                                     nullptr, &value));
    // Column 99 does not exist, yet the answer is HY091 and not 07009: the field is checked before
    // the column number.
    EXPECT_EQ("HY091", States(*statement));
    // A valid field on column 9 of 4 gets as far as the column check and fails there.
    EXPECT_EQ(SQL_ERROR, statement->SQLColAttributeW(9, SQL_DESC_TYPE, nullptr, 0, nullptr, &value));
    EXPECT_EQ("07009", States(*statement));
}

TEST_F(StatementObjectTest, PrecisionOfMinusFourReadsAsSizeZero)
{
    ScriptedResult real;
    real.isResultSet = true;
    real.columns = {SQL_REAL};
    // SQL_NO_TOTAL is -4 and means that the precision is not known.
    real.precision = SQL_NO_TOTAL;
    ScriptedQuery query;
    query.describesColumns = true;
    query.results = {real};
    g_script.queries["REAL"] = query;
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "REAL"));
    // The size is unsigned, so -4 stored as it is would read as a huge number. 99 shows whether
    // the call wrote anything.
    SQLULEN size = 99;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLDescribeColW(1, nullptr, 0, nullptr, nullptr, &size,
                                                      nullptr, nullptr));
    EXPECT_EQ(0u, size);
}

TEST_F(StatementObjectTest, StringAttributeLongerThan32767ReportsThatLength)
{
    ScriptedResult wide;
    wide.isResultSet = true;
    wide.columns = {SQL_INTEGER};
    // The length comes back in a signed 16-bit value, which holds at most 32767. 40000 cut to 16
    // bits would come out as -25536.
    wide.columnName = std::string(40000, 'n');
    ScriptedQuery query;
    query.describesColumns = true;
    query.results = {wide};
    g_script.queries["WIDE"] = query;
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "WIDE"));
    SQLWCHAR buffer[16];
    SQLSMALLINT length = 0;
    // The buffer length is given in bytes, hence sizeof and not the 16 elements.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              statement->SQLColAttributeW(1, SQL_DESC_NAME, buffer, sizeof(buffer), &length, nullptr));
    // The length is capped at the largest value that fits, so the application sees a positive
    // number and, with 01004, that the name was truncated.
    EXPECT_EQ(32767, length);
    EXPECT_EQ("01004", States(*statement));
}

TEST_F(StatementObjectTest, FailedBindParameterLeavesTheRecordCounts)
{
    Statement* statement = NewStatement();
    SQLINTEGER value = 1;
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER,
                                                       0, 0, &value, 0, &indicator))
        << Texts(*statement);
    // The hook fails late, after the binding has been worked on, so the call has to undo what it
    // did to the two descriptors.
    g_store.failBindPostHook = true;
    EXPECT_EQ(SQL_ERROR, statement->SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER,
                                                     0, 0, &value, 0, &indicator));
    EXPECT_EQ("HY000", States(*statement));
    int16_t count = 0;
    statement->GetAPD()->GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
    // Parameter 2 must leave no record behind in either descriptor, or the next execution would
    // expect a second parameter.
    EXPECT_EQ(1, count);
    statement->GetIPD()->GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
    EXPECT_EQ(1, count);
    // Types the connection cannot convert between are refused.
    g_store.failBindPostHook = false;
    // A date cannot be converted to an integer, which is 07006. The number 12345 below is no C
    // type at all, which is HY003.
    EXPECT_EQ(SQL_ERROR, statement->SQLBindParameter(3, SQL_PARAM_INPUT, SQL_C_TYPE_DATE,
                                                     SQL_INTEGER, 0, 0, &value, 0, &indicator));
    EXPECT_EQ("07006", States(*statement));
    EXPECT_EQ(SQL_ERROR, statement->SQLBindParameter(3, SQL_PARAM_INPUT, 12345, SQL_INTEGER, 0, 0,
                                                     &value, 0, &indicator));
    EXPECT_EQ("HY003", States(*statement));
}

TEST_F(StatementObjectTest, BindColChecksTheColumnLimitAndUnbindsWithANullPointer)
{
    Statement* statement = NewStatement();
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    EXPECT_EQ(SQL_SUCCESS, statement->SQLBindCol(5, SQL_C_SLONG, &value, 4, &indicator));
    // With a null pointer the call unbinds the column, and the type is not looked at: 12345 would
    // be refused in a real binding.
    EXPECT_EQ(SQL_SUCCESS, statement->SQLBindCol(5, 12345, nullptr, 4, &indicator));
    SetConnectionProperty(Talvik::DSI::DSI_CONN_MAX_COLUMNS_IN_SELECT,
                          AttributeData::MakeNewUInt16AttributeData(4));
    // The limit is checked at the bind and is inclusive: 5 is above 4 and refused, 4 is accepted
    // below.
    EXPECT_EQ(SQL_ERROR, statement->SQLBindCol(5, SQL_C_SLONG, &value, 4, &indicator));
    EXPECT_EQ("07009", States(*statement));
    EXPECT_EQ(SQL_SUCCESS, statement->SQLBindCol(4, SQL_C_SLONG, &value, 4, &indicator));
    // Column 0 is the bookmark column, which is reported as an unsupported feature and not as a
    // bad column number.
    EXPECT_EQ(SQL_ERROR, statement->SQLBindCol(0, SQL_C_SLONG, &value, 4, &indicator));
    EXPECT_EQ("HYC00", States(*statement));
    EXPECT_EQ(SQL_SUCCESS, statement->SQLFreeStmt(SQL_UNBIND));
    int16_t count = 9;
    statement->GetARD()->GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
    // Unbinding drops the bindings made above, so the record count of the row descriptor is 0
    // again.
    EXPECT_EQ(0, count);
    EXPECT_EQ(SQL_ERROR, statement->SQLFreeStmt(4));
    EXPECT_EQ("HY092", States(*statement));
}

TEST_F(StatementObjectTest, DescribeParamRunsTheZeroSizeHookBeforeThePostHook)
{
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, Prepare(*statement, "INSERT"));
    char buffer[4];
    SQLLEN indicator = 0;
    // The parameter is bound with a column size of 0, which is what brings the zero-size hook into
    // play.
    ASSERT_EQ(SQL_SUCCESS, statement->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_VARCHAR,
                                                       0, 0, buffer, 4, &indicator))
        << Texts(*statement);
    SQLULEN size = 9;
    SQLSMALLINT type = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLDescribeParam(1, &type, &size, nullptr, nullptr));
    EXPECT_EQ(SQL_VARCHAR, type);
    EXPECT_EQ(0u, size);
    // The order matters: the zero-size hook can settle the size before the post hook sees the
    // description.
    EXPECT_EQ((std::vector<std::string>{"zero", "post"}), g_store.hookCalls);
    g_store.hookCalls.clear();
    ASSERT_EQ(SQL_SUCCESS, statement->SQLDescribeParam(1, &type, nullptr, nullptr, nullptr));
    // Without a size pointer there is no zero size to settle, so that hook is skipped and the post
    // hook still runs.
    EXPECT_EQ((std::vector<std::string>{"post"}), g_store.hookCalls);
}

TEST_F(StatementObjectTest, RowCountBeyond32BitsFollowsTheWordSize)
{
    // 2 to the power of 32 is the smallest count that needs a 33rd bit. Cut to 32 bits it would
    // read as 0 rows.
    g_script.queries["INSERT"].results[0].rowCount = uint64_t(1) << 32;
    Statement* statement = NewStatement();
    BindInteger(*statement);
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "INSERT"));
    SQLLEN count = 0;
    if (sizeof(SQLLEN) == 8) {
        EXPECT_EQ(SQL_SUCCESS, statement->SQLRowCount(&count));
        EXPECT_EQ(static_cast<SQLLEN>(uint64_t(1) << 32), count);
    } else {
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, statement->SQLRowCount(&count));
        // A count that does not fit is given as -1 with a warning, so the application does not
        // take a truncated number for the real one.
        EXPECT_EQ(-1, count);
        EXPECT_EQ("01000", States(*statement));
    }
    g_script.queries["INSERT"].results[0].rowCount = 3;
    // A new direct execution on the executed statement reads the changed script, and no close is
    // needed since there is no cursor.
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "INSERT"));
    EXPECT_EQ(SQL_SUCCESS, statement->SQLRowCount(&count));
    EXPECT_EQ(3, count);
    g_script.queries["INSERT"].results[0].hasRowCount = false;
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "INSERT"));
    EXPECT_EQ(SQL_SUCCESS, statement->SQLRowCount(&count));
    // An unknown count is also -1, but with plain success: nothing was lost, so there is no
    // warning.
    EXPECT_EQ(-1, count);
}

}  // namespace
}  // namespace odbctest

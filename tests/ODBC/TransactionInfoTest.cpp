// Transactions through the connection's transaction manager and the
// environment, and SQLGetInfoW on connections that never connected.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "AttributeData.h"
#include "ConnectionNames.h"
#include "ConnectionTransactionManager.h"
#include "DSIConnPropertyKey.h"
#include "DriverFixture.h"
#include "IConnection.h"

namespace {

using namespace odbctest;
using Talvik::ODBC::ConnectionTransactionManager;
using Talvik::Support::AttributeData;
using Talvik::Support::talvik_wstring;

// The tests here look at two sides after each call: the connection's or environment's own state,
// and the counters in g_store that show what reached the data store. The counters are compared
// with absolute numbers, so each test relies on starting from zero counts and cleared fail and
// warn switches.
class TransactionTest : public DriverTest {
protected:
    // Stands in for a successful connect, which the connect flow reports.
    static Connection* Connected(Connection* io_connection)
    {
        io_connection->GetStateManager().NotifyConnected();
        return io_connection;
    }
    // A connected connection with autocommit off.
    Connection* ManualConnection(Environment& io_environment)
    {
        Connection* connection = Connected(NewConnection(io_environment));
        // With autocommit on, BeginTransaction answers true without beginning anything, so a test
        // that needs an open transaction has to switch it off first.
        connection->SetAutocommitEnabled(false);
        return connection;
    }
};

TEST_F(TransactionTest, BeginCommitAndRollbackCounts)
{
    Environment* environment = NewEnvironment();
    Connection* connection = Connected(NewConnection(*environment));
    ConnectionTransactionManager& manager = connection->GetTransactionManager();

    // Autocommit on: nothing is begun, and SQLEndTran passes the end to the
    // data store, which ends a block the application's own text began.
    EXPECT_TRUE(connection->BeginTransaction(nullptr));
    EXPECT_EQ(0, g_store.begins);
    EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
    // This commit stays in the counter, which is why the commit of the manual transaction further
    // down is expected to bring it to 2 and not to 1.
    EXPECT_EQ(1, g_store.commits);
    EXPECT_FALSE(connection->IsTransactionInProgress());

    connection->SetAutocommitEnabled(false);
    EXPECT_TRUE(connection->BeginTransaction(nullptr));
    // A begin while a transaction is in progress succeeds without reaching the data store: after
    // two calls the store has seen one begin and the environment counts one active transaction.
    EXPECT_TRUE(connection->BeginTransaction(nullptr));
    EXPECT_EQ(1, g_store.begins);
    EXPECT_EQ(1, environment->GetActiveTransactionCount());
    // 5 is neither SQL_COMMIT (0) nor SQL_ROLLBACK (1). With a transaction open it is refused
    // before anything ends, so the SQL_COMMIT that follows still finds the transaction and moves
    // the commit count just from 1 to 2.
    EXPECT_EQ(SQL_ERROR, connection->SQLEndTran(SQL_HANDLE_DBC, 5));
    EXPECT_EQ("HY012", OneState(connection->GetDiagManager()));
    EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
    EXPECT_EQ(2, g_store.commits);
    EXPECT_FALSE(connection->IsTransactionInProgress());
    EXPECT_EQ(0, environment->GetActiveTransactionCount());
    // Without a transaction any completion type succeeds.
    EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, 5));

    // Autocommit is still off, so the first begin after a commit opens a second transaction and
    // the store's begin count goes to 2.
    EXPECT_TRUE(connection->BeginTransaction(nullptr));
    EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_ROLLBACK));
    EXPECT_EQ(2, g_store.begins);
    EXPECT_EQ(1, g_store.rollbacks);
    EXPECT_FALSE(manager.AreStatementsPendingEnd());
}

TEST_F(TransactionTest, FailedBeginAndCommit)
{
    Environment* environment = NewEnvironment();
    Connection* connection = ManualConnection(*environment);
    ConnectionTransactionManager& manager = connection->GetTransactionManager();

    // A refused begin is taken back, so the next begin can succeed.
    g_store.failBegin = true;
    EXPECT_FALSE(connection->BeginTransaction(nullptr));
    EXPECT_EQ("HY000", OneState(connection->GetDiagManager()));
    EXPECT_FALSE(connection->IsTransactionInProgress());
    // The connection's flag and the environment's count both have to be undone, or the environment
    // would go on counting a transaction that never began.
    EXPECT_EQ(0, environment->GetActiveTransactionCount());
    g_store.failBegin = false;
    // Drops the HY000 record of the refused begin, because the number of records is checked after
    // the commit below.
    connection->GetDiagManager().Clear();
    EXPECT_TRUE(connection->BeginTransaction(nullptr));

    // A refused commit leaves the transaction open and the connection suspended.
    g_store.failCommit = true;
    EXPECT_EQ(SQL_ERROR, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
    const std::vector<Record> records = Records(connection->GetDiagManager());
    ASSERT_EQ(1u, records.size());
    // The store's words are searched for, not compared whole, so they may stand inside a longer
    // message. On failure the full text is printed.
    EXPECT_NE(std::string::npos, records[0].text.find("commit refused")) << records[0].text;
    EXPECT_TRUE(connection->IsTransactionInProgress());
    EXPECT_TRUE(manager.IsInSuspendedState());
    g_store.failCommit = false;
    // Trying the same commit again is the way out of the suspended state: the transaction is still
    // open, so no new begin is needed.
    EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
    EXPECT_FALSE(manager.IsInSuspendedState());
    // The refused commit reached the data store and was counted too: one refused plus one
    // successful makes 2.
    EXPECT_EQ(2, g_store.commits);
}

// A commit that the data source turned into a rollback fails, but the
// transaction has ended: the statements learn of a rollback, the connection
// is not suspended, and the next statement begins a new transaction.
TEST_F(TransactionTest, CommitTurnedRollbackEndsTheTransaction)
{
    Environment* environment = NewEnvironment();
    Connection* connection = ManualConnection(*environment);
    ConnectionTransactionManager& manager = connection->GetTransactionManager();
    EXPECT_TRUE(connection->BeginTransaction(nullptr));
    g_store.rollBackOnCommit = true;
    EXPECT_EQ(SQL_ERROR, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
    // 25S03 is the ODBC state for a transaction that was rolled back. It lets the application tell
    // this outcome from a refused commit, after which the transaction is still open and can be
    // tried again.
    EXPECT_EQ("25S03", OneState(connection->GetDiagManager()));
    EXPECT_FALSE(connection->IsTransactionInProgress());
    EXPECT_FALSE(manager.IsInSuspendedState());
    EXPECT_FALSE(manager.AreStatementsPendingEnd());
    EXPECT_EQ(0, environment->GetActiveTransactionCount());
    g_store.rollBackOnCommit = false;
    connection->GetDiagManager().Clear();
    EXPECT_TRUE(connection->BeginTransaction(nullptr));
    // A count of 2 proves that a new transaction was begun. Had the first still been taken for
    // open, BeginTransaction would also have answered true, but the count would have stayed at 1.
    EXPECT_EQ(2, g_store.begins);
    EXPECT_EQ(SQL_SUCCESS, connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
}

TEST_F(TransactionTest, EnvironmentCommitsEveryConnectionPastAWarning)
{
    Environment* environment = NewEnvironment();
    Connection* first = ManualConnection(*environment);
    Connection* second = ManualConnection(*environment);
    ASSERT_TRUE(first->BeginTransaction(nullptr));
    ASSERT_TRUE(second->BeginTransaction(nullptr));
    EXPECT_EQ(2, environment->GetActiveTransactionCount());

    g_store.warnOnCommit = true;
    // A warning from the first connection does not end the walk. Both commits reach the store, and
    // the environment's return code carries the warning even though its own diagnostics stay
    // empty.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, environment->SQLEndTran(SQL_COMMIT));
    EXPECT_EQ(2, g_store.commits);
    EXPECT_FALSE(first->IsTransactionInProgress());
    EXPECT_FALSE(second->IsTransactionInProgress());
    EXPECT_EQ(0, environment->GetActiveTransactionCount());
    // The warnings stay on the connections.
    EXPECT_TRUE(Records(environment->GetDiagManager()).empty());
    EXPECT_EQ("01000", OneState(first->GetDiagManager()));

    // An error stops the walk: the second connection keeps its transaction.
    g_store.warnOnCommit = false;
    ASSERT_TRUE(first->BeginTransaction(nullptr));
    ASSERT_TRUE(second->BeginTransaction(nullptr));
    g_store.failCommit = true;
    EXPECT_EQ(SQL_ERROR, environment->SQLEndTran(SQL_COMMIT));
    // The count goes from 2 to 3 for the refused commit on the first connection; a commit sent to
    // the second would have made it 4.
    EXPECT_EQ(3, g_store.commits);
    EXPECT_TRUE(second->IsTransactionInProgress());
    g_store.failCommit = false;
    // Both transactions are still open here, the first after its refused commit and the second
    // because the walk never got to it, so one call on the environment rolls back two.
    EXPECT_EQ(SQL_SUCCESS, environment->SQLEndTran(SQL_ROLLBACK));
    EXPECT_EQ(2, g_store.rollbacks);
}

TEST_F(TransactionTest, SecondTransactionNeedsMultipleActiveTransactions)
{
    Environment* environment = NewEnvironment();
    Connection* first = ManualConnection(*environment);
    Connection* second = ManualConnection(*environment);
    // The property is set on the connection that begins second, and the first keeps its default.
    // It is thus the setting of the connection asking to begin that decides, while another
    // connection of the same environment has a transaction open.
    second->GetDSIConnection()->SetProperty(
        Talvik::DSI::DSI_CONN_MULTIPLE_ACTIVE_TXN,
        AttributeData::MakeNewWStringAttributeData(talvik_wstring("N")));
    ASSERT_TRUE(first->BeginTransaction(nullptr));
    EXPECT_FALSE(second->BeginTransaction(nullptr));
    EXPECT_EQ("HY000", OneState(second->GetDiagManager()));
    // The one begin is that of the first connection: the second is turned down before the data
    // store is asked.
    EXPECT_EQ(1, g_store.begins);
    // "Y" (the data store's default) lets it begin.
    second->GetDSIConnection()->SetProperty(
        Talvik::DSI::DSI_CONN_MULTIPLE_ACTIVE_TXN,
        AttributeData::MakeNewWStringAttributeData(talvik_wstring("Y")));
    // The first transaction has not ended in between, so the changed property alone makes the
    // difference.
    EXPECT_TRUE(second->BeginTransaction(nullptr));
}

TEST_F(TransactionTest, NoTransactionsOnADataSourceWithoutThem)
{
    Environment* environment = NewEnvironment();
    Connection* connection = ManualConnection(*environment);
    // 0 is SQL_TC_NONE, the ODBC value for no transaction support. Autocommit is off, so
    // BeginTransaction cannot simply answer true; it has to fail with HYC00 and leave the store
    // untouched.
    connection->GetDSIConnection()->SetProperty(Talvik::DSI::DSI_CONN_TXN_CAPABLE,
                                                AttributeData::MakeNewUInt16AttributeData(0));
    EXPECT_FALSE(connection->IsTransactionsSupported());
    EXPECT_FALSE(connection->BeginTransaction(nullptr));
    EXPECT_EQ("HYC00", OneState(connection->GetDiagManager()));
    EXPECT_EQ(0, g_store.begins);
}

class InfoTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        m_connection = NewConnection(*NewEnvironment());
    }
    // Made anew for each test, since gtest builds a new fixture object and calls SetUp for every
    // TEST_F. Records left by one test cannot be seen by another.
    Connection* m_connection = nullptr;
};

TEST_F(InfoTest, FixedAndMissingTypes)
{
    for (SQLUSMALLINT type : {SQL_DRIVER_AWARE_POOLING_SUPPORTED, SQL_ASYNC_NOTIFICATION}) {
        // Starts at 7 so that the 0 expected below proves the value was written. The buffer length
        // is passed as 0 because a fixed-size value is written at its own size, here 4 bytes,
        // whatever length is given.
        SQLUINTEGER value = 7;
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(type, &value, 0, &length));
        EXPECT_EQ(0u, value);
        EXPECT_EQ(4, length);
    }
    for (SQLUSMALLINT type : {SQL_ODBC_VER, SQL_DM_VER, SQL_DATA_SOURCE_NAME}) {
        SQLWCHAR buffer[32];
        EXPECT_EQ(SQL_ERROR, m_connection->SQLGetInfoW(type, buffer, sizeof(buffer), nullptr));
        const std::vector<Record> records = Records(m_connection->GetDiagManager());
        // The loop uses one connection and never clears its diagnostics, so finding exactly one
        // record in each round also shows that the record of the round before is gone.
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("HY096", records[0].state);
        // The message has to contain the number of the refused type, so that the application's log
        // shows which request failed.
        EXPECT_NE(std::string::npos, records[0].text.find(std::to_string(type))) << records[0].text;
    }
}

TEST_F(InfoTest, ValuesAreWrittenByTheirType)
{
    SQLUSMALLINT capable = 0;
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_TXN_CAPABLE, &capable, 0, &length));
    EXPECT_EQ(3, capable);
    // The length tells the width written: 2 bytes here and 4 for the bitmask below. A 4-byte write
    // into this 16-bit variable would run over its neighbour, so the width must follow the info
    // type.
    EXPECT_EQ(2, length);
    SQLUINTEGER extensions = 0;
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->SQLGetInfoW(SQL_GETDATA_EXTENSIONS, &extensions, 0, &length));
    // No SQL_GD_BLOCK: there is no SQLSetPos to choose a row of a rowset.
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND),
              extensions);
    EXPECT_EQ(4, length);
    SQLSMALLINT conformance = 0;
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->SQLGetInfoW(SQL_ODBC_API_CONFORMANCE, &conformance, 0, &length));
    EXPECT_EQ(SQL_OAC_LEVEL1, conformance);  // level 2 names SQLSetPos
    EXPECT_EQ(2, length);

    // Text: the full length in bytes, a cut copy warns.
    SQLWCHAR full[64] = {0};
    SQLSMALLINT fullLength = 0;
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_NEED_LONG_DATA_LEN, full, sizeof(full),
                                                     &fullLength));
    EXPECT_EQ("N", Narrow(full, 64));
    // "N" is one UTF-16 unit, so 2 bytes; the terminator is written but not counted.
    EXPECT_EQ(2, fullLength);
    // A null buffer asks for the length only. That is a plain success and not a truncation, and
    // the length kept here is compared with the one from the cut copy below.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_DBMS_NAME, nullptr, 0, &fullLength));
    // The name must be longer than one character, or the two-unit buffer below would hold it whole
    // and nothing would be cut.
    ASSERT_GT(fullLength, 2);
    // Four bytes hold one character and the terminator. Filling both units with 0xFFFF first lets
    // the 0 expected in one[1] prove that the terminator was written.
    SQLWCHAR one[2] = {0xFFFF, 0xFFFF};
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              m_connection->SQLGetInfoW(SQL_DBMS_NAME, one, sizeof(one), &length));
    // A cut copy still reports the length of the whole name, so the application can size a second
    // buffer from it.
    EXPECT_EQ(fullLength, length);
    EXPECT_EQ(0, one[1]);
    EXPECT_EQ("01004", OneState(m_connection->GetDiagManager()));
}

// The ODBC headers give some numbers two names: 0 is both SQL_ACTIVE_CONNECTIONS and
// SQL_MAX_DRIVER_CONNECTIONS, and 91 both SQL_OWNER_USAGE and SQL_SCHEMA_USAGE. A lookup by number
// can return just one of them, and this table pins which. No fixture is needed, as the lookups are
// free functions.
TEST(InfoNames, SharedNumbersKeepTheFirstNameAndUnknownsSaySo)
{
    const struct {
        SQLUSMALLINT type;
        const char* name;
    } infos[] = {{0, "SQL_ACTIVE_CONNECTIONS"},    {1, "SQL_ACTIVE_STATEMENTS"},
                 {32, "SQL_MAX_SCHEMA_NAME_LEN"},  {34, "SQL_MAX_CATALOG_NAME_LEN"},
                 {39, "SQL_OWNER_TERM"},           {41, "SQL_CATALOG_NAME_SEPARATOR"},
                 {73, "SQL_INTEGRITY"},            {91, "SQL_OWNER_USAGE"},
                 {92, "SQL_CATALOG_USAGE"},        {114, "SQL_CATALOG_LOCATION"},
                 {10000, "SQL_XOPEN_CLI_YEAR"},    {9999, "Unknown InfoType"}};
    for (const auto& c : infos)
        EXPECT_STREQ(c.name, Talvik::ODBC::GetInfoTypeName(c.type)) << c.type;
    EXPECT_STREQ("SQL_ATTR_AUTOCOMMIT", Talvik::ODBC::GetConnectionAttributeName(SQL_ATTR_AUTOCOMMIT));
    // ODBC defines 0 as a statement attribute, yet the connection lookup must know its name too.
    EXPECT_STREQ("SQL_ATTR_QUERY_TIMEOUT", Talvik::ODBC::GetConnectionAttributeName(0));
    // An unknown number gives a fixed text and not a null pointer, which EXPECT_STREQ would reject
    // here.
    EXPECT_STREQ("Unknown Attribute", Talvik::ODBC::GetConnectionAttributeName(999));
}

}  // namespace

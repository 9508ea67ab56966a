// Statements over the scripted data store and their connection: the
// attribute store's defaults from the connection, the disconnect with an open
// cursor, and executions run through the connection.
#include <gtest/gtest.h>

#include "Connection.h"
#include "ImplRowDescriptor.h"
#include "StatementFixture.h"

namespace odbctest {
namespace {

TEST_F(StatementTest, StatementsTakeTheStoreWithTheConnectionsDefaults)
{
    ASSERT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_QUERY_TIMEOUT,
                                                           reinterpret_cast<SQLPOINTER>(17), 0));
    Statement* statement = NewStatement();
    SQLULEN timeout = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLGetStmtAttrW(SQL_ATTR_QUERY_TIMEOUT, &timeout, 0, nullptr));
    EXPECT_EQ(17u, timeout);
    // The descriptor attributes name the statement's own descriptors.
    SQLHANDLE ird = nullptr;
    ASSERT_EQ(SQL_SUCCESS, statement->SQLGetStmtAttrW(SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
    EXPECT_EQ(statement->GetIRD()->GetHandle(), ird);
}

TEST_F(StatementTest, DisconnectUnderAutocommitClosesOpenCursors)
{
    Statement* statement = NewStatement();
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "SELECT")) << Texts(*statement);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLFetch()) << Texts(*statement);
    ASSERT_TRUE(statement->HasCursor());
    // The open cursor would otherwise leave the connection in a transaction.
    const SQLRETURN code = m_connection->SQLDisconnect();
    m_statements.clear();  // the disconnect freed them
    EXPECT_EQ(SQL_SUCCESS, code);
    EXPECT_FALSE(m_connection->IsConnected());
}

// Executions through the connection pass the statement's code on.
TEST_F(StatementTest, ConnectionRunsTheStatementsExecution)
{
    Statement* statement = NewStatement();
    std::vector<SQLWCHAR> select = WText("SELECT");
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLExecDirectW(statement, select.data(), SQL_NTS))
        << Texts(*statement);
    EXPECT_EQ("S5", StateName(*statement));
    ASSERT_EQ(SQL_SUCCESS, statement->SQLCloseCursor());
    std::vector<SQLWCHAR> needData = WText("INSERT NEEDDATA");
    BindAtExecution(*statement);
    ASSERT_EQ(SQL_SUCCESS, statement->SQLPrepareW(needData.data(), SQL_NTS));
    EXPECT_EQ(SQL_NEED_DATA, m_connection->SQLExecute(statement)) << Texts(*statement);
}

}  // namespace
}  // namespace odbctest

// Statements over the scripted data store: a connected connection of the test
// data store, statements allocated as SQLAllocHandle does, and readers of a
// statement's state and diagnostics.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "ConnectionState.h"
#include "DSIDriver.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "DriverFixture.h"
#include "ScriptedDataStore.h"
#include "Statement.h"
#include "StatementStates.h"

namespace odbctest {

using Talvik::ODBC::Statement;

// "S1" to "S12".
inline std::string StateName(Statement& in_statement)
{
    using namespace Talvik::ODBC;
    StatementState* state = in_statement.GetState();
    if (dynamic_cast<StatementState1*>(state))
        return "S1";
    if (dynamic_cast<StatementState2*>(state))
        return "S2";
    if (dynamic_cast<StatementState3*>(state))
        return "S3";
    if (dynamic_cast<StatementState4*>(state))
        return "S4";
    if (dynamic_cast<StatementState5*>(state))
        return "S5";
    if (dynamic_cast<StatementState6*>(state))
        return "S6";
    if (dynamic_cast<StatementState7*>(state))
        return "S7";
    if (dynamic_cast<StatementState8*>(state))
        return "S8";
    if (dynamic_cast<StatementState9*>(state))
        return "S9";
    if (dynamic_cast<StatementState10*>(state))
        return "S10";
    if (dynamic_cast<StatementState11*>(state))
        return "S11";
    if (dynamic_cast<StatementState12*>(state))
        return "S12";
    return "?";
}

inline SQLRETURN ExecDirect(Statement& io_statement, const char* in_sql)
{
    std::vector<SQLWCHAR> text = WText(in_sql);
    return io_statement.SQLExecDirectW(text.data(), SQL_NTS);
}

inline SQLRETURN Prepare(Statement& io_statement, const char* in_sql)
{
    std::vector<SQLWCHAR> text = WText(in_sql);
    return io_statement.SQLPrepareW(text.data(), SQL_NTS);
}

// Lets the data store run statements asynchronously (SQL_AM_STATEMENT): only
// then does the attribute store turn SQL_ATTR_ASYNC_ENABLE on.
inline void AllowAsynchronousStatements()
{
    auto* driver = dynamic_cast<Talvik::DSI::DSIDriver*>(Talvik::DSI::DSIDriverSingleton::GetDSIDriver());
    ASSERT_NE(nullptr, driver);
    driver->SetProperty(
        Talvik::DSI::DSI_DRIVER_ASYNC_MODE,
        Talvik::Support::AttributeData::MakeNewUInt32AttributeData(SQL_AM_STATEMENT));
}

// Writes a value of a UINT NATIVE attribute that the attribute store never
// takes (SQLSetStmtAttr refuses or substitutes it) into the store's own slot,
// so that the statement's own checks of that value are reached.
inline void WriteStoredValue(Statement& io_statement, SQLINTEGER in_attribute, SQLULEN in_value)
{
    using Talvik::Support::AttributeData;
    AttributeData* slot = io_statement.GetAttributes()->GetAttribute(in_attribute);
    ASSERT_EQ(Talvik::Support::ATTR_UINT_NATIVE, slot->GetType());
    slot->~AttributeData();
    new (slot) AttributeData(static_cast<uintptr_t>(in_value),
                             AttributeData::TypeTag<Talvik::Support::ATTR_UINT_NATIVE>());
}

class StatementTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        g_script.Reset();
        LoadStandardScript();
        InstallScriptedStore();
        m_environment = NewEnvironment();
        SetVersion(*m_environment, OdbcVersion());
        m_connection = NewConnection(*m_environment);
        ASSERT_NE(nullptr, m_connection);
        m_connection->GetStateManager().NotifyConnected();
    }
    void TearDown() override
    {
        for (Statement* statement : m_statements)
            FreeStatement(statement);
        m_statements.clear();
        UninstallScriptedStore();
        DriverTest::TearDown();
    }
    virtual SQLINTEGER OdbcVersion() const { return SQL_OV_ODBC3; }

    // Allocated as SQLAllocHandle(SQL_HANDLE_STMT) does; freed at the end.
    Statement* NewStatement()
    {
        Driver* driver = Driver::GetDriverUnchecked();
        void* handle = driver->GenerateStatementHandle();
        Statement* statement = new Statement(handle, m_connection);
        driver->RegisterStatement(handle, statement);
        m_connection->AddStatement(statement);
        m_statements.push_back(statement);
        return statement;
    }
    void FreeStatement(Statement* in_statement)
    {
        void* handle = in_statement->GetHandle();
        m_connection->DeleteStatement(in_statement);
        Driver::GetDriverUnchecked()->UnregisterStatement(handle);
    }

    // The SQLSTATEs of the statement's records, joined by spaces.
    static std::string States(Statement& io_statement)
    {
        std::string states;
        for (const Record& record : Records(io_statement.GetDiagManager()))
            states += (states.empty() ? "" : " ") + record.state;
        return states;
    }
    static std::string Texts(Statement& io_statement)
    {
        std::string texts;
        for (const Record& record : Records(io_statement.GetDiagManager()))
            texts += (texts.empty() ? "" : " | ") + record.text;
        return texts;
    }
    // Binds parameter 1 of "INSERT": an SQL_C_SLONG input.
    void BindInteger(Statement& io_statement)
    {
        ASSERT_EQ(SQL_SUCCESS, io_statement.SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER,
                                                             0, 0, &m_integer, 0, nullptr))
            << Texts(io_statement);
    }
    // Binds parameter 1 of "INSERT NEEDDATA" for data at execution: text of
    // up to 20 characters, which the store receives in pieces as they come.
    // SQLParamData names m_atExecution as the parameter's token.
    void BindAtExecution(Statement& io_statement, SQLLEN in_indicator = SQL_DATA_AT_EXEC)
    {
        m_atExecutionIndicator = in_indicator;
        ASSERT_EQ(SQL_SUCCESS, io_statement.SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                                             20, 0, m_atExecution, 0,
                                                             &m_atExecutionIndicator))
            << Texts(io_statement);
    }
    int ConnectionState() { return m_connection->GetStateManager().GetCurrentState()->GetNumber(); }
    uint32_t NeedDataCount()
    {
        uint32_t async = 0;
        uint32_t needData = 0;
        m_connection->HasStatementsInAsyncOrNeedData(async, needData);
        return needData;
    }

    Environment* m_environment = nullptr;
    Connection* m_connection = nullptr;
    std::vector<Statement*> m_statements;
    SQLINTEGER m_integer = 7;
    char m_atExecution[21] = {};
    SQLLEN m_atExecutionIndicator = SQL_DATA_AT_EXEC;
};

}  // namespace odbctest

// The wide description task objects over the scripted data store, run as the
// pool would run them (the dispatcher never makes them: their slots forbid the
// pool): the statement writes into the task's own outputs, which GetResults
// hands to the polling call.
#include "SQLColAttributeTask.h"
#include "SQLDescribeColTask.h"
#include "StatementFixture.h"

namespace odbctest {
namespace {

using Talvik::ODBC::SQLColAttributeTask;
using Talvik::ODBC::SQLDescribeColTask;

std::string Narrow(const SQLWCHAR* in_text)
{
    std::string text;
    for (; *in_text; ++in_text)
        text.push_back(static_cast<char>(*in_text));
    return text;
}

class DescribeTaskTest : public StatementTest {
protected:
    Statement* Described()
    {
        ScriptedResult result;
        result.isResultSet = true;
        result.columns = {SQL_INTEGER};
        result.columnName = "ABCDEF";
        ScriptedQuery query;
        query.describesColumns = true;
        query.results = {result};
        g_script.queries["NAMED"] = query;
        Statement* statement = NewStatement();
        EXPECT_EQ(SQL_SUCCESS, Prepare(*statement, "NAMED"));
        return statement;
    }
};

typedef SQLDescribeColTask<true> WideDescribe;
typedef SQLColAttributeTask<true> WideAttribute;

TEST_F(DescribeTaskTest, WideDescribeColHandsItsOwnOutputsOver)
{
    Statement* statement = Described();
    SQLWCHAR name[64];
    std::fill(name, name + 64, SQLWCHAR('#'));
    SQLSMALLINT length = -1, type = -1, digits = -1, nullable = -1;
    SQLULEN size = 0;
    WideDescribe::TaskParameters made{1, name, 64, &length, &type, &size, &digits, &nullable};
    WideDescribe task(statement, made);
    EXPECT_NE(name, task.m_parameters.m_columnName);
    task.Run();
    // Nothing of the application's is written before the polling call.
    EXPECT_EQ(SQLWCHAR('#'), name[0]);
    EXPECT_EQ(-1, type);

    WideDescribe::TaskParameters poll = made;
    EXPECT_EQ(SQL_SUCCESS, task.GetResults(poll));
    EXPECT_EQ("ABCDEF", Narrow(name));
    EXPECT_EQ(6, length);
    EXPECT_EQ(SQL_INTEGER, type);

    // A smaller polling buffer cuts the name and warns.
    std::fill(name, name + 64, SQLWCHAR('#'));
    poll.m_bufferLength = 4;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, task.GetResults(poll));
    EXPECT_EQ("ABC", Narrow(name));
    EXPECT_EQ(SQLWCHAR('#'), name[4]);
    EXPECT_EQ(6, length);
    EXPECT_EQ("01004", States(*statement));
}

TEST_F(DescribeTaskTest, WideDescribeColThatFailsHandsNothingOver)
{
    Statement* statement = Described();
    SQLWCHAR name[16] = {SQLWCHAR('#'), 0};
    SQLSMALLINT length = -1;
    WideDescribe::TaskParameters made{9, name, 16, &length, nullptr, nullptr, nullptr, nullptr};
    WideDescribe task(statement, made);
    task.Run();
    EXPECT_EQ(SQL_ERROR, task.GetResults(made));
    EXPECT_EQ(SQLWCHAR('#'), name[0]);
    EXPECT_EQ(-1, length);
    EXPECT_EQ("07009", States(*statement));
}

TEST_F(DescribeTaskTest, WideColAttributeHandsItsTextOverInBytes)
{
    Statement* statement = Described();
    SQLWCHAR text[32];
    std::fill(text, text + 32, SQLWCHAR('#'));
    SQLSMALLINT length = -1;
    SQLLEN numeric = -1;
    WideAttribute::TaskParameters made{1, SQL_DESC_NAME, text, SQLSMALLINT(sizeof(text)), &length, &numeric};
    WideAttribute task(statement, made);
    EXPECT_NE(static_cast<void*>(text), task.m_parameters.m_characterAttribute);
    task.Run();
    EXPECT_EQ(SQLWCHAR('#'), text[0]);

    WideAttribute::TaskParameters poll = made;
    EXPECT_EQ(SQL_SUCCESS, task.GetResults(poll));
    EXPECT_EQ("ABCDEF", Narrow(text));
    EXPECT_EQ(SQLSMALLINT(6 * sizeof(SQLWCHAR)), length);

    std::fill(text, text + 32, SQLWCHAR('#'));
    poll.m_bufferLength = SQLSMALLINT(4 * sizeof(SQLWCHAR));
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, task.GetResults(poll));
    EXPECT_EQ("ABC", Narrow(text));
    EXPECT_EQ(SQLWCHAR('#'), text[4]);
    EXPECT_EQ("01004", States(*statement));
}

TEST_F(DescribeTaskTest, WideColAttributeOfANumberUsesTheApplicationsOutputs)
{
    Statement* statement = Described();
    SQLLEN numeric = -1;
    WideAttribute::TaskParameters made{1, SQL_DESC_TYPE, nullptr, 0, nullptr, &numeric};
    WideAttribute task(statement, made);
    EXPECT_EQ(&numeric, task.m_parameters.m_numericAttribute);
    task.Run();
    EXPECT_EQ(SQL_INTEGER, numeric);
    numeric = -1;
    EXPECT_EQ(SQL_SUCCESS, task.GetResults(made));
    EXPECT_EQ(-1, numeric);
}

}  // namespace
}  // namespace odbctest

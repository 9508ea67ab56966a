// The connect task objects over the scripted data store, run as the pool
// would run them (the dispatcher never makes them: their slots forbid the
// pool): the wide forms work on copies of the driver manager's texts and on
// their own output, which GetResults hands to the polling call.
#include <cstring>

#include "ConnectTestUtil.h"
#include "SQLBrowseConnectTask.h"
#include "SQLConnectTask.h"
#include "SQLDriverConnectTask.h"

namespace odbctest {
namespace {

using Talvik::ODBC::SQLBrowseConnectTask;
using Talvik::ODBC::SQLConnectTask;
using Talvik::ODBC::SQLDriverConnectTask;

const char* const GOOD = "DRIVER={X};UID=a;PWD=secret";
const char* const COMPLETED = "DRIVER={X};PWD=secret;UID=a;";

// The application's buffers: an input it may reuse once the call returned,
// and an output filled with '#' units.
struct AppBuffers {
    explicit AppBuffers(const std::string& in_input) : input(W(in_input)), output(512, SQLWCHAR('#')) {}
    void Scribble() { std::fill(input.begin(), input.end(), SQLWCHAR('z')); }
    std::vector<SQLWCHAR> input;
    std::vector<SQLWCHAR> output;
    SQLSMALLINT length = -1;
};

typedef SQLDriverConnectTask<true> WideDriverConnect;
typedef SQLBrowseConnectTask<true> WideBrowse;

WideDriverConnect::TaskParameters DriverConnectRecord(AppBuffers& io_app, SQLSMALLINT in_bufferLength)
{
    return {nullptr,          io_app.input.data(), SQL_NTS, io_app.output.data(), in_bufferLength,
            &io_app.length, SQL_DRIVER_NOPROMPT};
}

TEST_F(ConnectTest, WideDriverConnectTaskWorksOnItsOwnCopies)
{
    AppBuffers app(GOOD);
    WideDriverConnect task(m_connection, DriverConnectRecord(app, 512));
    EXPECT_NE(app.input.data(), task.m_parameters.m_inConnectionString);
    EXPECT_EQ(SQLSMALLINT(std::strlen(GOOD)), task.m_parameters.m_stringLength1);
    EXPECT_NE(app.output.data(), task.m_parameters.m_outConnectionString);
    EXPECT_NE(&app.length, task.m_parameters.m_stringLength2Ptr);
    // The application's input is not read after the call that made the task.
    app.Scribble();
    task.Run();
    EXPECT_EQ(4, StateNumber());
    EXPECT_EQ("secret", Master("PWD"));
    EXPECT_EQ(SQLWCHAR('#'), app.output[0]);
    EXPECT_EQ(-1, app.length);

    // The polling call with the same buffer gets the whole string.
    WideDriverConnect::TaskParameters poll = DriverConnectRecord(app, 512);
    EXPECT_EQ(SQL_SUCCESS, task.GetResults(poll));
    EXPECT_EQ(COMPLETED, N(app.output.data()));
    EXPECT_EQ(28, app.length);
    EXPECT_EQ("", States(m_connection->GetDiagManager()));
}

TEST_F(ConnectTest, WideDriverConnectTaskCutsForASmallerPollingBuffer)
{
    AppBuffers app(GOOD);
    WideDriverConnect task(m_connection, DriverConnectRecord(app, 512));
    task.Run();
    WideDriverConnect::TaskParameters poll = DriverConnectRecord(app, 10);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, task.GetResults(poll));
    EXPECT_EQ(std::string(COMPLETED).substr(0, 9), N(app.output.data()));
    EXPECT_EQ(SQLWCHAR('#'), app.output[10]);
    EXPECT_EQ(28, app.length);
    EXPECT_EQ("01004", States(m_connection->GetDiagManager()));
}

TEST_F(ConnectTest, WideDriverConnectTaskCutByTheConnectionPostsOnce)
{
    // Made with 10 units: the connection cuts the string and warns; the
    // polling call with the same length adds nothing.
    AppBuffers app(GOOD);
    WideDriverConnect task(m_connection, DriverConnectRecord(app, 10));
    task.Run();
    WideDriverConnect::TaskParameters poll = DriverConnectRecord(app, 10);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, task.GetResults(poll));
    EXPECT_EQ(std::string(COMPLETED).substr(0, 9), N(app.output.data()));
    EXPECT_EQ(28, app.length);
    EXPECT_EQ("01004", States(m_connection->GetDiagManager()));
}

TEST_F(ConnectTest, WideDriverConnectTaskThatFailsHandsNothingOver)
{
    AppBuffers app("DRIVER={X};UID=a;PWD=bad");
    WideDriverConnect task(m_connection, DriverConnectRecord(app, 512));
    task.Run();
    WideDriverConnect::TaskParameters poll = DriverConnectRecord(app, 512);
    EXPECT_EQ(SQL_ERROR, task.GetResults(poll));
    EXPECT_EQ(SQLWCHAR('#'), app.output[0]);
    EXPECT_EQ(-1, app.length);
    EXPECT_EQ(2, StateNumber());
}

TEST_F(ConnectTest, WideBrowseTaskHandsOverTheMissingKeys)
{
    AppBuffers app("DRIVER={X}");
    WideBrowse::TaskParameters made{app.input.data(), SQL_NTS, app.output.data(), 512, &app.length};
    WideBrowse task(m_connection, made);
    app.Scribble();
    task.Run();
    EXPECT_EQ(3, StateNumber());
    WideBrowse::TaskParameters poll{app.input.data(), SQL_NTS, app.output.data(), 8, &app.length};
    EXPECT_EQ(SQL_NEED_DATA, task.GetResults(poll));
    EXPECT_EQ("PWD:PWD", N(app.output.data()));
    EXPECT_EQ(20, app.length);
    EXPECT_EQ("01004", States(m_connection->GetDiagManager()));
}

TEST_F(ConnectTest, WideConnectTaskCopiesItsTexts)
{
    std::vector<SQLWCHAR> dsn = W("y");
    std::vector<SQLWCHAR> user = W("a");
    std::vector<SQLWCHAR> password = W("secret");
    SQLConnectTask<true> task(m_connection, {dsn.data(), SQL_NTS, user.data(), 1, password.data(), SQL_NTS});
    EXPECT_NE(dsn.data(), task.m_parameters.m_serverName);
    EXPECT_EQ(1, task.m_parameters.m_nameLength1);
    EXPECT_EQ(1, task.m_parameters.m_nameLength2);
    EXPECT_EQ(6, task.m_parameters.m_nameLength3);
    dsn[0] = user[0] = password[0] = SQLWCHAR('z');
    task.Run();
    EXPECT_EQ(4, StateNumber()) << States(m_connection->GetDiagManager());
    EXPECT_EQ("a", Master("UID"));
    EXPECT_EQ("secret", Master("PWD"));

    // A null text stays null with its length; an empty one is a text.
    SQLWCHAR empty[1] = {0};
    SQLConnectTask<true> other(m_connection, {nullptr, 7, empty, 0, nullptr, SQL_NTS});
    EXPECT_EQ(nullptr, other.m_parameters.m_serverName);
    EXPECT_EQ(7, other.m_parameters.m_nameLength1);
    EXPECT_NE(nullptr, other.m_parameters.m_userName);
    EXPECT_EQ(0, other.m_parameters.m_nameLength2);
}

}  // namespace
}  // namespace odbctest

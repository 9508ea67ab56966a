// SQLConnectW, SQLDriverConnectW, SQLBrowseConnectW and SQLDisconnect on a
// connection over the scripted data store: states, records, output strings
// and what the data store was handed.
#include "ConnectTestUtil.h"
#include "DSIConnPropertyKey.h"
#include "DSIDriver.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIDriverSingleton.h"
#include "IConnection.h"
#include "IDriver.h"
#include "Environment.h"
#include "TalvikSettingReader.h"

namespace odbctest {
namespace {

// Takes connections through the three connect calls and back, checking the ODBC state number, the
// diagnostic records and the returned string after each step. The state is 2 when unconnected, 3
// while browsing, 4 when connected and 6 inside a transaction. g_script plays the data store: a
// test sets in it which keys, dialog answers or locale it offers, and reads back how it was
// called. Most refusals are checked together with the state, because a failed call must leave the
// connection usable. This string holds everything the scripted store requires by default.
const char* const GOOD = "DRIVER={X};UID=a;PWD=secret";

TEST_F(ConnectTest, DriverConnectReachesC4AndDisconnectGoesBack)
{
    const ConnectResult result = DriverConnect(GOOD);
    EXPECT_EQ(SQL_SUCCESS, result.code) << result.states;
    // The entries come back sorted by key, each closed by a semicolon: 11 characters for DRIVER,
    // 11 for PWD and 6 for UID make the 28 below.
    EXPECT_EQ("DRIVER={X};PWD=secret;UID=a;", result.out);
    EXPECT_EQ(28, result.length);
    EXPECT_EQ(4, StateNumber());
    // The store is told which kind of call is connecting: 2 here, 1 for SQLConnectW and 0 for
    // SQLBrowseConnectW.
    EXPECT_EQ(std::vector<int>{2}, g_script.methods);
    EXPECT_FALSE(g_script.dialogAllowed);
    EXPECT_EQ("secret", Master("PWD"));
    // The stored copy holds no secret.
    EXPECT_EQ("DRIVER={X};PWD=*****;UID=a;", ConnectionStringAttribute());
    EXPECT_EQ("", DataSourceName());

    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
    EXPECT_EQ(2, StateNumber());
    EXPECT_EQ(1, g_script.disconnects);
    EXPECT_EQ("", ConnectionStringAttribute());
    // A second disconnect finds no open connection and must say so, not succeed quietly.
    EXPECT_EQ(SQL_ERROR, m_connection->SQLDisconnect());
    EXPECT_EQ("08003", States(m_connection->GetDiagManager()));

    // By data-source name (on a new handle: the name, once known, is kept):
    // the entries are read and the name is answered.
    m_connection = NewConnection(*m_connection->GetParentEnvironment());
    EXPECT_EQ(SQL_SUCCESS, DriverConnect("DSN=y;PWD=secret").code);
    // The string gave only a name and a password; the user and server come from the entries stored
    // under that name.
    EXPECT_EQ("fromfile", Master("UID"));
    EXPECT_EQ("db.example", Master("Server"));
    EXPECT_EQ("y", DataSourceName());
}

TEST_F(ConnectTest, DriverConnectRefusals)
{
    // The stored entries lack a password. With a completion mode that permits a dialog, the dialog
    // that cannot be shown adds IM008; with SQL_DRIVER_NOPROMPT none is tried and that record is
    // absent.
    ConnectResult result = DriverConnect("DSN=y", SQL_DRIVER_COMPLETE);
    EXPECT_EQ(SQL_ERROR, result.code);
    EXPECT_EQ("28000 08001 IM008", result.states);
    EXPECT_TRUE(g_script.dialogAllowed);
    EXPECT_EQ("28000 08001", DriverConnect("DSN=y", SQL_DRIVER_NOPROMPT).states);
    EXPECT_EQ("28000 08001 IM008", DriverConnect("DSN=y", SQL_DRIVER_PROMPT).states);
    // The missing password is noticed before any login, so the store never saw an attempt.
    EXPECT_EQ(0, g_script.connects);
    EXPECT_EQ(2, StateNumber());

    // A refused password: the output already shows what was tried.
    result = DriverConnect("DRIVER={X};UID=a;PWD=bad");
    EXPECT_EQ(SQL_ERROR, result.code);
    EXPECT_EQ("28000", result.states);
    EXPECT_EQ("DRIVER={X};PWD=bad;UID=a;", result.out);
    // Only a connect that succeeds stores its string.
    EXPECT_EQ("", ConnectionStringAttribute());
    EXPECT_EQ(2, StateNumber());

    // A string with neither DSN nor DRIVER is refused, and so is a null string below.
    EXPECT_EQ("HY000", DriverConnect("UID=a;PWD=secret").states);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_ERROR, m_connection->SQLDriverConnectW(nullptr, nullptr, SQL_NTS, nullptr, 0, &length,
                                                         SQL_DRIVER_NOPROMPT));
    EXPECT_EQ("HY000", States(m_connection->GetDiagManager()));

    // Connected: every connect call is refused.
    ASSERT_EQ(SQL_SUCCESS, DriverConnect(GOOD).code);
    EXPECT_EQ("08002", DriverConnect(GOOD).states);
    EXPECT_EQ(SQL_ERROR, Connect("y", "a", "secret"));
    EXPECT_EQ("08002", States(m_connection->GetDiagManager()));
    EXPECT_EQ("08002", Browse("DSN=y").states);
}

TEST_F(ConnectTest, ShortOutputStillConnects)
{
    // The buffer size includes the terminator, so 28 leaves room for 27 characters and the last
    // semicolon is cut. The reported length is still the full 28, which tells the caller how large
    // a buffer to bring.
    const ConnectResult result = DriverConnect(GOOD, SQL_DRIVER_NOPROMPT, 28);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, result.code);
    EXPECT_EQ("01004", result.states);
    EXPECT_EQ("DRIVER={X};PWD=secret;UID=a", result.out);
    EXPECT_EQ(28, result.length);
    EXPECT_EQ(4, StateNumber());
}

TEST_F(ConnectTest, PromptDialogCompletesOrCancels)
{
    g_script.canPrompt = true;
    g_script.dialogCancels = true;
    // Cancelling is no error: it answers SQL_NO_DATA and the connection stays unconnected.
    EXPECT_EQ(SQL_NO_DATA, DriverConnect("DSN=y", SQL_DRIVER_COMPLETE).code);
    EXPECT_EQ(1, g_script.prompts);
    EXPECT_EQ(2, StateNumber());

    g_script.dialogCancels = false;
    g_script.dialogAnswers = {{"PWD", "secret"}};
    const ConnectResult result = DriverConnect("DSN=y", SQL_DRIVER_COMPLETE_REQUIRED);
    EXPECT_EQ(SQL_SUCCESS, result.code) << result.states;
    EXPECT_EQ(1, g_script.lastPromptType);
    // The dialog's answer joins the string, but the user read from the stored entries does not.
    EXPECT_EQ("DSN=y;PWD=secret;", result.out);
    EXPECT_EQ(4, StateNumber());
}

TEST_F(ConnectTest, ConnectWithNameUserAndPassword)
{
    EXPECT_EQ(SQL_ERROR, Connect("", "a", "secret"));
    EXPECT_EQ("IM002", States(m_connection->GetDiagManager()));
    EXPECT_EQ(SQL_ERROR, Connect(nullptr, "a", "secret"));
    // A missing name is refused before the store is given any settings.
    EXPECT_EQ(0, g_script.updates);

    // A failed attempt leaves no data-source name behind.
    EXPECT_EQ(SQL_ERROR, Connect("y", nullptr, nullptr));
    const std::vector<Record> records = Records(m_connection->GetDiagManager());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("08001", records[0].state);
    // Only the password is reported missing, as the user is found in the stored entries.
    EXPECT_NE(std::string::npos, records[0].text.find("{[PWD]}")) << records[0].text;

    g_script.locale = "fr-FR";
    EXPECT_EQ(SQL_SUCCESS, Connect("y", "a", "secret"));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), g_script.methods);
    // The user given in the call wins over "fromfile" from the stored entries.
    EXPECT_EQ("a", Master("UID"));
    EXPECT_EQ("db.example", Master("Server"));
    EXPECT_EQ("y", DataSourceName());
    EXPECT_EQ("fr-FR", m_connection->GetLocale());
    EXPECT_EQ("DSN=y;PWD=*****;UID=a;", ConnectionStringAttribute());
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());

    // Without a locale of its own the connection takes the driver-wide one.
    g_script.locale = "";
    EXPECT_EQ(SQL_SUCCESS, Connect("y", "a", "secret"));
    EXPECT_EQ(Talvik::Support::TalvikSettingReader::GetDriverLocale(), m_connection->GetLocale());
}

TEST_F(ConnectTest, BrowseAsksUntilEverythingIsThere)
{
    g_script.optional = {"Port"};
    g_script.labels = {{"Port", ""}};
    g_script.values["Port"] = {"1", "2"};
    ConnectResult result = Browse("DRIVER={X}");
    EXPECT_EQ(SQL_NEED_DATA, result.code);
    // Each entry reads label:key=value. A star marks an optional key, ? asks for free text and
    // braces list the allowed values. Port has an empty label, so its label and colon are left
    // out. The lengths 10, 10 and 12 make 32.
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;*Port={1,2};", result.out);
    EXPECT_EQ(32, result.length);
    EXPECT_EQ(3, StateNumber());
    // A browse under way already holds the connection, so another kind of connect is refused as if
    // connected.
    EXPECT_EQ(SQL_ERROR, Connect("y", "a", "secret"));
    EXPECT_EQ("08002", States(m_connection->GetDiagManager()));
    SQLUINTEGER value = 0;
    EXPECT_EQ(SQL_ERROR, m_connection->SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr));
    EXPECT_EQ("HY010", States(m_connection->GetDiagManager()));

    // Required keys missing, a key that was not asked for, a value that is
    // not allowed: each leaves the browse where it was.
    result = Browse("Port=1");
    EXPECT_EQ(SQL_NEED_DATA, result.code);
    EXPECT_EQ("", result.states);
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;*Port={1,2};", result.out);
    // A key that was not asked for is an error, not another request, yet the browse can go on.
    EXPECT_EQ("HY000", Browse("UID=a;PWD=secret;Other=1").states);
    EXPECT_EQ(3, StateNumber());
    // 3 is not among the allowed 1 and 2, so the step is asked again and no login is tried.
    result = Browse("UID=a;PWD=secret;Port=3");
    EXPECT_EQ(SQL_NEED_DATA, result.code);
    EXPECT_EQ(0, g_script.connects);
    result = Browse("UID=a;PWD=secret");
    EXPECT_EQ(SQL_SUCCESS, result.code) << result.states;
    // Port is absent: it was optional, this answer left it out, and the 1 offered earlier was not
    // kept.
    EXPECT_EQ("DRIVER={X};PWD=secret;UID=a;", result.out);
    EXPECT_EQ(4, StateNumber());
    EXPECT_EQ(std::vector<int>{0}, g_script.methods);
    EXPECT_EQ("DRIVER={X};PWD=*****;UID=a;", ConnectionStringAttribute());
}

TEST_F(ConnectTest, BrowseAfterARefusedPasswordAsksForBothAgain)
{
    ConnectResult result = Browse("DRIVER={X};UID=a;PWD=bad");
    // A refused login during a browse asks again instead of ending it, so the application can
    // correct its answer. The record says why.
    EXPECT_EQ(SQL_NEED_DATA, result.code);
    EXPECT_EQ("28000", result.states);
    // The user is asked for again together with the password, which is why a different user can be
    // given in the last step.
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;", result.out);
    EXPECT_EQ(3, StateNumber());

    result = Browse("UID=a;PWD=worse");
    EXPECT_EQ(SQL_NEED_DATA, result.code);
    EXPECT_EQ("28000", result.states);
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;", result.out);

    EXPECT_EQ(SQL_SUCCESS, Browse("UID=b;PWD=secret").code);
    EXPECT_EQ("b", Master("UID"));
    // Each of the three complete answers led to one login attempt.
    EXPECT_EQ(3, g_script.connects);
}

TEST_F(ConnectTest, BrowseRestartsAfterAnUnknownAttribute)
{
    const ConnectResult result = Browse("DRIVER={X};UID=a;Bogus=1");
    EXPECT_EQ(SQL_NEED_DATA, result.code);
    EXPECT_EQ("01S00", result.states);
    // UID was given in the same string and is asked for again, so the answers next to the unknown
    // key are dropped with it.
    EXPECT_EQ("PWD:PWD=?;UID:UID=?;", result.out);
}

TEST_F(ConnectTest, BrowseWhoseCompletedStringDoesNotFitWaitsForTheNextCall)
{
    g_script.optional = {"Port"};
    // Nothing required is missing, but 5 characters hold only "DRIV" and the terminator. The login
    // is put off, so that the application can learn the full length first.
    ConnectResult result = Browse(GOOD, 5);
    EXPECT_EQ(SQL_NEED_DATA, result.code);
    EXPECT_EQ("01004", result.states);
    EXPECT_EQ("DRIV", result.out);
    EXPECT_EQ(28, result.length);
    EXPECT_EQ(0, g_script.connects);
    // An empty further step answers nothing that was asked.
    EXPECT_EQ(SQL_NEED_DATA, Browse("", 5).code);
    result = Browse("Port=7", 5);
    // This time the string is cut again but the login goes ahead, and the truncation is only a
    // warning.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, result.code);
    EXPECT_EQ("01004", result.states);
    EXPECT_EQ(4, StateNumber());
    EXPECT_EQ("7", Master("Port"));
}

TEST_F(ConnectTest, DisconnectWhileBrowsing)
{
    ASSERT_EQ(SQL_NEED_DATA, Browse("DRIVER={X}").code);
    // Ends a browse that never logged in; the state goes from 3 straight back to 2.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
    EXPECT_EQ(2, StateNumber());
    EXPECT_EQ("", ConnectionStringAttribute());
    // The next first browse call starts afresh.
    EXPECT_EQ(SQL_SUCCESS, Browse(GOOD).code);
}

TEST_F(ConnectTest, DisconnectWithATransaction)
{
    Environment* environment = m_connection->GetParentEnvironment();
    ASSERT_EQ(SQL_SUCCESS, DriverConnect(GOOD).code);
    ASSERT_EQ(SQL_SUCCESS,
              m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    // Transactions only begin with autocommit off, so the attribute is set first.
    ASSERT_TRUE(m_connection->BeginTransaction(nullptr));
    EXPECT_EQ(1, environment->GetActiveTransactionCount());
    EXPECT_EQ(SQL_ERROR, m_connection->SQLDisconnect());
    // An open transaction blocks the disconnect until it is ended, and the state stays at 6.
    EXPECT_EQ("25000", States(m_connection->GetDiagManager()));
    EXPECT_EQ(6, StateNumber());

    // After a failed commit the transaction is given up with the session.
    g_store.failCommit = true;
    EXPECT_EQ(SQL_ERROR, m_connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
    EXPECT_EQ(2, StateNumber());
    EXPECT_EQ(0, environment->GetActiveTransactionCount());
    // The disconnect also puts autocommit back on, although it was switched off before the
    // transaction.
    EXPECT_TRUE(m_connection->IsAutocommitEnabled());
    EXPECT_FALSE(m_connection->IsTransactionInProgress());
}

// An autocommit-off asked for while the data source's transactions are not
// known yet is refused, and takes effect after a connect that finds them.
TEST_F(ConnectTest, AutocommitOffBeforeTheConnectTakesEffectAfterIt)
{
    using Talvik::Support::AttributeData;
    struct Case {
        const char* name;
        // Whether the store reports transactions by the time of the connect; 0 means none.
        uint16_t txnAfterConnect;
        // With 1 the driver forgets the refused request, with 0 it is kept for the connect.
        uint32_t driverProperty35;
        bool connectFails;
        SQLUINTEGER expected;
    };
    const Case cases[] = {
        {"transactions found", 3, 0, false, SQL_AUTOCOMMIT_OFF},
        {"still no transactions", 0, 0, false, SQL_AUTOCOMMIT_ON},
        {"driver keeps no such request", 3, 1, false, SQL_AUTOCOMMIT_ON},
        {"connect fails", 3, 0, true, SQL_AUTOCOMMIT_ON},
    };
    // The last entry must stay last, as the check after the loop goes on with its connection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh handle for each case, or a request remembered in one case would carry over to
        // the next.
        m_connection = NewConnection(*m_connection->GetParentEnvironment());
        auto* driver = dynamic_cast<Talvik::DSI::DSIDriver*>(Talvik::DSI::DSIDriverSingleton::GetDSIDriver());
        ASSERT_NE(nullptr, driver);
        // The driver object is shared by the whole process, so the value stays set after the test;
        // the last case leaves it at 0.
        driver->SetProperty(
            Talvik::DSI::DSI_DRIVER_AUTOCOMMIT_OFF_BEFORE_CONNECT,
            AttributeData::MakeNewUInt32AttributeData(c.driverProperty35));
        Talvik::DSI::IConnection* store = m_connection->GetDSIConnection();
        store->SetProperty(Talvik::DSI::DSI_CONN_TXN_CAPABLE, AttributeData::MakeNewUInt16AttributeData(0));
        // Refused because the store reports no transactions yet, and autocommit stays on for now.
        EXPECT_EQ(SQL_ERROR, m_connection->SQLSetConnectAttr(
                                 SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
        EXPECT_EQ("HYC00", States(m_connection->GetDiagManager()));
        EXPECT_TRUE(m_connection->IsAutocommitEnabled());

        store->SetProperty(Talvik::DSI::DSI_CONN_TXN_CAPABLE,
                           AttributeData::MakeNewUInt16AttributeData(c.txnAfterConnect));
        EXPECT_EQ(c.connectFails ? SQL_ERROR : SQL_SUCCESS,
                  DriverConnect(c.connectFails ? "DRIVER={X};UID=a;PWD=bad" : GOOD).code);
        // 77 is neither on nor off, so a call that leaves the value untouched cannot pass the
        // comparison.
        SQLUINTEGER value = 77;
        if (!c.connectFails) {
            EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr));
            EXPECT_EQ(c.expected, value);
        }
        EXPECT_EQ(c.expected == SQL_AUTOCOMMIT_ON, m_connection->IsAutocommitEnabled());
    }
    // A request once remembered outlives a failed attempt.
    EXPECT_EQ(SQL_SUCCESS, DriverConnect(GOOD).code);
    EXPECT_FALSE(m_connection->IsAutocommitEnabled());
}

TEST_F(ConnectTest, QueryTimeoutFromTheConnectionString)
{
    g_script.timeoutKey = "QueryTimeout";
    // A value that is not a number does not fail the connect; the timeout falls back to 0.
    ASSERT_EQ(SQL_SUCCESS, DriverConnect(std::string(GOOD) + ";QueryTimeout=abc").code);
    EXPECT_EQ(0u, m_connection->GetDefaultQueryTimeout());
    ASSERT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
    ASSERT_EQ(SQL_SUCCESS, DriverConnect(std::string(GOOD) + ";QueryTimeout=15").code);
    // The timeout is read anew at each connect, so the same handle now has 15 in place of the
    // earlier 0.
    EXPECT_EQ(15u, m_connection->GetDefaultQueryTimeout());
}

}  // namespace
}  // namespace odbctest

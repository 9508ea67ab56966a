// Connection attributes through the connection's frame and states, the
// frame's conversion of failures, and SQLCancelHandle from a second thread.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <unistd.h>

#include "AttributeData.h"
#include "ConnectionAttributes.h"
#include "DSIConnPropertyKey.h"
#include "DriverFixture.h"
#include "IConnection.h"

namespace {

using namespace odbctest;
using Talvik::Support::AttributeData;
using Talvik::Support::talvik_wstring;

// ODBC carries integer attribute values in the pointer argument itself, so Value(1) is the number
// 1 in a pointer's place and not an address to read.
SQLPOINTER Value(intptr_t in_value) { return reinterpret_cast<SQLPOINTER>(in_value); }

// The connection starts allocated but unconnected (C2). Tests move it on by notifying the state
// manager directly, so no connect call is involved.
class AttributeTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        m_environment = NewEnvironment();
        // The 3.80 level is needed for SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, which is refused once
        // the version is lowered to 3.
        SetVersion(*m_environment, SQL_OV_ODBC3_80);
        m_connection = NewConnection(*m_environment);
    }

    // One record with this state whose text holds in_text.
    void ExpectError(SQLRETURN in_code, const char* in_state, const char* in_text = "")
    {
        EXPECT_EQ(SQL_ERROR, in_code);
        // Many failing calls follow one another on the same handle, so the count of one also shows
        // that each call dropped the records of the one before.
        const std::vector<Record> records = Records(m_connection->GetDiagManager());
        // Stops before records[0] is read from an empty list. It leaves only this helper; the
        // calling test goes on.
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(in_state, records[0].state);
        // The default empty text is found at position 0 of any message, so a caller that passes
        // none checks the state alone.
        EXPECT_NE(std::string::npos, records[0].text.find(in_text)) << records[0].text;
    }

    SQLUINTEGER ReadUInt32(SQLINTEGER in_attribute)
    {
        // No test expects 77, so a call that reports success without writing the value is noticed.
        SQLUINTEGER value = 77;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetConnectAttr(in_attribute, &value, 0, nullptr));
        return value;
    }

    Environment* m_environment = nullptr;
    Connection* m_connection = nullptr;
};

// The steps depend on their order: the table needs an unconnected 3.80 handle, then the version is
// lowered, and only at the end is the connection marked connected.
TEST_F(AttributeTest, RefusedIdsAndValues)
{
    SQLUINTEGER value = 0;
    ExpectError(m_connection->SQLGetConnectAttr(SQL_ATTR_RESET_CONNECTION, &value, 0, nullptr),
                "HY092", "SQL_ATTR_RESET_CONNECTION");
    // This message carries the attribute's number, 115 for SQL_ATTR_ANSI_APP, where the one above
    // carries its name.
    ExpectError(m_connection->SQLGetConnectAttr(SQL_ATTR_ANSI_APP, &value, 0, nullptr), "HY092",
                "115");

    struct SetCase {
        SQLINTEGER attribute;
        intptr_t value;
        const char* state;
        const char* text;
    };
    // HY092 refuses the attribute itself, HY024 only the value, and HYC00 a valid value the data
    // store can't support. SQL_ATTR_ASYNC_ENABLE shows the difference: 1 is legal but unsupported,
    // 2 is not a legal value at all.
    const SetCase cases[] = {
        {SQL_ATTR_AUTO_IPD, 1, "HY092", ""},
        {SQL_ATTR_CONNECTION_DEAD, 1, "HY092", ""},
        // The data store reports SQL_ASYNC_MODE 0.
        {SQL_ATTR_ASYNC_ENABLE, 1, "HYC00", ""},
        {SQL_ATTR_ASYNC_ENABLE, 2, "HY024", ""},
        {SQL_ATTR_METADATA_ID, 2, "HY024", ""},
        {SQL_ATTR_ACCESS_MODE, 2, "HY024", ""},
        {SQL_ATTR_AUTOCOMMIT, 2, "HY024", ""},
        {SQL_ATTR_RESET_CONNECTION, 0, "HY024", ""},
        {99999, 1, "HY092", "99999"},
        // Not connected: the translation attributes wait for a connection.
        {SQL_ATTR_TRANSLATE_LIB, 0, "08003", ""},
        {SQL_ATTR_TRANSLATE_OPTION, 1, "08003", ""},
    };
    for (const SetCase& c : cases) {
        // Every row fails at the same line inside ExpectError, so the trace adds the attribute id
        // to tell the rows apart.
        SCOPED_TRACE(c.attribute);
        ExpectError(m_connection->SQLSetConnectAttr(c.attribute, Value(c.value), 0), c.state, c.text);
    }
    // The table tried to set both attributes to 2; the refused calls must have left the defaults
    // in place.
    EXPECT_EQ(0u, ReadUInt32(SQL_ATTR_METADATA_ID));
    EXPECT_EQ(SQL_AUTOCOMMIT_ON, ReadUInt32(SQL_ATTR_AUTOCOMMIT));

    // Asynchronous connection functions need ODBC 3.80 and switch the container's flag.
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->SQLSetConnectAttr(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, Value(1), 0));
    // The value is checked twice, as the flag the connection acts on and as the attribute an
    // application reads back.
    EXPECT_TRUE(m_connection->IsAsyncEnabled());
    EXPECT_EQ(1u, ReadUInt32(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE));
    // Lowering the version makes the id itself unknown. Even the value 0, which would only switch
    // the feature off, now gives HY092.
    m_connection->GetDiagManager().SetODBCVersion(SQL_OV_ODBC3);
    ExpectError(m_connection->SQLSetConnectAttr(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, Value(0), 0),
                "HY092", "SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE");

    // Once connected (C4) the translation attributes are unknown to this
    // driver, and the packet size can no longer be set.
    m_connection->GetStateManager().NotifyConnected();
    // The same attribute gave 08003 in the table above, so the state's check for an open
    // connection comes before the lookup of the id.
    ExpectError(m_connection->SQLSetConnectAttr(SQL_ATTR_TRANSLATE_OPTION, Value(1), 0), "HY092",
                "107");
    ExpectError(m_connection->SQLSetConnectAttr(SQL_ATTR_PACKET_SIZE, Value(4096), 0), "HY011");
}

// An id no table and no data store knows is named in the log before the refusal.
TEST_F(DriverTest, UnknownAttributeIsLogged)
{
    // mkdtemp replaces the six X characters in place, which is why it gets a writable string whose
    // name is then used for the log path.
    std::string logs = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                       "/attrlogXXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(&logs[0]));
    {
        // Truncating drops the previous settings, so the encoding and message path are written
        // again beside the log entries. This comes before the environment is made, so that the
        // driver finds the log settings.
        std::ofstream ini(std::getenv("TALVIKINI"), std::ios::binary | std::ios::trunc);
        ini << "[Driver]\nDRIVERMANAGERENCODING=UTF-16\nERRORMESSAGESPATH=" PLENTH_MESSAGES_DIR
               "\nLogLevel=6\nLogPath="
            << logs << "\n";
    }
    Environment* environment = NewEnvironment();
    SetVersion(*environment, SQL_OV_ODBC3);
    Connection* connection = NewConnection(*environment);
    EXPECT_EQ(SQL_ERROR, connection->SQLSetConnectAttr(99999, Value(1), 0));
    EXPECT_EQ("HY092", OneState(connection->GetDiagManager()));
    // The environment goes first, so that the log is read only after the driver has finished with
    // it.
    FreeEnvironment(m_environments.front());

    std::string logged;
    std::vector<std::string> files;
    // The log's file names are not assumed: everything in the fresh directory is taken except
    // names with a leading dot, which also skips "." and "..". The list is complete before any
    // file is deleted.
    if (DIR* dir = ::opendir(logs.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(logs + "/" + entry->d_name);
        ::closedir(dir);
    }
    for (const std::string& file : files) {
        // Each file is removed once it is read, because rmdir succeeds only on an empty directory.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        logged += text.str();
        ::unlink(file.c_str());
    }
    ::rmdir(logs.c_str());
    EXPECT_NE(std::string::npos, logged.find("Invalid attribute: 99999")) << logged;
}

// The attributes first get values other than their defaults; otherwise the reset would have
// nothing visible to undo.
TEST_F(AttributeTest, OdbcLayerValuesAndReset)
{
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_METADATA_ID, Value(1), 0));
    EXPECT_EQ(1u, ReadUInt32(SQL_ATTR_METADATA_ID));
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_ASYNC_ENABLE, Value(0), 0));
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->SQLSetConnectAttr(SQL_ATTR_ACCESS_MODE, Value(SQL_MODE_READ_ONLY), 0));
    EXPECT_EQ(SQL_MODE_READ_ONLY, ReadUInt32(SQL_ATTR_ACCESS_MODE));

    // The reset is an action and not a stored value. It takes METADATA_ID from 1 back to 0 and the
    // access mode from read-only back to read-write.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_RESET_CONNECTION,
                                                           Value(SQL_RESET_CONNECTION_YES), 0));
    EXPECT_EQ(0u, ReadUInt32(SQL_ATTR_METADATA_ID));
    EXPECT_EQ(0u, ReadUInt32(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE));
    EXPECT_EQ(SQL_MODE_READ_WRITE, ReadUInt32(SQL_ATTR_ACCESS_MODE));

    // Native-sized values are written pointer-sized (ODBC's SQLULEN, 8 bytes on
    // x86_64, where 4 would leave the upper half unset); a null buffer still
    // reports the length.
    SQLULEN async = 9;
    SQLINTEGER length = 0;
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->SQLGetConnectAttr(SQL_ATTR_ASYNC_ENABLE, &async, 0, &length));
    EXPECT_EQ(0u, async);
    // The length shows the width used: 8 bytes for SQLULEN on x86_64, against 4 for the 32-bit
    // METADATA_ID below.
    EXPECT_EQ(static_cast<SQLINTEGER>(sizeof(SQLULEN)), length);
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->SQLGetConnectAttr(SQL_ATTR_METADATA_ID, nullptr, 0, &length));
    EXPECT_EQ(4, length);
}

TEST_F(AttributeTest, CurrentCatalogIsCutWithAWarning)
{
    // Room for five characters and the terminator. The catalog name has 14 characters, so the call
    // returns "plent", warns with 01004 and still reports the full 28 bytes, which tells an
    // application how much to allocate.
    SQLWCHAR name[6];
    SQLINTEGER length = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m_connection->SQLGetConnectAttr(SQL_ATTR_CURRENT_CATALOG, name,
                                                                     sizeof(name), &length));
    EXPECT_EQ("plent", Narrow(name, 6));
    EXPECT_EQ(static_cast<SQLINTEGER>(14 * sizeof(SQLWCHAR)), length);
    EXPECT_EQ("01004", OneState(m_connection->GetDiagManager()));
}

TEST_F(AttributeTest, AutocommitOffWithoutTransactionsIsRefused)
{
    // The capability is set directly on the data store's connection, so one test can play a store
    // without transactions (0) and later one with them.
    m_connection->GetDSIConnection()->SetProperty(Talvik::DSI::DSI_CONN_TXN_CAPABLE,
                                                  AttributeData::MakeNewUInt16AttributeData(0));
    ExpectError(m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, Value(SQL_AUTOCOMMIT_OFF), 0),
                "HYC00");
    m_connection->GetStateManager().NotifyConnected();
    // The refused call must leave both views unchanged: the connection's own flag and the value
    // read through the attribute.
    EXPECT_TRUE(m_connection->IsAutocommitEnabled());
    EXPECT_EQ(SQL_AUTOCOMMIT_ON, ReadUInt32(SQL_ATTR_AUTOCOMMIT));

    // With transactions, autocommit off reaches the data store and the manager.
    m_connection->GetDSIConnection()->SetProperty(Talvik::DSI::DSI_CONN_TXN_CAPABLE,
                                                  AttributeData::MakeNewUInt16AttributeData(3));
    // The same call that gave HYC00 now succeeds; only the reported transaction capability has
    // changed.
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, Value(SQL_AUTOCOMMIT_OFF), 0));
    EXPECT_FALSE(m_connection->IsAutocommitEnabled());
    // A connect attempt reads the flag back from the data store's value.
    m_connection->GetDSIConnection()->SetProperty(
        Talvik::DSI::DSI_CONN_AUTOCOMMIT, AttributeData::MakeNewUInt32AttributeData(SQL_AUTOCOMMIT_ON));
    // SetProperty on the data store's connection bypasses the connection's own flag, which still
    // says off. This call copies the store's value over, so the property has to be set first.
    m_connection->GetAndSetAutocommitEnabled();
    EXPECT_TRUE(m_connection->IsAutocommitEnabled());
    m_connection->GetDSIConnection()->SetProperty(
        Talvik::DSI::DSI_CONN_AUTOCOMMIT, AttributeData::MakeNewUInt32AttributeData(SQL_AUTOCOMMIT_OFF));
    // Tried in the other direction too, which leaves autocommit off. The last step relies on that,
    // as it needs something to switch on.
    m_connection->GetAndSetAutocommitEnabled();
    EXPECT_FALSE(m_connection->IsAutocommitEnabled());
    // In C6, switching autocommit on commits first.
    ASSERT_TRUE(m_connection->BeginTransaction(nullptr));
    // The isolation level is fixed while a transaction is open, hence HY011 for an attribute that
    // is otherwise known.
    ExpectError(m_connection->SQLSetConnectAttr(SQL_ATTR_TXN_ISOLATION, Value(1), 0), "HY011");
    EXPECT_EQ(SQL_SUCCESS,
              m_connection->SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, Value(SQL_AUTOCOMMIT_ON), 0));
    // Exactly one commit reaches the data store, and the transaction is over once the call
    // returns. Work done with autocommit off is thus kept and not dropped by the switch.
    EXPECT_EQ(1, g_store.commits);
    EXPECT_FALSE(m_connection->IsTransactionInProgress());
    EXPECT_TRUE(m_connection->IsAutocommitEnabled());
}

// One connection is walked from C2 through C3 to C4. Each block depends on the state the previous
// one left, so the blocks can't be reordered.
TEST_F(AttributeTest, StatesRefuseWhatTheyCannotDo)
{
    SQLWCHAR query[] = {'S', 'E', 'L', 'E', 'C', 'T', ' ', '1', 0};
    SQLWCHAR out[16];
    SQLINTEGER length = 0;
    // C2
    ExpectError(m_connection->SQLNativeSqlW(query, SQL_NTS, out, 16, &length), "08003");
    // C3: a browse-connect waits for more input.
    m_connection->GetStateManager().NotifyNeedData();
    SQLUINTEGER value = 0;
    // Between two browse steps neither reading nor setting the access mode is allowed, though both
    // work in C2. SQLGetInfoW below still answers in C3.
    ExpectError(m_connection->SQLGetConnectAttr(SQL_ATTR_ACCESS_MODE, &value, 0, nullptr), "HY010");
    ExpectError(m_connection->SQLSetConnectAttr(SQL_ATTR_ACCESS_MODE, Value(0), 0), "HY010");
    ExpectError(m_connection->SQLNativeSqlW(query, SQL_NTS, out, 16, &length), "08003");
    SQLUSMALLINT capable = 0;
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_TXN_CAPABLE, &capable, 0, nullptr));
    // C4
    m_connection->GetStateManager().NotifyConnected();
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLNativeSqlW(query, SQL_NTS, out, 16, &length));
    EXPECT_EQ("SELECT 1", Narrow(out, 16));
    // SQLNativeSqlW counts characters: "SELECT 1" gives 8 and not 16 bytes, unlike the byte
    // lengths of SQLGetConnectAttr.
    EXPECT_EQ(8, length);
    // Autocommit on: the data store ends only a block its session has open.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLEndTran(SQL_HANDLE_DBC, SQL_COMMIT));
    // The call is passed on although autocommit is on, so the store counts a commit; whether there
    // is anything to end is left to the store.
    EXPECT_EQ(1, g_store.commits);
}

TEST_F(AttributeTest, FrameTurnsFailuresIntoOneRecord)
{
    // The store now fails inside the attribute call. The frame has to turn that into a return code
    // with one record, HY001 for failed memory and HY000 with the store's own text for the
    // overflow.
    g_store.setPropertyFault = DataStoreControl::BAD_ALLOC;
    ExpectError(m_connection->SQLSetConnectAttr(SQL_ATTR_ACCESS_MODE, Value(1), 0), "HY001");
    g_store.setPropertyFault = DataStoreControl::OVERFLOW;
    ExpectError(m_connection->SQLSetConnectAttr(SQL_ATTR_ACCESS_MODE, Value(1), 0), "HY000",
                "counter overflow in the data store");
    // The fault is lifted before the value is read, which shows that neither failed call changed
    // the access mode.
    g_store.setPropertyFault = DataStoreControl::NONE;
    EXPECT_EQ(SQL_MODE_READ_WRITE, ReadUInt32(SQL_ATTR_ACCESS_MODE));

    // A statement waiting for data keeps every attribute as it is.
    m_connection->OnChildStatementEnteringNeedData();
    // The enter and exit notifications are a pair. The same call is refused between them and
    // succeeds after the exit.
    ExpectError(m_connection->SQLSetConnectAttr(SQL_ATTR_ACCESS_MODE, Value(1), 0), "HY010");
    m_connection->OnChildStatementExitingNeedData();
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_ACCESS_MODE, Value(1), 0));
}

// Two rounds share the store's block and release handshake. The first cancels a call that can be
// cancelled, the second one that can't, and the counters carry over from one to the other.
TEST_F(AttributeTest, CancelReachesACancelableCallAndWaitsBehindOthers)
{
    // A cancelable call blocked in the data store: the cancel returns at once.
    g_store.setPropertyFault = DataStoreControl::BLOCK;
    // The blocked call needs a thread of its own, since it returns only after Release and the
    // cancel has to come while it is still running.
    std::thread setter([this] {
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLSetConnectAttr(SQL_ATTR_ACCESS_MODE, Value(1), 0));
    });
    // Without this wait the cancel could arrive before the call has started and would test an idle
    // handle.
    g_store.WaitUntilBlocked();
    // Release comes only after this line, so a cancel that waited for the running call would hang
    // the test here.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLCancelHandle());
    EXPECT_EQ(1, g_store.cancels);
    g_store.Release();
    setter.join();
    g_store.setPropertyFault = DataStoreControl::NONE;
    // The cancelled call does not clear the cancel itself; that is left to the next call.
    EXPECT_EQ(0, g_store.clearCancels);

    // The next non-cancelable call clears the cancel once.
    SQLUSMALLINT capable = 0;
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_TXN_CAPABLE, &capable, 0, nullptr));
    // The second call finds nothing left to clear, so the count stays at 1.
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_TXN_CAPABLE, &capable, 0, nullptr));
    EXPECT_EQ(1, g_store.clearCancels);

    // A non-cancelable call blocked in the data store: the cancel waits for it
    // and does not tell the data store.
    g_store.blocked = 0;
    g_store.released = false;
    g_store.blockGetProperty = true;
    std::thread reader([this] {
        SQLUSMALLINT value = 0;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_TXN_CAPABLE, &value, 0, nullptr));
    });
    g_store.WaitUntilBlocked();
    // Written by the cancelling thread and read by this one while it runs, hence atomic.
    std::atomic<bool> cancelled{false};
    std::thread canceller([this, &cancelled] {
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLCancelHandle());
        cancelled = true;
    });
    // A cancel that waits passes however slow the machine is; the pause only gives one that does
    // not wait the time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(cancelled);
    // Switched off before the release, so that later property reads do not block again.
    g_store.blockGetProperty = false;
    g_store.Release();
    reader.join();
    canceller.join();
    EXPECT_TRUE(cancelled);
    // Still the one cancel of the first round: the second ended without reaching the data store.
    EXPECT_EQ(1, g_store.cancels);
}

}  // namespace

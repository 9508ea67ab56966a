// The connect calls of a Connection over the real driver, against PostgreSQL
// 15 behind the start-up gateway: by DRIVER string, by data-source name from
// an odbc.ini read through unixODBC's installer library, by SQLConnect and by
// browsing; the refusals; and no password in the logs or the trace.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "Connection.h"
#include "ConnectionState.h"
#include "DiagManager.h"
#include "Driver.h"
#include "Environment.h"
#include "GatewayUtil.h"
#include "OdbcIniTestUtil.h"
#include "TestEnv.h"

namespace {

using Talvik::ODBC::Connection;
using Talvik::ODBC::Driver;
using Talvik::ODBC::Environment;

// The user name scram_user does not contain this text, so a search for the password in a string or
// log cannot hit on the user name.
const char PASSWORD[] = "scram_user_pw";

// The trace is configured once, on its first use: the variable is set before
// any static initialiser can trace.
std::string& TracePath()
{
    // Built on the first call, so EnableTrace can use it before the file's ordinary static objects
    // exist. A namespace-scope string would not be constructed yet at that point.
    static std::string s_path;
    return s_path;
}

// Priority 101 is the earliest one GCC leaves to programs, so this runs ahead of static
// initialisers that carry no priority.
__attribute__((constructor(101))) void EnableTrace()
{
    // An empty variable counts as unset. With no root and process id 4242 the path is
    // /tmp/connect-trace-4242.txt, and the id keeps parallel runs apart.
    const char* root = std::getenv("PLENTH_TEST_TMPROOT");
    TracePath() = std::string(root && *root ? root : "/tmp") + "/connect-trace-" +
                  std::to_string(::getpid()) + ".txt";
    ::setenv("TR4CE", ("6:" + TracePath()).c_str(), 1);
}

__attribute__((destructor)) void RemoveTrace() { ::unlink(TracePath().c_str()); }

// Widens byte by byte without decoding UTF-8, so it suits ASCII only. The added zero lets callers
// pass SQL_NTS, and makes even an empty text a valid pointer to one unit.
std::vector<SQLWCHAR> W(const std::string& in_text)
{
    std::vector<SQLWCHAR> text(in_text.begin(), in_text.end());
    text.push_back(0);
    return text;
}

// Narrows by dropping the high bits, so again ASCII only. It stops at the first zero or after
// in_max units; callers that keep the default rely on a terminator inside their buffer.
std::string N(const SQLWCHAR* in_text, size_t in_max = 4096)
{
    std::string text;
    for (size_t i = 0; i < in_max && in_text[i]; ++i)
        text.push_back(static_cast<char>(in_text[i]));
    return text;
}

// A file that cannot be opened gives an empty string and no failure. A search that expects nothing
// would pass on it, so pair such checks with one for text that must be there.
std::string ReadFile(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One diagnostic record, without its native error code.
struct Record {
    std::string state;
    std::string text;
};

// The gateway, the ini files and the log directory are shared by the whole suite, while each test
// gets its own environment and first connection. Calls go straight to the Connection object, so
// the states and records seen are the driver's own.
class ConnectServerTest : public ::testing::Test {
protected:
    // A failed ASSERT only leaves this function. Without a gateway s_port stays 0, and the check
    // in SetUp then stops each test.
    static void SetUpTestSuite()
    {
        clienttest::Gateway* gateway = clienttest::SharedGateway();
        ASSERT_TRUE(gateway);
        s_port = gateway->port;
        s_dir = plenth_test::MakeTempDir("connsrv");
        s_logs = s_dir + "/logs";
        ASSERT_EQ(0, plenth_test::RunCommand("mkdir -p '" + s_logs + "'"));
        const std::string ini = s_dir + "/driver.ini";
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // the variables below point to it.
        std::ofstream(ini) << "[Driver]\nLogLevel=6\nLogPath=" << s_logs
                           << "\nErrorMessagesPath=" PLENTH_MESSAGES_DIR "\nDRIVERMANAGERENCODING=UTF-16\n";
        ::setenv("TALVIKINI", ini.c_str(), 1);
        ::setenv("TALVIK_ORVANEPLENTH_ODBC_INI", ini.c_str(), 1);
        const std::string port = std::to_string(s_port);
        // The two sources differ in one key: plenth gives the UID, browse does not, so browsing
        // has to ask for it. Neither holds a password, which lets the tests provoke a missing one.
        plenth_test::UseOdbcIni("[ODBC Data Sources]\nplenth=Plenth\nbrowse=Plenth\n\n"
                                "[plenth]\nDriver=/nowhere/liborvaneplenthodbc.so\nServer=127.0.0.1\nPort=" +
                                port + "\nDatabase=postgres\nSSLmode=disable\nUID=scram_user\n\n"
                                "[browse]\nDriver=/nowhere/liborvaneplenthodbc.so\nServer=127.0.0.1\nPort=" +
                                port + "\nDatabase=postgres\nSSLmode=disable\n");
    }

    void SetUp() override
    {
        // Taking the address makes the test binary itself refer to the installer library, so a
        // linker that drops unreferenced libraries keeps it.
        ASSERT_NE(reinterpret_cast<void*>(&SQLGetPrivateProfileString), nullptr);
        ASSERT_NE(0, s_port);
        ASSERT_EQ(SQL_SUCCESS, Driver::GetDriver()->CreateEnvironment(&m_environmentHandle));
        m_environment = Driver::GetDriverUnchecked()->GetEnvironment(m_environmentHandle);
        // ODBC wants the version declared before a connection is allocated. The number travels in
        // the pointer argument itself, not behind it.
        ASSERT_EQ(SQL_SUCCESS, m_environment->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                                                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        m_connection = NewConnection();
    }

    // GoogleTest calls this even after a fatal failure in SetUp, when there may be no environment
    // yet.
    void TearDown() override
    {
        if (!m_environment)
            return;
        // Tests replace m_connection without freeing the old one, so the environment's list, not
        // that pointer, tells what is left to free.
        while (m_environment->NumAssociatedConnections() != 0)
            m_environment->SQLFreeHandle(SQL_HANDLE_DBC, m_environment->GetConnections().front()->GetHandle());
        Talvik::Support::AutoPtr<Driver> driver;
        Driver::GetDriverUnchecked()->FreeEnvironment(m_environmentHandle, driver);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The
    // environment keeps the connection; callers must not delete it.
    Connection* NewConnection()
    {
        void* handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, m_environment->SQLAllocHandle(SQL_HANDLE_DBC, nullptr, &handle));
        return Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(handle);
    }

    // Has no DSN key, so each setting the connection needs is spelled out here instead of coming
    // from odbc.ini.
    static std::string DriverString(const std::string& in_password = PASSWORD)
    {
        return "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=" + std::to_string(s_port) +
               ";Database=postgres;SSLmode=disable;UID=scram_user;PWD=" + in_password;
    }

    // The real buffer is 1024 units whatever in_bufferLength claims. A smaller length therefore
    // provokes truncation, and a larger one must not be passed. The zero fill makes out_text empty
    // if the driver writes nothing.
    SQLRETURN DriverConnect(const std::string& in_text, SQLUSMALLINT in_completion = SQL_DRIVER_NOPROMPT,
                            SQLSMALLINT in_bufferLength = 1024, std::string* out_text = nullptr,
                            SQLSMALLINT* out_length = nullptr)
    {
        std::vector<SQLWCHAR> input = W(in_text);
        std::vector<SQLWCHAR> output(1024, 0);
        SQLSMALLINT length = 0;
        const SQLRETURN code = m_connection->SQLDriverConnectW(nullptr, input.data(), SQL_NTS, output.data(),
                                                               in_bufferLength, &length, in_completion);
        if (out_text)
            *out_text = N(output.data());
        if (out_length)
            *out_length = length;
        return code;
    }

    // Runs one round of browsing. Further rounds must use the same m_connection, which carries the
    // earlier answers. Unlike in DriverConnect, out_text may not be null.
    SQLRETURN Browse(const std::string& in_text, std::string* out_text)
    {
        std::vector<SQLWCHAR> input = W(in_text);
        std::vector<SQLWCHAR> output(1024, 0);
        SQLSMALLINT length = 0;
        const SQLRETURN code =
            m_connection->SQLBrowseConnectW(input.data(), SQL_NTS, output.data(), 1024, &length);
        *out_text = N(output.data());
        return code;
    }

    SQLRETURN Connect(const std::string& in_dsn, const std::string& in_uid, const std::string& in_pwd)
    {
        std::vector<SQLWCHAR> dsn = W(in_dsn);
        std::vector<SQLWCHAR> uid = W(in_uid);
        std::vector<SQLWCHAR> pwd = W(in_pwd);
        return m_connection->SQLConnectW(dsn.data(), SQL_NTS, uid.data(), SQL_NTS, pwd.data(), SQL_NTS);
    }

    // Record numbers start at 1, and reading does not remove records, so a failure message may
    // call this again. The list ends at the first result other than SQL_SUCCESS, normally
    // SQL_NO_DATA after the last record.
    std::vector<Record> Records()
    {
        std::vector<Record> records;
        for (SQLSMALLINT i = 1;; ++i) {
            SQLWCHAR state[6] = {0};
            SQLWCHAR text[1024] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (m_connection->GetDiagManager().SQLGetDiagRecW(i, state, &native, text, 1024, &length) !=
                SQL_SUCCESS)
                return records;
            records.push_back(Record{N(state, 5), N(text)});
        }
    }
    // Joins the states in record order, as in "28000 08001", so a comparison checks count and
    // order too. No records give an empty string.
    std::string States()
    {
        std::string states;
        for (const Record& record : Records())
            states += (states.empty() ? "" : " ") + record.state;
        return states;
    }
    // Numbers follow the ODBC connection states: 2 is allocated, 3 is browsing and in need of
    // data, 4 is connected.
    int StateNumber() { return m_connection->GetStateManager().GetCurrentState()->GetNumber(); }
    std::string ConnectionStringAttribute()
    {
        SQLWCHAR text[1024] = {0};
        SQLINTEGER length = 0;
        // String lengths of attributes are counted in bytes, hence sizeof and not the 1024 units.
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetConnectAttr(122, text, sizeof(text), &length)) << States();
        return N(text);
    }
    std::string DataSourceName()
    {
        SQLWCHAR text[128] = {0};
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_DATA_SOURCE_NAME, text, sizeof(text), &length));
        return N(text);
    }

    // Stays 0 until the gateway is known.
    static int s_port;
    static std::string s_dir;
    static std::string s_logs;
    void* m_environmentHandle = nullptr;
    Environment* m_environment = nullptr;
    // The connection the helpers act on; a test that needs a fresh handle assigns a new one here.
    Connection* m_connection = nullptr;
};

int ConnectServerTest::s_port = 0;
std::string ConnectServerTest::s_dir;
std::string ConnectServerTest::s_logs;

TEST_F(ConnectServerTest, DriverStringReachesC4AndDisconnectGoesBack)
{
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, DriverConnect(DriverString(), SQL_DRIVER_NOPROMPT, 1024, &out)) << States();
    EXPECT_EQ(4, StateNumber());
    EXPECT_EQ(0u, out.find("DRIVER={Orvane Plenth};")) << out;
    // The string returned to the application keeps the password in clear, so that it can be used
    // to connect again. The copy read back through the attribute is masked.
    EXPECT_NE(std::string::npos, out.find(std::string("PWD=") + PASSWORD)) << out;
    const std::string stored = ConnectionStringAttribute();
    EXPECT_NE(std::string::npos, stored.find("PWD=*****;")) << stored;
    EXPECT_EQ(std::string::npos, stored.find(PASSWORD)) << stored;
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect()) << States();
    // The handle survives the disconnect in its allocated state, and the stored string is gone
    // with the connection.
    EXPECT_EQ(2, StateNumber());
    EXPECT_EQ("", ConnectionStringAttribute());
}

TEST_F(ConnectServerTest, DataSourceNameReachesC4)
{
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, DriverConnect(std::string("DSN=plenth;PWD=") + PASSWORD, SQL_DRIVER_NOPROMPT, 1024,
                                         &out))
        << States();
    EXPECT_EQ(4, StateNumber());
    EXPECT_EQ("plenth", DataSourceName());
    // The returned string names the data source and does not start with a DRIVER key as above.
    EXPECT_EQ(0u, out.find("DSN=plenth;")) << out;
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
    EXPECT_EQ(2, StateNumber());
    EXPECT_EQ("", ConnectionStringAttribute());

    // SQLConnect on a new handle; a lower-case key names the data source too.
    m_connection = NewConnection();
    EXPECT_EQ(SQL_SUCCESS, Connect("plenth", "scram_user", PASSWORD)) << States();
    EXPECT_EQ(4, StateNumber());
    EXPECT_EQ("plenth", DataSourceName());
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());
    m_connection = NewConnection();
    EXPECT_EQ(SQL_SUCCESS, DriverConnect(std::string("dsn=plenth;pwd=") + PASSWORD)) << States();
    EXPECT_EQ("plenth", DataSourceName());
}

TEST_F(ConnectServerTest, Refusals)
{
    std::vector<SQLWCHAR> empty = W("");
    std::vector<SQLWCHAR> uid = W("scram_user");
    // The empty name is refused on its own account: IM002 is the sole record, with none about
    // authentication.
    EXPECT_EQ(SQL_ERROR, m_connection->SQLConnectW(empty.data(), 0, uid.data(), SQL_NTS, uid.data(), SQL_NTS));
    EXPECT_EQ("IM002", States());

    // The server's own state of the invalid-authorization class.
    EXPECT_EQ(SQL_ERROR, DriverConnect(DriverString("wrong")));
    std::vector<Record> records = Records();
    // Exactly one record also shows that the IM002 of the previous call was cleared.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("28P01", records[0].state);
    EXPECT_NE(std::string::npos, records[0].text.find("password authentication failed")) << records[0].text;
    EXPECT_EQ(2, StateNumber());

    // No password is available here. SQL_DRIVER_COMPLETE would need a dialog to get it, which adds
    // IM008; SQL_DRIVER_NOPROMPT leaves just the first two states.
    EXPECT_EQ(SQL_ERROR, DriverConnect("DSN=plenth", SQL_DRIVER_COMPLETE));
    EXPECT_EQ("28000 08001 IM008", States());
    EXPECT_EQ(SQL_ERROR, DriverConnect("DSN=plenth", SQL_DRIVER_NOPROMPT));
    EXPECT_EQ("28000 08001", States());

    // One character short: connected all the same.
    std::string full;
    SQLSMALLINT fullLength = 0;
    m_connection = NewConnection();
    ASSERT_EQ(SQL_SUCCESS, DriverConnect(DriverString(), SQL_DRIVER_NOPROMPT, 1024, &full, &fullLength));
    m_connection = NewConnection();
    std::string cut;
    SQLSMALLINT length = 0;
    // The length excludes the terminator. If the full string has 120 characters, a buffer of 120
    // units holds 119 and the zero, while the reported length remains 120.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, DriverConnect(DriverString(), SQL_DRIVER_NOPROMPT, fullLength, &cut, &length));
    EXPECT_EQ("01004", States());
    EXPECT_EQ(fullLength, length);
    EXPECT_EQ(full.substr(0, full.size() - 1), cut);
    EXPECT_EQ(4, StateNumber());
}

TEST_F(ConnectServerTest, BrowseByDataSourceName)
{
    std::string out;
    EXPECT_EQ(SQL_NEED_DATA, Browse("DSN=browse", &out)) << States();
    EXPECT_NE(std::string::npos, out.find("PWD:")) << out;
    EXPECT_NE(std::string::npos, out.find("UID:")) << out;
    // Optional keys come after the required ones, marked; given ones are not asked.
    EXPECT_NE(std::string::npos, out.find("UID=?;*")) << out;
    EXPECT_EQ(std::string::npos, out.find("*Port:")) << out;
    EXPECT_EQ(3, StateNumber());
    // SQLConnect is refused in the middle of a browse but does not end it: the next round still
    // succeeds without naming the DSN again.
    EXPECT_EQ(SQL_ERROR, Connect("plenth", "scram_user", PASSWORD));
    EXPECT_EQ("08002", States());
    EXPECT_EQ(SQL_SUCCESS, Browse(std::string("UID=scram_user;PWD=") + PASSWORD, &out)) << States();
    EXPECT_EQ(4, StateNumber());
    EXPECT_EQ("browse", DataSourceName());

    // A refused password asks for the user and the password again.
    m_connection = NewConnection();
    EXPECT_EQ(SQL_NEED_DATA, Browse("DSN=browse;UID=scram_user;PWD=wrong", &out));
    EXPECT_EQ("28P01", States());
    EXPECT_EQ(0u, out.find("PWD:")) << out;
    EXPECT_NE(std::string::npos, out.find("UID:")) << out;
    // The browse stays open after a refusal, so this round can leave out the DSN.
    EXPECT_EQ(SQL_NEED_DATA, Browse("UID=scram_user;PWD=still_wrong", &out));
    EXPECT_EQ("28P01", States());
    EXPECT_EQ(0u, out.find("PWD:")) << out;
    EXPECT_EQ(SQL_SUCCESS, Browse(std::string("UID=scram_user;PWD=") + PASSWORD, &out)) << States();
}

TEST_F(ConnectServerTest, NoPasswordInTheLogsOrTheTrace)
{
    ASSERT_EQ(SQL_SUCCESS, DriverConnect(std::string("DSN=plenth;PWD=") + PASSWORD)) << States();
    EXPECT_EQ("DSN=plenth;PWD=*****;", ConnectionStringAttribute());
    m_connection = NewConnection();
    EXPECT_EQ(SQL_SUCCESS, Connect("plenth", "scram_user", PASSWORD));
    EXPECT_EQ(SQL_SUCCESS, m_connection->SQLDisconnect());

    // The trace and the log directory serve the whole process, so output of tests that ran earlier
    // is searched as well.
    std::vector<std::string> files{TracePath()};
    if (DIR* dir = ::opendir(s_logs.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(s_logs + "/" + entry->d_name);
        ::closedir(dir);
    }
    std::string logged;
    for (const std::string& file : files) {
        const std::string text = ReadFile(file);
        EXPECT_EQ(std::string::npos, text.find(PASSWORD)) << file;
        logged += text;
    }
    // The settings were logged and traced, masked.
    EXPECT_NE(std::string::npos, ReadFile(TracePath()).find("ConnString setting: \"PWD\" = \"***\""));
    EXPECT_NE(std::string::npos, logged.find("ConnString setting: \"PWD\" = \"***\""));
    // The server address was given only in odbc.ini, so this line shows that settings read from
    // there are logged too.
    EXPECT_NE(std::string::npos, logged.find("Master setting: \"Server\" = \"127.0.0.1\""));
    // The trace is one entry, so at least two log files must have been found. An empty or
    // unreadable directory fails here.
    EXPECT_GT(files.size(), 2u);
}

}  // namespace

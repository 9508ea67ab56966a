// Exports on every handle type while the driver's log or its message source
// throws: the call answers as it would (SQL_ERROR for a failure, with the
// failure's own record when only the log fails) and no exception ever leaves
// the export.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdarg>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "DSILogger.h"
#include "SharedPtr.h"
#include "StatementFixture.h"
#include "TestMessageSource.h"

namespace odbctest {
namespace {

using Talvik::Support::talvik_wstring;
using Talvik::Support::LogLevel;
using WStrings = std::vector<talvik_wstring>;

// Runs a table of ODBC calls while a log and a message source throw a chosen kind of exception,
// and compares the answers with what is expected. The fixture hands both reporters to the driver
// through g_store, and a test arms them by setting their kind fields and the log level. The usual
// round is to arm, run the call, disarm, and then check the return code and, in two of the tests,
// the SQLSTATEs. Disarming has to come before the records are read, because reading them is itself
// a call into the driver.
enum ThrowKind { THROW_NOTHING, THROW_ERROR_EXCEPTION, THROW_BAD_ALLOC, THROW_RUNTIME_ERROR };

// Names the kind for the assertion messages; THROW_NOTHING falls to the default.
const char* KindName(ThrowKind in_kind)
{
    switch (in_kind) {
    case THROW_ERROR_EXCEPTION: return "ErrorException";
    case THROW_BAD_ALLOC: return "bad_alloc";
    case THROW_RUNTIME_ERROR: return "runtime_error";
    default: return "nothing";
    }
}

// Returns normally for THROW_NOTHING, so the overrides below can call it unconditionally and then
// go on with their ordinary work.
void ThrowAs(ThrowKind in_kind)
{
    switch (in_kind) {
    case THROW_ERROR_EXCEPTION:
        throw StoreError("the reporter failed");
    case THROW_BAD_ALLOC:
        throw std::bad_alloc();
    case THROW_RUNTIME_ERROR:
        throw std::runtime_error("the reporter failed");
    case THROW_NOTHING:
        break;
    }
}

// A log whose every line it takes throws while armed, or only its function
// entrance lines.
class ThrowingLog : public Talvik::DSI::DSILogger {
public:
    // Starts switched off; a test has to raise the level as well as set a kind.
    ThrowingLog() : DSILogger(Talvik::Support::LOG_OFF, "") {}
    // Does not call the base, so a line is dropped even when nothing is thrown.
    void LogLine(LogLevel, const char*, const char*, const char*, const char*, va_list) override
    {
        ThrowAs(kind);
    }
    void LogFunctionEntrance(const char* in_namespace, const char* in_className, const char* in_function) override
    {
        // Throws ahead of the base call, so an armed entrance line gets no further. It has its own
        // kind, which lets a test fail entrance lines while LogLine stays quiet.
        ThrowAs(entranceKind);
        DSILogger::LogFunctionEntrance(in_namespace, in_className, in_function);
    }
    ThrowKind kind = THROW_NOTHING;
    ThrowKind entranceKind = THROW_NOTHING;
};

// The test messages, every load throwing while armed.
class ThrowingMessageSource : public plenth_test::TestMessageSource {
public:
    int GetNativeErrorCode(const WString& in_key, int in_component) override
    {
        ThrowAs(kind);
        // The base goes on to the virtual six-argument LoadMessage, which lands in the override
        // below and checks kind a second time. The shorter overloads take the same way.
        return TestMessageSource::GetNativeErrorCode(in_key, in_component);
    }
    void LoadMessage(const std::string& in_locale, const WString& in_key, int in_component,
                     WString& out_message) override
    {
        ThrowAs(kind);
        TestMessageSource::LoadMessage(in_locale, in_key, in_component, out_message);
    }
    void LoadMessage(const std::string& in_locale, const WString& in_key, int in_component,
                     WString& out_message, int& out_code) override
    {
        ThrowAs(kind);
        TestMessageSource::LoadMessage(in_locale, in_key, in_component, out_message, out_code);
    }
    void LoadMessage(const std::string& in_locale, const WString& in_key, int in_component,
                     const WStrings& in_params, WString& out_message) override
    {
        ThrowAs(kind);
        TestMessageSource::LoadMessage(in_locale, in_key, in_component, in_params, out_message);
    }
    void LoadMessage(const std::string& in_locale, const WString& in_key, int in_component,
                     const WStrings& in_params, WString& out_message, int& out_code) override
    {
        ThrowAs(kind);
        TestMessageSource::LoadMessage(in_locale, in_key, in_component, in_params, out_message,
                                       out_code);
    }
    // Shared by the five overrides, so one assignment arms or disarms the whole source.
    ThrowKind kind = THROW_NOTHING;
};

// One table row. handleType says which handle's records belong to the call, and run may be invoked
// repeatedly, so it must leave the fixture's handles usable for the next round.
struct Call {
    const char* name;
    SQLSMALLINT handleType;
    bool fails;  // the call fails even with sound reporters
    std::function<SQLRETURN()> run;
};

class ThrowingReportersTest : public DriverTest {
protected:
    // Builds the handles with both reporters quiet, so a failure here is not one of the injected
    // ones.
    void SetUp() override
    {
        m_source = Talvik::Support::SharedPtr<ThrowingMessageSource>(new ThrowingMessageSource());
        // The driver looks up its log and message source through these pointers, so they are set
        // before the base fixture's set-up. g_store.Reset() leaves both alone.
        g_store.driverLog = &m_log;
        g_store.messageSource = m_source.Get();
        DriverTest::SetUp();
        g_script.Reset();
        LoadStandardScript();
        InstallScriptedStore();
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env));
        // ODBC wants the version declared before a connection can be allocated on the environment.
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc));
        // Nothing connects through SQLConnect. The state manager is told directly that the
        // connection is up, which ODBC requires before statements and descriptors can be allocated
        // on it.
        Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(m_dbc)
            ->GetStateManager()
            .NotifyConnected();
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, m_dbc, &m_desc));
    }
    void TearDown() override
    {
        // A test may stop at a failed assertion with the reporters still armed, and the frees
        // below expect SQL_SUCCESS.
        Disarm();
        // The statement and the descriptor are not freed one by one; they go with their
        // connection. The environment comes last because the connection belongs to it.
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, m_dbc));
        EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, m_env));
        UninstallScriptedStore();
        DriverTest::TearDown();
        // Cleared by hand because Reset keeps them; m_log dies with the fixture, and a later
        // driver would otherwise be given a dangling pointer.
        g_store.driverLog = nullptr;
        g_store.messageSource = nullptr;
    }

    // Silences both reporters and turns the log off. Since the level is lost too, a test has to
    // set it again before each armed run.
    void Disarm()
    {
        m_log.kind = THROW_NOTHING;
        m_log.entranceKind = THROW_NOTHING;
        m_log.SetLogLevel(Talvik::Support::LOG_OFF);
        m_source->kind = THROW_NOTHING;
    }

    // A type other than the first three gives the descriptor.
    SQLHANDLE HandleOf(SQLSMALLINT in_type) const
    {
        switch (in_type) {
        case SQL_HANDLE_ENV: return m_env;
        case SQL_HANDLE_DBC: return m_dbc;
        case SQL_HANDLE_STMT: return m_stmt;
        default: return m_desc;
        }
    }

    // The SQLSTATEs of the handle's records, read with sound reporters.
    std::string States(SQLSMALLINT in_type)
    {
        std::string states;
        // Record numbers start at 1, and the first answer other than SQL_SUCCESS ends the list.
        // Records 01000 and HY010 give "01000 HY010"; a handle without records gives an empty
        // string. A message too long for the 256-byte buffer would answer SQL_SUCCESS_WITH_INFO
        // and end the list as well.
        for (SQLSMALLINT i = 1;; ++i) {
            SQLCHAR state[6] = {0};
            SQLCHAR text[256];
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (SQLGetDiagRec(in_type, HandleOf(in_type), i, state, &native, text, sizeof text,
                              &length) != SQL_SUCCESS)
                return states;
            states += (states.empty() ? "" : " ") + std::string(reinterpret_cast<char*>(state));
        }
    }

    // One failing call per handle type.
    std::vector<Call> FailingCalls()
    {
        // The closures capture this and read the handles when they run, so the table is valid just
        // as long as the fixture. SQLFetch fails because no statement has been executed.
        return {
            {"SQLSetEnvAttr", SQL_HANDLE_ENV, true,
             [this] { return SQLSetEnvAttr(m_env, 12345, nullptr, 0); }},
            // The wide form reaches the connection; the plain one is refused
            // by its export.
            {"SQLGetConnectAttrW", SQL_HANDLE_DBC, true,
             [this] {
                 SQLINTEGER value = 0;
                 return SQLGetConnectAttrW(m_dbc, 12345, &value, 0, nullptr);
             }},
            {"SQLFetch", SQL_HANDLE_STMT, true, [this] { return SQLFetch(m_stmt); }},
            {"SQLGetDescField", SQL_HANDLE_DESC, true,
             [this] {
                 SQLINTEGER value = 0;
                 return SQLGetDescField(m_desc, 0, 12345, &value, 0, nullptr);
             }},
        };
    }

    // Calls of every kind on every handle type, failing and succeeding.
    std::vector<Call> AllCalls()
    {
        // The order matters where calls share a handle: SQLPrepare stands ahead of
        // SQLNumResultCols, which needs a prepared statement. Nothing here executes one, so
        // SQLFetch keeps failing when the table is run again.
        std::vector<Call> calls = FailingCalls();
        const std::vector<Call> more = {
            {"SQLGetEnvAttr", SQL_HANDLE_ENV, false,
             [this] {
                 SQLINTEGER value = 0;
                 return SQLGetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, &value, 0, nullptr);
             }},
            {"SQLEndTran(ENV)", SQL_HANDLE_ENV, false,
             [this] { return SQLEndTran(SQL_HANDLE_ENV, m_env, SQL_COMMIT); }},
            {"SQLSetConnectAttr", SQL_HANDLE_DBC, false,
             [this] {
                 // The integer travels in the pointer argument. On is ODBC's default, so repeated
                 // runs leave the connection's mode as it was.
                 return SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
             }},
            {"SQLGetConnectAttr", SQL_HANDLE_DBC, true,
             [this] {
                 SQLINTEGER value = 0;
                 return SQLGetConnectAttr(m_dbc, 12345, &value, 0, nullptr);
             }},
            {"SQLGetInfo(unknown)", SQL_HANDLE_DBC, true,
             [this] {
                 SQLCHAR text[64];
                 return SQLGetInfo(m_dbc, 12345, text, sizeof text, nullptr);
             }},
            {"SQLGetInfo", SQL_HANDLE_DBC, false,
             [this] {
                 SQLCHAR text[64];
                 SQLSMALLINT length = 0;
                 return SQLGetInfo(m_dbc, SQL_DRIVER_ODBC_VER, text, sizeof text, &length);
             }},
            {"SQLGetFunctions", SQL_HANDLE_DBC, false,
             [this] {
                 SQLUSMALLINT supported = 0;
                 return SQLGetFunctions(m_dbc, SQL_API_SQLFETCH, &supported);
             }},
            {"SQLNativeSql", SQL_HANDLE_DBC, false,
             [this] {
                 SQLCHAR text[64];
                 SQLINTEGER length = 0;
                 return SQLNativeSql(m_dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT 1")),
                                     SQL_NTS, text, sizeof text, &length);
             }},
            {"SQLEndTran(DBC)", SQL_HANDLE_DBC, false,
             [this] { return SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK); }},
            {"SQLCancelHandle(DBC)", SQL_HANDLE_DBC, false,
             [this] { return SQLCancelHandle(SQL_HANDLE_DBC, m_dbc); }},
            {"SQLAllocHandle(STMT)", SQL_HANDLE_DBC, false,
             [this] {
                 SQLHSTMT statement = SQL_NULL_HANDLE;
                 const SQLRETURN code = SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &statement);
                 // Whatever is left is freed with the connection.
                 if (SQL_SUCCEEDED(code))
                     SQLFreeHandle(SQL_HANDLE_STMT, statement);
                 // Gives the allocation's own answer; the result of the free, which runs with the
                 // reporters still armed, is dropped.
                 return code;
             }},
            {"SQLPrepare", SQL_HANDLE_STMT, false,
             [this] {
                 return SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT NAMED")),
                                   SQL_NTS);
             }},
            {"SQLNumResultCols", SQL_HANDLE_STMT, false,
             [this] {
                 SQLSMALLINT count = 0;
                 return SQLNumResultCols(m_stmt, &count);
             }},
            {"SQLGetStmtAttr(unknown)", SQL_HANDLE_STMT, true,
             [this] {
                 SQLINTEGER value = 0;
                 return SQLGetStmtAttr(m_stmt, 12345, &value, 0, nullptr);
             }},
            {"SQLCancel", SQL_HANDLE_STMT, false, [this] { return SQLCancel(m_stmt); }},
            {"SQLFreeStmt", SQL_HANDLE_STMT, false, [this] { return SQLFreeStmt(m_stmt, SQL_CLOSE); }},
            {"SQLSetDescField", SQL_HANDLE_DESC, false,
             [this] {
                 // The count of 1 is passed as the pointer's value, not through an address.
                 return SQLSetDescField(m_desc, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(1), 0);
             }},
        };
        calls.insert(calls.end(), more.begin(), more.end());
        // The lambda copies type because it runs long after the loop variable is gone.
        for (SQLSMALLINT type : {SQL_HANDLE_ENV, SQL_HANDLE_DBC, SQL_HANDLE_STMT, SQL_HANDLE_DESC})
            calls.push_back({"SQLGetDiagRec", type, false, [this, type] {
                                 SQLCHAR state[6];
                                 SQLCHAR text[64];
                                 SQLINTEGER native = 0;
                                 SQLSMALLINT length = 0;
                                 const SQLRETURN code = SQLGetDiagRec(type, HandleOf(type), 1, state,
                                                                      &native, text, sizeof text, &length);
                                 // A handle with no records answers SQL_NO_DATA, which is an
                                 // ordinary outcome here and is turned into SQL_SUCCESS. Whether a
                                 // record is waiting depends on the calls made before.
                                 return code == SQL_NO_DATA ? SQL_SUCCESS : code;
                             }});
        return calls;
    }

    ThrowingLog m_log;
    Talvik::Support::SharedPtr<ThrowingMessageSource> m_source;
    SQLHENV m_env = SQL_NULL_HANDLE;
    SQLHDBC m_dbc = SQL_NULL_HANDLE;
    SQLHSTMT m_stmt = SQL_NULL_HANDLE;
    SQLHDESC m_desc = SQL_NULL_HANDLE;
};

// The kinds that do throw; THROW_NOTHING is left out because it would test nothing.
const ThrowKind KINDS[] = {THROW_ERROR_EXCEPTION, THROW_BAD_ALLOC, THROW_RUNTIME_ERROR};

// A log that fails on the error line changes neither the answer nor the
// record: the failure's own record is posted before it is logged.
TEST_F(ThrowingReportersTest, FailingErrorLineKeepsTheCallsOwnRecord)
{
    for (const Call& call : FailingCalls()) {
        Disarm();
        // The first run, with quiet reporters, gives the code and states that the armed runs must
        // repeat.
        const SQLRETURN expectedCode = call.run();
        const std::string expectedStates = States(call.handleType);
        ASSERT_EQ(SQL_ERROR, expectedCode) << call.name;
        ASSERT_FALSE(expectedStates.empty()) << call.name;
        // HY000 is ODBC's general error. If the call's own record carried it, a record made from
        // the reporter's exception could look the same and the comparison below would prove
        // nothing.
        ASSERT_EQ(std::string::npos, expectedStates.find("HY000")) << call.name;
        for (ThrowKind kind : KINDS) {
            // Only the log is armed in this test, so message texts load as usual.
            m_log.SetLogLevel(Talvik::Support::LOG_ERROR);
            m_log.kind = kind;
            SQLRETURN code = SQL_SUCCESS;
            EXPECT_NO_THROW(code = call.run()) << call.name << " " << KindName(kind);
            // Must precede States(), whose SQLGetDiagRec calls would otherwise meet the armed log.
            Disarm();
            EXPECT_EQ(expectedCode, code) << call.name << " " << KindName(kind);
            EXPECT_EQ(expectedStates, States(call.handleType)) << call.name << " " << KindName(kind);
        }
    }
}

// A log that fails on function entrance lines alone changes no call's answer:
// a call that succeeds with a sound log succeeds with it, and a failing one
// keeps its own records.
TEST_F(ThrowingReportersTest, FailingEntranceLineChangesNoAnswer)
{
    for (const Call& call : AllCalls()) {
        for (ThrowKind kind : KINDS) {
            Disarm();
            // The baseline runs at trace level too, so the throw is the one difference between the
            // two runs. It is taken anew for each kind because Disarm has switched the level off
            // and earlier calls may have changed the handles' state.
            m_log.SetLogLevel(Talvik::Support::LOG_TRACE);
            const SQLRETURN expectedCode = call.run();
            const std::string expectedStates = States(call.handleType);
            m_log.entranceKind = kind;
            SQLRETURN code = SQL_SUCCESS;
            EXPECT_NO_THROW(code = call.run()) << call.name << " " << KindName(kind);
            Disarm();
            EXPECT_EQ(expectedCode, code) << call.name << " " << KindName(kind);
            // A succeeding call is held to its return code alone.
            if (call.fails) {
                EXPECT_EQ(expectedStates, States(call.handleType)) << call.name << " " << KindName(kind);
            }
        }
    }
}

// Every line of the log and every message throwing: each call still returns
// an ODBC code, SQL_ERROR where it fails, and nothing escapes.
TEST_F(ThrowingReportersTest, NoExceptionLeavesAnExportWhateverTheReportersThrow)
{
    const std::vector<Call> calls = AllCalls();
    for (ThrowKind kind : KINDS) {
        // A bit mask: 1 arms the log, 2 the messages, 3 both. With 3 kinds, 3 masks and the 25
        // calls of the table this makes 225 runs.
        for (int reporters = 1; reporters <= 3; ++reporters) {
            for (const Call& call : calls) {
                // Set inside the innermost loop because Disarm undoes it after each call.
                m_log.SetLogLevel((reporters & 1) ? Talvik::Support::LOG_TRACE : Talvik::Support::LOG_OFF);
                m_log.kind = (reporters & 1) ? kind : THROW_NOTHING;
                m_source->kind = (reporters & 2) ? kind : THROW_NOTHING;
                // An escaping exception would leave this SQL_SUCCESS in place and pass the code
                // check for a succeeding call, so EXPECT_NO_THROW is what catches it.
                SQLRETURN code = SQL_SUCCESS;
                EXPECT_NO_THROW(code = call.run())
                    << call.name << " " << KindName(kind) << " reporters " << reporters;
                Disarm();
                // SQL_INVALID_HANDLE is not accepted, so a throwing reporter must not make a live
                // handle look unknown. A call expected to succeed may answer SQL_ERROR here.
                EXPECT_TRUE(code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO || code == SQL_ERROR ||
                            code == SQL_NO_DATA)
                    << call.name << " " << code;
                // Records are not compared in this test, since the message source that supplies
                // their texts may be the one throwing.
                if (call.fails) {
                    EXPECT_EQ(SQL_ERROR, code) << call.name << " " << KindName(kind) << " reporters "
                                               << reporters;
                }
            }
        }
    }
    // The handles still work once the reporters are sound again.
    EXPECT_EQ(SQL_ERROR, SQLFetch(m_stmt));
    // Expects exactly one record, the function sequence error for a fetch without an execute. A
    // state left over from the armed runs would show up in the string and fail the comparison.
    EXPECT_EQ("HY010", States(SQL_HANDLE_STMT));
}

}  // namespace
}  // namespace odbctest

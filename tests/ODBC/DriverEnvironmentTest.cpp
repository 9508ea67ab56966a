// The driver, its environments and connections driven directly, over the
// test data store that the process's driver factory makes.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "Connection.h"
#include "DSIDriverSingleton.h"
#include "Driver.h"
#include "Environment.h"
#include "EnvironmentAttributes.h"
#include "SingletonWrapperT.h"
#include "TalvikSecurity.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "DriverFixture.h"
#include "TestDataStore.h"
#include "ThreadPool.h"
#include "TraceCapture.h"
#include "talvik_wstring.h"

using Talvik::Support::SingletonWrapperT;

namespace {

using namespace odbctest;

// Environments and connections draw from one pool of numbers: the environment takes 1, the
// connections 2, 3 and 4, and the freed 3 and 2 go to a connection and then to a second
// environment. The second cycle passes only if freeing the last environment of the first cycle put
// the numbering back to the start.
TEST_F(DriverTest, HandlesStartAtOneEachCycleAndAreReusedOldestFirst)
{
    for (int cycle = 0; cycle < 2; ++cycle) {
        void* envHandle = nullptr;
        Environment* environment = NewEnvironment(&envHandle);
        EXPECT_EQ(Handle(1), envHandle);
        void* first = nullptr;
        void* second = nullptr;
        void* third = nullptr;
        NewConnection(*environment, &first);
        NewConnection(*environment, &second);
        NewConnection(*environment, &third);
        EXPECT_EQ(Handle(2), first);
        EXPECT_EQ(Handle(4), third);
        // Freed 3 then 2: the next allocations answer 3, 2, then a fresh 5.
        ASSERT_EQ(SQL_SUCCESS, environment->SQLFreeHandle(SQL_HANDLE_DBC, second));
        ASSERT_EQ(SQL_SUCCESS, environment->SQLFreeHandle(SQL_HANDLE_DBC, first));
        void* again = nullptr;
        NewConnection(*environment, &again);
        EXPECT_EQ(Handle(3), again);
        void* otherEnv = nullptr;
        NewEnvironment(&otherEnv);
        EXPECT_EQ(Handle(2), otherEnv);
        // 4 is a live handle at this point, but it names a connection, so looking it up as an
        // environment must give null.
        EXPECT_EQ(nullptr, Driver::GetDriverUnchecked()->GetEnvironment(third));
        EXPECT_EQ(SQL_SUCCESS, FreeEnvironment(otherEnv));
        // One environment is gone but the first remains, so the data store's driver must still be
        // there. It goes with the last environment.
        EXPECT_NE(nullptr, Talvik::DSI::DSIDriverSingleton::GetDSIDriver());
        // The counter is compared with a snapshot because it keeps growing from cycle to cycle. An
        // absolute value would hold for one pass at most.
        const int deleted = g_store.driversDeleted;
        EXPECT_EQ(SQL_SUCCESS, FreeEnvironment(envHandle));
        EXPECT_EQ(deleted + 1, g_store.driversDeleted);
        EXPECT_EQ(nullptr, Talvik::DSI::DSIDriverSingleton::GetDSIDriver());
    }
}

// Two refusals with different codes: an environment that still has a connection answers SQL_ERROR
// and keeps a record, while a handle already freed answers SQL_INVALID_HANDLE, as there is no
// environment left to hold a record.
TEST_F(DriverTest, FreeingEnvironmentsTwiceOrWithConnections)
{
    void* handle = nullptr;
    Environment* environment = NewEnvironment(&handle);
    void* connection = nullptr;
    NewConnection(*environment, &connection);
    // Passed by reference to both refused calls and checked to be null after each, so a refusal
    // hands no driver to the caller.
    AutoPtr<Driver> driver;
    EXPECT_EQ(SQL_ERROR, Driver::GetDriverUnchecked()->FreeEnvironment(handle, driver));
    EXPECT_EQ("HY010", OneState(environment->GetDiagManager()));
    EXPECT_TRUE(driver.IsNull());
    // The refused call must not have taken the environment out of the driver's map: the same
    // handle still leads to the same object.
    EXPECT_EQ(environment, Driver::GetDriverUnchecked()->GetEnvironment(handle));

    // The first environment stays open while this one is freed. That keeps the driver alive, so
    // the second call to free the handle below still has a driver to reach.
    void* second = nullptr;
    NewEnvironment(&second);
    EXPECT_EQ(SQL_SUCCESS, FreeEnvironment(second));
    EXPECT_EQ(SQL_INVALID_HANDLE, Driver::GetDriverUnchecked()->FreeEnvironment(second, driver));
    EXPECT_TRUE(driver.IsNull());
}

// The data store refuses the very first environment. The handle must stay null, the count must
// stay at zero, and whatever start-up had begun must be undone.
TEST_F(DriverTest, FailedFirstEnvironmentLeavesNothingBehind)
{
    g_store.failEnvironment = true;
    void* handle = nullptr;
    EXPECT_EQ(SQL_ERROR, Driver::GetDriver()->CreateEnvironment(&handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(0u, Driver::GetDriverUnchecked()->GetEnvironmentCount());
    // The security layer holds no reference and the pool never started.
    EXPECT_TRUE(SingletonWrapperT<Talvik::Support::ThreadPool>::GetInstance()->IsStopped());
    // With no environment to free, the usual path that ends the driver is not open, so the test
    // takes ownership and destroys it by hand. The two checks after this need the driver gone
    // first.
    AutoPtr<Driver> driver = Driver::TakeDriver();
    driver.Reset();
    EXPECT_EQ(nullptr, Talvik::DSI::DSIDriverSingleton::GetDSIDriver());
    EXPECT_FALSE(SingletonWrapperT<Talvik::Support::TalvikSecurity>::HasInstance());

    // The refusal must be switched off before the retry. Handle 1 then shows that the failed
    // attempt left no number in use.
    g_store.failEnvironment = false;
    void* next = nullptr;
    NewEnvironment(&next);
    EXPECT_EQ(Handle(1), next);
}

TEST_F(DriverTest, StartUpGoesOnAfterABadEncodingSetting)
{
    {
        // The inner scope closes the stream, so the setting is flushed to disk before the
        // environment below starts the driver. TALVIKINI has to be set, because a null path cannot
        // be opened; truncation drops any earlier settings.
        std::ofstream ini(std::getenv("TALVIKINI"), std::ios::binary | std::ios::trunc);
        ini << "[Driver]\nDRIVERMANAGERENCODING=UTF-7\n";
    }
    void* handle = nullptr;
    Environment* environment = NewEnvironment(&handle);
    ASSERT_NE(nullptr, environment);
    EXPECT_NE(nullptr, Driver::GetDriverUnchecked()->GetDSILog());
    // A connection that answers a query shows that start-up ran to its end and was not cut short
    // at the bad setting.
    Connection* connection = NewConnection(*environment);
    ASSERT_NE(nullptr, connection);
    SQLUSMALLINT capable = 0;
    EXPECT_EQ(SQL_SUCCESS, connection->SQLGetInfoW(SQL_TXN_CAPABLE, &capable, 0, nullptr));
}

// The value 2 is the telling case: it is not zero, yet both switches must be off, so a plain truth
// test in the start-up code would fail here.
TEST_F(DriverTest, StartUpSwitchesAreOnOnlyForTheValueOne)
{
    using Talvik::Support::ConversionUtilities;
    struct Case {
        int value;
        bool on;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
        // The properties must be in place before the environment is made, because start-up is what
        // reads them. Freeing the environment at the end of each pass makes the next pass start a
        // new driver and read them again.
        g_store.leadingZeroProperty = c.value;
        g_store.strtodProperty = c.value;
        void* handle = nullptr;
        NewEnvironment(&handle);
        // The switches are static and 1 comes first in the list, so a value left on by the first
        // pass would fail the second.
        EXPECT_EQ(c.on, ConversionUtilities::s_keepNumstringLeadingZero) << c.value;
        EXPECT_EQ(c.on, ConversionUtilities::s_UseStdlibStrtod.load()) << c.value;
        // The data store's defaults: 27 and 29 are 1, 21 is 0.
        EXPECT_TRUE(ConversionUtilities::s_numstringTruncateZero);
        EXPECT_TRUE(Driver::s_allowIncreasedStmtConc);
        EXPECT_FALSE(ConversionUtilities::s_padIntervalLeadingField);
        EXPECT_EQ(SQL_SUCCESS, FreeEnvironment(handle));
    }
}

TEST_F(DriverTest, EnvironmentStatesFollowTheStateTable)
{
    void* envHandle = nullptr;
    Environment* environment = NewEnvironment(&envHandle);
    DiagManager& diagnostics = environment->GetDiagManager();

    // E1: nothing to end (no record), nothing to free, only connections to make.
    EXPECT_EQ(SQL_ERROR, environment->SQLEndTran(SQL_COMMIT));
    EXPECT_TRUE(Records(diagnostics).empty());
    // The environment holds handle 1 and no connection has been made, so 2 names nothing yet.
    EXPECT_EQ(SQL_ERROR, environment->SQLFreeHandle(SQL_HANDLE_DBC, Handle(2)));
    EXPECT_EQ("HY000", OneState(diagnostics));
    void* statement = nullptr;
    EXPECT_EQ(SQL_ERROR, environment->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &statement));
    EXPECT_EQ("HY000", OneState(diagnostics));

    // The version is set before the connection so that the HY010 below can be blamed on the
    // connection alone. Without a version the same call gives HY010 too, and the read of
    // SQL_ATTR_CP_MATCH would also be refused.
    SetVersion(*environment);
    void* connection = nullptr;
    NewConnection(*environment, &connection);
    const SQLINTEGER pooling = 1;
    EXPECT_EQ(SQL_ERROR, environment->SQLSetEnvAttr(SQL_ATTR_CONNECTION_POOLING,
                                                    reinterpret_cast<SQLPOINTER>(1), 0));
    EXPECT_EQ("HY010", OneState(diagnostics));
    // Starts at 9 so that the 0 read back proves the call wrote to it.
    SQLUINTEGER value = 9;
    EXPECT_EQ(SQL_SUCCESS, environment->SQLGetEnvAttr(SQL_ATTR_CP_MATCH, &value, 0, nullptr));
    EXPECT_EQ(0u, value);
    // 2 is neither SQL_COMMIT (0) nor SQL_ROLLBACK (1). The valid SQL_COMMIT that follows
    // succeeds, whereas it failed before there was a connection.
    EXPECT_EQ(SQL_ERROR, environment->SQLEndTran(2));
    EXPECT_EQ("HY012", OneState(diagnostics));
    EXPECT_EQ(SQL_SUCCESS, environment->SQLEndTran(SQL_COMMIT));
    // A handle that names no connection, here the environment's own.
    EXPECT_EQ(SQL_ERROR, environment->SQLFreeHandle(SQL_HANDLE_DBC, envHandle));
    EXPECT_EQ("HY000", OneState(diagnostics));

    // Freeing the last connection takes the environment back to the state without connections: the
    // handle leaves the driver's map, and the pooling attribute refused above is now accepted.
    EXPECT_EQ(SQL_SUCCESS, environment->SQLFreeHandle(SQL_HANDLE_DBC, connection));
    EXPECT_EQ(nullptr, Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(
                           connection));
    EXPECT_EQ(SQL_SUCCESS, environment->SQLSetEnvAttr(SQL_ATTR_CONNECTION_POOLING,
                                                      reinterpret_cast<SQLPOINTER>(pooling), 0));
}

// With the trace on, each refusal of an environment with a connection leaves
// its throw, naming the refusal's key, and the call stack on the trace.
TEST_F(DriverTest, EnvironmentRefusalsTraceTheirThrow)
{
    void* envHandle = nullptr;
    Environment* environment = NewEnvironment(&envHandle);
    SetVersion(*environment);
    NewConnection(*environment);
    struct Case {
        const char* key;
        const char* state;
        // Held as a function so that the call runs later, inside the scope of the trace capture.
        std::function<SQLRETURN()> call;
    };
    const Case cases[] = {
        {"FuncSeqErr", "HY010",
         [&] {
             return environment->SQLSetEnvAttr(SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(1), 0);
         }},
        {"InvalidTransType", "HY012", [&] { return environment->SQLEndTran(2); }},
        {"InvalidConn", "HY000", [&] { return environment->SQLFreeHandle(SQL_HANDLE_DBC, envHandle); }},
        {"AllocNonConnInEnv", "HY000",
         [&] {
             void* statement = nullptr;
             return environment->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &statement);
         }},
    };
    for (const Case& c : cases) {
        std::string text;
        {
            // The capture covers one call, so the text holds the trace of this refusal and not of
            // the earlier ones. The text is copied out before the capture ends.
            plenth_test::TraceCapture trace(1);
            EXPECT_EQ(SQL_ERROR, c.call()) << c.key;
            text = trace.Text();
        }
        EXPECT_EQ(c.state, OneState(environment->GetDiagManager())) << c.key;
        const size_t throwing = text.find("Throwing: ");
        // This has to stop the test on failure, since taking a substring from npos would throw.
        ASSERT_NE(std::string::npos, throwing) << c.key << ":\n" << text;
        // Cuts out the single line of the throw. If no newline follows, find gives npos, the
        // length is still larger than what remains, and the line runs to the end of the text.
        const std::string line = text.substr(throwing, text.find('\n', throwing) - throwing);
        // The quotes on both sides make the whole key match, so a longer key that merely contains
        // it does not pass.
        EXPECT_NE(std::string::npos, line.find(std::string("\"") + c.key + "\"")) << line;
        EXPECT_NE(std::string::npos, text.find("EnvironmentState.cpp")) << text;
        // The search begins at the throw, so a stack trace printed before it does not count.
        EXPECT_NE(std::string::npos, text.find("Current stack trace:", throwing)) << text;
    }
}

// A connection the data store refuses must leave one record that carries the failure's own text,
// and must not disturb the connection made before it.
TEST_F(DriverTest, FailedConnectionAllocationLeavesOneGeneralError)
{
    Environment* environment = NewEnvironment();
    Connection* kept = NewConnection(*environment);
    g_store.failConnection = true;
    void* handle = Handle(77);
    EXPECT_EQ(SQL_ERROR, environment->SQLAllocHandle(SQL_HANDLE_DBC, nullptr, &handle));
    const std::vector<Record> records = Records(environment->GetDiagManager());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("HY000", records[0].state);
    EXPECT_NE(std::string::npos, records[0].text.find("no connection today")) << records[0].text;
    // The failed connection must not stay in the list, not even half made: the count is still one
    // and the entry is the earlier connection.
    ASSERT_EQ(1u, environment->NumAssociatedConnections());
    EXPECT_EQ(kept, environment->GetConnections()[0]);
    // The next call starts from clear diagnostics.
    g_store.failConnection = false;
    NewConnection(*environment);
    EXPECT_TRUE(Records(environment->GetDiagManager()).empty());
}

// One call on an environment attribute and its expected outcome. For a read, value is ignored; a
// null state means the call must leave no record.
struct EnvAttrCase {
    SQLINTEGER attribute;
    bool set;
    // Integer attributes travel in the pointer argument itself, so the value has the width of a
    // pointer and the cast loses nothing.
    intptr_t value;
    SQLRETURN code;
    const char* state;
};

// Until a version is set, the other attributes tried here are refused with HY010, read or write.
// The version itself can be read at once and gives the default, 3.
TEST_F(DriverTest, EnvironmentAttributesBeforeAndAfterTheVersion)
{
    Environment* environment = NewEnvironment();
    DiagManager& diagnostics = environment->GetDiagManager();
    SQLINTEGER version = 0;
    SQLINTEGER length = 0;
    EXPECT_EQ(SQL_SUCCESS, environment->SQLGetEnvAttr(SQL_ATTR_ODBC_VERSION, &version, 0, &length));
    EXPECT_EQ(3, version);
    EXPECT_EQ(4, length);

    // 1065 shows the order of the checks: here the missing version is reported as HY010, and after
    // the version is set the same write gives HY000.
    const EnvAttrCase before[] = {
        {SQL_ATTR_CONNECTION_POOLING, false, 0, SQL_ERROR, "HY010"},
        {SQL_ATTR_CONNECTION_POOLING, true, 1, SQL_ERROR, "HY010"},
        {1065, true, 1, SQL_ERROR, "HY010"},
        // A refused version changes nothing.
        {SQL_ATTR_ODBC_VERSION, true, 5, SQL_ERROR, "HY024"},
        {SQL_ATTR_CP_MATCH, false, 0, SQL_ERROR, "HY010"},
    };
    const auto run = [&](const EnvAttrCase& c) {
        SQLUINTEGER value = 0;
        const SQLRETURN code =
            c.set ? environment->SQLSetEnvAttr(c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0)
                  : environment->SQLGetEnvAttr(c.attribute, &value, 0, nullptr);
        EXPECT_EQ(c.code, code) << c.attribute;
        if (c.state)
            EXPECT_EQ(c.state, OneState(diagnostics)) << c.attribute;
        else
            EXPECT_TRUE(Records(diagnostics).empty()) << c.attribute;
    };
    for (const EnvAttrCase& c : before)
        run(c);
    EXPECT_EQ(SQL_SUCCESS, environment->SQLGetEnvAttr(SQL_ATTR_ODBC_VERSION, &version, 0, nullptr));
    EXPECT_EQ(3, version);

    SetVersion(*environment, SQL_OV_ODBC3_80);
    // The rows share one environment and their effects last: the values 5 and 7 accepted here are
    // what the read-back below relies on.
    const EnvAttrCase after[] = {
        {SQL_ATTR_OUTPUT_NTS, true, 0, SQL_ERROR, "HYC00"},
        {SQL_ATTR_OUTPUT_NTS, true, 5, SQL_SUCCESS, nullptr},
        {SQL_ATTR_CONNECTION_POOLING, true, 7, SQL_SUCCESS, nullptr},
        {1065, true, 1, SQL_ERROR, "HY000"},
        {203, true, 1, SQL_ERROR, "HY000"},
        {204, true, 1, SQL_ERROR, "HY000"},
        {12345, false, 0, SQL_NO_DATA, nullptr},
    };
    for (const EnvAttrCase& c : after)
        run(c);

    // The two accepted values are kept differently: SQL_ATTR_OUTPUT_NTS was set to 5 and reads
    // back as 1, while SQL_ATTR_CONNECTION_POOLING returns the 7 it was given.
    struct ReadBack {
        SQLINTEGER attribute;
        SQLUINTEGER value;
    };
    // 1065 is 1 for a UTF-16 driver manager.
    for (const ReadBack& r : {ReadBack{SQL_ATTR_OUTPUT_NTS, 1}, ReadBack{SQL_ATTR_CONNECTION_POOLING, 7},
                              ReadBack{SQL_ATTR_CP_MATCH, 0}, ReadBack{1065, 1},
                              ReadBack{SQL_ATTR_ODBC_VERSION, 380}}) {
        SQLUINTEGER value = 99;
        EXPECT_EQ(SQL_SUCCESS, environment->SQLGetEnvAttr(r.attribute, &value, 0, &length));
        EXPECT_EQ(r.value, value) << r.attribute;
    }
    for (SQLINTEGER textAttribute : {203, 204}) {
        // Filled with x so that a zero in the first place proves the empty string's terminator was
        // written. The size passed below is in bytes, not characters.
        SQLWCHAR text[4] = {'x', 'x', 'x', 0};
        EXPECT_EQ(SQL_SUCCESS,
                  environment->SQLGetEnvAttr(textAttribute, text, sizeof(text), &length));
        EXPECT_EQ(0, length);
        EXPECT_EQ(0, text[0]);
    }
}

TEST_F(DriverTest, OdbcVersionTwoSwitchesTheDiagnosticsToOdbcTwoStates)
{
    Environment* environment = NewEnvironment();
    SetVersion(*environment, SQL_OV_ODBC2);
    // The connection is there to provoke a refusal: setting the pooling attribute while one exists
    // gives HY010, which must appear as S1010 under version 2.
    NewConnection(*environment);
    // HY010 in ODBC 2 form.
    EXPECT_EQ(SQL_ERROR, environment->SQLSetEnvAttr(SQL_ATTR_CONNECTION_POOLING,
                                                    reinterpret_cast<SQLPOINTER>(1), 0));
    EXPECT_EQ("S1010", OneState(environment->GetDiagManager()));
}

// A refused version leaves the one in force (ODBC's rule: a failed
// SQLSetEnvAttr changes nothing, so the refused number is never stored and
// does not read back): it reads back, the diagnostics keep its SQLSTATE
// forms, and an environment without one still has none.
TEST_F(DriverTest, RefusedOdbcVersionLeavesTheVersionInForce)
{
    struct Case {
        SQLINTEGER before;  // 0: never set
        SQLINTEGER refused;
        SQLUINTEGER readBack;
        // Setting SQL_ATTR_OUTPUT_NTS to 0 fails in each case, so its SQLSTATE shows which version
        // rules: HYC00 for the ODBC 3 versions, S1C00 for ODBC 2, and HY010 when none is set.
        const char* laterState;  // of SQL_ATTR_OUTPUT_NTS set to 0
    };
    // The first two rows need that later state: the version reads back as 3 even when none was
    // set, so reading alone could not tell the default from a version in force. The last row tries
    // 381, just past the accepted 380.
    const Case cases[] = {
        {0, 5, 3, "HY010"},
        {0, 0, 3, "HY010"},
        {SQL_OV_ODBC2, 5, 2, "S1C00"},
        {SQL_OV_ODBC2, 1, 2, "S1C00"},
        {SQL_OV_ODBC3, 4, 3, "HYC00"},
        {SQL_OV_ODBC3_80, 381, 380, "HYC00"},
    };
    for (const Case& c : cases) {
        // Each case gets its own environment, because a version set in one case would otherwise
        // carry over and spoil the rows that start without one.
        void* handle = nullptr;
        Environment* environment = NewEnvironment(&handle);
        if (c.before != 0)
            SetVersion(*environment, c.before);
        EXPECT_EQ(SQL_ERROR, environment->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                                                        reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(c.refused)), 0))
            << c.before << " " << c.refused;
        SQLUINTEGER version = 99;
        EXPECT_EQ(SQL_SUCCESS, environment->SQLGetEnvAttr(SQL_ATTR_ODBC_VERSION, &version, 0, nullptr));
        EXPECT_EQ(c.readBack, version) << c.before << " " << c.refused;
        EXPECT_EQ(SQL_ERROR, environment->SQLSetEnvAttr(SQL_ATTR_OUTPUT_NTS, reinterpret_cast<SQLPOINTER>(0), 0));
        EXPECT_EQ(c.laterState, OneState(environment->GetDiagManager())) << c.before << " " << c.refused;
        EXPECT_EQ(SQL_SUCCESS, FreeEnvironment(handle));
    }
}

}  // namespace

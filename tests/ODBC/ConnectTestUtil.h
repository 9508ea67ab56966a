// The connect tests' fixture: the scripted data store, data-source entries in
// a fresh odbc.ini read through unixODBC's installer library (linked into the
// program), and wide-text helpers for the connect calls.
#pragma once

#include <gtest/gtest.h>

#include <odbcinst.h>

#include <string>
#include <vector>

#include "AttributeData.h"
#include "ConnectStore.h"
#include "ConnectionState.h"
#include "DriverFixture.h"
#include "OdbcIniTestUtil.h"

namespace odbctest {

// UTF-16 text (the tests' driver-manager encoding), NUL-terminated.
inline std::vector<SQLWCHAR> W(const std::string& in_text)
{
    // Each char becomes one unit with no decoding, so test text should stay ASCII. "DSN=y" gives
    // six units; the last is the 0 that lets callers pass SQL_NTS as the length.
    std::vector<SQLWCHAR> text(in_text.begin(), in_text.end());
    text.push_back(0);
    return text;
}

// Reverses W for ASCII text. It stops at the first zero unit, so a buffer passed in must be
// terminated; a null pointer gives an empty string.
inline std::string N(const SQLWCHAR* in_text)
{
    std::string text;
    for (; in_text && *in_text; ++in_text)
        text.push_back(static_cast<char>(*in_text));
    return text;
}

// The SQLSTATEs of a handle's records, blank-separated.
inline std::string States(DiagManager& io_diagnostics)
{
    std::string states;
    // Record order is kept: two records 01004 and 01S00 would read "01004 01S00", and no records
    // give "".
    for (const Record& record : Records(io_diagnostics))
        states += (states.empty() ? "" : " ") + record.state;
    return states;
}

// What one connect call hands back. The length starts at -1, which is no valid length, so a call
// that leaves it alone can be told from one that reports 0.
struct ConnectResult {
    SQLRETURN code = 0;
    std::string out;
    SQLSMALLINT length = -1;
    std::string states;
};

// Each test starts with a fresh, unconnected m_connection, on which all the helpers act.
// Successive helper calls in one test therefore continue on the same connection state.
class ConnectTest : public DriverTest {
protected:
    void SetUp() override
    {
        // Keep the linked installer library in the program.
        ASSERT_NE(reinterpret_cast<void*>(&SQLGetPrivateProfileString), nullptr);
        DriverTest::SetUp();
        // The script is a global shared between tests; what an earlier test asked of the data
        // store must not carry over.
        g_script.Reset();
        // UID and Server have values of their own here, so a test can tell whether a setting came
        // from this entry or from its connection string.
        plenth_test::UseOdbcIni("[ODBC Data Sources]\ny=Plenth\n\n"
                                "[y]\nDriver=/nowhere/libplenth.so\nServer=db.example\nUID=fromfile\n"
                                "Token=filetoken\n\n[ODBC]\nTrace=No\n");
        Environment* environment = NewEnvironment();
        // ODBC wants the version declared on the environment before a connection is allocated from
        // it.
        SetVersion(*environment);
        m_connection = NewConnection(*environment);
        ASSERT_NE(nullptr, m_connection);
    }

    // in_bufferLength is only what the driver is told. The real buffer always holds 512 units, so
    // a smaller number provokes truncation and a larger one must not be passed.
    ConnectResult DriverConnect(const std::string& in_text,
                                SQLUSMALLINT in_completion = SQL_DRIVER_NOPROMPT,
                                SQLSMALLINT in_bufferLength = 512)
    {
        ConnectResult result;
        std::vector<SQLWCHAR> input = W(in_text);
        // Zero-filled, so that result.out is empty when the driver writes nothing.
        std::vector<SQLWCHAR> output(512, 0);
        result.code = m_connection->SQLDriverConnectW(nullptr, input.data(), SQL_NTS, output.data(),
                                                      in_bufferLength, &result.length, in_completion);
        result.out = N(output.data());
        // Read straight after the call, because the next ODBC call on this handle replaces its
        // records.
        result.states = States(m_connection->GetDiagManager());
        return result;
    }

    // One step of the browse dialogue, with the same 512-unit limit as DriverConnect. Calling it
    // again answers what the previous step asked for.
    ConnectResult Browse(const std::string& in_text, SQLSMALLINT in_bufferLength = 512)
    {
        ConnectResult result;
        std::vector<SQLWCHAR> input = W(in_text);
        std::vector<SQLWCHAR> output(512, 0);
        result.code = m_connection->SQLBrowseConnectW(input.data(), SQL_NTS, output.data(),
                                                      in_bufferLength, &result.length);
        result.out = N(output.data());
        result.states = States(m_connection->GetDiagManager());
        return result;
    }

    // A null argument stays null.
    SQLRETURN Connect(const char* in_dsn, const char* in_uid, const char* in_pwd)
    {
        // The three vectors live until the call returns. An empty argument still passes a pointer
        // to a terminator, which keeps it distinct from a null one.
        std::vector<SQLWCHAR> dsn = W(in_dsn ? in_dsn : "");
        std::vector<SQLWCHAR> uid = W(in_uid ? in_uid : "");
        std::vector<SQLWCHAR> pwd = W(in_pwd ? in_pwd : "");
        return m_connection->SQLConnectW(in_dsn ? dsn.data() : nullptr, SQL_NTS,
                                         in_uid ? uid.data() : nullptr, SQL_NTS,
                                         in_pwd ? pwd.data() : nullptr, SQL_NTS);
    }

    int StateNumber() { return m_connection->GetStateManager().GetCurrentState()->GetNumber(); }

    std::string ConnectionStringAttribute()
    {
        // SQLGetConnectAttr counts its buffer in bytes, hence sizeof, while the connect calls
        // above count characters.
        SQLWCHAR text[512] = {0};
        SQLINTEGER length = 0;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetConnectAttr(122, text, sizeof(text), &length))
            << States(m_connection->GetDiagManager());
        return N(text);
    }

    std::string DataSourceName()
    {
        SQLWCHAR text[128] = {0};
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS, m_connection->SQLGetInfoW(SQL_DATA_SOURCE_NAME, text, sizeof(text), &length));
        return N(text);
    }

    // Looks up a setting in g_script.lastConnect and returns "<missing>" for an absent key, so
    // that absence and an empty value stay distinguishable.
    std::string Master(const std::string& in_key)
    {
        const auto& settings = g_script.lastConnect;
        const auto found = settings.find(Talvik::Support::talvik_wstring(in_key));
        return found == settings.end()
                   ? "<missing>"
                   : found->second.GetWStringValue().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
    }

    Connection* m_connection = nullptr;
};

}  // namespace odbctest

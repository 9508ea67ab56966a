// A fixture over the test data store: environments made through the driver,
// freed with their connections at the end, and readers of diagnostic records.
#pragma once

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "Connection.h"
#include "DSIDriverSingleton.h"
#include "DiagManager.h"
#include "Driver.h"
#include "Environment.h"
#include "TestDataStore.h"

namespace odbctest {

using Talvik::ODBC::Connection;
using Talvik::ODBC::DiagManager;
using Talvik::ODBC::Driver;
using Talvik::ODBC::Environment;
using Talvik::Support::AutoPtr;


// Holds one diagnostic record after narrowing: the SQLSTATE in state and the message in text.
// Records reads the native code as well but does not keep it.
struct Record {
    std::string state;
    std::string text;
};

// Stops at a null character or after in_length units, whichever comes first, so unterminated
// buffers are accepted. The cast keeps one char of each unit, which preserves ASCII text and
// nothing beyond it.
inline std::string Narrow(const SQLWCHAR* in_text, size_t in_length)
{
    std::string out;
    for (size_t i = 0; i < in_length && in_text[i]; ++i)
        out += static_cast<char>(in_text[i]);
    return out;
}

// Record numbers start at 1. The list ends at the first number for which the call answers anything
// but SQL_SUCCESS, normally SQL_NO_DATA after the last record.
inline std::vector<Record> Records(DiagManager& io_diagnostics)
{
    std::vector<Record> out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {0};
        SQLWCHAR text[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (io_diagnostics.SQLGetDiagRecW(i, state, &native, text, 512, &length) != SQL_SUCCESS)
            return out;
        out.push_back(Record{Narrow(state, 5), Narrow(text, 512)});
    }
}

// Gives a state only if exactly one record exists. With none or two it gives "records: 0" or
// "records: 2", so a failed comparison shows the count.
inline std::string OneState(DiagManager& io_diagnostics)
{
    const std::vector<Record> records = Records(io_diagnostics);
    return records.size() == 1 ? records[0].state : "records: " + std::to_string(records.size());
}

inline void* Handle(uintptr_t in_value) { return reinterpret_cast<void*>(in_value); }

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_store.Reset();
        // TALVIKINI must be set to a writable path before the tests run. Truncating the file gives
        // each test the same two settings, written before it makes an environment.
        std::ofstream ini(std::getenv("TALVIKINI"), std::ios::binary | std::ios::trunc);
        ini << "[Driver]\nDRIVERMANAGERENCODING=UTF-16\nERRORMESSAGESPATH=" PLENTH_MESSAGES_DIR "\n";
    }

    // Frees every environment left and checks the driver went with the last.
    void TearDown() override
    {
        for (void* handle : m_environments)
            FreeEnvironment(handle);
        EXPECT_EQ(nullptr, Talvik::DSI::DSIDriverSingleton::GetDSIDriver());
    }

    // Notes the handle for TearDown and returns the object behind it, which the driver keeps:
    // callers must not delete it.
    Environment* NewEnvironment(void** out_handle = nullptr)
    {
        void* handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, Driver::GetDriver()->CreateEnvironment(&handle));
        m_environments.push_back(handle);
        if (out_handle)
            *out_handle = handle;
        return Driver::GetDriverUnchecked()->GetEnvironment(handle);
    }

    // Frees the environment's connections first; destroys the driver after the last.
    SQLRETURN FreeEnvironment(void* in_handle)
    {
        Environment* environment = Driver::GetDriverUnchecked()->GetEnvironment(in_handle);
        // The list is read afresh in each round because freeing the front connection changes it.
        // An unknown handle skips the loop, and the driver's own answer for it is returned.
        if (environment)
            while (environment->NumAssociatedConnections() != 0)
                environment->SQLFreeHandle(SQL_HANDLE_DBC,
                                           environment->GetConnections().front()->GetHandle());
        // Receives the driver when its last environment goes, so the driver is destroyed on
        // leaving this method, after its own FreeEnvironment has returned.
        AutoPtr<Driver> driver;
        const SQLRETURN code = Driver::GetDriverUnchecked()->FreeEnvironment(in_handle, driver);
        m_environments.erase(std::remove(m_environments.begin(), m_environments.end(), in_handle),
                             m_environments.end());
        return code;
    }

    // The version travels inside the pointer argument itself, hence the length 0. A failed
    // assertion leaves this helper, not the calling test.
    static void SetVersion(Environment& io_environment, SQLINTEGER in_version = SQL_OV_ODBC3)
    {
        ASSERT_EQ(SQL_SUCCESS, io_environment.SQLSetEnvAttr(
                                   SQL_ATTR_ODBC_VERSION,
                                   reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(in_version)), 0));
    }

    static Connection* NewConnection(Environment& io_environment, void** out_handle = nullptr)
    {
        void* handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, io_environment.SQLAllocHandle(SQL_HANDLE_DBC, nullptr, &handle));
        if (out_handle)
            *out_handle = handle;
        return Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(handle);
    }

    std::vector<void*> m_environments;
};

}  // namespace odbctest

// A data store for the ODBC layer's tests, made through the process's driver
// factory: a driver, environment and connection over the data-store bases
// whose failures and transaction calls a test controls and counts.
#pragma once

#include <atomic>
#include <fstream>
#include <string>

#include "AttributeData.h"
#include "DSIConnection.h"
#include "DSIDriver.h"
#include "DSIEnvironment.h"
#include "ErrorException.h"
#include "IWarningListener.h"
#include "LocalizableString.h"
#include "StartupFixture.h"

namespace odbctest {

// How the next data-store objects behave, and what they were asked to do.
struct DataStoreControl {
    bool failEnvironment = false;
    bool failConnection = false;
    bool failBegin = false;
    bool failCommit = false;
    bool warnOnCommit = false;
    std::atomic<int> begins{0};
    std::atomic<int> commits{0};
    std::atomic<int> rollbacks{0};
    std::atomic<int> driversDeleted{0};
    void Reset()
    {
        failEnvironment = failConnection = failBegin = failCommit = warnOnCommit = false;
        begins = commits = rollbacks = 0;
    }
};
extern DataStoreControl g_store;

inline Talvik::Support::ErrorException StoreError(const char* in_reason)
{
    return Talvik::Support::ErrorException(
        Talvik::Support::DIAG_GENERAL_ERROR,
        Talvik::Support::LocalizableDiagnosticBuilder(Talvik::Support::ODBC_ERROR,
                                                      Talvik::Support::talvik_wstring("GenErr1"))
            .AddParameter(Talvik::Support::talvik_wstring(in_reason))
            .Build(),
        -1, -1);
}

class StoreConnection : public Talvik::DSI::DSIConnection {
public:
    explicit StoreConnection(Talvik::DSI::IEnvironment* in_environment)
        : DSIConnection(in_environment, true)
    {
        // Transactions at any isolation, as the driver's server offers them.
        SetProperty(Talvik::DSI::DSI_CONN_TXN_CAPABLE,
                    Talvik::Support::AttributeData::MakeNewUInt16AttributeData(3));
    }
    Talvik::DSI::IStatement* CreateStatement() override { return nullptr; }
    void Disconnect() override {}
    void DoReset() override {}
    void BeginTransaction() override
    {
        ++g_store.begins;
        if (g_store.failBegin)
            throw StoreError("begin refused");
    }
    void Commit() override
    {
        ++g_store.commits;
        if (g_store.failCommit)
            throw StoreError("commit refused");
        if (g_store.warnOnCommit && GetWarningListener())
            GetWarningListener()->PostWarning(Talvik::Support::DIAG_GENERAL_WARNING,
                                              Talvik::Support::ODBC_ERROR,
                                              Talvik::Support::talvik_wstring("GenErr"), -1, -1);
    }
    void Rollback() override { ++g_store.rollbacks; }
};

class StoreEnvironment : public Talvik::DSI::DSIEnvironment {
public:
    explicit StoreEnvironment(Talvik::DSI::IDriver* in_driver) : DSIEnvironment(in_driver) {}
    Talvik::DSI::IConnection* CreateConnection() override
    {
        if (g_store.failConnection)
            throw StoreError("no connection today");
        return new StoreConnection(this);
    }
    using DSIEnvironment::CreateConnection;
};

class StoreDriver : public Talvik::DSI::DSIDriver {
public:
    ~StoreDriver() override { ++g_store.driversDeleted; }
    Talvik::DSI::IEnvironment* CreateEnvironment() override
    {
        if (g_store.failEnvironment)
            throw StoreError("no environment today");
        return new StoreEnvironment(this);
    }
    Talvik::Support::UtilityFactory* CreateUtilityFactory() override
    {
        return new startuptest::TestUtilityFactory();
    }
};

}  // namespace odbctest

// A data store for the ODBC layer's tests, made through the process's driver
// factory: a driver, environment and connection over the data-store bases
// whose failures and transaction calls a test controls and counts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "DSIConnection.h"
#include "DSIDriver.h"
#include "DSIEnvironment.h"
#include "ErrorException.h"
#include "IMessageSource.h"
#include "ISqlToCBulkConverterFactory.h"
#include "IWarningListener.h"
#include "LocalizableString.h"
#include "ODBCSemantics.h"
#include "StartupFixture.h"

namespace odbctest {

// How the next data-store objects behave, and what they were asked to do.
struct DataStoreControl {
    bool failEnvironment = false;
    bool failConnection = false;
    bool failBegin = false;
    bool failCommit = false;
    bool warnOnCommit = false;
    // Commit answers that the data source rolled the transaction back.
    bool rollBackOnCommit = false;
    std::atomic<int> begins{0};
    std::atomic<int> commits{0};
    std::atomic<int> rollbacks{0};
    std::atomic<int> driversDeleted{0};
    // Values the next driver gives properties 17 and 39 (negative: its defaults).
    int leadingZeroProperty = -1;
    int strtodProperty = -1;
    // The next driver's SQL_ASYNC_MODE (0: statements never run asynchronously).
    uint32_t asyncMode = 0;
    std::atomic<int> cancels{0};
    std::atomic<int> clearCancels{0};
    // What the next SetProperty of an application's attribute does.
    enum SetPropertyFault { NONE, BAD_ALLOC, OVERFLOW, BLOCK } setPropertyFault = NONE;
    // Connection properties read while this is set wait for Release().
    std::atomic<bool> blockGetProperty{false};
    // The driver's semantics answer that no length is known before the data.
    std::atomic<bool> lengthUnknown{false};
    // The semantics' SQLBindParameter post hook throws; the describe hooks
    // record their calls.
    bool failBindPostHook = false;
    std::vector<std::string> hookCalls;
    // Makes the data-store statements; none when unset.
    std::function<Talvik::DSI::IStatement*(Talvik::DSI::IConnection*)> makeStatement;
    // The next driver's log instead of its own, when set (Reset keeps it: a
    // test that sets it clears it).
    Talvik::Support::ILogger* driverLog = nullptr;
    // The next driver's message source instead of its own, when set (kept
    // by Reset like the log).
    Talvik::Support::IMessageSource* messageSource = nullptr;
    // The next driver's event handler (none by default, as the driver's own).
    Talvik::Support::ThreadEventHandler eventHandler = nullptr;

    // A blocked call says it arrived, then waits until released.
    void Block()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++blocked;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    void WaitUntilBlocked()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return blocked > 0; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

    void Reset()
    {
        failEnvironment = failConnection = failBegin = failCommit = warnOnCommit = false;
        rollBackOnCommit = false;
        begins = commits = rollbacks = cancels = clearCancels = 0;
        setPropertyFault = NONE;
        blockGetProperty = false;
        lengthUnknown = false;
        makeStatement = nullptr;
        failBindPostHook = false;
        hookCalls.clear();
        leadingZeroProperty = strtodProperty = -1;
        asyncMode = 0;
        eventHandler = nullptr;
        blocked = 0;
        released = false;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int blocked = 0;
    bool released = false;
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
        SetProperty(Talvik::DSI::DSI_CONN_CURRENT_CATALOG,
                    Talvik::Support::AttributeData::MakeNewWStringAttributeData(
                        Talvik::Support::talvik_wstring("plenth_catalog")));
    }
    Talvik::DSI::IStatement* CreateStatement() override
    {
        return g_store.makeStatement ? g_store.makeStatement(this) : nullptr;
    }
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
        if (g_store.rollBackOnCommit)
            throw Talvik::Support::ErrorException(
                Talvik::Support::DIAG_TRANSACTION_ROLLED_BACK,
                Talvik::Support::LocalizableDiagnosticBuilder(Talvik::Support::ODBC_ERROR,
                                                              Talvik::Support::talvik_wstring("GenErr1"))
                    .AddParameter(Talvik::Support::talvik_wstring("rolled back instead"))
                    .Build(),
                -1, -1);
        if (g_store.warnOnCommit && GetWarningListener())
            GetWarningListener()->PostWarning(Talvik::Support::DIAG_GENERAL_WARNING,
                                              Talvik::Support::ODBC_ERROR,
                                              Talvik::Support::talvik_wstring("GenErr"), -1, -1);
    }
    void Rollback() override { ++g_store.rollbacks; }
    void OnCancel() override { ++g_store.cancels; }
    void ClearCancel() override { ++g_store.clearCancels; }

    // Faults only for values an application sets, after construction.
    void SetProperty(Talvik::DSI::DSIConnPropertyKey in_key,
                     Talvik::Support::AttributeData* in_value) override
    {
        if (m_built) {
            switch (g_store.setPropertyFault) {
            case DataStoreControl::BAD_ALLOC:
                delete in_value;
                throw std::bad_alloc();
            case DataStoreControl::OVERFLOW:
                delete in_value;
                throw std::overflow_error("counter overflow in the data store");
            case DataStoreControl::BLOCK:
                g_store.Block();
                break;
            case DataStoreControl::NONE:
                break;
            }
        }
        DSIConnection::SetProperty(in_key, in_value);
    }
    Talvik::Support::AttributeData* GetProperty(Talvik::DSI::DSIConnPropertyKey in_key) override
    {
        if (g_store.blockGetProperty)
            g_store.Block();
        return DSIConnection::GetProperty(in_key);
    }
    void MarkBuilt() { m_built = true; }
    // The bulk converter factory handed out from now on (owned).
    void SetBulkConverterFactory(Talvik::DSI::ISqlToCBulkConverterFactory* in_factory)
    {
        m_bulkConverterFactory.Reset(in_factory);
    }

private:
    bool m_built = false;
};

class StoreEnvironment : public Talvik::DSI::DSIEnvironment {
public:
    explicit StoreEnvironment(Talvik::DSI::IDriver* in_driver) : DSIEnvironment(in_driver) {}
    Talvik::DSI::IConnection* CreateConnection() override
    {
        if (g_store.failConnection)
            throw StoreError("no connection today");
        StoreConnection* connection = new StoreConnection(this);
        connection->MarkBuilt();
        return connection;
    }
    using DSIEnvironment::CreateConnection;
};

class StoreSemantics : public Talvik::DSI::ODBCSemantics {
public:
    void SqlBindParameterPostHook(Talvik::DSI::IStatement&, uint16_t, Talvik::DSI::DSIParameterType,
                                  int16_t, int16_t, uint32_t, int16_t, bool, int32_t,
                                  Talvik::Support::SqlTypeMetadata&,
                                  Talvik::Support::SqlCTypeMetadata&) override
    {
        if (g_store.failBindPostHook)
            throw StoreError("bind refused");
    }
    void OnSqlDescribeParamReturnsZeroSize(Talvik::DSI::IStatement&) const override
    {
        g_store.hookCalls.push_back("zero");
    }
    void SQLDescribeParamPostHook(Talvik::DSI::IStatement&, uint16_t, int16_t*, unsigned long*,
                                  int16_t*, int16_t*, const Talvik::Support::SqlTypeMetadata&) override
    {
        g_store.hookCalls.push_back("post");
    }
    bool IsLengthKnown(const Talvik::Support::SqlTypeMetadata&) override
    {
        return !g_store.lengthUnknown;
    }
};

class StoreDriver : public Talvik::DSI::DSIDriver {
public:
    // Statements run asynchronously only when the control says so.
    StoreDriver()
    {
        SetProperty(Talvik::DSI::DSI_DRIVER_ASYNC_MODE,
                    Talvik::Support::AttributeData::MakeNewUInt32AttributeData(g_store.asyncMode));
        if (g_store.leadingZeroProperty >= 0)
            SetProperty(17, Talvik::Support::AttributeData::MakeNewUInt32AttributeData(
                                g_store.leadingZeroProperty));
        if (g_store.strtodProperty >= 0)
            SetProperty(39, Talvik::Support::AttributeData::MakeNewUInt32AttributeData(
                                g_store.strtodProperty));
    }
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
    Talvik::DSI::ODBCSemantics* CreateODBCSemantics() override { return new StoreSemantics(); }
    Talvik::Support::ThreadEventHandler GetEventHandler() override { return g_store.eventHandler; }
    Talvik::Support::ILogger* GetDriverLog() override
    {
        return g_store.driverLog ? g_store.driverLog : DSIDriver::GetDriverLog();
    }
    Talvik::Support::SharedPtr<Talvik::Support::IMessageSource> GetMessageSource() override
    {
        if (g_store.messageSource)
            return Talvik::Support::SharedPtr<Talvik::Support::IMessageSource>(g_store.messageSource);
        return DSIDriver::GetMessageSource();
    }
};

}  // namespace odbctest

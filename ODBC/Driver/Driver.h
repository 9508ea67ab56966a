// Driver: the one process-wide object behind every ODBC handle. It starts the
// data-store layer at the first environment allocation, owns the handle maps
// and the environments, and shuts the data-store layer down when it is
// destroyed after the last environment was freed.
#pragma once

#include <sqltypes.h>

#include <atomic>
#include <vector>

#include "AutoPtr.h"
#include "CriticalSection.h"
#include "HandleMap.h"
#include "TalvikAssert.h"
#include "Thread.h"

namespace Talvik {
namespace Support {
class ILogger;
}  // namespace Support
namespace DSI {
class ODBCSemantics;
}  // namespace DSI

namespace ODBC {

class Driver {
public:
    ~Driver();

    // The driver, created on first use; a failing construction leaves no driver.
    static Driver* GetDriver();
    // The driver without creating it or locking; stops the process when there is none.
    // Inline, as HasDriver: every export asks, most of them more than once.
    static Driver* GetDriverUnchecked()
    {
        Driver* driver = s_published->load();
        TALVIK_ASSERT(driver);
        return driver;
    }
    // Whether the driver exists now, without creating it (a snapshot).
    static bool HasDriver() { return nullptr != s_published->load(); }
    // Takes the driver out of its holder; the caller destroys it. It must
    // exist and own no environment.
    static Support::AutoPtr<Driver> TakeDriver();

    // Statement allocation and freeing skip the connection lock.
    static bool s_allowIncreasedStmtConc;

    // SQL_SUCCESS, or SQL_ERROR (logged) with *out_handle untouched.
    SQLRETURN CreateEnvironment(SQLHANDLE* out_handle);
    // SQL_INVALID_HANDLE for a handle that is no environment. An environment
    // that still owns connections is refused with HY010 on its diagnostics.
    // Freeing the last environment moves the driver into out_driver.
    SQLRETURN FreeEnvironment(SQLHANDLE in_handle, Support::AutoPtr<Driver>& out_driver);

    void* GenerateStatementHandle();
    void* GenerateDescriptorHandle();
    // in_count descriptor handles under one hold of the generator's lock.
    void GenerateDescriptorHandles(void** out_handles, size_t in_count);
    // Gives back descriptor handles generated and never registered.
    void GiveBackDescriptorHandles(void* const* in_handles, size_t in_count);
    void* RegisterEnvironment(Environment* in_environment);
    void* RegisterConnection(Connection* in_connection);
    void RegisterStatement(void* in_handle, Statement* in_statement);
    void RegisterAppDescriptor(void* in_handle, AppDescriptor* in_descriptor);
    void RegisterImplDescriptor(void* in_handle, Descriptor* in_descriptor);
    Environment* GetEnvironment(void* in_handle);
    AppDescriptor* GetAppDescriptor(void* in_handle);
    // Implementation descriptors first, then application descriptors; null when neither holds it.
    Descriptor* GetDescriptor(void* in_handle);
    void UnregisterEnvironment(void* in_handle);
    void UnregisterConnection(void* in_handle);
    void UnregisterStatement(void* in_handle);
    void UnregisterAppDescriptor(void* in_handle);
    void UnregisterImplDescriptor(void* in_handle);
    // A statement's own descriptors (any may be null), their values given
    // back under one hold of the generator's lock once every slot is vacated.
    void UnregisterImplicitDescriptors(void* in_ipd, void* in_ird, void* in_apd, void* in_ard);

    ConnectionHandleMap& GetConnectionHandleMap() { return m_connectionHandleMap; }
    StatementHandleMap& GetStatementHandleMap() { return m_statementHandleMap; }
    // A call's lookup of a descriptor (implementation descriptors first):
    // the object with io_hold held on its handle's slot, or null with none
    // held (HandleMap::Enter). A descriptor's handle is removed, and its
    // holds ended, before the descriptor goes.
    Descriptor* EnterDescriptor(void* in_handle, HandleSlotHold& io_hold);

    Support::ILogger* GetDSILog() { return m_dsiLog; }
    DSI::ODBCSemantics& GetSemantics()
    {
        TALVIK_ASSERT(!m_odbcSemantics.IsNull());
        return *m_odbcSemantics;
    }
    Support::ThreadEventHandler GetEventHandler() { return m_eventHandler; }
    size_t GetEnvironmentCount() const { return m_environments.size(); }

private:
    friend class DriverSingleton;
    Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    void Initialize();
    void InitializeSingletons();
    void DestroySingletons();
    void LogStartupFailure();
    void RemoveEnvironment(Environment* in_environment);

    Support::CriticalSection m_criticalSection;
    Support::ILogger* m_dsiLog;
    Support::AutoPtr<DSI::ODBCSemantics> m_odbcSemantics;
    Support::ThreadEventHandler m_eventHandler;
    HandleGenerator<void*> m_handleGenerator;
    StatementHandleMap m_statementHandleMap;
    ConnectionHandleMap m_connectionHandleMap;
    EnvironmentHandleMap m_environmentHandleMap;
    ImplDescriptorHandleMap m_implDescriptorHandleMap;
    AppDescriptorHandleMap m_appDescriptorHandleMap;
    std::vector<Environment*> m_environments;  // owned, in creation order
    // The first environment took a security reference and started the task pool.
    bool m_startedServices;

    // The holder's published pointer (DriverSingleton), set while the library
    // loads, before any export runs. Every call reads it: on a cache line of
    // its own, so that no global written beside it (a seed, a count) takes
    // the line from the calls of other threads.
    alignas(64) static const std::atomic<Driver*>* const s_published;
};

}  // namespace ODBC
}  // namespace Talvik

/*
 * Brings the process-wide driver up, keeps its environments and handle maps, and takes it down
 * again. GetDriver builds the object through s_driverSingleton; the constructor starts the
 * data-store layer and copies its settings into process-wide flags. CreateEnvironment and
 * FreeEnvironment change the environment list under m_criticalSection, and the first environment
 * also starts the security and thread pool services. Freeing the last environment hands the driver
 * itself to the caller, whose destruction of it stops those services and the data-store layer. The
 * remaining methods pass handles to the maps, which all draw on one handle generator.
 */
#include "Driver.h"

#include <sql.h>

#include <cstdlib>
#include <ctime>
#include <new>
#include <thread>

#include "AttributeData.h"
#include "AppDescriptor.h"
#include "ConnectionState.h"
#include "DMCharacteristics.h"
#include "DSIDriverSingleton.h"
#include "DiagManager.h"
#include "DriverSingleton.h"
#include "EncodingInfo.h"
#include "Environment.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "ODBCIniReader.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "Platform.h"
#include "SharedSingletonManager.h"
#include "SingletonWrapperT.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikSecurity.h"
#include "ThreadPool.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "talvik_wstring.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::SingletonWrapperT;

// Stays false until Initialize reads the data-store property, and so also when start-up fails
// before that point.
bool Driver::s_allowIncreasedStmtConc = false;

namespace {

const char* const FILE_NAME = "Driver/Driver.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "Driver";

DriverSingleton s_driverSingleton;

// True exactly when the data-store driver property holds 1.
bool PropertyIsOne(DSI::IDriver& in_driver, DSI::DSIDriverPropertyKey in_key)
{
    // A property the data store does not supply (null) counts as off, and so does a value such as
    // 2.
    const Support::AttributeData* value = in_driver.GetProperty(in_key);
    return value && value->GetUInt32Value() == 1;
}

}  // namespace

// Must stay below s_driverSingleton: statics of one source file are initialised in the order of
// their definitions, and this one calls a method of that object.
alignas(64) const std::atomic<Driver*>* const Driver::s_published = s_driverSingleton.Published();

bool DriverSingleton::HasInstance()
{
    // A snapshot either way: the published pointer is read without the lock,
    // as GetInstance() reads it (every export asks, most of them twice).
    return HasInstanceLocked();
}

Driver* DriverSingleton::TakeInstance()
{
    // The check and the removal share one hold of the lock, so of two concurrent callers only one
    // can receive the driver; the other finds none and aborts.
    Support::CriticalSectionLock lock(m_criticalSection);
    if (!HasInstanceLocked())
        TALVIK_ABORT("Assertion Failed: %s", "HasInstance()");
    return TakeInstanceLocked();
}

// Driver's constructor is private and is reached here through the friend declaration. If it
// throws, no pointer is returned.
Driver* DriverSingleton::DoCreateInstance() { return new Driver(); }

// The handle maps are built on m_handleGenerator, which the class therefore declares before them:
// it is constructed first and destroyed last. A data-store start-up failure is caught and logged
// in Initialize rather than thrown, so a driver can exist whose m_odbcSemantics is empty.
Driver::Driver()
    : m_dsiLog(nullptr),
      m_eventHandler(nullptr),
      m_statementHandleMap(m_handleGenerator),
      m_connectionHandleMap(m_handleGenerator),
      m_environmentHandleMap(m_handleGenerator),
      m_implDescriptorHandleMap(m_handleGenerator),
      m_appDescriptorHandleMap(m_handleGenerator),
      m_startedServices(false)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Initialize();
}

Driver* Driver::GetDriver() { return s_driverSingleton.GetInstance(); }


Support::AutoPtr<Driver> Driver::TakeDriver()
{
    Support::AutoPtr<Driver> result(s_driverSingleton.TakeInstance());
    TALVIK_ASSERT(result->m_environments.empty());
    return result;
}

void Driver::InitializeSingletons()
{
    // The order decides where a failure is reported. If this call throws, m_dsiLog is still null
    // and LogStartupFailure writes to standard error; once the log is fetched, a failure in
    // CreateSingletons can go to the data store's own log.
    DSI::SharedSingletonManager::Initialize(false);
    m_dsiLog = DSI::DSIDriverSingleton::GetDSIDriver()->GetDriverLog();
    ConnectionState::CreateSingletons();
}

void Driver::Initialize()
{
    // Two levels of handling: the inner one recovers from a StartupInitException when a data-store
    // driver is installed, while the outer one ends start-up on any other exception, including one
    // thrown during that recovery.
    DSI::IDriver* dsiDriver = nullptr;
    try {
        try {
            InitializeSingletons();
        } catch (const Support::StartupInitException&) {
            // The data-store driver stays installed; start-up goes on with it,
            // its semantics and event callback included, so that no later
            // call finds the semantics missing.
            LogStartupFailure();
            // Without a data-store driver there is nothing to read settings from, so the
            // semantics, the event handler and the flags below keep their initial values.
            if (!DSI::DSIDriverSingleton::GetDSIDriver())
                return;
            // Makes up for the steps that InitializeSingletons did not reach when its first call
            // threw.
            m_dsiLog = DSI::DSIDriverSingleton::GetDSIDriver()->GetDriverLog();
            ConnectionState::CreateSingletons();
        }
        dsiDriver = DSI::DSIDriverSingleton::GetDSIDriver();
        // The driver owns the semantics object from here on; DestroySingletons releases it before
        // the data-store layer is shut down.
        m_odbcSemantics.Attach(dsiDriver->CreateODBCSemantics());
        m_eventHandler = dsiDriver->GetEventHandler();
    } catch (...) {
        LogStartupFailure();
        return;
    }

    using Support::ConversionUtilities;
    // dsiDriver is not null here, since both ways out of the inner try have already used or
    // checked it. The flags are static, so they apply to the whole process and not to one
    // connection.
    ConversionUtilities::s_keepNumstringLeadingZero = PropertyIsOne(*dsiDriver, 17);
    ConversionUtilities::s_numstringTruncateZero = PropertyIsOne(*dsiDriver, 27);
    ConversionUtilities::s_padIntervalLeadingField = PropertyIsOne(*dsiDriver, 21);
    ConversionUtilities::s_keepZeroTimestampFraction = PropertyIsOne(*dsiDriver, 25);
    ConversionUtilities::s_keepZeroTimeFraction = PropertyIsOne(*dsiDriver, 26);
    ConversionUtilities::s_UseStdlibStrtod = PropertyIsOne(*dsiDriver, 39);
    s_allowIncreasedStmtConc = PropertyIsOne(*dsiDriver, 29);

    using Support::EncodingInfo;
    using Support::talvik_wstring;
    TALVIK_LOG_INFO(m_dsiLog, FILE_NAME, NS, CLS, "Initialize", "Default Database CHAR Encoding: %s",
                    EncodingInfo::GetEncodingName(talvik_wstring::s_databaseCharEncoding));
    TALVIK_LOG_INFO(m_dsiLog, FILE_NAME, NS, CLS, "Initialize", "Default Database WCHAR Encoding: %s",
                    EncodingInfo::GetEncodingName(talvik_wstring::s_databaseWCharEncoding));
    TALVIK_LOG_INFO(m_dsiLog, FILE_NAME, NS, CLS, "Initialize", "Driver ANSI CHAR Encoding: %s",
                    EncodingInfo::GetEncodingName(talvik_wstring::s_appCharEncoding));
    TALVIK_LOG_INFO(m_dsiLog, FILE_NAME, NS, CLS, "Initialize", "Driver Manager WCHAR Encoding: %s",
                    EncodingInfo::GetEncodingName(talvik_wstring::s_driverManagerEncoding));
    if (SingletonWrapperT<Support::DMCharacteristics>::HasInstance()) {
        const Support::DMCharacteristics* dm =
            SingletonWrapperT<Support::DMCharacteristics>::GetInstance();
        TALVIK_LOG_INFO(m_dsiLog, FILE_NAME, NS, CLS, "Initialize", "Detected Driver Manager: %s, %s",
                        dm->GetDMName().c_str(), dm->GetDMVersion().c_str());
    }
    if (Support::Platform::s_platform)
        TALVIK_LOG_INFO(m_dsiLog, FILE_NAME, NS, CLS, "Initialize", "Locale name: %s",
                        Support::Platform::s_platform->GetLocaleName()
                            .GetAsAnsiString(Support::ENC_UTF_8)
                            .c_str());
    // The build's own word size rather than a fixed "32-bit": the driver is
    // built for x86_64 too, where a fixed text would misreport the build in
    // every log; a 32-bit build still writes "Bitness: 32-bit".
    if (m_dsiLog)
        m_dsiLog->LogInfo(NS, CLS, "Initialize", "Bitness: %d-bit",
                          static_cast<int>(sizeof(void*) * 8));
}

// Called inside a catch handler.
void Driver::LogStartupFailure()
{
    // Both ways of reporting read the exception being handled, hence the need for an active
    // handler. An error while logging is swallowed so that the caller's recovery can go on.
    if (m_dsiLog) {
        try {
            Support::ErrorException::LogCurrentException(m_dsiLog, FILE_NAME, NS, CLS, "Initialize",
                                                         __LINE__);
        } catch (...) {
        }
        return;
    }
    Support::Platform::SetLogToStdErr(true);
    std::string line("[ODBC] Driver initialization error: ");
    Support::EncodingType encoding = Support::talvik_wstring::s_appCharEncoding;
    // The value -1 marks an ANSI encoding that was not set yet. The line then reads "[ODBC] Driver
    // initialization error: ", the two explanatory sentences and the message in UTF-8; with an
    // encoding set, the message follows the prefix directly.
    if (encoding == static_cast<Support::EncodingType>(-1)) {
        line += "Initialization failed before the ANSI character encoding was set. ";
        line += "Therefore the driver cannot print the error message properly: ";
        encoding = Support::ENC_UTF_8;
    }
    // If the message cannot be fetched or converted, the text gathered so far is still printed.
    try {
        line += Support::ErrorException::GetCurrentExceptionMessage().GetAsAnsiString(encoding);
    } catch (...) {
    }
    Support::Platform::LogToStdErr(line);
}

// Deletes no environments: TakeDriver asserts that the list is empty before it gives the driver
// away.
Driver::~Driver()
{
    // A destructor is noexcept by default, so an exception leaving it would end the process; it is
    // traced here instead.
    try {
        // Undoes the start made by the first environment in reverse order: the pool stops before
        // the security reference is released. A driver that never completed that start skips both.
        if (m_startedServices) {
            if (SingletonWrapperT<Support::ThreadPool>::HasInstance())
                SingletonWrapperT<Support::ThreadPool>::GetInstance()->Stop();
            if (SingletonWrapperT<Support::TalvikSecurity>::HasInstance())
                SingletonWrapperT<Support::TalvikSecurity>::GetInstance()->ReleaseRefAPI();
        }
        ODBCIniReader::UnloadODBCInstLib();
        DestroySingletons();
    } catch (...) {
        try {
            const std::string text =
                Support::ErrorException::GetCurrentExceptionMessage().GetAsAnsiString(
                    Support::ENC_UTF_8);
            TALVIK_TRACE(1, "Uncaught Exception in Driver Destructor: %s", text.c_str());
        } catch (...) {
            TALVIK_TRACE(1, "An Error Occurred During Driver Destruction.");
        }
    }
}

void Driver::DestroySingletons()
{
    // The semantics object was created by the data-store driver, so it has to go while that layer
    // is still up.
    m_odbcSemantics.Reset();
    // A start-up that failed before the data-store layer counted leaves nothing to undo.
    if (m_dsiLog || DSI::DSIDriverSingleton::GetDSIDriver())
        DSI::SharedSingletonManager::Uninitialize();
    ConnectionState::DestroySingletons();
}

SQLRETURN Driver::CreateEnvironment(SQLHANDLE* out_handle)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_dsiLog, FILE_NAME, NS, CLS, "CreateEnvironment");
    Support::CriticalSectionLock lock(m_criticalSection);
    // These three variables record how far the call got, so that the handler at the end undoes
    // just the steps that were completed. The lock is held throughout, rollback included.
    Environment* environment = nullptr;
    bool appended = false;
    bool startedServices = false;
    try {
        Support::AutoPtr<DSI::IEnvironment> dsiEnvironment(
            DSI::DSIDriverSingleton::GetDSIDriver()->CreateEnvironment());
        if (dsiEnvironment.IsNull())
            TALVIK_THROW(ODBCInternalException(
                Support::talvik_wstring("GenErr1"),
                {Support::talvik_wstring("The data store made no environment.")}));
        environment = new Environment(dsiEnvironment.Detach());
        // The data-store environment now holds a pointer into the Environment object, to its
        // diagnostics manager.
        environment->GetDSIEnvironment()->RegisterWarningListener(&environment->GetDiagManager());
        environment->GetDSIEnvironment()->SetProperty(
            4, Support::AttributeData::MakeNewInt32AttributeData(0));
        // Only the first environment gets here: for a second one the list already has an entry and
        // m_startedServices is true.
        if (m_environments.empty() && !m_startedServices) {
            SingletonWrapperT<Support::TalvikSecurity>::GetInstance()->AddRefAPI();
            startedServices = true;
            try {
                SingletonWrapperT<Support::ThreadPool>::GetInstance()->Start();
            } catch (...) {
                // Start failed, so the reference taken just above is returned here. Clearing
                // startedServices keeps the outer handler from releasing it a second time and from
                // stopping a pool that did not start.
                SingletonWrapperT<Support::TalvikSecurity>::GetInstance()->ReleaseRefAPI();
                startedServices = false;
                throw;
            }
            m_startedServices = true;
        }
        // The list entry comes before the handle, so a throwing AddEnvironment leaves an entry to
        // take back; appended tells the handler so.
        m_environments.push_back(environment);
        appended = true;
        *out_handle = m_environmentHandleMap.AddEnvironment(environment);
        return SQL_SUCCESS;
    } catch (...) {
        // A failure to log must not prevent the rollback below.
        try {
            Support::ErrorException::LogCurrentException(m_dsiLog, FILE_NAME, NS, CLS,
                                                         "CreateEnvironment", __LINE__);
        } catch (...) {
        }
        // The lock has been held since the push, so the last entry is this call's environment.
        if (appended)
            m_environments.pop_back();
        // If the first environment fails at AddEnvironment, the pop leaves the list empty, both
        // services are stopped and the next call starts them afresh. If a second environment
        // fails, startedServices is false and the services keep running for the first.
        if (startedServices && m_environments.empty()) {
            SingletonWrapperT<Support::ThreadPool>::GetInstance()->Stop();
            SingletonWrapperT<Support::TalvikSecurity>::GetInstance()->ReleaseRefAPI();
            m_startedServices = false;
        }
        // Still null when the failure came before the Environment was built, and deleting null
        // does nothing.
        delete environment;
        return SQL_ERROR;
    }
}

SQLRETURN Driver::FreeEnvironment(SQLHANDLE in_handle, Support::AutoPtr<Driver>& out_driver)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_dsiLog, FILE_NAME, NS, CLS, "FreeEnvironment");
    Support::CriticalSectionLock lock(m_criticalSection);
    Environment* environment = m_environmentHandleMap.MapEnvironmentHandle(in_handle);
    if (!environment)
        return SQL_INVALID_HANDLE;
    // The ODBC state table refuses to free an environment that owns connections,
    // whose handles would otherwise stay resolvable.
    if (environment->NumAssociatedConnections() != 0) {
        DiagManager& diagnostics = environment->GetDiagManager();
        // Earlier records are dropped first, so the function sequence error stands alone on the
        // environment.
        diagnostics.Clear();
        diagnostics.PostError(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR,
                              Support::talvik_wstring("FuncSeqErr"), -1, -1);
        return SQL_ERROR;
    }
    // The handle leaves the map before the object is deleted, so that a later lookup cannot
    // resolve it to freed memory.
    RemoveEnvironment(environment);
    m_environmentHandleMap.RemoveEnvironment(in_handle);
    delete environment;
    // The lock above belongs to this very driver and is released only on return. Moving the driver
    // into the caller's pointer keeps it alive until then; destroying it here would destroy a
    // critical section that is still held.
    if (m_environments.empty())
        out_driver = TakeDriver();
    return SQL_SUCCESS;
}

// Expects m_criticalSection to be held. It drops the pointer without deleting the environment, and
// an environment not in the list changes nothing.
void Driver::RemoveEnvironment(Environment* in_environment)
{
    for (auto it = m_environments.begin(); it != m_environments.end(); ++it) {
        if (*it == in_environment) {
            m_environments.erase(it);
            // Erasing invalidates the iterator, so the loop must not continue.
            return;
        }
    }
}

// Uses the member m_dsiLog by name, so it works only inside Driver's non-static methods.
#define TALVIK_DRIVER_TRACE_ENTRY(fn) TALVIK_LOG_FUNCTION_ENTRANCE(m_dsiLog, FILE_NAME, NS, CLS, fn)

// Statement and descriptor handles are generated first and bound to their object later by the
// matching Register method, whereas environments and connections receive theirs on being
// registered. From here to the end of the class, no method takes m_criticalSection.
void* Driver::GenerateStatementHandle()
{
    TALVIK_DRIVER_TRACE_ENTRY("GenerateStatementHandle");
    return m_statementHandleMap.GenerateStatementHandle();
}

void* Driver::GenerateDescriptorHandle()
{
    TALVIK_DRIVER_TRACE_ENTRY("GenerateDescriptorHandle");
    return m_appDescriptorHandleMap.GenerateDescriptorHandle();
}

void Driver::GenerateDescriptorHandles(void** out_handles, size_t in_count)
{
    TALVIK_DRIVER_TRACE_ENTRY("GenerateDescriptorHandles");
    // Goes straight to the shared generator because the values belong to no map yet: one batch can
    // serve descriptors of both the implementation and the application map.
    m_handleGenerator.GenerateHandles(out_handles, in_count);
}

void Driver::GiveBackDescriptorHandles(void* const* in_handles, size_t in_count)
{
    TALVIK_DRIVER_TRACE_ENTRY("GiveBackDescriptorHandles");
    // Touches the generator only. A registered handle needs its Unregister method instead, or its
    // map entry would remain.
    m_handleGenerator.RemoveHandles(in_handles, in_count);
}

void* Driver::RegisterEnvironment(Environment* in_environment)
{
    TALVIK_DRIVER_TRACE_ENTRY("RegisterEnvironment");
    return m_environmentHandleMap.AddEnvironment(in_environment);
}

void* Driver::RegisterConnection(Connection* in_connection)
{
    TALVIK_DRIVER_TRACE_ENTRY("RegisterConnection");
    return m_connectionHandleMap.AddConnection(in_connection);
}

void Driver::RegisterStatement(void* in_handle, Statement* in_statement)
{
    TALVIK_DRIVER_TRACE_ENTRY("RegisterStatement");
    m_statementHandleMap.AddStatement(in_handle, in_statement);
}

void Driver::RegisterAppDescriptor(void* in_handle, AppDescriptor* in_descriptor)
{
    TALVIK_DRIVER_TRACE_ENTRY("RegisterAppDescriptor");
    m_appDescriptorHandleMap.AddDescriptor(in_handle, in_descriptor);
}

void Driver::RegisterImplDescriptor(void* in_handle, Descriptor* in_descriptor)
{
    TALVIK_DRIVER_TRACE_ENTRY("RegisterImplDescriptor");
    m_implDescriptorHandleMap.AddDescriptor(in_handle, in_descriptor);
}

Environment* Driver::GetEnvironment(void* in_handle)
{
    TALVIK_DRIVER_TRACE_ENTRY("GetEnvironment");
    return m_environmentHandleMap.MapEnvironmentHandle(in_handle);
}

// Searches the application map alone, so the handle of an implementation descriptor is not found
// here although GetDescriptor finds it.
AppDescriptor* Driver::GetAppDescriptor(void* in_handle)
{
    TALVIK_DRIVER_TRACE_ENTRY("GetAppDescriptor");
    return m_appDescriptorHandleMap.MapDescriptorHandle(in_handle);
}

Descriptor* Driver::GetDescriptor(void* in_handle)
{
    TALVIK_DRIVER_TRACE_ENTRY("GetDescriptor");
    if (Descriptor* descriptor = m_implDescriptorHandleMap.MapDescriptorHandle(in_handle))
        return descriptor;
    return m_appDescriptorHandleMap.MapDescriptorHandle(in_handle);
}

Descriptor* Driver::EnterDescriptor(void* in_handle, HandleSlotHold& io_hold)
{
    // A miss in the first map leaves io_hold holding nothing, so the same object can be passed to
    // the second. Unlike GetDescriptor, this lookup writes no entrance trace.
    if (Descriptor* descriptor = m_implDescriptorHandleMap.EnterDescriptorHandle(in_handle, io_hold))
        return descriptor;
    return m_appDescriptorHandleMap.EnterDescriptorHandle(in_handle, io_hold);
}

// Removes the handle only; the environment stays in m_environments and is not deleted, which is
// FreeEnvironment's work.
void Driver::UnregisterEnvironment(void* in_handle)
{
    TALVIK_DRIVER_TRACE_ENTRY("UnregisterEnvironment");
    m_environmentHandleMap.RemoveEnvironment(in_handle);
}

void Driver::UnregisterConnection(void* in_handle)
{
    TALVIK_DRIVER_TRACE_ENTRY("UnregisterConnection");
    m_connectionHandleMap.RemoveConnection(in_handle);
}

void Driver::UnregisterStatement(void* in_handle)
{
    TALVIK_DRIVER_TRACE_ENTRY("UnregisterStatement");
    m_statementHandleMap.RemoveStatement(in_handle);
}

void Driver::UnregisterAppDescriptor(void* in_handle)
{
    TALVIK_DRIVER_TRACE_ENTRY("UnregisterAppDescriptor");
    m_appDescriptorHandleMap.RemoveDescriptor(in_handle);
}

void Driver::UnregisterImplDescriptor(void* in_handle)
{
    TALVIK_DRIVER_TRACE_ENTRY("UnregisterImplDescriptor");
    m_implDescriptorHandleMap.RemoveDescriptor(in_handle);
}

void Driver::UnregisterImplicitDescriptors(void* in_ipd, void* in_ird, void* in_apd, void* in_ard)
{
    TALVIK_DRIVER_TRACE_ENTRY("UnregisterImplicitDescriptors");
    // Each handle must be vacated in the map it was registered in: IPD and IRD in the
    // implementation map, APD and ARD in the application map.
    if (in_ipd)
        m_implDescriptorHandleMap.VacateDescriptor(in_ipd);
    if (in_ird)
        m_implDescriptorHandleMap.VacateDescriptor(in_ird);
    if (in_apd)
        m_appDescriptorHandleMap.VacateDescriptor(in_apd);
    if (in_ard)
        m_appDescriptorHandleMap.VacateDescriptor(in_ard);
    // The values go back only now, so that none of them can be given out again while its old slot
    // is still occupied. Null arguments keep their place in the array, so the count is 4 even for
    // a statement with fewer descriptors.
    void* const handles[] = {in_ipd, in_ird, in_apd, in_ard};
    m_handleGenerator.RemoveHandles(handles, 4);
}

}  // namespace ODBC
}  // namespace Talvik

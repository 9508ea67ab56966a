/*
 * Brings the process-wide singletons up on the first Initialize and takes them down on the last
 * matching Uninitialize. A counter under a lock pairs the calls, while InitializeFirst does the
 * real work in dependency order: platform, settings, driver, thread pool, security, encodings,
 * value model. If a step throws, a local guard runs the same TearDown that Uninitialize uses. A
 * bad encoding setting is treated differently: start-up completes first and the exception is
 * thrown afterwards.
 */
#include "SharedSingletonManager.h"

#include <exception>

#include "AttributeData.h"
#include "AutoPtr.h"
#include "CriticalSection.h"
#include "DMCharacteristics.h"
#include "DSIDriverFactory.h"
#include "DSIDriverSingleton.h"
#include "IDriver.h"
#include "ILogger.h"
#include "Platform.h"
#include "SingletonWrapperT.h"
#include "StepUtilities.h"
#include "SupportException.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/UtilityFactory.h"
#include "TalvikSecurity.h"
#include "TalvikSettingReader.h"
#include "ThreadPool.h"
#include "trace.h"

namespace Talvik {
namespace DSI {

using Support::SingletonWrapperT;
using Support::TalvikSettingReader;
using Support::talvik_wstring;

// Guards s_initCount and is held for the whole of the first start-up, so a second caller waits
// until the singletons are ready.
Support::CriticalSection SharedSingletonManager::s_lock;
int32_t SharedSingletonManager::s_initCount = 0;
// Set by the first Initialize; later calls are checked against it, since server and driver modes
// read different settings files and cannot share a process.
bool SharedSingletonManager::s_isServer = false;

namespace {

const char* const LOG_FILE = "Core/SharedSingletonManager.cpp";

// Sets the process-wide string encodings from the driver and the settings.
// A StartupInitException (a bad encoding setting) is handed back: the
// remaining encodings are set and the driver-manager encoding keeps the
// default of the detected driver manager.
std::exception_ptr SetStringEncodings(IDriver& in_driver)
{
    std::exception_ptr held;
    talvik_wstring::SetDatabaseWCharEncoding(static_cast<Support::EncodingType>(
        in_driver.GetProperty(DSI_DRIVER_WIDE_STRING_DATA_ENCODING)->GetInt16Value()));
    talvik_wstring::SetDatabaseCharEncoding(static_cast<Support::EncodingType>(
        in_driver.GetProperty(DSI_DRIVER_STRING_DATA_ENCODING)->GetInt16Value()));
    // Only StartupInitException is held back; another exception leaves the function and makes
    // InitializeFirst undo its work. In server mode no DMCharacteristics is installed, so the
    // fallback there is UTF-32LE.
    try {
        talvik_wstring::SetDriverManagerEncoding(TalvikSettingReader::GetDriverManagerEncoding());
    } catch (const Support::StartupInitException&) {
        held = std::current_exception();
        talvik_wstring::SetDriverManagerEncoding(
            SingletonWrapperT<Support::DMCharacteristics>::HasInstance()
                ? SingletonWrapperT<Support::DMCharacteristics>::GetInstance()->GetDMEncoding()
                : Support::ENC_UTF_32LE);
    }
    try {
        talvik_wstring::InitializeAppCharEncoding();
    } catch (const Support::StartupInitException&) {
        // The first failure is kept, so if both settings are bad the caller hears of the
        // driver-manager one.
        if (!held)
            held = std::current_exception();
    }
    return held;
}

// Raises the driver log to info level for the version lines and puts the
// level back however the lines end.
class LevelRestorer {
public:
    LevelRestorer(Support::ILogger* in_log, Support::LogLevel in_level)
        : m_log(in_log), m_level(in_level)
    {
    }
    ~LevelRestorer()
    {
        // With the level off, LogVersions never changed it, so there is nothing to put back.
        if (m_log && m_level != Support::LOG_OFF)
            m_log->SetLogLevel(m_level);
    }

private:
    Support::ILogger* m_log;
    Support::LogLevel m_level;
};

}  // namespace

// Two calls bring the count to 2; the first Uninitialize lowers it to 1 and returns, and the
// second reaches 0 and tears down.
void SharedSingletonManager::Initialize(bool in_isServer)
{
    std::exception_ptr held;
    {
        Support::CriticalSectionLock lock(s_lock);
        const int32_t oldCount = s_initCount++;
        if (oldCount != 0) {
            if (in_isServer != s_isServer)
                TALVIK_ASSERT(s_isServer == in_isServer &&
                              "Can't initialize Server with ODBC or OLEDB.");
            return;
        }
        try {
            held = InitializeFirst(in_isServer);
        } catch (...) {
            // The count was 0 before this call and the lock is still held, so resetting it loses
            // no other caller, and a later Initialize can start afresh.
            s_initCount = 0;
            throw;
        }
    }
    // Thrown after the lock is released. The count stays at 1 and the singletons stay installed,
    // so this exception, unlike one from the catch above, still needs a matching Uninitialize.
    if (held)
        std::rethrow_exception(held);
}

std::exception_ptr SharedSingletonManager::InitializeFirst(bool in_isServer)
{
    bool platformUp = false;
    bool done = false;
    // Holds references, so the destructor sees the flags as they are on leaving. If
    // DSIDriverFactory throws, for example, platformUp is true and done is false, and
    // TearDown(true) runs.
    struct Undo {
        bool& m_platformUp;
        bool& m_done;
        ~Undo()
        {
            if (!m_done)
                TearDown(m_platformUp);
        }
    } undo{platformUp, done};

    s_isServer = in_isServer;
    Support::Platform::InitializePlatform(false);
    // Set only after the call returns, so a failed platform start is not followed by
    // UninitializePlatform.
    platformUp = true;

    if (in_isServer) {
        TalvikSettingReader::InitializeInstance(talvik_wstring("talvikserver.ini"),
                                                talvik_wstring("TALVIKINI"),
                                                talvik_wstring("Server"));
    } else {
        TalvikSettingReader::InitializeInstance(talvik_wstring("talvik.ini"),
                                                talvik_wstring("TALVIKINI"),
                                                talvik_wstring("Driver"));
        Support::StepUtilities::GetStepKey();
        SingletonWrapperT<Support::DMCharacteristics>::SetInstance(
            new Support::DMCharacteristics());
    }

    uint32_t instanceId = 0;
    IDriver* dsiDriver = DSIDriverFactory(instanceId);
    TALVIK_ASSERT(dsiDriver);
    LogVersions(*dsiDriver);
    // From here a failure releases the driver with the rest.
    DSIDriverSingleton::SetInstance(dsiDriver, instanceId);

    // Needs the settings reader set up above, which is why it cannot move to the top with the
    // platform.
    Support::Platform::SetLogToStdErr(TalvikSettingReader::GetTraceToStdErr());

    SingletonWrapperT<Support::ThreadPool>::SetInstance(new Support::ThreadPool());
    SingletonWrapperT<Support::ThreadPool>::GetInstance()->SetThreadEventHandler(
        dsiDriver->GetEventHandler());

    SingletonWrapperT<Support::TalvikSecurity>::SetInstance(new Support::TalvikSecurity());

    // The factory is owned here until it is moved into the value model, so a throw from
    // SetStringEncodings does not leak it.
    Support::AutoPtr<Support::UtilityFactory> utilityFactory(dsiDriver->CreateUtilityFactory());
    std::exception_ptr held = SetStringEncodings(*dsiDriver);
    // The value-model singletons, the driver as their conversion-flags source.
    Support::InstallProcessWideValueModel(std::move(utilityFactory), *dsiDriver);

    // The last step that can throw is behind, so the guard now does nothing, even when an encoding
    // error is being handed back.
    done = true;
    return held;
}

// Lets no exception out. InitializeFirst calls it before the driver is stored in
// DSIDriverSingleton, where TearDown looks for it, so a throw from here would leave the driver
// undeleted.
void SharedSingletonManager::LogVersions(IDriver& in_driver)
{
    if (!Support::Platform::s_platform)
        return;
    Support::ILogger* log = nullptr;
    try {
        log = in_driver.GetDriverLog();
        // A missing log counts as switched off, which keeps the SetLogLevel call below from
        // touching a null pointer.
        const Support::LogLevel level = log ? log->GetLogLevel() : Support::LOG_OFF;
        if (level == Support::LOG_OFF && !talvik_trace_enabled(1))
            return;
        LevelRestorer restorer(log, level);
        if (level != Support::LOG_OFF)
            log->SetLogLevel(Support::LOG_INFO);
        if (level == Support::LOG_OFF && !talvik_trace_enabled(3))
            return;
        // The %02d fields pad to at least two digits, so this prints 10.01.23.1193.
        Support::Impl::LogAndOrTr4ce(log, Support::Impl::LTT_INFO, true, LOG_FILE, "Talvik::DSI",
                                     "SharedSingletonManager", "LogVersions", __LINE__,
                                     "SDK Version: %02d.%02d.%02d.%02d", 10, 1, 23, 1193);
        const std::string version =
            in_driver.GetProperty(DSI_DRIVER_DRIVER_VER)->GetWStringValue()->GetAsAnsiString(
                Support::ENC_UTF_8);
        Support::Impl::LogAndOrTr4ce(log, Support::Impl::LTT_INFO, true, LOG_FILE, "Talvik::DSI",
                                     "SharedSingletonManager", "LogVersions", __LINE__,
                                     "DSII Version: %s", version.c_str());
    } catch (...) {
        // The restorer has already run by now, so this error is logged at the driver's own level.
        // A second failure is swallowed too, because version lines must not stop start-up.
        try {
            Support::Impl::TraceError(__func__, LOG_FILE, __LINE__, "Wasn't able to log versions.");
            if (log)
                log->LogError("Talvik::DSI", "SharedSingletonManager", "LogVersions",
                              "Wasn't able to log versions.");
        } catch (...) {
        }
    }
}

void SharedSingletonManager::Uninitialize()
{
    {
        Support::CriticalSectionLock lock(s_lock);
        TALVIK_ASSERT(s_initCount);
        if (--s_initCount != 0)
            return;
    }
    TALVIK_ASSERT(!s_initCount);
    // The count reaches zero only after a start-up that ran to its end, so the platform is known
    // to be up.
    TearDown(true);
}

// Also runs after a partial start, so some singletons may never have been set; in server mode
// DMCharacteristics never is.
void SharedSingletonManager::TearDown(bool in_platformUp)
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    if (driver && !driver->IsDriverUnloading())
        driver->SetDriverUnloadingFlag();

    SingletonWrapperT<Support::DMCharacteristics>::DeleteInstance();
    // The C data pool goes with the value model, before the security layer:
    // it holds the C type metadata factory deleted here, and must not outlive
    // it.
    Support::DeleteProcessWideValueModel();
    SingletonWrapperT<Support::TalvikSecurity>::DeleteInstance();

    // The value model uses the driver as its conversion-flags source, so the driver goes only
    // after that model is gone.
    delete driver;
    DSIDriverSingleton::SetInstance(nullptr, 0);

    TalvikSettingReader::Finalize();

    // A pool that has not stopped is left in place rather than deleted under its running threads.
    if (SingletonWrapperT<Support::ThreadPool>::HasInstance() &&
        SingletonWrapperT<Support::ThreadPool>::GetInstance()->IsStopped())
        SingletonWrapperT<Support::ThreadPool>::DeleteInstance();

    if (in_platformUp)
        Support::Platform::UninitializePlatform();
}

}  // namespace DSI
}  // namespace Talvik

// The process-wide platform: owns the text converters and answers questions
// about the process. Made by the first InitializePlatform, destroyed by the
// matching last UninitializePlatform.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "EncodingType.h"
#include "SharedObjects.h"
#include "ThreadSafeLazy.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class CriticalSection;
class IODBCStringConverter;
class IWStringConverter;
class IWStreamConverterFactory;
class ODBCStringConverter;
class WideStringConverter;
class WideStreamConverterFactory;

class Platform
{
public:
    // Makes the crypto-library wrapper, an opaque shared object to the platform.
    class OpenSSLWrapperFactory
    {
    public:
        virtual ~OpenSSLWrapperFactory() {}
        virtual ThreadSafeSharedObject* Create() const = 0;
    };

    static Platform* InitializePlatform(bool in_logToStdErr);
    static void UninitializePlatform();
    static void SetLogToStdErr(bool in_logToStdErr);
    // Traces the line at level 1; also writes it to standard error when on.
    static void LogToStdErr(const std::string& in_line);

    // The platform's whole-string converter, or a process-wide one when no
    // platform exists (static initialisation, late shut-down).
    static IWStringConverter* GetWStringConverterOrFallback();

    const talvik_wstring& GetLocaleName() const { return *m_localeName; }
    talvik_wstring GetLocaleLanguage() const;
    std::string GetProcessLocale() const;
    EncodingType GetWStringEncoding() const { return ENC_UTF_16LE; }
    IODBCStringConverter* GetODBCStringConverter();
    IWStringConverter* GetWStringConverter() const;
    IWStreamConverterFactory* GetWStreamConverterFactory() const;
    talvik_wstring GetInitialValue() const;
    talvik_wstring GetApplicationName() const { return talvik_wstring("Unknown"); }
    talvik_wstring GetCurrentUserName() const;
    talvik_wstring GetDriverProcessId() const;
    ThreadSafeSharedObject* GetOrCreateOpenSSLWrapper(const OpenSSLWrapperFactory* in_factory);

    // The platform, published by InitializePlatform to threads that read it unlocked.
    class Pointer
    {
    public:
        operator Platform*() const { return m_value.load(std::memory_order_acquire); }
        Platform* operator->() const { return *this; }
        Pointer& operator=(Platform* in_platform)
        {
            m_value.store(in_platform, std::memory_order_release);
            return *this;
        }

    private:
        std::atomic<Platform*> m_value{nullptr};
    };

    static Pointer s_platform;
    // Read and written under the start-up lock of InitializePlatform.
    static int32_t s_initCount;
    // Atomic: any thread reads it unlocked while the settings switch it.
    static std::atomic<bool> s_traceToStdErr;

private:
    struct OpenSslWrapperDeleter
    {
        static void Delete(ThreadSafeSharedObject* in_wrapper)
        {
            if (in_wrapper)
                in_wrapper->Release();
        }
    };

    class OpenSslWrapperSingleton
        : public ThreadSafeLazy<ThreadSafeSharedObject, OpenSslWrapperSingleton,
                                OpenSslWrapperDeleter, OpenSSLWrapperFactory>
    {
    public:
        ThreadSafeSharedObject* Take()
        {
            CriticalSectionLock lock(m_criticalSection);
            return TakeInstanceLocked();
        }

    protected:
        ThreadSafeSharedObject* DoCreateInstance(
            const OpenSSLWrapperFactory* in_openSSLWrapperFactory) override
        {
            TALVIK_ASSERT(in_openSSLWrapperFactory);
            return in_openSSLWrapperFactory->Create();
        }
    };

    explicit Platform(bool in_logToStdErr);
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    CriticalSection* m_criticalSection;
    // Made once under m_criticalSection; read without it once there.
    std::atomic<ODBCStringConverter*> m_odbcStringConverter;
    WideStringConverter* m_wStringConverter;
    WideStreamConverterFactory* m_wStreamConverterFactory;
    talvik_wstring* m_localeName;
    OpenSslWrapperSingleton* m_openSslWrapperHolder;
};

// Where the driver library lies on disk, found once through the loader.
class DirectoryUtil
{
public:
    static const talvik_wstring& GetBinaryPath();
    // Ends with "/".
    static const talvik_wstring& GetDirectoryPath();
    static const talvik_wstring& GetDriverLibFileName();
    static bool IsPathRelative(const std::string& in_path);
    static bool IsPathRelative(const talvik_wstring& in_path);
    static void ReadDriverLibDirPathAndLibFileName();

private:
    // Guards the three values below.
    static CriticalSection DRIVER_PATH_CRITICAL_SECTION;
    static talvik_wstring s_driverBinaryPath;
    static talvik_wstring s_driverDirectoryPath;
    static talvik_wstring s_driverLibFileName;
};

// The platform's call-stack capture, which yields nothing here.
class CallStack
{
public:
    static void Generate(std::vector<std::string>& out_callstack);
};

}  // namespace Support
}  // namespace Talvik

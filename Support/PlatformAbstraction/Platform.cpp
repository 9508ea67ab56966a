#include "Platform.h"

#include <cstdio>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <unicode/locid.h>

#include "CriticalSection.h"
#include "ErrorException.h"
#include "NumberConverter.h"
#include "ODBCStringConverter.h"
#include "TalvikAssert.h"
#include "WideStreamConverter.h"
#include "WideStringConverter.h"
#include "trace.h"

namespace Talvik {
namespace Support {

Platform::Pointer Platform::s_platform;
int32_t Platform::s_initCount = 0;
std::atomic<bool> Platform::s_traceToStdErr(false);

namespace {
// Guards the count and the making and destroying of the platform: the first
// environments of a process can be allocated on several threads at once.
CriticalSection& PlatformLock()
{
    static CriticalSection* s_lock = new CriticalSection();
    return *s_lock;
}
}  // namespace

Platform* Platform::InitializePlatform(bool in_logToStdErr)
{
    CriticalSectionLock lock(PlatformLock());
    if (in_logToStdErr) {
        std::fprintf(stderr,
                     "Entering Talvik::Platform::InitializePlatform(true) with s_initCount ==%d.\n",
                     s_initCount);
        std::fflush(stderr);
    }
    if (s_initCount++ != 0) {
        if (in_logToStdErr)
            SetLogToStdErr(true);
        return s_platform;
    }
    TALVIK_ASSERT(!s_platform);
    try {
        s_platform = new Platform(in_logToStdErr);
    } catch (...) {
        TALVIK_TRACE(1, "%s", ErrorException::GetCurrentExceptionMessage().GetAsAnsiString(ENC_UTF_8).c_str());
        s_initCount = 0;
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
    return s_platform;
}

void Platform::UninitializePlatform()
{
    CriticalSectionLock lock(PlatformLock());
    if (s_traceToStdErr) {
        std::fprintf(stderr,
                     "Entering Talvik::Platform::UninitializePlatform() with s_initCount ==%d.\n",
                     s_initCount);
        std::fflush(stderr);
    }
    if (s_initCount <= 0)
        return;
    if (s_initCount-- != 1)
        return;
    TALVIK_ASSERT(s_platform);
    delete static_cast<Platform*>(s_platform);
    s_platform = nullptr;
}

void Platform::SetLogToStdErr(bool in_logToStdErr) { s_traceToStdErr = in_logToStdErr; }

void Platform::LogToStdErr(const std::string& in_line)
{
    TALVIK_TRACE(1, "%s", in_line.c_str());
    if (s_traceToStdErr) {
        std::fprintf(stderr, "%s\n", in_line.c_str());
        std::fflush(stderr);
    }
}

IWStringConverter* Platform::GetWStringConverterOrFallback()
{
    if (Platform* platform = s_platform)
        return platform->m_wStringConverter;
    static WideStringConverter* s_fallback = new WideStringConverter();
    return s_fallback;
}

Platform::Platform(bool in_logToStdErr)
    : m_criticalSection(nullptr),
      m_odbcStringConverter(nullptr),
      m_wStringConverter(nullptr),
      m_wStreamConverterFactory(nullptr),
      m_localeName(nullptr),
      m_openSslWrapperHolder(nullptr)
{
    try {
        m_criticalSection = new CriticalSection();
        m_wStringConverter = new WideStringConverter();
        m_wStreamConverterFactory = new WideStreamConverterFactory(true);
        m_localeName = new talvik_wstring(std::string(icu::Locale::getDefault().getName()));
        m_openSslWrapperHolder = new OpenSslWrapperSingleton();
    } catch (...) {
        delete m_localeName;
        delete m_wStreamConverterFactory;
        delete m_wStringConverter;
        delete m_criticalSection;
        throw;
    }
    s_traceToStdErr = in_logToStdErr;
}

Platform::~Platform()
{
    delete m_criticalSection;
    delete m_odbcStringConverter.load();
    delete m_wStringConverter;
    delete m_wStreamConverterFactory;
    delete m_localeName;
    if (ThreadSafeSharedObject* wrapper = m_openSslWrapperHolder->Take())
        OpenSslWrapperDeleter::Delete(wrapper);
    delete m_openSslWrapperHolder;
}

IWStringConverter* Platform::GetWStringConverter() const { return m_wStringConverter; }

IWStreamConverterFactory* Platform::GetWStreamConverterFactory() const
{
    return m_wStreamConverterFactory;
}

IODBCStringConverter* Platform::GetODBCStringConverter()
{
    if (ODBCStringConverter* made = m_odbcStringConverter.load(std::memory_order_acquire))
        return made;
    CriticalSectionLock lock(*m_criticalSection);
    ODBCStringConverter* converter = m_odbcStringConverter.load(std::memory_order_relaxed);
    if (!converter) {
        converter = new ODBCStringConverter();
        m_odbcStringConverter.store(converter, std::memory_order_release);
    }
    return converter;
}

talvik_wstring Platform::GetLocaleLanguage() const
{
    return talvik_wstring(std::string(icu::Locale::getDefault().getLanguage()));
}

std::string Platform::GetProcessLocale() const
{
    const icu::Locale& loc = icu::Locale::getDefault();
    return std::string(loc.getLanguage()) + "-" + loc.getCountry();
}

talvik_wstring Platform::GetInitialValue() const
{
    const char* home = std::getenv("HOME");
    if (!home)
        return talvik_wstring();
    return talvik_wstring(std::string(home));
}

talvik_wstring Platform::GetCurrentUserName() const
{
    struct passwd entry;
    struct passwd* result = nullptr;
    char buffer[1024];
    const int err = getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &result);
    if (err != 0) {
        TALVIK_TRACE(1, "Failed to retrieve username (Error code %d); using empty string instead",
                     err);
        return talvik_wstring(std::string());
    }
    if (!result || !result->pw_name)
        return talvik_wstring(std::string());
    return talvik_wstring(std::string(result->pw_name));
}

talvik_wstring Platform::GetDriverProcessId() const
{
    return NumberConverter::ConvertInt64ToWString(static_cast<long long>(getpid()));
}

ThreadSafeSharedObject* Platform::GetOrCreateOpenSSLWrapper(const OpenSSLWrapperFactory* in_factory)
{
    return m_openSslWrapperHolder->GetInstance(in_factory);
}

CriticalSection DirectoryUtil::DRIVER_PATH_CRITICAL_SECTION;
talvik_wstring DirectoryUtil::s_driverBinaryPath;
talvik_wstring DirectoryUtil::s_driverDirectoryPath;
talvik_wstring DirectoryUtil::s_driverLibFileName;

void DirectoryUtil::ReadDriverLibDirPathAndLibFileName()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&DirectoryUtil::ReadDriverLibDirPathAndLibFileName), &info) ||
        !info.dli_fname)
        return;
    const std::string path(info.dli_fname);
    const std::string::size_type p = path.rfind('/');
    if (p == std::string::npos)
        return;
    s_driverBinaryPath = talvik_wstring(path);
    s_driverDirectoryPath = talvik_wstring(path.substr(0, p + 1));
    s_driverLibFileName = talvik_wstring(path.substr(p + 1));
}

const talvik_wstring& DirectoryUtil::GetBinaryPath()
{
    CriticalSectionLock lock(DRIVER_PATH_CRITICAL_SECTION);
    if (s_driverBinaryPath.IsNull())
        ReadDriverLibDirPathAndLibFileName();
    return s_driverBinaryPath;
}

const talvik_wstring& DirectoryUtil::GetDirectoryPath()
{
    CriticalSectionLock lock(DRIVER_PATH_CRITICAL_SECTION);
    if (s_driverDirectoryPath.IsNull())
        ReadDriverLibDirPathAndLibFileName();
    return s_driverDirectoryPath;
}

const talvik_wstring& DirectoryUtil::GetDriverLibFileName()
{
    CriticalSectionLock lock(DRIVER_PATH_CRITICAL_SECTION);
    if (s_driverLibFileName.IsNull())
        ReadDriverLibDirPathAndLibFileName();
    return s_driverLibFileName;
}

bool DirectoryUtil::IsPathRelative(const std::string& in_path)
{
    return !in_path.empty() && in_path[0] != '/';
}

bool DirectoryUtil::IsPathRelative(const talvik_wstring& in_path)
{
    if (in_path.IsNull() || in_path.GetLength() == 0)
        return false;
    return in_path.Char32At(0) != '/';
}

void CallStack::Generate(std::vector<std::string>& out_callstack)
{
    TALVIK_ASSERT(out_callstack.empty());
}

}  // namespace Support
}  // namespace Talvik

#include "DMCharacteristics.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <strings.h>
#include <vector>

#include "talvik_wstring.h"
#include "trace.h"

namespace Talvik {
namespace Support {

const std::string DRIVERMANAGER_UNKNOWN = "Unknown";
const std::string DRIVERMANAGER_NONE = "None";
const std::string IODBC_NAME = "iODBC";
const std::string UNIXODBC_NAME = "unixODBC";
const std::string TALVIKDM_NAME = "TalvikDM";
const std::string DDDM_NAME = "DataDirect Driver Manager";
const std::vector<std::string> IODBC_ODBCINSTLIB_VECTOR = {"libiodbcinst.so", "libiodbcinst.so.2"};
const std::vector<std::string> UNIXODBC_ODBCINSTLIB_VECTOR = {"libodbcinst.so", "libodbcinst.so.2"};
const std::vector<std::string> TALVIKDM_ODBCINSTLIB_VECTOR = {"libodbcinst.so", "libodbcinst.so.2"};
const std::vector<std::string> DDDM_ODBCINSTLIB_VECTOR = {"libodbcinst.so", "libodbcinst.so.2"};
const std::string UNIXODBC_VERSION_OLD = "2.2.12 or earlier";
const std::string UNIXODBC_VERSION_NEW = "2.2.14 or 2.3.x branch";
const std::string VERSION_UNKNOWN = "Unknown";

namespace {

std::vector<void*> CaptureStack()
{
    std::vector<void*> frames(256);
    for (;;) {
        const int n = backtrace(frames.data(), static_cast<int>(frames.size()));
        if (n < static_cast<int>(frames.size())) {
            frames.resize(static_cast<size_t>(n));
            return frames;
        }
        frames.resize(frames.size() * 2);
    }
}

bool SearchNoCase(const std::string& in_text, const char* in_pattern)
{
    talvik_wstring text(in_text);
    int start = 0;
    int length = 0;
    return text.RegexMatch(talvik_wstring(in_pattern), start, length,
                           talvik_wstring::TALVIK_REGEX_CASE_INSENSITIVE);
}

DMCharacteristics::DMInfo* NewInfo(const std::string& in_name, const std::string& in_version)
{
    DMCharacteristics::DMInfo* info = new DMCharacteristics::DMInfo();
    info->m_name = in_name;
    info->m_version = in_version;
    return info;
}

}  // namespace

DMCharacteristics::DMInfo* DMCharacteristics::CheckHandle(void* in_handle)
{
    DMInfo* info = nullptr;
    if (void* sym = dlsym(in_handle, "iodbc_version")) {
        const char* version = *static_cast<const char* const*>(sym);
        info = NewInfo(IODBC_NAME, version ? version : "");
        TALVIK_TRACE(4, "DM: %s; iodbc_version is present.", info->m_name.c_str());
    } else if (dlsym(in_handle, "uodbc_get_stats")) {
        info = NewInfo(UNIXODBC_NAME, dlsym(in_handle, "ODBCGetTryWaitValue")
                                          ? UNIXODBC_VERSION_NEW
                                          : UNIXODBC_VERSION_OLD);
        TALVIK_TRACE(4, "DM: %s; uodbc_get_stats is present.", info->m_name.c_str());
    } else if (dlsym(in_handle, "DMCallbackGetInfo")) {
        info = NewInfo(TALVIKDM_NAME, VERSION_UNKNOWN);
        TALVIK_TRACE(4, "DM: %s; DMCallbackGetInfo is present.", info->m_name.c_str());
    } else if (void* fn = dlsym(in_handle, "getFileVersionString")) {
        typedef const char* (*VersionFn)();
        const char* version = reinterpret_cast<VersionFn>(fn)();
        info = NewInfo(DDDM_NAME, version ? version : "");
        TALVIK_TRACE(4, "DM: %s; getFileVersionString is present.", info->m_name.c_str());
    } else if (dlsym(in_handle, "odbcapi_symtab")) {
        info = NewInfo(IODBC_NAME, VERSION_UNKNOWN);
        TALVIK_TRACE(4, "DM: %s; odbcapi_symtab is present.", info->m_name.c_str());
    } else {
        TALVIK_TRACE(4, "No symbols found.");
    }
    dlclose(in_handle);
    return info;
}

DMCharacteristics::DMInfo* DMCharacteristics::CheckLibrary(const std::string& in_path, int in_flags)
{
    void* handle = dlopen(in_path.c_str(), in_flags);
    // %lX: the handle is pointer-sized, and %X would read half of it.
    TALVIK_TRACE(3, "Checking library: %s, handle: %lX.", in_path.c_str(),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
    if (!handle)
        return nullptr;
    return CheckHandle(handle);
}

bool DMCharacteristics::MatchDMLib(const std::string& in_path)
{
    return SearchNoCase(in_path, "odbc\\.(?:\\d+\\.)*(?:dylib|so|a)(?:\\.\\d+)*");
}

bool DMCharacteristics::CheckAddress(void* in_address, ProbeState& io_state)
{
    Dl_info info;
    if (!dladdr(in_address, &info)) {
        TALVIK_TRACE(4, "dladdr failed.");
    } else {
        TALVIK_TRACE(4, "dladdr successful.");
        const std::string path = info.dli_fname ? info.dli_fname : "";
        if (!path.empty() && MatchDMLib(path) && path != io_state.m_lastPath) {
            TALVIK_TRACE(4, "Detected possible driver manager.");
            talvik_checked_delete(io_state.m_info);
            io_state.m_info = CheckLibrary(path, RTLD_LAZY);
            io_state.m_lastPath = path;
        }
    }
    return io_state.m_info != nullptr;
}

DMCharacteristics::DMInfo* DMCharacteristics::DetectDriverManager()
{
    void* global = dlopen(nullptr, RTLD_LAZY);
    if (!global) {
        TALVIK_TRACE(4, "Handle not initialized.");
        return nullptr;
    }
    if (DMInfo* info = CheckHandle(global)) {
        TALVIK_TRACE(4, "Driver manager info loaded.");
        return info;
    }
    const std::vector<void*> frames = CaptureStack();
    TALVIK_TSTACK(3);
    ProbeState state;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (CheckAddress(frames[i], state)) {
            TALVIK_TRACE(4, "Driver manager info loaded at iteration: %d.", static_cast<int>(i));
            DMInfo* info = state.m_info;
            state.m_info = nullptr;
            return info;
        }
    }
    TALVIK_TRACE(4, "All attempts to detect DM failed.");
    return nullptr;
}

DMCharacteristics::DMCharacteristics() : m_dmEncoding(ENC_INVALID)
{
    DMInfo* info = DetectDriverManager();
    if (info) {
        m_dmName = info->m_name;
        m_dmVersion = info->m_version;
        if (m_dmName == IODBC_NAME) {
            m_odbcInstLibs = IODBC_ODBCINSTLIB_VECTOR;
            m_dmEncoding = ENC_UTF_32LE;
        } else if (m_dmName == UNIXODBC_NAME) {
            m_odbcInstLibs = UNIXODBC_ODBCINSTLIB_VECTOR;
            m_dmEncoding = ENC_UTF_16LE;
        } else if (m_dmName == TALVIKDM_NAME) {
            m_odbcInstLibs = TALVIKDM_ODBCINSTLIB_VECTOR;
            m_dmEncoding = ENC_UTF_8;
        } else if (m_dmName == DDDM_NAME) {
            m_odbcInstLibs = DDDM_ODBCINSTLIB_VECTOR;
            m_dmEncoding = ENC_UTF_8;
        }
        talvik_checked_delete(info);
    } else {
        m_dmName = DRIVERMANAGER_UNKNOWN;
        m_dmVersion = VERSION_UNKNOWN;
        m_odbcInstLibs = IODBC_ODBCINSTLIB_VECTOR;
        m_dmEncoding = ENC_UTF_32LE;
    }
    TALVIK_TRACE(1, "Driver manager name: %s", m_dmName.c_str());
    TALVIK_TRACE(1, "Driver manager version: %s", m_dmVersion.c_str());
    TALVIK_TRACE(1, "Driver manager ODBCInstLib: %s",
                 m_odbcInstLibs.empty() ? "Not loaded" : m_odbcInstLibs[0].c_str());
    TALVIK_TRACE(1, "Driver manager encoding %d", static_cast<int>(m_dmEncoding));
}

int DMCharacteristics::DoNeedsDiagMessageTruncWorkaround(const std::string& in_symbol)
{
    if (in_symbol.size() < 3 || strncasecmp(in_symbol.c_str(), "SQL", 3) != 0)
        return 2;
    if (SearchNoCase(in_symbol, "SQLGetDiagField|SQLGetDiagRec|SQLError"))
        return 1;
    return 0;
}

int DMCharacteristics::DMCallNeedsDiagMessageTruncWorkaround(void* in_address)
{
    Dl_info info;
    if (!dladdr(in_address, &info) || !info.dli_fname || !info.dli_sname)
        return 2;
    if (!MatchDMLib(info.dli_fname))
        return 2;
    return DoNeedsDiagMessageTruncWorkaround(info.dli_sname);
}

bool DMCharacteristics::NeedsDiagMessageTruncWorkaround() const
{
    const std::vector<void*> frames = CaptureStack();
    for (void* frame : frames) {
        if (DMCallNeedsDiagMessageTruncWorkaround(frame) == 0)
            return true;
    }
    return false;
}

}  // namespace Support
}  // namespace Talvik

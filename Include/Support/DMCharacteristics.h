// Which ODBC driver manager loaded the driver, found by the symbols that only
// that manager exports: in the process's global scope, then in the libraries
// on the call stack.
#pragma once

#include <string>
#include <vector>

#include "AutoPtr.h"
#include "EncodingType.h"

namespace Talvik {
namespace Support {

extern const std::string DRIVERMANAGER_UNKNOWN;  // "Unknown"
extern const std::string DRIVERMANAGER_NONE;     // "None"
extern const std::string IODBC_NAME;
extern const std::string UNIXODBC_NAME;
extern const std::string TALVIKDM_NAME;
extern const std::string DDDM_NAME;
extern const std::vector<std::string> IODBC_ODBCINSTLIB_VECTOR;
extern const std::vector<std::string> UNIXODBC_ODBCINSTLIB_VECTOR;
extern const std::vector<std::string> TALVIKDM_ODBCINSTLIB_VECTOR;
extern const std::vector<std::string> DDDM_ODBCINSTLIB_VECTOR;
extern const std::string UNIXODBC_VERSION_OLD;
extern const std::string UNIXODBC_VERSION_NEW;
extern const std::string VERSION_UNKNOWN;

class DMCharacteristics
{
public:
    struct DMInfo
    {
        std::string m_name;
        std::string m_version;
    };

    // Probe state of a walk over the call stack.
    struct ProbeState
    {
        ProbeState() : m_info(nullptr) {}
        ~ProbeState() { talvik_checked_delete(m_info); }
        DMInfo* m_info;
        std::string m_lastPath;
    };

    DMCharacteristics();

    const std::string& GetDMName() const { return m_dmName; }
    const std::string& GetDMVersion() const { return m_dmVersion; }
    const std::vector<std::string>& GetDMODBCInstLibs() const { return m_odbcInstLibs; }
    EncodingType GetDMEncoding() const { return m_dmEncoding; }

    // Owned by the caller; null when no manager was recognised.
    static DMInfo* DetectDriverManager();
    // Closes the handle.
    static DMInfo* CheckHandle(void* in_handle);
    static DMInfo* CheckLibrary(const std::string& in_path, int in_flags);
    static bool CheckAddress(void* in_address, ProbeState& io_state);
    static bool MatchDMLib(const std::string& in_path);

    // Whether the innermost driver-manager entry point on the stack is an
    // ODBC function other than the three diagnostic ones.
    bool NeedsDiagMessageTruncWorkaround() const;
    // The answer of one stack frame: DoNeedsDiagMessageTruncWorkaround of its
    // symbol when the frame lies in a driver-manager library and has a known
    // symbol name, otherwise 2.
    static int DMCallNeedsDiagMessageTruncWorkaround(void* in_address);
    // 2: not an ODBC entry point; 1: a diagnostic function; 0: any other.
    static int DoNeedsDiagMessageTruncWorkaround(const std::string& in_symbol);

private:
    std::string m_dmName;
    std::string m_dmVersion;
    std::vector<std::string> m_odbcInstLibs;
    EncodingType m_dmEncoding;
};

}  // namespace Support
}  // namespace Talvik
